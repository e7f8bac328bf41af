// The clip switch: a clip made at build time plays over the navigation view
// (its bars drawn in the frame) and takes itself away at its end; a film
// that cannot play (or breaks off) takes itself away too. On a fake clock
// that the film runs on as well, moved a little each pass of the loop: a
// busy machine slows the clip down with the test.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "game/moregames/TestSwitches.h"
#include "platform/bundle/Device.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

namespace {

double realNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the loop until `done` (false after `seconds` of real time), the
// clock moving 20 ms a pass.
bool runUntil(const std::function<bool()>& done, double seconds) {
    const double end = realNow() + seconds;
    while (!done()) {
        if (realNow() > end)
            return false;
        ns::RunLoop::main().runOnce(0.005);
        ns::RunLoop::main().advance(0.02);
    }
    return true;
}

class ClipSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
        eagl::SurfaceOptions options;
        options.width = int(screen.size.width);
        options.height = int(screen.size.height);
        std::string error;
        surface_ = eagl::GLSurface::createHeadless(options, &error);
        ASSERT_TRUE(surface_) << error;
        surface_->makeCurrent();
        window_ = ns::adopt(ns::make<uikit::UIWindow>(screen));
        window_->setDrawingSurface(surface_.get());
        window_->makeKeyAndVisible();
        menu_ = ns::adopt(ns::make<uikit::UIViewController>());
        navigation_ = ns::adopt(ns::make<uikit::UINavigationController>(menu_.get()));
        navigation_->view()->setFrame(screen);
        window_->addSubview(navigation_->view());
    }
    void TearDown() override {
        navigation_ = nullptr;
        menu_ = nullptr;
        window_ = nullptr;
        uikit::UIApplication::resetSharedApplication();
        ns::RunLoop::main().runUntilIdle();
        surface_.reset();
        ns::DeviceProfile::resetCurrent();
    }
    std::size_t layers() const { return navigation_->view()->subviews().size(); }
    // The colour at a point of the portrait surface.
    std::array<int, 3> pixelAt(int x, int y) const {
        const auto pixels = surface_->readPixels();
        const std::uint8_t* p = pixels.data() + (std::size_t(y) * std::size_t(surface_->backingWidth()) + std::size_t(x)) * 4;
        return {p[0], p[1], p[2]};
    }
    static std::string clip(const char* name) { return std::string(VELMORA_BUILD_DIR) + "/Resources/" + name; }

    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scopedClock_{ns::ClockKind::Monotonic, clock_};
    ns::AutoreleasePool pool_;
    std::unique_ptr<eagl::GLSurface> surface_;
    ns::Ref<uikit::UIWindow> window_;
    ns::Ref<uikit::UIViewController> menu_;
    ns::Ref<uikit::UINavigationController> navigation_;
};

TEST_F(ClipSwitch, AClipPlaysOverTheScreenAndGoesAtItsEnd) {
    const std::size_t before = layers();
    ASSERT_TRUE(applyTestSwitch(navigation_.get(), "movie:" + clip("bars.webm")));
    ASSERT_EQ(layers(), before + 1);
    // The first bar (white) at the left of the picture, the last (blue) at its right.
    const int w = surface_->backingWidth(), h = surface_->backingHeight();
    ASSERT_TRUE(runUntil(
        [&] {
            if (uikit::UIApplication::needsDisplay()) window_->displayFrame();
            const auto left = pixelAt(w / 14, h / 2), right = pixelAt(w - w / 14, h / 2);
            return left[0] > 200 && left[1] > 200 && left[2] > 200 && right[0] < 60 && right[2] > 200;
        },
        20))
        << "the bars were never drawn";
    EXPECT_TRUE(runUntil([&] { return layers() == before; }, 120)) << "the clip did not go at its end";
}

TEST_F(ClipSwitch, AMissingOrTruncatedFilmTakesItselfAway) {
    const std::size_t before = layers();
    for (const char* name : {"no-such-film.webm", "bars-truncated.webm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(applyTestSwitch(navigation_.get(), std::string("movie:") + clip(name)));
        EXPECT_TRUE(runUntil([&] { return layers() == before; }, 120));
    }
    EXPECT_FALSE(applyTestSwitch(navigation_.get(), "movie:"));
}

}  // namespace
