/*
 * Builds UIFont values, parses font specs of the form "name size", and takes line height and text
 * width from the cg::Font of the same name. It also parses colour text: #rgb, #rrggbb or #rrggbbaa
 * hex, a short table of named colours, or "white" and "rgb" followed by components in 0..1. Both
 * parsers return nullopt on malformed input rather than a partial value.
 */
#include "platform/uikit/UIFont.h"

#include <charconv>

#include "platform/coregraphics/CGText.h"
#include "platform/uikit/UIKitTypes.h"

namespace uikit {

UIFont UIFont::systemFontOfSize(float size) { return UIFont("Helvetica", size); }
UIFont UIFont::boldSystemFontOfSize(float size) { return UIFont("Helvetica-Bold", size); }
UIFont UIFont::fontWithName(std::string name, float size) { return UIFont(std::move(name), size); }

std::optional<UIFont> UIFont::parse(const std::string& text) {
    // The last space splits name from size, so names may contain spaces; e.g. "Helvetica Neue 14"
    // gives the name "Helvetica Neue" and size 14.
    const auto blank = text.find_last_of(' ');
    if (blank == std::string::npos || blank == 0) return std::nullopt;
    std::string name = text.substr(0, blank);
    const std::string sizeText = text.substr(blank + 1);
    float size = 0;
    auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    // The whole size text must parse, and sizes must be above 0 and at most 1000; NaN fails the >
    // 0 test.
    if (ec != std::errc() || end != sizeText.data() + sizeText.size() || !(size > 0) || size > 1000)
        return std::nullopt;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return std::nullopt;
    if (name == "System") return systemFontOfSize(size);
    if (name == "System-Bold" || name == "BoldSystem") return boldSystemFontOfSize(size);
    return fontWithName(name, size);
}

std::shared_ptr<cg::Font> UIFont::cgFont(float scale) const {
    // A zero or negative scale counts as 1.
    return cg::Font::named(name_, size_ * (scale > 0 ? scale : 1));
}

float UIFont::lineHeight() const {
    auto font = cgFont();
    // Without a font, the point size is used as the line height, and widthOfText returns 0.
    return font ? float(font->lineHeight()) : size_;
}

float UIFont::widthOfText(const std::string& text) const {
    auto font = cgFont();
    return font ? font->measure(text).width : 0;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads space-separated values starting at `from`. Each must be a number in 0..1 followed by a
// space or the end; more than max values, or fewer than min, fail.
bool parseFloats(const std::string& text, std::size_t from, float* out, int min, int max, int* count) {
    int n = 0;
    const char* p = text.data() + from;
    const char* end = text.data() + text.size();
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        if (p == end) break;
        if (n == max) return false;
        auto [q, ec] = std::from_chars(p, end, out[n]);
        // A negative, above-1 or NaN component rejects the whole colour.
        if (ec != std::errc() || !(out[n] >= 0 && out[n] <= 1)) return false;
        ++n;
        p = q;
        if (p < end && *p != ' ') return false;
    }
    *count = n;
    return n >= min;
}

}  // namespace

std::optional<UIColor> parseColor(const std::string& text) {
    if (!text.empty() && text[0] == '#') {
        const std::size_t n = text.size() - 1;
        // Three-digit hex doubles each digit, e.g. #f80 means ff8800, giving 1, 0.533 and 0; eight
        // digits add alpha.
        if (n != 3 && n != 6 && n != 8) return std::nullopt;
        int d[8] = {};
        for (std::size_t i = 0; i < n; ++i)
            if ((d[i] = hexDigit(text[i + 1])) < 0) return std::nullopt;
        auto byte = [](int hi, int lo) { return float(hi * 16 + lo) / 255.f; };
        if (n == 3) return UIColor{byte(d[0], d[0]), byte(d[1], d[1]), byte(d[2], d[2]), 1};
        return UIColor{byte(d[0], d[1]), byte(d[2], d[3]), byte(d[4], d[5]), n == 8 ? byte(d[6], d[7]) : 1.f};
    }
    static const struct {
        const char* name;
        UIColor color;
    } named[] = {{"clear", UIColor::clearColor()},       {"black", UIColor::blackColor()},
                 {"white", UIColor::whiteColor()},       {"gray", UIColor::grayColor()},
                 {"darkGray", UIColor::darkGrayColor()}, {"lightGray", UIColor::lightGrayColor()},
                 {"red", UIColor::redColor()},           {"green", UIColor::greenColor()},
                 {"blue", UIColor::blueColor()},         {"yellow", UIColor::yellowColor()}};
    // Names match exactly and case-sensitively.
    for (const auto& entry : named)
        if (text == entry.name) return entry.color;
    float v[4] = {0, 0, 0, 1};
    int count = 0;
    // E.g. "white 0.5" gives grey 0.5 with alpha 1, and "white 0.5 0.2" gives alpha 0.2; the space
    // after the prefix is required.
    if (text.rfind("white ", 0) == 0) {
        if (!parseFloats(text, 6, v, 1, 2, &count)) return std::nullopt;
        return UIColor::colorWithWhite(v[0], count == 2 ? v[1] : 1.f);
    }
    // E.g. "rgb 1 0 0" is opaque red; a fourth value sets alpha.
    if (text.rfind("rgb ", 0) == 0) {
        if (!parseFloats(text, 4, v, 3, 4, &count)) return std::nullopt;
        return UIColor{v[0], v[1], v[2], count == 4 ? v[3] : 1.f};
    }
    return std::nullopt;
}

}  // namespace uikit
