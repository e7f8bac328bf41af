// The credits' More Games as a player sees it: the program started headless
// in a process of its own, GTK on a private broadway display, the maker's
// page at the path the build opens, served by the local test server. With
// the server up the page shows the maker (Brasko); with it gone the browser
// shows its own short page saying the page could not be reached. Neither
// is a white page, and the back button returns to the credits each time.
//
// The parent starts this test binary again, running the disabled child
// test, and drives it over a pair of pipes (one command a line in, one
// answer a line out).
#include "ShellTestSupport.h"

#include "Broadway.h"
#include "ChildProcessSupport.h"
#include "MakerRoutes.h"
#include "TestServer.h"
#include "game/shell/CreditsViewController.h"
#include "kova/KOVAWebView.h"
#include "platform/eagl/GLSurface.h"
#include "platform/uikit/UIViewAnimation.h"

#include <chrono>
#include <sstream>

using namespace shelltest;
using childtest::reply;

namespace {

// ---- the child: the program, headless ------------------------------------------------------------------

class ShellCreditsPage : public ShellTest {
protected:
    CreditsViewController* credits()
    {
        return dynamic_cast<CreditsViewController*>(navigation()->modalViewController());
    }
    KOVAWebView* browser()
    {
        CreditsViewController* screen = credits();
        auto* shown = screen ? dynamic_cast<KOVAWebViewController*>(screen->modalViewController()) : nullptr;
        return shown ? shown->webView() : nullptr;
    }
    // The share of the frame that is white (as a page that shows nothing).
    double whiteShare()
    {
        delegate_->window()->displayFrame();
        std::vector<std::uint8_t> const pixels = delegate_->window()->drawingSurface()->readPixels();
        std::size_t hits = 0, all = pixels.size() / 4;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            hits += pixels[i] > 235 && pixels[i + 1] > 235 && pixels[i + 2] > 235;
        return all ? double(hits) / double(all) : 1;
    }
    std::string script(std::string const& js)
    {
        return browser()->webView()->stringByEvaluatingJavaScriptFromString(js);
    }
    void serve(int in, int out);
};

void ShellCreditsPage::serve(int in, int out)
{
    std::string buffer;
    while (auto command = childtest::nextCommand(in, buffer, [this] { drawFor(0.01); })) {
        if (*command == "credits") {
            bool const menu = drawUntil([&] { return top() == delegate_->mainMenu() && top()->view()->window(); }, 60);
            if (menu)
                tapView(buttonWithImage(delegate_->mainMenu()->view(), "credits_button-iPad.png"));
            bool const shown = menu && drawUntil([&] { return credits() && credits()->view()->window(); }, 60);
            drawFor(0.8); // the slide ends
            reply(out, shown ? "credits" : "no credits");
        } else if (*command == "maker") {
            tapView(buttonWithImage(credits()->view(), "moreGames_button-iPad.png"));
            // Up, loaded (the maker's page or the failure page), pictured.
            bool const up = drawUntil(
                [&] {
                    KOVAWebView* b = browser();
                    if (!b || !b->window() || b->webView()->isHidden() || b->webView()->isLoading() ||
                        b->webView()->textureUploads() == 0)
                        return false;
                    return script("document.getElementById('maker') !== null") == "true" ||
                           (b->showsFailurePage() && script("document.getElementById('title') !== null") == "true");
                },
                120);
            if (!up) {
                KOVAWebView* b = browser();
                reply(out, std::string("not shown (") + (b ? "a browser" : "no browser") + ")");
                continue;
            }
            drawFor(1.2); // the spinner stops, the picture settles
            std::ostringstream state;
            if (browser()->showsFailurePage())
                state << "failure: " << script("document.getElementById('title').textContent") << " "
                      << script("document.getElementById('address').textContent");
            else
                state << "maker: " << script("document.getElementById('maker').textContent");
            state << (whiteShare() < 0.02 ? "; not white" : "; white");
            reply(out, state.str());
        } else if (*command == "back") {
            KOVAWebView* b = browser();
            if (!b) {
                reply(out, "no page");
                continue;
            }
            tapView(b->backButton());
            bool const back = drawUntil([&] { return !browser() && credits() && credits()->view()->window(); }, 60);
            drawFor(0.6);
            reply(out, back ? "credits" : "still on the page");
        } else if (*command == "exit") {
            drawFor(0.3);
            reply(out, "bye");
            return;
        } else {
            reply(out, "unknown " + *command);
        }
    }
}

} // namespace

TEST_F(ShellCreditsPage, DISABLED_Child)
{
    char const* in = std::getenv("VELMORA_CHILD_IN");
    char const* out = std::getenv("VELMORA_CHILD_OUT");
    char const* page = std::getenv("VELMORA_TEST_MAKER_PAGE");
    ASSERT_TRUE(in && out && page);
    // Pages run on the real clock.
    ns::ScopedClock real(ns::ClockKind::Monotonic, std::make_shared<ns::SteadyClock>());
    CreditsViewController::setMakerPageForTesting(page);
    launch();
    serve(std::atoi(in), std::atoi(out));
    CreditsViewController::setMakerPageForTesting("");
}

TEST(ShellCreditsMakerPage, ShowsTheMakerWithTheServerAndSaysItCannotBeReachedWithout)
{
    // The path the build opens, on this test's server.
    std::string const built = CreditsViewController::MAKER_PAGE;
    std::size_t const scheme = built.find("://");
    std::size_t const path = scheme == std::string::npos ? std::string::npos : built.find('/', scheme + 3);
    ASSERT_NE(path, std::string::npos) << built;
    velmora::test::TestServer server;
    velmora::test::MakerRoutes routes(server);
    std::string const address = "http://" + server.httpHost() + built.substr(path);
    velmora::test::BroadwayDaemon broadway; // the child's GTK display (through the environment)
    ASSERT_TRUE(broadway.start());
    {
        childtest::Child child("credits", "ShellCreditsPage.DISABLED_Child", {"VELMORA_TEST_MAKER_PAGE=" + address},
                               180000);
        ASSERT_EQ(child.ask("credits"), "credits");
        EXPECT_EQ(child.ask("maker"), "maker: Brasko; not white")
            << "the build's maker page (" << built << ") on the test server";
        ASSERT_GE(server.requestCount(), 1u);
        EXPECT_EQ(server.requests()[0].target, built.substr(path));
        EXPECT_EQ(child.ask("back"), "credits");

        server.stop(); // nobody answers at the address any more
        EXPECT_EQ(child.ask("maker"), "failure: This page could not be reached. " + address + "; not white");
        EXPECT_EQ(child.ask("back"), "credits");

        EXPECT_EQ(child.ask("exit"), "bye");
        int const status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    broadway.stop();
}
