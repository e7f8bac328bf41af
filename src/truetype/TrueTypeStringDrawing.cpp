/*
 * Implements the plain-string measuring and drawing calls on top of ttlayout. Each call wraps the
 * UTF-8 text in a PlainText, which holds a UTF-16 copy and one attributes dictionary with the
 * font. PlainText then builds a Request with a single run at 0 and colours ignored. Size calls go
 * to ttlayout::size and draw calls to ttlayout::draw. Shorter overloads fill in defaults and
 * forward to the longest form. The CGFont forms wrap the font with ZFont::fontWithCGFont and
 * forward to the matching ZFont form.
 */
#include "truetype/TrueTypeStringDrawing.h"

#include "truetype/TrueTypeLayout.h"
#include "truetype/ZText.h"

namespace {

// Short alias for the largest finite float, used as "no limit" on width and height.
constexpr float MAX = kZMaxTextExtent;

// One run at 0 holding the font; colours are the context's.
struct PlainText {
    PlainText(std::string_view utf8, ZFont* font) : text(ztext::utf16(utf8)) {
        // A null font leaves the dictionary empty, so the run has no font and layout falls back to
        // ttlayout::defaultFont().
        if (font) attributes[ZFontAttributeName] = ns::plist::Value(static_cast<ns::Object*>(font));
    }
    // The request's text view and run pointer refer to this object's members, so the PlainText
    // must outlive every use of the request. The temporaries in the size calls last until the end
    // of the full expression, which covers the ttlayout::size call.
    ttlayout::Request request(CGSize size, int mode, int lines, int alignment = 0) const {
        ttlayout::Request r;
        r.text = text;
        r.runs = {{0, &attributes}};
        r.constrainedToSize = size;
        r.lineBreakMode = mode;
        r.maxLines = lines;
        r.alignment = alignment;
        r.ignoreColours = true;
        return r;
    }
    std::u16string text;
    ZAttributes attributes;
};

}  // namespace

CGSize TrueTypeStringDrawing::sizeWithZFont(std::string_view text, ZFont* font) {
    // A single clipped line with no limit on width or height gives the natural width of the whole
    // text as one line.
    return ttlayout::size(PlainText(text, font).request(CGSizeMake(MAX, MAX), ZLineBreakModeClip, 1));
}
CGSize TrueTypeStringDrawing::sizeWithZFont(std::string_view text, ZFont* font, CGSize size) {
    return sizeWithZFont(text, font, size, ZLineBreakModeWordWrap, 0);
}
CGSize TrueTypeStringDrawing::sizeWithZFont(std::string_view text, ZFont* font, CGSize size, int mode) {
    return sizeWithZFont(text, font, size, mode, 0);
}
CGSize TrueTypeStringDrawing::sizeWithZFont(std::string_view text, ZFont* font, CGSize size, int mode, int lines) {
    // Both shorter constrained overloads end here, with word wrap and line count 0 (no limit)
    // filled in where the caller gave none.
    return ttlayout::size(PlainText(text, font).request(size, mode, lines));
}

CGSize TrueTypeStringDrawing::drawAtPoint(std::string_view text, CGPoint point, ZFont* font) {
    return drawAtPoint(text, point, MAX, font, ZLineBreakModeClip);
}
CGSize TrueTypeStringDrawing::drawAtPoint(std::string_view text, CGPoint point, float width, ZFont* font, int mode) {
    PlainText plain(text, font);
    // Width comes from the caller and the height is unlimited, so only the width and the one-line
    // limit bound the text. The point is the rectangle's top-left corner.
    return ttlayout::draw(plain.request({}, mode, 1, ZTextAlignmentLeft), CGRectMake(point.x, point.y, width, MAX));
}
CGSize TrueTypeStringDrawing::drawInRect(std::string_view text, CGRect rect, ZFont* font) {
    return drawInRect(text, rect, font, ZLineBreakModeWordWrap, ZTextAlignmentLeft, 0);
}
CGSize TrueTypeStringDrawing::drawInRect(std::string_view text, CGRect rect, ZFont* font, int mode) {
    return drawInRect(text, rect, font, mode, ZTextAlignmentLeft, 0);
}
CGSize TrueTypeStringDrawing::drawInRect(std::string_view text, CGRect rect, ZFont* font, int mode, int alignment) {
    return drawInRect(text, rect, font, mode, alignment, 0);
}
CGSize TrueTypeStringDrawing::drawInRect(std::string_view text, CGRect rect, ZFont* font, int mode, int alignment,
                                         int lines) {
    PlainText plain(text, font);
    // Every drawInRect overload without a CGFont ends here. Defaults are word wrap, left alignment
    // and no line limit.
    return ttlayout::draw(plain.request({}, mode, lines, alignment), rect);
}

CGSize TrueTypeStringDrawing::sizeWithCGFont(std::string_view text, CGFont* font, float pointSize) {
    // The CGFont forms wrap the font and size in a ZFont and pass it on, so they lay out exactly
    // like the ZFont forms.
    return sizeWithZFont(text, ZFont::fontWithCGFont(font, pointSize));
}
CGSize TrueTypeStringDrawing::sizeWithCGFont(std::string_view text, CGFont* font, float pointSize, CGSize size) {
    return sizeWithZFont(text, ZFont::fontWithCGFont(font, pointSize), size);
}
CGSize TrueTypeStringDrawing::sizeWithCGFont(std::string_view text, CGFont* font, float pointSize, CGSize size, int mode) {
    return sizeWithZFont(text, ZFont::fontWithCGFont(font, pointSize), size, mode);
}
CGSize TrueTypeStringDrawing::drawAtPoint(std::string_view text, CGPoint point, CGFont* font, float pointSize) {
    return drawAtPoint(text, point, ZFont::fontWithCGFont(font, pointSize));
}
CGSize TrueTypeStringDrawing::drawInRect(std::string_view text, CGRect rect, CGFont* font, float pointSize) {
    return drawInRect(text, rect, ZFont::fontWithCGFont(font, pointSize));
}
CGSize TrueTypeStringDrawing::drawInRect(std::string_view text, CGRect rect, CGFont* font, float pointSize, int mode) {
    return drawInRect(text, rect, ZFont::fontWithCGFont(font, pointSize), mode);
}
CGSize TrueTypeStringDrawing::drawInRect(std::string_view text, CGRect rect, CGFont* font, float pointSize, int mode,
                                         int alignment) {
    return drawInRect(text, rect, ZFont::fontWithCGFont(font, pointSize), mode, alignment);
}
