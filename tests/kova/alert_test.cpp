// KOVAAlert: buttons numbered in order, each running its own call, an alert
// that outlives its creator while shown, and targets kept alive until it
// closes; the invocation builders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kova/KOVAAlert.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/uikit/UIApplication.h"

namespace {

using Log = std::vector<std::string>;

// A screen-like target that notes its calls and its end.
class Target : public ns::Object {
public:
    bool init(Log* log, bool* destroyed = nullptr) {
        log_ = log;
        destroyed_ = destroyed;
        return true;
    }
    void quit() { log_->push_back("quit"); }
    void unpause() { log_->push_back("unpause"); }
    void take(ns::Object* object) { log_->push_back("take " + object->className()); }

protected:
    ~Target() override {
        if (destroyed_) *destroyed_ = true;
    }

private:
    Log* log_ = nullptr;
    bool* destroyed_ = nullptr;
};

class Payload : public ns::Object {
public:
    bool init() { return true; }
};

class TrackedAlert : public KOVAAlert {
public:
    bool* destroyed = nullptr;

protected:
    ~TrackedAlert() override {
        if (destroyed) *destroyed = true;
    }
};

class KovaAlert : public ::testing::Test {
protected:
    void TearDown() override {
        uikit::UIApplication::resetSharedApplication();
        pool_.reset();
    }
    // Presses a button as the player would (the platform alert's button).
    static void press(KOVAAlert* alert, int index) {
        alert->alertView()->buttonAtIndex(index)->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    }
    Log log;
    std::unique_ptr<ns::AutoreleasePool> pool_ = std::make_unique<ns::AutoreleasePool>();
};

TEST_F(KovaAlert, ButtonsAreNumberedInOrderAndLabelOnlyButtonsJustClose) {
    auto* target = ns::create<Target>(&log);
    KOVAAlert* alert = KOVAAlert::alertWithTitle("Quit?", "Are you sure you want to quit?");
    EXPECT_EQ(alert->addButtonWithLabel("Cancel", target, NS_SEL(Target::unpause)), 0);
    EXPECT_EQ(alert->addButtonWithLabel("Quit", target, NS_SEL(Target::quit)), 1);
    EXPECT_EQ(alert->addButtonWithLabel("Later"), 2);
    EXPECT_EQ(alert->alertView()->numberOfButtons(), 3);
    EXPECT_EQ(alert->alertView()->buttonTitleAtIndex(1), "Quit");
    // Title, message and the cancel index are the platform alert's.
    alert->setCancelButtonIndex(0);
    EXPECT_EQ(alert->alertView()->cancelButtonIndex(), 0);
    alert->setMessage("Really?");
    EXPECT_EQ(alert->alertView()->message(), "Really?");
    EXPECT_EQ(alert->title(), "Quit?");

    alert->show();
    EXPECT_TRUE(alert->alertView()->isVisible());
    press(alert, 2);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(alert->alertView()->isVisible());
    EXPECT_FALSE(alert->isSelfRetained());
    // Another alert: the second button runs its action once.
    KOVAAlert* again = KOVAAlert::alertWithTitle("Quit?", "");
    again->addButtonWithLabel("Cancel", target, NS_SEL(Target::unpause));
    again->addButtonWithLabel("Quit", target, NS_SEL(Target::quit));
    again->show();
    press(again, 1);
    press(again, 1);  // gone: nothing more
    EXPECT_EQ(log, Log{"quit"});
}

TEST_F(KovaAlert, AnAlertDroppedByItsCreatorStaysUpAndRunsThePressedAction) {
    bool alertGone = false;
    auto target = ns::adopt(ns::make<Target>(&log));
    TrackedAlert* alert = nullptr;
    {
        ns::AutoreleasePool inner;
        alert = ns::create<TrackedAlert>("Submit Score", "Your name will be public.");
        alert->destroyed = &alertGone;
        alert->addButtonWithLabel("I Agree", target, NS_SEL(Target::quit));
        alert->addButtonWithLabel("No Thanks");
        alert->show();
    }  // the creator's reference is gone
    EXPECT_FALSE(alertGone);
    EXPECT_TRUE(alert->alertView()->isVisible());
    {
        ns::AutoreleasePool pass;  // the run-loop pass of the press
        press(alert, 0);
        EXPECT_EQ(log, Log{"quit"});
        EXPECT_FALSE(alertGone);  // not before the end of the pass
    }
    EXPECT_TRUE(alertGone);
}

TEST_F(KovaAlert, WhatTheButtonsCallLivesUntilTheAlertCloses) {
    // The game screen's "Quit?" prompt is up when the peer's message ends the
    // game and the navigation controller lets go of the screen.
    bool targetGone = false;
    auto screen = ns::adopt(ns::make<Target>(&log, &targetGone));
    {
        ns::AutoreleasePool inner;
        KOVAAlert* alert = KOVAAlert::alertWithTitle("Quit?", "Are you sure you want to quit?");
        alert->addButtonWithLabel("Cancel", screen, NS_SEL(Target::unpause));
        alert->show();
        // A button added while shown is covered too.
        auto payload = ns::adopt(ns::make<Payload>());
        alert->addButtonWithLabel(
            "Quit", KOVAInvocation::invocationWithTarget(screen, NS_SEL(Target::take), payload));
        ns::Ref<KOVAAlert> held(alert);
        screen = nullptr;  // the screen's last owner lets go
        payload = nullptr;
        EXPECT_FALSE(targetGone);
        ns::AutoreleasePool pass;
        press(alert, 1);
        EXPECT_EQ(log, Log{"take Payload"});
        EXPECT_FALSE(targetGone);
    }
    EXPECT_TRUE(targetGone);  // freed once the alert closed
}

TEST_F(KovaAlert, InvocationsPassTheirObjectAndANullOneIsRefused) {
    auto target = ns::adopt(ns::make<Target>(&log));
    auto payload = ns::adopt(ns::make<Payload>());
    ns::Invocation* inv = KOVAInvocation::invocationWithTarget(target, NS_SEL(Target::take), payload);
    EXPECT_EQ(inv->target(), target.get());
    EXPECT_EQ(inv->argument(), payload.get());
    EXPECT_FALSE(inv->argumentsRetained());  // the builders do not retain
    inv->invoke();
    KOVAInvocation::invocationWithTarget(target, NS_SEL(Target::unpause))->invoke();
    EXPECT_EQ(log, (Log{"take Payload", "unpause"}));

    KOVAAlert* alert = ns::create<KOVAAlert>();
    try {
        alert->addButtonWithLabel("Broken", static_cast<ns::Invocation*>(nullptr));
        ADD_FAILURE() << "no exception";
    } catch (const ns::Exception& e) {
        EXPECT_EQ(e.name(), "Invalid method call");
    }
    EXPECT_EQ(alert->buttonCount(), 0u);
}

}  // namespace
