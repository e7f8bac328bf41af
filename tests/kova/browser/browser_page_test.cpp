// The in-app browser on WebKitGTK under a private broadway display, local
// pages only: a click through the event path on a browser turned by pi/2,
// typing into a field, the wheel scrolling a long page, store links (also by a server redirect) opening
// outside while the page stays, a page that cannot be reached giving way to
// the browser's own failure page, and the web view's pictures in the UIKit
// tree (none for an idle page, a transparent page over the scene).
#include <gtest/gtest.h>

#include <SDL.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Broadway.h"
#include "PageServer.h"
#include "WebTestSupport.h"
#include "kova/KOVAURLOpener.h"
#include "kova/KOVAWebView.h"
#include "platform/bundle/Device.h"
#include "platform/eagl/GLSurface.h"
#include "platform/uikit/EventPump.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/webkit/UIWebView.h"

// Lets gtest's equality assertions compare points and rects through the CoreGraphics equality
// functions.
inline bool operator==(CGPoint a, CGPoint b) { return CGPointEqualToPoint(a, b); }
inline bool operator==(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }

namespace {

::testing::Environment* const broadway = ::testing::AddGlobalTestEnvironment(new velmora::test::BroadwayDisplay);

using velmora::test::runUntil;

// Each test gets the pad profile, a headless GL surface of the portrait screen's size, a red key
// window drawing into it, and a root view turned to landscape. It also gets an event pump that
// hands SDL events to the shared application, and a URL opener that only records what it is asked
// to open.
class BrowserPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The profile is set before the main screen's bounds are read just below, so the surface,
        // window and root all take the pad's size.
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
        screen_.portraitWidth = int(screen.size.width);
        screen_.portraitHeight = int(screen.size.height);
        eagl::SurfaceOptions options;
        options.width = screen_.portraitWidth;
        options.height = screen_.portraitHeight;
        std::string error;
        surface_ = eagl::GLSurface::createHeadless(options, &error);
        ASSERT_TRUE(surface_) << error;
        surface_->makeCurrent();
        window_ = ns::adopt(ns::make<uikit::UIWindow>(screen));
        window_->setDrawingSurface(surface_.get());
        window_->setBackgroundColor(uikit::UIColor::colorWithRed(1, 0, 0, 1));
        window_->makeKeyAndVisible();
        root_ = ns::adopt(ns::make<uikit::UIView>(CGRectZero));
        // The root's bounds swap the screen's width and height, and it is centred on the screen
        // and turned by pi/2 radians. A landscape view then exactly covers the portrait window.
        root_->setBounds(CGRectMake(0, 0, screen.size.height, screen.size.width));
        root_->setCenter(CGPointMake(screen.size.width / 2, screen.size.height / 2));
        root_->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        window_->addSubview(root_.get());
        // The pump converts between the shown (SDL) frame and view space through `screen_`.
        // Touches, keys and the wheel all go to the shared application, which passes them on to
        // the views.
        pump_ = std::make_unique<uikit::EventPump>(screen_, screen_.shownWidth(), screen_.shownHeight());
        pump_->setTouchReceiver(uikit::UIApplication::sharedApplication());
        pump_->setKeyReceiver(uikit::UIApplication::sharedApplication());
        pump_->setWheelReceiver(uikit::UIApplication::sharedApplication());
        // The opener records the address and returns true. A store link is then counted in
        // `opened_` and nothing is launched.
        KOVAURLOpener::setOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
    }
    // Teardown runs in this order: the opener is cleared, the pump is freed, the views are
    // released and the application is reset. The main loop then runs until idle, so pending
    // run-loop work is drained while the GL surface still exists. Only after that are the surface
    // and the device profile released.
    void TearDown() override {
        KOVAURLOpener::setOpener(nullptr);
        pump_.reset();
        root_ = nullptr;
        window_ = nullptr;
        uikit::UIApplication::resetSharedApplication();
        ns::RunLoop::main().runUntilIdle();
        surface_.reset();
        ns::DeviceProfile::resetCurrent();
    }

    // Runs the loop, composing frames as the application does, until `done`.
    bool drawUntil(const std::function<bool()>& done, double seconds = velmora::test::kPageWait) {
        return runUntil(
            [&] {
                // A frame is composed only when the application has asked for display, as in the
                // application's own loop. `done` is checked after each pass.
                if (uikit::UIApplication::needsDisplay()) window_->displayFrame();
                return done();
            },
            seconds);
    }
    // A point of a view, pressed and released where SDL's mouse events enter.
    void tapAt(uikit::UIView* view, CGPoint point) {
        // The point is taken to window coordinates (a null target view means the window), then to
        // the shown frame, and rounded to whole pixels for SDL.
        const CGPoint w = view->convertPointToView(point, nullptr);
        const eagl::ScreenPoint shown = screen_.viewToShown({w.x, w.y});
        // A press and a release at the same spot. Each advances `ms_` by 16 ms, so the two read as
        // separate events about a frame apart.
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.timestamp = ms_ += 16;
            e.button.x = int(std::lround(shown.x));
            e.button.y = int(std::lround(shown.y));
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
            pump_->handleEvent(e);
        }
    }
    // The wheel turned over a point of a view, `steps` towards the user.
    void wheelAt(uikit::UIView* view, CGPoint point, float steps) {
        const CGPoint w = view->convertPointToView(point, nullptr);
        const eagl::ScreenPoint shown = screen_.viewToShown({w.x, w.y});
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.timestamp = ms_ += 16;
        e.wheel.mouseX = int(std::lround(shown.x));
        e.wheel.mouseY = int(std::lround(shown.y));
        // Steps towards the user become a negative y. The whole and precise fields are both set,
        // so a reader of either sees the turn: 3 steps give y = -3 and preciseY = -3.0.
        e.wheel.y = -int(steps);
        e.wheel.preciseY = -steps;
        pump_->handleEvent(e);
    }
    void type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // `snprintf` cuts the text to SDL's fixed buffer and always ends it with a NUL.
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", text.c_str());
        pump_->handleEvent(e);
    }
    // Only a key-down is sent; no matching key-up follows.
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        pump_->handleEvent(e);
    }
    // The colour of the frame at a landscape point.
    std::array<int, 4> pixelAt(float x, float y) {
        // The whole frame is read on every call. The landscape point is moved to its pixel centre
        // (+0.5), mapped back to the surface's view coordinates, and indexed as rows of
        // `backingWidth` RGBA bytes.
        const std::vector<std::uint8_t> pixels = surface_->readPixels();
        const eagl::ScreenPoint v = screen_.shownToView({x + 0.5f, y + 0.5f});
        const std::uint8_t* p = pixels.data() + (std::size_t(v.y) * std::size_t(surface_->backingWidth()) + std::size_t(v.x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // A browser turned like the credits screen's, in the window.
    ns::Ref<KOVAWebView> turnedBrowser(const std::string& url) {
        // The transform is set before the frame, so a 320x480 portrait frame gives bounds of
        // 480x320, as the first test asserts. `show()` puts the browser in the window before the
        // address is loaded.
        auto browser = ns::adopt(ns::make<KOVAWebView>());
        browser->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        browser->setFrame(CGRectMake(0, 0, 320, 480));
        browser->layoutIfNeeded();
        browser->show();
        browser->setUrl(url);
        return browser;
    }

    // Members are destroyed in reverse order, so the pool outlives everything else here, and the
    // page server (declared last) goes first.
    ns::AutoreleasePool pool_;
    eagl::DeviceScreen screen_;
    std::unique_ptr<eagl::GLSurface> surface_;
    ns::Ref<uikit::UIWindow> window_;
    ns::Ref<uikit::UIView> root_;
    std::unique_ptr<uikit::EventPump> pump_;
    std::vector<std::string> opened_;
    // The event clock starts at 1 ms and only grows.
    Uint32 ms_ = 1;
    velmora::test::PageServer server_;
};

// The button covers page pixels 100-220 by 100-160, so (160,130) is inside it. The field covers
// 100-300 by 200-230, so (150,215) is inside it. The typed "x" is removed by the backspace.
TEST_F(BrowserPage, AClickOnATurnedBrowserFiresTheButtonAndTypingReachesAField) {
    server_.html("/page", "<html><body style='margin:0'>"
                          "<button id=b style='position:absolute;left:100px;top:100px;width:120px;height:60px'"
                          " onclick='window.clicks = (window.clicks || 0) + 1'>Go</button>"
                          "<input id=f style='position:absolute;left:100px;top:200px;width:200px;height:30px'>"
                          "</body></html>");
    ns::Ref<KOVAWebView> browser = turnedBrowser(server_.url("/page"));
    ASSERT_EQ(browser->superview(), window_.get());
    ASSERT_NEAR(browser->bounds().size.width, 480, 0.01);
    ASSERT_NEAR(browser->bounds().size.height, 320, 0.01);
    uikit::UIWebView* page = browser->webView();
    // Input is sent only after the page is shown and at least one of its pictures has reached a
    // texture.
    ASSERT_TRUE(drawUntil([&] { return !page->isHidden() && page->textureUploads() > 0; }));
    ASSERT_TRUE(web::gtkAvailable());

    tapAt(page, CGPointMake(160, 130));
    ASSERT_TRUE(drawUntil([&] { return page->stringByEvaluatingJavaScriptFromString("window.clicks") == "1"; }));
    tapAt(page, CGPointMake(150, 215));
    ASSERT_TRUE(
        drawUntil([&] { return page->stringByEvaluatingJavaScriptFromString("document.activeElement.id") == "f"; }));
    type("Tower 7");
    type("x");
    key(SDLK_BACKSPACE);
    EXPECT_TRUE(drawUntil([&] {
        return page->stringByEvaluatingJavaScriptFromString("document.getElementById('f').value") == "Tower 7";
    }));
    // The click count is still 1, so the tap that focused the field did not also press the button.
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("window.clicks"), "1");
    browser->dismiss();
}

TEST_F(BrowserPage, TheWheelScrollsALongPageOnATurnedBrowser) {
    // A 4000-pixel-tall page gives the wheel room to scroll.
    server_.html("/long", "<html><body style='margin:0'><div style='height:4000px;background:#0000ff'>"
                          "</div></body></html>");
    ns::Ref<KOVAWebView> browser = turnedBrowser(server_.url("/long"));
    uikit::UIWebView* page = browser->webView();
    ASSERT_TRUE(drawUntil([&] { return !page->isHidden() && !page->isLoading() && page->textureUploads() > 0; }));
    ASSERT_TRUE(web::gtkAvailable());
    ASSERT_EQ(page->stringByEvaluatingJavaScriptFromString("window.scrollY"), "0");

    // Turned towards the user, the wheel scrolls towards the page's end.
    wheelAt(page, CGPointMake(240, 120), 3);
    // Any scrollY above zero passes; the exact distance of three steps is not checked.
    ASSERT_TRUE(drawUntil(
        [&] { return std::atof(page->stringByEvaluatingJavaScriptFromString("window.scrollY").c_str()) > 0; }));
    browser->dismiss();
}

TEST_F(BrowserPage, StoreLinksAlsoByRedirectOpenOutsideAndThePageStays) {
    server_.html("/home", "<html><body><p id=home>Games</p>"
                          "<a id=direct href='https://www.flathub.org/apps/org.example.Game'>store</a>"
                          "<a id=hop href='/buy'>buy</a></body></html>");
    // `/buy` answers with a 302 to a second store address, so that link leaves the page only
    // through the server's redirect.
    velmora::test::PageReply hop;
    hop.status = 302;
    hop.location = "https://snapcraft.io/example-game";
    server_.page("/buy", hop);
    ns::Ref<KOVAWebView> browser = turnedBrowser(server_.url("/home"));
    uikit::UIWebView* page = browser->webView();
    ASSERT_TRUE(drawUntil([&] { return !page->isHidden() && !page->isLoading(); }));

    page->stringByEvaluatingJavaScriptFromString("document.getElementById('direct').click()");
    ASSERT_TRUE(drawUntil([&] { return opened_.size() == 1; }));
    page->stringByEvaluatingJavaScriptFromString("document.getElementById('hop').click()");
    // The wait also covers loading and the spinner stopping, so the redirected navigation has
    // fully ended before the page is checked.
    ASSERT_TRUE(drawUntil(
        [&] { return opened_.size() == 2 && !page->isLoading() && !browser->activityIndicatorView()->isAnimating(); }));
    EXPECT_EQ(opened_, (std::vector<std::string>{"https://www.flathub.org/apps/org.example.Game",
                                                 "https://snapcraft.io/example-game"}));
    EXPECT_EQ(page->url(), server_.url("/home"));
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("document.getElementById('home').textContent"), "Games");
    EXPECT_FALSE(browser->activityIndicatorView()->isAnimating());
}

// A loopback port nobody listens on (bound by the system, then let go).
int closedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        if (s >= 0) ::close(s);
        return 0;
    }
    ::close(s);
    return ntohs(a.sin_port);
}

// The maker's page without its server: not a white page, but the browser's
// own short page that says so, naming the address; the back button stays.
TEST_F(BrowserPage, APageThatCannotBeReachedSaysSoOnADarkPage) {
    const int port = closedPort();
    ASSERT_GT(port, 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/games";
    ns::Ref<KOVAWebView> browser = turnedBrowser(address);
    uikit::UIWebView* page = browser->webView();
    // The wait ends only when the browser reports its failure page, has drawn it at least once and
    // the page's `title` element exists.
    ASSERT_TRUE(drawUntil([&] {
        return browser->showsFailurePage() && !page->isLoading() && !page->isHidden() && page->textureUploads() > 0 &&
               page->stringByEvaluatingJavaScriptFromString("document.getElementById('title') !== null") == "true";
    }));
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("document.getElementById('title').textContent"),
              "This page could not be reached.");
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("document.getElementById('address').textContent"), address);
    EXPECT_FALSE(browser->activityIndicatorView()->isAnimating());
    // On screen: dark where the page is (its middle and a corner), the back
    // button over it.
    auto dark = [&](CGPoint inPage) {
        const CGPoint w = page->convertPointToView(inPage, nullptr);
        const eagl::ScreenPoint shown = screen_.viewToShown({w.x, w.y});
        const auto p = pixelAt(shown.x, shown.y);
        return p[0] < 60 && p[1] < 60 && p[2] < 60;
    };
    // (240,160) is the middle of the 480x320 page and (460,20) is near its top-right corner.
    EXPECT_TRUE(drawUntil([&] { return dark(CGPointMake(240, 160)) && dark(CGPointMake(460, 20)); }))
        << "the page is not dark";
    EXPECT_NE(browser->backButton()->window(), nullptr);
    browser->dismiss();
}

TEST_F(BrowserPage, AnIdlePageIsNotPicturedAgainAndATransparentOneShowsTheScene) {
    // A bare, non-opaque web view with a clear background sits directly on the landscape root,
    // with no browser around it.
    auto page = ns::adopt(ns::make<uikit::UIWebView>(CGRectMake(0, 0, 480, 320)));
    page->setOpaque(false);
    page->setBackgroundColor(uikit::UIColor::clearColor());
    root_->addSubview(page.get());
    // Both a finished and a failed load count, so `ends == 1` means exactly one load has ended,
    // whatever its outcome.
    struct Ends : uikit::UIWebViewDelegate {
        int ends = 0;
        void webViewDidFinishLoad(uikit::UIWebView*) override { ++ends; }
        void webViewDidFailLoadWithError(uikit::UIWebView*, const web::Error&) override { ++ends; }
    } ends;
    page->setDelegate(&ends);
    page->loadHTMLString("<html><body style='margin:0'><div style='width:50px;height:50px;background:#0000ff'>"
                         "</div></body></html>",
                         "http://127.0.0.1/");
    ASSERT_TRUE(drawUntil([&] {
        // The page's 50x50 blue square sits at the top left, so (10,10) must read strongly blue
        // with almost no red.
        return ends.ends == 1 && page->textureUploads() > 0 && pixelAt(10, 10)[2] > 240 && pixelAt(10, 10)[0] < 15;
    }));
    // Where the page draws nothing the window's red shows through.
    const auto behind = pixelAt(200, 200);
    // (200,200) lies outside the square, and the page draws nothing there, so the window's red
    // must show through.
    EXPECT_GT(behind[0], 240);
    EXPECT_LT(behind[2], 15);

    // Idle: once GTK has stopped repainting the page (ten frames in a row
    // without a new picture), frames are drawn without new pictures, and a
    // picture is never uploaded twice.
    auto drawFrame = [&] {
        // Display is forced each time, so every call composes a frame. The loop also runs once for
        // up to 0.01 s so GTK can do its work.
        uikit::UIApplication::setNeedsDisplay();
        ns::RunLoop::main().runOnce(0.01);
        window_->displayFrame();
    };
    int still = 0;
    ASSERT_TRUE(runUntil([&] {
        const std::uint64_t before = page->engine().snapshotCount();
        drawFrame();
        // The count of frames in a row without a new snapshot resets to zero whenever one appears.
        // The wait ends at ten, or fails after 60 seconds.
        still = page->engine().snapshotCount() == before ? still + 1 : 0;
        return still >= 10;
    }, 60));
    const std::uint64_t pictures = page->engine().snapshotCount(), uploads = page->textureUploads();
    for (int i = 0; i < 30; ++i) drawFrame();
    // Over 30 more frames at most one new snapshot is allowed. Each new snapshot must match
    // exactly one new texture upload.
    EXPECT_LE(page->engine().snapshotCount() - pictures, 1u) << "an idle page is pictured again and again";
    EXPECT_EQ(page->textureUploads() - uploads, page->engine().snapshotCount() - pictures)
        << "a picture is uploaded more than once";
    // `ends` lives on the stack, while the root still holds the page until teardown, so the
    // delegate pointer is cleared before `ends` goes away.
    page->setDelegate(nullptr);
}

}  // namespace
