/*
 * Tests the XML delegation scheme: a DelegatingParser owns NamedParserFactory objects that map
 * element names to child parsers, and each child, once its element ends, calls back a handler that
 * downcasts it and copies out the value. LevelReader nests RunwayReader this way, so a runway's
 * children are read by the runway's own factory. parse() writes the text to a temporary file and
 * runs parseFile on it. The readers' fields are never cleared, so values pile up across parse
 * calls on one reader, and a later addFactory takes precedence over factories set in the
 * constructor.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "XmlTestSupport.h"
#include "zentor/xml/DelegatingParser.h"
#include "zentor/xml/FloatParser.h"
#include "zentor/xml/IntParser.h"
#include "zentor/xml/Point2DParser.h"
#include "zentor/xml/StringParser.h"
#include "zentor/xml/Vector2DParser.h"

using namespace Zentor;
using namespace Zentor::XML;

namespace {

// The score of 1000 is what a runway keeps when it has no score element; the second runway in
// NestedReadersThroughFactories checks this.
struct Runway {
    std::string name;
    int score = 1000;
    Point2D start;
};

// A reader used as a delegate of the level reader below.
class RunwayReader : public DelegatingParser {
public:
    // The handler is what DelegatingParser calls with this reader when a runway element ends;
    // LevelReader passes handleRunway here.
    explicit RunwayReader(Handler handler) : DelegatingParser(handler)
    {
        auto factory = std::make_shared<NamedParserFactory>();
        factory->setParser("name", std::make_shared<StringParser>(handlerFor(&RunwayReader::handleName)));
        factory->setParser("score", std::make_shared<IntParser>(handlerFor(&RunwayReader::handleScore)));
        factory->setParser("start", std::make_shared<Point2DParser>(handlerFor(&RunwayReader::handleStart)));
        factories.push_back(factory);
    }
    // The one RunwayReader registered in LevelReader serves every runway element, so the fields
    // are reset here; without this the second runway would inherit the first one's score of 1500.
    void startDelegateElement(Element const&) override { runway = Runway(); }
    void endDelegateElement(std::string const&, Namespace const&) override {}

    // A reference dynamic_cast throws std::bad_cast when the registered parser is of another
    // class; the "bad" entry relies on this.
    void handleName(DelegateParser const& p) { runway.name = dynamic_cast<StringParser const&>(p).value; }
    void handleScore(DelegateParser const& p) { runway.score = dynamic_cast<IntParser const&>(p).value; }
    void handleStart(DelegateParser const& p) { runway.start = dynamic_cast<Point2DParser const&>(p).value; }

    // Overwritten at each runway start, so LevelReader must copy it out in its handler.
    Runway runway;
};

class LevelReader : public DelegatingParser {
public:
    LevelReader()
    {
        auto factory = std::make_shared<NamedParserFactory>();
        factory->setParser("runway", std::make_shared<RunwayReader>(handlerFor(&LevelReader::handleRunway)));
        factory->setParser("music", std::make_shared<StringParser>(handlerFor(&LevelReader::handleMusic)));
        factory->setParser("int", std::make_shared<IntParser>(handlerFor(&LevelReader::handleInt)));
        factory->setParser("float", std::make_shared<FloatParser>(handlerFor(&LevelReader::handleFloat)));
        factory->setParser("text", std::make_shared<StringParser>(handlerFor(&LevelReader::handleText)));
        factory->setParser("offset", std::make_shared<Vector2DParser>(handlerFor(&LevelReader::handleOffset)));
        factory->setParser("point", std::make_shared<Point2DParser>(handlerFor(&LevelReader::handlePoint)));
        // Wrongly typed on purpose: the handler expects a float reader.
        factory->setParser("bad", std::make_shared<StringParser>(handlerFor(&LevelReader::handleFloat)));
        factories.push_back(factory);
    }
    void startDelegateElement(Element const&) override {}
    void endDelegateElement(std::string const&, Namespace const&) override {}

    // push_back copies the runway, so the stored entry survives the reset at the next runway
    // element.
    void handleRunway(DelegateParser const& p) { runways.push_back(dynamic_cast<RunwayReader const&>(p).runway); }
    void handleMusic(DelegateParser const& p) { music = dynamic_cast<StringParser const&>(p).value; }
    void handleInt(DelegateParser const& p) { ints.push_back(dynamic_cast<IntParser const&>(p).value); }
    void handleFloat(DelegateParser const& p) { floats.push_back(dynamic_cast<FloatParser const&>(p).value); }
    void handleText(DelegateParser const& p) { texts.push_back(dynamic_cast<StringParser const&>(p).value); }
    void handleOffset(DelegateParser const& p) { offset = dynamic_cast<Vector2DParser const&>(p).value; }
    void handlePoint(DelegateParser const& p) { point = dynamic_cast<Point2DParser const&>(p).value; }

    // These vectors only grow; WrongParserClassInHandler reads back() because the reader is reused
    // after the exception.
    std::vector<Runway> runways;
    std::string music;
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> texts;
    Vector2D offset;
    // Starts at (-1, -1) so LeafValues can tell that the parser's own value replaces it: the
    // expected result (0, 7) has x as 0 and not as -1.
    Point2D point{-1, -1};
};

// The temporary file is removed when `file` goes out of scope, also when parseFile throws and the
// stack unwinds.
void parse(Parser& parser, std::string const& xml)
{
    TempXml file(xml);
    parser.parseFile(file.path);
}

TEST(ZentorDelegation, NestedReadersThroughFactories)
{
    LevelReader level;
    parse(level, "<anything><music>theme</music>"
                 "<wrapper><runway><name>09L</name><score>1500</score>"
                 "<start><x>1.5</x><y>-2</y></start><unknown><name>ignored?</name></unknown></runway></wrapper>"
                 "<runway><name>27R</name></runway>"
                 "<offset><y>4</y></offset></anything>");
    EXPECT_EQ(level.music, "theme");
    ASSERT_EQ(level.runways.size(), 2u);
    // An unknown element inside the runway is transparent: its child "name"
    // still reaches the runway's name reader and, coming last, wins.
    EXPECT_EQ(level.runways[0].name, "ignored?");
    EXPECT_EQ(level.runways[0].score, 1500);
    EXPECT_EQ(level.runways[0].start, Point2D(1.5f, -2));
    EXPECT_EQ(level.runways[1].name, "27R");
    EXPECT_EQ(level.runways[1].score, 1000); // missing element: the default stays
    EXPECT_EQ(level.offset, Vector2D(0, 4));  // only "y": x stays 0
}

TEST(ZentorDelegation, LaterFactoryWins)
{
    LevelReader level;
    auto override = std::make_shared<NamedParserFactory>();
    override->setParser("music", std::make_shared<StringParser>(handlerFor(&LevelReader::handleText)));
    level.addFactory(override);
    // music now reaches handleText through the later factory, while int is still served by the
    // constructor's factory.
    parse(level, "<r><music>m</music><int>3</int></r>");
    EXPECT_EQ(level.music, "");
    EXPECT_EQ(level.texts, std::vector<std::string>{"m"});
    EXPECT_EQ(level.ints, std::vector<int>{3}); // the first factory still serves other names
    // A name no factory registers gives nullptr rather than throwing.
    EXPECT_EQ(override->getParser("none"), nullptr);
}

TEST(ZentorDelegation, LeafValues)
{
    LevelReader level;
    parse(level, "<r>"
                 "<int base='16'>ff</int><int>10</int><int base='0'>12</int><int base='8'>17</int>"
                 "<int>letters</int><int base='10'>-42xyz</int><int>99999999999999</int>"
                 "<float>  2.5  </float><float>abc</float><float>1e3</float>"
                 "<text>  keep  blanks </text><text/>"
                 "<point><y>7</y></point>"
                 "</r>");
    // A base stays for the following elements until one names another.
    EXPECT_EQ(level.ints, (std::vector<int>{255, 16, 12, 15, 0, -42, 2147483647}));
    // "abc" reads as 0, and the blanks around "  2.5  " do not stop the value from being read.
    EXPECT_EQ(level.floats, (std::vector<float>{2.5f, 0.0f, 1000.0f}));
    EXPECT_EQ(level.texts, (std::vector<std::string>{"  keep  blanks ", ""}));
    EXPECT_EQ(level.point, Point2D(0, 7));
}

// Text inside a nested child of a leaf element is left out; text after the
// child is collected again, for every element, not only the first.
TEST(ZentorDelegation, LeafTextAroundNestedChildren)
{
    LevelReader level;
    parse(level, "<r><text>a<i>b</i>c</text><text>d<i>e<j>f</j>g</i>h</text><text>k</text>"
                 "<text>m<text>n</text>o</text><int>1<sub>9</sub>2</int></r>");
    // A descendant of the same name does not end the outer element early.
    EXPECT_EQ(level.texts, (std::vector<std::string>{"ac", "dh", "k", "mo"}));
    // Only "1" and "2" are collected around <sub>, so the text read is "12".
    EXPECT_EQ(level.ints, std::vector<int>{12});
}

TEST(ZentorDelegation, WrongParserClassInHandler)
{
    LevelReader level;
    // The bad_cast raised inside the handler passes out of parseFile unchanged.
    EXPECT_THROW(parse(level, "<r><bad>1</bad></r>"), std::bad_cast);
    // The reader works again afterwards.
    parse(level, "<r><int>5</int></r>");
    EXPECT_EQ(level.ints.back(), 5);
}

// libxml2's errors while a delegate is active still end parseFile with the
// error, its line and column.
TEST(ZentorDelegation, ErrorsInsideDelegatesReachTheCaller)
{
    // Each case pairs malformed XML with the exact libxml2 message and the line the error is
    // reported on.
    struct { char const* xml; char const* message; int line; } cases[] = {
        {"<r>\n<runway><name>x</nam></runway></r>", "Opening and ending tag mismatch: name line 2 and nam\n", 2},
        {"<r><runway>\n<start><x><p:q/></x></start></runway></r>", "Namespace prefix p on q is not defined\n", 2},
        {"<r><text>&undefined;</text></r>", "Entity 'undefined' not defined\n", 1},
        {"<r><runway><name>x</name>", "Premature end of data in tag runway line 1\n", 1},
    };
    for (auto const& c : cases) {
        LevelReader level;
        try {
            parse(level, c.xml);
            // Reached only when parse returns normally.
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (ParserError const& e) {
            EXPECT_EQ(e.getMessage(), c.message) << c.xml;
            EXPECT_EQ(e.getLine(), c.line) << c.xml;
            EXPECT_GT(e.getColumn(), 0) << c.xml;
        }
    }
}

TEST(ZentorDelegation, ResetDropsTheDelegate)
{
    LevelReader level;
    // The input ends inside a runway's name, so parsing fails while RunwayReader is the active
    // delegate.
    EXPECT_THROW(parse(level, "<r><runway><name>half"), ParserError);
    // The next parse starts without the half-read runway as delegate.
    parse(level, "<r><music>x</music></r>");
    EXPECT_EQ(level.music, "x");
    // After a complete parse no delegate is left set.
    EXPECT_EQ(level.getDelegate(), nullptr);
}

} // namespace
