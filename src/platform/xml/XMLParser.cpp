/*
 * Parses a byte buffer with libxml2's SAX2 interface and turns its events into delegate calls.
 * parse() builds a fresh context over the stored bytes, installs the shared callback table and
 * points the context's _private at the parser, so each Callbacks function can find it. The first
 * error, whether from libxml2, a not-well-formed result or abortParsing(), goes through fail(),
 * which records it, stops libxml2 and tells the delegate. After that, every callback drops its
 * event. ctxt_ is set only while xmlParseDocument runs, which is when the line and column can be
 * read.
 */
#include "platform/xml/XMLParser.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "platform/foundation/Format.h"

namespace ns {

struct XMLParser::Callbacks {
    static XMLParser* self(void* ctx) {
        auto* c = static_cast<xmlParserCtxtPtr>(ctx);
        // _private is cleared once the parse ends, so a late callback gets null here.
        return c ? static_cast<XMLParser*>(c->_private) : nullptr;
    }
    // Once an error is recorded or the delegate aborts, later events are ignored.
    static bool live(XMLParser* p) { return p && !p->error_ && !p->aborted_; }

    static void startElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int /*nbNamespaces*/, const xmlChar** /*namespaces*/, int nbAttributes,
                             int /*nbDefaulted*/, const xmlChar** attributes) {
        XMLParser* p = self(ctx);
        if (!live(p)) return;
        std::map<std::string, std::string> attrs;
        for (int i = 0; i < nbAttributes; ++i) {
            // SAX2 gives each attribute as five pointers: local name, prefix, URI, value start,
            // value end. The value is not terminated, so it is built from the start and end
            // pointers; attribute 1 begins at attributes[5].
            const xmlChar* const* a = attributes + 5 * i;
            attrs[reinterpret_cast<const char*>(a[0])] =
                std::string(reinterpret_cast<const char*>(a[3]), reinterpret_cast<const char*>(a[4]));
        }
        std::string local = reinterpret_cast<const char*>(localname);
        // A prefix of "x" with local name "a" gives "x:a"; with no prefix the qualified name is
        // just the local name.
        std::string qname = prefix ? std::string(reinterpret_cast<const char*>(prefix)) + ":" + local : local;
        if (p->delegate_)
            p->delegate_->parserDidStartElement(p, local, uri ? reinterpret_cast<const char*>(uri) : "", qname, attrs);
    }

    static void endElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
        XMLParser* p = self(ctx);
        if (!live(p)) return;
        std::string local = reinterpret_cast<const char*>(localname);
        std::string qname = prefix ? std::string(reinterpret_cast<const char*>(prefix)) + ":" + local : local;
        if (p->delegate_) p->delegate_->parserDidEndElement(p, local, uri ? reinterpret_cast<const char*>(uri) : "", qname);
    }

    static void characters(void* ctx, const xmlChar* chars, int len) {
        XMLParser* p = self(ctx);
        // Empty runs are not passed on.
        if (!live(p) || len <= 0) return;
        if (p->delegate_)
            p->delegate_->parserFoundCharacters(p, std::string_view(reinterpret_cast<const char*>(chars), static_cast<size_t>(len)));
    }

    // Only the predefined entities exist; everything else stays unknown.
    static xmlEntityPtr getEntity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

    static void structuredError(void* ctx, xmlErrorPtr err) {
        XMLParser* p = self(ctx);
        // Warnings fall below XML_ERR_ERROR and do not stop the parse.
        if (!p || !err || err->level < XML_ERR_ERROR) return;
        std::string message = err->message ? err->message : "XML error";
        while (!message.empty() && message.back() == '\n') message.pop_back();
        p->fail(err->code, message);
    }

    static const xmlSAXHandler& handler() {
        // Built once and shared by every parse. Zeroing it leaves every unset callback null.
        static const xmlSAXHandler table = [] {
            xmlSAXHandler h;
            std::memset(&h, 0, sizeof h);
            // The magic value makes libxml2 call the namespace-aware startElementNs and
            // endElementNs.
            h.initialized = XML_SAX2_MAGIC;
            h.startElementNs = startElement;
            h.endElementNs = endElement;
            h.characters = characters;
            // CDATA sections reach the delegate as plain characters.
            h.cdataBlock = characters;
            h.getEntity = getEntity;
            h.serror = structuredError;
            return h;
        }();
        return table;
    }
};

XMLParser::XMLParser(std::span<const std::uint8_t> data) : bytes_(reinterpret_cast<const char*>(data.data()), data.size()) {}
XMLParser::XMLParser(std::string_view text) : bytes_(text) {}
XMLParser::~XMLParser() = default;

void XMLParser::fail(int code, const std::string& message) {
    // Only the first error is kept, so the delegate hears of one error per parse.
    if (error_) return;
    ErrorInfo info;
    info.text(kLocalizedDescriptionKey,
              format("The operation couldn't be completed. (%@ error %i: %@ at line %i, column %i.)",
                     kXMLParserErrorDomain, code, message, lineNumber(), columnNumber()));
    error_ = Error::errorWithDomain(kXMLParserErrorDomain, code, std::move(info));
    // Stops libxml2 from delivering further events after this one.
    if (ctxt_) xmlStopParser(static_cast<xmlParserCtxtPtr>(ctxt_));
    if (delegate_) delegate_->parserParseErrorOccurred(this, error_.get());
}

void XMLParser::abortParsing() {
    if (aborted_ || error_) return;
    aborted_ = true;
    fail(512, "the delegate aborted the parse");
}

int XMLParser::lineNumber() const {
    auto* c = static_cast<xmlParserCtxtPtr>(ctxt_);
    // Reads 0 outside parse(), since ctxt_ is null then.
    return c && c->input ? c->input->line : 0;
}

int XMLParser::columnNumber() const {
    auto* c = static_cast<xmlParserCtxtPtr>(ctxt_);
    return c && c->input ? c->input->col : 0;
}

namespace {
// libxml2 reports some failures (encoding conversion, I/O) through its
// per-thread generic handler, which writes to standard error; they also stop
// the parse, and that is reported through the delegate.
void quiet(void*, const char*, ...) {}
}  // namespace

bool XMLParser::parse() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    // The generic handler is per thread, so it is set on every parse.
    xmlSetGenericErrorFunc(nullptr, quiet);
    // Clearing these lets the same parser run parse() again.
    error_ = nullptr;
    aborted_ = false;
    // libxml2 takes the length as an int.
    if (bytes_.size() > static_cast<size_t>(INT_MAX)) {
        fail(XML_ERR_NO_MEMORY, "the document is too large");
        return false;
    }
    if (bytes_.empty()) {
        fail(XML_ERR_DOCUMENT_EMPTY, "the document is empty");
        return false;
    }
    xmlParserCtxtPtr c = xmlCreateMemoryParserCtxt(bytes_.data(), static_cast<int>(bytes_.size()));
    if (!c) {
        fail(XML_ERR_NO_MEMORY, "cannot create a parser");
        return false;
    }
    *c->sax = Callbacks::handler();
    c->sax2 = 1;
    // With userData set to the context, each callback receives the context and finds the parser
    // through _private.
    c->userData = c;  // callbacks receive the context
    c->_private = this;
    c->str_xml = xmlDictLookup(c->dict, BAD_CAST "xml", 3);
    c->str_xmlns = xmlDictLookup(c->dict, BAD_CAST "xmlns", 5);
    c->str_xml_ns = xmlDictLookup(c->dict, XML_XML_NAMESPACE, 36);
    // No network, no DTD, no entity substitution, libxml2's size limits on.
    xmlCtxtUseOptions(c, XML_PARSE_NONET);
    c->loadsubset = 0;
    c->replaceEntities = 0;
    c->validate = 0;
    ctxt_ = c;
    xmlParseDocument(c);
    // Some failures never reach serror, so well-formedness is checked here too.
    bool wellFormed = c->wellFormed && c->nsWellFormed;
    if (!error_ && !wellFormed) fail(c->errNo ? c->errNo : XML_ERR_INTERNAL_ERROR, "the document is not well-formed");
    // Cleared before the context is freed, so lineNumber() and self() never see a freed context.
    ctxt_ = nullptr;
    c->_private = nullptr;
    // Frees any document the context holds; none of the installed callbacks builds one.
    if (c->myDoc) xmlFreeDoc(c->myDoc);
    c->myDoc = nullptr;
    xmlFreeParserCtxt(c);
    return !error_;
}

}  // namespace ns
