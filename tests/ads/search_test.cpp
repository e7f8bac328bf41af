// Search ads in a headless window on the local server: the search banner's
// picture and pixels, and the search page it opens (suggestions as one
// types, stale replies, the help page, the search click and its landing
// page).
#include "../platform/uikit/UIKitTestSupport.h"
#include "AdSearchRoutes.h"
#include "AdsFakes.h"
#include "AdsTestSupport.h"
#include "ads/AdWispSearch.h"
#include "ads/AdWispView.h"
#include "kova/KOVAURLOpener.h"
#include "platform/coregraphics/CGImage.h"

namespace {

using velmora::test::AdSearchRoutes;

RGBA rgba(uikit::UIColor c) {
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)),
            int(std::lround(c.a * 255))};
}

class SearchAdTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        search_ = std::make_unique<AdSearchRoutes>(*server_);
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        KOVAURLOpener::setOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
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
        window_->setBackgroundColor(uikit::UIColor::blackColor());
        window_->makeKeyAndVisible();
        root_ = ns::adopt(ns::make<uikit::UIView>(CGRectZero));
        root_->setBounds(CGRectMake(0, 0, screen.size.height, screen.size.width));
        root_->setCenter(CGPointMake(screen.size.width / 2, screen.size.height / 2));
        root_->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        window_->addSubview(root_.get());
    }
    void TearDown() override {
        if (slot_) slot_->setDelegate(nullptr);
        slot_ = nullptr;
        pump_.reset();
        runMainFor(0.05);
        uikit::UIApplication::resetSharedApplication();
        ns::RunLoop::main().discardAll();
        root_ = nullptr;
        window_ = nullptr;
        surface_.reset();
        KOVAURLOpener::setOpener({});
        ns::DeviceProfile::resetCurrent();
        search_.reset();
        AdsTest::TearDown();
    }

    eagl::DeviceScreen screen() const {
        eagl::DeviceScreen s;
        const CGRect b = uikit::UIScreen::mainScreen()->bounds();
        s.portraitWidth = int(b.size.width);
        s.portraitHeight = int(b.size.height);
        return s;
    }
    // The frame as the player sees it; also written into the build tree.
    Picture draw(const std::string& name) {
        EXPECT_TRUE(window_->displayFrame());
        Picture p(surface_.get(), screen());
        cg::Image image;
        image.width = 1024, image.height = 768;
        image.alphaInfo = cg::AlphaInfo::Last;
        image.pixels.resize(std::size_t(1024) * 768 * 4);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                RGBA c = p.at(float(x), float(y));
                std::uint8_t* o = image.pixels.data() + (std::size_t(y) * 1024 + std::size_t(x)) * 4;
                o[0] = std::uint8_t(c[0]), o[1] = std::uint8_t(c[1]), o[2] = std::uint8_t(c[2]), o[3] = 255;
            }
        std::filesystem::create_directories("ad-view-pictures");
        cg::writePNGFile("ad-view-pictures/" + name + ".png", image);
        return p;
    }

    // The slot at (100, 100) of the landscape screen with its first ad.
    AdWispSingleAdView* showSlot(CGSize size = {320, 48}) {
        slot_ = ns::Ref<AdWispView>(AdWispView::requestAdOfSize(size, &publisher_));
        slot_->setCenter(CGPointMake(100 + size.width / 2, 100 + size.height / 2));
        AdWispSingleAdView* view = nullptr;
        runMainUntil([&] {
            for (const auto& v : slot_->subviews())
                if (v->tag() == 1) view = dynamic_cast<AdWispSingleAdView*>(v.get());
            return view != nullptr;
        });
        root_->addSubview(slot_.get());
        return view;
    }
    int hits(const std::string& path) const {
        int n = 0;
        for (const auto& r : server_->requests()) n += r.path == path;
        return n;
    }

    uikit::EventPump& pump() {
        if (!pump_) {
            const eagl::DeviceScreen s = screen();
            pump_ = std::make_unique<uikit::EventPump>(s, s.shownWidth(), s.shownHeight());
            pump_->setTouchReceiver(uikit::UIApplication::sharedApplication());
        }
        return *pump_;
    }
    void mouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.timestamp = ms_, e.motion.x = int(x), e.motion.y = int(y);
        } else {
            e.button.timestamp = ms_, e.button.x = int(x), e.button.y = int(y);
            e.button.button = SDL_BUTTON_LEFT, e.button.clicks = 1;
        }
        ms_ += 16;
        pump().handleEvent(e);
    }
    void tap(float x, float y) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    void type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
        pump().handleEvent(e);
    }
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        pump().handleEvent(e);
        e.type = SDL_KEYUP;
        pump().handleEvent(e);
    }
    void advance(double s) { ns::RunLoop::main().advance(s); }

    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scopedClock_{ns::ClockKind::Monotonic, clock_};
    std::unique_ptr<ns::AutoreleasePool> pool_ = std::make_unique<ns::AutoreleasePool>();
    std::unique_ptr<AdSearchRoutes> search_;
    TestPublisher publisher_;
    std::vector<std::string> opened_;
    std::unique_ptr<eagl::GLSurface> surface_;
    ns::Ref<uikit::UIWindow> window_;
    ns::Ref<uikit::UIView> root_;
    ns::Ref<AdWispView> slot_;
    std::unique_ptr<uikit::EventPump> pump_;
    Uint32 ms_ = 1;
};

}  // namespace

TEST_F(SearchAdTest, TheSearchBannerIsOnePictureAndFiresItsPixelsOnce) {
    routes_->setAdReply(AdSearchRoutes::searchAdReply(*server_));
    auto* view = dynamic_cast<AdWispSearchAdView*>(showSlot());
    ASSERT_NE(view, nullptr) << "a search ad gets the search banner";
    ASSERT_NE(view->searchAdImage(), nullptr);
    EXPECT_EQ(view->actionIconView(), nullptr) << "no action icon";
    EXPECT_EQ(hits("/pixel/search-cpm"), 0) << "nothing before it is drawn";
    Picture p = draw("search-banner");

    const auto& l = view->pictureLayout();
    EXPECT_EQ(l.tile.origin.x, 6);
    EXPECT_EQ(l.tile.size.width, 39) << "the 38-point tile and its frame";
    EXPECT_EQ(l.tile.origin.y, (48 - 39) / 2.f);
    EXPECT_EQ(l.searchBar.origin.x, 45) << "from the tile's right edge";
    EXPECT_NEAR(l.label.origin.x + l.label.size.width, 320 - 4, 0.01);
    EXPECT_LE(l.label.size.width, 40);
    EXPECT_NEAR(l.searchBar.origin.x + l.searchBar.size.width, l.label.origin.x - 4, 0.01);
    EXPECT_EQ(l.searchBar.size.height, 48);

    // On screen, at the slot's place: the tile, the white field, the label.
    const RGBA tile = rgba(view->ad()->userImage()->pixelAt(19, 19));
    EXPECT_TRUE(near(p.at(100 + 6 + 19.5f, 100 + 4.5f + 19.5f), tile, 10)) << rgbText(p.at(125, 124));
    const float fieldX = 100 + l.searchBar.origin.x + l.searchBar.size.width - 20;
    EXPECT_TRUE(near(p.at(fieldX, 124), {255, 255, 255, 255}, 4)) << rgbText(p.at(fieldX, 124));
    const RGBA barBottom = p.at(100 + 2, 100 + 44);
    EXPECT_EQ(p.countNot(CGRectMake(100 + l.label.origin.x, 118, l.label.size.width, 12), barBottom, 40) > 5, true)
        << "the label's ink";
    // Left of the tile: the bar's first column, the publisher's colour at the bottom.
    const RGBA base = rgba(uikit::UIColor::colorWithRed(0.443f, 0.514f, 0.631f, 1));
    EXPECT_TRUE(near(p.at(100 + 2, 100 + 44), base, 14)) << rgbText(p.at(102, 144));
    EXPECT_TRUE(near(p.at(100 + 2, 100 + 44), p.at(100 + 60 + 0.f, 100 + 44), 3)) << "the same column repeated";
    // The placeholder is the ad's text, drawn in the field in light grey.
    EXPECT_GT(p.countNot(CGRectMake(100 + l.searchBar.origin.x + 30, 112, 100, 24), {255, 255, 255, 255}, 30), 20);

    ASSERT_TRUE(runMainUntil([&] { return hits("/pixel/search-cpm") == 1; }));
    view->setNeedsDisplay();
    draw("search-banner-again");
    runMainFor(0.1);
    EXPECT_EQ(hits("/pixel/search-cpm"), 1);
    EXPECT_EQ(view->drawCount(), 2u);
}
