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

#include "ads/AdWispOpener.h"

// Landing pages that only record; interstitial pages are ready when told.
class RecordingPages : public AdWispPages {
public:
    struct Shown {
        Kind kind;
        std::string url;
    };
    std::vector<Shown> shown;
    std::vector<std::string> interstitialsShown;
    std::vector<std::function<void(bool)>> pendingReady;
    std::vector<std::string> prompts;
    std::optional<bool> promptAnswer;  // nullopt: leave the prompt unanswered

    RecordingPages() { AdWispPages::setCurrent(this); }
    ~RecordingPages() override { AdWispPages::setCurrent(nullptr); }

    void display(Kind kind, AdWispOpener*, const std::string& url) override { shown.push_back({kind, url}); }
    void prepareInterstitial(AdWispOpener*, const std::string&, std::function<void(bool)> ready) override {
        pendingReady.push_back(std::move(ready));
    }
    void displayInterstitial(AdWispOpener*, const std::string& url) override { interstitialsShown.push_back(url); }
    void promptCall(const std::string& title, const std::string& cancel, const std::string& call,
                    std::function<void(bool)> answer) override {
        prompts.push_back(title + "|" + cancel + "|" + call);
        if (promptAnswer) answer(*promptAnswer);
    }
    void finishPages(bool ok = true) {
        auto pending = std::move(pendingReady);
        pendingReady.clear();
        for (auto& ready : pending) ready(ok);
    }
};
