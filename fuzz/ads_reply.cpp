// Ad server replies on arbitrary bytes: the bytes are the reply of an ad
// request of each format (bar, interstitial, sized view). Every download is
// served from memory (the reply for the ad server's endpoint, a small PNG
// for pictures, the bytes again for anything else), so an ad goes through
// its whole load. Whatever the bytes, the ad reports exactly one outcome.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ads/AdWispAd.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispOpener.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace {

class Publisher : public AdWispDelegate {
public:
    ns::Ref<uikit::UIViewController> controller = ns::makeRef<uikit::UIViewController>();
    std::optional<std::string> publisherIdForAd(AdWispView*) override { return std::string("a13e96b2f04d7a5"); }
    uikit::UIViewController* currentViewControllerForAd(AdWispView*) override { return controller.get(); }
};

class Owner : public AdWispAdDelegate {
public:
    int outcomes = 0;
    CGSize adSize() override { return {320, 48}; }
    void adDidLoad(AdWispAd*) override { ++outcomes; }
    void adDidFailToLoad(AdWispAd*) override { ++outcomes; }
    void clickDidSucceed(AdWispAd*, const std::optional<ns::plist::Dictionary>&) override {}
    void clickDidFail(AdWispAd*) override {}
};

// Pages that do nothing: an interstitial's page never loads here.
class SilentPages : public AdWispPages {
public:
    void prepareInterstitial(AdWispOpener*, const std::string&, std::function<void(bool)>) override {}
    void displayInterstitial(AdWispOpener*, const std::string&) override {}
    void promptCall(const std::string&, const std::string&, const std::string&, std::function<void(bool)>) override {}
};

std::vector<std::uint8_t> picture() {
    cg::Image image;
    image.width = 2;
    image.height = 2;
    image.pixels.assign(16, 0x80);
    return cg::encodePNG(image);
}

struct Setup {
    Setup() {
        auto dir = std::filesystem::temp_directory_path() / ("velmora-fuzz-ads-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("VELMORA_HOME", dir.c_str(), 1);
        ns::setProcessClock(ns::ClockKind::Monotonic, std::make_shared<ns::FakeClock>(1.0));
        AdWispPages::setCurrent(&pages);
        png = picture();
    }
    SilentPages pages;
    std::vector<std::uint8_t> png;
    ns::LogCapture quiet;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    std::vector<std::uint8_t> reply(data, data + size);
    AdWispURLDownload::setTransport([&](const std::string& url) -> std::optional<std::vector<std::uint8_t>> {
        if (url.find("/ad_source.php") != std::string::npos) return reply;
        if (url.size() > 4 && url.compare(url.size() - 4, 4, ".png") == 0) return setup.png;
        return reply;
    });
    Publisher publisher;
    for (int format : {AdWispAd::kFormatBar, AdWispAd::kFormatInterstitial, AdWispAd::kFormatView}) {
        ns::AutoreleasePool pool;
        Owner owner;
        auto wrapper = ns::makeRef<AdWispDelegateWrapper>(&publisher, nullptr);
        auto ad = ns::makeRef<AdWispAd>(format);
        ad->setSize(CGSize{1024, 90});
        ad->setDelegate(wrapper.get());
        ad->setAdDelegate(&owner);
        ad->request();
        for (int i = 0; i < 2000 && owner.outcomes == 0; ++i) {
            ns::RunLoop::main().runOnce(0.001);
            ns::RunLoop::main().advance(0.002);
        }
        if (owner.outcomes == 0) std::abort();  // an ad that never settles
        ns::RunLoop::main().advance(0.05);
        if (owner.outcomes != 1) std::abort();  // one outcome per ad
        ad->stop();
    }
    AdWispURLDownload::setTransport({});
    return 0;
}
