// SpriteManager: every image of the play scene by its sprite name.
//
// The main bundle's "Sprites.plist" maps a name to a definition, a
// dictionary whose keys are all optional:
//
//   image     string   the image file (through the engine's texture cache)
//   origin    "{x, y}" the rectangle's corner in the image, texture pixels
//   size      "{w, h}" from the image's top-left
//   flipX     boolean  mirrored horizontally
//   flipY     boolean  mirrored vertically
//   frames    array    frame definitions (origin, size, flips, own image)
//   capacity  integer  quad capacity when made into a sprite sheet
//
// Rectangle rule: a definition with origin or size (a missing one of the two
// reads as zero) cuts that rectangle; one with neither shows the whole image,
// on every path (self-rendering sprites, sheet sprites, animation frames).
// A value of the wrong type reads as absent. A name that is not defined
// gives nil sprites, sheets, animations and textures, no frames and the zero
// rectangle.
//
// The definitions are read once, on the first instance(), and kept for the
// process; sprites, sheets and animations are made afresh on each call
// (textures are shared through the texture cache). Main thread only, but
// for instance().
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/sprites/CCAnimation.h"
#include "engine/sprites/CCSprite.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/plist/Value.h"

// The "{x, y}" / "{w, h}" strings of property lists: two numbers in braces,
// separated by a comma, spaces allowed around each part. Nothing for any
// other text.
std::optional<CGPoint> parsePointString(std::string_view text);
std::optional<CGSize> parseSizeString(std::string_view text);

class SpriteManager : public ns::Object {
public:
    using Definition = ns::plist::Dictionary;

    // The shared manager (+0), made on first use from the main bundle's
    // "Sprites" "plist"; it lives for the process. Safe from any thread.
    static SpriteManager* instance();
    // Drops the shared manager so that the next instance() reads the
    // resource again; with definitions, makes a manager on them the shared
    // one instead. Tests and tools only.
    static void resetSharedInstanceForTesting();
    static void setSharedInstanceForTesting(ns::plist::Value definitions);

    // Use instance(). A manager made by hand and sent init() logs a warning,
    // goes away and hands back the shared manager, retained (+1).
    SpriteManager() = default;
    SpriteManager* init();
    // Reads the definitions from the main bundle (none when the resource is
    // missing or is not a dictionary; logged).
    bool singletonInit();
    // On the given root value (anything but a dictionary defines nothing).
    bool initWithDefinitions(ns::plist::Value definitions);

    // ---- sprites (autoreleased; nil where the name, frame or image is missing) ----
    CCSprite* spriteWithName(std::string_view name);
    // Frame i; cut from the definition's image when it has one, else from
    // the frame's own image.
    CCSprite* spriteWithName(std::string_view name, int frameIndex);
    CCSprite* spriteWithName(std::string_view name, CCSpriteSheet* sheet);
    CCSprite* spriteWithName(std::string_view name, int frameIndex, CCSpriteSheet* sheet);
    // The definition's image as a sheet of its capacity (29 without one).
    CCSpriteSheet* spriteSheetWithName(std::string_view name);

    // ---- textures, rectangles, frames ----
    CCTexture2D* textureForSpriteWithName(std::string_view name);
    // The definition's image, else frame i's own.
    CCTexture2D* textureForSpriteWithName(std::string_view name, int frameIndex);
    // The definition's rectangle; the zero rectangle means the whole image.
    CGRect textureRectForSpriteWithName(std::string_view name);
    CGRect textureRectForSpriteWithName(std::string_view name, int frameIndex);
    // The rectangle that frame i shows of `texture`: its own rectangle, or
    // the whole texture when the frame has neither origin nor size.
    // Nothing when the name or the frame is missing.
    std::optional<CGRect> frameRectInTexture(std::string_view name, int frameIndex, CCTexture2D* texture);
    unsigned numberOfFramesForSpriteWithName(std::string_view name);
    // One frame per definition frame, each on the definition's image (a
    // definition without one uses each frame's own), delay 0.
    CCAnimation* animationWithName(std::string_view name);

    // ---- definitions ----
    // Null when the name is not defined (or its value is not a dictionary).
    const Definition* definition(std::string_view name) const;
    // Frame i of the definition, null when there is none. A frame that is
    // not a dictionary reads as an empty one.
    const Definition* frameDefinition(std::string_view name, int frameIndex) const;
    const ns::plist::Dictionary& spriteDefs() const { return spriteDefs_; }

    CGRect rectFromDef(const Definition& def) const;
    // Whether the definition names a rectangle (origin or size).
    static bool hasRect(const Definition& def);
    // Its rectangle in `texture`: the whole texture for no rectangle.
    CGRect rectInTexture(const Definition& def, CCTexture2D* texture) const;
    CCSprite* spriteFromDef(const Definition& def);
    CCSprite* spriteFromDef(const Definition& def, const std::string& image);
    CCSprite* spriteFromDef(const Definition& def, CCSpriteSheet* sheet);

    std::string description() const override;

private:
    static void applyFlips(CCSprite* sprite, const Definition& def);
    static const std::string* imageOf(const Definition& def);
    const ns::plist::Array* framesOf(std::string_view name) const;

    ns::plist::Dictionary spriteDefs_;
};
