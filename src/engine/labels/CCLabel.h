// CCLabel: a sprite whose texture is its whole string rendered with a font
// (FontManager's fonts first, then the platform's). Every setString() makes
// a new texture, held by the label alone.
#pragma once

#include <string>

#include "engine/sprites/CCSprite.h"

// Nodes that show a string.
class CCLabelProtocol {
public:
    virtual void setString(const std::string& string) = 0;
    virtual const std::string& string() const = 0;

protected:
    ~CCLabelProtocol() = default;
};

class CCLabel : public CCSprite, public CCLabelProtocol {
public:
    CCLabel() = default;

    // Autoreleased. Without dimensions the texture fits the string (centred).
    static CCLabel* labelWithString(const std::string& string, const std::string& fontName, float fontSize);
    static CCLabel* labelWithString(const std::string& string, CGSize dimensions, int alignment,
                                    const std::string& fontName, float fontSize);
    // Throws ns::Exception "LabelInit": a string and a font are required.
    bool init();
    bool initWithString(const std::string& string, const std::string& fontName, float fontSize);
    bool initWithString(const std::string& string, CGSize dimensions, int alignment, const std::string& fontName,
                        float fontSize);

    // A font that cannot be found gives an empty label (no texture, size 0).
    void setString(const std::string& string) override;
    const std::string& string() const override { return string_; }

    CGSize dimensions() const { return dimensions_; }
    int alignment() const { return alignment_; }
    const std::string& fontName() const { return fontName_; }
    float fontSize() const { return fontSize_; }

    std::string description() const override;
    bool drawInParentSpace(const CGAffineTransform& toParent) override;

private:
    CGSize dimensions_;
    int alignment_ = 0;
    std::string fontName_;
    float fontSize_ = 0;
    std::string string_;
};
