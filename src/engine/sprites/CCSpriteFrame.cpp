/*
 * Holds one frame of a sprite's image: a texture, the rectangle in it, the trim offset from centre
 * and the untrimmed size. The factories and copy all go through the four-value initialiser, and
 * CCSprite reads these values in setDisplayFrame and builds frames from its own state in
 * displayedFrame.
 */
#include "engine/sprites/CCSpriteFrame.h"

#include "platform/foundation/Format.h"

// The three-value form treats the frame as untrimmed: its original size is the rectangle's size.
CCSpriteFrame* CCSpriteFrame::frameWithTexture(CCTexture2D* texture, CGRect rect, CGPoint offset) {
    return ns::create<CCSpriteFrame>(texture, rect, offset);
}

CCSpriteFrame* CCSpriteFrame::frameWithTexture(CCTexture2D* texture, CGRect rect, CGPoint offset,
                                               CGSize originalSize) {
    return ns::create<CCSpriteFrame>(texture, rect, offset, originalSize);
}

bool CCSpriteFrame::init(CCTexture2D* texture, CGRect rect, CGPoint offset) {
    return init(texture, rect, offset, rect.size);
}

// Stores the values as given and never fails.
bool CCSpriteFrame::init(CCTexture2D* texture, CGRect rect, CGPoint offset, CGSize originalSize) {
    texture_ = texture;
    rect_ = rect;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

CCSpriteFrame* CCSpriteFrame::copy() const {
    // A new frame with the same texture, rectangle, offset and original size.
    return ns::make<CCSpriteFrame>(texture_.get(), rect_, offset_, originalSize_);
}

std::string CCSpriteFrame::description() const {
    // A frame with no texture shows name 0.
    return ns::format("<%@ = %@ | TextureName=%d, Rect = (%.2f,%.2f,%.2f,%.2f)>", className(), addressString(),
                      texture_ ? int(texture_->name()) : 0, rect_.origin.x, rect_.origin.y, rect_.size.width,
                      rect_.size.height);
}
