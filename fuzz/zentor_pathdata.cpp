// SVG path data from arbitrary bytes: read it, and when it is a level-sized
// single stroke, flatten it the way the level readers do (checked against
// flattening and re-keying in two steps) and query it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "zentor/2d/PicewiseLinearPath2D.h"
#include "zentor/xml/svg/PathParser.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the transform; the rest is the path text.
    std::uint8_t mode = data[0];
    std::string text(reinterpret_cast<char const*>(data + 1), size - 1);
    float sy = (mode & 1) ? -1.0f : 1.0f;
    bool keepOrder = (mode & 2) != 0;
    try {
        Zentor::VG::PathParser parser(Zentor::Vector2D(0, 0), 1.0f, sy, keepOrder);
        parser.parsePathData(text);
        auto sequence = parser.getPath();
        if (sequence->getPieces().empty())
            return 0;
        sequence->getClosest(Zentor::Point2D(3, 4));
        // Flattening work grows with the length; levels are a few thousand
        // units across (the point budget for longer paths is unit-tested).
        if (!(sequence->getLength() <= 20000.0f))
            return 0;
        auto path = Zentor::PicewiseLinearPath2D::fromPathByLength(*sequence, 0.001f, 1.0f);
        // The one step must give the two steps' bits.
        auto twoSteps = Zentor::PicewiseLinearPath2D::fromPath(*sequence, 0.001f, 1.0f);
        twoSteps->normalizeLength();
        auto const& a = path->getPoints();
        auto const& b = twoSteps->getPoints();
        float la = path->getLength(), lb = twoSteps->getLength();
        if (a.size() != b.size() || std::memcmp(&la, &lb, sizeof la) != 0)
            __builtin_trap();
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (std::memcmp(&i->first, &j->first, sizeof(float)) != 0 ||
                std::memcmp(&i->second, &j->second, sizeof(Zentor::Point2D)) != 0)
                __builtin_trap();
        }
        for (float t : {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f}) {
            path->evaluate(t);
            path->getTangent(t);
            path->getLength(t, 1.0f);
        }
        path->getClosest(Zentor::Point2D(10, -10));
    } catch (std::exception const&) {
        // Bad data is reported by exceptions; only crashes count.
    }
    return 0;
}
