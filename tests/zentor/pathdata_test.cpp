#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "zentor/2d/LineSegment2D.h"
#include "zentor/vg/BezierCurve.h"
#include "zentor/xml/svg/PathParser.h"

using namespace Zentor;
using namespace Zentor::VG;
using Zentor::XML::ParserError;

namespace {

// A sequence written as text: "L x0 y0 x1 y1" for a segment, "Q ..." and
// "C ..." for curves with their control points.
std::string describe(PathSequence const& seq)
{
    std::ostringstream out;
    auto num = [](float v) { return v + 0.0f; }; // -0 prints as 0
    for (auto const& piece : seq.getPieces()) {
        if (auto line = std::dynamic_pointer_cast<LineSegment2D>(piece)) {
            out << "L " << num(line->getStart().x) << " " << num(line->getStart().y) << " "
                << num(line->getEnd().x) << " " << num(line->getEnd().y) << "; ";
        } else if (auto curve = std::dynamic_pointer_cast<BezierCurve>(piece)) {
            out << (curve->getControlPoints().size() == 3 ? "Q" : "C");
            for (auto const& p : curve->getControlPoints())
                out << " " << num(p.x) << " " << num(p.y);
            out << "; ";
        }
    }
    return out.str();
}

std::string read(std::string const& data, float sx = 1, float sy = 1, bool keepOrder = true,
                 Vector2D offset = Vector2D(0, 0))
{
    PathParser parser(offset, sx, sy, keepOrder);
    parser.parsePathData(data);
    return describe(*parser.getPath());
}

TEST(ZentorPathData, EveryCommandAbsoluteAndRelative)
{
    struct { char const* data; char const* pieces; } cases[] = {
        {"M 0 0 L 10 0 L 10 10", "L 0 0 10 0; L 10 0 10 10; "},
        {"m 5 5 l 10 0 z", "L 5 5 15 5; L 15 5 5 5; "},
        {"M 1 1 H 5 h 2 V 4 v -1", "L 1 1 5 1; L 5 1 7 1; L 7 1 7 4; L 7 4 7 3; "},
        {"M 0 0 C 1 2 3 4 5 6", "C 0 0 1 2 3 4 5 6; "},
        {"M 1 1 c 1 2 3 4 5 6", "C 1 1 2 3 4 5 6 7; "},
        // S reflects the last second control point about the current point.
        {"M 0 0 C 0 1 2 1 2 0 S 4 -1 4 0", "C 0 0 0 1 2 1 2 0; C 2 0 2 -1 4 -1 4 0; "},
        {"M 0 0 C 0 1 2 1 2 0 s 2 -1 2 0", "C 0 0 0 1 2 1 2 0; C 2 0 2 -1 4 -1 4 0; "},
        {"M 0 0 Q 1 2 2 0", "Q 0 0 1 2 2 0; "},
        {"M 1 0 q 1 2 2 0", "Q 1 0 2 2 3 0; "},
        {"M 0 0 Q 1 2 2 0 T 4 0", "Q 0 0 1 2 2 0; Q 2 0 3 -2 4 0; "},
        {"M 0 0 Q 1 2 2 0 t 2 0", "Q 0 0 1 2 2 0; Q 2 0 3 -2 4 0; "},
        // Before any curve the stored control point is (0, 0).
        {"M 2 2 S 3 3 4 2", "C 2 2 4 4 3 3 4 2; "},
        // Lines and moves leave the stored control point alone.
        {"M 0 0 Q 1 2 2 0 L 3 0 T 5 0", "Q 0 0 1 2 2 0; L 2 0 3 0; Q 3 0 5 -2 5 0; "},
        // Numbers without a new letter repeat the command; after M they are
        // further moves.
        {"M 0 0 L 1 0 2 0 3 0", "L 0 0 1 0; L 1 0 2 0; L 2 0 3 0; "},
        {"M 0 0 5 5 L 6 5", "L 5 5 6 5; "},
        {"m 1 1 2 2 l 1 0", "L 3 3 4 3; "},
        // Commas, blanks and signs as separators.
        {"M0,0L10,0", "L 0 0 10 0; "},
        {"M 0 0 , L 10 0", "L 0 0 10 0; "},
        {"M-1-2L+3.5.5", "L -1 -2 3.5 0.5; "},
        {"M 0 0 L 1e1 0", "L 0 0 10 0; "},
        // Z draws back to the subpath start but leaves the current point.
        {"M 0 0 Z", ""},
        {"M 0 0 L 10 0 L 10 10 Z l 5 0", "L 0 0 10 0; L 10 0 10 10; L 10 10 0 0; L 10 10 15 10; "},
        {"M 0 0 L 10 0 z m 0 5 l 1 0", "L 0 0 10 0; L 10 0 0 0; L 10 5 11 5; "},
        // A command half-read at the end adds nothing.
        {"M 0 0 L 10 0 L 20", "L 0 0 10 0; "},
        {"M 0 0 C 1 1 2 2", ""},
        {"M 0 0 L 10 0 L", "L 0 0 10 0; "},
        {"L 5 5", "L 0 0 5 5; "},
        {"", ""},
        {"   ", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(read(c.data), c.pieces) << c.data;
}

TEST(ZentorPathData, TransformAndOrder)
{
    char const* data = "M 0 0 L 10 0 L 10 10";
    EXPECT_EQ(read(data, 1, -1, false), "L 10 -10 10 0; L 10 0 0 0; ");  // mirrored: runs backwards
    EXPECT_EQ(read(data, 1, -1, true), "L 0 0 10 0; L 10 0 10 -10; ");   // keepOrder: file order
    EXPECT_EQ(read(data, -1, -1, false), "L 0 0 -10 0; L -10 0 -10 -10; "); // no mirror overall
    EXPECT_EQ(read("M 10 20 L 20 20", 2, 0.5f, false, Vector2D(10, 10)), "L 0 5 20 5; ");
    EXPECT_EQ(read("M 0 0 Q 1 2 2 0", 1, -1, false), "Q 2 0 1 -2 0 0; ");
    EXPECT_EQ(read("M 0 0 C 1 2 3 4 5 6", -1, 1, false), "C -5 6 -3 4 -1 2 0 0; ");

    PathParser parser(Vector2D(0, 0), 1, 1, true);
    parser.parsePathData("M 0 0 L 10 0 L 10 10");
    EXPECT_FLOAT_EQ(parser.getPath()->getLength(), 20);
}

TEST(ZentorPathData, BadDataIsRejected)
{
    struct { char const* data; char const* message; } cases[] = {
        {"M 0 0 X 1 1", "Unrecognized path command 'X'"},
        {"M 0 0 A 5 5 0 0 1 10 10", "Unrecognized path command 'A'"},
        {"M 0 0 L 10 0 Z 5 5", "Unexpected number after path command 'Z'"},
        {"m 0 0 l 1 0 z -1 0", "Unexpected number after path command 'z'"},
    };
    for (auto const& c : cases) {
        PathParser parser(Vector2D(0, 0), 1, 1, true);
        try {
            parser.parsePathData(c.data);
            ADD_FAILURE() << "accepted: " << c.data;
        } catch (ParserError const& e) {
            EXPECT_EQ(e.getMessage(), c.message);
            EXPECT_EQ(e.getLine(), 0);
            EXPECT_EQ(e.getColumn(), 0);
        }
    }
}

// Holds the shape read from a "path" element.
class DrawingReader : public XML::DelegatingParser {
public:
    DrawingReader()
    {
        auto factory = std::make_shared<XML::NamedParserFactory>();
        factory->setParser("path", std::make_shared<Reader>(XML::handlerFor(&DrawingReader::handlePath)));
        factories.push_back(factory);
    }
    void startDelegateElement(XML::Element const&) override {}
    void endDelegateElement(std::string const&, XML::Namespace const&) override {}
    void handlePath(XML::DelegateParser const& p) { paths.push_back(dynamic_cast<Reader const&>(p).getPath()); }

    // The level's path reader: a PathParser that reports to its parent.
    class Reader : public PathParser {
    public:
        explicit Reader(Handler h) : PathParser(Vector2D(0, 0), 1.0f, -1.0f, true) { handler = h; }
    };

    std::vector<std::shared_ptr<PathSequence>> paths;
};

TEST(ZentorPathData, ShapeAttributesFromXml)
{
    TempXml file("<svg>"
                 "<path id='taxi1' fill='#123456' stroke='#abcdef' d='M 0 0 L 0 10'><title>Taxiway A</title></path>"
                 "<path style='fill:#00ff00;stroke:#0000ff' fill='#111111' d='M 0 0 h 3'/>"
                 "<path style='stroke:#ff;fill:' fill='' stroke='#'/>"
                 "<path style='fill:#' fill='zz'/>"
                 "</svg>");
    DrawingReader reader;
    reader.parseFile(file.path);
    ASSERT_EQ(reader.paths.size(), 4u);
    auto const& a = *reader.paths[0];
    EXPECT_EQ(a.id, "taxi1");
    EXPECT_EQ(a.title, "Taxiway A");
    EXPECT_EQ(a.fill, 0x123456u);
    EXPECT_EQ(a.stroke, 0xabcdefu);
    EXPECT_EQ(describe(a), "L 0 0 0 -10; ");
    // A colour in "style" overrides the attribute.
    EXPECT_EQ(reader.paths[1]->fill, 0x00ff00u);
    EXPECT_EQ(reader.paths[1]->stroke, 0x0000ffu);
    // Values that end early read as nothing; no read past the end.
    EXPECT_EQ(reader.paths[2]->fill, 0u);
    EXPECT_EQ(reader.paths[2]->stroke, 0xffu);
    EXPECT_EQ(reader.paths[2]->getPieces().size(), 0u); // no "d": empty sequence
    EXPECT_EQ(reader.paths[3]->fill, 0u);
    // Each element gets a fresh sequence.
    EXPECT_NE(reader.paths[0], reader.paths[1]);
}

TEST(ZentorPathData, BadPathDataEndsTheParse)
{
    TempXml file("<svg><path d='M 0 0 L 5 5 K 1 1'/><path d='M 0 0 L 1 1'/></svg>");
    DrawingReader reader;
    try {
        reader.parseFile(file.path);
        FAIL();
    } catch (ParserError const& e) {
        EXPECT_EQ(e.getMessage(), "Unrecognized path command 'K'");
    }
    EXPECT_TRUE(reader.paths.empty());
}

} // namespace

// Numbers are read as a C++ stream reads a float in the classic locale:
// what the stream takes whole gives the same value, what it takes in part
// leaves the rest for the next number, and what it refuses (no digits, an
// exponent without digits, a value beyond the float range) ends the data.
TEST(ZentorPathData, NumbersReadAsAStreamReadsThem)
{
    struct Case {
        char const* number;
        char const* pieces; // of "M 0 0 L <number> 5"
    };
    Case const cases[] = {
        {"12.25", "L 0 0 12.25 5; "},     {"1e2", "L 0 0 100 5; "},     {"-.5E+1", "L 0 0 -5 5; "},
        {"+7.", "L 0 0 7 5; "},           {"0001.50", "L 0 0 1.5 5; "}, {"3e-50", "L 0 0 0 5; "},
        {"2.5.5", "L 0 0 2.5 0.5; "},     {"1E2e3", ""},                {"1e39", ""},
        {"-1e39", ""},                    {"1e", ""},                   {"3e+", ""},
        {".", ""},                        {"+", ""},                    {"-x", ""},
        // Exponents of many digits: too large, too small, or small after
        // leading zeros.
        {"9E9999999999", ""},             {"1e-99999999999", "L 0 0 0 5; "},
        {"1e0000000002", "L 0 0 100 5; "},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(read(std::string("M 0 0 L ") + c.number + " 5"), c.pieces) << c.number;
        // Where the stream reads the number whole, the value is the stream's.
        std::istringstream in(c.number);
        float expected = 0.0f;
        if ((in >> expected) && in.peek() == std::char_traits<char>::eof()) {
            PathParser parser(Vector2D(0, 0), 1, 1, true);
            parser.parsePathData(std::string("M 0 0 L ") + c.number + " 5");
            auto line = std::dynamic_pointer_cast<LineSegment2D>(parser.getPath()->getPieces().at(0));
            ASSERT_NE(line, nullptr) << c.number;
            EXPECT_EQ(line->getEnd().x, expected) << c.number;
        }
    }
    // Digits beyond what a float holds still round as the stream rounds,
    // and so do numbers on either side of the short forms read directly (a
    // whole number below 2^24 times a power of ten up to 10^10).
    char const* const exact[] = {
        "0.1000000000000000055511151231257827021181583404541015625000001",
        "16777215", "16777216", "16777217", "33554435", "0.16777217", "-.0000000001", "1.5e-10", "15e-11",
        "9999999e10", "9999999e11", "1234567e-10", "-0", "-0.0e3", "0.3", "2.675", "8.589973e9", "1e010",
        "0001.50", "123456789012", "0.000000000000000000000001",
    };
    for (char const* number : exact) {
        std::istringstream in(number);
        float expected = 0.0f;
        in >> expected;
        PathParser parser(Vector2D(0, 0), 1, 1, true);
        parser.parsePathData(std::string("M 0 0 L ") + number + " 5");
        float x = std::dynamic_pointer_cast<LineSegment2D>(parser.getPath()->getPieces().at(0))->getEnd().x;
        EXPECT_EQ(std::memcmp(&x, &expected, sizeof x), 0) << number << ": " << x << " " << expected;
    }
}

