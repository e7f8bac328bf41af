// Text textures with a TrueType font shipped in the loading bundle: the
// font registry is asked first, and the texture holds what the TrueType
// layout draws; names it does not know fall back to the platform's fonts.
#include <cstdlib>

#include "platform/bundle/Bundle.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGText.h"
#include "texture_support.h"
#include "truetype/FontManager.h"
#include "truetype/TrueTypeStringDrawing.h"

namespace {

// Makes a folder the engine's loading bundle while alive.
class LoadingBundle {
public:
    explicit LoadingBundle(const std::filesystem::path& dir)
        : bundle_(ns::Bundle::bundleWithPath(dir.string())), previous_(CCConfiguration::sharedConfiguration()->loadingBundle()) {
        CCConfiguration::sharedConfiguration()->setLoadingBundle(bundle_.get());
    }
    ~LoadingBundle() { CCConfiguration::sharedConfiguration()->setLoadingBundle(previous_); }

private:
    ns::Ref<ns::Bundle> bundle_;
    ns::Bundle* previous_;
};

}  // namespace

using EngineTextureText = TextureTest;

TEST_F(EngineTextureText, TextTexturesDrawAShippedTrueTypeFontFirst) {
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", dir_ / "Velmora Mono.ttf");
    LoadingBundle bundle(dir_);
    const std::string text = "Ill WWW";
    const CGSize dims = CGSizeMake(64, 32);

    CCTexture2D* shipped = newTexture();
    ASSERT_TRUE(shipped->initWithString(text, dims, UITextAlignmentLeft, "Velmora Mono", 20));
    CCTexture2D* platform = newTexture();  // not in the bundle: Liberation Sans
    ASSERT_TRUE(platform->initWithString(text, dims, UITextAlignmentLeft, "Velmora Missing", 20));

    // What the TrueType layout draws into a grey bitmap of that size.
    ZFont* font = FontManager::sharedManager()->zFontWithName("Velmora Mono", 20);
    ASSERT_NE(font, nullptr);
    std::vector<std::uint8_t> expected(64 * 32, 0);
    {
        auto context = ns::Ref<CGContext>::adopt(CGContext::createBitmap(expected.data(), 64, 32, 64, CGBitmapFormat::Gray8));
        context->setGrayFillColor(1, 1);
        context->translateCTM(0, 32);
        context->scaleCTM(1, -1);
        cg::pushContext(context);
        TrueTypeStringDrawing::drawInRect(text, CGRectMake(0, 0, 64, 32), font, ZLineBreakModeWordWrap, ZTextAlignmentLeft);
        cg::popContext();
    }

    shipped->setAliasTexParameters();
    platform->setAliasTexParameters();
    beginFrame();
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);  // white times the texture's alpha
    shipped->drawAtPoint(CGPointMake(0, 0));
    platform->drawAtPoint(CGPointMake(100, 0));
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Frame f(view_);
    int inked = 0, differing = 0;
    for (int row = 0; row < 32; ++row) {
        for (int x = 0; x < 64; ++x) {
            const int a = f.atGL(float(x), float(31 - row))[0];  // the texture's top row on top
            ASSERT_NEAR(a, expected[std::size_t(row) * 64 + std::size_t(x)], 1) << x << "," << row;
            inked += a > 128;
            differing += std::abs(a - f.atGL(float(100 + x), float(31 - row))[0]) > 64;
        }
    }
    EXPECT_GT(inked, 60);
    EXPECT_GT(differing, 60);

    // A measured text texture takes the TrueType size.
    CCTexture2D* measured = newTexture();
    ASSERT_TRUE(measured->initWithString(text, "Velmora Mono", 20));
    const CGSize size = TrueTypeStringDrawing::sizeWithZFont(text, font);
    EXPECT_EQ(measured->contentSize().width, size.width);
    EXPECT_EQ(measured->contentSize().height, size.height);
    EXPECT_NE(size.width, cg::Font::named("Velmora Missing", 20)->measure(text).width);
}
