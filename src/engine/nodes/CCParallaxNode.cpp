/*
 * Gives each child a ratio and an offset and, during visit, moves the registered children whenever
 * the node's summed position has changed. addChild registers a child before handing it to CCNode.
 * removeChild and removeAllChildrenWithCleanup drop the registrations before CCNode removes the
 * children. visit recomputes positions only when absolutePosition differs from lastPosition_.
 */
#include "engine/nodes/CCParallaxNode.h"

#include "platform/foundation/Exception.h"

CGPointObject* CGPointObject::pointWithCGPoint(CGPoint ratio, CGPoint offset) {
    return ns::create<CGPointObject>(ratio, offset);
}

bool CGPointObject::init(CGPoint ratio, CGPoint offset) {
    ratio_ = ratio;
    offset_ = offset;
    return true;
}

bool CCParallaxNode::init() {
    if (!CCNode::init()) return false;
    parallaxArray_.reserve(5);
    lastPosition_ = CGPointMake(-100, -100);
    return true;
}

// The child keeps its own tag. This first placement uses the node's own position; visit replaces
// it once the absolute position differs from lastPosition_.
void CCParallaxNode::addChild(CCNode* child, int z, CGPoint ratio, CGPoint offset) {
    NS_ASSERT(child != nullptr, "Argument must be non-nil");
    CGPointObject* entry = CGPointObject::pointWithCGPoint(ratio, offset);
    entry->setChild(child);
    parallaxArray_.emplace_back(entry);
    child->setPosition(CGPointMake(offset.x + ratio.x * position_.x, offset.y + ratio.y * position_.y));
    CCNode::addChild(child, z, child->tag());
}

CCNode* CCParallaxNode::addChild(CCNode*, int, int) {
    NS_ASSERT(false, "ParallaxNode: use addChild:z:parallaxRatio:positionOffset instead");
    return this;
}

// Only the first registration for the child is erased. A child that was never registered is still
// removed by CCNode.
void CCParallaxNode::removeChild(CCNode* child, bool cleanup) {
    for (auto it = parallaxArray_.begin(); it != parallaxArray_.end(); ++it)
        if ((*it)->child() == child) {
            parallaxArray_.erase(it);
            break;
        }
    CCNode::removeChild(child, cleanup);
}

void CCParallaxNode::removeAllChildrenWithCleanup(bool cleanup) {
    while (!parallaxArray_.empty()) parallaxArray_.pop_back();  // last to first
    CCNode::removeAllChildrenWithCleanup(cleanup);
}

// Only positions are summed: the ancestors' scale, rotation and anchor points do not enter.
CGPoint CCParallaxNode::absolutePosition() const {
    CGPoint p = position_;
    for (const CCNode* n = parent_; n; n = n->parent()) {
        p.x += n->position().x;
        p.y += n->position().y;
    }
    return p;
}

// Example: absolute position (100, 0), ratio (0.4, 0.5) and offset zero give the child (-60, 0).
// Added to the node's 100, it sits at 40, so it moves 0.4 as far as the node.
void CCParallaxNode::visit() {
    const CGPoint p = absolutePosition();
    if (p.x != lastPosition_.x || p.y != lastPosition_.y) {
        for (const ns::Ref<CGPointObject>& entry : parallaxArray_) {
            const CGPoint r = entry->ratio(), o = entry->offset();
            entry->child()->setPosition(CGPointMake(p.x * r.x - p.x + o.x, p.y * r.y - p.y + o.y));
        }
        lastPosition_ = p;
    }
    CCNode::visit();
}
