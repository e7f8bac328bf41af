// EnvironmentObjectNode: a car, truck or boat of the model on screen. It
// takes a random frame of its trail's sprite (and the same frame of the
// sprite's " night" twin), runs the trail's animation when the trail is
// animated, follows its object every frame and cross-fades between day and
// night like the aircraft.
//
// Level files name the sprites, so they may name ones the data lacks: the
// node then logs the name and shows what exists (the "cars" look; the day
// look at night).
#pragma once

#include <memory>
#include <string>

#include "engine/nodes/CCNode.h"
#include "engine/sprites/CCSprite.h"
#include "game/model/EnvironmentObject.h"
#include "platform/foundation/Ref.h"

class EnvironmentObjectNode : public CCNode {
public:
    static EnvironmentObjectNode* node() { return ns::create<EnvironmentObjectNode>(); }
    // A random frame of "cars" (and "cars night"); schedules the update.
    bool init();

    const std::shared_ptr<EnvironmentObject>& environmentObject() const { return environmentObject_; }
    // Keeps the object and shows a random frame of its trail's sprite.
    void setEnvironmentObject(const std::shared_ptr<EnvironmentObject>& object);

    bool night() const { return night_; }
    void update(float dt) override;
    // As the aircraft node's: a running fade is stopped first, a duration of
    // 0 or less switches at once.
    void setDayAnimated(float duration);
    void setNightAnimated(float duration);
    void dayNightTransitionEnded();

    CCSprite* daySprite() const { return daySprite_.get(); }
    CCSprite* nightSprite() const { return nightSprite_.get(); }

    std::string description() const override;

private:
    void startFade(bool toNight, float duration);
    // Shows frame k of the named sprite on `sprite` (and runs its animation
    // when asked); false when the data lacks the frame or its image.
    bool showFrame(CCSprite* sprite, const std::string& name, int k, bool animated);

    std::shared_ptr<EnvironmentObject> environmentObject_;
    ns::Ref<CCSprite> daySprite_;
    ns::Ref<CCSprite> nightSprite_;
    bool night_ = false;
};
