// The two-step bootstrap over the scripted page engine: the bundles page's
// token, the signed launch page, its verification, and the error page.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewAnimation.h"
#include "platform/webkit/FakeWebEngine.h"
#include "promo/PTResources.h"
#include "promo/client/PTBootstrap.h"

namespace {

// (The page text goes through json_encode: the apostrophe is escaped.)
const char* kError = "reach Portalis. Please try again with an active internet connection.";

class PromoBootstrap : public ::testing::Test {
public:
    void SetUp() override {
        char dir[] = "/tmp/velmora-promo-boot-XXXXXX";
        home_ = ::mkdtemp(dir);
        ::setenv("VELMORA_HOME", home_.c_str(), 1);
        PTResources::setAPIBaseURLForTesting("http://127.0.0.1:9/api/v2");
        pool_ = std::make_unique<ns::AutoreleasePool>();
        enginesMade_ = 0;
        newPages_.clear();
        uikit::UIWebView::setEngineFactory([this] {
            auto e = std::make_unique<web::FakeWebEngine>();
            for (const auto& [url, page] : newPages_) e->script(url, page);
            engine_ = e.get();
            ++enginesMade_;
            return e;
        });
        view_ = ns::adopt(ns::make<PTWebView>());
        data_ = std::make_shared<PTOperationData>("Qm4_tRw7-Lp2KxZe9VbN3s", false);
        view_->setData(data_);
        view_->webView()->engine();  // made now, to be scripted
        engine_->scriptResult("window.bundleToken", "0");
        queue_ = std::make_unique<PTOperationQueue>("bootstrap");
    }
    void TearDown() override {
        queue_.reset();
        view_ = nullptr;
        uikit::AnimationEngine::reset();
        uikit::UIWebView::setEngineFactory(nullptr);
        uikit::UIApplication::resetSharedApplication();
        ns::RunLoop::main().discardAll();
        pool_.reset();
        PTResources::setAPIBaseURLForTesting(std::nullopt);
        ::unsetenv("VELMORA_HOME");
        std::filesystem::remove_all(home_);
    }
    template <class F> bool pumpUntil(F done, double seconds = 120) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ns::RunLoop::main().runOnce(0.002);
        }
        return true;
    }
    // Runs the bundles page, then starts the launch; returns the launch operation.
    std::shared_ptr<PTBootstrapOperation> startBootstrap() {
        auto stat = std::make_shared<PTStaticHtmlOperation>(view_.get());
        auto boot = std::make_shared<PTBootstrapOperation>(view_.get());
        boot->addDependency(stat);
        queue_->addOperation(stat);
        queue_->addOperation(boot);
        EXPECT_TRUE(pumpUntil([&] { return engine_->loads().size() >= 2; }));
        return boot;
    }
    // The page dispatches a command with the current chain value.
    void pageDispatches(const std::string& path, const std::string& params = "") {
        auto d = view_->dispatcher();
        engine_->pageNavigates("portalis+sdk://dispatch" + path + "?_client_hash=" + d->hashAt(d->counter()) + params);
        ns::RunLoop::main().runUntilIdle();
    }
    bool evaluatedContains(const std::string& text) const {
        for (const auto& s : engine_->evaluated())
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    // The launch failed: the error page went into a new page (a new web
    // view, its own engine) that loaded empty before the error page's
    // script ran in it.
    void expectErrorPageInAPageOfItsOwn(const std::string& label) {
        EXPECT_EQ(enginesMade_, 2) << label;
        EXPECT_EQ(engine_->loads(), std::vector<std::string>{"about:blank"}) << label;
        EXPECT_TRUE(evaluatedContains(kError)) << label;
    }
    void serveLaunchPage(const std::string& script, const std::string& commands, const std::string& hash) {
        engine_->scriptResult("window.bootstrapScript", script);
        engine_->scriptResult("window.bootstrapCommands", commands);
        engine_->scriptResult("window.bootstrapHash", hash);
    }

    std::filesystem::path home_;
    std::unique_ptr<ns::AutoreleasePool> pool_;
    web::FakeWebEngine* engine_ = nullptr;  // the newest
    int enginesMade_ = 0;
    std::map<std::string, web::FakeWebEngine::Page> newPages_;  // what engines made from now on load
    ns::Ref<PTWebView> view_;
    std::shared_ptr<PTOperationData> data_;
    std::unique_ptr<PTOperationQueue> queue_;
};

TEST_F(PromoBootstrap, GoodLaunchRunsTheVerifiedScriptAndEndsBootstrapped) {
    std::string script = "window.go([[ hash_count ]], [[ secret | json_encode ]], [[ commands | json_encode ]])";
    std::string commands = "[\"x\"]";
    serveLaunchPage(script, commands,
                    PTStringUtil::b64DigestForString(script + ":" + commands + ":" + kPTClientSecret));
    auto boot = startBootstrap();
    ASSERT_GE(engine_->loads().size(), 2u);
    const std::string& launch = engine_->loads()[1];
    EXPECT_EQ(launch.rfind("http://127.0.0.1:9/api/v2/launch/?", 0), 0u) << launch;
    EXPECT_NE(launch.find("bundle=0"), std::string::npos) << "the empty folder's bundles page sends \"0\"";
    EXPECT_NE(launch.find("publisher=Qm4_tRw7-Lp2KxZe9VbN3s"), std::string::npos);
    EXPECT_NE(launch.find("hardware="), std::string::npos);
    ASSERT_TRUE(pumpUntil([&] { return evaluatedContains("window.go("); }));
    auto d = view_->dispatcher();
    EXPECT_TRUE(evaluatedContains("window.go(0, \"" + d->clientSecret() + "\", \"[\\\"x\\\"]\")"));
    // A stray refused address on the way changes nothing.
    engine_->pageNavigates("portalis+sdk://dispatch/services/failed?_client_hash=bogus");
    ns::RunLoop::main().runUntilIdle();
    pageDispatches("/services/loaded");
    ASSERT_TRUE(pumpUntil([&] { return boot->isFinished(); }));
    EXPECT_TRUE(data_->bootstrapped());
    EXPECT_FALSE(data_->errorBootstrapped());
    EXPECT_FALSE(evaluatedContains(kError));
    EXPECT_FALSE(d->hasListenerForPath("/services/loaded"));
}

// Launch outcomes, each to its flags.
TEST_F(PromoBootstrap, FailedLaunchesShowTheErrorPageOrStop) {
    struct Case {
        std::string label;
        std::function<void(PromoBootstrap&)> serve;  // before the launch
        std::function<void(PromoBootstrap&)> after;  // once the launch load started
        bool errorPage;
    };
    std::vector<Case> cases{
        {"hash mismatch: no error page", [](PromoBootstrap& t) { t.serveLaunchPage("s", "c", "wrong"); },
         [](PromoBootstrap&) {}, false},
        {"empty globals", [](PromoBootstrap& t) { t.serveLaunchPage("", "", ""); }, [](PromoBootstrap&) {}, true},
        {"load failure", [](PromoBootstrap&) {}, [](PromoBootstrap& t) { t.engine_->crash(); }, true},
        {"the launch page past its memory limit: its process ended",
         [](PromoBootstrap& t) {
             t.engine_->script("about:blank", {});
             web::FakeWebEngine::Page ended;
             ended.outcome = web::FakeWebEngine::Fail;
             ended.error =
                 web::urlError(web::URLErrorDataLengthExceedsMaximum, "", "The page used more memory than a page may");
             t.engine_->scriptOthers(ended);
         },
         [](PromoBootstrap&) {}, true},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        c.serve(*this);
        auto boot = startBootstrap();
        c.after(*this);
        if (!c.errorPage) {
            ASSERT_TRUE(pumpUntil([&] { return boot->isFinished(); })) << c.label;
            EXPECT_FALSE(evaluatedContains(kError)) << c.label;
            EXPECT_FALSE(data_->bootstrapped() || data_->errorBootstrapped()) << c.label;
            continue;
        }
        ASSERT_TRUE(pumpUntil([&] { return evaluatedContains(kError); })) << c.label;
        expectErrorPageInAPageOfItsOwn(c.label);
        EXPECT_TRUE(evaluatedContains("Back To Game")) << c.label;
        EXPECT_FALSE(boot->isFinished());
        pageDispatches("/services/loaded");
        ASSERT_TRUE(pumpUntil([&] { return boot->isFinished(); })) << c.label;
        EXPECT_TRUE(data_->errorBootstrapped()) << c.label;
        EXPECT_FALSE(data_->bootstrapped()) << c.label;
    }
}

TEST_F(PromoBootstrap, ASecondFailureStopsWithoutAnotherErrorPage) {
    serveLaunchPage("", "", "");
    auto boot = startBootstrap();
    ASSERT_TRUE(pumpUntil([&] { return evaluatedContains(kError); }));
    std::size_t scripts = engine_->evaluated().size();
    pageDispatches("/services/failed", "&message=boom");
    ASSERT_TRUE(pumpUntil([&] { return boot->isFinished(); }));
    std::size_t errorPages = 0;
    for (const auto& s : engine_->evaluated())
        if (s.find(kError) != std::string::npos) ++errorPages;
    EXPECT_EQ(errorPages, 1u);
    EXPECT_GE(engine_->evaluated().size(), scripts);
    EXPECT_FALSE(data_->bootstrapped() || data_->errorBootstrapped());
}

// A launch page that never arrives: at the time-out the launch load is
// stopped, and the error page comes in a new page of its own; the launch
// page, arriving at last, reaches nobody and replaces nothing.
TEST_F(PromoBootstrap, ALaunchPageThatNeverArrivesIsStoppedForTheErrorPage) {
    auto clock = std::make_shared<ns::FakeClock>(1000);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    engine_->script("about:blank", {});  // the bundles page
    web::FakeWebEngine::Page stall;
    stall.outcome = web::FakeWebEngine::Stall;
    engine_->scriptOthers(stall);
    auto boot = startBootstrap();
    ns::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(engine_->isLoading());
    web::FakeWebEngine* launch = engine_;
    ns::Ref<uikit::UIWebView> launchView(view_->webView());  // kept, to look at afterwards
    ns::RunLoop::main().advance(PTBootstrapOperation::kStepTimeout + 1);
    ASSERT_TRUE(pumpUntil([&] { return evaluatedContains(kError); }));
    expectErrorPageInAPageOfItsOwn("stopped launch");
    EXPECT_EQ(launch->stopCount(), 1);
    EXPECT_FALSE(launch->isLoading()) << "the launch page is still on its way";
    for (const auto& script : launch->evaluated()) EXPECT_EQ(script.find(kError), std::string::npos);
    EXPECT_NE(view_->webView(), launchView.get());
    EXPECT_EQ(launchView->superview(), nullptr);
    // The launch page at last: nobody hears of it.
    launch->pageNavigates("http://127.0.0.1:9/api/v2/launch/late");
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(boot->isFinished()) << "the late launch page ended the error page";
    pageDispatches("/services/loaded");
    ASSERT_TRUE(pumpUntil([&] { return boot->isFinished(); }));
    EXPECT_TRUE(data_->errorBootstrapped());
}

// The error page's own page: until it has loaded nothing is written (the
// launch's page may have no process left); one that never loads ends the
// bootstrap at the step's time, one that fails ends it at once, both with
// neither flag.
TEST_F(PromoBootstrap, TheErrorPageWaitsForItsOwnPage) {
    auto clock = std::make_shared<ns::FakeClock>(1000);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    struct Case {
        const char* label;
        web::FakeWebEngine::Outcome outcome;
        bool endsAtOnce;
    } cases[] = {
        {"its page never loads", web::FakeWebEngine::Stall, false},
        {"its page fails", web::FakeWebEngine::Fail, true},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        auto boot = startBootstrap();
        web::FakeWebEngine::Page empty;
        empty.outcome = c.outcome;
        empty.error = web::urlError(web::URLErrorCannotLoadFromNetwork, "about:blank");
        newPages_["about:blank"] = empty;
        engine_->crash();  // the launch page's process ends
        ASSERT_TRUE(pumpUntil([&] { return enginesMade_ == 2 && !engine_->loads().empty(); })) << c.label;
        ns::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(evaluatedContains(kError)) << c.label << ": written before its page loaded";
        EXPECT_EQ(boot->isFinished(), c.endsAtOnce) << c.label;
        ns::RunLoop::main().advance(PTBootstrapOperation::kStepTimeout + 1);
        ASSERT_TRUE(pumpUntil([&] { return boot->isFinished(); })) << c.label;
        EXPECT_FALSE(evaluatedContains(kError)) << c.label;
        EXPECT_FALSE(data_->bootstrapped() || data_->errorBootstrapped()) << c.label;
    }
}

}  // namespace
