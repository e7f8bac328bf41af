// Flex ad markup on arbitrary bytes: the bytes are read as JSON and, when
// they make a dictionary, built into a flex ad. Downloads are served from
// memory (a small PNG for names ending in ".png", the bytes themselves for
// anything else), films fail at once (GStreamer has no plugins here) and
// web pages ("wv") run on the scripted page engine; nothing is drawn. Whatever the markup, the builder
// throws nothing, stays within its bounds and reports exactly one outcome.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AdsFuzzHome.h"
#include "ads/AdWispFlexAd.h"
#include "ads/AdWispFlexAdViews.h"
#include "ads/AdWispURLDownload.h"
#include "platform/webkit/FakeWebEngine.h"
#include "platform/webkit/UIWebView.h"
#include "kova/KJSONDeserializer.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace {

class Owner : public AdWispFlexAdDelegate {
public:
    int outcomes = 0;
    void flexAdDidLoad(AdWispFlexAd*) override { ++outcomes; }
    void flexAdDidFailLoad(AdWispFlexAd*) override { ++outcomes; }
};

struct Setup {
    Setup() {
        adsFuzzHome("flex");
        uikit::UIWebView::setEngineFactory([] { return std::make_unique<web::FakeWebEngine>(); });
        ns::setProcessClock(ns::ClockKind::Monotonic, std::make_shared<ns::FakeClock>(1.0));
        cg::Image image;
        image.width = 2;
        image.height = 2;
        image.pixels.assign(16, 0x80);
        png = cg::encodePNG(image);
    }
    std::vector<std::uint8_t> png;
    ns::LogCapture quiet;
};

std::size_t countViews(const uikit::UIView* v) {
    std::size_t n = 0;
    for (const auto& s : v->subviews()) n += 1 + countViews(s.get());
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    auto markup = KJSONDeserializer().deserializeAsDictionary(std::span<const std::uint8_t>(data, size));
    if (!markup) return 0;
    std::vector<std::uint8_t> bytes(data, data + size);
    AdWispURLDownload::setTransport([&](const std::string& url) -> std::optional<std::vector<std::uint8_t>> {
        if (url.size() > 4 && url.compare(url.size() - 4, 4, ".png") == 0) return setup.png;
        return bytes;
    });
    {
        ns::AutoreleasePool pool;
        Owner owner;
        auto flex = ns::adopt(ns::makeWith<AdWispFlexAd>(
            [&](AdWispFlexAd* f) { return f->initWithDictionary(*markup, &owner, nullptr, CGRectMake(0, 0, 320, 48)); }));
        if (!flex) std::abort();
        if (countViews(flex->containerView()) > std::size_t(AdWispFlexAd::kMaxViews)) std::abort();
        for (int i = 0; i < 2000 && owner.outcomes == 0; ++i) {  // 12 s: a page's 10-second wait ends
            ns::RunLoop::main().runOnce(0.001);
            ns::RunLoop::main().advance(0.006);
        }
        if (owner.outcomes == 0) std::abort();  // a flex ad that never settles
        for (int i = 0; i < 20; ++i) {
            ns::RunLoop::main().runOnce(0.001);
            ns::RunLoop::main().advance(0.01);
        }
        if (owner.outcomes != 1) std::abort();  // one outcome per flex ad
        flex->kill();
    }
    AdWispURLDownload::setTransport({});
    return 0;
}
