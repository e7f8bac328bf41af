// CCAnimation: a named list of sprite frames with the delay between them
// (seconds), shown by CCAnimate. A sprite keeps its animations by name.
#pragma once

#include <string>

#include "engine/sprites/CCSpriteFrame.h"
#include "engine/support/CCArray.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

class CCAnimation : public ns::Object {
public:
    CCAnimation() = default;

    static CCAnimation* animationWithName(const std::string& name);
    static CCAnimation* animationWithName(const std::string& name, float delay);
    static CCAnimation* animationWithName(const std::string& name, CCArray* frames);
    static CCAnimation* animationWithName(const std::string& name, float delay, CCArray* frames);

    // The frames (CCSpriteFrame) are copied into a new array of the
    // animation's own; null gives an empty list. Without a delay it is 0.
    bool init(const std::string& name);
    bool init(const std::string& name, float delay);
    bool init(const std::string& name, CCArray* frames);
    bool init(const std::string& name, float delay, CCArray* frames);

    void addFrame(CCSpriteFrame* frame);
    // A frame of that rectangle with offset (0, 0).
    void addFrameWithTexture(CCTexture2D* texture, CGRect rect);
    // The whole image of the file (through the shared texture cache) as one
    // frame with offset (0, 0). Fails "Texture not found for animation
    // frame" when the image cannot be loaded.
    void addFrameWithFilename(const std::string& filename);

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    float delay() const { return delay_; }
    void setDelay(float delay) { delay_ = delay; }
    CCArray* frames() const { return frames_.get(); }
    void setFrames(CCArray* frames) { frames_ = frames; }
    // The frame at `index`, or null when there is none.
    CCSpriteFrame* frameAtIndex(std::uint32_t index) const;

    std::string description() const override;

private:
    std::string name_;
    float delay_ = 0;
    ns::Ref<CCArray> frames_;
};
