// AircraftNode: one aircraft of the model on screen. Every frame it copies
// the aircraft's position, heading and height into the scene: the body grows
// from 0.9 (ground) to 1.3 (cruising height) and rises up and to the left,
// its shadow stays on the ground at a fixed offset below and to the right,
// the banking frames follow the turn, the taxi-request badge shows at the
// gate, and a crashed aircraft's body disappears. It also runs the aircraft's
// day/night cross-fade and the rising money text.
//
// The node holds its aircraft through a shared pointer; the model knows
// nothing of the node.
#pragma once

#include <memory>
#include <string>

#include "engine/base/ccTypes.h"
#include "engine/labels/CCBitmapFontAtlas.h"
#include "engine/nodes/CCNode.h"
#include "engine/sprites/CCSprite.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "game/model/Aircraft.h"
#include "platform/foundation/Ref.h"

// The tag of the cross-fade actions of the aircraft and environment-object
// nodes, so that a new fade stops the running one and nothing else.
inline constexpr int kDayNightFadeTag = 0x7A5E;

class AircraftNode : public CCNode {
public:
    static AircraftNode* node() { return ns::create<AircraftNode>(); }
    // Builds the sprites and schedules the per-frame update.
    bool init();

    const std::shared_ptr<Aircraft>& aircraft() const { return aircraft_; }
    // Keeps the aircraft and tints the body: white for a departure, a light
    // blue (220, 220, 255) for an arrival.
    void setAircraft(const std::shared_ptr<Aircraft>& aircraft);

    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool night() const { return night_; }
    bool dayNightTransition() const { return dayNightTransition_; }

    void update(float dt) override;
    // Shows the banking frames for the amount (0 = level; negative banks
    // left, positive right).
    void updateBanking(float amount);
    // A text that rises 20 units over 2 s above the aircraft, fading out in
    // its second half (restarted when called again).
    void showScrollingText(const std::string& text, ccColor3B color);

    // Cross-fades to the day or night look over `duration` seconds; a
    // duration of 0 or less switches at once. A fade that is running is
    // stopped first.
    void setDayAnimated(float duration);
    void setNightAnimated(float duration);
    void dayNightTransitionEnded();

    // ---- parts (for the layer and tests) ----
    CCSpriteSheet* spriteSheet() const { return spriteSheet_.get(); }
    CCSprite* daySprite() const { return daySprite_.get(); }
    CCSprite* nightSprite() const { return nightSprite_.get(); }
    CCSprite* shadowSprite() const { return shadowSprite_.get(); }
    CCSprite* selectedSprite() const { return selectedSprite_.get(); }
    CCSprite* requestingTaxiSprite() const { return requestingTaxiSprite_.get(); }
    CCSprite* requestingTaxiRedSprite() const { return requestingTaxiRedSprite_.get(); }
    CCBitmapFontAtlas* scrollingText() const { return scrollingText_.get(); }

    std::string description() const override;

private:
    void startFade(bool toNight, float duration);
    void setFrame(CCSprite* sprite, const char* name, int frame);

    std::shared_ptr<Aircraft> aircraft_;
    ns::Ref<CCSpriteSheet> spriteSheet_;
    ns::Ref<CCSprite> daySprite_;
    ns::Ref<CCSprite> nightSprite_;
    ns::Ref<CCSprite> shadowSprite_;
    ns::Ref<CCSprite> selectedSprite_;
    ns::Ref<CCSprite> requestingTaxiSprite_;
    ns::Ref<CCSprite> requestingTaxiRedSprite_;
    ns::Ref<CCBitmapFontAtlas> scrollingText_;
    bool selected_ = false;
    bool night_ = false;
    bool dayNightTransition_ = false;
    float lastBankingAmount_ = 0;
};
