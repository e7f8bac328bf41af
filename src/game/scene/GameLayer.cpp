/*
 * Holds the airport picture of the play screen: the day and night background sheets, the clouds,
 * the path overlay, and the environment-object and aircraft nodes, whose lists keep the order of
 * adding. crossFade fades the background sprites and gives every listed node the same duration. It
 * sets night_ at once and sets nightDayTransition_, which removeSprite clears when a finished fade
 * hides a picture. Touches go through aircraftNodeAt; the pick goes to the select invocation, and
 * a miss calls the deselect one.
 */
#include "game/scene/GameLayer.h"

#include <GLES/gl.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/actions/CCInstantAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/base/CCDirector.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "game/scene/MainScene.h"
#include "game/scene/SceneConstants.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

bool GameLayer::init() {
    if (!CCLayer::init()) return false;
    setContentSize(SCENE_SIZE);
    setIsTouchEnabled(true);
    setScale(MainScene::scale());
    return true;
}

void GameLayer::onEnter() {
    const float scale = MainScene::scale();
    setScale(scale);
    ns::Log("Scale: %f", scale);
    CCLayer::onEnter();
}

void GameLayer::registerWithTouchDispatcher() {
    // A priority of INT_MIN + 1 puts the layer ahead of almost every other targeted handler; with
    // swallowing on, a touch claimed in ccTouchBegan reaches no other handler.
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, INT_MIN + 1, true);
}

void GameLayer::visit() {
    glAlphaFunc(GL_GREATER, 0);
    glEnable(GL_ALPHA_TEST);
    CCLayer::visit();
    glDisable(GL_ALPHA_TEST);
}

// ---- backgrounds, clouds, paths -------------------------------------------------------------

ns::Ref<CCSpriteSheet> GameLayer::makeBackground(const std::string& path, bool hidden) {
    // An empty path is not tried: it is logged and the layer is left without that picture. The
    // sheet has room for four sprites, though only one is added.
    CCSpriteSheet* sheet = path.empty() ? nullptr : CCSpriteSheet::spriteSheetWithFile(path, 4);
    if (!sheet) {
        ns::Log("Background image %s cannot be loaded", path);
        return nullptr;
    }
    addChild(sheet, BACKGROUND_ZORDER);
    // The one sprite covers the whole texture, with its lower-left corner at the layer's origin
    // and vertex z BACKGROUND_ZORDER (-1000, equal to GROUND_DEPTH).
    const CGSize size = sheet->texture()->contentSize();
    CCSprite* sprite = sheet->createSpriteWithRect(CGRectMake(0, 0, size.width, size.height));
    sprite->setAnchorPoint(CGPointZero);
    sprite->setPosition(CGPointZero);
    sprite->setVertexZ(float(BACKGROUND_ZORDER));
    sprite->setVisible(!hidden);
    sheet->addChild(sprite);
    return sheet;
}

void GameLayer::setBackgroundImagePath(const std::string& path) {
    // After a failed load backgroundDaySheet_ is null once the old sheet is gone, so no day
    // picture shows.
    if (backgroundDaySheet_) removeChild(backgroundDaySheet_.get(), true);
    backgroundDaySheet_ = makeBackground(path, false);
    // The night picture is drawn over the day one.
    if (backgroundNightSheet_) reorderChild(backgroundNightSheet_.get(), BACKGROUND_ZORDER);
}

void GameLayer::setNightImagePath(const std::string& path) {
    if (backgroundNightSheet_) removeChild(backgroundNightSheet_.get(), true);
    backgroundNightSheet_ = makeBackground(path, true);
}

void GameLayer::showCloudsCount(int count) {
    if (cloudsNode_) removeChild(cloudsNode_.get(), true);
    cloudsNode_ = CloudsNode::nodeWithNumberOfClouds(count);
    // Child z-order 1 puts the clouds after the backgrounds (-1000), the paths and environment
    // objects (-999) and the aircraft (0 and below).
    cloudsNode_->setVertexZ(-500.0f);
    addChild(cloudsNode_.get(), 1);
}

void GameLayer::showPathsForAirport(const std::shared_ptr<Airport>& airport) {
    if (pathsNode_) removeChild(pathsNode_.get(), true);
    pathsNode_ = PathsNode::node();
    pathsNode_->setAirport(airport);
    pathsNode_->setVertexZ(-999.0f);
    addChild(pathsNode_.get(), -999);
}

// ---- nodes ------------------------------------------------------------------------------------

void GameLayer::addAircraftNode(AircraftNode* node) {
    NS_ASSERT(node != nullptr, "Argument must be non-nil");
    if (std::find(aircraftNodes_.begin(), aircraftNodes_.end(), node) != aircraftNodes_.end()) return;
    if (night_) node->setNightAnimated(0.0f);
    aircraftNodes_.emplace_back(node);
    // Each aircraft gets the next lower z-order: the first 0, the second -1, the third -2. Single
    // removals never raise currentZ_ again; only removeAllAircraftNodes resets it.
    addChild(node, -currentZ_);
    currentZ_ += 1;
}

void GameLayer::removeAircraftNode(AircraftNode* node) {
    // hold keeps the node alive through both its removal from the parent and the erase, which
    // matches list entries by pointer; a node not in the list is still taken off its parent.
    ns::Ref<AircraftNode> hold(node);
    node->removeFromParentAndCleanup(true);
    std::erase(aircraftNodes_, hold);
}

void GameLayer::removeAllAircraftNodes() {
    std::vector<ns::Ref<AircraftNode>> old;
    // The member list is already empty before any node is removed; the nodes' references drop when
    // old goes out of scope.
    old.swap(aircraftNodes_);
    for (const auto& n : old) n->removeFromParentAndCleanup(true);
    currentZ_ = 0;
}

void GameLayer::addEnvironmentObjectNode(EnvironmentObjectNode* node) {
    NS_ASSERT(node != nullptr, "Argument must be non-nil");
    if (std::find(environmentObjectNodes_.begin(), environmentObjectNodes_.end(), node) !=
        environmentObjectNodes_.end())
        return;
    if (night_) node->setNightAnimated(0.0f);
    environmentObjectNodes_.emplace_back(node);
    // All environment objects share z-order BACKGROUND_ZORDER + 1 (-999), as the paths overlay
    // does, so among these the order of adding decides.
    addChild(node, BACKGROUND_ZORDER + 1);
}

void GameLayer::removeEnvironmentObjectNode(EnvironmentObjectNode* node) {
    ns::Ref<EnvironmentObjectNode> hold(node);
    node->removeFromParentAndCleanup(true);
    std::erase(environmentObjectNodes_, hold);
}

void GameLayer::removeAllEnvironmentObjectNodes() {
    std::vector<ns::Ref<EnvironmentObjectNode>> old;
    old.swap(environmentObjectNodes_);
    for (const auto& n : old) n->removeFromParentAndCleanup(true);
}

// ---- day and night ------------------------------------------------------------------------------

void GameLayer::setDay(float speed) { crossFade(false, 8.0f / (speed > 0 ? speed : 1.0f)); }

// A speed of 2.5 gives a 4-second fade; a speed of 0 or below counts as 1, giving 10 seconds here
// and 8 for day.
void GameLayer::setNight(float speed) { crossFade(true, 10.0f / (speed > 0 ? speed : 1.0f)); }

namespace {

// Empty for a null sheet or one without children; each child is cast to a sprite, and
// makeBackground adds only sprites.
std::vector<CCSprite*> spritesOf(CCSpriteSheet* sheet) {
    std::vector<CCSprite*> out;
    if (sheet && sheet->children())
        for (ns::Object* o : *sheet->children()) out.push_back(static_cast<CCSprite*>(o));
    return out;
}

}  // namespace

// The night picture lies over the day one (see makeBackground). Night fades
// in over the day, which stays whole until it is hidden at the end; day comes
// back whole under the night, which fades out. Each pixel thus goes straight
// from one picture to the other (fading both out over black would darken the
// airport halfway). The transition ends, as ever, when the picture going
// away is hidden.
void GameLayer::crossFade(bool toNight, float d) {
    const std::vector<CCSprite*> days = spritesOf(backgroundDaySheet_.get());
    const std::vector<CCSprite*> nights = spritesOf(backgroundNightSheet_.get());
    // A fade that still runs would end after this one and hide its picture.
    for (CCSprite* sprite : days) sprite->stopAllActions();
    for (CCSprite* sprite : nights) sprite->stopAllActions();

    bool fading = false;
    if (toNight) {
        for (CCSprite* sprite : nights) {
            // A night sprite that is still visible keeps its opacity, so a stopped fade resumes
            // where it stood, e.g. from 128 up to 255 over d.
            if (!sprite->visible()) sprite->setOpacity(0);
            sprite->setVisible(true);
            sprite->runAction(CCFadeTo::actionWithDuration(d, 255));
        }
        // Without a night picture the day one stays.
        if (!nights.empty())
            for (CCSprite* sprite : days) {
                sprite->setVisible(true);
                sprite->setOpacity(255);
                // Each day sprite is hidden by removeSprite after d seconds, when the night is
                // fully opaque.
                sprite->runAction(CCSequence::actionOne(
                    CCDelayTime::actionWithDuration(d),
                    CCCallFuncN::actionWithTarget(this, NS_SEL(GameLayer::removeSprite))));
                fading = true;
            }
    } else {
        // The day sprites come back whole at once; the night sprites, if there are any, fade to 0
        // and are then hidden.
        for (CCSprite* sprite : days) {
            sprite->setVisible(true);
            sprite->setOpacity(255);
        }
        for (CCSprite* sprite : nights) {
            sprite->runAction(CCSequence::actionOne(
                CCFadeTo::actionWithDuration(d, 0), CCCallFuncN::actionWithTarget(this, NS_SEL(GameLayer::removeSprite))));
            fading = true;
        }
    }
    // Every listed node fades over the same d, whether or not a background exists.
    for (const auto& n : aircraftNodes_) toNight ? n->setNightAnimated(d) : n->setDayAnimated(d);
    for (const auto& n : environmentObjectNodes_) toNight ? n->setNightAnimated(d) : n->setDayAnimated(d);
    // Without a picture to wait for (none could be loaded) nothing would
    // ever end the transition, and the spawn tick waits for its end.
    nightDayTransition_ = fading;
    night_ = toNight;
}

void GameLayer::removeSprite(ns::Object* sprite) {
    // CCCallFuncN passes the sprite that ran the sequence; the first sprite to finish clears the
    // flag.
    static_cast<CCNode*>(sprite)->setVisible(false);
    nightDayTransition_ = false;
}

// ---- selection ------------------------------------------------------------------------------------

bool GameLayer::ccTouchBegan(UITouch* touch, UIEvent*) {
    // self keeps the layer alive while an invocation runs, in case the handler drops the layer's
    // other references.
    ns::Ref<GameLayer> self(this);
    AircraftNode* node = aircraftNodeForTouch(touch);
    if (!node) {
        // The local copy keeps the invocation alive even if its handler replaces it; returning
        // false leaves the touch unclaimed.
        if (ns::Ref<ns::Invocation> deselect = deselectInvocation_) deselect->invoke();
        return false;
    }
    if (ns::Ref<ns::Invocation> select = selectInvocation_) {
        ns::Ref<AircraftNode> chosen(node);
        select->setArgument(node);
        select->invoke();
    }
    return true;
}

AircraftNode* GameLayer::aircraftNodeForTouch(UITouch* touch) {
    const uikit::ViewPoint p = touch->locationInView();
    return aircraftNodeAt(CCDirector::sharedDirector()->convertToGL(CGPointMake(p.x, p.y)));
}

AircraftNode* GameLayer::aircraftNodeAt(CGPoint glPoint) {
    AircraftNode* chosen = nullptr;
    for (const auto& ref : aircraftNodes_) {
        AircraftNode* node = ref.get();
        // The hit test runs in each node's own space against its content rectangle, so the node's
        // position, rotation and scale are taken into account.
        const CGPoint local = node->convertToNodeSpace(glPoint);
        const CGSize size = node->contentSize();
        if (!CGRectContainsPoint(CGRectMake(0, 0, size.width, size.height), local)) continue;
        if (!chosen) {
            chosen = node;
            continue;
        }
        const Aircraft* a = node->aircraft().get();
        const Aircraft* c = chosen->aircraft().get();
        // A node without an aircraft never replaces the choice, and a chosen node without one is
        // never replaced.
        if (!a || !c) continue;
        // Either test alone replaces the choice: a chosen aircraft at height 100 and time 50 gives
        // way to one at height 80 and time 60.
        if (a->height > c->height || a->time > c->time) chosen = node;
    }
    return chosen;
}

std::string GameLayer::description() const {
    return ns::format("<%@ = %@ | Tag = %i | Night = %i>", className(), addressString(), tag(), int(night_));
}
