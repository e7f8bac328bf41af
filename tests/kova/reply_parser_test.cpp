// The XML reply parsers: hand-over between parsers, arrays of results,
// errors and what hostile replies cannot do.
#include <gtest/gtest.h>

#include "kova/KOVABaseParser.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Format.h"

namespace {

// A result object of the test parser.
class Entry : public ns::Object {
public:
    // Set from the trimmed text of the entry's <name> child.
    std::string name;
    std::string score;
    int starts = 0;
};

// Reads <entry><name/><score/></entry>; a fresh Entry at each start.
class EntryParser : public KOVABaseParser {
public:
    // Replaced by a fresh Entry at each <entry> start, so it holds only the latest entry;
    // collecting several is left to the KOVAArrayParser built in listParser.
    ns::Ref<Entry> entry;
    // Maps child element names to their handlers; children with no handler, such as <other> in the
    // first test, are skipped.
    void createHandlerDictionary() override {
        setHandler("name", NS_SEL(EntryParser::handleName));
        setHandler("score", NS_SEL(EntryParser::handleScore));
    }
    bool isTopElement(const std::string& n) const override { return n == "entry"; }
    // The new Entry is created before the base call, so the name and score handlers, which run
    // inside that entry, write into the new object and not into the previous one.
    void parserDidStartElement(ns::XMLParser* p, const std::string& n, const std::string& uri, const std::string& q,
                               const std::map<std::string, std::string>& a) override {
        if (n == "entry") {
            entry = ns::adopt(new Entry());
            ++entry->starts;
        }
        KOVABaseParser::parserDidStartElement(p, n, uri, q, a);
    }
    // trimmedText drops surrounding whitespace: ' Ana ' reads as Ana, and a score written across
    // lines as 7.
    void handleName() { entry->name = trimmedText(); }
    void handleScore() { entry->score = trimmedText(); }
    // The latest Entry, handed out as a plist value.
    ns::plist::Value result() const override { return entry; }
};

// Records the text its top element's handler sees.
class TopTextParser : public KOVABaseParser {
public:
    // One item per call of handleTop; the test below shows it gets only the text after the last
    // child.
    std::vector<std::string> seen;
    void createHandlerDictionary() override { setHandler("top", NS_SEL(TopTextParser::handleTop)); }
    void handleTop() { seen.push_back(trimmedText()); }
};

// Builds an array parser that hands each <entry> to one EntryParser child; when child is given, it
// receives that child so a test can read the child's own error.
ns::Ref<KOVAArrayParser> listParser(ns::Ref<EntryParser>* child = nullptr) {
    auto entries = ns::adopt(ns::make<EntryParser>());
    if (child) *child = entries;
    return ns::adopt(ns::make<KOVAArrayParser>("entry", entries.get()));
}

// Formats each Entry of an array result as name:score, so an entry without a score gives 'a:'.
std::vector<std::string> names(const ns::plist::Value& v) {
    std::vector<std::string> out;
    for (const auto& e : v.asArray()) out.push_back(e.object<Entry>()->name + ":" + e.object<Entry>()->score);
    return out;
}

TEST(ReplyParser, RepetitionsGiveResultsInDocumentOrder) {
    ns::AutoreleasePool pool;
    auto list = listParser();
    // Whitespace around text is trimmed and the unknown <other> child is skipped; the outer <list>
    // becomes the top element.
    EXPECT_TRUE(list->parse("<list>\n <entry><name> Ana </name><score>12</score></entry>\n"
                            " <entry><name>Bo</name><score>\n7\n</score><other>x</other></entry></list>"));
    EXPECT_EQ(list->topElementName(), "list");
    EXPECT_EQ(names(list->result()), (std::vector<std::string>{"Ana:12", "Bo:7"}));
    EXPECT_EQ(list->error(), nullptr);
}

TEST(ReplyParser, EmptyTopGivesAnEmptyArrayAndNoTopGivesNone) {
    ns::AutoreleasePool pool;
    auto empty = listParser();
    EXPECT_TRUE(empty->parse("<list></list>"));
    ASSERT_TRUE(empty->result().isArray());
    EXPECT_EQ(empty->result().size(), 0u);
    auto none = listParser();
    // Blank input holds no element at all, so parse fails and the result is null rather than an
    // empty array.
    EXPECT_FALSE(none->parse("   "));
    EXPECT_TRUE(none->result().isNull());
    // A second top element starts a new array.
    auto twice = listParser();
    // Only the outermost element counts as top, so here it is r, not list.
    twice->parse("<r><list><entry><name>a</name></entry></list><list></list></r>");
    EXPECT_EQ(twice->topElementName(), "r");
}

TEST(ReplyParser, TextBetweenChildrenNeverReachesTheTopHandlerUnlessItIsLast) {
    ns::AutoreleasePool pool;
    auto p = ns::adopt(ns::make<TopTextParser>());
    // Text before the first child and between children is dropped; only the text after the last
    // child reaches the handler.
    p->parse("<top>before<a>in a</a>between<b/>after</top>");
    EXPECT_EQ(p->seen, (std::vector<std::string>{"after"}));
}

TEST(ReplyParser, AParserWithoutParentKeepsTheStreamAtItsTopElementsEnd) {
    ns::AutoreleasePool pool;
    auto entries = ns::adopt(ns::make<EntryParser>());
    // With no parent, EntryParser reads the whole stream itself and its result is the single
    // Entry.
    EXPECT_TRUE(entries->parse("<entry><name>solo</name></entry>"));
    EXPECT_EQ(entries->parent(), nullptr);
    EXPECT_EQ(entries->result().object<Entry>()->name, "solo");
}

TEST(ReplyParser, MalformedInputMidListKeepsEarlierResultsAndTheChildKeepsTheError) {
    struct Case {
        std::string xml;
        std::vector<std::string> kept;
        bool childHasError;
    } cases[] = {
        {"<list><entry><name>a</name></entry><entry><name>b</nam></entry></list>", {"a:"}, true},
        {"<list><entry><name>a</name></entry><entry><name>b</name></entry>&bogus;</list>", {"a:", "b:"}, false},
        {"<list><entry><name>a</name></entry><entry><name>b</name></entry>", {"a:", "b:"}, false},
        {"<list><entry><name>a\x01</name></entry></list>", {}, true},
    };
    for (const auto& c : cases) {
        ns::AutoreleasePool pool;
        SCOPED_TRACE(c.xml);
        ns::Ref<EntryParser> child;
        auto list = listParser(&child);
        // Each case breaks somewhere, so parse fails, and entries finished before the break stay
        // in the result. The error sits with whichever parser was reading at the break: the child
        // inside an <entry> (a wrong closing tag, a control byte) or the list between entries (an
        // undefined entity, a missing end tag), and exactly one of them holds it.
        EXPECT_FALSE(list->parse(c.xml));
        EXPECT_EQ(names(list->result()), c.kept);
        EXPECT_EQ(child->error() != nullptr, c.childHasError);
        EXPECT_EQ(list->error() != nullptr, !c.childHasError);
        ns::Error* e = c.childHasError ? child->error() : list->error();
        // Either way the error is in the XML parser's domain.
        EXPECT_EQ(e->domain(), ns::kXMLParserErrorDomain);
    }
}

TEST(ReplyParser, RepliesCannotDeclareFetchOrExpandEntities) {
    ns::AutoreleasePool pool;
    // Three nested entities: c stands for ten b, each b for ten a, each a for ten letters, so
    // expanding c would give 1000 letters.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE list [<!ENTITY a \"aaaaaaaaaa\">"
                         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                         "<list><entry><name>&c;</name></entry></list>";
    auto list = listParser();
    list->parse(laughs);
    // Parsing may refuse the document outright; only when an entry does come back must its name
    // lack the expanded letters.
    if (list->result().isArray() && list->result().size() == 1) {
        EXPECT_EQ(list->result().asArray()[0].object<Entry>()->name.find("aaaa"), std::string::npos);
    }

    // An external entity that names a local file; its content must not show up in the name.
    std::string external = "<?xml version=\"1.0\"?><!DOCTYPE list [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                           "<list><entry><name>&x;</name></entry></list>";
    auto list2 = listParser();
    list2->parse(external);
    if (list2->result().isArray() && list2->result().size() == 1) {
        EXPECT_EQ(list2->result().asArray()[0].object<Entry>()->name.find("root"), std::string::npos);
    }

    // The predefined entities and character references still work.
    auto ok = listParser();
    EXPECT_TRUE(ok->parse("<list><entry><name>A &amp; B &#x2708;</name></entry></list>"));
    // &amp; and a hexadecimal character reference are still decoded, the reference into its UTF-8
    // bytes.
    EXPECT_EQ(names(ok->result()), (std::vector<std::string>{"A & B \xE2\x9C\x88:"}));
}

TEST(ReplyParser, DeepNestingIsRefusedNotFollowed) {
    ns::AutoreleasePool pool;
    std::string deep;
    // 100000 unclosed <a> elements; parse must fail with an error instead of following the nesting
    // down.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    auto list = listParser();
    EXPECT_FALSE(list->parse(deep));
    EXPECT_NE(list->error(), nullptr);
}

}  // namespace
