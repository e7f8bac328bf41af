/*
 * Scatters cloud sprites over a scene-sized node, moves them every frame by one shared wind
 * velocity, and wraps each one past an edge round to the opposite side. Placement draws random
 * points and retries while a point is too near an existing child, with the required distance
 * shrinking on each attempt. The wanted count is kept apart from the children. Adding clouds fades
 * them in. Removing clouds tags older ones with a fade-out that ends in removeSprite, so while
 * fades run numberOfClouds_ can be below the child count.
 */
#include "game/scene/CloudsNode.h"

#include <cmath>
#include <cstdlib>

#include "engine/actions/CCInstantAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "game/scene/SceneConstants.h"
#include "game/scene/SpriteManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Random.h"

bool isTooCoseToCloud(CGPoint p, float distance, CCArray* clouds) {
    if (!clouds) return false;
    // Squared distances are compared, so no square root is taken; a cloud exactly at `distance`
    // counts as far enough.
    const float limit = distance * distance;
    for (ns::Object* o : *clouds) {
        const CGPoint q = static_cast<CCNode*>(o)->position();
        const float dx = q.x - p.x, dy = q.y - p.y;
        if (dx * dx + dy * dy < limit) return true;
    }
    return false;
}

bool CloudsNode::init(int numberOfClouds) {
    if (!CCNode::init()) return false;
    // The size must be set before createSprites, since placeCloud draws points within it.
    setContentSize(SCENE_SIZE);
    numberOfClouds_ = numberOfClouds;
    setVelocity();
    createSprites();
    schedule(NS_SEL(CloudsNode::update));
    return true;
}

void CloudsNode::setVelocity() {
    cloudVelX_ = float(ns::random() % 24) - 12;
    cloudVelY_ = float(ns::random() % 16) - 8;
    if (std::fabs(cloudVelX_) < 5) cloudVelX_ = 5;
}

unsigned CloudsNode::randomFrame() {
    const unsigned n = SpriteManager::instance()->numberOfFramesForSpriteWithName("clouds");
    if (n == 0) return 0;  // cloudSprite() says what is missing
    // The result lies in [0, n); with 5 frames, a random value of 12 gives frame 2.
    return unsigned(ns::random()) % n;
}

CCSprite* CloudsNode::cloudSprite(unsigned frame) {
    SpriteManager* sprites = SpriteManager::instance();
    if (CCSprite* s = sprites->spriteWithName("clouds", int(frame))) return s;
    if (frame != 0) {
        ns::Log("Sprite \"clouds\" has no frame %u; frame 0 is used", frame);
        if (CCSprite* s = sprites->spriteWithName("clouds", 0)) return s;
    }
    // Nothing to show; an empty sprite keeps the count right.
    ns::Log("Sprite \"clouds\" has no frames");
    return CCSprite::sprite();
}

void CloudsNode::createSprites() {
    for (int i = 0; i < numberOfClouds_; ++i) {
        // Many clouds: all small ones.
        CCSprite* cloud = cloudSprite(numberOfClouds_ > 50 ? 3u : randomFrame());
        // Placed before it is a child, so it is never compared with itself.
        placeCloud(cloud);
        addChild(cloud);
    }
}

void CloudsNode::placeCloud(CCSprite* cloud) {
    // Sizes are truncated to ints for the modulo; a zero width or height pins that coordinate at
    // 0.
    const int w = int(contentSize().width), h = int(contentSize().height);
    int attempt = 0;
    float minimum = 0;
    do {
        const float x = w > 0 ? float(ns::random() % w) : 0.0f;
        const float y = h > 0 ? float(ns::random() % h) : 0.0f;
        cloud->setPosition(CGPointMake(x, y));
        ++attempt;
        // Worked numbers: attempt 1 needs 300, attempt 10 about 150.4 (10^0.3 ≈ 1.995), and
        // attempt 100 about 75.4, after which the loop stops whatever the distance.
        minimum = 300.0f / std::pow(float(attempt), 0.3f);
    } while (isTooCoseToCloud(cloud->position(), minimum, children()) && attempt < 100);
}

void CloudsNode::setNumberOfClouds(int count) {
    if (count > numberOfClouds_)
        addClouds(count - numberOfClouds_);
    else if (count < numberOfClouds_)
        removeClouds(numberOfClouds_ - count);
}

void CloudsNode::addClouds(int count) {
    // The count rises at once, while the new clouds are still invisible.
    numberOfClouds_ += count;
    for (int i = 0; i < count; ++i) {
        CCSprite* cloud = cloudSprite(randomFrame());
        placeCloud(cloud);
        addChild(cloud);
        // Opacity is zeroed after the cloud joins the node, so the fade-in starts from fully
        // transparent.
        cloud->setOpacity(0);
        cloud->runAction(CCFadeIn::actionWithDuration(2.0f));
    }
}

void CloudsNode::removeClouds(int count) {
    // The count drops at once, before any cloud has faded.
    numberOfClouds_ -= count;
    CCArray* clouds = children();
    if (!clouds) return;
    // The oldest first, but not those already fading out: they have been
    // taken off the count before.
    int removed = 0;
    for (ns::Object* o : clouds->snapshot()) {
        if (removed == count) break;
        auto* cloud = static_cast<CCNode*>(o);
        if (cloud->getActionByTag(kFadeOutTag)) continue;
        cloud->stopAllActions();  // a cloud still fading in turns round
        CCAction* fadeOut = CCSequence::actionOne(CCFadeOut::actionWithDuration(2.0f),
                                                  CCCallFuncN::actionWithTarget(this, NS_SEL(CloudsNode::removeSprite)));
        // This tag is what the skip test above looks for, so a cloud is never given a second
        // fade-out.
        fadeOut->setTag(kFadeOutTag);
        cloud->runAction(fadeOut);
        ++removed;
    }
}

// Reached from the CCCallFuncN at the end of a fade-out, with the cloud as its argument; cleanup
// stops the cloud's remaining actions.
void CloudsNode::removeSprite(ns::Object* cloud) { removeChild(static_cast<CCNode*>(cloud), true); }

void CloudsNode::update(float dt) {
    CCArray* clouds = children();
    if (!clouds) return;
    const float W = contentSize().width, H = contentSize().height;
    for (ns::Object* o : *clouds) {
        auto* cloud = static_cast<CCNode*>(o);
        const CGPoint p = cloud->position();
        const CGSize size = cloud->contentSize();
        float x = p.x + dt * cloudVelX_;
        float y = p.y + dt * cloudVelY_;
        // The wrap uses the cloud's own half size, so it leaves fully before reappearing just
        // outside the opposite edge; e.g. W 480 and a 100-wide cloud jump from past 530 to -50.
        if (x - size.width / 2 > W)
            x = -size.width / 2;
        else if (x + size.width / 2 < 0)
            x = W + size.width / 2;
        if (y - size.height / 2 > H)
            y = -size.height / 2;
        else if (y + size.height / 2 < 0)
            y = H + size.height / 2;
        cloud->setPosition(CGPointMake(x, y));
    }
}
