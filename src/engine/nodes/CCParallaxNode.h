// CCParallaxNode: a node whose children move at their own fraction of the
// node's movement, so that layers of a background scroll at different
// speeds. Each child is registered with a ratio and an offset; whenever the
// node's absolute position (its own plus its ancestors') changes, visit()
// places every child at absolute * ratio - absolute + offset.
//
//   parallax->addChild(far, -1, ccp(0.4f, 0.5f), CGPointZero);
//   parallax->addChild(near, 1, ccp(1, 1), ccp(0, -200));
#pragma once

#include <vector>

#include "engine/nodes/CCNode.h"
#include "platform/foundation/Ref.h"

// One registration: the child's ratio and offset. The child itself is not
// retained here (the node keeps it as a child).
class CGPointObject : public ns::Object {
public:
    static CGPointObject* pointWithCGPoint(CGPoint ratio, CGPoint offset);
    bool init(CGPoint ratio, CGPoint offset);
    CGPoint ratio() const { return ratio_; }
    void setRatio(CGPoint r) { ratio_ = r; }
    CGPoint offset() const { return offset_; }
    void setOffset(CGPoint o) { offset_ = o; }
    CCNode* child() const { return child_; }
    void setChild(CCNode* c) { child_ = c; }

private:
    CGPoint ratio_;
    CGPoint offset_;
    CCNode* child_ = nullptr;  // not retained
};

class CCParallaxNode : public CCNode {
public:
    static CCParallaxNode* node() { return ns::create<CCParallaxNode>(); }
    bool init();

    // Adds the child at offset + ratio * the node's own position. A null
    // child fails "Argument must be non-nil".
    void addChild(CCNode* child, int z, CGPoint ratio, CGPoint offset);
    using CCNode::addChild;
    // Refused: "ParallaxNode: use addChild:z:parallaxRatio:positionOffset instead".
    CCNode* addChild(CCNode* child, int z, int tag) override;
    void removeChild(CCNode* child, bool cleanup) override;
    // Drops every registration too, so visit() reaches no removed child.
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void visit() override;

    // The node's position plus all its ancestors' positions.
    CGPoint absolutePosition() const;
    const std::vector<ns::Ref<CGPointObject>>& parallaxArray() const { return parallaxArray_; }

protected:
    ~CCParallaxNode() override = default;

private:
    std::vector<ns::Ref<CGPointObject>> parallaxArray_;
    CGPoint lastPosition_{-100, -100};
};
