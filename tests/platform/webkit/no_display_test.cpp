// Without a display the web view still works as an object: loads fail at
// once and scripts give nothing, so headless suites run unchanged.
#include <gtest/gtest.h>

#include <cstdlib>

#include "WebTestSupport.h"

namespace {

using velmora::test::Recorder;
using velmora::test::runUntil;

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
    ASSERT_TRUE(runUntil([&] { return rec.ends() == 2; }, 2));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"fail NSURLErrorDomain -2000", "fail NSURLErrorDomain -2000"}));
    EXPECT_EQ(engine->evaluateScript("1 + 1"), "");
    EXPECT_FALSE(engine->updateFrame());
    engine->setDelegate(nullptr);
}

}  // namespace
