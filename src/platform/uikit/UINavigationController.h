// UINavigationController: a stack of screens; the top one's view fills the
// navigation controller's view.
//
//   auto nav = ns::adopt(ns::make<uikit::UINavigationController>(menu));  // initWithRootViewController
//   nav->setNavigationBarHidden(true, false);
//   nav->pushViewController(preview, true);
//   nav->popViewControllerAnimated(true);
//   nav->popToRootViewControllerAnimated(false);
//
// Pushes slide the new screen in from the right over 0.35 s when animated,
// pops slide it back out; the callbacks come in the order UIViewController.h
// describes (only the outgoing and the incoming screen hear of a popToRoot).
// The stack retains its screens; a popped screen stays alive until its
// transition has ended. The bar is never drawn: the game keeps it hidden.
#pragma once

#include <vector>

#include "platform/uikit/UIViewController.h"

namespace uikit {

class UINavigationController : public UIViewController {
public:
    bool init();
    bool init(UIViewController* rootViewController);

    const std::vector<ns::Ref<UIViewController>>& viewControllers() const { return stack_; }
    UIViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The modal screen in front, else the top one.
    UIViewController* visibleViewController() const;

    void pushViewController(UIViewController* controller, bool animated);
    // The screen taken off (autoreleased), or null when only the root is left
    // or the pop had to wait for a running change.
    UIViewController* popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);
    void popToViewController(UIViewController* controller, bool animated);

    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false) { navigationBarHidden_ = hidden; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override;
    std::string description() const override;

    // The navigation view entering or leaving a window (its view's hooks).
    void containerWillMoveToWindow(bool entering);
    void containerDidMoveToWindow(bool entering);

protected:
    ~UINavigationController() override;
    UIViewController* appearanceChild() const override { return topViewController(); }

private:
    void popToIndex(std::size_t index, bool animated, UIViewController** popped);
    void showOnly(UIViewController* controller);
    void placeChild(UIView* view);
    bool isShowing() const;

    std::vector<ns::Ref<UIViewController>> stack_;
    bool navigationBarHidden_ = false;
};

}  // namespace uikit
