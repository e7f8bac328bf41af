// The layout core behind TrueTypeStringDrawing and ZAttributedString's
// drawing members (see TrueTypeStringDrawing.h for the rules).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "truetype/ZAttributedString.h"

class CGContext;
class ZFont;

namespace ttlayout {

struct Run {
    std::size_t index;              // first character
    const ZAttributes* attributes;  // not owned
};

struct Request {
    std::u16string_view text;
    std::vector<Run> runs;  // at least one, the first at 0, indices increasing
    CGSize constrainedToSize{kMaxExtent, kMaxExtent};
    int maxLines = 0;  // 0: no limit
    int lineBreakMode = 0;
    int alignment = 0;
    bool ignoreColours = false;  // plain strings: the context's fill colour
    static constexpr float kMaxExtent = 3.40282347e+38f;
};

// The laid-out size (not rounded); draws into `context` when given, whose
// user space then has y down with the text's top-left corner at the origin.
CGSize layout(const Request& request, CGContext* context);

// Measures, sizes rounded up.
CGSize size(const Request& request);
// Draws into the current context inside `rect` (saving and restoring its
// state; the text matrix is left upright for y down); without a current
// context only measures.
CGSize draw(Request request, CGRect rect);

// The runs of an attributed string.
std::vector<Run> runsOf(const ZAttributedString& string);

// The font of runs without one: the platform's system font at 12 points
// (made once, kept for the process); null only when no platform font loads.
ZFont* defaultFont();

}  // namespace ttlayout
