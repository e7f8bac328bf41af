#include "zentor/xml/svg/PathParser.h"

#include "zentor/2d/LineSegment2D.h"
#include "zentor/vg/BezierCurve.h"
#include "zentor/xml/ParserError.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string_view>

namespace Zentor::VG {

void sep(std::istream& in)
{
    for (;;) {
        int c = in.peek();
        if (c == std::char_traits<char>::eof())
            return;
        if (c != ',' && !std::isspace(static_cast<unsigned char>(c)))
            return;
        in.get();
    }
}

PathParser::PathParser(Vector2D const& offset_, float sx_, float sy_, bool keepOrder_)
    : ShapeParser(offset_, sx_, sy_), keepOrder(keepOrder_)
{
}

void PathParser::startDelegateElement(XML::Element const& element)
{
    shape = std::make_shared<PathSequence>();
    ShapeParser::startDelegateElement(element);
    if (element.hasAttribute("d"))
        parsePathData(element.getAttribute("d").value);
}

void PathParser::add(std::shared_ptr<Path2D> piece, BezierCurve* curve)
{
    waiting[waitingCount++] = std::move(piece);
    if (curve)
        unfinished[unfinishedCount++] = curve;
    if (unfinishedCount == WAITING_CURVES || waitingCount == WAITING_PIECES)
        addWaiting();
}

void PathParser::addWaiting()
{
    BezierCurve::completeTables(unfinished.data(), unfinishedCount);
    unfinishedCount = 0;
    auto* sequence = static_cast<PathSequence*>(shape.get());
    for (std::size_t i = 0; i < waitingCount; ++i) {
        std::shared_ptr<Path2D> piece = std::move(waiting[i]);
        // A piece without length adds nothing to the path and has no
        // parameter range of its own.
        if (!(piece->getLength() > 0.0f))
            continue;
        if (reversed())
            sequence->pushFront(piece);
        else
            sequence->pushBack(piece);
    }
    waitingCount = 0;
}

void PathParser::line(Point2D const& from, Point2D const& to)
{
    Point2D a = transform(from), b = transform(to);
    if (reversed())
        add(std::make_shared<LineSegment2D>(b, a), nullptr);
    else
        add(std::make_shared<LineSegment2D>(a, b), nullptr);
}

void PathParser::curve(Point2D const& p0, Point2D const& c1, Point2D const& c2, Point2D const& p3)
{
    Point2D a = transform(p0), b = transform(c1), c = transform(c2), d = transform(p3);
    auto piece = reversed() ? std::make_shared<BezierCurve>(BezierCurve::Unfinished(), d, c, b, a)
                            : std::make_shared<BezierCurve>(BezierCurve::Unfinished(), a, b, c, d);
    BezierCurve* raw = piece.get();
    add(std::move(piece), raw);
}

void PathParser::curve(Point2D const& p0, Point2D const& c, Point2D const& p2)
{
    Point2D a = transform(p0), b = transform(c), d = transform(p2);
    auto piece = reversed() ? std::make_shared<BezierCurve>(BezierCurve::Unfinished(), d, b, a)
                            : std::make_shared<BezierCurve>(BezierCurve::Unfinished(), a, b, d);
    BezierCurve* raw = piece.get();
    add(std::move(piece), raw);
}

namespace {

int arity(char command)
{
    switch (command) {
    case 'M': case 'm': case 'L': case 'l': case 'T': case 't':
        return 2;
    case 'H': case 'h': case 'V': case 'v':
        return 1;
    case 'C': case 'c':
        return 6;
    case 'S': case 's': case 'Q': case 'q':
        return 4;
    default:
        return 0;
    }
}

Point2D reflect(Point2D const& c, Point2D const& about)
{
    return Point2D(about.x - (c.x - about.x), about.y - (c.y - about.y));
}

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The path text read front to back. Numbers are read exactly as a C++
// stream in the classic locale reads a float (what this reader used to do):
// white space skipped; an optional sign, digits with at most one '.', then
// 'e' or 'E' (only after a digit) with an optional sign and digits; the
// characters taken are converted by strtof in the "C" locale, and text that
// is not wholly a number, or a value beyond the float range, is no number.
class PathText {
public:
    explicit PathText(std::string_view text) : text(text) {}

    bool atEnd() const { return at >= text.size(); }
    int get() { return atEnd() ? EOF : static_cast<unsigned char>(text[at++]); }
    void unget() { --at; }
    // Skips white space and commas.
    void separators()
    {
        while (!atEnd() && (text[at] == ',' || isSpace(static_cast<unsigned char>(text[at]))))
            ++at;
    }

    bool number(float& value)
    {
        while (!atEnd() && isSpace(peek()))
            ++at;
        if (exactDecimal(value))
            return true;
        std::size_t begin = at;
        if (!atEnd() && (peek() == '+' || peek() == '-'))
            ++at;
        bool mantissa = false, point = false, exponent = false;
        while (!atEnd()) {
            unsigned char c = peek();
            if (c == '.' && !point && !exponent) {
                point = true;
            } else if (isDigit(c)) {
                mantissa = true;
            } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
                exponent = true;
                ++at;
                if (!atEnd() && (peek() == '+' || peek() == '-'))
                    ++at;
                continue;
            } else {
                break;
            }
            ++at;
        }
        // The characters taken, read in place: from_chars rounds as strtof
        // does and is much quicker; anything it does not take whole (a
        // leading '+' aside), or finds out of range, goes to strtof for the
        // stream's own verdict.
        char const* token = text.data() + begin;
        char const* first = token + (at > begin && *token == '+' ? 1 : 0);
        char const* last = text.data() + at;
        float quick = 0.0f;
        auto [stop, error] = std::from_chars(first, last, quick);
        if (error == std::errc() && stop == last && (first == token || *first != '-')) {
            value = quick;
            return true;
        }
        static locale_t const classic = newlocale(LC_ALL_MASK, "C", nullptr);
        std::string const whole(token, last);
        char* end = nullptr;
        float v = strtof_l(whole.c_str(), &end, classic);
        if (end == whole.c_str() || *end != '\0')
            return false;
        if (v == std::numeric_limits<float>::infinity() || v == -std::numeric_limits<float>::infinity())
            return false;
        value = v;
        return true;
    }

private:
    unsigned char peek() const { return static_cast<unsigned char>(text[at]); }

    // The usual number, read in one pass: a sign, digits that make a whole
    // number below 2^24 (an exact float) with at most one point, and an
    // exponent of at most three digits, so that the power of ten is one from
    // 10^-10 to 10^10 (exact floats too). The one multiplication or division
    // is then rounded once: the correctly rounded value of the text, as
    // from_chars gives it. It takes the characters number() takes and stops
    // where it stops; anything else is left to number() (false, nothing
    // taken).
    bool exactDecimal(float& value)
    {
        static constexpr float POWERS[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        constexpr int MAX_POWER = 10;
        std::size_t i = at, n = text.size();
        auto digit = [&] { return i < n && isDigit(static_cast<unsigned char>(text[i])); };
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        std::uint32_t digits = 0;
        int scale = 0;
        bool any = false;
        for (bool fraction = false;; ++i) {
            if (digit()) {
                if (digits > 99999999u)
                    return false;
                digits = digits * 10 + static_cast<std::uint32_t>(text[i] - '0');
                scale -= fraction ? 1 : 0;
                any = true;
            } else if (i < n && text[i] == '.' && !fraction) {
                fraction = true;
            } else {
                break;
            }
        }
        if (!any)
            return false;
        if (i < n && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            bool negativeExponent = false;
            if (i < n && (text[i] == '+' || text[i] == '-'))
                negativeExponent = text[i++] == '-';
            int exponent = 0, count = 0;
            for (; digit(); ++i, ++count) {
                // More than three digits is not the short form: stop before
                // the value can outgrow an int.
                if (count == 3)
                    return false;
                exponent = exponent * 10 + (text[i] - '0');
            }
            if (count == 0)
                return false;
            scale += negativeExponent ? -exponent : exponent;
        }
        if (digits >= (1u << 24) || scale < -MAX_POWER || scale > MAX_POWER)
            return false;
        float m = static_cast<float>(digits);
        float v = scale < 0 ? m / POWERS[-scale] : m * POWERS[scale];
        value = negative ? -v : v;
        at = i;
        return true;
    }

    std::string_view text;
    std::size_t at = 0;
};

} // namespace

void PathParser::parsePathData(std::string const& data)
{
    if (!shape)
        shape = std::make_shared<PathSequence>();
    // The pieces read before the data ends, or before a fault in it, are in
    // the path either way.
    try {
        parseCommands(data);
    } catch (...) {
        addWaiting();
        throw;
    }
    addWaiting();
}

void PathParser::parseCommands(std::string const& data)
{
    PathText in(data);
    Point2D P, S, C1, C2;
    char command = 'M';
    in.separators();
    while (!in.atEnd()) {
        int c = in.get();
        if (c == ',' || std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '+') {
            // The current command again, with new numbers. Z reads none, so
            // repeating it would never move on through the data.
            if (command == 'Z' || command == 'z')
                throw XML::ParserError(std::string("Unexpected number after path command '") + command + "'");
            in.unget();
        } else if (c == 0 || !std::strchr("MmZzHhVvLlCcSsQqTt", c)) {
            throw XML::ParserError(std::string("Unrecognized path command '") + static_cast<char>(c) + "'");
        } else {
            command = static_cast<char>(c);
        }

        float v[6] = {};
        int count = arity(command);
        for (int i = 0; i < count; ++i) {
            if (!in.number(v[i]))
                return; // a number is missing: the data ends here
            in.separators();
        }

        switch (command) {
        case 'M':
            P = S = Point2D(v[0], v[1]);
            break;
        case 'm':
            P = Point2D(P.x + v[0], P.y + v[1]);
            S = P;
            break;
        case 'L': {
            Point2D to(v[0], v[1]);
            line(P, to);
            P = to;
            break;
        }
        case 'l': {
            Point2D to(P.x + v[0], P.y + v[1]);
            line(P, to);
            P = to;
            break;
        }
        case 'H': {
            Point2D to(v[0], P.y);
            line(P, to);
            P = to;
            break;
        }
        case 'h': {
            Point2D to(P.x + v[0], P.y);
            line(P, to);
            P = to;
            break;
        }
        case 'V': {
            Point2D to(P.x, v[0]);
            line(P, to);
            P = to;
            break;
        }
        case 'v': {
            Point2D to(P.x, P.y + v[0]);
            line(P, to);
            P = to;
            break;
        }
        case 'C': {
            C1 = Point2D(v[0], v[1]);
            C2 = Point2D(v[2], v[3]);
            Point2D to(v[4], v[5]);
            curve(P, C1, C2, to);
            P = to;
            break;
        }
        case 'c': {
            C1 = Point2D(P.x + v[0], P.y + v[1]);
            C2 = Point2D(P.x + v[2], P.y + v[3]);
            Point2D to(P.x + v[4], P.y + v[5]);
            curve(P, C1, C2, to);
            P = to;
            break;
        }
        case 'S': {
            C1 = reflect(C2, P);
            C2 = Point2D(v[0], v[1]);
            Point2D to(v[2], v[3]);
            curve(P, C1, C2, to);
            P = to;
            break;
        }
        case 's': {
            C1 = reflect(C2, P);
            C2 = Point2D(P.x + v[0], P.y + v[1]);
            Point2D to(P.x + v[2], P.y + v[3]);
            curve(P, C1, C2, to);
            P = to;
            break;
        }
        case 'Q': {
            C2 = Point2D(v[0], v[1]);
            Point2D to(v[2], v[3]);
            curve(P, C2, to);
            P = to;
            break;
        }
        case 'q': {
            C2 = Point2D(P.x + v[0], P.y + v[1]);
            Point2D to(P.x + v[2], P.y + v[3]);
            curve(P, C2, to);
            P = to;
            break;
        }
        case 'T': {
            C2 = reflect(C2, P);
            Point2D to(v[0], v[1]);
            curve(P, C2, to);
            P = to;
            break;
        }
        case 't': {
            C2 = reflect(C2, P);
            Point2D to(P.x + v[0], P.y + v[1]);
            curve(P, C2, to);
            P = to;
            break;
        }
        case 'Z':
        case 'z':
            if (P.x != S.x || P.y != S.y)
                line(P, S);
            break;
        }
    }
}

} // namespace Zentor::VG
