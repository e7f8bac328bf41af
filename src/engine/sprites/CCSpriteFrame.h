// CCSpriteFrame: a named piece of a texture, as a sprite shows it: the
// rectangle (texture pixels, origin at the image's top-left), the trim
// offset of that rectangle from the centre of the untrimmed picture, and the
// untrimmed size.
#pragma once

#include <string>

#include "engine/textures/CCTexture2D.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

class CCSpriteFrame : public ns::Object {
public:
    CCSpriteFrame() = default;

    // The untrimmed size is the rectangle's size.
    static CCSpriteFrame* frameWithTexture(CCTexture2D* texture, CGRect rect, CGPoint offset);
    static CCSpriteFrame* frameWithTexture(CCTexture2D* texture, CGRect rect, CGPoint offset, CGSize originalSize);
    bool init(CCTexture2D* texture, CGRect rect, CGPoint offset);
    bool init(CCTexture2D* texture, CGRect rect, CGPoint offset, CGSize originalSize);

    CGRect rect() const { return rect_; }
    void setRect(CGRect rect) { rect_ = rect; }
    CGPoint offset() const { return offset_; }
    void setOffset(CGPoint offset) { offset_ = offset; }
    CGSize originalSize() const { return originalSize_; }
    void setOriginalSize(CGSize size) { originalSize_ = size; }
    CCTexture2D* texture() const { return texture_.get(); }
    void setTexture(CCTexture2D* texture) { texture_ = texture; }

    // A new frame (+1) with the same texture, rectangle, offset and size.
    CCSpriteFrame* copy() const override;
    std::string description() const override;

private:
    CGRect rect_;
    CGPoint offset_;
    CGSize originalSize_;
    ns::Ref<CCTexture2D> texture_;
};
