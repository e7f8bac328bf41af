// The whole road through the real program, headless, with clicks where
// SDL's events enter: the menu, a level's preview with its picture, a game
// that runs, the quit prompt, back on the menu; and a game closed with the
// window that comes back at the next launch on the same home.
#include "ShellTestSupport.h"

#include "UIKitTestSupport.h"
#include "app/DesktopLifecycle.h"
#include "engine/base/CCDirector.h"
#include "game/play/GameViewController.h"
#include "game/resume/Serializer.h"
#include "game/scene/Button.h"
#include "game/scene/HUDNode.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/uikit/UIButton.h"

using namespace shelltest;

namespace
{

uikit::UIButton* titledButton(uikit::UIView* root, std::string const& title)
{
    for (auto const& sub : root->subviews())
    {
        auto* b = dynamic_cast<uikit::UIButton*>(sub.get());
        if (b && b->currentTitle() == title)
            return b;
        if (uikit::UIButton* inner = titledButton(sub.get(), title))
            return inner;
    }
    return nullptr;
}

uikit::UIButton* imageButton(uikit::UIView* root, std::string const& imageName)
{
    for (auto const& sub : root->subviews())
    {
        auto* b = dynamic_cast<uikit::UIButton*>(sub.get());
        if (b && b->imageForState(uikit::UIControlStateNormal) == uikit::UIImage::imageNamed(imageName))
            return b;
        if (uikit::UIButton* inner = imageButton(sub.get(), imageName))
            return inner;
    }
    return nullptr;
}

class ShellJourney : public ShellTest
{
protected:
    MainMenuViewController* menu() { return delegate_ ? delegate_->mainMenu() : nullptr; }

    // The frame as the player sees it (landscape points).
    Picture frame()
    {
        EXPECT_TRUE(delegate_->window()->displayFrame());
        return Picture(delegate_->window()->drawingSurface(), deviceScreen());
    }

    // A click on an engine node's centre (GL points: landscape, y up).
    void clickNode(CCNode* node)
    {
        ASSERT_NE(node, nullptr);
        CGSize const size = node->contentSize();
        CGPoint const gl = node->convertToWorldSpace(CGPointMake(size.width / 2, size.height / 2));
        tap(gl.x, 768 - gl.y);
    }

    uikit::UIAlertView* frontAlert()
    {
        auto const& alerts = uikit::UIApplication::sharedApplication()->alerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }

    // Ends this launch as closing the window does, and forgets the
    // program's objects as a new process would start without them.
    void closeAndForget()
    {
        DesktopLifecycle lifecycle(uikit::UIApplication::sharedApplication());
        lifecycle.close();
        uikit::UIApplication::sharedApplication()->setDelegate(nullptr);
        delegate_ = nullptr;
        uikit::UIApplication::resetSharedApplication();
        uikit::UITransitionQueue::reset();
        ns::RunLoop::main().discardAll();
        CCDirector::resetSharedDirector();
        KOVAPreferences::resetSharedInstanceForTesting();
    }
};

TEST_F(ShellJourney, MenuLevelThreeItsPicturePlayTheGameRunsQuitBackOnTheMenu)
{
    launch();
    settle(0.3);
    ASSERT_EQ(top(), menu());

    tapView(menu()->levelButton(2));
    settle(0.6);
    auto* preview = dynamic_cast<PlayViewController*>(top());
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->levelBundle()->name(), "Bayview");
    // The level's picture is what the screen shows, around the buttons.
    std::optional<cg::Image> const picture = cg::loadImageFile(preview->levelBundle()->playScreenImage());
    ASSERT_TRUE(picture);
    Picture const shown = frame();
    for (CGPoint p : {CGPointMake(100, 100), CGPointMake(512, 300), CGPointMake(900, 200), CGPointMake(300, 560)})
    {
        std::uint8_t const* px = picture->pixel(std::uint32_t(p.x), std::uint32_t(p.y));
        RGBA const expected{px[0], px[1], px[2], 255};
        EXPECT_TRUE(near(shown.at(p.x, p.y), expected, 12))
            << p.x << "," << p.y << ": " << rgbText(shown.at(p.x, p.y)) << " vs " << rgbText(expected);
    }

    tapView(imageButton(preview->view(), "play_button-iPad.png"));
    settle(0.3);
    auto* game = dynamic_cast<GameViewController*>(top());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->levelNumber(), 2);
    EXPECT_FALSE(CCDirector::sharedDirector()->openGLView()->isHidden());
    // The game runs: its clock moves and aircraft come.
    double const before = game->gameModel()->elapsedTime.getSeconds();
    settle(20.0);
    EXPECT_TRUE(game->isRunning());
    EXPECT_GT(game->gameModel()->elapsedTime.getSeconds(), before);
    EXPECT_FALSE(game->gameModel()->aircraft.empty());

    clickNode(game->hudNode()->quitButton());
    uikit::UIAlertView* prompt = frontAlert();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->title(), "Quit?");
    EXPECT_FALSE(game->isRunning());
    tapView(titledButton(prompt, "Quit"));
    settle(1.0);
    EXPECT_EQ(top(), menu());
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(BlueTooth::network()->getDelegate(), static_cast<BlueToothDelegate*>(menu()));
}

TEST_F(ShellJourney, AGameClosedWithTheWindowComesBackAtTheNextLaunch)
{
    launch();
    settle(0.3);
    tapView(menu()->levelButton(0));
    settle(0.6);
    auto* preview = dynamic_cast<PlayViewController*>(top());
    ASSERT_NE(preview, nullptr);
    tapView(imageButton(preview->view(), "play_button-iPad.png"));
    settle(0.3);
    ASSERT_NE(dynamic_cast<GameViewController*>(top()), nullptr);
    settle(10.0);
    closeAndForget();
    ASSERT_TRUE(fs::exists(Serializer::filePath()));

    launch();
    EXPECT_EQ(top(), menu());
    advance(0.6);
    auto* game = dynamic_cast<GameViewController*>(top());
    ASSERT_NE(game, nullptr) << "the stored game was not resumed";
    EXPECT_EQ(game->levelBundle()->name(), "Meadowfield");
    EXPECT_EQ(game->levelNumber(), 0);
    EXPECT_GT(game->gameModel()->elapsedTime.getSeconds(), 0.0);
}

} // namespace
