// Requests through the facade over the scripted page engine, with real
// queues and a fake clock: the page's events in each step, to the
// application's callbacks; aborts in every step; the controller's
// sequences; the failed bootstrap retried.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewAnimation.h"
#include "platform/webkit/FakeWebEngine.h"
#include "promo/PTResources.h"
#include "promo/client/Portalis.h"

namespace {

// Drives service requests through the `Portalis` facade against a scripted fake web engine, with
// the real run loop and queues and, in some tests, a fake monotonic clock. The fixture turns the
// test into the page: it answers the globals the bootstrap reads, posts dispatch URLs that carry
// the dispatcher's current chain hash, and reads back the scripts the client evaluates. `Recorder`
// receives the application's callbacks as short strings, so each test can compare the sequence it
// heard against the expected lists below. Most tests follow the same order: preload, report the
// launch page as loaded, make a request, and step its screens with the page's loaded, failed,
// request and dismiss events.
struct Recorder : PTRequestDelegate {
    std::mutex m;
    std::vector<std::string> events;
    void add(std::string e) {
        std::lock_guard lock(m);
        events.push_back(std::move(e));
    }
    std::vector<std::string> get() {
        std::lock_guard lock(m);
        return events;
    }
    // Each callback only records a word; the view and the optional value are ignored, so tests
    // compare callback order and nothing else.
    void portalisDidLoad(PTWebView*, const std::optional<PTValue>&) override { add("load"); }
    void portalisWasDismissed(PTWebView*, const std::optional<PTValue>&) override { add("dismiss"); }
    void portalisDidFail(PTWebView*, const std::string& e, const std::optional<PTValue>&) override {
        // The two service error constants collapse to "aborted" and "failed"; any other error
        // string is kept as "fail:" plus its text, so an unexpected error shows up in a mismatch
        // instead of being hidden.
        add(e == kPTServiceAborted ? "aborted" : e == kPTServiceFailed ? "failed" : "fail:" + e);
    }
};

// Expected full sequences: every request that starts hears "load" first and then exactly one
// closing callback.
const std::vector<std::string> kDismissed{"load", "dismiss"};
const std::vector<std::string> kFailed{"load", "failed"};
const std::vector<std::string> kAborted{"load", "aborted"};

class PromoService : public ::testing::Test {
public:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable; each
        // SetUp gets its own home directory, which TearDown deletes.
        char dir[] = "/tmp/velmora-promo-svc-XXXXXX";
        home_ = ::mkdtemp(dir);
        ::setenv("VELMORA_HOME", home_.c_str(), 1);
        // Every URL the client builds starts with this base, which lets tests search evaluated
        // scripts for "/api/v2/..." paths.
        PTResources::setAPIBaseURLForTesting("http://127.0.0.1:9/api/v2");
        pool_ = std::make_unique<ns::AutoreleasePool>();
        // The factory runs whenever the client makes a web engine; it records the newest engine in
        // `engine_`, counts engines made, and replays every script answer stored so far, so an
        // engine created mid-test answers the same globals as the one before it.
        uikit::UIWebView::setEngineFactory([this] {
            auto e = std::make_unique<web::FakeWebEngine>();
            engine_ = e.get();
            ++enginesMade_;
            for (const auto& [script, result] : scripted_) e->scriptResult(script, result);
            return e;
        });
    }
    void TearDown() override {
        // Lets queued service operations finish, waiting up to 60, before the shared singletons
        // are reset under them; without a live controller there is nothing to wait for.
        if (auto c = PTOperationController::liveController()) c->serviceQueue().waitUntilAllOperationsAreFinished(60);
        Portalis::reset();
        uikit::AnimationEngine::reset();
        uikit::UIWebView::setEngineFactory(nullptr);
        uikit::UIApplication::resetSharedApplication();
        // The singletons are reset before the autorelease pool and the base URL, and the queued
        // main-loop work is discarded, so nothing from this test runs in the next row's or test's
        // SetUp.
        ns::RunLoop::main().discardAll();
        pool_.reset();
        PTResources::setAPIBaseURLForTesting(std::nullopt);
        ::unsetenv("VELMORA_HOME");
        std::filesystem::remove_all(home_);
    }

    // The deadline uses the real steady clock, not the fake clock some tests install, so a fake
    // clock that never advances cannot stall this loop forever; it returns false on time-out so
    // the caller's assertion reports the hang.
    template <class F> bool pumpUntil(F done, double seconds = 120) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ns::RunLoop::main().runOnce(0.002);
            // Stepping animations to ten units past the run loop's current time each pass keeps
            // view animations from holding up completion handlers that tests wait on.
            uikit::AnimationEngine::step(ns::RunLoop::main().now() + 10);
        }
        return true;
    }
    // A fixed 20 passes, with no condition: used where the tests expect nothing more to happen, or
    // to let callbacks already queued reach the `Recorder`.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            ns::RunLoop::main().runOnce(0.002);
            uikit::AnimationEngine::step(ns::RunLoop::main().now() + 10);
        }
    }
    // Counts evaluated scripts that contain `needle` anywhere, one per script even if it appears
    // twice; with no engine yet it is zero, so waits like `count("BOOT(") > 0` just keep pumping.
    std::size_t count(const std::string& needle) const {
        std::size_t n = 0;
        if (!engine_) return n;
        for (const auto& s : engine_->evaluated())
            if (s.find(needle) != std::string::npos) ++n;
        return n;
    }
    PTWebView* view() const { return PTOperationController::currentController()->view(); }
    // The page dispatches with the current chain value.
    void page(const std::string& path, const std::string& params = "") {
        auto d = view()->dispatcher();
        // The hash is taken at the dispatcher's current counter; a URL built with a stale counter
        // would not match the chain the dispatcher expects.
        engine_->pageNavigates("portalis+sdk://dispatch" + path + "?_client_hash=" + d->hashAt(d->counter()) + params);
        ns::RunLoop::main().runUntilIdle();
        // (Commands call the main thread: pump while waiting.)
        EXPECT_TRUE(pumpUntil([&] { return d->dispatches().operationCount() == 0; }));
        // Extra passes after the queue drains let the command's main-thread follow-ups, such as
        // screen transitions and notifies, run before the next step.
        settle();
    }
    // "/services/request" with a callback; the response the page is given.
    std::string pageRequest() {
        // The count taken before dispatching lets the wait below tell a new callback from ones
        // already evaluated.
        std::size_t before = count("page.cb.call(");
        page("/services/request", "&callback=page.cb");
        EXPECT_TRUE(pumpUntil([&] { return count("page.cb.call(") > before; }));
        // Searching from the newest script returns this request's answer, not an earlier one; the
        // empty string comes back only when the wait above timed out.
        for (auto it = engine_->evaluated().rbegin(); it != engine_->evaluated().rend(); ++it)
            if (it->find("page.cb.call(") != std::string::npos) return *it;
        return "";
    }
    bool waitNotify(std::size_t n) {
        // `n` is cumulative for the current engine: each screen the client asks the page to fetch
        // adds one notify, so the loading screen is 1, the service or error page 2, and so on.
        return pumpUntil([&] { return count("portalis.core.notify()") >= n; });
    }
    // The page's answer to `script`, for the engine made now or later.
    void scriptResult(const std::string& script, const std::string& result) {
        // Stored for engines made later (the factory replays `scripted_`) and pushed to the
        // current engine, if any, so both see the new answer.
        scripted_[script] = result;
        if (engine_) engine_->scriptResult(script, result);
    }
    // Preload with a launch page that verifies; the page script reports
    // "/services/loaded" (good) or nothing (the test decides). The
    // bootstrap's pages load once a page is wanted: at once when `wanted`,
    // else at the first request.
    void preload(bool goodLaunch = true, bool wanted = true) {
        // Cleared so helpers see no engine until the preload makes one, instead of reading a
        // previous engine's evaluated scripts.
        engine_ = nullptr;
        scriptResult("window.bundleToken", "0");
        std::string script = "BOOT([[ hash_count ]])", commands = "[]";
        scriptResult("window.bootstrapScript", goodLaunch ? script : "");
        scriptResult("window.bootstrapCommands", commands);
        // The hash always covers the good script: for script "BOOT([[ hash_count ]])" and commands
        // "[]" the digested text is "BOOT([[ hash_count ]]):[]:" followed by `kPTClientSecret`.
        // When `goodLaunch` is false the script global is empty, so it no longer matches the hash.
        scriptResult("window.bootstrapHash",
                     PTStringUtil::b64DigestForString(script + ":" + commands + ":" + kPTClientSecret));
        Portalis::preloadWithPublisherToken(Portalis::kPublisherToken, false);
        if (wanted) view()->pageWanted();
    }
    void bootstrapGood() {
        preload(true);
        // "BOOT(" appears once the launch page's script has been evaluated; reporting
        // "/services/loaded" then plays the page saying the launch went well.
        ASSERT_TRUE(pumpUntil([&] { return count("BOOT(") > 0; }));
        page("/services/loaded");
        ASSERT_TRUE(pumpUntil([&] { return !PTOperationController::currentController()->isBootstrapping(); }));
    }
    std::shared_ptr<PTServiceOperation> request(const std::shared_ptr<Recorder>& r) {
        auto op = Portalis::service("charts", r, {}, std::nullopt);
        Portalis::loadServiceOperation(op);
        return op;
    }
    // A table row's start: a fresh client, bootstrapped, and a request.
    std::shared_ptr<PTServiceOperation> freshRequest(const std::shared_ptr<Recorder>& r) {
        // A full TearDown and SetUp give each table row its own home directory, engine factory,
        // controller and run loop, so no row inherits another's state.
        TearDown();
        SetUp();
        bootstrapGood();
        return request(r);
    }

    std::filesystem::path home_;
    std::unique_ptr<ns::AutoreleasePool> pool_;
    web::FakeWebEngine* engine_ = nullptr;
    int enginesMade_ = 0;
    std::map<std::string, std::string> scripted_;
};

// The page's events in order, to the callbacks the application hears.
TEST_F(PromoService, PageEventsToCallbacks) {
    using Steps = std::function<void(PromoService&, PTServiceOperation&)>;
    struct Row {
        std::string label;
        Steps steps;
        std::vector<std::string> events;
    };
    // The loading screen's answer asks for the bundles; after it reports loaded, the second
    // notify's answer is a "request" command pointing at the charts service URL.
    auto toServicePage = [](PromoService& t) {
        ASSERT_TRUE(t.waitNotify(1));
        EXPECT_NE(t.pageRequest().find("bundles.load"), std::string::npos);
        t.page("/services/loaded");
        ASSERT_TRUE(t.waitNotify(2));
        std::string r = t.pageRequest();
        EXPECT_NE(r.find("\"type\":\"request\""), std::string::npos) << r;
        EXPECT_NE(r.find("/api/v2/services/charts/?"), std::string::npos) << r;
    };
    // `notifies` is the notify count at which the error screen is asked for: 2 when the loading
    // screen failed, 3 when the service page failed after the loading screen.
    auto toErrorScreen = [](PromoService& t, std::size_t notifies) {
        ASSERT_TRUE(t.waitNotify(notifies));
        std::string r = t.pageRequest();
        EXPECT_NE(r.find("error.install"), std::string::npos) << r;
        EXPECT_NE(r.find("technical difficulties.  Please bear with us."), std::string::npos);
    };
    std::vector<Row> rows{
        {"service page shown and dismissed",
         [&](PromoService& t, PTServiceOperation&) {
             toServicePage(t);
             // The first "loaded" after `toServicePage` reports the service page itself, which
             // puts the request in the step where the person decides.
             t.page("/services/loaded");
             t.page("/services/dismiss");
         },
         kDismissed},
        {"loading screen fails: error screen, dismissed",
         [&](PromoService& t, PTServiceOperation&) {
             ASSERT_TRUE(t.waitNotify(1));
             t.pageRequest();
             t.page("/services/failed", "&message=x");
             toErrorScreen(t, 2);
             t.page("/services/loaded");
             t.page("/services/dismiss");
         },
         kDismissed},
        {"service page fails, then the error screen fails",
         [&](PromoService& t, PTServiceOperation&) {
             toServicePage(t);
             t.page("/services/failed", "&message=x");
             // Three notifies so far: loading screen, service page, error screen; a failure on the
             // error screen ends the request with "failed".
             toErrorScreen(t, 3);
             t.page("/services/failed", "&message=y");
         },
         kFailed},
        {"the service page's load fails in the web view: the error screen",
         [&](PromoService& t, PTServiceOperation&) {
             toServicePage(t);
             t.engine_->loadRequest({.url = "http://127.0.0.1:9/api/v2/services/charts/"});
             // Loading the service URL and then crashing the engine plays a failed load in the web
             // view, which must lead to the error screen just as a reported failure would.
             t.engine_->crash();
             toErrorScreen(t, 3);
             t.page("/services/loaded");
             t.page("/services/dismiss");
         },
         kDismissed},
        {"\"/urls/authorize\" only while the service page is up",
         [&](PromoService& t, PTServiceOperation&) {
             auto d = t.view()->dispatcher();
             EXPECT_FALSE(d->hasListenerForPath("/urls/authorize"));
             toServicePage(t);
             t.page("/services/loaded");
             std::size_t before = t.count("page.cb.call(");
             // The encoded parameters are path "/x" and query {"a":"1"}, so the authorized URL
             // must appear as the base plus "/x?a=1&publisher=".
             t.page("/urls/authorize", "&path=%2Fx&query=%7B%22a%22%3A%221%22%7D&callback=page.cb");
             ASSERT_TRUE(t.pumpUntil([&] { return t.count("page.cb.call(") > before; }));
             EXPECT_GT(t.count("http://127.0.0.1:9/api/v2/x?a=1&publisher="), 0u);
             t.page("/services/dismiss");
             // The same dispatcher is checked after the dismissal: the listener must be gone once
             // the service page closes.
             EXPECT_FALSE(d->hasListenerForPath("/urls/authorize"));
         },
         kDismissed},
        {"abort before the loading-screen request: empty response, then stopped by loaded",
         [&](PromoService& t, PTServiceOperation& op) {
             ASSERT_TRUE(t.waitNotify(1));
             op.abort();
             // An abort before the page asked for its next screen is answered with an empty
             // command list; the request only finishes once the page winds down with "loaded".
             EXPECT_NE(t.pageRequest().find("\"commands\":[]"), std::string::npos);
             t.page("/services/loaded");
             EXPECT_TRUE(op.isFinished());
         },
         kAborted},
        {"abort before the loading screen's response",
         [&](PromoService& t, PTServiceOperation& op) {
             ASSERT_TRUE(t.waitNotify(1));
             t.pageRequest();
             op.abort();
             t.page("/services/loaded");
             EXPECT_TRUE(op.isFinished());
         },
         kAborted},
        {"abort before the service request",
         [&](PromoService& t, PTServiceOperation& op) {
             ASSERT_TRUE(t.waitNotify(1));
             t.pageRequest();
             t.page("/services/loaded");
             op.abort();
             EXPECT_NE(t.pageRequest().find("\"commands\":[]"), std::string::npos);
             // Here the page winds down with "failed", and the request still ends as "aborted",
             // not "failed".
             t.page("/services/failed", "&message=z");
             EXPECT_TRUE(op.isFinished());
         },
         kAborted},
        {"abort before the service page's response",
         [&](PromoService& t, PTServiceOperation& op) {
             toServicePage(t);
             op.abort();
             t.page("/services/loaded");
             EXPECT_TRUE(op.isFinished());
         },
         kAborted},
        {"abort while the service page is shown: at once",
         [&](PromoService& t, PTServiceOperation& op) {
             toServicePage(t);
             t.page("/services/loaded");
             op.abort();
             t.settle();
             EXPECT_TRUE(op.isFinished());
             // Once the abort has finished the request, the dismiss path has no listener, so this
             // event must not add a second closing callback.
             t.page("/services/dismiss");  // unbound by now
         },
         kAborted},
        {"abort while the error screen is shown",
         [&](PromoService& t, PTServiceOperation& op) {
             ASSERT_TRUE(t.waitNotify(1));
             t.pageRequest();
             t.page("/services/failed", "&message=x");
             toErrorScreen(t, 2);
             t.page("/services/loaded");
             op.abort();
             t.settle();
             EXPECT_TRUE(op.isFinished());
         },
         kAborted},
        {"abort after the dismissal: ignored",
         [&](PromoService& t, PTServiceOperation& op) {
             toServicePage(t);
             t.page("/services/loaded");
             t.page("/services/dismiss");
             ns::LogCapture log;
             op.abort();
             // The request already finished with "dismiss", so the abort only logs and the
             // recorded events stay `kDismissed`.
             EXPECT_TRUE(log.contains("Request to abort ignored"));
         },
         kDismissed},
    };
    // The row's steps run on the fixture and the row's operation; whatever state the steps end in,
    // the loop waits for the request to finish and compares the callbacks it heard.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto r = std::make_shared<Recorder>();
        auto op = freshRequest(r);
        row.steps(*this, *op);
        ASSERT_TRUE(pumpUntil([&] { return op->isFinished(); }));
        settle();
        EXPECT_EQ(r->get(), row.events);
    }
}

// A step waiting on the page ends after the step time-out; one waiting on
// the person does not.
TEST_F(PromoService, StepTimeOut) {
    // The fake clock stands in for the monotonic clock until `scoped` is destroyed; the run loop's
    // `advance` moves time by the amount given, which fires the step time-outs below.
    auto clock = std::make_shared<ns::FakeClock>(1000);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    bootstrapGood();
    auto r = std::make_shared<Recorder>();
    auto op = request(r);
    ASSERT_TRUE(waitNotify(1));
    pageRequest();  // the loading screen never reports
    settle();
    // One unit short of the time-out the request must still be running; two more units cross it,
    // so the time-out is taken as strictly more than `kStepTimeout` since the step began.
    ns::RunLoop::main().advance(PTServiceOperation::kStepTimeout - 1);
    settle();
    EXPECT_FALSE(op->isFinished());
    ns::RunLoop::main().advance(2);
    ASSERT_TRUE(pumpUntil([&] { return op->isFinished(); }));
    settle();
    EXPECT_EQ(r->get(), kFailed);

    auto r2 = std::make_shared<Recorder>();
    auto op2 = request(r2);
    // The same engine carries on from the first request, so this request's loading screen and
    // service page are notifies 2 and 3.
    ASSERT_TRUE(waitNotify(2));
    pageRequest();
    page("/services/loaded");
    ASSERT_TRUE(waitNotify(3));
    pageRequest();
    page("/services/loaded");  // the service page is up: the person decides
    // Three full time-outs pass while the service page is shown and the request stays open: the
    // person, not the page, ends this step.
    ns::RunLoop::main().advance(PTServiceOperation::kStepTimeout * 3);
    settle();
    EXPECT_FALSE(op2->isFinished());
    page("/services/dismiss");
    ASSERT_TRUE(pumpUntil([&] { return op2->isFinished(); }));
    settle();
    EXPECT_EQ(r2->get(), kDismissed);
}

// A request aborted before the page asked for its next screen answers the
// empty response and waits for the page to wind down; a page that then
// stays silent still ends it by the step time-out, and the next request
// (which waits behind it) runs.
TEST_F(PromoService, AbortedRequestEndsWhenThePageStaysSilent) {
    auto clock = std::make_shared<ns::FakeClock>(1000);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    struct Row {
        std::string label;
        // Plays the page's events after the loading screen's notify, up to the notify at which the
        // abort lands; `notifies` is that count.
        std::function<void(PromoService&)> toNextRequest;  // up to the notify before the abort
        std::size_t notifies;
    };
    std::vector<Row> rows{
        {"before the loading screen", [](PromoService&) {}, 1},
        {"before the service page",
         [](PromoService& t) {
             t.pageRequest();
             t.page("/services/loaded");
         },
         2},
        {"before the error screen",
         [](PromoService& t) {
             t.pageRequest();
             t.page("/services/failed", "&message=x");
         },
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto r = std::make_shared<Recorder>();
        auto op = freshRequest(r);
        ASSERT_TRUE(waitNotify(1));
        row.toNextRequest(*this);
        ASSERT_TRUE(waitNotify(row.notifies));
        op->abort();
        EXPECT_NE(pageRequest().find("\"commands\":[]"), std::string::npos);
        auto r2 = std::make_shared<Recorder>();
        // Made while the aborted request is still winding down, so it queues behind it and has not
        // begun yet.
        auto op2 = request(r2);
        settle();
        // The page never reports after the empty response, so only the time-out can end the
        // aborted request and let the queued one start.
        ns::RunLoop::main().advance(PTServiceOperation::kStepTimeout + 1);
        ASSERT_TRUE(pumpUntil([&] { return op->isFinished(); }));
        ASSERT_TRUE(waitNotify(row.notifies + 1)) << "the next request never began";
        settle();
        EXPECT_EQ(r->get(), kAborted);
        // The second request began (its notify arrived) but is still mid-flow, so it has heard
        // only "load".
        EXPECT_EQ(r2->get(), std::vector<std::string>{"load"});
        op2->abort();
        // The second request's abort also waits on a silent page, so time is pushed past the step
        // time-out again to finish it.
        ns::RunLoop::main().advance(PTServiceOperation::kStepTimeout + 1);
        ASSERT_TRUE(pumpUntil([&] { return op2->isFinished(); }));
    }
}

// Two requests: the first is aborted and the second waits for it; a third
// replaces the second at once.
TEST_F(PromoService, NewerRequestsAbortAndReplace) {
    bootstrapGood();
    auto a = std::make_shared<Recorder>(), b = std::make_shared<Recorder>(), c = std::make_shared<Recorder>();
    auto opA = request(a);
    ASSERT_TRUE(waitNotify(1));
    // B and C are made one right after the other: B aborts A and is itself replaced by C before it
    // starts, so B hears "aborted" without "load".
    auto opB = request(b);
    auto opC = request(c);
    settle();
    EXPECT_EQ(a->get(), kAborted);
    EXPECT_EQ(b->get(), std::vector<std::string>{"aborted"});
    EXPECT_TRUE(c->get().empty()) << "the third waits for the first";
    // A was aborted at the loading-screen step, so the page gets the empty command list and A
    // winds down on the next "loaded".
    EXPECT_NE(pageRequest().find("\"commands\":[]"), std::string::npos);
    page("/services/loaded");  // the first winds down
    ASSERT_TRUE(pumpUntil([&] { return opA->isFinished() && !c->get().empty(); }));
    // Notify 2 is C's loading screen: C begins only after A has finished.
    ASSERT_TRUE(waitNotify(2));
    EXPECT_NE(pageRequest().find("bundles.load"), std::string::npos);
    opC->abort();
    page("/services/loaded");
    ASSERT_TRUE(pumpUntil([&] { return opC->isFinished(); }));
    settle();
    EXPECT_EQ(c->get(), kAborted);
    // B never started, so it must not be left executing even though it was created before C.
    EXPECT_FALSE(opB->isExecuting());
}

// The preload's bootstrap loads nothing, and makes no page engine, until
// the first request. That request hears didLoad at once; its page flow
// begins when the bootstrap ends.
TEST_F(PromoService, RequestDuringTheBootstrap) {
    // `wanted` is false, so the bootstrap waits and no engine is created yet.
    preload(true, false);
    settle();
    ASSERT_TRUE(PTOperationController::currentController()->isBootstrapping());
    EXPECT_EQ(enginesMade_, 0) << "a page engine before any page was wanted";
    EXPECT_FALSE(view()->webView()->hasEngine());
    auto r = std::make_shared<Recorder>();
    auto op = request(r);
    ASSERT_TRUE(pumpUntil([&] { return !r->get().empty(); }));
    EXPECT_EQ(r->get(), std::vector<std::string>{"load"});
    // The request has heard "load" while no page has been fetched for it yet: its screens wait for
    // the bootstrap.
    EXPECT_EQ(count("portalis.core.notify()"), 0u);
    ASSERT_TRUE(pumpUntil([&] { return count("BOOT(") > 0; }));
    EXPECT_EQ(enginesMade_, 1);
    // The first engine is made only now, and it has loaded exactly two pages for the bootstrap.
    EXPECT_EQ(engine_->loads().size(), 2u) << "the bundles page and the launch page";
    page("/services/loaded");
    ASSERT_TRUE(waitNotify(1));
    op->abort();
    // After the abort, the page still asks for the next screen and reports loaded, which is how
    // the aborted request winds down here.
    page("/services/request", "&callback=page.cb");
    page("/services/loaded");
    ASSERT_TRUE(pumpUntil([&] { return op->isFinished(); }));
}

// A second preload before any request replaces the waiting bootstrap: the
// first request runs one bootstrap, on the new data.
TEST_F(PromoService, APreloadReplacesAWaitingBootstrap) {
    preload(true, false);
    // The data object pointer is kept to prove the second preload installs a different one.
    auto first = view()->data();
    preload(true, false);
    ASSERT_NE(view()->data(), first);
    auto r = std::make_shared<Recorder>();
    auto op = request(r);
    ASSERT_TRUE(pumpUntil([&] { return count("BOOT(") > 0; }));
    page("/services/loaded");
    ASSERT_TRUE(waitNotify(1));
    settle();
    // The replaced bootstrap never ran, so one engine saw only the two bootstrap loads and one
    // evaluated launch script.
    EXPECT_EQ(engine_->loads().size(), 2u) << "the replaced bootstrap loaded its pages too";
    EXPECT_EQ(count("BOOT("), 1u);
    EXPECT_TRUE(view()->data()->bootstrapped());
    op->abort();
    page("/services/request", "&callback=page.cb");
    page("/services/loaded");
    ASSERT_TRUE(pumpUntil([&] { return op->isFinished(); }));
}

// A bootstrap that failed completely fails the request at once; the next
// request bootstraps again, and then works.
TEST_F(PromoService, FailedBootstrapIsRetriedByTheNextRequest) {
    preload(true);
    // Set on the running engine as well as in `scripted_`, so this bootstrap reads a hash that
    // does not verify and ends with neither flag set.
    scriptResult("window.bootstrapHash", "wrong");  // verification fails: neither flag
    ASSERT_TRUE(pumpUntil([&] { return !PTOperationController::currentController()->isBootstrapping(); }));
    ASSERT_GE(engine_->loads().size(), 2u);
    // The load count after the failed bootstrap is the baseline that shows the request's retry
    // loaded pages again.
    std::size_t loads = engine_->loads().size();

    auto r = std::make_shared<Recorder>();
    // The launch page verifies this time.
    std::string script = "BOOT([[ hash_count ]])", commands = "[]";
    // The corrected hash must be stored before the request so the retried bootstrap verifies.
    scriptResult("window.bootstrapHash",
                 PTStringUtil::b64DigestForString(script + ":" + commands + ":" + kPTClientSecret));
    auto op = request(r);
    ASSERT_TRUE(pumpUntil([&] { return count("BOOT(") > 0; }));
    EXPECT_GT(engine_->loads().size(), loads) << "no second bootstrap";
    page("/services/loaded");
    ASSERT_TRUE(waitNotify(1));
    EXPECT_NE(pageRequest().find("bundles.load"), std::string::npos);
    op->abort();
    page("/services/loaded");
    ASSERT_TRUE(pumpUntil([&] { return op->isFinished(); }));
    settle();
    EXPECT_EQ(r->get(), kAborted);
}

// The bootstrap's error page: each request after it bootstraps again on a
// fresh copy of the data; while the promoter stays out of reach the error
// page is shown to the request and dismissed by the person; once it answers,
// the next request goes to the loading screen without a new preload.
TEST_F(PromoService, BootstrapErrorPageIsRetriedByEachRequest) {
    preload(false);  // empty globals: the error page
    // With the empty script the bootstrap shows its error page, whose text contains "reach
    // Portalis".
    ASSERT_TRUE(pumpUntil([&] { return count("reach Portalis") > 0; }));
    page("/services/loaded");
    ASSERT_TRUE(pumpUntil([&] { return !PTOperationController::currentController()->isBootstrapping(); }));
    auto first = view()->data();
    ASSERT_TRUE(first->errorBootstrapped());

    auto r = std::make_shared<Recorder>();
    const int engines = enginesMade_;
    auto op = request(r);
    // (Each error page comes in a new page of its own.)
    ASSERT_TRUE(pumpUntil([&] { return enginesMade_ > engines && count("reach Portalis") > 0; }))
        << "no second bootstrap";
    auto second = view()->data();
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->errorBootstrapped());  // the old outcome stays with the old data
    EXPECT_FALSE(second->errorBootstrapped());
    // The fresh copy keeps the bundle token while its bootstrap outcome starts unset.
    EXPECT_EQ(second->bundleToken(), first->bundleToken());
    page("/services/loaded");  // the error page again
    // The error page is up for this request once the dispatcher listens for "/services/dismiss".
    ASSERT_TRUE(pumpUntil([&] { return view()->dispatcher()->hasListenerForPath("/services/dismiss"); }));
    EXPECT_TRUE(second->errorBootstrapped());
    EXPECT_EQ(op->step(), PTServiceOperation::Step::BeforeDismissingErrorBootstrap);
    page("/services/dismiss");
    ASSERT_TRUE(pumpUntil([&] { return op->isFinished(); }));
    settle();
    EXPECT_EQ(r->get(), kDismissed);

    // The promoter answers now: the next request's bootstrap succeeds.
    std::string script = "BOOT([[ hash_count ]])", commands = "[]";
    // Set only on the current engine, not in `scripted_`, so an engine made later would still get
    // the empty script.
    engine_->scriptResult("window.bootstrapScript", script);
    auto r2 = std::make_shared<Recorder>();
    auto op2 = request(r2);
    ASSERT_TRUE(pumpUntil([&] { return count("BOOT(") > 0; }));
    page("/services/loaded");
    ASSERT_TRUE(view()->data()->bootstrapped());
    ASSERT_TRUE(waitNotify(1));
    EXPECT_NE(pageRequest().find("bundles.load"), std::string::npos);
    op2->abort();
    page("/services/loaded");
    ASSERT_TRUE(pumpUntil([&] { return op2->isFinished(); }));
    settle();
    EXPECT_EQ(r2->get(), kAborted);

    // A bootstrap that succeeded is not repeated.
    const std::size_t boots = count("BOOT(");
    auto r3 = std::make_shared<Recorder>();
    auto op3 = request(r3);
    // Notify 2 on the same engine as the second request's notify 1: the third request goes
    // straight to its loading screen, and the BOOT count proves no new bootstrap ran.
    ASSERT_TRUE(waitNotify(2));
    EXPECT_EQ(count("BOOT("), boots);
    op3->abort();
    page("/services/request", "&callback=page.cb");
    page("/services/loaded");
    ASSERT_TRUE(pumpUntil([&] { return op3->isFinished(); }));
}

// A silent launch page: the error page after the time-out; a silent error
// page too: the bootstrap ends with neither flag and the waiting request
// fails, leaving nothing on screen.
TEST_F(PromoService, SilentPagesEndTheBootstrap) {
    auto clock = std::make_shared<ns::FakeClock>(1000);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    preload(true);
    auto r = std::make_shared<Recorder>();
    auto op = request(r);
    ASSERT_TRUE(pumpUntil([&] { return count("BOOT(") > 0; }));
    settle();
    // The launch page never reports, so passing the bootstrap's own step time-out brings up the
    // error page.
    ns::RunLoop::main().advance(PTBootstrapOperation::kStepTimeout + 1);
    ASSERT_TRUE(pumpUntil([&] { return count("reach Portalis") > 0; }));
    settle();
    // The error page stays silent too; a second time-out ends the bootstrap and the waiting
    // request with "failed".
    ns::RunLoop::main().advance(PTBootstrapOperation::kStepTimeout + 1);
    ASSERT_TRUE(pumpUntil([&] { return op->isFinished(); }));
    settle();
    EXPECT_EQ(r->get(), kFailed);
}

// Aborts a hung test: each round must end within its time.
class Watchdog {
public:
    // `thread_` is declared last, so the mutex, flag and first deadline are built before `run`
    // starts on the new thread.
    explicit Watchdog(double seconds) : seconds_(seconds), thread_([this] { run(); }) {}
    // `done_` is set under the lock and the thread woken, so the join returns within one wait
    // instead of 100 ms later.
    ~Watchdog() {
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Each call restarts the allowance: the current round must end within `seconds_` of its kick,
    // measured on the real clock.
    void kick(std::string what) {
        std::lock_guard lock(m_);
        what_ = std::move(what);
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds_));
    }

private:
    // Wakes at least every 100 ms and aborts the whole process with the last label if the deadline
    // has passed; a hang inside the test body could never be caught by the test itself.
    void run() {
        std::unique_lock lock(m_);
        while (!done_) {
            cv_.wait_for(lock, std::chrono::milliseconds(100));
            if (!done_ && std::chrono::steady_clock::now() > deadline_) {
                std::fprintf(stderr, "watchdog: hung in %s\n", what_.c_str());
                std::abort();
            }
        }
    }
    double seconds_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::string what_;
    // Before the first kick the watchdog allows 30 seconds from its construction.
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::thread thread_;
};

// Rapid taps at random moments, the page answering at random, aborts in
// every step: each request hears didLoad first and exactly one closing
// callback, and nothing hangs.
TEST_F(PromoService, RandomTapsAndPageEvents) {
    auto clock = std::make_shared<ns::FakeClock>(1000);
    ns::ScopedClock scoped(ns::ClockKind::Monotonic, clock);
    Watchdog watchdog(10);
    // A fixed seed makes each run repeat the same taps and events, so a failure can be replayed.
    std::mt19937 rng(12345);
    preload(true);  // the first taps come during the bootstrap
    bool bootReported = false;
    std::vector<std::pair<std::shared_ptr<Recorder>, std::shared_ptr<PTServiceOperation>>> all;
    for (int round = 0; round < 60; ++round) {
        watchdog.kick("round " + std::to_string(round));
        // One to three taps per round, with zero to two run-loop passes between them, so requests
        // land in different states of their predecessors.
        int taps = 1 + static_cast<int>(rng() % 3);
        for (int t = 0; t < taps; ++t) {
            auto r = std::make_shared<Recorder>();
            all.emplace_back(r, request(r));
            for (unsigned k = rng() % 3; k > 0; --k) ns::RunLoop::main().runOnce(0.001);
        }
        auto d = view()->dispatcher();
        auto unfinished = [&] {
            for (auto& [r, op] : all)
                if (!op->isFinished()) return true;
            return false;
        };
        for (int step = 0; step < 40 && unfinished(); ++step) {
            // The launch page is reported loaded once, the first time its script is seen; until
            // then the bootstrap holds every request.
            if (!bootReported && count("BOOT(") > 0) {
                page("/services/loaded");
                bootReported = true;
                continue;
            }
            // Each page event is sent only when the dispatcher listens for its path, so the page
            // plays only events that the client's current step can accept.
            switch (rng() % 6) {
                case 0:
                    if (d->hasListenerForPath("/services/request")) pageRequest();
                    break;
                case 1:
                    if (d->hasListenerForPath("/services/loaded")) page("/services/loaded");
                    break;
                case 2:
                    if (d->hasListenerForPath("/services/failed")) page("/services/failed", "&message=r");
                    break;
                case 3:
                    if (d->hasListenerForPath("/services/dismiss")) page("/services/dismiss");
                    break;
                // Any request may be picked, including finished ones, whose abort is ignored.
                case 4: all[rng() % all.size()].second->abort(); break;
                default: settle(); break;
            }
        }
        // Whatever still waits on the page ends by the step time-out; a
        // page still up is dismissed by the person.
        for (int i = 0; i < 3 && unfinished(); ++i) {
            if (d->hasListenerForPath("/services/dismiss")) page("/services/dismiss");
            if (!bootReported && count("BOOT(") > 0) {
                page("/services/loaded");
                bootReported = true;
            }
            // Each pass pushes time past the service step time-out, ending anything that waits on
            // a silent page.
            ns::RunLoop::main().advance(PTServiceOperation::kStepTimeout + 1);
            settle();
        }
        ASSERT_TRUE(pumpUntil([&] { return !unfinished(); })) << "round " << round;
        settle();
        for (auto& [r, op] : all) {
            auto e = r->get();
            // An empty list is accepted as well as a lone "aborted"; any other list must be
            // exactly "load" and one closing callback.
            if (e.empty()) continue;  // replaced before it started: only "aborted"
            if (e == std::vector<std::string>{"aborted"}) continue;
            ASSERT_EQ(e.size(), 2u) << "round " << round;
            EXPECT_EQ(e[0], "load");
            EXPECT_TRUE(e[1] == "dismiss" || e[1] == "failed" || e[1] == "aborted") << e[1];
        }
        // Cleared so the next round checks only its own requests.
        all.clear();
    }
}

// With no preload a request throws, and so does a preload with a token other than
// `kPublisherToken`; both are asserted as thrown `ns::AssertionError`.
TEST_F(PromoService, RequestBeforePreloadIsAProgrammingError) {
    EXPECT_THROW(Portalis::loadChartsWithDelegate(std::make_shared<Recorder>(), std::nullopt), ns::AssertionError);
    EXPECT_THROW(Portalis::preloadWithPublisherToken("other", false), ns::AssertionError);
}

}  // namespace
