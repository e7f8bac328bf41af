/*
 * Every call from the ad client to the publisher goes through the wrapper. Notifications run on
 * the main thread and do nothing when no publisher is attached. Queries try the per-view form
 * first, then the deprecated form with a log line, then a built-in default. The demographic
 * getters turn the publisher's raw numbers into text, and userDemographicInfo gathers that text as
 * request parameters.
 */
#include "ads/AdWispDelegate.h"

#include <cmath>
#include <ctime>

#include "ads/AdWispConfig.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace {
// The first number of a version text ("4.3" → 4.3); 0 when there is none.
double versionNumber(const std::string& version) {
    // std::stod reads only the leading number, so "4.3.1" gives 4.3; its invalid_argument or
    // out_of_range exception becomes 0.
    try {
        return std::stod(version);
    } catch (const std::exception&) {
        return 0;
    }
}

// Builds the deprecation line that names the old member and the per-view member that replaces it.
std::string deprecated(const std::string& name, const std::string& replacement) {
    return ns::format(
        "<AdWisp> The delegate method %@ has been replaced by %@:(AdWispView *)adView.  Please update "
        "your code.",
        name, replacement);
}
}  // namespace

bool AdWispDelegateWrapper::initWithPublisherDelegate(AdWispDelegate* delegate, AdWispView* adView) {
    delegate_ = delegate;
    adView_ = adView;
    return true;
}

AdWispDelegateWrapper::~AdWispDelegateWrapper() {
    delegate_ = nullptr;
    adView_ = nullptr;
}

void AdWispDelegateWrapper::onMain(const std::function<void()>& call) {
    if (ns::isMainThread()) {
        // On the main thread the call runs at once; the retain/autorelease pair keeps the wrapper
        // alive until the pool drains, even if the call lets go of it.
        retain()->autorelease();
        call();
        return;
    }
    // Off the main thread the caller blocks until the main run loop has run the call, so the
    // by-reference capture stays valid, while the Ref keeps the wrapper alive.
    ns::Ref<AdWispDelegateWrapper> keep(this);
    ns::RunLoop::main().performAndWait([&] { call(); });
}

void AdWispDelegateWrapper::didReceiveAd() {
    onMain([this] {
        // delegate_ is read on the main thread when the call runs, so a publisher that detached
        // before then is not reached.
        if (delegate_) delegate_->didReceiveAd(adView_);
    });
}
void AdWispDelegateWrapper::didFailToReceiveAd() {
    onMain([this] {
        if (delegate_) delegate_->didFailToReceiveAd(adView_);
    });
}
void AdWispDelegateWrapper::didReceiveRefreshedAd() {
    onMain([this] {
        if (delegate_) delegate_->didReceiveRefreshedAd(adView_);
    });
}
void AdWispDelegateWrapper::didFailToReceiveRefreshedAd() {
    onMain([this] {
        if (delegate_) delegate_->didFailToReceiveRefreshedAd(adView_);
    });
}

void AdWispDelegateWrapper::fullScreen(bool (AdWispDelegate::*current)(AdWispView*), bool (AdWispDelegate::*old)(),
                                       const std::string& deprecation) {
    // The per-view form is asked first, and a true answer ends the call. Otherwise the old form is
    // tried, and the deprecation line is logged only if that form answers true.
    onMain([&] {
        if (!delegate_) return;
        if ((delegate_->*current)(adView_)) return;
        if ((delegate_->*old)()) ns::Log("%@", deprecation);
    });
}

void AdWispDelegateWrapper::willPresentFullScreenModal() {
    fullScreen(&AdWispDelegate::willPresentFullScreenModalFromAd, &AdWispDelegate::willPresentFullScreenModal,
               deprecated("willPresentFullScreenModal", "willPresentFullScreenModalFromAd"));
}
void AdWispDelegateWrapper::didPresentFullScreenModal() {
    fullScreen(&AdWispDelegate::didPresentFullScreenModalFromAd, &AdWispDelegate::didPresentFullScreenModal,
               deprecated("didPresentFullScreenModal", "didPresentFullScreenModalFromAd"));
}
void AdWispDelegateWrapper::willDismissFullScreenModal() {
    fullScreen(&AdWispDelegate::willDismissFullScreenModalFromAd, &AdWispDelegate::willDismissFullScreenModal,
               deprecated("willDismissFullScreenModal", "willDismissFullScreenModalFromAd"));
}
void AdWispDelegateWrapper::didDismissFullScreenModal() {
    fullScreen(&AdWispDelegate::didDismissFullScreenModalFromAd, &AdWispDelegate::didDismissFullScreenModal,
               deprecated("didDismissFullScreenModal", "didDismissFullScreenModalFromAd"));
}
void AdWispDelegateWrapper::applicationWillTerminate() {
    fullScreen(&AdWispDelegate::applicationWillTerminateFromAd,
               static_cast<bool (AdWispDelegate::*)()>(&AdWispDelegate::applicationWillTerminateFromAd),
               deprecated("applicationWillTerminateFromAd", "applicationWillTerminateFromAd"));
}

std::string AdWispDelegateWrapper::publisherId() {
    if (!delegate_) {
        ns::Log("<AdWisp> Must implement required method -publisherIdForAd:(AdWispView *)adView in your delegate.");
        return {};
    }
    // The per-view form wins; the deprecated form is consulted only when it returns nullopt, and
    // using that form costs a log line.
    if (auto id = delegate_->publisherIdForAd(adView_)) return *id;
    if (auto id = delegate_->publisherId()) {
        ns::Log(
            "<AdWisp> -publisherId has been deprecated and can be deleted from your code.  "
            "-publisherIdForAd:(AdWispView *)adView is used instead.");
        return *id;
    }
    // Neither form answered, so the required-method message is logged and an empty id is returned.
    ns::Log("<AdWisp> Must implement required method -publisherIdForAd:(AdWispView *)adView in your delegate.");
    return {};
}

uikit::UIViewController* AdWispDelegateWrapper::currentViewController() {
    // A system version below 3.0, or a version text that does not parse (0), gets no view
    // controller, and the publisher is not asked.
    if (versionNumber(ns::device::systemVersion()) < 3.0) return nullptr;
    if (!delegate_) {
        ns::Log(
            "<AdWisp> Must implement required method -currentViewControllerForAd:(AdWispView *)adView in your "
            "delegate.");
        return nullptr;
    }
    if (auto* vc = delegate_->currentViewControllerForAd(adView_)) return vc;
    // A present optional means the deprecated member is implemented, even if the pointer inside it
    // is null.
    if (auto vc = delegate_->currentViewController()) {
        ns::Log(
            "<AdWisp> -currentViewController has been deprecated and can be deleted from your code.  "
            "-currentViewControllerForAd:(AdWispView *)adView is used instead.");
        return *vc;
    }
    ns::Log(
        "<AdWisp> Must implement required method -currentViewControllerForAd:(AdWispView *)adView in your "
        "delegate.");
    return nullptr;
}

uikit::UIColor AdWispDelegateWrapper::adBackgroundColor() {
    if (delegate_) {
        if (auto c = delegate_->adBackgroundColorForAd(adView_)) return *c;
        if (auto c = delegate_->adBackgroundColor()) {
            ns::Log("%@", deprecated("adBackgroundColor", "adBackgroundColorForAd"));
            return *c;
        }
    }
    // The client's own background colour, used when the publisher gives neither form.
    return uikit::UIColor::colorWithRed(0.443f, 0.514f, 0.631f, 1.0f);
}

uikit::UIColor AdWispDelegateWrapper::primaryTextColor() {
    if (delegate_) {
        if (auto c = delegate_->primaryTextColorForAd(adView_)) return *c;
        if (auto c = delegate_->primaryTextColor()) {
            ns::Log("%@", deprecated("primaryTextColor", "primaryTextColorForAd"));
            return *c;
        }
    }
    return uikit::UIColor::whiteColor();
}

uikit::UIColor AdWispDelegateWrapper::secondaryTextColor() {
    if (delegate_) {
        if (auto c = delegate_->secondaryTextColorForAd(adView_)) return *c;
        if (auto c = delegate_->secondaryTextColor()) {
            ns::Log("%@", deprecated("secondaryTextColor", "secondaryTextColorForAd"));
            return *c;
        }
    }
    // Falls back through primaryTextColor, which ends at white, so the secondary colour follows
    // the primary unless it is set separately.
    return primaryTextColor();
}

std::vector<std::string> AdWispDelegateWrapper::testDevices() {
    if (!delegate_) return {};
    return delegate_->testDevices().value_or(std::vector<std::string>{});
}

std::optional<std::string> AdWispDelegateWrapper::testAdAction() {
    if (!delegate_) return std::nullopt;
    // The older form is asked here with no deprecation line.
    if (auto a = delegate_->testAdActionForAd(adView_)) return a;
    return delegate_->testAdAction();
}

std::optional<std::string> AdWispDelegateWrapper::searchString() {
    return delegate_ ? delegate_->searchString() : std::nullopt;
}
std::optional<std::string> AdWispDelegateWrapper::keywords() {
    return delegate_ ? delegate_->keywords() : std::nullopt;
}
std::optional<std::string> AdWispDelegateWrapper::gender() { return delegate_ ? delegate_->gender() : std::nullopt; }
std::optional<std::string> AdWispDelegateWrapper::areaCode() {
    return delegate_ ? delegate_->areaCode() : std::nullopt;
}
std::optional<std::string> AdWispDelegateWrapper::postalCode() {
    return delegate_ ? delegate_->postalCode() : std::nullopt;
}

std::optional<std::string> AdWispDelegateWrapper::dateOfBirthString() {
    if (!delegate_) return std::nullopt;
    auto dob = delegate_->dateOfBirth();
    if (!dob || !std::isfinite(*dob)) return std::nullopt;
    // Fractions of a second are dropped and the date is taken in the device's local zone: 86400.5
    // gives "19700102" in a UTC zone.
    std::time_t t = static_cast<std::time_t>(std::floor(*dob));
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::nullopt;
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return std::string(text);
}

std::optional<std::string> AdWispDelegateWrapper::locationTimestampString() {
    if (!delegate_) return std::nullopt;
    auto t = delegate_->locationTimestamp();
    // A missing or non-finite timestamp is left out rather than formatted.
    if (!t || !std::isfinite(*t)) return std::nullopt;
    return ns::format("%f", *t);
}

std::optional<std::string> AdWispDelegateWrapper::locationString() {
    if (!delegate_) return std::nullopt;
    auto lat = delegate_->locationLatitude(), lon = delegate_->locationLongitude();
    if (!lat || !lon || !std::isfinite(*lat) || !std::isfinite(*lon)) return std::nullopt;
    // A point within 0.001 degrees of 0,0 on both axes counts as having no fix and is not sent.
    if (std::fabs(*lat) <= 0.001 && std::fabs(*lon) <= 0.001) return std::nullopt;
    return ns::format("%f,%f", *lat, *lon);
}

std::vector<std::pair<std::string, std::string>> AdWispDelegateWrapper::userDemographicInfo() {
    std::vector<std::pair<std::string, std::string>> info;
    if (auto coord = locationString()) {
        info.emplace_back("d[coord]", *coord);
        // The timestamp goes out only together with a coordinate; on its own it is dropped.
        if (auto t = locationTimestampString()) info.emplace_back("d[coord_timestamp]", *t);
    }
    if (auto v = postalCode()) info.emplace_back("d[pc]", *v);
    if (auto v = areaCode()) info.emplace_back("d[ac]", *v);
    if (auto v = gender()) info.emplace_back("d[gender]", *v);
    if (auto v = dateOfBirthString()) info.emplace_back("d[dob]", *v);
    return info;
}

std::string AdWispDelegateWrapper::adserverEndpoint() {
    // A publisher's own endpoint overrides the configured ad server plus "/ad_source.php".
    if (delegate_)
        if (auto e = delegate_->adserverEndpoint()) return *e;
    return AdWispConfig::current().adServer + "/ad_source.php";
}
