// The notification centre: named notifications with a sender and a user-info
// dictionary, delivered at once, on the posting thread, to the observers of
// that name (and sender, when an observer asked for one).
//
//   auto* center = uikit::NSNotificationCenter::defaultCenter();
//   center->addObserver(this, NS_SEL(GameScreen::willResign), uikit::UIApplicationWillResignActiveNotification);
//   ...
//   center->removeObserver(this);            // before the observer goes
//
// Observers are not retained (an observer removes itself before it is
// destroyed; the selector receives the NSNotification). An empty name
// observes every notification, a null object every sender. Observers added
// during a post get the next post; observers removed during a post (itself or
// another) are not called after their removal. The application posts its life
// cycle through the default centre.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"
#include "platform/plist/Value.h"

namespace uikit {

inline constexpr const char* UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* UIApplicationSignificantTimeChangeNotification =
    "UIApplicationSignificantTimeChangeNotification";
inline constexpr const char* UIApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* UIApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
// The desktop has no on-screen keyboard: nothing posts these, but screens may
// observe them.
inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

class NSNotification : public ns::Object {
public:
    static NSNotification* notificationWithName(const std::string& name, ns::Object* object,
                                                ns::plist::Dictionary userInfo = {});
    bool init(const std::string& name, ns::Object* object, ns::plist::Dictionary userInfo);

    const std::string& name() const { return name_; }
    ns::Object* object() const { return object_.get(); }
    const ns::plist::Dictionary& userInfo() const { return userInfo_; }

    std::string description() const override;

private:
    std::string name_;
    ns::Ref<ns::Object> object_;  // retained for the notification's life
    ns::plist::Dictionary userInfo_;
};

class NSNotificationCenter : public ns::Object {
public:
    using Token = std::uint64_t;
    using Block = std::function<void(NSNotification*)>;

    static NSNotificationCenter* defaultCenter();
    bool init() { return true; }

    // `selector` receives the notification (as its ns::Object* argument).
    void addObserver(ns::Object* observer, ns::SEL_O selector, const std::string& name, ns::Object* object = nullptr);
    // A block observer; remove it with the token.
    Token addObserverForName(const std::string& name, ns::Object* object, Block block);

    void removeObserver(ns::Object* observer);
    void removeObserver(ns::Object* observer, const std::string& name, ns::Object* object = nullptr);
    void removeObserverToken(Token token);

    void postNotification(NSNotification* notification);
    void postNotificationName(const std::string& name, ns::Object* object, ns::plist::Dictionary userInfo = {});

    std::size_t observerCount() const { return entries_.size(); }
    // Drops every observer (tests).
    void removeAllObservers();

private:
    struct Entry {
        Token token = 0;
        ns::Object* observer = nullptr;  // not retained
        ns::SEL_O selector = nullptr;
        Block block;
        std::string name;
        const ns::Object* object = nullptr;  // compared only
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    Token nextToken_ = 1;
};

}  // namespace uikit
