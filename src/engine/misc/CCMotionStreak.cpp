/*
 * Trails a ribbon behind a node. The constructor creates the CCRibbon child and schedules update.
 * Each frame, update adds a point at the node's world position once the node has moved far enough,
 * then advances the ribbon's clock.
 */
#include "engine/misc/CCMotionStreak.h"

#include "engine/support/CGPointExtension.h"

CCMotionStreak* CCMotionStreak::streakWithFade(float fade, float minSeg, const std::string& image, float width,
                                               float length, ccColor4B color) {
    auto* streak = new CCMotionStreak();
    if (!streak->initWithFade(fade, minSeg, image, width, length, color)) {
        streak->release();
        return nullptr;
    }
    return ns::autoreleased(streak);
}

bool CCMotionStreak::initWithFade(float fade, float minSeg, const std::string& image, float width, float length,
                                  ccColor4B color) {
    if (!CCNode::init()) return false;
    segThreshold_ = minSeg;
    width_ = width;
    lastLocation_ = CGPointZero;
    ribbon_ = CCRibbon::ribbonWithWidth(width_, image, length, color, fade);
    if (!ribbon_) return false;
    addChild(ribbon_);
    schedule(NS_SEL(CCNode::update), 0);
    return true;
}

void CCMotionStreak::update(float dt) {
    const CGPoint location = convertToWorldSpace(CGPointZero);
    // Offsets the ribbon by minus the world position, so points stored in world coordinates draw
    // where they were recorded.
    ribbon_->setPosition(ccp(-location.x, -location.y));
    // The test is strictly greater: with minSeg 10, a move from (0,0) to (6,8) is exactly 10 and
    // adds no point.
    if (ccpDistance(lastLocation_, location) > segThreshold_) {
        ribbon_->addPointAt(location, width_);
        lastLocation_ = location;
    }
    ribbon_->update(dt);
}
