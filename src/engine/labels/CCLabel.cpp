/*
 * Makes a sprite whose texture is the string rendered in a named font, and setString builds a new
 * texture on every change. Both initWithString overloads store the font, the size and either no
 * box or a box with alignment, then call setString. A zero box means single-line rendering; any
 * other size renders into that box. The plain init throws, so a label only comes from an
 * initWithString overload.
 */
#include "engine/labels/CCLabel.h"

#include <typeinfo>

#include "engine/textures/CCTexture2D.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

CCLabel* CCLabel::labelWithString(const std::string& string, const std::string& fontName, float fontSize) {
    return ns::createWith<CCLabel>([&](CCLabel* label) { return label->initWithString(string, fontName, fontSize); });
}

CCLabel* CCLabel::labelWithString(const std::string& string, CGSize dimensions, int alignment,
                                  const std::string& fontName, float fontSize) {
    return ns::createWith<CCLabel>(
        [&](CCLabel* label) { return label->initWithString(string, dimensions, alignment, fontName, fontSize); });
}

bool CCLabel::init() {
    // Always throws, so a bare CCLabel can never be initialised through init.
    throw ns::Exception("LabelInit", "Use initWithString:dimensions:aligment:fontName:font instead");  // sic
}

bool CCLabel::initWithString(const std::string& string, const std::string& fontName, float fontSize) {
    if (!CCSprite::init()) return false;
    dimensions_ = CGSizeZero;
    alignment_ = UITextAlignmentCenter;
    fontName_ = fontName;
    fontSize_ = fontSize;
    setString(string);
    return true;
}

bool CCLabel::initWithString(const std::string& string, CGSize dimensions, int alignment,
                             const std::string& fontName, float fontSize) {
    if (!CCSprite::init()) return false;
    dimensions_ = dimensions;
    alignment_ = alignment;
    fontName_ = fontName;
    fontSize_ = fontSize;
    setString(string);
    return true;
}

void CCLabel::setString(const std::string& string) {
    string_ = string;
    // If texture creation fails, the Ref is null; the sprite then gets a null texture and a zero
    // texture rect.
    ns::Ref<CCTexture2D> texture = ns::adopt(ns::makeWith<CCTexture2D>([&](CCTexture2D* t) {
        return CGSizeEqualToSize(dimensions_, CGSizeZero)
                   ? t->initWithString(string, fontName_, fontSize_)
                   : t->initWithString(string, dimensions_, alignment_, fontName_, fontSize_);
    }));
    setTexture(texture.get());
    CGSize size = texture ? texture->contentSize() : CGSizeZero;
    // The rect spans the whole rendered text, from the texture's origin to its content size.
    setTextureRect(CGRectMake(0, 0, size.width, size.height));
}

bool CCLabel::drawInParentSpace(const CGAffineTransform& toParent) {
    // Only an object whose dynamic type is exactly CCLabel draws its quad here; subclasses get
    // false without drawing.
    return typeid(*this) == typeid(CCLabel) && drawQuadInParentSpace(toParent);
}

std::string CCLabel::description() const {
    return ns::format("<%@ = %@ | FontName = %@, FontSize = %.1f>", className(), addressString(), fontName_,
                      fontSize_);
}
