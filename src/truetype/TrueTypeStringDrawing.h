// Measuring and drawing text with ZFonts: plain strings in one font here,
// attributed strings through ZAttributedString's drawing members. Characters
// become glyphs through the font's own 'cmap' table, advances are the fonts'
// design advances times their ratio, and glyphs are drawn by index into the
// current context (cg::currentContext), unhinted, by those same advances, so
// what is measured is what is drawn.
//
//   CGSize size = TrueTypeStringDrawing::sizeWithZFont("Gate 4", font);      // rounded up
//   cg::pushContext(context);                      // y down, fill colour set
//   TrueTypeStringDrawing::drawInRect("Gate 4", CGRectMake(0, 0, 64, 32), font,
//                                     ZLineBreakModeWordWrap, ZTextAlignmentCenter);
//   cg::popContext();
//
// Layout, in short: lines are the height of the tallest font on them (its
// leading) and end at a line break (LF, U+0085, CR, CR LF), or when the next
// character would pass the width: at the last space or before the last word
// start after punctuation (modes other than character wrap), else before
// that character; a line never ends before its first character. A line is
// the last when the line limit is reached or the next line's ascender would
// not fit the height. Tail truncation ends a last line that leaves text
// behind with U+2026, within the width. With a limit of one line, line breaks
// are spaces (CR LF one space). Head and middle truncation lay out like word
// wrap. Sizes are the widest line by the sum of the line heights.
//
// The plain-string forms ignore colours: glyphs are drawn in the context's
// fill colour. Sizes are rounded up; draw calls return the size unrounded.
// Without a current context the draw calls only measure.
#pragma once

#include <string_view>

#include "platform/coregraphics/CGFont.h"
#include "platform/coregraphics/CGGeometry.h"
#include "truetype/ZFont.h"

// The platform's line break mode and text alignment numbering.
enum ZLineBreakMode : int {
    ZLineBreakModeWordWrap = 0,
    ZLineBreakModeCharacterWrap = 1,
    ZLineBreakModeClip = 2,
    ZLineBreakModeHeadTruncation = 3,
    ZLineBreakModeTailTruncation = 4,
    ZLineBreakModeMiddleTruncation = 5,
};
enum ZTextAlignment : int { ZTextAlignmentLeft = 0, ZTextAlignmentCenter = 1, ZTextAlignmentRight = 2 };

// "No limit": the largest finite float.
inline constexpr float kZMaxTextExtent = 3.40282347e+38f;

struct TrueTypeStringDrawing {
    // One line, clipped, no limits.
    static CGSize sizeWithZFont(std::string_view text, ZFont* font);
    // Word wrap, no line limit.
    static CGSize sizeWithZFont(std::string_view text, ZFont* font, CGSize constrainedToSize);
    static CGSize sizeWithZFont(std::string_view text, ZFont* font, CGSize constrainedToSize, int lineBreakMode);
    static CGSize sizeWithZFont(std::string_view text, ZFont* font, CGSize constrainedToSize, int lineBreakMode,
                                int numberOfLines);

    // One line from the point (its top-left corner), clipped.
    static CGSize drawAtPoint(std::string_view text, CGPoint point, ZFont* font);
    static CGSize drawAtPoint(std::string_view text, CGPoint point, float width, ZFont* font, int lineBreakMode);
    static CGSize drawInRect(std::string_view text, CGRect rect, ZFont* font);
    static CGSize drawInRect(std::string_view text, CGRect rect, ZFont* font, int lineBreakMode);
    static CGSize drawInRect(std::string_view text, CGRect rect, ZFont* font, int lineBreakMode, int alignment);
    static CGSize drawInRect(std::string_view text, CGRect rect, ZFont* font, int lineBreakMode, int alignment,
                             int numberOfLines);

    // The same with a CGFont and a point size.
    static CGSize sizeWithCGFont(std::string_view text, CGFont* font, float pointSize);
    static CGSize sizeWithCGFont(std::string_view text, CGFont* font, float pointSize, CGSize constrainedToSize);
    static CGSize sizeWithCGFont(std::string_view text, CGFont* font, float pointSize, CGSize constrainedToSize,
                                 int lineBreakMode);
    static CGSize drawAtPoint(std::string_view text, CGPoint point, CGFont* font, float pointSize);
    static CGSize drawInRect(std::string_view text, CGRect rect, CGFont* font, float pointSize);
    static CGSize drawInRect(std::string_view text, CGRect rect, CGFont* font, float pointSize, int lineBreakMode);
    static CGSize drawInRect(std::string_view text, CGRect rect, CGFont* font, float pointSize, int lineBreakMode,
                             int alignment);
};
