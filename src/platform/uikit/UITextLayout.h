// Breaking a label's text into lines and drawing them into a coverage
// bitmap (shared by labels, button titles, text fields and alerts).
//
// Lines break at blanks (inside a word only when the word alone is too wide,
// or everywhere in character-wrap mode) and always at "\n". With a line limit
// the last line kept takes the rest of the text and is cut to the width:
// "…" at its end (tail truncation), start (head) or middle, or simply
// clipped. A one-line text is never wrapped, only cut.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/coregraphics/CGText.h"
#include "platform/uikit/UIKitTypes.h"

namespace uikit {

struct TextBlock {
    std::vector<std::string> lines;
    int width = 0;       // the widest line, pixels
    int lineHeight = 0;  // pixels
    int height() const { return int(lines.size()) * lineHeight; }
};

// `maxWidth` in pixels (0 or less: no limit); `maxLines` 0 means no limit.
TextBlock layoutText(const cg::Font& font, const std::string& text, float maxWidth, int maxLines,
                     UILineBreakMode mode);

// The block drawn, lines aligned within the block's width.
cg::GrayBitmap drawTextBlock(const cg::Font& font, const TextBlock& block, UITextAlignment alignment);

// Code points back to UTF-8.
std::string encodeUTF8(const std::u32string& text);

}  // namespace uikit
