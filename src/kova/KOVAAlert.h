// KOVAAlert: a modal alert whose buttons each run their own stored call, and
// which keeps itself alive while it is on screen, so a caller can create,
// fill and show it in one place and forget it.
//
//   KOVAAlert* alert = KOVAAlert::alertWithTitle("Quit?", "Are you sure you want to quit?");
//   alert->setCancelButtonIndex(alert->addButtonWithLabel("Cancel", this, NS_SEL(GameViewController::unpause)));
//   alert->addButtonWithLabel("Quit", this, NS_SEL(GameViewController::quitGame));
//   alert->show();
//
// Button indices are 0, 1, 2, ... in the order of adding. Pressing a button
// runs its call (a button added with a label only just closes the alert);
// at the end of that run-loop pass the alert lets go of itself.
//
// On the desktop Return presses the first button that is not the cancel
// button and Escape backs out (UIAlertView.h): it presses the cancel button,
// which the caller names (an alert with a choice has none until then, and
// Escape does nothing there), or the only button of a one-button alert.
//
// What the buttons call is kept alive while the alert is shown (until the end
// of the pass in which a button was pressed): a screen that goes away while
// its alert is still up is only freed once the alert has closed, so a press
// never calls a freed object.
//
// KOVAInvocation builds the stored calls (the targets and arguments are not
// retained by the invocation itself, as the platform's invocations).
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Invocation.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"
#include "platform/uikit/UIAlertView.h"

class KOVAInvocation {
public:
    // Autoreleased invocations of `selector` on `target`, with `object` as the
    // selector's argument in the second form.
    static ns::Invocation* invocationWithTarget(ns::Object* target, ns::SEL selector);
    static ns::Invocation* invocationWithTarget(ns::Object* target, ns::SEL_O selector, ns::Object* object);
};

class KOVAAlert : public ns::Object, public uikit::UIAlertViewDelegate {
public:
    // An autoreleased alert without buttons.
    static KOVAAlert* alertWithTitle(const std::string& title, const std::string& message);
    bool init();
    bool init(const std::string& title, const std::string& message);

    // A button that only closes the alert.
    int addButtonWithLabel(const std::string& label);
    // A button that sends `action` (no arguments) to `target`.
    int addButtonWithLabel(const std::string& label, ns::Object* target, ns::SEL action);
    // A button that runs the invocation; a null one raises "Invalid method
    // call".
    int addButtonWithLabel(const std::string& label, ns::Invocation* invocation);

    // Keeps the alert (and what its buttons call) alive and shows it.
    void show();

    std::string title() const { return alertView_->title(); }
    void setTitle(const std::string& title) { alertView_->setTitle(title); }
    std::string message() const { return alertView_->message(); }
    void setMessage(const std::string& message) { alertView_->setMessage(message); }
    int cancelButtonIndex() const { return alertView_->cancelButtonIndex(); }
    void setCancelButtonIndex(int index) { alertView_->setCancelButtonIndex(index); }

    uikit::UIAlertView* alertView() const { return alertView_.get(); }
    bool isSelfRetained() const { return selfRetained_; }
    std::size_t buttonCount() const { return buttonInvocations_.size(); }

    // The platform alert's callback.
    void alertViewClickedButtonAtIndex(uikit::UIAlertView* alertView, int index) override;

    std::string description() const override;

protected:
    ~KOVAAlert() override;

private:
    void keepAlive(ns::Invocation* invocation);

    ns::Ref<uikit::UIAlertView> alertView_;
    std::vector<ns::Ref<ns::Invocation>> buttonInvocations_;  // null: the button only closes
    std::vector<ns::Ref<ns::Object>> keptAlive_;  // the buttons' targets and arguments while shown
    bool selfRetained_ = false;
};
