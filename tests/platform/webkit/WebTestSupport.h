// Shared pieces of the web view tests: a delegate that records what reaches
// it, waiting on the main run loop, and the test program's WebKit processes.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/webkit/WebEngine.h"
#include "platform/webkit/WebPlatform.h"

namespace velmora::test {

struct Recorder : web::EngineDelegate {
    std::vector<std::string> events;  // "should URL", "start", "finish", "fail DOMAIN CODE"
    std::vector<web::Request> asked;
    std::vector<web::NavigationType> types;
    std::vector<web::Error> errors;
    std::function<bool(const web::Request&)> allow = [](const web::Request&) { return true; };
    std::function<void()> onFinish;
    int changes = 0;

    bool shouldStartLoad(const web::Request& r, web::NavigationType type) override {
        events.push_back("should " + r.url);
        asked.push_back(r);
        types.push_back(type);
        return allow(r);
    }
    void didStartLoad() override { events.push_back("start"); }
    void didFinishLoad() override {
        events.push_back("finish");
        if (onFinish) onFinish();
    }
    void didFailLoad(const web::Error& e) override {
        events.push_back("fail " + e.domain + " " + std::to_string(e.code));
        errors.push_back(e);
    }
    void pageChanged() override { ++changes; }

    int count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
    int ends() const { return count("finish") + count("fail"); }
    // The events without the navigation questions.
    std::vector<std::string> loadEvents() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("should", 0) != 0) out.push_back(e);
        return out;
    }
};

// How long a test waits for the page's processes to do something: pages
// are small and local, so this is only reached when something is wrong;
// on a busy machine (load far above the number of cores) WebKit's
// processes start and answer many times slower than on an idle one.
inline constexpr double kPageWait = 120.0;

// Real seconds since some start (the deadlines below never read the
// injectable clocks).
inline double realNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the main loop until `done` or `seconds` pass; returns done().
inline bool runUntil(const std::function<bool()>& done, double seconds = kPageWait) {
    const double end = realNow() + seconds;
    while (!done()) {
        if (realNow() > end) return false;
        ns::RunLoop::main().runOnce(0.01);
    }
    return true;
}

// Runs the main loop for `seconds`: only to show that something does NOT
// happen, once a positive sign says the action before was handled (or as
// the pace of a loop that waits by condition).
inline void runFor(double seconds) {
    const double end = realNow() + seconds;
    while (realNow() < end) ns::RunLoop::main().runOnce(std::max(0.0, end - realNow()));
}

// This test program's child processes whose name passes `keep`: pid and name
// (WebKit's processes are its children on broadway, which has no sandbox).
inline std::vector<std::pair<pid_t, std::string>> childProcesses(const std::function<bool(const std::string&)>& keep) {
    std::vector<std::pair<pid_t, std::string>> out;
    DIR* d = ::opendir("/proc");
    while (dirent* e = ::readdir(d)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string comm = line.substr(open + 1, close - open - 1);
        int ppid = 0;
        std::sscanf(line.c_str() + close + 2, "%*c %d", &ppid);
        if (ppid == ::getpid() && keep(comm)) out.emplace_back(pid, comm);
    }
    ::closedir(d);
    return out;
}

// The page processes (WebKit's web processes) still alive: neither gone nor
// ended and waiting to be reaped, nor already sent the signal that ends them
// (a process the program has just ended is one of those at once).
inline std::vector<pid_t> livePageProcesses() {
    std::vector<pid_t> out;
    auto isPage = [](const std::string& c) { return c.find("WebProces") != std::string::npos; };
    for (const auto& [pid, comm] : childProcesses(isPage)) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        bool there = false, ending = false;
        for (std::string line; !ending && std::getline(status, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string key = line.substr(0, colon), value = line.substr(colon + 1);
            if (key == "State") {
                there = true;
                ending = value.find_first_of("ZX") != std::string::npos;
            }
            // SIGKILL (9) pending for the process or its main thread.
            if ((key == "ShdPnd" || key == "SigPnd") && (std::strtoull(value.c_str(), nullptr, 16) & (1ull << 8)))
                ending = true;
        }
        if (there && !ending) out.push_back(pid);
    }
    return out;
}

class WebEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = web::Engine::create();
        ASSERT_TRUE(web::gtkAvailable()) << "GTK did not start on the test's broadway display";
        engine->setDelegate(&rec);
        engine->setSize(320, 240);
    }
    void TearDown() override {
        if (engine) engine->setDelegate(nullptr);
        engine.reset();
        ns::RunLoop::main().runUntilIdle();
    }
    // Loads and waits for the end of the load (the engine's own time-out
    // ends it at the latest, with room for a loaded machine).
    void load(const std::string& url, double timeout = 60) {
        web::Request r;
        r.url = url;
        r.timeout = timeout;
        int before = rec.ends();
        engine->loadRequest(r);
        ASSERT_TRUE(runUntil([&] { return rec.ends() > before; }, timeout + kPageWait)) << "no end for " << url;
    }
    void loadHTML(const std::string& html, const std::string& base = "http://127.0.0.1/") {
        int before = rec.ends();
        engine->loadHTMLString(html, base);
        ASSERT_TRUE(runUntil([&] { return rec.ends() > before; }, kPageWait)) << "no end for the HTML page";
    }
    // A pixel of the latest picture (RGBA).
    std::uint32_t pixel(int x, int y) const {
        const web::Frame& f = engine->frame();
        const std::uint8_t* p = &f.pixels[(static_cast<std::size_t>(y) * f.width + x) * 4];
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }
    // Takes pictures until one is made (GTK paints the page a little after
    // it loads).
    bool freshFrame() {
        return runUntil([&] { return engine->updateFrame(); });
    }

    ns::AutoreleasePool pool;
    Recorder rec;
    std::unique_ptr<web::Engine> engine;
};

}  // namespace velmora::test
