// The "movie" click action on arbitrary bytes: the bytes are read as JSON
// and, when they make a dictionary, become the parameters of a "movie"
// opener (pictures "$", "buttons", "splash_duration", "mc", "msm", ...).
// Pictures are served from memory (a small PNG for names ending in ".png",
// the bytes themselves for anything else), films fail at once (GStreamer
// has no plugins here) and other pages only record. The page is built,
// its buttons pressed, then stopped: whatever the parameters, nothing
// throws, and every page has closed when the loop has run on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AdsFuzzHome.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispModal.h"
#include "ads/AdWispOpener.h"
#include "ads/AdWispVideo.h"
#include "kova/KJSONDeserializer.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/webkit/FakeWebEngine.h"
#include "platform/webkit/UIWebView.h"

namespace {

class Publisher : public AdWispDelegate {
public:
    std::optional<std::string> publisherIdForAd(AdWispView*) override { return std::string("a13e96b2f04d7a5"); }
    uikit::UIViewController* currentViewControllerForAd(AdWispView*) override { return nullptr; }
};

class SilentPages : public AdWispPages {
public:
    void prepareInterstitial(AdWispOpener*, const std::string&, std::function<void(bool)>) override {}
    void displayInterstitial(AdWispOpener*, const std::string&) override {}
    void promptCall(const std::string&, const std::string&, const std::string&, std::function<void(bool)>) override {}
};

struct Setup {
    Setup() {
        adsFuzzHome("movie");
        ns::setProcessClock(ns::ClockKind::Monotonic, std::make_shared<ns::FakeClock>(1.0));
        AdWispPages::setCurrent(&pages);
        // The buttons' web pages load on the scripted engine.
        uikit::UIWebView::setEngineFactory([] { return std::make_unique<web::FakeWebEngine>(); });
        window = ns::adopt(ns::make<uikit::UIWindow>(uikit::UIScreen::mainScreen()->bounds()));
        window->makeKeyAndVisible();
        cg::Image image;
        image.width = 4;
        image.height = 4;
        image.pixels.assign(64, 0x80);
        png = cg::encodePNG(image);
    }
    SilentPages pages;
    ns::Ref<uikit::UIWindow> window;
    std::vector<std::uint8_t> png;
    ns::LogCapture quiet;
};

void run(double seconds) {
    for (int i = 0; i < int(seconds * 50); ++i) {
        ns::RunLoop::main().runOnce(0);
        ns::RunLoop::main().advance(0.02);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    auto parameters = KJSONDeserializer().deserializeAsDictionary(std::span<const std::uint8_t>(data, size));
    if (!parameters) return 0;
    (*parameters)["a"] = ns::plist::Value(std::string("movie"));
    if (!parameters->contains("u")) (*parameters)["u"] = ns::plist::Value(std::string("http://127.0.0.1:9/film.webm"));
    // Downloads started by the buttons' actions may still run after this
    // input: the transport owns what it serves.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    AdWispURLDownload::setTransport(
        [bytes, png = setup.png](const std::string& url) -> std::optional<std::vector<std::uint8_t>> {
            if (url.size() > 4 && url.compare(url.size() - 4, 4, ".png") == 0) return png;
            return *bytes;
        });
    {
        ns::AutoreleasePool pool;
        Publisher publisher;
        auto wrapper = ns::makeRef<AdWispDelegateWrapper>(&publisher, nullptr);
        auto opener = ns::adopt(ns::makeWith<AdWispOpener>(
            [&](AdWispOpener* o) { return o->initWithDictionary(*parameters, wrapper.get()); }));
        if (opener) {
            opener->open();
            // The pictures come from memory, on the downloads' threads.
            for (int i = 0; i < 2000 && opener->loadingAssets(); ++i) ns::RunLoop::main().runOnce(0.001);
            if (opener->loadingAssets()) std::abort();  // pictures that never end
            run(1);
            if (AdWispVideoViewController* page = opener->videoController()) {
                ns::Ref<AdWispVideoViewController> hold(page);
                for (const auto& button : page->info()->overlayButtons) button->buttonPressed();
                page->stop();
                run(2);
                if (page->isOpen()) std::abort();  // a stopped page stays up
            }
            // Pages the buttons opened close again.
            for (int i = 0; i < 10 && AdWispModalViewController::onScreenModalViewController(); ++i) {
                AdWispModalViewController::onScreenModalViewController()->relinquishScreen();
                run(1.2);
            }
        }
        opener = nullptr;
        run(1);
    }
    // The transport stays: a download still running must never reach the network.
    if (AdWispModalViewController::livePageCount() != 0) std::abort();  // a page kept alive
    return 0;
}
