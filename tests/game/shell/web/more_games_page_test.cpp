// The program started headless in a process of its own, with its real
// start-up and the real cross-promotion client against the local promoter
// server, GTK on a private broadway display: until the player opens the
// more-games page no web process runs and nothing is asked of the promoter;
// the More Games button then brings the page up on screen; the page's
// "Back To Game" takes it away, its web processes end and the memory it
// left is given back; opened again (twice) it comes up as the first time.
//
// The parent test starts this test binary again, running the disabled
// child test, and drives it over a pair of pipes (one command a line in,
// one answer a line out); it looks at the child's processes itself.
#include "ShellTestSupport.h"

#include "Broadway.h"
#include "ChildProcessSupport.h"
#include "PromoRoutes.h"
#include "TestServer.h"
#include "platform/eagl/GLSurface.h"
#include "platform/uikit/UIViewAnimation.h"
#include "promo/PTResources.h"
#include "promo/client/Portalis.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace shelltest;
using childtest::reply;

namespace {

// ---- the child: the program, headless ------------------------------------------------------------------

class ShellMoreGamesPage : public ShellTest {
protected:
    PTWebView* page()
    {
        for (auto const& v : delegate_->window()->subviews())
            if (auto* p = dynamic_cast<PTWebView*>(v.get()))
                return p;
        return nullptr;
    }
    // The share of the screen showing the charts page's background (#2b2b2b).
    double chartsShare()
    {
        delegate_->window()->displayFrame();
        std::vector<std::uint8_t> const pixels = delegate_->window()->drawingSurface()->readPixels();
        std::size_t hits = 0, all = pixels.size() / 4;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            hits += pixels[i] == 0x2b && pixels[i + 1] == 0x2b && pixels[i + 2] == 0x2b;
        return all ? double(hits) / double(all) : 0;
    }
    void serve(int in, int out);

    ns::Ref<PTWebView> shown_; // the page last brought up
    ns::LogCapture log_;
};

void ShellMoreGamesPage::serve(int in, int out)
{
    std::string buffer;
    while (auto command = childtest::nextCommand(in, buffer, [this] { drawFor(0.01); })) {
        if (*command == "menu") {
            // The menu on screen, and a while of it.
            bool const shown = drawUntil([&] { return top() == delegate_->mainMenu() && top()->view()->window(); }, 60);
            drawFor(1.0);
            reply(out, shown ? "menu" : "no menu");
        } else if (*command == "moregames") {
            uikit::UIButton* button = buttonWithImage(delegate_->mainMenu()->view(), "moreGames_button-iPad.png");
            if (!button) {
                reply(out, "no button");
                continue;
            }
            tapView(button);
            // Up, faded in, the charts page reported, pictured and on screen.
            bool const up = drawUntil(
                [&] {
                    PTWebView* p = page();
                    return p && p->overlayView()->isHidden() &&
                           p->dispatcher()->hasListenerForPath("/services/dismiss") &&
                           p->webView()->textureUploads() > 0 && chartsShare() > 0.5;
                },
                120);
            std::ostringstream state;
            PTWebView* p = page();
            state << (up ? "shown" : "not shown") << " (page " << (p ? "in the window" : "missing");
            if (p)
                state << ", overlay " << (p->overlayView()->isHidden() ? "gone" : "up") << ", charts "
                      << (p->dispatcher()->hasListenerForPath("/services/dismiss") ? "loaded" : "not loaded")
                      << ", pictures " << p->webView()->textureUploads() << ", share " << chartsShare();
            state << ")";
            shown_ = p;
            reply(out, up ? "shown" : state.str());
        } else if (*command == "close") {
            // The page's own button, pressed where SDL's events enter: the
            // charts page's "Back To Game" in its bar, 39 points high.
            if (!shown_ || !shown_->window()) {
                reply(out, "no page");
                continue;
            }
            uikit::UIWebView* web = shown_->webView();
            CGPoint const inWindow = web->convertPointToView(CGPointMake(40, 20), web->window());
            eagl::ScreenPoint const shown = deviceScreen().viewToShown({inWindow.x, inWindow.y});
            log_.clear();
            tap(shown.x, shown.y);
            // Gone from the screen, its page released, and what the page
            // left given back once no page is left.
            auto const givenBack = [&] { return log_.contains("memory given back"); };
            bool const closed = drawUntil(
                [&] { return !shown_->superview() && !shown_->webView()->hasEngine() && !page() && givenBack(); }, 120);
            reply(out, closed ? "closed"
                              : std::string("not closed (") + (shown_->superview() ? "on screen" : "off screen") +
                                    (shown_->webView()->hasEngine() ? ", page kept" : ", page released") +
                                    (givenBack() ? ", memory given back" : ", memory kept") + ")");
        } else if (*command == "exit") {
            shown_ = nullptr;
            Portalis::reset();
            drawFor(0.5);
            reply(out, "bye");
            return;
        } else {
            reply(out, "unknown " + *command);
        }
    }
}

// ---- the parent ----------------------------------------------------------------------------------------

// The WebKit processes (web, network) below `pid`.
std::vector<std::string> webProcessesOf(pid_t pid)
{
    auto parentOf = [](pid_t p) -> pid_t {
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string line;
        std::getline(stat, line);
        auto close = line.rfind(')');
        if (close == std::string::npos)
            return 0;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    };
    std::vector<std::string> found;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        std::string const name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream commFile(entry.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        if (comm.rfind("WebKit", 0) != 0)
            continue;
        for (pid_t p = pid_t(std::stol(name)); p > 1; p = parentOf(p))
            if (p == pid) {
                found.push_back(comm);
                break;
            }
    }
    return found;
}

} // namespace

TEST_F(ShellMoreGamesPage, DISABLED_Child)
{
    char const* in = std::getenv("VELMORA_CHILD_IN");
    char const* out = std::getenv("VELMORA_CHILD_OUT");
    char const* promoter = std::getenv("VELMORA_TEST_PROMOTER");
    ASSERT_TRUE(in && out && promoter);
    // Pages run on the real clock.
    ns::ScopedClock real(ns::ClockKind::Monotonic, std::make_shared<ns::SteadyClock>());
    PTResources::setAPIBaseURLForTesting(promoter);
    // The real start-up; only the calls that would leave the machine do nothing.
    AppServices services = AppServices::standard();
    services.reportAppOpen = [](KOVAAdWispClient*, std::string const&) {};
    services.fetchMessage = [](KOVAMessagingClient*, std::string const&, std::string const&) {};
    services.reportStatistics = [](std::string const&) {};
    services.postPendingScores = [] {};
    services.savePendingScores = [] {};
    AppDelegate::services() = services;
    launch();
    serve(std::atoi(in), std::atoi(out));
    PTResources::setAPIBaseURLForTesting(std::nullopt);
}

TEST(ShellMoreGames, NoWebProcessUntilThePageOpensThenThePageShows)
{
    velmora::test::TestServer server;
    velmora::test::PromoRoutes routes(server);
    velmora::test::BroadwayDaemon broadway; // the child's GTK display (through the environment)
    ASSERT_TRUE(broadway.start());
    {
        childtest::Child child(
            "more-games", "ShellMoreGamesPage.DISABLED_Child",
            {"VELMORA_TEST_PROMOTER=http://127.0.0.1:" + std::to_string(server.httpPort()) + "/api/v2"}, 180000);
        ASSERT_EQ(child.ask("menu"), "menu");
        EXPECT_EQ(webProcessesOf(child.pid()), std::vector<std::string>{}) << "web processes before any page";
        EXPECT_EQ(server.requestCount(), 0u) << "the promoter was asked before the page was wanted";

        ASSERT_EQ(child.ask("moregames"), "shown");
        std::vector<std::string> const helpers = webProcessesOf(child.pid());
        EXPECT_NE(std::find(helpers.begin(), helpers.end(), "WebKitWebProces"), helpers.end())
            << "the page showed without a web process of its own";
        EXPECT_GE(server.requestCount(), 2u) << "the launch page and the charts page";

        // Closed: no web process is left (the page's and the network
        // process end within a few seconds; waited for generously).
        auto const closesCleanly = [&](int opening) {
            ASSERT_EQ(child.ask("close"), "closed") << "opening " << opening;
            auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!webProcessesOf(child.pid()).empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(webProcessesOf(child.pid()), std::vector<std::string>{})
                << "web processes after the page closed, opening " << opening;
        };
        closesCleanly(1);

        // Opened again, after the memory the last page left was given back
        // (twice): as the first time, the launch page and the charts page.
        for (int opening = 2; opening <= 3; ++opening) {
            std::size_t const asked = server.requestCount();
            ASSERT_EQ(child.ask("moregames"), "shown") << "opening " << opening;
            EXPECT_GE(server.requestCount(), asked + 2) << "the launch page and the charts page again";
            closesCleanly(opening);
        }

        EXPECT_EQ(child.ask("exit"), "bye");
        int const status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    broadway.stop();
}
