// Arbitrary bytes as UTF-8 text laid out and drawn into a small bitmap; the
// first two bytes choose the rectangle and the alignment.
#include <cstdlib>

#include "platform/coregraphics/CGText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto font = cg::Font::named("Helvetica", 12);
    if (!font || size < 2) return 0;
    cg::GrayBitmap bitmap(64, 48);
    cg::TextRect rect{float(int(data[0] % 16) - 4), float(int(data[1] % 8) - 2), float(data[0] % 80), float(data[1] % 60)};
    auto alignment = cg::TextAlignment(data[1] % 3);
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    cg::TextSize drawn = font->drawInRect(bitmap, rect, text, cg::LineBreakMode::WordWrap, alignment);
    if (drawn.width < 0 || drawn.height < 0) std::abort();
    font->measure(text);
    return 0;
}
