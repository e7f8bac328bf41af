// CCSpriteFrameCache: the shared registry of named sprite frames, filled
// from frame-list property lists: a "frames" dictionary (frame name ->
// frame dictionary) and an optional "metadata" dictionary whose "format" is
//   0: numbers "x", "y", "width", "height", "offsetX", "offsetY",
//      "originalWidth", "originalHeight";
//   1: strings "frame" ({{x,y},{w,h}}), "offset" ({x,y}), "sourceSize" ({w,h}).
// A list that cannot be read, or of another format, adds nothing and is
// logged; a frame entry that cannot be read is logged and skipped.
#pragma once

#include <map>
#include <string>

#include "engine/sprites/CCSpriteFrame.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/plist/Value.h"

class CCSprite;
class CCTexture2D;

class CCSpriteFrameCache : public ns::Object {
public:
    // Use sharedSpriteFrameCache(); fails "Attempted to allocate a second
    // instance of a singleton." while a shared instance exists.
    CCSpriteFrameCache();
    bool init() { return true; }

    static CCSpriteFrameCache* sharedSpriteFrameCache();
    static void purgeSharedSpriteFrameCache();

    // The texture is the image of the same path with the extension "png".
    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, CCTexture2D* texture);
    void addSpriteFramesWithDictionary(const ns::plist::Value& dictionary, CCTexture2D* texture);
    void addSpriteFrame(CCSpriteFrame* frame, const std::string& name);
    // Null when there is no frame of that name.
    CCSpriteFrame* spriteFrameByName(const std::string& name) const;
    // An autoreleased sprite of the named frame.
    CCSprite* createSpriteWithFrameName(const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();
    // Removes the frames nothing but the cache holds.
    void removeUnusedSpriteFrames();
    std::size_t count() const { return spriteFrames_.size(); }

    std::string description() const override;

protected:
    ~CCSpriteFrameCache() override;

private:
    std::map<std::string, ns::Ref<CCSpriteFrame>> spriteFrames_;
};
