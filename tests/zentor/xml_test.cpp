/*
 * Tests the XML parser wrapper: the element, namespace and attribute events it raises, the text it
 * gathers, the element attribute lookup, and the ParserError it throws with message, line and
 * column. Each test writes its input to a temporary file with TempXml and passes that path to
 * parseFile. Test subclasses override the virtual callbacks either to record events as strings or
 * to throw. The throwing cases check that the exception leaves parseFile and that the same parser
 * object can then parse again.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "zentor/xml/Parser.h"

using namespace Zentor::XML;

namespace {

// Records every event as a line of text.
class Recorder : public Parser {
public:
    void startElement(Element const& e) override
    {
        // The name is the local name without its prefix, so <a:root xmlns:a='urn:a'> prints as
        // "start root [a|urn:a]".
        std::string line = "start " + e.name + " [" + e.ns.prefix + "|" + e.ns.uri + "]";
        for (auto const& ns : e.namespaces)
            line += " ns(" + ns.prefix + "=" + ns.uri + ")";
        // Attributes are keyed by local name and listed in key order, which is why kind comes
        // before name in the expected lines.
        for (auto const& [name, a] : e.attributes)
            line += " " + name + "=" + a.value + "{" + a.ns.prefix + "}";
        events.push_back(line);
        // Turns on the inherited collectText flag so that later character data is gathered for
        // getText.
        collectText = true;
    }
    void endElement(std::string const& name, Namespace const& ns) override
    {
        events.push_back("end " + name + " [" + ns.prefix + "]");
    }
    void warning(std::string const& message) override { warnings.push_back(message); }

    std::vector<std::string> events;
    std::vector<std::string> warnings;
};

// If the parse succeeds, the test is marked failed and an empty error is returned, so the caller's
// checks fail instead of crashing.
ParserError parseError(Parser& parser, std::string const& xml)
{
    TempXml file(xml);
    try {
        parser.parseFile(file.path);
    } catch (ParserError const& e) {
        return e;
    }
    ADD_FAILURE() << "accepted: " << xml;
    return ParserError("");
}

TEST(ZentorXmlParser, EventsNamespacesAndAttributes)
{
    TempXml file("<?xml version='1.0'?>\n"
                 "<a:root xmlns:a='urn:a' xmlns='urn:d' id='7'>"
                 "<item a:kind='x' kind='y' name='n'/>text</a:root>");
    Recorder parser;
    parser.parseFile(file.path);
    std::vector<std::string> expected = {
        "start root [a|urn:a] ns(a=urn:a) ns(=urn:d) id=7{}",
        // Same local name in two namespaces: the later attribute stays.
        "start item [|urn:d] kind=y{} name=n{}",
        "end item []",
        "end root [a]",
    };
    EXPECT_EQ(parser.events, expected);
    EXPECT_EQ(parser.getText(), "text");
}

TEST(ZentorXmlParser, TextIsCollectedWholeAndEntitiesResolved)
{
    // Each run is 20000 characters long, so the test needs text that may reach the callback in
    // several pieces to come back joined.
    std::string big(20000, 'x');
    TempXml file("<r>" + big + " &lt;&gt;&amp;&quot;&apos; " + big + "</r>");
    Recorder parser;
    parser.parseFile(file.path);
    EXPECT_EQ(parser.getText(), big + " <>&\"' " + big);
}

TEST(ZentorXmlParser, ElementAttributeLookup)
{
    // Null strings become empty ones, as the next check shows.
    Element e("node", Namespace(nullptr, nullptr));
    EXPECT_EQ(e.ns, Namespace("", ""));
    e.setAttribute(Attribute("k", "1", Namespace()));
    // A second attribute with the same name replaces the first.
    e.setAttribute(Attribute("k", "2", Namespace()));
    EXPECT_TRUE(e.hasAttribute("k"));
    EXPECT_EQ(e.getAttribute("k").value, "2");
    try {
        e.getAttribute("missing");
        FAIL();
    } catch (std::invalid_argument const& ex) {
        EXPECT_STREQ(ex.what(), "No such attribute 'missing'");
    }
    EXPECT_EQ(Element(nullptr, Namespace()).name, "");
}

TEST(ZentorXmlParser, MissingFile)
{
    Parser parser;
    try {
        parser.parseFile("/nonexistent/zentor/level.xml");
        FAIL();
    } catch (ParserError const& e) {
        // Failing to open the file gives line and column 0, and what() appends " (line L, col C)"
        // to the message.
        EXPECT_EQ(e.getMessage(), "Cannot create parser context");
        EXPECT_EQ(e.getLine(), 0);
        EXPECT_EQ(e.getColumn(), 0);
        EXPECT_STREQ(e.what(), "Cannot create parser context (line 0, col 0)");
    }
}

// The last error libxml2 reported, with the line and column where it was.
TEST(ZentorXmlParser, ErrorTextsWithLineAndColumn)
{
    // The expected messages keep libxml2's trailing newline.
    struct { char const* xml; char const* message; int line; int column; } cases[] = {
        {"<a>\n<b>\n</a>", "Premature end of data in tag a line 1\n", 3, 5},
        {"<a>&foo;</a>", "Entity 'foo' not defined\n", 1, 9},
        {"<a><p:q/></a>", "Namespace prefix p on q is not defined\n", 1, 8},
        {"<a x='1' x='2'/>", "Attribute x redefined\n", 1, 15},
        {"", "Document is empty\n", 1, 1},
        {"<a/><b/>", "Extra content at the end of the document\n", 1, 5},
    };
    Parser parser; // reused: every parse starts afresh
    for (auto const& c : cases) {
        ParserError e = parseError(parser, c.xml);
        EXPECT_EQ(e.getMessage(), c.message) << c.xml;
        EXPECT_EQ(e.getLine(), c.line) << c.xml;
        EXPECT_EQ(e.getColumn(), c.column) << c.xml;
        EXPECT_EQ(std::string(e.what()),
                  std::string(c.message) + " (line " + std::to_string(c.line) + ", col " + std::to_string(c.column) + ")");
    }
    TempXml good("<ok/>");
    EXPECT_NO_THROW(parser.parseFile(good.path));
    // A successful parse leaves no error from the earlier failed cases.
    EXPECT_EQ(parser.getError(), nullptr);
}

TEST(ZentorXmlParser, ErrorTextIsCutAt1023Bytes)
{
    Parser parser;
    std::string name(3000, 'n');
    ParserError e = parseError(parser, "<a>&" + name + ";</a>");
    // The 3000-character entity name makes a longer message, which is cut to 1023 bytes.
    EXPECT_EQ(e.getMessage().size(), 1023u);
}

// A parser whose override throws from inside a libxml2 callback.
class Thrower : public Parser {
public:
    explicit Thrower(int throwAt) : throwAt(throwAt) {}
    void startElement(Element const& e) override
    {
        // The counter is incremented before the compare, so throwAt 2 throws on <b>, and throwAt 0
        // never matches.
        if (++starts == throwAt)
            throw std::logic_error("stop at " + e.name);
    }
    // Passes character data to the base class unchanged.
    void characters(char const* chars, unsigned long length) override { Parser::characters(chars, length); }
    int throwAt;
    int starts = 0;
};

// The exception leaves parseFile unchanged, after libxml2 has returned and
// its context has been freed (AddressSanitizer's leak check sees no loss),
// and no further callback runs.
TEST(ZentorXmlParser, ThrowingCallbackStopsCleanly)
{
    TempXml file("<a><b/><c/><d/><e>text &amp; more</e></a>");
    Thrower parser(2);
    try {
        parser.parseFile(file.path);
        FAIL();
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "stop at b");
    }
    EXPECT_EQ(parser.starts, 2);
    // Line number 0 means no parser context is left.
    EXPECT_EQ(parser.getLineNumber(), 0); // no context left
    // The same object reads the next file normally.
    parser.throwAt = 0;
    parser.starts = 0;
    parser.parseFile(file.path);
    // All five elements a through e are counted.
    EXPECT_EQ(parser.starts, 5);
}

// An error override that throws counts as a throwing callback too.
class ErrorThrower : public Parser {
public:
    void error(std::string const& message) override { throw std::runtime_error("rejected: " + message); }
};

TEST(ZentorXmlParser, ThrowingErrorHandler)
{
    TempXml file("<a><b></a>");
    ErrorThrower parser;
    try {
        parser.parseFile(file.path);
        FAIL();
    } catch (std::runtime_error const& e) {
        // The exception thrown by the error override leaves parseFile as it is, not wrapped in a
        // ParserError.
        EXPECT_EQ(std::string(e.what()), "rejected: Opening and ending tag mismatch: b line 1 and a\n");
    }
}

} // namespace
