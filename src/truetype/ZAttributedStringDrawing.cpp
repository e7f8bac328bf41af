// ZAttributedString's drawing members: the layout of TrueTypeLayout with the
// string's runs, fonts, colours and underline.
#include "truetype/TrueTypeLayout.h"
#include "truetype/TrueTypeStringDrawing.h"
#include "truetype/ZAttributedString.h"

namespace {

constexpr float MAX = kZMaxTextExtent;

ttlayout::Request requestFor(const ZAttributedString& s, CGSize size, int mode, int lines, int alignment = 0) {
    ttlayout::Request r;
    r.text = s.u16string();
    r.runs = ttlayout::runsOf(s);
    r.constrainedToSize = size;
    r.lineBreakMode = mode;
    r.maxLines = lines;
    r.alignment = alignment;
    return r;
}

}  // namespace

CGSize ZAttributedString::size() const {
    return ttlayout::size(requestFor(*this, CGSizeMake(MAX, MAX), ZLineBreakModeClip, 1));
}
CGSize ZAttributedString::sizeConstrainedToSize(CGSize size) const {
    return sizeConstrainedToSize(size, ZLineBreakModeWordWrap, 0);
}
CGSize ZAttributedString::sizeConstrainedToSize(CGSize size, int mode) const { return sizeConstrainedToSize(size, mode, 0); }
CGSize ZAttributedString::sizeConstrainedToSize(CGSize size, int mode, int lines) const {
    return ttlayout::size(requestFor(*this, size, mode, lines));
}

CGSize ZAttributedString::drawAtPoint(CGPoint point) const { return drawAtPoint(point, MAX, ZLineBreakModeClip); }
CGSize ZAttributedString::drawAtPoint(CGPoint point, float width, int mode) const {
    return ttlayout::draw(requestFor(*this, {}, mode, 1), CGRectMake(point.x, point.y, width, MAX));
}
CGSize ZAttributedString::drawInRect(CGRect rect) const { return drawInRect(rect, ZLineBreakModeWordWrap, 0, 0); }
CGSize ZAttributedString::drawInRect(CGRect rect, int mode) const { return drawInRect(rect, mode, 0, 0); }
CGSize ZAttributedString::drawInRect(CGRect rect, int mode, int alignment) const {
    return drawInRect(rect, mode, alignment, 0);
}
CGSize ZAttributedString::drawInRect(CGRect rect, int mode, int alignment, int lines) const {
    return ttlayout::draw(requestFor(*this, {}, mode, lines, alignment), rect);
}
