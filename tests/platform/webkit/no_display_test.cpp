// Without a display the web view still works as an object: loads fail at
// once and scripts give nothing, so headless suites run unchanged.
#include <gtest/gtest.h>

#include <cstdlib>

#include "WebTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/webkit/FakeWebEngine.h"
#include "platform/webkit/UIWebView.h"
#include "platform/webkit/WebModule.h"

namespace {

using velmora::test::Recorder;
using velmora::test::runUntil;

// With GDK_BACKEND forced to x11 and DISPLAY and WAYLAND_DISPLAY unset, GTK has no display to
// open.
TEST(WebEngineWithoutDisplay, LoadsFailAtOnceAndScriptsGiveNothing) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    ns::AutoreleasePool pool;
    auto engine = web::Engine::create();
    EXPECT_FALSE(web::gtkAvailable());
    Recorder rec;
    engine->setDelegate(&rec);
    web::Request r;
    r.url = "http://127.0.0.1:9/";
    engine->loadRequest(r);
    engine->loadHTMLString("<p>x</p>", "");
    // Both loads must end through the main run loop, and both with the same failure domain and
    // code; the loadEvents check below also shows that no start or finish was reported.
    ASSERT_TRUE(runUntil([&] { return rec.ends() == 2; }));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"fail NSURLErrorDomain -2000", "fail NSURLErrorDomain -2000"}));
    EXPECT_EQ(engine->evaluateScript("1 + 1"), "");
    EXPECT_FALSE(engine->updateFrame());
    // rec is destroyed before engine (reverse order of declaration), so the delegate is cleared
    // while rec still exists.
    engine->setDelegate(nullptr);
}

// Without its WebKitGTK module the program still runs: engines without
// pages, one line in the log, GTK never there.
TEST(WebEngineWithoutModule, PagesFailAtOnceAndTheLogSaysWhy) {
    // The test can only show the missing-module case in a process that has not yet opened the
    // module.
    if (web::webModuleOpened()) GTEST_SKIP() << "the module was opened by an earlier test of this process";
    ns::AutoreleasePool pool;
    ns::LogCapture log;
    web::setModulePathForTesting("/nonexistent/velmora-webkit.so");
    auto engine = web::Engine::create();
    // Two engines are made so that the count below can show the log line is written only once.
    auto another = web::Engine::create();
    EXPECT_FALSE(web::webModuleOpened());
    EXPECT_FALSE(web::startGtk());
    EXPECT_FALSE(web::gtkAvailable());
    Recorder rec;
    engine->setDelegate(&rec);
    engine->loadRequest({.url = "http://127.0.0.1:9/"});
    ASSERT_TRUE(runUntil([&] { return rec.ends() == 1; }));
    EXPECT_EQ(rec.loadEvents(), std::vector<std::string>{"fail NSURLErrorDomain -2000"});
    EXPECT_EQ(engine->evaluateScript("1 + 1"), "");
    std::size_t said = 0;
    for (const std::string& line : log.lines())
        said += line.find("the web page module could not be opened") != std::string::npos;
    // Counts every captured line that holds the message, not just whether one does.
    EXPECT_EQ(said, 1u) << "once, whatever the number of engines";
    EXPECT_TRUE(log.contains("/nonexistent/velmora-webkit.so: not there"));
    engine->setDelegate(nullptr);
}

// A web view makes its page engine (and with it GTK and the web
// processes) only when a page is first needed: a load, a script or an
// explicit engine(). What was set before reaches the engine.
TEST(WebViewEngine, MadeOnlyWhenAPageIsNeeded) {
    ns::AutoreleasePool pool;
    // Raw pointers only; each engine's unique_ptr is handed to the view that asked for it.
    std::vector<web::FakeWebEngine*> made;
    uikit::UIWebView::setEngineFactory([&] {
        auto e = std::make_unique<web::FakeWebEngine>();
        made.push_back(e.get());
        return e;
    });
    // Each entry is one way a page is first needed; each is tried on a new view.
    const std::vector<std::pair<const char*, std::function<void(uikit::UIWebView&)>>> firstUses{
        {"loadRequest", [](uikit::UIWebView& v) { v.loadRequest({.url = "http://127.0.0.1:9/"}); }},
        {"loadHTMLString", [](uikit::UIWebView& v) { v.loadHTMLString("<p>x</p>", ""); }},
        {"script", [](uikit::UIWebView& v) { v.stringByEvaluatingJavaScriptFromString("1"); }},
        {"engine", [](uikit::UIWebView& v) { v.engine(); }},
    };
    for (const auto& [what, use] : firstUses) {
        made.clear();
        auto view = ns::adopt(ns::make<uikit::UIWebView>(CGRectMake(0, 0, 200, 100)));
        view->setScalesPageToFit(true);
        // The frame changes after creation, from 200×100 to 300×150, so the engine must get the
        // later size.
        view->setFrame(CGRectMake(0, 0, 300, 150));
        view->setHidden(true);
        // Stopping, going back and reloading a view without a page must not make an engine either.
        view->stopLoading();
        view->goBack();
        view->reload();
        EXPECT_FALSE(view->isLoading());
        EXPECT_FALSE(view->canGoBack());
        EXPECT_EQ(view->url(), "");
        EXPECT_TRUE(view->scalesPageToFit());
        EXPECT_FALSE(view->hasEngine()) << what;
        EXPECT_TRUE(made.empty()) << what;
        use(*view);
        ASSERT_EQ(made.size(), 1u) << what;
        EXPECT_TRUE(view->hasEngine());
        // Settings made before the engine existed reach it: the scaling flag and the latest frame
        // size.
        EXPECT_TRUE(made[0]->scalesPageToFit()) << what;
        EXPECT_EQ(made[0]->width(), 300) << what;
        EXPECT_EQ(made[0]->height(), 150) << what;
        // A second use must reuse the same engine.
        use(*view);
        EXPECT_EQ(made.size(), 1u) << what << ": one engine per view";
        ns::RunLoop::main().runUntilIdle();
    }
    // The factory captures `made` by reference, and `made` ends with this test, so the factory is
    // cleared first.
    uikit::UIWebView::setEngineFactory(nullptr);
}

}  // namespace

namespace {

TEST(WebErrors, LoadFailuresBecomeURLLoadingCodes) {
    // Each row gives a failure's domain and code as passed in, and the domain and code expected
    // back. Policy errors keep their WebKit domain and code, and any other unknown domain becomes
    // URLErrorUnknown.
    struct Case {
        const char* domain;
        int code;
        const char* expectedDomain;
        int expected;
    } cases[] = {
        {"g-io-error-quark", 39, web::kURLErrorDomain, web::URLErrorCannotConnectToHost},  // refused
        {"g-io-error-quark", 24, web::kURLErrorDomain, web::URLErrorTimedOut},
        // The view's own cancels are WebKitNetworkError 302 (below).
        {"g-io-error-quark", 19, web::kURLErrorDomain, web::URLErrorNetworkConnectionLost},
        {"g-io-error-quark", 44, web::kURLErrorDomain, web::URLErrorNetworkConnectionLost},
        {"g-resolver-error-quark", 0, web::kURLErrorDomain, web::URLErrorCannotFindHost},
        {"g-tls-error-quark", 3, web::kURLErrorDomain, web::URLErrorSecureConnectionFailed},
        {"soup-session-error-quark", 2, web::kURLErrorDomain, web::URLErrorHTTPTooManyRedirects},
        {"soup-session-error-quark", 0, web::kURLErrorDomain, web::URLErrorBadServerResponse},
        {"WebKitNetworkError", 302, web::kURLErrorDomain, web::URLErrorCancelled},
        {"WebKitNetworkError", 301, web::kURLErrorDomain, web::URLErrorUnsupportedURL},
        {"WebKitNetworkError", 303, web::kURLErrorDomain, web::URLErrorFileDoesNotExist},
        {"WebKitErrorDomain", 300, web::kURLErrorDomain, web::URLErrorNetworkConnectionLost},  // network process gone
        {"WebKitPolicyError", 102, web::kWebKitErrorDomain, 102},
        {"WebKitPolicyError", 103, web::kWebKitErrorDomain, 103},
        {"something-else", 7, web::kURLErrorDomain, web::URLErrorUnknown},
    };
    for (const Case& c : cases) {
        // The failing URL must come back unchanged, with a description always filled in.
        web::Error e = web::errorForLoadFailure(c.domain, c.code, "detail", "http://a/");
        EXPECT_EQ(e.domain, c.expectedDomain) << c.domain << " " << c.code;
        EXPECT_EQ(e.code, c.expected) << c.domain << " " << c.code;
        EXPECT_EQ(e.failingURL, "http://a/");
        EXPECT_FALSE(e.description.empty());
    }
}

TEST(WebErrors, CommandSchemesAreRecognisedWhateverTheirCase) {
    // The scheme is matched whatever its case; an ordinary https URL, a bare word without a colon,
    // and text whose colon comes after a slash are not command schemes.
    EXPECT_TRUE(web::isCommandScheme("portalis+sdk://dispatch/x"));
    EXPECT_TRUE(web::isCommandScheme("AdWisp://open?vars=x"));
    EXPECT_FALSE(web::isCommandScheme("https://adwisp.example/"));
    EXPECT_FALSE(web::isCommandScheme("adwisp"));
    EXPECT_FALSE(web::isCommandScheme("/relative:path"));
    // schemeOf lower-cases the scheme, and text with no scheme gives an empty string.
    EXPECT_EQ(web::schemeOf("HTTP://x"), "http");
    EXPECT_EQ(web::schemeOf("no scheme"), "");
}

}  // namespace
