/*
 * Implements the scene-graph node. Each node has a z-ordered child array with parent links and a
 * running state that pauses and resumes this node in the shared scheduler and action manager. It
 * also keeps cached affine transforms that are rebuilt after property changes. visit draws
 * children with negative z, then the node itself, then the rest. Entering, exiting and cleanup
 * recurse through children, and removals notify a child before unlinking it. Plain colour-layer
 * leaves may draw in parent space.
 */
#include "engine/nodes/CCNode.h"

#include <GLES/gl.h>

#include <typeinfo>

#include "engine/actions/CCAction.h"
#include "engine/actions/CCActionManager.h"
#include "engine/nodes/CCCamera.h"
#include "engine/nodes/CCLayer.h"
#include "engine/base/CCDirector.h"
#include "engine/grid/CCGridBase.h"
#include "engine/base/CCScheduler.h"
#include "engine/support/CGPointExtension.h"
#include "engine/support/TransformUtils.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/UITouch.h"

bool CCNode::init() { return true; }

CCNode::~CCNode() {
    // Children may outlive this node through other references, so their parent links are cleared
    // before the array is released.
    camera_ = nullptr;
    grid_ = nullptr;
    if (children_) {
        for (ns::Object* child : *children_) static_cast<CCNode*>(child)->parent_ = nullptr;
    }
    children_ = nullptr;
}

// ---- properties ------------------------------------------------------------------

void CCNode::setRotation(float degrees) {
    rotation_ = degrees;
    setDirty();
}

void CCNode::setScaleX(float s) {
    scaleX_ = s;
    setDirty();
}

void CCNode::setScaleY(float s) {
    scaleY_ = s;
    setDirty();
}

float CCNode::scale() const {
    NS_ASSERT(scaleX_ == scaleY_, "CCNode#scale. ScaleX != ScaleY. Don't know which one to return");
    return scaleX_;
}

void CCNode::setScale(float s) {
    scaleX_ = scaleY_ = s;
    setDirty();
}

void CCNode::setPosition(CGPoint p) {
    position_ = p;
    setDirty();
}

void CCNode::setAnchorPoint(CGPoint p) {
    if (CGPointEqualToPoint(p, anchorPoint_)) return;
    anchorPoint_ = p;
    // The anchor in pixels follows from the content size: a 100x50 node with anchor (0.5, 0.5)
    // gets (50, 25).
    anchorPointInPixels_ = ccp(contentSize_.width * p.x, contentSize_.height * p.y);
    setDirty();
}

void CCNode::setContentSize(CGSize s) {
    if (CGSizeEqualToSize(s, contentSize_)) return;
    contentSize_ = s;
    // The anchor in pixels is recomputed here too, so setting the size and the anchor in either
    // order gives the same result.
    anchorPointInPixels_ = ccp(s.width * anchorPoint_.x, s.height * anchorPoint_.y);
    setDirty();
}

void CCNode::setIsRelativeAnchorPoint(bool v) {
    isRelativeAnchorPoint_ = v;
    setDirty();
}

void CCNode::setGrid(CCGridBase* grid) { grid_ = grid; }

CCCamera* CCNode::camera() {
    // Created on first access. From then on, transform() takes the camera path, though the look-at
    // applies only once the camera is dirty.
    if (!camera_) camera_ = ns::adopt(ns::make<CCCamera>());
    return camera_.get();
}

// ---- children -------------------------------------------------------------------------

CCNode* CCNode::addChild(CCNode* child) {
    NS_ASSERT(child != nullptr, "Argument must be non-nil");
    // These overloads keep the child's own z order and tag when none is given.
    return addChild(child, child->zOrder_, child->tag_);
}

CCNode* CCNode::addChild(CCNode* child, int z) {
    NS_ASSERT(child != nullptr, "Argument must be non-nil");
    return addChild(child, z, child->tag_);
}

CCNode* CCNode::addChild(CCNode* child, int z, int tag) {
    NS_ASSERT(child != nullptr, "Argument must be non-nil");
    NS_ASSERT(child->parent_ == nullptr, "child already added. It can't be added again");
    // The array is created lazily with room for four.
    if (!children_) children_ = ns::adopt(ns::make<CCArray>(4u));
    insertChild(child, z);
    child->tag_ = tag;
    child->parent_ = this;
    // A child added to a running node enters at once; otherwise it enters along with its parent.
    if (isRunning_) child->onEnter();
    return this;
}

void CCNode::insertChild(CCNode* child, int z) {
    ccArray* a = children_->data();
    // The default is the end. The child goes before the first sibling with a strictly greater z,
    // so equal z values keep insertion order: z values [-1, 0, 0, 2] plus a new 0 give index 3.
    std::uint32_t index = a->num;
    for (std::uint32_t i = 0; i < a->num; ++i) {
        if (childAt(i)->zOrder_ > z) {
            index = i;
            break;
        }
    }
    children_->insertObject(child, index);
    child->zOrder_ = z;
}

void CCNode::reorderChild(CCNode* child, int z) {
    NS_ASSERT(child != nullptr, "Child must be non-nil");
    NS_ASSERT(child->parent_ == this && children_ && children_->containsObject(child),
              "Child must be a child of this node");
    // The array's reference may be the only one, so the hold keeps the child alive between removal
    // and reinsertion.
    ns::Ref<CCNode> hold(child);
    children_->removeObject(child);
    insertChild(child, z);
}

CCNode* CCNode::getChildByTag(int tag) const {
    NS_ASSERT(tag != kCCNodeTagInvalid, "Invalid tag");
    if (!children_) return nullptr;
    // Returns the first match in z order, so a duplicate tag hides later children.
    for (ns::Object* obj : *children_) {
        auto* child = static_cast<CCNode*>(obj);
        if (child->tag_ == tag) return child;
    }
    return nullptr;
}

void CCNode::removeChild(CCNode* child, bool cleanup) {
    if (!child || !children_) return;
    // A node that is not a child is ignored.
    if (children_->containsObject(child)) detachChild(child, cleanup);
}

void CCNode::removeChildByTag(int tag, bool cleanup) {
    NS_ASSERT(tag != kCCNodeTagInvalid, "Invalid tag");
    if (CCNode* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void CCNode::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

void CCNode::detachChild(CCNode* child, bool cleanup) {
    // Hold the child while it is told: its onExit or cleanup may remove it
    // from elsewhere.
    ns::Ref<CCNode> hold(child);
    // The order is: exit while still linked, then cleanup, then unlink and remove from the array.
    if (isRunning_) child->onExit();
    if (cleanup) child->cleanup();
    child->parent_ = nullptr;
    if (children_) children_->removeObject(child);
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup) {
    if (!children_) return;
    // Children told may change the list; work on a copy and only detach the
    // ones that are still ours.
    auto list = children_->snapshot();
    for (auto& obj : list) {
        auto* child = static_cast<CCNode*>(obj.get());
        // Skips a child that was removed or moved to another parent during this loop.
        if (child->parent_ != this) continue;
        if (isRunning_) child->onExit();
        if (cleanup) child->cleanup();
        child->parent_ = nullptr;
    }
    // Release them last to first, as emptying the list does.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // Only children whose parent link was cleared above are taken out of the array.
        if (static_cast<CCNode*>(it->get())->parent_ == nullptr) children_->removeObject(it->get());
    }
}

// ---- life cycle ------------------------------------------------------------------------

void CCNode::onEnter() {
    if (children_) {
        // Children enter before the node resumes and is marked running. The count is re-read each
        // turn and each child is held, since its onEnter may change the list.
        for (std::uint32_t i = 0; i < children_->count(); ++i) {
            ns::Ref<CCNode> child(childAt(i));
            child->onEnter();
        }
    }
    resumeSchedulerAndActions();
    isRunning_ = true;
}

void CCNode::onEnterTransitionDidFinish() {
    if (children_) {
        for (std::uint32_t i = 0; i < children_->count(); ++i) {
            ns::Ref<CCNode> child(childAt(i));
            child->onEnterTransitionDidFinish();
        }
    }
}

void CCNode::onExit() {
    // The reverse of onEnter: the node pauses and stops running before its children exit.
    pauseSchedulerAndActions();
    isRunning_ = false;
    if (children_) {
        for (std::uint32_t i = 0; i < children_->count(); ++i) {
            ns::Ref<CCNode> child(childAt(i));
            child->onExit();
        }
    }
}

void CCNode::cleanup() {
    stopAllActions();
    unscheduleAllSelectors();
    if (children_) {
        for (std::uint32_t i = 0; i < children_->count(); ++i) {
            ns::Ref<CCNode> child(childAt(i));
            child->cleanup();
        }
    }
}

// ---- scheduling ------------------------------------------------------------------------

void CCNode::schedule(ns::SEL_F selector) { schedule(selector, 0); }

void CCNode::schedule(ns::SEL_F selector, float interval) {
    NS_ASSERT(selector != nullptr, "Argument must be non-nil");
    NS_ASSERT(interval >= 0, "Arguemnt must be positive");
    // A node that is not running schedules its selector paused, and onEnter's resume starts it.
    CCScheduler::sharedScheduler()->scheduleSelector(selector, this, interval, !isRunning_);
}

void CCNode::unschedule(ns::SEL_F selector) {
    if (!selector) return;
    CCScheduler::sharedScheduler()->unscheduleSelector(selector, this);
}

void CCNode::unscheduleAllSelectors() { CCScheduler::sharedScheduler()->unscheduleAllSelectorsForTarget(this); }

void CCNode::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void CCNode::scheduleUpdateWithPriority(int priority) {
    // The same rule applies to update: it stays paused until the node is running.
    CCScheduler::sharedScheduler()->scheduleUpdateForTarget(this, NS_SEL(CCNode::update), priority, !isRunning_);
}

void CCNode::unscheduleUpdate() { CCScheduler::sharedScheduler()->unscheduleUpdateForTarget(this); }

void CCNode::pauseSchedulerAndActions() {
    CCScheduler::sharedScheduler()->pauseTarget(this);
    CCActionManager::sharedManager()->pauseTarget(this);
}

void CCNode::resumeSchedulerAndActions() {
    CCScheduler::sharedScheduler()->resumeTarget(this);
    CCActionManager::sharedManager()->resumeTarget(this);
}

// ---- actions ---------------------------------------------------------------------------

CCAction* CCNode::runAction(CCAction* action) {
    NS_ASSERT(action != nullptr, "Argument must be non-nil");
    // Actions added before the node runs stay paused until onEnter resumes them.
    CCActionManager::sharedManager()->addAction(action, this, !isRunning_);
    return action;
}

void CCNode::stopAllActions() { CCActionManager::sharedManager()->removeAllActionsFromTarget(this); }

void CCNode::stopAction(CCAction* action) { CCActionManager::sharedManager()->removeAction(action); }

void CCNode::stopActionByTag(int tag) {
    NS_ASSERT(tag != kCCActionTagInvalid, "Invalid tag");
    CCActionManager::sharedManager()->removeActionByTag(tag, this);
}

CCAction* CCNode::getActionByTag(int tag) const {
    NS_ASSERT(tag != kCCActionTagInvalid, "Invalid tag");
    return CCActionManager::sharedManager()->getActionByTag(tag, const_cast<CCNode*>(this));
}

unsigned CCNode::numberOfRunningActions() const {
    return CCActionManager::sharedManager()->numberOfRunningActionsInTarget(const_cast<CCNode*>(this));
}

// ---- drawing ----------------------------------------------------------------------------

void CCNode::transform() {
    if (isTransformGLDirty_) {
        // The GL matrix is rebuilt from the affine transform only when flagged, but it is
        // multiplied in on every call.
        CGAffineToGL(nodeToParentTransform(), transformGL_);
        isTransformGLDirty_ = false;
    }
    glMultMatrixf(transformGL_);
    if (vertexZ_ != 0) glTranslatef(0, 0, vertexZ_);

    if (camera_ && !(grid_ && grid_->active())) {
        // The camera looks around the anchor point. With anchor pixels (50, 25), the matrix is
        // shifted by (50, 25), the look-at is applied, and then the shift is undone. An active
        // grid skips this.
        bool translate = anchorPointInPixels_.x != 0 || anchorPointInPixels_.y != 0;
        if (translate) glTranslatef(anchorPointInPixels_.x, anchorPointInPixels_.y, 0);
        camera_->locate();
        if (translate) glTranslatef(-anchorPointInPixels_.x, -anchorPointInPixels_.y, 0);
    }
}

void CCNode::transformAncestors() {
    if (parent_) {
        // Recurses first, so the root's transform is applied first and the parent's last,
        // rebuilding the full chain down to this node.
        parent_->transformAncestors();
        parent_->transform();
    }
}

bool CCNode::isPlainLeaf() const {
    // True when visit needs nothing but the node's own draw: no children, no active grid, zero
    // vertex z and no moved camera.
    return (!children_ || children_->count() == 0) && !(grid_ && grid_->active()) && vertexZ_ == 0 &&
           !(camera_ && camera_->dirty());
}

void CCNode::visit() {
    if (!visible_) return;
    // Such a leaf may draw with its corners already mapped into parent space, skipping the push,
    // multiply and pop. When drawInParentSpace returns false, the full path runs.
    if (isPlainLeaf() && drawInParentSpace(nodeToParentTransform())) return;
    glPushMatrix();

    // The grid is held for the walk: a draw may replace it.
    ns::Ref<CCGridBase> grid = grid_;
    bool gridActive = grid && grid->active();
    if (gridActive) {
        grid->beforeDraw();
        // With a grid active, the ancestors' transforms are applied again after beforeDraw, ahead
        // of this node's own transform.
        transformAncestors();
    }
    // A draw (its own or a child's) may take this node out of the tree: where
    // the walk goes on with it afterwards (its children, its grid) it is held
    // until the walk ends. A leaf is not touched after its draw.
    const bool hasChildren = children_ && children_->count() > 0;
    ns::Ref<CCNode> self = hasChildren || gridActive ? ns::Ref<CCNode>(this) : nullptr;

    transform();

    if (hasChildren) {
        std::uint32_t i = 0;
        // Children are sorted by z, so this loop stops at the first z of zero or more; the
        // negative ones draw behind the node.
        for (; i < children_->count(); ++i) {
            if (childAt(i)->zOrder_ >= 0) break;
            visitChild(i, true);
        }
        // Texturing is restored if a run of colour layers ended on the last negative child, since
        // the node's own draw may need it.
        settleTexturing();
        draw();
        for (; i < children_->count(); ++i) visitChild(i, false);
        settleTexturing();
    } else {
        draw();
    }

    // afterDraw runs before the pop, under the same matrix as the draw.
    if (gridActive) grid->afterDraw(this);
    glPopMatrix();
}

bool CCNode::keepTexturingOff_ = false;
bool CCNode::texturingLeftOff_ = false;

namespace {

// A colour layer of exactly that class, shown, with no children and no
// grid: its visit turns nothing but its own draw, which uses no texture.
bool isPlainColourLayer(CCNode* node) {
    return typeid(*node) == typeid(CCColorLayer) && node->visible() && !node->grid() &&
           (!node->children() || node->children()->count() == 0);
}

}  // namespace

void CCNode::visitChild(std::uint32_t i, bool negativeOnly) {
    CCNode* child = childAt(i);
    // Only a plain colour layer followed by a sibling can start or continue a run.
    if (i + 1 < children_->count() && isPlainColourLayer(child)) {
        CCNode* next = childAt(i + 1);
        // In the negative pass, the node's own draw comes right after the last negative child, so
        // the run continues only if the next child is also negative. With z values [-2, -1, 0],
        // the child at -1 does not keep texturing off.
        keepTexturingOff_ = (!negativeOnly || next->zOrder_ < 0) && isPlainColourLayer(next);
    }
    child->visit();
    // Reset so that nothing drawn later reads a stale request.
    keepTexturingOff_ = false;
}

void CCNode::settleTexturing() {
    // A run cut short (nothing should do that): texturing back on.
    if (!texturingLeftOff_) return;
    texturingLeftOff_ = false;
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

// ---- transforms ---------------------------------------------------------------------------

CGAffineTransform CCNode::nodeToParentTransform() {
    if (isTransformDirty_) {
        CGAffineTransform t = CGAffineTransformIdentity;
        const bool anchorNonZero = !CGPointEqualToPoint(anchorPointInPixels_, CGPointZero);
        // Without a relative anchor, the node is first moved by its anchor pixels, which cancels
        // the final shift and puts the origin on position. With a relative anchor, position (10,
        // 20) and anchor pixels (50, 25), and no rotation or scale, the origin maps to (-40, -5),
        // so the anchor sits on position.
        if (!isRelativeAnchorPoint_ && anchorNonZero)
            t = CGAffineTransformTranslate(t, anchorPointInPixels_.x, anchorPointInPixels_.y);
        if (!CGPointEqualToPoint(position_, CGPointZero)) t = CGAffineTransformTranslate(t, position_.x, position_.y);
        // Degrees become radians and are negated, so a positive rotation turns clockwise.
        if (rotation_ != 0) t = CGAffineTransformRotate(t, -rotation_ * 0.017453292f);
        if (scaleX_ != 1 || scaleY_ != 1) t = CGAffineTransformScale(t, scaleX_, scaleY_);
        if (anchorNonZero) t = CGAffineTransformTranslate(t, -anchorPointInPixels_.x, -anchorPointInPixels_.y);
        transform_ = t;
        isTransformDirty_ = false;
    }
    return transform_;
}

CGAffineTransform CCNode::parentToNodeTransform() {
    if (isInverseDirty_) {
        // The inverse is cached separately, under its own dirty flag.
        inverse_ = CGAffineTransformInvert(nodeToParentTransform());
        isInverseDirty_ = false;
    }
    return inverse_;
}

CGAffineTransform CCNode::nodeToWorldTransform() {
    CGAffineTransform t = nodeToParentTransform();
    // The concatenation order applies this node's transform first and the root's last.
    for (CCNode* p = parent_; p; p = p->parent_) t = CGAffineTransformConcat(t, p->nodeToParentTransform());
    return t;
}

// Not cached: the transform is inverted on every call.
CGAffineTransform CCNode::worldToNodeTransform() { return CGAffineTransformInvert(nodeToWorldTransform()); }

CGPoint CCNode::convertToNodeSpace(CGPoint worldPoint) {
    return CGPointApplyAffineTransform(worldPoint, worldToNodeTransform());
}

CGPoint CCNode::convertToWorldSpace(CGPoint nodePoint) {
    return CGPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
}

CGPoint CCNode::convertToNodeSpaceAR(CGPoint worldPoint) {
    // The result is relative to the anchor point: anchor pixels, e.g. (50, 25), are subtracted.
    return ccpSub(convertToNodeSpace(worldPoint), anchorPointInPixels_);
}

CGPoint CCNode::convertToWorldSpaceAR(CGPoint nodePoint) {
    return convertToWorldSpace(ccpAdd(nodePoint, anchorPointInPixels_));
}

CGPoint CCNode::convertToWindowSpace(CGPoint nodePoint) {
    return CCDirector::sharedDirector()->convertToUI(convertToWorldSpace(nodePoint));
}

CGRect CCNode::boundingBox() {
    CGRect rect = CGRectMake(0, 0, contentSize_.width, contentSize_.height);
    // Gives the axis-aligned bounds of the transformed content rectangle in parent coordinates, so
    // rotation enlarges the box.
    return CGRectApplyAffineTransform(rect, nodeToParentTransform());
}

std::string CCNode::description() const {
    return ns::format("<%@ = %@ | Tag = %i>", className(), addressString(), tag_);
}

namespace {
CGPoint touchInGL(const uikit::UITouch* touch) {
    NS_ASSERT(touch, "Argument must be non-nil");
    const uikit::ViewPoint p = touch->locationInView();
    // View coordinates go through the director's convertToGL before the node-space conversion.
    return CCDirector::sharedDirector()->convertToGL(CGPointMake(p.x, p.y));
}
}  // namespace

CGPoint CCNode::convertTouchToNodeSpace(const uikit::UITouch* touch) { return convertToNodeSpace(touchInGL(touch)); }

CGPoint CCNode::convertTouchToNodeSpaceAR(const uikit::UITouch* touch) {
    return convertToNodeSpaceAR(touchInGL(touch));
}
