// Arbitrary bytes as a TrueType font: loaded as the font registry loads a
// file, then its names read and a text with line breaks, accents and a
// surrogate pair measured and drawn, plainly and as attributed runs.
// A font the registry accepts must never raise.
#include <cstdlib>

#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/foundation/AutoreleasePool.h"
#include "truetype/FontTables.h"
#include "truetype/TrueTypeStringDrawing.h"
#include "truetype/ZAttributedString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ns::AutoreleasePool pool;
    auto font = ns::Ref<CGFont>::adopt(CGFont::createWithData(std::vector<std::uint8_t>(data, data + size)));
    if (!font || !ztables::checkFontTables(*font).empty()) return 0;
    ZFont* z = ZFont::fontWithCGFont(font, 13);
    (void)z->familyName(), (void)z->fontName(), (void)z->postScriptName();

    static const char* const text = "Tower 27, clear\r\nto land \xC3\x89LAN-4 \xF0\x9F\x98\x80 runway\tleft\n\nend";
    CGSize one = TrueTypeStringDrawing::sizeWithZFont(text, z);
    CGSize wrapped = TrueTypeStringDrawing::sizeWithZFont(text, z, CGSizeMake(40, 1000), ZLineBreakModeTailTruncation, 3);
    if (!(one.width >= 0) || !(wrapped.height >= 0)) std::abort();

    auto context = ns::Ref<CGContext>::adopt(CGContext::createBitmap(nullptr, 64, 48, 0, CGBitmapFormat::RGBA8Premultiplied));
    context->translateCTM(0, 48);
    context->scaleCTM(1, -1);
    cg::pushContext(context);
    TrueTypeStringDrawing::drawInRect(text, CGRectMake(2, 2, 60, 44), z, ZLineBreakModeWordWrap, ZTextAlignmentCenter);

    ZAttributes first{{ZFontAttributeName, z}};
    auto s = ns::Ref<ZMutableAttributedString>::adopt(ns::make<ZMutableAttributedString>(std::string_view(text), &first));
    auto red = ns::Ref<CGColor>::adopt(CGColor::createRGB(1, 0, 0, 1));
    s->addAttribute(ZFontAttributeName, z->fontWithSize(21), NSMakeRange(6, 10));
    s->addAttribute(ZBackgroundColorAttributeName, red, NSMakeRange(3, 20));
    s->addAttribute(ZUnderlineStyleAttributeName, 1, NSMakeRange(10, 15));
    s->drawInRect(CGRectMake(0, 0, 50, 40), ZLineBreakModeCharacterWrap, ZTextAlignmentRight, 0);
    s->drawAtPoint(CGPointMake(-5, 3), 30, ZLineBreakModeClip);
    cg::popContext();
    return 0;
}
