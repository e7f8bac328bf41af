// The WebKitGTK engine under a private broadway display, on local pages.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Broadway.h"
#include "PageServer.h"
#include "TestServer.h"
#include "WebTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/webkit/WebPlatform.h"

namespace {

using velmora::test::childProcesses;
using velmora::test::livePageProcesses;
using velmora::test::PageReply;
using velmora::test::PageServer;
using velmora::test::runFor;
using velmora::test::runUntil;
using velmora::test::WebEngineTest;

// The requests a server saw, for a failure's message.
std::string describe(const std::vector<std::string>& targets) {
    std::string text = std::to_string(targets.size()) + " requests:";
    for (const std::string& t : targets) text += " '" + t + "'";
    return text;
}

::testing::Environment* const broadway = ::testing::AddGlobalTestEnvironment(new velmora::test::BroadwayDisplay);

class WebEngine : public WebEngineTest {
protected:
    // Waits until the picture shows `rgba` at (x, y).
    bool waitForPixel(int x, int y, std::uint32_t rgba) {
        return runUntil([&] {
            return (engine->updateFrame() || engine->frame().serial) && engine->frame().width > x &&
                   pixel(x, y) == rgba;
        });
    }
    PageServer server;
};

TEST_F(WebEngine, OneStartAndOneFinishPerLoadWithOnloadRunFirst) {
    server.html("/a", "<html><head><title>Tower</title></head>"
                      "<body onload='window.ready = 6 * 7'>a</body></html>");
    std::string atFinish;
    rec.onFinish = [&] { atFinish = engine->evaluateScript("window.ready"); };
    load(server.url("/a"));
    runFor(0.2);  // and no second finish comes
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(atFinish, "42");
    EXPECT_EQ(engine->title(), "Tower");
    EXPECT_EQ(engine->url(), server.url("/a"));
    EXPECT_FALSE(engine->isLoading());
    ASSERT_EQ(rec.asked.size(), 1u);
    EXPECT_EQ(rec.types[0], web::NavigationType::Other);
}

TEST_F(WebEngine, ScriptValuesBecomeText) {
    loadHTML("<html><body><script>var plane = {name: 'A320'};</script></body></html>");
    struct Case {
        const char* script;
        const char* text;
    } cases[] = {
        {"6 * 7", "42"},          {"1.5", "1.5"},        {"'tower'", "tower"},  {"true", "true"},
        {"plane.name", "A320"},   {"undefined", ""},     {"null", ""},          {"nosuchname", ""},
        {"throw new Error('x')", ""}, {"document.title", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(engine->evaluateScript(c.script), c.text) << c.script;
}

TEST_F(WebEngine, AnEndlessScriptIsCutOffAndFramesGoOn) {
    loadHTML("<html><body>loop</body></html>");
    double start = ns::monotonicNow();
    EXPECT_EQ(engine->evaluateScript("for (;;) {}"), "");
    double took = ns::monotonicNow() - start;
    EXPECT_GT(took, 1.5);
    EXPECT_LT(took, velmora::test::kPageWait) << "waited for the endless script";
    // The page is still stuck: the next script does not wait again (it
    // returns without asking the page, well within the cut-off).
    start = ns::monotonicNow();
    EXPECT_EQ(engine->evaluateScript("1 + 1"), "");
    EXPECT_LT(ns::monotonicNow() - start, 1.5);
    // The run loop goes on: a repeating timer keeps firing.
    int ticks = 0;
    auto driver = ns::RunLoop::main().addFrameDriver([] { return 0.0; }, [&] { ++ticks; });
    EXPECT_TRUE(runUntil([&] { return ticks > 10; }));
    ns::RunLoop::main().removeSource(driver);
    // A new load gets a new page process.
    server.html("/after", "<html><body onload='window.v = 5'>after</body></html>");
    rec.events.clear();
    load(server.url("/after"));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(engine->evaluateScript("window.v"), "5");
}

TEST_F(WebEngine, FailuresMapToURLLoadingCodes) {
    // A port nobody listens on.
    int closed;
    {
        PageServer probe;
        closed = probe.port();
    }
    load("http://127.0.0.1:" + std::to_string(closed) + "/");
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "fail NSURLErrorDomain -1004"}));
    runFor(0.3);  // no second end comes
    EXPECT_EQ(rec.ends(), 1) << "WebKit's own finish after the failure or its error page reached the delegate";
    // A reply that stalls past the request's time-out.
    PageReply stall;
    stall.body = "<html><body>late</body></html>";
    stall.stall = 600;  // cut short when the server goes
    server.page("/stall", stall);
    double start = ns::monotonicNow();
    load(server.url("/stall"), 1.0);
    EXPECT_EQ(rec.loadEvents().back(), "fail NSURLErrorDomain -1001");
    EXPECT_LT(ns::monotonicNow() - start, velmora::test::kPageWait) << "the time-out did not end the load";
    EXPECT_EQ(rec.errors.back().failingURL, server.url("/stall"));
}

// Pages are only shown from servers whose certificate a known authority
// signed: the test server's own authority is not one of the system's.
TEST_F(WebEngine, PagesOverTLSWithAnUnknownAuthorityFailUntrusted) {
    velmora::test::TestServer tls;
    // Each load after the first follows a refused one in the same view, as
    // quickly as the page process takes it.
    const std::string urls[] = {tls.httpsURL("/control?body=secret"), "https://" + tls.untrustedHttpsHost() + "/echo"};
    for (int round = 0; round < 3; ++round) {
        for (const std::string& url : urls) {
            SCOPED_TRACE(url);
            load(url);
            EXPECT_EQ(rec.loadEvents().back(), "fail NSURLErrorDomain -1202");
            EXPECT_EQ(engine->evaluateScript("document.body ? document.body.textContent : ''"), "");
        }
    }
    // The same server over plain http shows its page.
    load(tls.httpURL("/control?body=plain"));
    EXPECT_EQ(rec.loadEvents().back(), "finish");
}

TEST_F(WebEngine, RefusedNavigationsNeitherStartNorFail) {
    server.html("/ok", "<html><body>ok</body></html>");
    rec.allow = [](const web::Request& r) { return r.url.find("/ok") != std::string::npos; };
    web::Request r;
    r.url = server.url("/refused");
    engine->loadRequest(r);
    ASSERT_TRUE(runUntil([&] { return !rec.asked.empty(); }));
    runFor(0.5);  // nothing starts and nothing is asked of the server
    EXPECT_EQ(rec.loadEvents(), std::vector<std::string>{});
    EXPECT_TRUE(server.requests().empty());
    load(server.url("/ok"));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "finish"}));
}

TEST_F(WebEngine, CommandSchemesNeverLoad) {
    loadHTML("<html><body><a id=p href='portalis+sdk://dispatch/services/loaded?x=1'>p</a>"
             "<a id=w href='adwisp://log?string=hi'>w</a></body></html>");
    rec.events.clear();
    engine->evaluateScript("document.getElementById('p').click()");
    engine->evaluateScript("setTimeout(function(){document.getElementById('w').click()}, 50)");
    ASSERT_TRUE(runUntil([&] { return rec.count("should portalis+sdk://") > 0 && rec.count("should adwisp://") > 0; }));
    runFor(0.3);  // neither is loaded, nor asked about again
    EXPECT_EQ(rec.count("should portalis+sdk://dispatch/services/loaded?x=1"), 1);
    EXPECT_EQ(rec.count("should adwisp://log?string=hi"), 1);
    EXPECT_EQ(rec.loadEvents(), std::vector<std::string>{});
    EXPECT_EQ(engine->url(), "http://127.0.0.1/");
}

TEST_F(WebEngine, RedirectsAreAskedAboutAndARefusedOneEndsItsLoad) {
    server.html("/target", "<html><body>target</body></html>");
    PageReply moved;
    moved.status = 302;
    moved.location = server.url("/target");
    server.page("/moved", moved);
    PageReply store;
    store.status = 302;
    store.location = "https://store.example.com/app/1";
    server.page("/store", store);

    load(server.url("/moved"));
    ASSERT_EQ(rec.asked.size(), 2u);
    EXPECT_FALSE(rec.asked[0].redirect);
    EXPECT_TRUE(rec.asked[1].redirect);
    EXPECT_EQ(rec.asked[1].url, server.url("/target"));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "finish"}));

    rec.events.clear();
    rec.allow = [](const web::Request& r) { return r.url.find("store.example.com") == std::string::npos; };
    load(server.url("/store"));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "fail WebKitErrorDomain 102"}));
    EXPECT_EQ(engine->url(), server.url("/target")) << "the page shown before stays";
}

TEST_F(WebEngine, FramesAndScriptNavigationsAreAskedAboutInOrder) {
    server.html("/frame", "<html><body>frame</body></html>");
    server.html("/hop", "<html><body>hop</body></html>");
    server.html("/host", "<html><body><iframe src='/frame'></iframe></body></html>");
    load(server.url("/host"));
    ASSERT_TRUE(runUntil([&] { return rec.asked.size() >= 2; }));
    runFor(0.3);  // the frame's load gives no load events, and nothing more is asked
    ASSERT_EQ(rec.asked.size(), 2u);
    EXPECT_EQ(rec.asked[1].url, server.url("/frame"));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "finish"})) << "frames have no load events";

    // Ten location changes 1 ms apart: each later one replaces the one
    // before, so WebKit may drop some before asking, and one that commits
    // before the later timers have fired takes them away with its page (on
    // a loaded machine it may): what is asked comes in order and the page
    // shown is the last one asked.
    rec.asked.clear();
    rec.events.clear();
    engine->evaluateScript("for (var i = 0; i < 10; ++i) setTimeout(function(n) { location = '/hop?n=' + n; }, i, i)");
    ASSERT_TRUE(runUntil([&] { return rec.count("finish") == 1; }));
    runFor(0.3);  // no later change is asked about or loaded
    auto hopsAsked = [&] {
        std::vector<int> seen;
        for (const auto& r : rec.asked) seen.push_back(std::stoi(r.url.substr(r.url.find("n=") + 2)));
        return seen;
    };
    std::vector<int> seen = hopsAsked();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(engine->url(), server.url("/hop?n=" + std::to_string(seen.back())));
    // Measured with WebKitGTK 2.50: only the last one reaches the UI process.
    RecordProperty("location_changes_asked", static_cast<int>(seen.size()));
    std::printf("ten location changes 1 ms apart: %zu asked about\n", seen.size());

    // Ten in one go: the last one always loads.
    rec.asked.clear();
    rec.events.clear();
    engine->evaluateScript("for (var i = 10; i < 20; ++i) location = '/hop?n=' + i");
    ASSERT_TRUE(runUntil([&] { return rec.count("finish") == 1; }));
    runFor(0.3);  // no later change is asked about or loaded
    seen = hopsAsked();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 19);
    EXPECT_EQ(engine->url(), server.url("/hop?n=19"));
}

TEST_F(WebEngine, DialogsAnswerAtOncePermissionsAreDeniedNewWindowsStayHere) {
    server.html("/popup", "<html><body>popup</body></html>");
    loadHTML("<html><body><script>"
             "alert('hello'); window.c = confirm('sure?'); window.p = prompt('name?', 'x');"
             "navigator.geolocation.getCurrentPosition(function(){ window.geo = 'granted'; },"
             " function(){ window.geo = 'denied'; });"
             "</script><a id=l target=_blank href='/popup' style='position:absolute;left:0;top:0;"
             "width:100px;height:50px;display:block'>new</a></body></html>",
             server.url("/"));
    EXPECT_EQ(engine->evaluateScript("String(window.c)"), "false");
    EXPECT_EQ(engine->evaluateScript("window.p"), "");
    ASSERT_TRUE(runUntil([&] { return engine->evaluateScript("window.geo") != ""; }));
    EXPECT_EQ(engine->evaluateScript("window.geo"), "denied");
    rec.events.clear();
    rec.asked.clear();
    engine->mouseDown(20, 20);
    engine->mouseUp(20, 20);
    ASSERT_TRUE(runUntil([&] { return rec.count("finish") == 1; }));
    EXPECT_EQ(engine->url(), server.url("/popup"));
    EXPECT_EQ(rec.asked.size(), 1u) << "the new window's navigation is asked about once";
}

TEST_F(WebEngine, WhatCannotBeShownIsNotDownloaded) {
    PageReply file;
    file.type = "application/octet-stream";
    file.body = std::string(1000, 'x');
    server.page("/file.bin", file);
    load(server.url("/file.bin"));
    runFor(0.5);  // and no finish follows the failure
    EXPECT_EQ(rec.count("finish"), 0);
    EXPECT_EQ(rec.count("fail"), 1);
}

// The page's processes: the web process WebKit spawned for this test.
std::vector<pid_t> webProcesses() {
    std::vector<pid_t> out;
    auto isPage = [](const std::string& c) { return c.find("WebProces") != std::string::npos; };
    for (const auto& [pid, comm] : childProcesses(isPage)) out.push_back(pid);
    return out;
}

TEST_F(WebEngine, AKilledPageProcessGivesOneFailureAndTheNextLoadWorks) {
    server.html("/a", "<html><body>a</body></html>");
    server.html("/b", "<html><body onload='window.b = 1'>b</body></html>");
    load(server.url("/a"));
    auto processes = webProcesses();
    ASSERT_FALSE(processes.empty());
    for (pid_t p : processes) ::kill(p, SIGKILL);
    ASSERT_TRUE(runUntil([&] { return rec.count("fail") == 1; }));
    runFor(0.3);  // and no second failure comes
    EXPECT_EQ(rec.count("fail"), 1);
    load(server.url("/b"));
    EXPECT_EQ(rec.loadEvents().back(), "finish");
    EXPECT_EQ(engine->evaluateScript("window.b"), "1");
}

// A load that timed out after its page had begun to arrive, and a page its
// engine lets go, have their page's process ended at once. Left alone, the
// process goes on with what it read: the page stays up, a page busy in a
// script until WebKit's own watchdog ends it, ten seconds on.
TEST_F(WebEngine, ATimedOutPageAndAPageLetGoHaveTheirProcessEndedAtOnce) {
    PageReply begun;
    // More than the 512 bytes WebKit reads before it takes a page for HTML.
    begun.body = "<html><body>begun<!--" + std::string(4096, ' ') + "-->";
    begun.unfinished = true;
    server.page("/begun", begun);
    // The time-out runs from the load's last progress: long enough for a new
    // page process to start and the page to begin to arrive on a busy
    // machine, and then it runs whole.
    load(server.url("/begun"), 20);
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "fail NSURLErrorDomain -1001"}));
    EXPECT_EQ(livePageProcesses(), std::vector<pid_t>{}) << "the timed-out page's process goes on";

    // The next load has a process of its own.
    server.html("/busy", "<html><body onload='window.up = 1'>busy</body></html>");
    rec.events.clear();
    load(server.url("/busy"));
    ASSERT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(engine->evaluateScript("window.up"), "1");
    ASSERT_EQ(livePageProcesses().size(), 1u);
    EXPECT_EQ(engine->evaluateScript("for (;;) {}"), "");  // and it stays busy
    engine->setDelegate(nullptr);
    engine.reset();
    EXPECT_EQ(livePageProcesses(), std::vector<pid_t>{}) << "the busy page's process outlives its engine";
}

// A page whose body never ends is stopped once WebKit's processes hold more
// than a page may: the load fails, the server sees the reader go, the page's
// process (and what it read) is gone, and the next load works.
TEST_F(WebEngine, APageThatNeverEndsIsStoppedAndItsMemoryGoesBack) {
    velmora::test::TestServer endless;
    const std::string url = endless.httpURL("/control?endless=1&type=text/html");
    // The cut comes after hundreds of megabytes were read: slow on a loaded
    // machine.
    load(url, 600);
    // Whichever process passes the limit first is ended: the page's own
    // (-1103) or the network process that reads for it (-1005; the page's
    // process is then ended too).
    const std::vector<std::string> events = rec.loadEvents();
    EXPECT_TRUE(events == (std::vector<std::string>{"start", "fail NSURLErrorDomain -1103"}) ||
                events == (std::vector<std::string>{"start", "fail NSURLErrorDomain -1005"}))
        << testing::PrintToString(events) << " " << rec.errors.back().description;
    EXPECT_EQ(rec.errors.back().failingURL, url);
    ASSERT_TRUE(runUntil([&] { return endless.endlessReplies().ended == 1; })) << "the body is still being read";
    const std::uint64_t read = endless.endlessReplies().bytes;
    EXPECT_LT(read, 4ull << 30) << "read far more than a page may hold";
    ASSERT_TRUE(runUntil([&] { return webProcesses().empty(); })) << "the stopped page's process is still there";
    server.html("/after", "<html><body onload='window.v = 5'>after</body></html>");
    rec.events.clear();
    load(server.url("/after"));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(engine->evaluateScript("window.v"), "5");
    std::printf("endless page: %.0f MB read before the cut\n", double(read) / (1 << 20));
}

// A page that builds more than a page may in one go (a script that never
// returns): WebKit's own check waits for the page's process to finish its
// task, and would never come. The program's watch ends the process once it
// is over the limit, and the load fails as over memory.
TEST_F(WebEngine, APageOverTheLimitInOneLongTaskIsEnded) {
    server.html("/build",
                "<html><body>building<script>var kept = [];"
                "while (kept.length < 48) kept.push(new Array(1 << 20).fill(kept.length));"
                "for (;;) {}</script></body></html>");
    load(server.url("/build"));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "fail NSURLErrorDomain -1103"}));
    EXPECT_EQ(livePageProcesses(), std::vector<pid_t>{});
}

// The network process over the limit is ended by the same watch, and a page
// loading through it fails (-1005) and loses its process at once, without
// waiting for the page's process to hear of it. The watch knows WebKit's
// processes by name among the program's children: here a stand-in under the
// network process's name holds the memory, beside one under the page
// process's name that holds little and another program that holds as much
// (neither is ended).
TEST_F(WebEngine, TheWatchEndsANetworkProcessOverTheLimitAndTheLoadsThroughIt) {
    PageReply begun;
    begun.body = "<html><body>begun<!--" + std::string(4096, ' ') + "-->";
    begun.unfinished = true;
    server.page("/begun", begun);
    web::Request request;
    request.url = server.url("/begun");
    request.timeout = 600;
    engine->loadRequest(request);
    ASSERT_TRUE(runUntil([&] { return rec.count("start") == 1; }));
    const std::vector<pid_t> page = livePageProcesses();
    ASSERT_EQ(page.size(), 1u);

    struct StandIn {
        std::string name;
        unsigned mb;
        bool ended;
        pid_t pid = 0;  // running, not yet reaped
    };
    struct StandIns {
        std::vector<StandIn> all;
        ~StandIns() {  // whatever the test's end
            for (StandIn& s : all)
                if (s.pid > 0) {
                    ::kill(s.pid, SIGKILL);
                    ::waitpid(s.pid, nullptr, 0);
                }
        }
    } standIns{{{"WebKitNetworkPr", web::kPageMemoryLimitMB + 64, true},
                {"WebKitWebProces", 16, false},
                {"OtherProgram", web::kPageMemoryLimitMB + 64, false}}};
    for (StandIn& s : standIns.all) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        const std::string mb = std::to_string(s.mb);
        char* argv[] = {const_cast<char*>(WEB_MEMORY_HOLDER), s.name.data(), const_cast<char*>(mb.c_str()), nullptr};
        const int spawned = ::posix_spawn(&s.pid, WEB_MEMORY_HOLDER, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char word[6] = {};
        const bool ready = spawned == 0 && ::read(out[0], word, sizeof word) == sizeof word;
        ::close(out[0]);
        ASSERT_TRUE(ready) << s.name << " did not start";
    }
    // Ended by SIGKILL (and then reaped).
    auto endedByKill = [](StandIn& s) {
        int status = 0;
        if (s.pid <= 0 || ::waitpid(s.pid, &status, WNOHANG) != s.pid) return false;
        s.pid = 0;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    };
    ASSERT_TRUE(runUntil([&] { return endedByKill(standIns.all[0]); })) << "the network stand-in was not ended";
    // The watch's look that ended it saw the others as well.
    for (StandIn& s : standIns.all) {
        if (!s.ended) {
            EXPECT_FALSE(endedByKill(s)) << s.name << " was ended";
        }
    }
    ASSERT_TRUE(runUntil([&] { return rec.ends() == 1; }));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "fail NSURLErrorDomain -1005"}));
    const std::vector<pid_t> live = livePageProcesses();
    EXPECT_EQ(std::find(live.begin(), live.end(), page[0]), live.end()) << "the page's process goes on";
}

TEST_F(WebEngine, PicturesOnlyWhileThePageMoves) {
    loadHTML("<html><body style='margin:0;background:#ff0000'>"
             "<div style='width:100px;height:100px;background:#0000ff'></div></body></html>");
    ASSERT_TRUE(waitForPixel(10, 10, 0x0000ffffu));
    EXPECT_EQ(pixel(200, 200), 0xff0000ffu);
    EXPECT_EQ(engine->frame().width, 320);
    EXPECT_EQ(engine->frame().height, 240);

    // Asks for a picture every 1/120 s and checks each answer against the
    // rule: a picture is taken only when the page changed since the last
    // one, never two within 1/30 s, and always one when the page changed and
    // 1/30 s has passed; it is a new frame only when it shows something new.
    // Times are taken around the engine's calls so that the checks hold
    // however slowly the machine runs.
    double lastBefore = -1, lastAfter = -1;  // around the call that took the last picture
    int pictures = 0, quietAsks = 0;
    double quietSince = ns::monotonicNow();
    auto ask = [&] {
        runFor(1.0 / 120);
        const double before = ns::monotonicNow();
        const bool outdated = engine->pictureOutdated();
        const std::uint64_t count = engine->snapshotCount(), serial = engine->frame().serial;
        const bool got = engine->updateFrame();
        const double after = ns::monotonicNow();
        const bool taken = engine->snapshotCount() == count + 1;
        EXPECT_LE(engine->snapshotCount(), count + 1);
        EXPECT_EQ(engine->frame().serial, serial + (got ? 1 : 0));
        EXPECT_TRUE(taken || !got) << "a new frame without a picture";
        if (taken) {
            EXPECT_TRUE(outdated) << "a picture of a page that did not change";
            if (lastBefore >= 0) {
                EXPECT_GE(after - lastBefore, 1.0 / 30 - 0.001) << "two pictures within 1/30 s";
            }
            lastBefore = before;
            lastAfter = after;
        }
        if (got) {
            ++pictures;
            quietAsks = 0;
            quietSince = after;
        } else {
            if (!taken && outdated && lastAfter >= 0) {
                EXPECT_LT(before - lastAfter, 1.0 / 30) << "the page changed, 1/30 s passed, and no picture";
            }
            ++quietAsks;
        }
    };

    // Idle: once the page has settled (GTK may still paint it once or twice
    // after the load), 60 asks over a second give no picture.
    ASSERT_TRUE(runUntil([&] {
        ask();
        return quietAsks >= 60 && ns::monotonicNow() - quietSince >= 1.0;
    })) << "an idle page kept giving pictures";

    // Moving: pictures keep coming, as the rule above allows (about 30 a
    // second when asked more often).
    engine->evaluateScript("var d = document.querySelector('div'), x = 0;"
                           "(function step() { x = (x + 3) % 200; d.style.marginLeft = x + 'px';"
                           " requestAnimationFrame(step); })()");
    pictures = 0;
    ASSERT_TRUE(runUntil([&] {
        ask();
        return pictures >= 30;
    })) << "only "
        << pictures << " pictures of a moving page";
}

// A page painted again and again showing the same (a spinner turning under
// an opaque cover) gives pictures that are no new frame; a change that can
// be seen is one.
TEST_F(WebEngine, APaintThatShowsNothingNewIsNoNewFrame) {
    loadHTML(
        "<html><head><style>@keyframes turn{to{transform:rotate(360deg)}}</style></head>"
        "<body style='margin:0;background:#ff0000'>"
        "<div style='width:40px;height:40px;margin:20px;background:#0000ff;animation:turn 0.5s linear infinite'>"
        "</div><div id=cover style='position:fixed;left:0;top:0;width:100%;height:100%;background:#00ff00'>"
        "</div></body></html>");
    ASSERT_TRUE(waitForPixel(40, 40, 0x00ff00ffu));
    const std::uint64_t serial = engine->frame().serial, pictures = engine->snapshotCount();
    // WebKit paints the turning spinner under the cover: the pictures taken
    // of those paints are all the same.
    ASSERT_TRUE(runUntil([&] {
        runFor(1.0 / 60);
        engine->updateFrame();
        return engine->snapshotCount() >= pictures + 10;
    })) << "the covered animation was never painted: nothing to check";
    EXPECT_EQ(engine->frame().serial, serial) << "a new frame that shows nothing new";
    // The cover goes: the spinner shows, in a new frame.
    engine->evaluateScript("document.getElementById('cover').remove()");
    ASSERT_TRUE(runUntil([&] {
        runFor(1.0 / 60);
        return engine->updateFrame() && pixel(200, 200) == 0xff0000ffu;
    }));
    EXPECT_GT(engine->frame().serial, serial);
}

// The WebKit processes below this test program (the page's and the network
// process: without a sandbox on broadway, its children).
std::vector<std::string> webKitProcesses() {
    std::vector<std::string> out;
    auto isWebKit = [](const std::string& c) { return c.rfind("WebKit", 0) == 0; };
    for (const auto& [pid, comm] : childProcesses(isWebKit)) out.push_back(comm);
    return out;
}

TEST_F(WebEngine, TheLastEngineTakesWebKitsProcessesWithItAndANewOneWorks) {
    server.html("/a", "<html><body onload='window.a = 1'>a</body></html>");
    load(server.url("/a"));
    const std::vector<std::string> running = webKitProcesses();
    ASSERT_NE(std::find(running.begin(), running.end(), "WebKitWebProces"), running.end());
    ASSERT_NE(std::find(running.begin(), running.end(), "WebKitNetworkPr"), running.end());

    ns::LogCapture log;
    engine->setDelegate(nullptr);
    engine.reset();
    EXPECT_TRUE(runUntil([&] { return webKitProcesses().empty(); }))
        << "still running: " << testing::PrintToString(webKitProcesses());
    // Then what the pages left is given back, WebKit's code no longer
    // resident; the next page brings it back as it runs.
    EXPECT_TRUE(runUntil([&] { return log.contains("memory given back"); }));

    engine = web::Engine::create();
    engine->setDelegate(&rec);
    engine->setSize(320, 240);
    rec.events.clear();
    load(server.url("/a"));
    EXPECT_EQ(rec.loadEvents(), (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(engine->evaluateScript("window.a"), "1");
    EXPECT_TRUE(freshFrame());
}

TEST_F(WebEngine, ATransparentPageShowsWhatIsBehind) {
    engine->setTransparent(true);
    loadHTML("<html><body style='margin:0'><div style='width:50px;height:50px;background:#00ff00'></div></body></html>");
    ASSERT_TRUE(waitForPixel(10, 10, 0x00ff00ffu));
    EXPECT_EQ(pixel(200, 200) & 0xffu, 0u) << "no background where the page draws nothing";
    engine->setTransparent(false);
    ASSERT_TRUE(waitForPixel(200, 200, 0xffffffffu));
}

TEST_F(WebEngine, ClicksTypingAndTheWheelReachThePage) {
    loadHTML("<html><body style='margin:0;height:3000px'>"
             "<button id=b style='position:absolute;left:10px;top:10px;width:100px;height:40px'"
             " onclick='window.clicks = (window.clicks || 0) + 1'>Go</button>"
             "<input id=f style='position:absolute;left:10px;top:80px;width:200px;height:24px'></body></html>");
    // Input goes to what GTK shows: the page laid out at the view's size
    // and painted once.
    ASSERT_TRUE(freshFrame());
    ASSERT_TRUE(runUntil([&] {
        return engine->evaluateScript(
                   "(document.elementFromPoint(50, 30) || {}).id + (document.elementFromPoint(60, 90) || {}).id") ==
               "bf";
    }));
    engine->mouseDown(50, 30);
    engine->mouseUp(50, 30);
    ASSERT_TRUE(runUntil([&] { return engine->evaluateScript("window.clicks") == "1"; }));
    engine->mouseDown(60, 90);
    engine->mouseUp(60, 90);
    ASSERT_TRUE(runUntil([&] { return engine->evaluateScript("document.activeElement.id") == "f"; }));
    engine->insertText("Tower 7é");
    engine->keyDown(web::Key::Backspace);
    engine->keyUp(web::Key::Backspace);
    ASSERT_TRUE(runUntil([&] { return engine->evaluateScript("document.getElementById('f').value") == "Tower 7"; }));
    engine->wheel(100, 100, 0, 3);
    ASSERT_TRUE(runUntil([&] { return engine->evaluateScript("window.scrollY > 0") == "true"; }));
}

TEST_F(WebEngine, PagesFitTheirWidthWhenAsked) {
    engine->setScalesPageToFit(true);
    loadHTML("<html><body style='margin:0'><div style='width:640px;height:10px'></div></body></html>");
    ASSERT_TRUE(runUntil([&] { return engine->evaluateScript("window.innerWidth") == "640"; }));
    engine->setScalesPageToFit(false);
    ASSERT_TRUE(runUntil([&] { return engine->evaluateScript("window.innerWidth") == "320"; }));
}

TEST_F(WebEngine, AClearedDelegateGetsNothingMore) {
    server.html("/a", "<html><body>a</body></html>");
    web::Request r;
    r.url = server.url("/a");
    engine->loadRequest(r);
    ASSERT_TRUE(runUntil([&] { return !rec.asked.empty(); }));
    engine->setDelegate(nullptr);
    // The load goes on to its end without a delegate; what it posted on the
    // way is delivered before the check.
    bool loading = true;
    std::string text;
    ASSERT_TRUE(runUntil([&] {
        loading = engine->isLoading();
        if (server.requests().size() != 1 || loading) return false;
        text = engine->evaluateScript("document.body ? document.body.textContent : ''");
        return text == "a";
    })) << "the load itself went on: "
        << describe(server.requests()) << "; loading " << loading << ", page text '" << text << "', at "
        << engine->url();
    ns::RunLoop::main().runUntilIdle();
    runFor(0.1);  // nothing reaches the cleared delegate
    EXPECT_EQ(rec.loadEvents(), std::vector<std::string>{});
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
