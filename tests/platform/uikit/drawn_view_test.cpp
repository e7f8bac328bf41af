// Views drawn with cairo into an image: what they draw, and that they draw
// once per change, not per frame.
#include "UIKitTestSupport.h"
#include "platform/uikit/UIDrawnView.h"

using namespace uikit;

namespace {

class Panel : public UIDrawnView {
public:
    void drawRect(UIGraphicsContext& g, CGRect rect) override {
        g.setFillColor(UIColor::whiteColor());
        g.fillRect(rect);
        // Red to blue from the top to y 20, continued past its end only.
        g.saveGState();
        g.addRoundedRect(CGRectMake(10, 10, 100, 60), 12);
        g.clip();
        g.fillLinearGradient({0, 10}, {0, 30}, UIColor{1, 0, 0, 1}, UIColor{0, 0, 1, 1}, false, true);
        g.restoreGState();
        g.strokeLine({0, 90}, {200, 90}, UIColor::blackColor(), 2, false);
        g.drawText(text, CGRectMake(120, 10, 70, 40), UIFont::fontWithName("Helvetica-Bold", 13), UIColor::blackColor());
        if (image) g.drawImage(image, CGPointMake(150, 60));
    }
    std::string text = "Fly me";
    UIImage* image = nullptr;
};

RGBA px(const UIDrawnView* v, int x, int y) {
    const std::uint8_t* p = v->pixels().data() + (std::size_t(y) * std::size_t(v->pixelWidth()) + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

class UIKitDrawnView : public UIKitTest {};

TEST_F(UIKitDrawnView, DrawsGradientsClipsStrokesTextAndImages) {
    writeImage("dot.png", 8, 8, {0, 200, 0, 255});
    auto panel = ns::makeRef<Panel>(CGRectMake(0, 0, 200, 100));
    panel->image = UIImage::imageNamed("dot.png");
    panel->renderIfNeeded(1);
    ASSERT_EQ(panel->pixelWidth(), 200);
    ASSERT_EQ(panel->pixelHeight(), 100);
    EXPECT_TRUE(near(px(panel.get(), 60, 11), {255, 0, 0, 255}, 30));   // gradient start
    EXPECT_TRUE(near(px(panel.get(), 60, 60), {0, 0, 255, 255}, 4));    // continued past the end
    EXPECT_TRUE(near(px(panel.get(), 11, 11), {255, 255, 255, 255}, 4)); // outside the rounded corner
    EXPECT_TRUE(near(px(panel.get(), 5, 90), {0, 0, 0, 255}, 4));       // the stroke
    EXPECT_TRUE(near(px(panel.get(), 154, 64), {0, 200, 0, 255}, 4));   // the image
    int ink = 0;
    for (int y = 10; y < 50; ++y)
        for (int x = 120; x < 190; ++x) ink += px(panel.get(), x, y)[0] < 128;
    EXPECT_GT(ink, 40) << "no text drawn";
}

TEST_F(UIKitDrawnView, DrawsOncePerChangeAndNotPerFrame) {
    ASSERT_TRUE(makeWindow());
    auto panel = ns::makeRef<Panel>(CGRectMake(50, 50, 200, 100));
    window_->addSubview(panel.get());
    draw();
    EXPECT_EQ(panel->drawCount(), 1u);
    draw();
    panel->setCenter(CGPointMake(300, 300));  // a move is no change of content
    draw();
    EXPECT_EQ(panel->drawCount(), 1u);
    panel->text = "Other";
    panel->setNeedsDisplay();
    draw();
    EXPECT_EQ(panel->drawCount(), 2u);
    panel->setBounds(CGRectMake(0, 0, 120, 100));
    draw();
    EXPECT_EQ(panel->drawCount(), 3u);
}

TEST_F(UIKitDrawnView, FontNamesArePlatformNamesNeverPaths) {
    // A path as a font name draws with the system font, like an unknown name.
    CGSize viaPath = UIGraphicsContext::sizeOfText("Hello there", UIFont::fontWithName("/etc/passwd", 13), {300, 100});
    CGSize system = UIGraphicsContext::sizeOfText("Hello there", UIFont::systemFontOfSize(13), {300, 100});
    EXPECT_EQ(viaPath.width, system.width);
    // Lines break at the width and stop at the height.
    CGSize narrow = UIGraphicsContext::sizeOfText("one two three four five six", UIFont::systemFontOfSize(13), {60, 1000});
    CGSize cut = UIGraphicsContext::sizeOfText("one two three four five six", UIFont::systemFontOfSize(13), {60, 20});
    EXPECT_LE(narrow.width, 60);
    EXPECT_GT(narrow.height, cut.height);
    EXPECT_GT(cut.height, 0);
}
