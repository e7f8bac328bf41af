// CCNode: the base of everything the engine draws. A node has a 2D transform
// relative to its parent (position, rotation in degrees clockwise, scale,
// anchor point), a z-order among its siblings, a tag, a user pointer and an
// ordered list of children (ascending z-order, equal z-orders in insertion
// order). visit() walks the subtree depth first on the GL model-view stack.
//
// A node fronts the shared scheduler and action manager: timers and actions
// registered while it is off stage start paused and run once it enters the
// running scene; leaving the scene pauses them, cleanup removes them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/nodes/CCCamera.h"
#include "engine/grid/CCGridBase.h"
#include "engine/support/CCArray.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"

class CCAction;
namespace uikit {
class UITouch;
}

// The "no tag" value.
inline constexpr int kCCNodeTagInvalid = -1;

class CCNode : public ns::Object {
public:
    CCNode() = default;

    // A new autoreleased node of the class the call names.
    template <class T = CCNode> static T* node() { return ns::create<T>(); }
    bool init();

    // ---- properties -------------------------------------------------------
    float rotation() const { return rotation_; }
    virtual void setRotation(float degrees);
    float scaleX() const { return scaleX_; }
    virtual void setScaleX(float s);
    float scaleY() const { return scaleY_; }
    virtual void setScaleY(float s);
    // Fails the assertion when the two factors differ.
    float scale() const;
    virtual void setScale(float s);
    CGPoint position() const { return position_; }
    virtual void setPosition(CGPoint p);
    bool visible() const { return visible_; }
    virtual void setVisible(bool v) { visible_ = v; }
    bool hidden() const { return !visible_; }
    void setHidden(bool h) { setVisible(!h); }
    CGPoint anchorPoint() const { return anchorPoint_; }
    virtual void setAnchorPoint(CGPoint p);
    CGPoint anchorPointInPixels() const { return anchorPointInPixels_; }
    CGSize contentSize() const { return contentSize_; }
    virtual void setContentSize(CGSize s);
    bool isRelativeAnchorPoint() const { return isRelativeAnchorPoint_; }
    virtual void setIsRelativeAnchorPoint(bool v);
    float vertexZ() const { return vertexZ_; }
    virtual void setVertexZ(float z) { vertexZ_ = z; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    void* userData() const { return userData_; }
    void setUserData(void* data) { userData_ = data; }
    CCGridBase* grid() const { return grid_.get(); }
    void setGrid(CCGridBase* grid);
    int zOrder() const { return zOrder_; }
    CCArray* children() const { return children_.get(); }
    CCNode* parent() const { return parent_; }
    void setParent(CCNode* parent) { parent_ = parent; }
    bool isRunning() const { return isRunning_; }
    // Created on first use.
    CCCamera* camera();

    // ---- children ----------------------------------------------------------
    CCNode* addChild(CCNode* child);
    CCNode* addChild(CCNode* child, int z);
    virtual CCNode* addChild(CCNode* child, int z, int tag);
    // Moves the child behind all siblings of the new z-order.
    virtual void reorderChild(CCNode* child, int z);
    CCNode* getChildByTag(int tag) const;
    virtual void removeChild(CCNode* child, bool cleanup);
    void removeChildByTag(int tag, bool cleanup);
    void removeFromParentAndCleanup(bool cleanup);
    virtual void removeAllChildrenWithCleanup(bool cleanup);

    // ---- life cycle ----------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    // Stops all actions and timers of the node and its subtree.
    virtual void cleanup();

    // ---- scheduling ----------------------------------------------------------
    void schedule(ns::SEL_F selector);
    void schedule(ns::SEL_F selector, float interval);
    void unschedule(ns::SEL_F selector);
    void unscheduleAllSelectors();
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();
    // The per-frame update, called with the frame delta once scheduled.
    virtual void update(float dt) {}

    // ---- actions ---------------------------------------------------------------
    CCAction* runAction(CCAction* action);
    void stopAllActions();
    void stopAction(CCAction* action);
    void stopActionByTag(int tag);
    CCAction* getActionByTag(int tag) const;
    unsigned numberOfRunningActions() const;

    // ---- drawing ----------------------------------------------------------------
    // Draws the node's own content in its own space; nothing in the base class.
    virtual void draw() {}
    virtual void visit();
    // Multiplies the node's transform onto the current GL matrix.
    void transform();
    void transformAncestors();

    // ---- transforms and conversions (points) -----------------------------------
    CGAffineTransform nodeToParentTransform();
    CGAffineTransform parentToNodeTransform();
    CGAffineTransform nodeToWorldTransform();
    CGAffineTransform worldToNodeTransform();
    CGPoint convertToNodeSpace(CGPoint worldPoint);
    CGPoint convertToWorldSpace(CGPoint nodePoint);
    CGPoint convertToNodeSpaceAR(CGPoint worldPoint);
    CGPoint convertToWorldSpaceAR(CGPoint nodePoint);
    CGPoint convertToWindowSpace(CGPoint nodePoint);
    // A touch's location in its view, in the node's space (AR: relative to
    // the anchor point).
    CGPoint convertTouchToNodeSpace(const uikit::UITouch* touch);
    CGPoint convertTouchToNodeSpaceAR(const uikit::UITouch* touch);
    CGRect boundingBox();

    std::string description() const override;

protected:
    ~CCNode() override;

    void setDirty() { isTransformDirty_ = isInverseDirty_ = isTransformGLDirty_ = true; }

    // Draws the node's content already placed in its parent's space (its
    // vertices moved by `toParent` here, on the CPU) and says true; false,
    // drawing nothing, for a node that cannot (the default). visit asks
    // only a leaf with no grid at work, no depth and no moved camera: such
    // a node then changes no GL matrix of its own, and the GL driver has
    // nothing to take up again before the next draw (with many small nodes
    // that was most of a frame's cost). Only a class whose draw is exactly
    // the one this replaces may say true: a subclass with a draw of its own
    // must keep being drawn by it.
    virtual bool drawInParentSpace(const CGAffineTransform& /*toParent*/) { return false; }

    float rotation_ = 0;
    float scaleX_ = 1, scaleY_ = 1;
    CGPoint position_;
    bool visible_ = true;
    CGPoint anchorPointInPixels_;
    CGPoint anchorPoint_;
    bool isRelativeAnchorPoint_ = true;
    CGSize contentSize_;
    CGAffineTransform transform_;
    CGAffineTransform inverse_;
    float transformGL_[16] = {};
    float vertexZ_ = 0;
    ns::Ref<CCCamera> camera_;
    ns::Ref<CCGridBase> grid_;
    int zOrder_ = 0;
    ns::Ref<CCArray> children_;
    CCNode* parent_ = nullptr;  // not retained
    int tag_ = kCCNodeTagInvalid;
    void* userData_ = nullptr;  // not owned
    bool isRunning_ = false;
    bool isTransformDirty_ = true;
    bool isInverseDirty_ = true;
    bool isTransformGLDirty_ = true;

    // Plain colour layers drawn one after another by their parent keep
    // texturing (GL_TEXTURE_2D and the texture coordinate array) off
    // between them instead of turning it on and off again around each
    // draw: the one drawn now leaves it off when told to
    // (keepTexturingOff_), the next one finds it so (texturingLeftOff_)
    // and the last one of the run turns it back on. Set only by visit.
    static bool keepTexturingOff_;
    static bool texturingLeftOff_;

private:
    // Visits child i, telling a plain colour layer to leave texturing off
    // when the child after it (among the negative z orders only, if so
    // asked) is one too.
    void visitChild(std::uint32_t i, bool negativeOnly);
    static void settleTexturing();
    // No children, no active grid, no depth, no moved camera: see
    // drawInParentSpace.
    bool isPlainLeaf() const;
    void insertChild(CCNode* child, int z);
    void detachChild(CCNode* child, bool cleanup);
    CCNode* childAt(std::uint32_t i) const { return static_cast<CCNode*>(children_->data()->arr[i]); }
};
