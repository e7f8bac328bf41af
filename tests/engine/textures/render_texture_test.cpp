// CCRenderTexture: texture sizes, drawing into it, the upright read-back, the
// saved PNG and JPEG files, and the node showing its texture.
#include "engine/textures/CCRenderTexture.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "grid/grid_support.h"
#include "platform/bundle/Home.h"
#include "platform/plist/AtomicFile.h"

namespace {

// Each test gets its own temporary home folder, and whatever the environment held before is put
// back in TearDown.
class RenderTexture : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        // The counter keeps folders distinct between tests of one process; the process id keeps
        // them distinct between runs on the same machine.
        static int counter = 0;
        home_ = std::filesystem::temp_directory_path() /
                ("velmora_rt_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(home_);
        // The old value is saved before it is overwritten, so TearDown can restore it, or unset
        // the variable if it had none.
        const char* old = std::getenv("VELMORA_HOME");
        oldHome_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("VELMORA_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (oldHome_)
            setenv("VELMORA_HOME", oldHome_->c_str(), 1);
        else
            unsetenv("VELMORA_HOME");
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        GridTest::TearDown();
    }

    // A 100 x 50 render texture holding four 50 x 25 quadrants.
    CCRenderTexture* quadrantTexture() {
        CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidth(100, 50);
        rt->clear(0, 0, 0, 1);
        CCNode* node = quadrants();
        // These factors shrink 1024 x 768 to the 100 x 50 texture: 1024 × 100/1024 = 100 and 768 ×
        // 50/768 = 50.
        node->setScaleX(100.0f / 1024);
        node->setScaleY(50.0f / 768);
        // Between begin and end the texture's framebuffer must be bound, and afterwards every GL
        // state read here must match its value before begin.
        const GLState before = GLState::read();
        rt->begin();
        EXPECT_EQ(ccBoundFramebuffer(), GLint(rt->fbo()));
        node->visit();
        rt->end();
        EXPECT_EQ(GLState::read(), before);
        return rt;
    }

    std::filesystem::path home_;
    std::optional<std::string> oldHome_;
};

// Reads one pixel of the image as four ints, R, G, B and A, so it can be compared with the colour
// constants.
std::array<int, 4> px(const cg::Image& image, unsigned x, unsigned y) {
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(RenderTexture, TextureIsTheNextPowerOfTwo) {
    struct Case {
        int w, h;
        unsigned side;
    };
    // The side is the next power of two of the larger dimension, at least 8: 100 x 50 gives 128,
    // 129 x 3 gives 256, 0 x 0 gives 8. The content size keeps the requested size.
    for (const Case& c : {Case{100, 50, 128}, Case{5, 5, 8}, Case{0, 0, 8}, Case{1024, 768, 1024}, Case{129, 3, 256}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidth(c.w, c.h);
        ASSERT_NE(rt, nullptr);
        CCTexture2D* t = rt->sprite()->texture();
        EXPECT_EQ(t->pixelsWide(), c.side);
        EXPECT_EQ(t->pixelsHigh(), c.side);
        EXPECT_EQ(t->contentSize().width, float(c.w));
        EXPECT_EQ(t->contentSize().height, float(c.h));
        // The sprite is mirrored vertically so the framebuffer's bottom-up rows show the right way
        // up.
        EXPECT_EQ(rt->sprite()->scaleY(), -1);
        EXPECT_EQ(rt->sprite()->parent(), rt);
        EXPECT_NE(rt->fbo(), 0u);
    }
}

TEST_F(RenderTexture, ReadBackIsUprightAndTheSavedFilesHoldIt) {
    CCRenderTexture* rt = quadrantTexture();
    std::optional<cg::Image> image = rt->getUIImageFromBuffer();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 100u);
    EXPECT_EQ(image->height, 50u);
    // The first row is the top of the picture.
    EXPECT_EQ(rgb(px(*image, 10, 5)), rgb(kQBlue));
    EXPECT_EQ(rgb(px(*image, 90, 5)), rgb(kQWhite));
    EXPECT_EQ(rgb(px(*image, 10, 45)), rgb(kQRed));
    EXPECT_EQ(rgb(px(*image, 90, 45)), rgb(kQGreen));

    // PNG: the same pixels.
    ASSERT_TRUE(rt->saveBuffer("shot.png", kImageFormatPNG));
    const std::filesystem::path png = std::filesystem::path(ns::home::documentsPath()) / "shot.png";
    std::optional<cg::Image> back = cg::loadImageFile(png.string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 100u);
    EXPECT_EQ(back->height, 50u);
    for (unsigned y = 0; y < 50; ++y)
        for (unsigned x = 0; x < 100; ++x) ASSERT_EQ(rgb(px(*back, x, y)), rgb(px(*image, x, y))) << x << "," << y;
    // Keeps a copy in the working directory so the picture can be looked at after the run.
    std::filesystem::copy_file(png, std::filesystem::current_path() / "render_texture_quadrants.png",
                               std::filesystem::copy_options::overwrite_existing);

    // Without a format: JPEG, whatever the name says.
    ASSERT_TRUE(rt->saveBuffer("named.png"));
    const auto bytes = ns::plist::readFileBytes(std::filesystem::path(ns::home::documentsPath()) / "named.png");
    EXPECT_EQ(cg::sniffImageFormat(bytes), cg::ImageFormat::JPEG);
    back = cg::decodeJPEG(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 100u);
    // JPEG is lossy, so each channel may differ from blue by up to 6.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px(*back, 10, 5)[std::size_t(c)], kQBlue[std::size_t(c)], 6);

    // A failed write answers no and keeps the file that was there.
    ns::plist::setWriteFailureHook([](ns::plist::WriteStep step) { return step == ns::plist::WriteStep::Rename; });
    EXPECT_FALSE(rt->saveBuffer("shot.png", kImageFormatJPG));
    ns::plist::setWriteFailureHook(nullptr);
    EXPECT_EQ(cg::sniffImageFormat(ns::plist::readFileBytes(png)), cg::ImageFormat::PNG);
}

// In a scene the node shows its texture upright through its mirrored sprite.
TEST_F(RenderTexture, NodeShowsItsTexture) {
    CCRenderTexture* rt = quadrantTexture();
    // The 100 x 50 picture spans x 150 to 250 and y 75 to 125, so the samples at 160/240 and
    // 85/115 each fall in one quadrant, and x 300 lies outside it.
    rt->setPosition(CGPointMake(200, 100));  // the sprite is centred on it
    run(rt);
    const GLState before = GLState::read();
    const Frame f = frame();
    EXPECT_EQ(GLState::read(), before);
    EXPECT_EQ(rgb(f.atGL(160, 115)), rgb(kQBlue));
    EXPECT_EQ(rgb(f.atGL(240, 115)), rgb(kQWhite));
    EXPECT_EQ(rgb(f.atGL(160, 85)), rgb(kQRed));
    EXPECT_EQ(rgb(f.atGL(240, 85)), rgb(kQGreen));
    EXPECT_EQ(rgb(f.atGL(300, 100)), rgb(kQBlack));
}

}  // namespace
