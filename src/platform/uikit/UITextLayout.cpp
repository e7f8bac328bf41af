/*
 * Turns a UTF-8 string into a TextBlock of lines that fit a width and line count, then renders the
 * block into a gray coverage bitmap. layoutText decodes to code points, splits paragraphs at "\n",
 * wraps each by words or characters with wrapParagraph, folds surplus lines into the last kept
 * one, and shortens every line with cut according to the break mode. All widths come from a
 * Measurer over the font, and the binary searches in fittingPrefix and cut assume that a longer
 * string is never narrower. drawTextBlock relies only on the block's lines, width and lineHeight.
 */
#include "platform/uikit/UITextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Utf8.h"

namespace uikit {

std::string encodeUTF8(const std::u32string& text) {
    std::string out;
    // One byte per code point is the least the UTF-8 output can take.
    out.reserve(text.size());
    for (char32_t c : text) ns::appendUtf8(c, out);
    return out;
}

namespace {

constexpr char32_t kEllipsis = U'\u2026';

class Measurer {
public:
    explicit Measurer(const cg::Font& font) : font_(font) {}
    // An empty string measures 0 without asking the font.
    float width(const std::u32string& s) const { return s.empty() ? 0 : font_.measure(encodeUTF8(s)).width; }

private:
    // Held by reference: a Measurer must not outlive the font passed in.
    const cg::Font& font_;
};

// Only U+0020 counts as a blank; tabs and other spaces stay.
std::u32string trimRight(std::u32string s) {
    while (!s.empty() && s.back() == U' ') s.pop_back();
    return s;
}

std::u32string trimLeft(std::u32string s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == U' ') ++i;
    return s.substr(i);
}

// The longest prefix of `s` no wider than maxWidth (at least one character).
std::size_t fittingPrefix(const Measurer& m, const std::u32string& s, float maxWidth) {
    // lo starts at 1, so one character is returned even when it alone is too wide; callers pass
    // non-empty strings. Example: six 10-pixel characters with maxWidth 35 test 4 (too wide), then
    // 2, then 3, giving 3.
    std::size_t lo = 1, hi = s.size();
    while (lo < hi) {
        // Rounding the midpoint up keeps the loop moving when lo = mid.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (m.width(s.substr(0, mid)) <= maxWidth) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

std::u32string cut(const Measurer& m, const std::u32string& line, float maxWidth, UILineBreakMode mode) {
    if (m.width(line) <= maxWidth) return line;
    const std::u32string ellipsis(1, kEllipsis);
    auto fits = [&](const std::u32string& s) { return m.width(s) <= maxWidth; };
    switch (mode) {
    case UILineBreakMode::TailTruncation: {
        std::size_t lo = 0, hi = line.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            // Blanks before the ellipsis are dropped, so a cut just after a space does not leave
            // "word …". lo may end at 0, giving the ellipsis alone.
            if (fits(trimRight(line.substr(0, mid)) + ellipsis)) lo = mid;
            else hi = mid - 1;
        }
        return trimRight(line.substr(0, lo)) + ellipsis;
    }
    case UILineBreakMode::HeadTruncation: {
        std::size_t lo = 0, hi = line.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            // The kept part is a suffix of the line, so its end stays visible.
            if (fits(ellipsis + trimLeft(line.substr(line.size() - mid)))) lo = mid;
            else hi = mid - 1;
        }
        return ellipsis + trimLeft(line.substr(line.size() - lo));
    }
    case UILineBreakMode::MiddleTruncation: {
        auto make = [&](std::size_t k) {
            // k characters are kept and the head takes the odd one: k = 5 keeps 3 at the start and
            // 2 at the end.
            const std::size_t head = (k + 1) / 2, tail = k / 2;
            return trimRight(line.substr(0, head)) + ellipsis + trimLeft(line.substr(line.size() - tail));
        };
        std::size_t lo = 0, hi = line.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (fits(make(mid))) lo = mid;
            else hi = mid - 1;
        }
        return make(lo);
    }
    default: return line;  // clipped when drawn
    }
}

void wrapParagraph(const Measurer& m, const std::u32string& paragraph, float maxWidth, bool anywhere,
                   std::vector<std::u32string>& out) {
    // An empty paragraph, as between two "\n", still gives one empty line.
    if (paragraph.empty()) {
        out.emplace_back();
        return;
    }
    // Character wrap: each line takes as many characters as fit, and the blanks at each break are
    // trimmed away.
    if (anywhere) {
        std::u32string rest = paragraph;
        while (!rest.empty()) {
            const std::size_t n = fittingPrefix(m, rest, maxWidth);
            out.push_back(trimRight(rest.substr(0, n)));
            rest = trimLeft(rest.substr(n));
        }
        return;
    }
    // Runs of blanks collapse, because words are joined again with single spaces.
    std::vector<std::u32string> words;
    std::u32string word;
    for (char32_t c : paragraph) {
        if (c == U' ') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    // A paragraph of blanks only still takes a line.
    if (words.empty()) {
        out.emplace_back();
        return;
    }
    std::u32string line;
    for (const auto& w : words) {
        const std::u32string candidate = line.empty() ? w : line + U' ' + w;
        if (m.width(candidate) <= maxWidth) {
            line = candidate;
            continue;
        }
        if (!line.empty()) out.push_back(line);
        line.clear();
        std::u32string rest = w;
        // A word too wide on its own is cut into fitting pieces; the size check ends the loop on a
        // single character even if that is still too wide, and the last piece starts the next
        // line.
        while (m.width(rest) > maxWidth && rest.size() > 1) {
            const std::size_t n = fittingPrefix(m, rest, maxWidth);
            out.push_back(rest.substr(0, n));
            rest = rest.substr(n);
        }
        line = rest;
    }
    if (!line.empty()) out.push_back(line);
}

}  // namespace

TextBlock layoutText(const cg::Font& font, const std::string& text, float maxWidth, int maxLines,
                     UILineBreakMode mode) {
    TextBlock block;
    // Set even for empty text, which returns zero lines and so a height of 0.
    block.lineHeight = font.lineHeight();
    if (text.empty()) return block;
    const Measurer m(font);
    const auto points = cg::decodeUTF8(text);
    const std::u32string all(points.begin(), points.end());
    const bool limited = maxWidth > 0;
    const bool wraps = limited && maxLines != 1;

    std::vector<std::u32string> lines;
    std::vector<std::u32string> paragraphs(1);
    for (char32_t c : all) {
        // "\r" is dropped, so "\r\n" breaks only once.
        if (c == U'\n') paragraphs.emplace_back();
        else if (c != U'\r') paragraphs.back() += c;
    }
    // One line: paragraphs are joined by spaces and never wrapped, only cut below.
    if (maxLines == 1) {
        std::u32string one;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) one += (i ? U" " : U"") + paragraphs[i];
        lines.push_back(one);
    } else if (wraps) {
        for (const auto& p : paragraphs)
            wrapParagraph(m, p, maxWidth, mode == UILineBreakMode::CharacterWrap, lines);
    } else {
        // No width limit: one line per paragraph.
        lines = paragraphs;
    }
    if (maxLines > 0 && int(lines.size()) > maxLines) {
        std::u32string last = lines[std::size_t(maxLines - 1)];
        for (std::size_t i = std::size_t(maxLines); i < lines.size(); ++i) last += U' ' + lines[i];
        lines.resize(std::size_t(maxLines));
        lines.back() = last;
    }
    for (auto& line : lines) {
        if (limited) line = cut(m, line, maxWidth, mode);
        const float w = m.width(line);
        // The block width is the widest line, rounded up.
        block.width = std::max(block.width, int(std::ceil(w)));
        block.lines.push_back(encodeUTF8(line));
    }
    // Clip mode leaves lines wider than maxWidth, so the block width is capped here.
    if (limited) block.width = std::min(block.width, int(std::ceil(maxWidth)));
    return block;
}

cg::GrayBitmap drawTextBlock(const cg::Font& font, const TextBlock& block, UITextAlignment alignment) {
    // At least 1×1, so an empty block still makes a bitmap.
    cg::GrayBitmap bitmap(std::max(block.width, 1), std::max(block.height(), 1));
    const cg::TextAlignment a = alignment == UITextAlignment::Center  ? cg::TextAlignment::Center
                                : alignment == UITextAlignment::Right ? cg::TextAlignment::Right
                                                                      : cg::TextAlignment::Left;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        // Each line sits in its own row rect, i × lineHeight down; blank lines leave their row
        // empty.
        if (block.lines[i].empty()) continue;
        font.drawInRect(bitmap,
                        cg::TextRect{0, float(i) * float(block.lineHeight), float(bitmap.width), float(block.lineHeight)},
                        block.lines[i], cg::LineBreakMode::WordWrap, a);
    }
    return bitmap;
}

}  // namespace uikit
