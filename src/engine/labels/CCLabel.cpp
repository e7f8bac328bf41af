#include "engine/labels/CCLabel.h"

#include "engine/textures/CCTexture2D.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

CCLabel* CCLabel::labelWithString(const std::string& string, const std::string& fontName, float fontSize) {
    auto* label = new CCLabel();
    if (!label->initWithString(string, fontName, fontSize)) {
        label->release();
        return nullptr;
    }
    return ns::autoreleased(label);
}

CCLabel* CCLabel::labelWithString(const std::string& string, CGSize dimensions, int alignment,
                                  const std::string& fontName, float fontSize) {
    auto* label = new CCLabel();
    if (!label->initWithString(string, dimensions, alignment, fontName, fontSize)) {
        label->release();
        return nullptr;
    }
    return ns::autoreleased(label);
}

bool CCLabel::init() {
    throw ns::Exception("LabelInit", "Use initWithString:dimensions:aligment:fontName:font instead");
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
    ns::Ref<CCTexture2D> texture = ns::adopt(new CCTexture2D());
    const bool ok = CGSizeEqualToSize(dimensions_, CGSizeZero)
                        ? texture->initWithString(string, fontName_, fontSize_)
                        : texture->initWithString(string, dimensions_, alignment_, fontName_, fontSize_);
    if (!ok) texture = nullptr;
    setTexture(texture.get());
    CGSize size = texture ? texture->contentSize() : CGSizeZero;
    setTextureRect(CGRectMake(0, 0, size.width, size.height));
}

std::string CCLabel::description() const {
    return ns::format("<%@ = %@ | FontName = %@, FontSize = %.1f>", className(), addressString(), fontName_,
                      fontSize_);
}
