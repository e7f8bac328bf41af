#include <gtest/gtest.h>

#include "platform/eagl/Screen.h"

namespace {

using eagl::DeviceScreen;
using eagl::Letterbox;
using eagl::Orientation;
using eagl::ScreenPoint;

TEST(UIKitScreen, LetterboxKeepsTheAspect) {
    DeviceScreen screen;  // 768 x 1024 portrait, shown in landscape
    EXPECT_EQ(screen.shownWidth(), 1024);
    EXPECT_EQ(screen.shownHeight(), 768);
    struct {
        int w, h;
        Letterbox box;
    } table[] = {
        {1024, 768, {0, 0, 1024, 768, 1}},
        {2048, 1536, {0, 0, 2048, 1536, 2}},
        {1280, 768, {128, 0, 1024, 768, 1}},     // bars left and right
        {1024, 1024, {0, 128, 1024, 768, 1}},    // bars above and below
        {512, 600, {0, 108, 512, 384, 0.5f}},
        {0, 768, {}},
        {-5, 10, {}},
    };
    for (auto t : table) EXPECT_EQ(screen.letterbox(t.w, t.h), t.box) << t.w << "x" << t.h;
}

TEST(UIKitScreen, TheWindowFitsTheUsableAreaFrameIncluded) {
    DeviceScreen pad;              // shown 1024 x 768: steps of 4 x 3
    DeviceScreen phone{320, 480};  // shown 480 x 320: steps of 3 x 2
    struct {
        const DeviceScreen& screen;
        int areaW, areaH, frameW, frameH;
        eagl::WindowSize size;
    } table[] = {
        {pad, 1280, 800, 0, 0, {1064, 798}},
        {pad, 1280, 800, 2, 30, {1024, 768}},  // a 1024 x 768 window and its title bar just fit
        {pad, 1280, 800, 8, 40, {1012, 759}},  // they do not: one step less each way
        {pad, 1280, 770, 10, 33, {980, 735}},  // a panel took 30 rows
        {pad, 1920, 1080, 4, 28, {1400, 1050}},
        {pad, 800, 1280, 0, 30, {800, 600}},  // the width decides
        {pad, 1, 1, 0, 30, {4, 3}},           // never less than one step
        {pad, 0, 800, 0, 0, {1024, 768}},     // no area known: the shown size
        {phone, 1366, 768, 2, 24, {1116, 744}},
    };
    for (auto t : table)
        EXPECT_EQ(t.screen.fittedWindowSize(t.areaW, t.areaH, t.frameW, t.frameH), t.size)
            << t.areaW << "x" << t.areaH << " frame " << t.frameW << "x" << t.frameH;
    for (auto t : table) {
        if (t.areaW < 100) continue;
        const eagl::WindowSize s = t.screen.fittedWindowSize(t.areaW, t.areaH, t.frameW, t.frameH);
        EXPECT_LE(s.width + t.frameW, t.areaW);
        EXPECT_LE(s.height + t.frameH, t.areaH);
        EXPECT_EQ(s.width * t.screen.shownHeight(), s.height * t.screen.shownWidth()) << "the aspect is exact";
    }
}

TEST(UIKitScreen, WindowPixelsMapToViewPoints) {
    DeviceScreen left;  // landscape left: the view's top-left corner shows at the window's bottom left
    DeviceScreen right;
    right.orientation = Orientation::LandscapeRight;
    struct {
        const DeviceScreen* screen;
        int w, h;
        float x, y;
        std::optional<ScreenPoint> view;
    } table[] = {
        {&left, 1024, 768, 0, 767, ScreenPoint{1, 0}},
        {&left, 1024, 768, 0, 0, ScreenPoint{768, 0}},
        {&left, 1024, 768, 1000, 100, ScreenPoint{668, 1000}},
        {&left, 2048, 1536, 2000, 200, ScreenPoint{668, 1000}},   // scaled by 2
        {&left, 1280, 768, 128 + 1000, 100, ScreenPoint{668, 1000}},  // with side bars
        {&left, 1024, 1024, 1000, 128 + 100, ScreenPoint{668, 1000}},  // with top and bottom bars
        {&left, 1280, 768, 100, 100, std::nullopt},              // on the left bar
        {&left, 1280, 768, 1152, 100, std::nullopt},             // on the right bar (edge excluded)
        {&left, 1024, 1024, 500, 1000, std::nullopt},            // on the bottom bar
        {&left, 1024, 768, -1, 10, std::nullopt},                // outside the window
        {&right, 1024, 768, 1000, 100, ScreenPoint{100, 24}},
        {&right, 1024, 768, 0, 0, ScreenPoint{0, 1024}},
        {&left, 0, 0, 10, 10, std::nullopt},
    };
    for (auto t : table) {
        auto v = t.screen->windowToView(t.x, t.y, t.w, t.h);
        ASSERT_EQ(v.has_value(), t.view.has_value()) << t.x << "," << t.y << " in " << t.w << "x" << t.h;
        if (v) {
            EXPECT_FLOAT_EQ(v->x, t.view->x) << t.x << "," << t.y << " in " << t.w << "x" << t.h;
            EXPECT_FLOAT_EQ(v->y, t.view->y) << t.x << "," << t.y << " in " << t.w << "x" << t.h;
        }
    }
    // Clamped: a drag off the picture stays on its edge.
    auto clamped = left.windowToView(1279, -50, 1280, 768, true);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(*clamped, (ScreenPoint{768, 1024}));
}

TEST(UIKitScreen, ShownAndViewPointsAreInverse) {
    for (auto o : {Orientation::Portrait, Orientation::PortraitUpsideDown, Orientation::LandscapeLeft,
                   Orientation::LandscapeRight}) {
        DeviceScreen s;
        s.orientation = o;
        for (ScreenPoint p : {ScreenPoint{0, 0}, ScreenPoint{10, 20}, ScreenPoint{700, 30}}) {
            EXPECT_EQ(s.viewToShown(s.shownToView(p)), p) << int(o);
        }
    }
    // Agrees with the engine's view -> GL conversion in landscape left,
    // (x, y) -> (y, x): a view point's GL x is its shown x, and GL y is
    // measured up from the shown picture's bottom.
    DeviceScreen s;
    ScreenPoint view{10, 20};
    ScreenPoint shown = s.viewToShown(view);
    EXPECT_FLOAT_EQ(shown.x, 20);               // GL x = view y
    EXPECT_FLOAT_EQ(768 - shown.y, 10);         // GL y = view x
}

}  // namespace
