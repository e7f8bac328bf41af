/*
 * Builds and fills CCAnimation objects. The animationWithName factories pass their arguments to
 * ns::create, and every init overload funnels into the three-argument one, which defaults delay to
 * 0 and frames to an empty list. Frames are appended one at a time through addFrame; the texture
 * and filename helpers first wrap their image in a CCSpriteFrame with offset (0, 0).
 */
#include "engine/sprites/CCAnimation.h"

#include "engine/textures/CCTextureCache.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

CCAnimation* CCAnimation::animationWithName(const std::string& name) { return ns::create<CCAnimation>(name); }

CCAnimation* CCAnimation::animationWithName(const std::string& name, float delay) {
    return ns::create<CCAnimation>(name, delay);
}

CCAnimation* CCAnimation::animationWithName(const std::string& name, CCArray* frames) {
    return ns::create<CCAnimation>(name, frames);
}

CCAnimation* CCAnimation::animationWithName(const std::string& name, float delay, CCArray* frames) {
    return ns::create<CCAnimation>(name, delay, frames);
}

bool CCAnimation::init(const std::string& name) { return init(name, 0.0f, nullptr); }

bool CCAnimation::init(const std::string& name, float delay) { return init(name, delay, nullptr); }

bool CCAnimation::init(const std::string& name, CCArray* frames) { return init(name, 0.0f, frames); }

bool CCAnimation::init(const std::string& name, float delay, CCArray* frames) {
    name_ = name;
    delay_ = delay;
    // A given array is copied into a new one, so later edits to the caller's array do not reach
    // the animation; null gets a fresh empty array instead.
    frames_ = ns::adopt(frames ? ns::make<CCArray>(static_cast<const CCArray*>(frames)) : ns::make<CCArray>(4u));
    return true;
}

void CCAnimation::addFrame(CCSpriteFrame* frame) {
    // A null frame fails here before it can reach the array.
    NS_ASSERT(frame != nullptr, "Argument must be non-nil");
    frames_->addObject(frame);
}

void CCAnimation::addFrameWithTexture(CCTexture2D* texture, CGRect rect) {
    addFrame(CCSpriteFrame::frameWithTexture(texture, rect, CGPointZero));
}

void CCAnimation::addFrameWithFilename(const std::string& filename) {
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    NS_ASSERT(texture != nullptr, "Texture not found for animation frame");
    CGSize size = texture->contentSize();
    // The frame covers the whole texture from its origin: a 64x32 image gives the rect (0, 0, 64,
    // 32).
    addFrame(CCSpriteFrame::frameWithTexture(texture, CGRectMake(0, 0, size.width, size.height), CGPointZero));
}

CCSpriteFrame* CCAnimation::frameAtIndex(std::uint32_t index) const {
    // frames_ may be null after setFrames(nullptr), and an index equal to or past count() would
    // overrun, so both give null.
    if (!frames_ || index >= frames_->count()) return nullptr;
    // An entry that is not a CCSpriteFrame also yields null.
    return dynamic_cast<CCSpriteFrame*>(frames_->objectAtIndex(index));
}

std::string CCAnimation::description() const {
    return ns::format("<%@ = %@ | name=%@, frames=%d>", className(), addressString(), name_,
                      frames_ ? int(frames_->count()) : 0);
}
