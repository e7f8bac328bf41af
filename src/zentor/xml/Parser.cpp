/*
 * Connects libxml2's SAX2 parser to Parser's virtual event methods. parseFile creates a file
 * context, and setupContext installs the callback table and points userData at this object. Each
 * callback then turns libxml2's strings into Element, Namespace or std::string and calls the
 * matching override. Line and column are read from that context, so they are known only during a
 * parse. After xmlParseDocument returns, the context is freed before any error is thrown.
 */
#include "zentor/xml/Parser.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Zentor::XML {

// The libxml2 callbacks. Every one runs the virtual call inside a guard:
// an exception must not travel through libxml2's C frames, so it is kept,
// the parser is stopped and parseFile rethrows it afterwards.
struct Parser::Callbacks {
    template <typename F>
    static void guarded(void* ctx, F&& f)
    {
        auto* parser = static_cast<Parser*>(ctx);
        // Once an exception is pending, later callbacks are ignored, so no override runs after the
        // first failure, even for events libxml2 still delivers before it returns.
        if (!parser || parser->pending)
            return;
        try {
            f(*parser);
        } catch (...) {
            parser->pending = std::current_exception();
            if (parser->ctxt)
                xmlStopParser(parser->ctxt);
        }
    }

    static void startElement(void* ctx, xmlChar const* localname, xmlChar const* prefix, xmlChar const* uri,
                             int nbNamespaces, xmlChar const** namespaces, int nbAttributes, int /*nbDefaulted*/,
                             xmlChar const** attributes)
    {
        guarded(ctx, [&](Parser& parser) {
            Element element(reinterpret_cast<char const*>(localname),
                            Namespace(reinterpret_cast<char const*>(prefix), reinterpret_cast<char const*>(uri)));
            // Namespace declarations come as pairs of pointers, prefix then URI; a null prefix or
            // URI becomes an empty string.
            for (int i = 0; i < nbNamespaces; ++i)
                element.namespaces.emplace_back(reinterpret_cast<char const*>(namespaces[2 * i]),
                                                reinterpret_cast<char const*>(namespaces[2 * i + 1]));
            for (int i = 0; i < nbAttributes; ++i) {
                // libxml2 passes five pointers per attribute: local name, prefix, URI, and the
                // start and end of the value. The value is not NUL-terminated, which is why it is
                // copied from begin to end.
                xmlChar const* const* a = attributes + 5 * i;
                char const* name = reinterpret_cast<char const*>(a[0]);
                char const* begin = reinterpret_cast<char const*>(a[3]);
                char const* end = reinterpret_cast<char const*>(a[4]);
                element.setAttribute(Attribute(name ? name : "", std::string(begin, end),
                                               Namespace(reinterpret_cast<char const*>(a[1]),
                                                         reinterpret_cast<char const*>(a[2]))));
            }
            parser.startElement(element);
        });
    }

    static void endElement(void* ctx, xmlChar const* localname, xmlChar const* prefix, xmlChar const* uri)
    {
        guarded(ctx, [&](Parser& parser) {
            parser.endElement(localname ? reinterpret_cast<char const*>(localname) : "",
                              Namespace(reinterpret_cast<char const*>(prefix), reinterpret_cast<char const*>(uri)));
        });
    }

    static void characters(void* ctx, xmlChar const* chars, int length)
    {
        guarded(ctx, [&](Parser& parser) {
            // A negative length is passed on as zero.
            parser.characters(reinterpret_cast<char const*>(chars), length > 0 ? static_cast<unsigned long>(length) : 0);
        });
    }

    // Only the five predefined entities are known.
    static xmlEntityPtr getEntity(void*, xmlChar const* name) { return xmlGetPredefinedEntity(name); }

    static void error(void* ctx, char const* format, ...)
    {
        char message[1024];
        va_list args;
        va_start(args, format);
        // Messages longer than 1023 characters are cut off.
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        guarded(ctx, [&](Parser& parser) { parser.error(message); });
    }

    static void warning(void* ctx, char const* format, ...)
    {
        char message[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        guarded(ctx, [&](Parser& parser) { parser.warning(message); });
    }

    static xmlSAXHandler const& handler()
    {
        // Built once. memset leaves every callback that is not set here null, and XML_SAX2_MAGIC
        // makes libxml2 call the namespace-aware element callbacks.
        static xmlSAXHandler const table = [] {
            xmlSAXHandler h;
            std::memset(&h, 0, sizeof h);
            h.getEntity = getEntity;
            h.characters = characters;
            h.warning = warning;
            h.error = error;
            h.initialized = XML_SAX2_MAGIC;
            h.startElementNs = startElement;
            h.endElementNs = endElement;
            return h;
        }();
        return table;
    }
};

Parser::Parser()
{
    xmlInitParser();
}

Parser::~Parser()
{
    parsing = false;
    clearContext();
}

void Parser::reset()
{
    lastError.reset();
    // The context of a parse in progress belongs to parseFile.
    if (!parsing)
        clearContext();
    collectText = false;
    text.clear();
}

void Parser::startElement(Element const&) {}

void Parser::endElement(std::string const&, Namespace const&) {}

void Parser::characters(char const* chars, unsigned long length)
{
    if (collectText)
        text.append(chars, length);
}

void Parser::error(std::string const& message)
{
    setError(message);
}

void Parser::warning(std::string const&) {}

int Parser::getLineNumber() const
{
    return ctxt && ctxt->input ? ctxt->input->line : 0;
}

int Parser::getColumnNumber() const
{
    return ctxt && ctxt->input ? ctxt->input->col : 0;
}

void Parser::setError(std::string const& message)
{
    lastError = std::make_shared<ParserError>(message, getLineNumber(), getColumnNumber());
}

void Parser::setupContext()
{
    // The context owns its SAX table; ours is copied into it.
    if (!ctxt->sax)
        throw ParserError("Cannot create parser context");
    *ctxt->sax = Callbacks::handler();
    ctxt->sax2 = 1;
    ctxt->str_xml = xmlDictLookup(ctxt->dict, BAD_CAST "xml", 3);
    ctxt->str_xmlns = xmlDictLookup(ctxt->dict, BAD_CAST "xmlns", 5);
    // 36 is the length of the XML namespace string.
    ctxt->str_xml_ns = xmlDictLookup(ctxt->dict, XML_XML_NAMESPACE, 36);
    if (!ctxt->str_xml || !ctxt->str_xmlns || !ctxt->str_xml_ns)
        throw ParserError("Cannot create parser context");
    // The callbacks recover this Parser from userData.
    ctxt->userData = this;
}

void Parser::clearContext()
{
    if (!ctxt)
        return;
    // Detaches this Parser from the context before the context is freed.
    ctxt->userData = ctxt;
    if (ctxt->myDoc) {
        // Frees any document tree left on the context, so it does not outlive the parse.
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    ctxt = nullptr;
}

void Parser::parseFile(std::string const& path)
{
    // parsing is still false here, so reset also frees any context left from before.
    reset();
    pending = nullptr;
    ctxt = xmlCreateFileParserCtxt(path.c_str());
    if (!ctxt)
        throw ParserError("Cannot create parser context");

    // The context is freed on every way out of here.
    struct Finish {
        Parser& parser;
        ~Finish()
        {
            parser.parsing = false;
            // On the normal path ctxt is already null here, so this call returns at once. It frees
            // the context when setupContext or the parse throws.
            parser.clearContext();
        }
    } finish{*this};
    parsing = true;

    setupContext();
    xmlParseDocument(ctxt);
    // Read now, because the context is freed just below.
    bool wellFormed = ctxt->wellFormed && ctxt->nsWellFormed;
    parsing = false;
    clearContext();

    // A callback's exception takes precedence, then a recorded libxml2 error, and only then a
    // plain well-formedness failure.
    if (pending) {
        std::exception_ptr e = pending;
        pending = nullptr;
        std::rethrow_exception(e);
    }
    if (lastError)
        throw ParserError(*lastError);
    if (!wellFormed)
        throw ParserError("Unkown error when parsing data");
}

} // namespace Zentor::XML
