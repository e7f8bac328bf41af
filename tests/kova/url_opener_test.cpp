// Links reach the desktop's browser only when they are http or https, and
// (through the application) as one argument of xdg-open, never through a
// shell.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kova/KOVAURLOpener.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// openURL calls the opener set with setOpener, and returns its answer, only for http or https URLs
// that have a host. Other schemes, a missing host, spaces, line breaks, leading blanks and the
// empty string return false without calling it.
TEST(KovaURLOpener, OnlyHttpAndHttpsLinksReachTheOpener) {
    std::vector<std::string> opened;
    // Records each URL that reaches the opener and reports success, so the test sees exactly what
    // got through.
    KOVAURLOpener::setOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"http://example.com", true},
        {"https://example.com/news?id=3#top", true},
        {"HTTPS://Example.com:8443/", true},
        {"http://user@example.com/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"mailto:someone@example.com", false},
        {"http:example.com", false},
        {"http://", false},
        {"https:///path", false},
        {"http://user@/", false},
        {"http://:80/", false},
        {"http://exa mple.com/", false},
        {"http://example.com/\n--help", false},
        {"", false},
        {"  http://example.com", false},
    };
    ns::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        EXPECT_EQ(KOVAURLOpener::openURL(c.url), c.opens);
        // An accepted URL reaches the opener once and unchanged.
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    }
    EXPECT_TRUE(log.contains("Not opening 'file:///etc/passwd': only http and https links are opened"));
    EXPECT_TRUE(log.contains("Not opening 'http://example.com/?--help'"));  // no line breaks in the log
    // With the opener cleared, the next test's openURL goes through the application to xdg-open.
    KOVAURLOpener::setOpener(nullptr);
}

TEST(KovaURLOpener, XdgOpenGetsTheLinkAsOneArgument) {
    // A stand-in xdg-open on the PATH writes out its arguments.
    const fs::path dir = testsupport::freshDir("opener-bin", testsupport::currentTestName());
    const fs::path out = dir / "args.txt";
    {
        std::ofstream script(dir / "xdg-open");
        // The script writes its argument count and first argument to a .part file and then renames
        // it, so the waiting test never reads a half-written file.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << out.string() << ".part\"\nmv \"" << out.string()
               << ".part\" \"" << out.string() << "\"\n";
    }
    // Made executable, so it can be run from PATH.
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    // The URL holds semicolons, $(...), quotes and backticks. Passed through a shell, it would be
    // split or would run commands, and the count or the argument would differ.
    const std::string url = "http://example.com/?a=1;touch%20x&b=$(id)'\"`id`";
    {
        const char* path = std::getenv("PATH");
        // The script's directory comes first on PATH only inside this block; ScopedEnv restores
        // PATH when it ends.
        testsupport::ScopedEnv env("PATH", dir.string() + ":" + (path ? path : ""));
        EXPECT_TRUE(KOVAURLOpener::openURL(url));
    }
    uikit::UIApplication::resetSharedApplication();

    // The child runs on its own; wait for its file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits up to 60 seconds, polling every 10 ms, since the script's file only appears once the
    // child has run.
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    // Exactly one argument, equal byte for byte to the URL.
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, url);
}

}  // namespace
