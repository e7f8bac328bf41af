// GameLayer: the layer of the play screen that shows the airport: the day
// and night backgrounds, the path overlay (when asked for), the
// environment-object and aircraft nodes and the clouds. It runs the
// day/night cross-fade and turns a touch into the selection of an aircraft.
//
// Depth, not child order, stacks things by height (see SceneConstants.h);
// visit() runs with the alpha test on, so fully transparent pixels write no
// depth. Each aircraft node added gets a lower z-order than the ones before.
//
// A touch that hits aircraft selects one of them (the highest; at equal
// heights the one longest in the game; the rule depends on the order the
// nodes are met, which is the order they were added) through the select
// invocation and is claimed; a touch that hits none calls the deselect
// invocation and is passed on to handlers of lower rank.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/nodes/CCLayer.h"
#include "engine/sprites/CCSprite.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "game/level/Airport.h"
#include "game/scene/AircraftNode.h"
#include "game/scene/CloudsNode.h"
#include "game/scene/EnvironmentObjectNode.h"
#include "game/scene/PathsNode.h"
#include "platform/foundation/Invocation.h"
#include "platform/foundation/Ref.h"

class GameLayer : public CCLayer {
public:
    static GameLayer* node() { return ns::create<GameLayer>(); }
    // SCENE_SIZE, touches on, the main scene's scale, day.
    bool init();
    void onEnter() override;
    void registerWithTouchDispatcher() override;
    void visit() override;

    // ---- backgrounds, clouds, paths ----
    void setBackgroundImagePath(const std::string& path);
    void setNightImagePath(const std::string& path);
    void showCloudsCount(int count);
    void showPathsForAirport(const std::shared_ptr<Airport>& airport);
    CCSpriteSheet* backgroundDaySheet() const { return backgroundDaySheet_.get(); }
    CCSpriteSheet* backgroundNightSheet() const { return backgroundNightSheet_.get(); }
    CloudsNode* cloudsNode() const { return cloudsNode_.get(); }
    PathsNode* pathsNode() const { return pathsNode_.get(); }

    // ---- nodes (kept in the order they were added) ----
    void addAircraftNode(AircraftNode* node);
    void removeAircraftNode(AircraftNode* node);
    void removeAllAircraftNodes();
    void addEnvironmentObjectNode(EnvironmentObjectNode* node);
    void removeEnvironmentObjectNode(EnvironmentObjectNode* node);
    void removeAllEnvironmentObjectNodes();
    const std::vector<ns::Ref<AircraftNode>>& aircraftNodes() const { return aircraftNodes_; }
    const std::vector<ns::Ref<EnvironmentObjectNode>>& environmentObjectNodes() const { return environmentObjectNodes_; }

    // ---- day and night ----
    // Cross-fade over 8 s (day) or 10 s (night) divided by the speed; a fade
    // that still runs is stopped first. The flag holds until the old
    // background has faded out.
    void setDay(float speed);
    void setNight(float speed);
    void removeSprite(ns::Object* sprite);
    bool isNight() const { return night_; }
    bool isNightDayTransition() const { return nightDayTransition_; }

    // ---- selection ----
    ns::Invocation* selectInvocation() const { return selectInvocation_.get(); }
    void setSelectInvocation(ns::Invocation* invocation) { selectInvocation_ = invocation; }
    ns::Invocation* deselectInvocation() const { return deselectInvocation_.get(); }
    void setDeselectInvocation(ns::Invocation* invocation) { deselectInvocation_ = invocation; }
    bool ccTouchBegan(UITouch* touch, UIEvent* event) override;
    // The aircraft node the touch picks, or null.
    AircraftNode* aircraftNodeForTouch(UITouch* touch);
    // The same for a point of the window (GL coordinates).
    AircraftNode* aircraftNodeAt(CGPoint glPoint);

    std::string description() const override;

private:
    ns::Ref<CCSpriteSheet> makeBackground(const std::string& path, bool hidden);
    void crossFade(bool toNight, float duration);

    ns::Ref<CCSpriteSheet> backgroundDaySheet_;
    ns::Ref<CCSpriteSheet> backgroundNightSheet_;
    ns::Ref<PathsNode> pathsNode_;
    ns::Ref<CloudsNode> cloudsNode_;
    std::vector<ns::Ref<AircraftNode>> aircraftNodes_;
    std::vector<ns::Ref<EnvironmentObjectNode>> environmentObjectNodes_;
    ns::Ref<ns::Invocation> selectInvocation_;
    ns::Ref<ns::Invocation> deselectInvocation_;
    int currentZ_ = 0;
    bool night_ = false;
    bool nightDayTransition_ = false;
};
