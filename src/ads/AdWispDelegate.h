// AdWispDelegate: what a publisher (the game screen) implements to host ads,
// and AdWispDelegateWrapper, the one way the client reaches it.
//
// Two members are required (the publisher id and the view controller that
// landing pages cover). Every other member is optional: its default here
// answers "not implemented" (nullopt), and the wrapper then supplies the
// client's default. The older forms of a few members still work, with one
// deprecation line in the log per call.
//
// The wrapper does not retain the publisher: a publisher detaches with
// setDelegate(nullptr) before it goes. Notifications reach the publisher on
// the main thread only (calls from another thread wait for it).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/plist/Value.h"
#include "platform/uikit/UIKitTypes.h"

namespace uikit {
class UIViewController;
}
class AdWispView;
class AdWispController;

class AdWispDelegate {
public:
    virtual ~AdWispDelegate() = default;
    // Required.
    virtual std::optional<std::string> publisherIdForAd(AdWispView* adView) = 0;
    virtual uikit::UIViewController* currentViewControllerForAd(AdWispView* adView) = 0;

    // Optional notifications: return false when not implemented.
    virtual bool didReceiveAd(AdWispView*) { return false; }
    virtual bool didFailToReceiveAd(AdWispView*) { return false; }
    virtual bool didReceiveRefreshedAd(AdWispView*) { return false; }
    virtual bool didFailToReceiveRefreshedAd(AdWispView*) { return false; }
    virtual bool willPresentFullScreenModalFromAd(AdWispView*) { return false; }
    virtual bool didPresentFullScreenModalFromAd(AdWispView*) { return false; }
    virtual bool willDismissFullScreenModalFromAd(AdWispView*) { return false; }
    virtual bool didDismissFullScreenModalFromAd(AdWispView*) { return false; }
    virtual bool applicationWillTerminateFromAd(AdWispView*) { return false; }
    // Their deprecated forms.
    virtual bool willPresentFullScreenModal() { return false; }
    virtual bool didPresentFullScreenModal() { return false; }
    virtual bool willDismissFullScreenModal() { return false; }
    virtual bool didDismissFullScreenModal() { return false; }
    virtual bool applicationWillTerminateFromAd() { return false; }

    // Optional values: nullopt when not implemented.
    virtual std::optional<uikit::UIColor> adBackgroundColorForAd(AdWispView*) { return std::nullopt; }
    virtual std::optional<uikit::UIColor> primaryTextColorForAd(AdWispView*) { return std::nullopt; }
    virtual std::optional<uikit::UIColor> secondaryTextColorForAd(AdWispView*) { return std::nullopt; }
    virtual std::optional<uikit::UIColor> adBackgroundColor() { return std::nullopt; }
    virtual std::optional<uikit::UIColor> primaryTextColor() { return std::nullopt; }
    virtual std::optional<uikit::UIColor> secondaryTextColor() { return std::nullopt; }
    virtual std::optional<std::vector<std::string>> testDevices() { return std::nullopt; }
    virtual std::optional<std::string> testAdActionForAd(AdWispView*) { return std::nullopt; }
    virtual std::optional<std::string> testAdAction() { return std::nullopt; }
    virtual std::optional<std::string> searchString() { return std::nullopt; }
    virtual std::optional<std::string> keywords() { return std::nullopt; }
    virtual std::optional<std::string> gender() { return std::nullopt; }
    // Seconds since 1970.
    virtual std::optional<double> dateOfBirth() { return std::nullopt; }
    virtual std::optional<std::string> areaCode() { return std::nullopt; }
    virtual std::optional<std::string> postalCode() { return std::nullopt; }
    virtual std::optional<double> locationLatitude() { return std::nullopt; }
    virtual std::optional<double> locationLongitude() { return std::nullopt; }
    virtual std::optional<double> locationTimestamp() { return std::nullopt; }
    // Deprecated forms of the required members.
    virtual std::optional<std::string> publisherId() { return std::nullopt; }
    virtual std::optional<uikit::UIViewController*> currentViewController() { return std::nullopt; }
    // Not part of the protocol: a publisher that has it names the ad request endpoint.
    virtual std::optional<std::string> adserverEndpoint() { return std::nullopt; }
};

class AdWispDelegateWrapper : public ns::Object {
public:
    bool initWithPublisherDelegate(AdWispDelegate* delegate, AdWispView* adView);
    bool init(AdWispDelegate* delegate, AdWispView* adView) { return initWithPublisherDelegate(delegate, adView); }

    AdWispDelegate* delegate() const { return delegate_; }
    void setDelegate(AdWispDelegate* delegate) { delegate_ = delegate; }
    AdWispView* adView() const { return adView_; }
    void setAdView(AdWispView* view) { adView_ = view; }

    void didReceiveAd();
    void didFailToReceiveAd();
    void didReceiveRefreshedAd();
    void didFailToReceiveRefreshedAd();
    void willPresentFullScreenModal();
    void didPresentFullScreenModal();
    void willDismissFullScreenModal();
    void didDismissFullScreenModal();
    void applicationWillTerminate();

    std::string publisherId();
    uikit::UIViewController* currentViewController();
    uikit::UIColor adBackgroundColor();
    uikit::UIColor primaryTextColor();
    uikit::UIColor secondaryTextColor();
    std::vector<std::string> testDevices();
    std::optional<std::string> testAdAction();
    std::optional<std::string> searchString();
    std::optional<std::string> keywords();
    std::optional<std::string> gender();
    std::optional<std::string> areaCode();
    std::optional<std::string> postalCode();
    std::optional<std::string> dateOfBirthString();
    std::optional<std::string> locationString();
    std::optional<std::string> locationTimestampString();
    // In this order, values that are present only: "d[coord]" (and then
    // "d[coord_timestamp]"), "d[pc]", "d[ac]", "d[gender]", "d[dob]".
    std::vector<std::pair<std::string, std::string>> userDemographicInfo();
    std::string adserverEndpoint();

    ~AdWispDelegateWrapper() override;

private:
    // Runs `call` on the main thread (waiting when called elsewhere), the
    // wrapper kept alive to the end of the run-loop turn.
    void onMain(const std::function<void()>& call);
    void fullScreen(bool (AdWispDelegate::*current)(AdWispView*), bool (AdWispDelegate::*old)(),
                    const std::string& deprecation);
    AdWispDelegate* delegate_ = nullptr;  // not retained
    AdWispView* adView_ = nullptr;        // not retained
};
