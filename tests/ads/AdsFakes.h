// A publisher delegate and an ad owner that record what reaches them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ads/AdWispAd.h"
#include "ads/AdWispDelegate.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

class TestPublisher : public AdWispDelegate {
public:
    ns::Ref<uikit::UIViewController> controller = ns::makeRef<uikit::UIViewController>();
    bool giveController = true;
    std::vector<std::string> heard;
    std::optional<std::vector<std::string>> devices;
    std::optional<std::string> endpoint;

    std::optional<std::string> publisherIdForAd(AdWispView*) override { return std::string("a13e96b2f04d7a5"); }
    uikit::UIViewController* currentViewControllerForAd(AdWispView*) override {
        return giveController ? controller.get() : nullptr;
    }
    bool didReceiveAd(AdWispView*) override { return note("didReceiveAd"); }
    bool didFailToReceiveAd(AdWispView*) override { return note("didFailToReceiveAd"); }
    bool didReceiveRefreshedAd(AdWispView*) override { return note("didReceiveRefreshedAd"); }
    bool didFailToReceiveRefreshedAd(AdWispView*) override { return note("didFailToReceiveRefreshedAd"); }
    bool applicationWillTerminateFromAd(AdWispView*) override { return note("applicationWillTerminate"); }
    std::optional<std::vector<std::string>> testDevices() override { return devices; }
    std::optional<std::string> adserverEndpoint() override { return endpoint; }

    int count(const std::string& what) const { return static_cast<int>(std::count(heard.begin(), heard.end(), what)); }

private:
    bool note(const std::string& what) {
        heard.push_back(what);
        return true;
    }
};

class RecordingOwner : public AdWispAdDelegate {
public:
    CGSize size{320, 48};
    int loads = 0, fails = 0, clickSuccesses = 0, clickFailures = 0;
    std::optional<ns::plist::Dictionary> lastResponse;

    CGSize adSize() override { return size; }
    void adDidLoad(AdWispAd*) override { ++loads; }
    void adDidFailToLoad(AdWispAd*) override { ++fails; }
    void clickDidSucceed(AdWispAd*, const std::optional<ns::plist::Dictionary>& response) override {
        ++clickSuccesses;
        lastResponse = response;
    }
    void clickDidFail(AdWispAd*) override { ++clickFailures; }
    int outcomes() const { return loads + fails; }
};
