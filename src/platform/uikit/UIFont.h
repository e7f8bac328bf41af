// UIFont: a font name and a size in points, drawn through FreeType
// (cg::Font). The system font is Helvetica (Liberation Sans on Debian), the
// bold system font Helvetica-Bold. A value type: copy it freely.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace cg {
class Font;
}

namespace uikit {

class UIFont {
public:
    UIFont() : UIFont(systemFontOfSize(17)) {}

    static UIFont systemFontOfSize(float size);
    static UIFont boldSystemFontOfSize(float size);
    static UIFont fontWithName(std::string name, float size);
    // "System 17", "System-Bold 13", "Helvetica-Oblique 12": a name and a size
    // after the last blank. Nothing for anything else.
    static std::optional<UIFont> parse(const std::string& text);

    const std::string& fontName() const { return name_; }
    float pointSize() const { return size_; }
    UIFont fontWithSize(float size) const { return UIFont(name_, size); }

    // The FreeType font drawing this font at `scale` pixels a point (null only
    // when no font file at all can be loaded).
    std::shared_ptr<cg::Font> cgFont(float scale = 1) const;
    // One line's height and the width of a one-line text, in points.
    float lineHeight() const;
    float widthOfText(const std::string& text) const;

    bool operator==(const UIFont& o) const { return name_ == o.name_ && size_ == o.size_; }

private:
    UIFont(std::string name, float size) : name_(std::move(name)), size_(size) {}
    std::string name_;
    float size_ = 17;
};

}  // namespace uikit
