// A landing page's "adwisp:" commands and links on arbitrary bytes: the
// first line is the URL the page navigates to, the rest what the page's
// script evaluation yields (the opener text of "open"). The page runs on
// the scripted engine behind a real ad web view; downloads are served from
// memory and the system open records nothing. Whatever the bytes, nothing
// throws, no command or "file:" address is ever loaded, and every page an
// opener shows can be closed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AdsFuzzHome.h"
#include "ads/AdWispDelegate.h"
#include "ads/AdWispModal.h"
#include "ads/AdWispOpener.h"
#include "ads/AdWispURLDownload.h"
#include "ads/AdWispWebView.h"
#include "kova/KOVAURLOpener.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/webkit/FakeWebEngine.h"

namespace {

class Publisher : public AdWispDelegate {
public:
    std::optional<std::string> publisherIdForAd(AdWispView*) override { return std::string("a13e96b2f04d7a5"); }
    uikit::UIViewController* currentViewControllerForAd(AdWispView*) override { return nullptr; }
};

struct Setup {
    Setup() {
        adsFuzzHome("page");
        uikit::UIWebView::setEngineFactory([] { return std::make_unique<web::FakeWebEngine>(); });
        ns::setProcessClock(ns::ClockKind::Monotonic, std::make_shared<ns::FakeClock>(1.0));
        KOVAURLOpener::setOpener([](const std::string&) { return true; });
        AdWispURLDownload::setTransport(
            [](const std::string&) -> std::optional<std::vector<std::uint8_t>> { return std::vector<std::uint8_t>{}; });
        wrapper = ns::makeRef<AdWispDelegateWrapper>(&publisher, nullptr);
    }
    Publisher publisher;
    ns::Ref<AdWispDelegateWrapper> wrapper;
    ns::LogCapture quiet;
};

void run(double seconds) {
    for (double t = 0; t < seconds; t += 0.01) {
        ns::RunLoop::main().runOnce(0);
        ns::RunLoop::main().advance(0.01);
    }
}

bool startsWith(const std::string& s, const char* prefix) {
    std::string lower;
    for (char c : s.substr(0, std::char_traits<char>::length(prefix)))
        lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return lower == prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    setup.quiet.clear();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto eol = input.find('\n');
    const std::string url = input.substr(0, eol);
    const std::string result = eol == std::string::npos ? std::string() : input.substr(eol + 1);
    {
        ns::AutoreleasePool pool;
        auto view = ns::adopt(ns::make<AdWispWebView>(CGRectMake(0, 0, 480, 320)));
        view->setPubDelegate(setup.wrapper.get());
        auto& engine = dynamic_cast<web::FakeWebEngine&>(view->engine());
        // Whatever the page is asked to evaluate yields the rest of the input.
        if (auto command = AdWispWebView::commandFromURL(url)) {
            auto vars = command->query.find("vars");
            if (vars != command->query.end()) engine.scriptResult(vars->second, result);
        }
        engine.pageNavigates(url);
        engine.pageNavigates(url);  // a repeat reuses what the first made
        run(0.1);
        // An opener's downloads (a film's pictures, a store redirect) end on
        // their own threads; the page they lead to shows after them.
        for (int i = 0; i < 2000 && AdWispOpener::activeDownloadCount() > 0; ++i) ns::RunLoop::main().runOnce(0.001);
        if (AdWispOpener::activeDownloadCount() > 0) std::abort();  // downloads that never end
        run(1.0);  // past every page's opening animation
        for (const auto& load : engine.loads())
            if (startsWith(load, "adwisp:") || startsWith(load, "file:")) std::abort();
        for (int i = 0; i < 10 && AdWispModalViewController::onScreenModalViewController(); ++i) {
            AdWispModalViewController::onScreenModalViewController()->relinquishScreen();
            run(1.2);
        }
        run(0.2);
        view->removeFromSuperview();
    }
    run(0.05);
    if (AdWispModalViewController::onScreenModalViewController()) std::abort();
    if (AdWispModalViewController::livePageCount() != 0) std::abort();  // a page kept alive
    return 0;
}
