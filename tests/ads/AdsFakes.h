// A publisher delegate and an ad owner that record what reaches them.
#pragma once

#include <functional>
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

// A publisher that also records the full-screen reports it hears.
class FullScreenPublisher : public TestPublisher {
public:
    bool willPresentFullScreenModalFromAd(AdWispView*) override { return hear("willPresent"); }
    bool didPresentFullScreenModalFromAd(AdWispView*) override { return hear("didPresent"); }
    bool willDismissFullScreenModalFromAd(AdWispView*) override { return hear("willDismiss"); }
    bool didDismissFullScreenModalFromAd(AdWispView*) override { return hear("didDismiss"); }

private:
    bool hear(const std::string& what) {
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
#include "ads/AdWispSingleAdView.h"
#include "ads/AdWispView.h"
#include "AdsTestSupport.h"

// Runs the main loop until the slot shows its first ad's view (its subview
// tagged 1); null when none came.
inline AdWispSingleAdView* waitForAdView(AdWispView* slot) {
    AdWispSingleAdView* view = nullptr;
    runMainUntil([&] {
        for (const auto& v : slot->subviews())
            if (v->tag() == 1) view = dynamic_cast<AdWispSingleAdView*>(v.get());
        return view != nullptr;
    });
    return view;
}

// The page seam as a recorder: interstitial pages are ready when told, call
// prompts are noted (and answered when told). `Shown` describes a landing
// page an opener made (pagesOf below).
class RecordingPages : public AdWispPages {
public:
    enum class Kind { Browser, FullScreen, Canvas };
    struct Shown {
        Kind kind;
        std::string url;
    };
    std::vector<std::string> interstitialsShown;
    std::vector<std::function<void(bool)>> pendingReady;
    std::vector<std::string> prompts;
    std::optional<bool> promptAnswer;  // nullopt: leave the prompt unanswered

    RecordingPages() { AdWispPages::setCurrent(this); }
    ~RecordingPages() override { AdWispPages::setCurrent(nullptr); }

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

#include "ads/AdWispLandingPages.h"
#include "platform/webkit/FakeWebEngine.h"

// The landing pages an opener made: the kind and the address each was asked
// to show.
inline std::vector<RecordingPages::Shown> pagesOf(AdWispOpener* opener) {
    std::vector<RecordingPages::Shown> out;
    if (!opener) return out;
    auto strip = [](std::string url, const std::string& suffix) {
        if (url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
            url.erase(url.size() - suffix.size());
        return url;
    };
    for (const auto& page : opener->controllers()) {
        if (auto* canvas = dynamic_cast<AdWispCanvasController*>(page.get()))
            out.push_back({RecordingPages::Kind::Canvas, strip(canvas->canvasUrl(), "#sdk")});
        else if (auto* browser = dynamic_cast<AdWispBrowserController*>(page.get()))
            out.push_back({RecordingPages::Kind::Browser, browser->webView()->request().url});
        else if (auto* web = dynamic_cast<AdWispWebViewController*>(page.get()))
            out.push_back({RecordingPages::Kind::FullScreen, strip(web->webView()->request().url, "#sdk_close")});
    }
    return out;
}

// The page of `engine` navigates by itself; returns once the engine's
// delegate has answered and what the answer posted (pages come up after the
// decision) has run.
inline void navigatePage(web::FakeWebEngine& engine, const std::string& url,
                         web::NavigationType type = web::NavigationType::LinkClicked) {
    const std::size_t asked = engine.asked().size();
    engine.pageNavigates(url, type);
    EXPECT_TRUE(runMainUntil([&] { return engine.asked().size() > asked; })) << url;
    ns::RunLoop::main().runUntilIdle();
}

// Closes every landing page on screen, letting `advance` run the closing.
inline void closeLandingPages(const std::function<void(double)>& advance) {
    for (int i = 0; i < 10 && AdWispModalViewController::onScreenModalViewController(); ++i) {
        AdWispModalViewController::onScreenModalViewController()->relinquishScreen();
        advance(1.5);
    }
    advance(0.1);
}
