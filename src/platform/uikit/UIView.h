// UIView: a rectangle of the view tree that draws itself and its subviews.
//
// Geometry as on the platform: `center` (in the superview's points),
// `bounds` (origin = the point shown at the top left, size), `transform`
// (about the centre; rotations by multiples of pi/2 and scales), and `frame`
// derived from them. Points have y growing downwards. Subviews draw in
// order, later ones in front; adding a subview again brings it to the front.
//
// Drawing: background colour, then the view's own content (drawContent,
// overridden by images, labels, buttons, ...), then the subviews; hidden
// views and views of alpha below 0.01 draw nothing and take no touches;
// `clipsToBounds` cuts the view and its subviews to its bounds.
//
// Animations: inside animateWithDuration (or beginAnimations ...
// commitAnimations) changes of center, bounds, frame and alpha take their
// new values at once (what the code reads and what hit-testing sees) while
// the screen moves from the old to the new values over the duration, with
// the curve; completion runs when all of the block's animations have ended
// (finished = false when one was replaced by a newer change).
//
// A view's owner chain: views retain their subviews; `superview` is not
// retained. A view that belongs to a view controller passes unhandled
// touches to it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIResponder.h"

namespace eagl {
class GLSurface;
}

namespace uikit {

class UIWindow;
class UIViewController;
class CALayer;
class UIRenderer;
class LayoutContext;
struct LayoutElement;

class UIView : public UIResponder {
public:
    UIView();
    static UIView* viewWithFrame(CGRect frame);
    bool init();
    bool init(CGRect frame);

    // ---- geometry ---------------------------------------------------------------------
    CGRect frame() const;
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return bounds_; }
    virtual void setBounds(CGRect bounds);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return transform_; }
    void setTransform(CGAffineTransform transform);
    float contentScaleFactor() const { return contentScaleFactor_; }
    virtual void setContentScaleFactor(float scale);

    // ---- appearance ------------------------------------------------------------------
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    float alpha() const { return alpha_; }
    void setAlpha(float alpha);
    UIColor backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(UIColor color);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first, in order) with the tag.
    UIView* viewWithTag(int tag) const;

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // ---- the tree ---------------------------------------------------------------------
    UIView* superview() const { return superview_; }
    const std::vector<ns::Ref<UIView>>& subviews() const { return subviews_; }
    // The window at the root of this view's tree, or null.
    UIWindow* window() const;
    // Adds (or moves) the view to the front of this view's subviews.
    void addSubview(UIView* view);
    void insertSubview(UIView* view, std::size_t index);
    void insertSubviewAbove(UIView* view, UIView* sibling);
    void insertSubviewBelow(UIView* view, UIView* sibling);
    void bringSubviewToFront(UIView* view);
    void sendSubviewToBack(UIView* view);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;

    virtual void willMoveToSuperview(UIView* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView* subview) {}
    virtual void willRemoveSubview(UIView* subview) {}

    // ---- layout -----------------------------------------------------------------------
    // Asks for layoutSubviews before the next frame is drawn.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // layoutSubviews now when it was asked for.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual CGSize sizeThatFits(CGSize size) const { return bounds_.size; }
    void sizeToFit();

    // ---- drawing ----------------------------------------------------------------------
    // A new frame is wanted (the content changed).
    void setNeedsDisplay();
    // The view's own content, in its bounds' points, drawn after the
    // background colour and before the subviews.
    virtual void drawContent(UIRenderer& renderer) {}
    // Draws the view and its subviews (the window calls it). `toParent` maps
    // the superview's points to the window's, `alpha` is the ancestors'.
    void drawTree(UIRenderer& renderer, const CGAffineTransform& parentToWindow, float parentAlpha);

    // A view that draws with OpenGL itself (the engine's view): its surface,
    // which the window draws into when none was set, its content drawn with
    // the renderer's state given back, and the end of a frame.
    virtual eagl::GLSurface* hostedGLSurface() const { return nullptr; }
    virtual void drawGLContent() {}
    virtual void presentGLSurface();

    // ---- points -------------------------------------------------------------------------
    // Between this view's points and another view's in the same window (null:
    // the window's points).
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;
    // This view's points -> the root's points (the window's when in one).
    CGAffineTransform transformToRoot() const;
    // The same as this view's presentation shows it now (animations
    // applied).
    CGAffineTransform presentationTransformToRoot() const;

    // ---- touches ------------------------------------------------------------------------
    // The deepest visible, interactive view under the point (this view's
    // points), or null.
    virtual UIView* hitTest(CGPoint point, UIEvent* event);
    virtual bool pointInside(CGPoint point, UIEvent* event) const;
    UIResponder* nextResponder() const override;
    // The mouse wheel turned over this view (the hit-test result under the
    // pointer): the pointer in this view's points and the steps as the user
    // sees the picture (WheelReceiver). Ignored unless a view scrolls by it.
    virtual void scrollWheel(CGPoint location, double dx, double dy) {}

    // ---- the controller -----------------------------------------------------------------
    // The controller whose view this is (not retained).
    UIViewController* viewController() const { return viewController_; }

    // ---- animations ---------------------------------------------------------------------
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {},
                                    UIViewAnimationCurve curve = UIViewAnimationCurve::EaseInOut, double delay = 0);
    static void beginAnimations();
    // A named block ("LandingPageFadeIn"): its stop handler hears the name.
    static void beginAnimations(const std::string& animationID);
    // Called once when the block's animations have all ended (at its end
    // when it changed nothing), with its name and whether none was taken
    // over by a newer change.
    static void setAnimationDidStopHandler(std::function<void(const std::string& animationID, bool finished)> handler);
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    // Sent `selector` when the animations of this block have ended.
    static void setAnimationDelegate(ns::Object* delegate, ns::SEL didStopSelector);
    static void commitAnimations();
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Whether one of center, bounds and alpha of this view is animating.
    bool isAnimating() const;
    // The values the screen shows now.
    CGPoint presentationCenter() const;
    CGRect presentationBounds() const;
    float presentationAlpha() const;

    // ---- layer animations (CALayer.h) ----------------------------------------------------
    // Made on first use; the view owns it.
    CALayer* layer();
    CALayer* existingLayer() const { return layer_.get(); }

    // ---- layout files -------------------------------------------------------------------
    // Applies one attribute of the view's element; false when the class does
    // not know the attribute. Errors in a known attribute's value go through
    // ctx.fail(). Subclasses handle theirs and call up.
    virtual bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx);
    // A child element that is not a view (a button's <state>); false when
    // the class does not take such an element.
    virtual bool applyLayoutElement(const LayoutElement& element, LayoutContext& ctx) { return false; }
    // Called on every object of a layout once all of them are made and bound.
    virtual void awakeFromNib() {}

    std::string description() const override;

    struct Animations;  // the running animations of a view (UIViewAnimation.cpp)

protected:
    ~UIView() override;
    // For a layoutSubviews called directly: the layout asked for is done.
    void layoutDone() { needsLayout_ = false; }
    // Called when the bounds' size changed (autoresizes the subviews and asks
    // for a layout).
    virtual void boundsSizeDidChange(CGSize oldSize);
    // The transform from this view's points to the superview's, from the
    // given values.
    CGAffineTransform localToParent(CGPoint center, CGRect bounds) const;

private:
    friend class UIViewController;
    friend class UIWindow;
    friend struct AnimationEngine;
    void setViewController(UIViewController* controller) { viewController_ = controller; }
    void moveToWindow(UIWindow* oldWindow, UIWindow* newWindow, bool will);
    void resizeSubviews(CGSize oldSize);
    void detachFromSuperview();
    void attachToSuperview(UIView* superview, std::size_t index);
    // Records an animation of a property when inside an animation block;
    // false when the change is to be immediate.
    enum class Property { Center, Bounds, Alpha };
    bool animateProperty(Property property);

    CGPoint center_;
    CGRect bounds_;
    CGAffineTransform transform_ = CGAffineTransformIdentity;
    float contentScaleFactor_ = 1;
    bool hidden_ = false;
    float alpha_ = 1;
    UIColor backgroundColor_ = UIColor::clearColor();
    bool clipsToBounds_ = false;
    bool opaque_ = true;
    UIViewContentMode contentMode_ = UIViewContentMode::ScaleToFill;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    unsigned autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = false;

    UIView* superview_ = nullptr;  // not retained
    std::vector<ns::Ref<UIView>> subviews_;
    UIViewController* viewController_ = nullptr;  // not retained
    std::unique_ptr<Animations> animations_;
    ns::Ref<CALayer> layer_;
};

}  // namespace uikit
