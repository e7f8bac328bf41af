/*
 * Screen changes for view controllers: lazy view loading, the appearance callbacks, presenting and
 * dismissing modal screens, and pushing and popping a navigation stack. A transition that starts
 * while another runs is deferred into a queue. Otherwise it calls begin() to block input, sends
 * the will-callbacks, places the views and animates them with UIView::animateWithDuration. Its
 * finish closure, run on completion or at once when unanimated, removes the old views and clears
 * the parent_/modal_ links, then calls end(). end() sends the did-callbacks and runs the deferred
 * operations. Each controller's appearance state stops duplicate callbacks, and every callback
 * passes on down appearanceChild().
 */
#include "platform/uikit/UIViewController.h"

#include <cmath>
#include <deque>
#include <vector>

#include "platform/bundle/Bundle.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

namespace uikit {

// ---- the transition queue ------------------------------------------------------------------

namespace {
struct QueueState {
    // running is true from begin() until end(). Waiting operations run first in, first out.
    bool running = false;
    std::deque<std::function<void()>> waiting;
};
QueueState& queue() {
    // The queue is allocated once and never freed.
    static auto* q = new QueueState();
    return *q;
}

constexpr double kPushDuration = 0.35;
constexpr double kModalDuration = 0.4;

// The turn of a view on screen (its transform to the window without the
// move), exact for right angles.
CGAffineTransform turnOnScreen(const UIView* view) {
    CGAffineTransform t = view->transformToRoot();
    // Dropping the move leaves only the turn, so it can be applied to offsets.
    t.tx = t.ty = 0;
    // Rounding to four decimals removes float noise from the matrix entries. For example,
    // 0.99999994 becomes exactly 1.
    t.a = std::round(t.a * 1e4f) / 1e4f, t.b = std::round(t.b * 1e4f) / 1e4f;
    t.c = std::round(t.c * 1e4f) / 1e4f, t.d = std::round(t.d * 1e4f) / 1e4f;
    return t;
}
}  // namespace

void UITransitionQueue::run(std::function<void()> op) {
    // A deferred operation calls the public method again later, so it rereads the controllers'
    // state when it finally runs.
    if (queue().running) queue().waiting.push_back(std::move(op));
    else op();
}

bool UITransitionQueue::isRunning() { return queue().running; }

void UITransitionQueue::begin() {
    queue().running = true;
    UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
}

void UITransitionQueue::end(const std::function<void()>& after) {
    QueueState& q = queue();
    // Input is re-enabled only if begin() had blocked it.
    if (q.running) UIApplication::sharedApplication()->endIgnoringInteractionEvents();
    q.running = false;
    // after runs with running already false, so a did-callback that starts a new transition starts
    // it at once.
    if (after) after();
    // The loop stops as soon as an operation begins a transition. For example, with two queued
    // pushes, the first starts animating and the second runs from that transition's end().
    while (!q.running && !q.waiting.empty()) {
        std::function<void()> op = std::move(q.waiting.front());
        q.waiting.pop_front();
        op();
    }
}

void UITransitionQueue::reset() {
    // Input events are not re-enabled here.
    queue().running = false;
    queue().waiting.clear();
}

bool UIViewController::isTransitionRunning() { return UITransitionQueue::isRunning(); }

// ---- UIViewController ------------------------------------------------------------------------------

bool UIViewController::init() { return init(std::string()); }

bool UIViewController::init(const std::string& nibName, ns::Bundle* bundle) {
    // Nothing loads yet. The view is built on the first call to view().
    nibName_ = nibName;
    nibBundle_ = bundle;
    return true;
}

UIViewController::~UIViewController() {
    // Back links are cleared only where they still point to this controller.
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    if (modal_ && modal_->parent_ == this) modal_->parent_ = nullptr;
}

UIView* UIViewController::view() {
    if (!view_) {
        // A reference is held for the duration of loadView and viewDidLoad.
        ns::Ref<UIViewController> self(this);
        loadView();
        if (!view_) {
            // For example, with the nib "Main" the message reads "Main.layout:0: the view of …".
            // viewDidLoad runs only once a view is set.
            throw LayoutError((nibName_.empty() ? className() : nibName_ + ".layout") +
                              ":0: the view of " + className() + " was not set");
        }
        viewDidLoad();
    }
    return view_.get();
}

void UIViewController::setView(UIView* view) {
    // Setting the same view again is a no-op. It also keeps the old view's back link from being
    // cleared.
    if (view == view_.get()) return;
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    view_ = view;
    if (view_) view_->setViewController(this);
}

void UIViewController::loadView() {
    if (!nibName_.empty()) {
        // The nib's "view" outlet, bound in nibBindings, is what calls setView. If the nib sets no
        // view, view() throws.
        UINib::loadNibNamed(nibName_, this, nibBundle_.get());
        return;
    }
    UIView* view = UIView::viewWithFrame(UIScreen::mainScreen()->applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
}

int UIViewController::interfaceOrientation() const { return UIApplication::sharedApplication()->statusBarOrientation(); }

UINavigationController* UIViewController::navigationController() const {
    // The walk includes presenters, since a modal screen's parent_ is its presenter.
    for (UIViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<UINavigationController*>(p)) return nav;
    return nullptr;
}

// The responder chain continues at the view's superview, or ends if the view is not loaded.
UIResponder* UIViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

void UIViewController::nibBindings(NibBindings& b) {
    b.outlet("view", "UIView", [this](ns::Object* o) {
        auto* v = dynamic_cast<UIView*>(o);
        // A null object clears the view. An object that is not a UIView is rejected.
        if (o && !v) return false;
        setView(v);
        return true;
    });
}

std::string UIViewController::description() const {
    return ns::format("<%@ = %@%@>", className(), addressString(), nibName_.empty() ? std::string() : " | " + nibName_);
}

// ---- appearance --------------------------------------------------------------------------------------

void UIViewController::sendWillAppear(UIViewController* c, bool animated) {
    // A controller already appearing or appeared gets no second call. Its view loads before
    // viewWillAppear.
    if (!c || c->appearance_ == Appearance::WillAppear || c->appearance_ == Appearance::Appeared) return;
    ns::Ref<UIViewController> hold(c);
    c->view();
    c->appearance_ = Appearance::WillAppear;
    c->viewWillAppear(animated);
    sendWillAppear(c->appearanceChild(), animated);
}

void UIViewController::sendDidAppear(UIViewController* c, bool animated) {
    // This can follow any state but Appeared, so it also works without an earlier will-call.
    if (!c || c->appearance_ == Appearance::Appeared) return;
    ns::Ref<UIViewController> hold(c);
    c->appearance_ = Appearance::Appeared;
    c->viewDidAppear(animated);
    sendDidAppear(c->appearanceChild(), animated);
}

void UIViewController::sendWillDisappear(UIViewController* c, bool animated) {
    if (!c || c->appearance_ == Appearance::WillDisappear || c->appearance_ == Appearance::Disappeared) return;
    ns::Ref<UIViewController> hold(c);
    c->appearance_ = Appearance::WillDisappear;
    c->viewWillDisappear(animated);
    sendWillDisappear(c->appearanceChild(), animated);
}

void UIViewController::sendDidDisappear(UIViewController* c, bool animated) {
    if (!c || c->appearance_ == Appearance::Disappeared) return;
    ns::Ref<UIViewController> hold(c);
    c->appearance_ = Appearance::Disappeared;
    c->viewDidDisappear(animated);
    sendDidDisappear(c->appearanceChild(), animated);
}

// ---- modal screens ---------------------------------------------------------------------------------------

UIViewController* UIViewController::presenterFor(UIViewController* c) {
    while (c->parent_ && c->parent_->modal_.get() != c) c = c->parent_;
    // The climb goes up the parents until it reaches a controller with no parent or one that is
    // itself shown modally. So a screen inside a navigation stack presents through its container.
    return c;
}

void UIViewController::presentModalViewController(UIViewController* controller, bool animated) {
    if (!controller) return;
    // The presenter is resolved now. When the deferred call runs, presenterFor(presenter) returns
    // presenter itself.
    ns::Ref<UIViewController> presenter(presenterFor(this));
    ns::Ref<UIViewController> modal(controller);
    if (UITransitionQueue::isRunning()) {
        UITransitionQueue::run([presenter, modal, animated] { presenter->presentModalViewController(modal, animated); });
        return;
    }
    // A presenter shows one modal at a time. A second request is logged and dropped.
    if (presenter->modal_) {
        ns::Log("%@ already shows %@ modally", presenter->description(), presenter->modal_->description());
        return;
    }
    // The links are set before the views load, so viewDidLoad already sees its parent.
    presenter->modal_ = controller;
    controller->parent_ = presenter;
    UIView* pv = nullptr;
    UIView* mv = nullptr;
    try {
        pv = presenter->view();
        mv = controller->view();
    } catch (...) {
        // A view that cannot load (a damaged layout) presents nothing.
        if (presenter->modal_ == modal) presenter->modal_ = nullptr;
        if (controller->parent_ == presenter.get()) controller->parent_ = nullptr;
        throw;
    }
    UIWindow* window = pv->window();
    // The modal view covers the presenter's, turned the same way.
    const CGRect pb = pv->bounds();
    // The transform is cleared first so the bounds and center are set untransformed. The turn is
    // applied last.
    mv->setTransform(CGAffineTransformIdentity);
    mv->setBounds(CGRectMake(0, 0, pb.size.width, pb.size.height));
    // The presenter's center is converted to window coordinates because the modal view is added to
    // the window itself.
    mv->setCenter(pv->superview() ? pv->superview()->convertPointToView(pv->center(), nullptr) : pv->center());
    const CGAffineTransform turn = turnOnScreen(pv);
    mv->setTransform(turn);
    // With no window, or a presenter not on screen, no callbacks or queue are involved. The view
    // is only added, if there is a window.
    if (!window || !presenter->isAppearing()) {
        if (window) window->addSubview(mv);
        return;
    }
    // Input stays blocked until finish calls end().
    UITransitionQueue::begin();
    sendWillDisappear(presenter, animated);
    sendWillAppear(controller, animated);
    window->addSubview(mv);
    // finish ignores the finished flag, so the did-callbacks are sent either way.
    auto finish = [presenter, modal, animated](bool) {
        UITransitionQueue::end([&] {
            sendDidDisappear(presenter, animated);
            sendDidAppear(modal, animated);
        });
    };
    if (!animated || !UIView::areAnimationsEnabled()) {
        finish(true);
        return;
    }
    if (controller->modalTransitionStyle_ == UIModalTransitionStyle::CrossDissolve) {
        const float alpha = mv->alpha();
        mv->setAlpha(0);
        UIView::animateWithDuration(kModalDuration, [mv, alpha] { mv->setAlpha(alpha); }, finish);
    } else {
        const CGPoint c = mv->center();
        // The offset is the view's height turned like the screen, so the view rises from the
        // screen's visual bottom. For example, with a=0, b=1, c=-1, d=0, (0,480) becomes (-480,0).
        const CGPoint down = CGPointApplyAffineTransform(CGPointMake(0, pb.size.height), turn);
        // The view starts off screen. The setCenter(c) inside the block then animates from this
        // offset back to c.
        mv->setCenter(CGPointMake(c.x + down.x, c.y + down.y));
        UIView::animateWithDuration(kModalDuration, [mv, c] { mv->setCenter(c); }, finish);
    }
}

void UIViewController::dismissModalViewControllerAnimated(bool animated) {
    UIViewController* presenterPtr = nullptr;
    // Dismissal works whether it is called on the presenter or on the modal screen.
    if (modal_) presenterPtr = this;
    else if (parent_ && parent_->modal_.get() == this) presenterPtr = parent_;
    if (!presenterPtr) return;
    ns::Ref<UIViewController> presenter(presenterPtr);
    if (UITransitionQueue::isRunning()) {
        UITransitionQueue::run([presenter, animated] { presenter->dismissModalViewControllerAnimated(animated); });
        return;
    }
    ns::Ref<UIViewController> modal = presenter->modal_;
    // Screens the modal one presented in turn go with it, the topmost first.
    std::vector<ns::Ref<UIViewController>> stacked;
    // If the modal presented B and B presented C, the loop visits B then C, and inserting at the
    // front gives [C, B].
    for (UIViewController* m = modal->modal_.get(); m; m = m->modal_.get()) stacked.insert(stacked.begin(), ns::Ref(m));
    UIView* mv = modal->view();
    const float alpha = mv->alpha();
    const CGPoint center = mv->center();
    // Alpha and center are saved before the animation changes them, and finish restores them. This
    // lets the controller be presented again with its old geometry.
    auto finish = [presenter, modal, stacked, animated, alpha, center](bool) {
        for (const auto& s : stacked) {
            s->view()->removeFromSuperview();
            if (UIViewController* p = s->parent_) {
                // Each stacked link is cleared only if it still points to the screen being
                // removed.
                if (p->modal_ == s) p->modal_ = nullptr;
                s->parent_ = nullptr;
            }
        }
        UIView* v = modal->view();
        v->removeFromSuperview();
        v->setAlpha(alpha);
        v->setCenter(center);
        if (presenter->modal_ == modal) presenter->modal_ = nullptr;
        if (modal->parent_ == presenter.get()) modal->parent_ = nullptr;
        // The did-callbacks go topmost first, with the presenter last.
        UITransitionQueue::end([&] {
            for (const auto& s : stacked) sendDidDisappear(s, animated);
            sendDidDisappear(modal, animated);
            sendDidAppear(presenter, animated);
        });
    };
    UITransitionQueue::begin();
    for (const auto& s : stacked) sendWillDisappear(s, animated);
    sendWillDisappear(modal, animated);
    sendWillAppear(presenter, animated);
    // Without a window there is nothing to animate, so finish runs at once.
    if (!animated || !UIView::areAnimationsEnabled() || !mv->window()) {
        finish(true);
        return;
    }
    if (modal->modalTransitionStyle_ == UIModalTransitionStyle::CrossDissolve) {
        UIView::animateWithDuration(kModalDuration, [mv] { mv->setAlpha(0); }, finish);
    } else {
        // The view slides down by its own height, turned like the view on screen.
        const CGPoint down = CGPointApplyAffineTransform(CGPointMake(0, mv->bounds().size.height), turnOnScreen(mv));
        UIView::animateWithDuration(kModalDuration,
                                    [mv, center, down] { mv->setCenter(CGPointMake(center.x + down.x, center.y + down.y)); },
                                    finish);
    }
}

// ---- UINavigationController ---------------------------------------------------------------------------------

namespace {

// The navigation controller's view: tells its controller when it enters or
// leaves a window, so the top screen appears and disappears with it.
class NavigationView : public UIView {
public:
    void willMoveToWindow(UIWindow* newWindow) override {
        // A non-null window means the view is entering one. Its appearance is sent unanimated
        // through the navigation controller.
        if (auto* nav = dynamic_cast<UINavigationController*>(viewController())) nav->containerWillMoveToWindow(newWindow);
    }
    void didMoveToWindow() override {
        // window() is non-null after entering a window and null after leaving one.
        if (auto* nav = dynamic_cast<UINavigationController*>(viewController())) nav->containerDidMoveToWindow(window());
    }
};

}  // namespace

bool UINavigationController::init() { return UIViewController::init(); }

bool UINavigationController::init(UIViewController* root) {
    if (!UIViewController::init()) return false;
    if (root) {
        // The root becomes the bottom of the stack, with its parent link set.
        stack_.emplace_back(root);
        root->parent_ = this;
    }
    return true;
}

UINavigationController::~UINavigationController() {
    // Links are cleared only on children that still point here.
    for (auto& c : stack_)
        if (c->parent_ == this) c->parent_ = nullptr;
}

UIViewController* UINavigationController::visibleViewController() const {
    // A modal screen counts as visible over the top of the stack.
    if (modalViewController()) return modalViewController();
    return topViewController();
}

void UINavigationController::loadView() {
    NavigationView* view = ns::create<NavigationView>(UIScreen::mainScreen()->applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Clipping hides the screens while they slide outside the bounds. Only the top screen's view
    // is placed.
    view->setClipsToBounds(true);
    setView(view);
    if (UIViewController* top = topViewController()) placeChild(top->view());
}

bool UINavigationController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    UIViewController* top = topViewController();
    // With an empty stack, only orientation 1 is allowed.
    return top ? top->shouldAutorotateToInterfaceOrientation(orientation) : orientation == 1;
}

bool UINavigationController::isShowing() const { return isAppearing(); }

void UINavigationController::placeChild(UIView* child) {
    UIView* container = view();
    // The transform is reset first so setFrame fills the container exactly. The view is added only
    // when it is not already a child, which keeps its current stacking.
    child->setTransform(CGAffineTransformIdentity);
    child->setFrame(container->bounds());
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (child->superview() != container) container->addSubview(child);
}

void UINavigationController::showOnly(UIViewController* controller) {
    UIView* container = view();
    UIView* keep = controller->view();
    // The subviews are copied first because removing them changes the list.
    std::vector<ns::Ref<UIView>> subs = container->subviews();
    for (auto& sub : subs)
        if (sub.get() != keep) sub->removeFromSuperview();
    placeChild(keep);
}

void UINavigationController::containerWillMoveToWindow(bool entering) {
    // The container's appearance reaches the top screen through appearanceChild().
    if (entering) sendWillAppear(this, false);
    else sendWillDisappear(this, false);
}

void UINavigationController::containerDidMoveToWindow(bool entering) {
    if (entering) sendDidAppear(this, false);
    else sendDidDisappear(this, false);
}

void UINavigationController::pushViewController(UIViewController* controller, bool animated) {
    if (!controller) return;
    ns::Ref<UINavigationController> self(this);
    ns::Ref<UIViewController> to(controller);
    if (UITransitionQueue::isRunning()) {
        UITransitionQueue::run([self, to, animated] { self->pushViewController(to, animated); });
        return;
    }
    // A controller already on the stack is logged and ignored.
    for (const auto& c : stack_)
        if (c.get() == controller) {
            ns::Log("%@ is already on the navigation stack", controller->description());
            return;
        }
    ns::Ref<UIViewController> from(topViewController());
    stack_.emplace_back(controller);
    controller->parent_ = this;
    // With nothing below, or the container off screen, the views are swapped if loaded, with no
    // transition and no callbacks.
    if (!from || !isShowing()) {
        if (isViewLoaded()) showOnly(controller);
        return;
    }
    UITransitionQueue::begin();
    UIView* toView = controller->view();
    UIView* fromView = from->view();
    sendWillDisappear(from, animated);
    sendWillAppear(controller, animated);
    placeChild(toView);
    auto finish = [self, from, to, animated](bool) {
        UIView* fv = from->view();
        // The old view is removed only when it is no longer on top. Resetting its frame undoes the
        // slide offset for its next showing.
        if (self->topViewController() != from.get()) {
            fv->removeFromSuperview();
            fv->setFrame(self->view()->bounds());
        }
        UITransitionQueue::end([&] {
            sendDidDisappear(from, animated);
            sendDidAppear(to, animated);
        });
    };
    if (!animated || !UIView::areAnimationsEnabled()) {
        finish(true);
        return;
    }
    // With w=320, the new view starts at x+320 and the old one ends at x−320.
    const float w = view()->bounds().size.width;
    const CGPoint toCenter = toView->center(), fromCenter = fromView->center();
    toView->setCenter(CGPointMake(toCenter.x + w, toCenter.y));
    UIView::animateWithDuration(kPushDuration,
                                [=] {
                                    toView->setCenter(toCenter);
                                    fromView->setCenter(CGPointMake(fromCenter.x - w, fromCenter.y));
                                },
                                finish);
}

UIViewController* UINavigationController::popViewControllerAnimated(bool animated) {
    // Popping needs at least two screens. The root is never popped.
    if (stack_.size() < 2) return nullptr;
    UIViewController* popped = nullptr;
    popToIndex(stack_.size() - 2, animated, &popped);
    return popped;
}

void UINavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return;
    popToIndex(0, animated, nullptr);
}

void UINavigationController::popToViewController(UIViewController* controller, bool animated) {
    for (std::size_t i = 0; i < stack_.size(); ++i)
        if (stack_[i].get() == controller) {
            popToIndex(i, animated, nullptr);
            return;
        }
}

void UINavigationController::popToIndex(std::size_t index, bool animated, UIViewController** popped) {
    ns::Ref<UINavigationController> self(this);
    if (UITransitionQueue::isRunning()) {
        // Decided when it runs: pop one, or down to the root.
        const bool toRoot = index == 0;
        // A deferred pop does not set *popped, so that caller receives whatever it had stored.
        UITransitionQueue::run([self, animated, toRoot] {
            if (toRoot) self->popToRootViewControllerAnimated(animated);
            else self->popViewControllerAnimated(animated);
        });
        return;
    }
    // Nothing lies above index, so there is nothing to pop.
    if (stack_.size() <= index + 1) return;
    ns::Ref<UIViewController> from = stack_.back();
    ns::Ref<UIViewController> to = stack_[index];
    std::vector<ns::Ref<UIViewController>> removed(stack_.begin() + std::ptrdiff_t(index) + 1, stack_.end());
    stack_.resize(index + 1);
    for (auto& c : removed)
        if (c != from && c->parent_ == this) c->parent_ = nullptr;
    if (popped) {
        // The extra retain, balanced by the autorelease, keeps the popped controller alive for the
        // caller after the stack drops it.
        from->retain();
        *popped = ns::autoreleased(from.get());
    }
    // Off screen, the views are swapped without a transition or callbacks.
    if (!isShowing()) {
        if (from->parent_ == this) from->parent_ = nullptr;
        if (isViewLoaded()) showOnly(to);
        return;
    }
    UITransitionQueue::begin();
    UIView* toView = to->view();
    UIView* fromView = from->view();
    sendWillDisappear(from, animated);
    sendWillAppear(to, animated);
    placeChild(toView);
    // placeChild adds the view on top, so it is moved beneath the old view, which then slides away
    // over it.
    view()->insertSubviewBelow(toView, fromView);
    auto finish = [self, from, to, animated](bool) {
        UIView* fv = from->view();
        fv->removeFromSuperview();
        fv->setFrame(self->view()->bounds());
        if (from->parent_ == self.get()) from->parent_ = nullptr;
        UITransitionQueue::end([&] {
            sendDidDisappear(from, animated);
            sendDidAppear(to, animated);
        });
    };
    if (!animated || !UIView::areAnimationsEnabled()) {
        finish(true);
        return;
    }
    // Popping mirrors a push: the view below starts at x−w and the popped one leaves to x+w.
    const float w = view()->bounds().size.width;
    const CGPoint toCenter = toView->center(), fromCenter = fromView->center();
    toView->setCenter(CGPointMake(toCenter.x - w, toCenter.y));
    UIView::animateWithDuration(kPushDuration,
                                [=] {
                                    toView->setCenter(toCenter);
                                    fromView->setCenter(CGPointMake(fromCenter.x + w, fromCenter.y));
                                },
                                finish);
}

std::string UINavigationController::description() const {
    // The description shows the number of screens on the stack.
    return ns::format("<%@ = %@ | screens = %i>", className(), addressString(), int(stack_.size()));
}

}  // namespace uikit
