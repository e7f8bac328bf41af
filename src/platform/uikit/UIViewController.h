// UIViewController: a screen. Its view is made on first use of view():
// from the layout file named at init (the layout must bind the owner's
// "view" outlet), else a plain view of the screen's size; viewDidLoad
// follows. Views are never unloaded.
//
//   class CreditsViewController : public uikit::UIViewController {
//   public:
//       void nibBindings(uikit::NibBindings& b) override {
//           UIViewController::nibBindings(b);                      // "view"
//           b.action("dismiss", &CreditsViewController::dismiss);
//       }
//       void dismiss() { parentViewController()->dismissModalViewControllerAnimated(true); }
//   };
//   auto credits = ns::adopt(ns::make<CreditsViewController>("Credits"));
//   menu->presentModalViewController(credits, true);
//
// Appearance: viewWillAppear / viewDidAppear / viewWillDisappear /
// viewDidDisappear, sent by the navigation controller, by modal
// presentation and when a navigation controller's view enters or leaves the
// window: the will-callbacks inside the call that starts the change (the
// outgoing screen's viewWillDisappear before the incoming one's
// viewWillAppear), the did-callbacks when its animation ends (at once when
// not animated). A change asked for while another runs waits for it.
//
// Modal screens: presentModalViewController on a screen inside a navigation
// controller is done by the navigation controller (the presenting screen's
// topmost parent), whose view the modal one covers, turned the same way; the
// modal's parentViewController is the presenter. dismissModalViewController
// on the presenter or on the modal screen itself takes it away (with any
// screens it presented in turn) and sends viewWillAppear to the screen then
// in front before it returns.
#pragma once

#include <functional>
#include <string>

#include "platform/bundle/Bundle.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIResponder.h"

namespace uikit {

class UIView;
class UINavigationController;

class UIViewController : public UIResponder {
public:
    bool init();
    // initWithNibName:bundle: (an empty name: no layout).
    bool init(const std::string& nibName, ns::Bundle* bundle = nullptr);

    const std::string& nibName() const { return nibName_; }
    ns::Bundle* nibBundle() const { return nibBundle_.get(); }

    // The view, loaded on first use.
    UIView* view();
    void setView(UIView* view);
    bool isViewLoaded() const { return view_ != nullptr; }
    // Makes the view: the layout when one was named, else a plain view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Never called: views are not unloaded here.
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void didReceiveMemoryWarning() {}
    // By default only the portrait orientation (1); screens answer their own.
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 1; }
    int interfaceOrientation() const;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }

    // The navigation controller that pushed this screen, or the screen that
    // presented it modally; not retained.
    UIViewController* parentViewController() const { return parent_; }
    // The navigation controller among the parents, or null.
    UINavigationController* navigationController() const;
    UIViewController* modalViewController() const { return modal_.get(); }
    void presentModalViewController(UIViewController* controller, bool animated);
    void dismissModalViewControllerAnimated(bool animated);
    UIModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { modalTransitionStyle_ = style; }
    void setModalTransitionStyle(int style) { modalTransitionStyle_ = UIModalTransitionStyle(style); }

    // Whether the screen is between viewWillAppear and viewWillDisappear.
    bool isAppearing() const { return appearance_ == Appearance::WillAppear || appearance_ == Appearance::Appeared; }

    UIResponder* nextResponder() const override;
    void nibBindings(NibBindings& bindings) override;
    std::string description() const override;

    // ---- the appearance machinery (containers and the toolkit) ----------------------------
    static void sendWillAppear(UIViewController* controller, bool animated);
    static void sendDidAppear(UIViewController* controller, bool animated);
    static void sendWillDisappear(UIViewController* controller, bool animated);
    static void sendDidDisappear(UIViewController* controller, bool animated);
    // Whether a screen change (push, pop, present, dismiss) is running.
    static bool isTransitionRunning();

protected:
    ~UIViewController() override;
    // The child whose appearance follows this one's (a container's top).
    virtual UIViewController* appearanceChild() const { return nullptr; }

    friend class UINavigationController;
    UIViewController* parent_ = nullptr;  // not retained

private:
    enum class Appearance { Disappeared, WillAppear, Appeared, WillDisappear };
    static UIViewController* presenterFor(UIViewController* controller);

    std::string nibName_;
    ns::Ref<ns::Bundle> nibBundle_;
    ns::Ref<UIView> view_;
    std::string title_;
    ns::Ref<UIViewController> modal_;
    UIModalTransitionStyle modalTransitionStyle_ = UIModalTransitionStyle::CoverVertical;
    Appearance appearance_ = Appearance::Disappeared;
};

// Screen changes run one at a time; one asked for while another runs waits.
struct UITransitionQueue {
    // Runs `op` now, or when the running change has ended.
    static void run(std::function<void()> op);
    static bool isRunning();
    // A change starts (touches are ignored until it ends).
    static void begin();
    // It ended: `after` (the did-callbacks) runs, then the next waiting change.
    static void end(const std::function<void()>& after);
    // Forgets everything (tests).
    static void reset();
};

}  // namespace uikit
