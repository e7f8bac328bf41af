// Buttons through the window (the doubled release area, sliding off and
// back, state images and their fallback, bad states), the HUD's and the
// panel's layout from the real images at 1024 and 480 points, and the HUD's
// texts.
#include "play_support.h"

#include "model_support.h"

#include "game/scene/Commands.h"
#include "game/scene/HUDNode.h"
#include "game/scene/MainScene.h"
#include "kova/KOVAPreferences.h"
#include "platform/bundle/Device.h"

namespace {

// Counts its calls.
class Counter : public ns::Object {
public:
    // Counter stands as the press target for the buttons under test, so a press shows up as a rise
    // in hits.
    bool init() { return true; }
    void hit() { ++hits; }
    int hits = 0;
};

}  // namespace

// The base fixture for the three suites here: it puts a node into a running MainScene, and its
// TearDown stops the director that run() started.
class SceneButtons : public SceneTest {
protected:
    // A running scene with the node in it.
    void run(CCNode* node) {
        // Adds the node and starts the director, then draws one frame before any mouse event is
        // sent.
        CCScene* scene = MainScene::node();
        scene->addChild(node);
        CCDirector::sharedDirector()->runWithScene(scene);
        CCDirector::sharedDirector()->drawScene();
    }
    void TearDown() override {
        // A view exists only when the director could run, so end() is called only then.
        if (view_) CCDirector::sharedDirector()->end();
        SceneTest::TearDown();
    }
    // A 112 x 48 button ("quit-up.png"/"quit-dn.png") centred at (300, 300),
    // counting its presses.
    Button* quitButton(Counter* counter) {
        // State 0 gets the up image and state 1 the down (pressed) image, and the button's size
        // comes from them.
        Button* b = Button::node();
        b->setImageName("quit-up.png", 0);
        b->setImageName("quit-dn.png", 1);
        b->setPosition(CGPointMake(300, 300));
        // Each press of the button calls hit() on the given counter, so the tests can count fires
        // by reading hits.
        b->setPressInvocation(ns::Invocation::invocationWithTarget(counter, NS_SEL(Counter::hit)));
        return b;
    }
    // addImage hands back the cached texture for a name, so comparing pointers shows which image a
    // sprite uses.
    CCTexture2D* texture(const char* name) { return CCTextureCache::sharedTextureCache()->addImage(name); }
};

// The release area is twice the button's size, right and up from its
// lower-left corner (244, 276): not centred on it.
TEST_F(SceneButtons, ReleaseInsideTheDoubledAreaFires) {
    struct Case {
        const char* what;
        float x, y;
        bool fires;
    };
    // The 112 x 48 button at (300, 300) has its lower-left corner at (244, 276), so the area spans
    // x 244 to 468 and y 276 to 372. For example, 464 and 467 are inside while 470 is out, and 366
    // and 371 are inside while 374 is out. Four cases fire.
    const Case cases[] = {
        {"on the button", 300, 300, true},
        {"right, inside twice the width", 244 + 220, 300, true},
        {"up, inside twice the height", 300, 276 + 90, true},
        {"far corner", 244 + 223, 276 + 95, true},
        {"left of the button", 240, 300, false},
        {"below the button", 300, 270, false},
        {"beyond twice the width", 244 + 226, 300, false},
        {"beyond twice the height", 300, 276 + 98, false},
    };
    auto counter = ns::adopt(ns::make<Counter>());
    Button* b = quitButton(counter.get());
    run(b);
    // The case coordinates rest on this 112 x 48 size.
    ASSERT_EQ(b->contentSize().width, 112);
    ASSERT_EQ(b->contentSize().height, 48);
    Mouse mouse(view_);
    // Each case is a full press at the centre, a drag and a release, and only the change in hits
    // is compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = counter->hits;
        mouse.press(300, 300);
        EXPECT_TRUE(b->isHighlighted());
        mouse.drag(c.x, c.y);
        mouse.release(c.x, c.y);
        EXPECT_EQ(counter->hits - before, c.fires ? 1 : 0);
        // The highlight is cleared on release whether or not the button fired.
        EXPECT_FALSE(b->isHighlighted());
    }
    // A press that begins off the button is not the button's.
    mouse.press(240, 300);
    // 240 lies left of the button, so this press isn't taken. The release on the button then adds
    // nothing to the four hits from the firing cases.
    EXPECT_FALSE(b->isHighlighted());
    mouse.release(300, 300);
    EXPECT_EQ(counter->hits, 4);
}

// Sliding off clears the pressed look for good; the release back on the
// button still fires.
TEST_F(SceneButtons, SlidingOffAndBackFiresWithoutThePressedImage) {
    auto counter = ns::adopt(ns::make<Counter>());
    Button* b = quitButton(counter.get());
    run(b);
    Mouse mouse(view_);
    mouse.press(300, 300);
    // While pressed, the state-1 (down) sprite shows in place of state 0.
    EXPECT_TRUE(b->spriteForState(1)->visible());
    EXPECT_FALSE(b->spriteForState(0)->visible());
    // x 600 lies beyond 468, the edge of the doubled area, so the highlight is dropped.
    mouse.drag(600, 600);
    EXPECT_FALSE(b->isHighlighted());
    // Coming back onto the button doesn't highlight it again, and the up image stays.
    mouse.drag(300, 300);
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_TRUE(b->spriteForState(0)->visible());
    EXPECT_FALSE(b->spriteForState(1)->visible());
    // The press is still held, so this release on the button fires once.
    mouse.release(300, 300);
    EXPECT_EQ(counter->hits, 1);
}

TEST_F(SceneButtons, StateImagesFallBackToStateZero) {
    HUDNode* hud = HUDNode::node();
    // The sound button has images only for states 0 and 2, so states 1 and 3 have no sprite.
    Button* sound = hud->soundButton();
    EXPECT_EQ(sound->spriteForState(0)->texture(), texture("soundOn.png"));
    EXPECT_EQ(sound->spriteForState(2)->texture(), texture("soundOff.png"));
    EXPECT_EQ(sound->spriteForState(1), nullptr);
    EXPECT_EQ(sound->spriteForState(3), nullptr);
    // Sound off (selected), then pressed: state 3 has no image, state 0 shows.
    sound->setSelected(true);
    EXPECT_TRUE(sound->spriteForState(2)->visible());
    sound->setHighlighted(true);
    // Selected and highlighted together give state 3, just as selected alone shows state 2 and a
    // press alone shows state 1.
    EXPECT_EQ(sound->state(), 3);
    // State 3 has no image, so the button falls back to state 0, not to state 2.
    EXPECT_TRUE(sound->spriteForState(0)->visible());
    EXPECT_FALSE(sound->spriteForState(2)->visible());

    // The speed button swaps its images when selected.
    Button* speed = hud->speedButton();
    speed->setSelected(true);
    // The selected state uses the down skin and the selected-pressed state the up skin, the
    // reverse of the names.
    EXPECT_EQ(speed->spriteForState(2)->texture(), texture("doubleSpeed_downSkin.png"));
    EXPECT_TRUE(speed->spriteForState(2)->visible());
    speed->setHighlighted(true);
    EXPECT_EQ(speed->spriteForState(3)->texture(), texture("doubleSpeed_upSkin.png"));
    EXPECT_TRUE(speed->spriteForState(3)->visible());

    // An image set for the state shown appears at once; emptying it falls back.
    Button* quit = hud->quitButton();
    quit->setSelected(true);
    // Quit is selected with no state-2 image. Setting one makes it visible at once.
    quit->setImageName("resume-up.png", 2);
    EXPECT_TRUE(quit->spriteForState(2)->visible());
    // An empty name removes the state-2 sprite, and state 0 shows again.
    quit->setImageName("", 2);
    EXPECT_EQ(quit->spriteForState(2), nullptr);
    EXPECT_TRUE(quit->spriteForState(0)->visible());
    // The size is the largest image, every image centred in it.
    Button* pause = hud->pauseButton();
    EXPECT_EQ(pause->contentSize().width, 48);
    // The pause button is 48 wide, so a centred sprite sits at half of that: 24, 24.
    EXPECT_EQ(pause->spriteForState(2)->position().x, 24);
    EXPECT_EQ(pause->spriteForState(2)->position().y, 24);
}

// Only states 0 to 3 are valid. Each out-of-range index, through setImageName, setTexture or
// setState, asserts with the number in its message.
TEST_F(SceneButtons, BadStatesFailTheAssertion) {
    Button* b = Button::node();
    CCTexture2D* t = texture("quit-up.png");
    EXPECT_CC_ASSERT(b->setImageName("quit-up.png", 4), "Invalid button state 4");
    EXPECT_CC_ASSERT(b->setImageName("quit-up.png", -1), "Invalid button state -1");
    // The minimum int is written as -2147483647 - 1 because 2147483648 doesn't fit in an int.
    EXPECT_CC_ASSERT(b->setTexture(t, -2147483647 - 1), "Invalid button state -2147483648");
    EXPECT_CC_ASSERT(b->setTexture(t, 7), "Invalid button state 7");
    EXPECT_CC_ASSERT(b->setState(5), "Invalid button state 5");
    // After all the failed calls, the state is still 0 and a state-0 sprite is still there.
    EXPECT_EQ(b->state(), 0);
    EXPECT_NE(b->spriteForState(0), nullptr);
}

// The layout suite changes the device profile and the screen size. Its TearDown puts the profile
// back and restores 768 x 1024.
class SceneLayout : public SceneButtons {
protected:
    void TearDown() override {
        ns::DeviceProfile::resetCurrent();
        if (view_) CCDirector::sharedDirector()->setScreenSize(CGSizeMake(768, 1024));
        SceneButtons::TearDown();
    }
    // Checks the position to 1e-3 and the x scale only.
    static void expectAt(CCNode* node, float x, float y, float scale) {
        EXPECT_NEAR(node->position().x, x, 1e-3);
        EXPECT_NEAR(node->position().y, y, 1e-3);
        EXPECT_NEAR(node->scaleX(), scale, 1e-5);
    }
};

// The HUD of a 1024-point pad (k0 1, other elements at 0.7) and of a
// 480-point phone (0.46875 everywhere), from the images' own sizes:
// hud.png 1024 x 48, timer.png 300 x 64, quit 112 x 48, pause 48 x 48,
// double speed 64 x 48.
TEST_F(SceneLayout, HudAtPadAndPhoneSizes) {
    // Cases take the portrait size for setScreenSize. W and H are the landscape size the HUD lays
    // out in, k0 is the bar's scale and k the other elements' scale.
    struct Case {
        const char* what;
        ns::DeviceProfile device;
        float portraitW, portraitH;
        float W, H, k0, k;
    };
    // On the phone, 480 / 1024 gives 0.46875.
    const Case cases[] = {
        {"pad", ns::DeviceProfile::pad(), 768, 1024, 1024, 768, 1.0f, 0.7f},
        {"phone", ns::DeviceProfile::phone(), 320, 480, 480, 320, 0.46875f, 0.46875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ns::DeviceProfile::setCurrent(c.device);
        CCDirector::sharedDirector()->setScreenSize(CGSizeMake(c.portraitW, c.portraitH));
        HUDNode* hud = HUDNode::node();
        const float W = c.W, H = c.H, k = c.k;
        EXPECT_EQ(hud->contentSize().width, W);
        EXPECT_NEAR(hud->elementScale(), k, 1e-6);
        // The label row sits 4 above the bar's centre, which is half of the bar's height of 48
        // below the top. That gives 768 - 20 = 748 on the pad and 320 - 9.375 = 310.625 on the
        // phone.
        const float yTop = H - (24 - 4) * c.k0;
        EXPECT_NEAR(hud->labelRowY(), yTop, 1e-3);
        expectAt(hud->barSprite(), W / 2, H - c.k0 * 24, c.k0);
        // The 300 x 64 timer sits at the bottom-right corner. On the pad its centre is 1024 - 105
        // = 919, 22.4.
        expectAt(hud->timerSprite(), W - k * 150, k * 32, k);
        // The 112 x 48 quit button sits at the bottom-left corner: 39.2, 16.8 on the pad.
        expectAt(hud->quitButton(), k * 56, k * 24, k);
        // Pause sits 10 left of the timer, its 48 width halved to 24, and 2 up. That gives 1024 -
        // 128.8 = 895.2 on the pad.
        expectAt(hud->pauseButton(), W - (150 + 24 + 10) * k, (24 + 2) * k, k);
        expectAt(hud->speedButton(), W - (32 + 6) * k, (32 - 8) * k, k);
        // Sound, music and controls sit on the label row, 60k apart, from 150k in from the right
        // edge.
        expectAt(hud->soundButton(), W - 150 * k, yTop, k);
        expectAt(hud->musicButton(), W - 90 * k, yTop, k);
        expectAt(hud->controlsButton(), W - 30 * k, yTop, k);
        // Here k is in the content height itself, not only in the scale: 84 on the pad.
        EXPECT_NEAR(hud->controlsButton()->contentSize().height, 120 * k, 1e-3);
        // The width left of the 180k of buttons is split into four. On the pad u = (1024 - 126) /
        // 4 = 224.5 and labels = 0.56875.
        const float u = (W - 180 * k) / 4, labels = k * 26 / 32;
        expectAt(hud->dayLabel(), u / 2, yTop, labels);
        expectAt(hud->takeoffsLabel(), 1.5f * u, yTop, labels);
        expectAt(hud->landingsLabel(), 2.5f * u, yTop, labels);
        // Score sits at 2u, between takeoffs at 1.5u and landings at 2.5u.
        expectAt(hud->scoreLabel(), 2 * u, yTop, labels);
        expectAt(hud->salaryLabel(), 3.5f * u, yTop, labels);
        expectAt(hud->timeLabel(), W - 115 * k, 26 * k, 0.6f * k);
        // The multiplayer label sits at x 20 whatever the screen width.
        expectAt(hud->multiplayerLabel(), 20, yTop, labels);
        EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    }
}

// The first button's top lies 256/3 below the window's top, its side edge
// 128/3 in from the chosen side (both times width / 1024); 64/3 between
// buttons. setLeft / setRight move the column.
TEST_F(SceneLayout, PanelColumnOnEitherSide) {
    // A one-runway model and an aircraft give the command buttons something to act on.
    auto model = modeltest::makeModel(modeltest::makeAirport({modeltest::makeRunway09()}));
    auto a = std::make_shared<Aircraft>();
    struct Case {
        float portraitW, portraitH, s;
    };
    // s is the landscape width over 1024: 1 on the pad, 0.46875 on the phone. The loop swaps
    // portraitW and portraitH into W and H.
    for (const Case& c : {Case{768, 1024, 1.0f}, Case{320, 480, 0.46875f}}) {
        SCOPED_TRACE(c.s);
        CCDirector::sharedDirector()->setScreenSize(CGSizeMake(c.portraitW, c.portraitH));
        const float W = c.portraitH, H = c.portraitW, s = c.s;
        ControlNode* panel = ControlNode::node();
        // With no ControlsLeft preference, the column starts on the right.
        EXPECT_FALSE(panel->left());
        panel->addButton(ActionButton::buttonWithAction(COMMAND_SLOW_DOWN, a, model, nullptr));
        panel->addButton(ActionButton::buttonWithAction(COMMAND_GO_AROUND, a, model, nullptr));
        auto box = [&](int i) { return panel->buttons()[std::size_t(i)]->boundingBox(); };
        // The content size of 176 x 52 stays unscaled, and the bounding box carries s.
        ASSERT_EQ(panel->buttons()[0]->contentSize().width, 176);
        ASSERT_EQ(panel->buttons()[0]->contentSize().height, 52);
        // On the phone the top is 320 - 85.33 x 0.46875 = 280 and the right edge is 480 - 20 =
        // 460. The second button's top is 320 - 74.375 = 245.625.
        EXPECT_NEAR(CGRectGetMaxY(box(0)), H - 85.333336f * s, 1e-3);
        EXPECT_NEAR(CGRectGetMaxX(box(0)), W - 42.666668f * s, 1e-3);
        EXPECT_NEAR(CGRectGetMaxY(box(1)), H - (85.333336f + 52 + 21.333334f) * s, 1e-3);
        EXPECT_NEAR(CGRectGetWidth(box(0)), 176 * s, 1e-3);

        // Moving the column to the left keeps each button's top.
        panel->setLeft();
        EXPECT_TRUE(panel->left());
        EXPECT_NEAR(CGRectGetMinX(box(0)), 42.666668f * s, 1e-3);
        EXPECT_NEAR(CGRectGetMinX(box(1)), 42.666668f * s, 1e-3);
        EXPECT_NEAR(CGRectGetMaxY(box(0)), H - 85.333336f * s, 1e-3);
        EXPECT_NEAR(CGRectGetMaxY(box(1)), H - (85.333336f + 52 + 21.333334f) * s, 1e-3);
        panel->setRight();
        EXPECT_NEAR(CGRectGetMaxX(box(1)), W - 42.666668f * s, 1e-3);
        panel->removeAllButtons();
        // With no buttons left, y stays at the first button's top.
        EXPECT_NEAR(panel->y(), H - 85.333336f * s, 1e-3);
    }
    // The side comes from the preference when the panel is made.
    KOVAPreferences* prefs = KOVAPreferences::instance();
    // The side is read when a node is made, so the next node() picks up the change.
    prefs->setBoolValue(true, "ControlsLeft");
    EXPECT_TRUE(ControlNode::node()->left());
    prefs->removePreference("ControlsLeft");
    EXPECT_FALSE(ControlNode::node()->left());
}

class SceneHudText : public SceneButtons {};

TEST_F(SceneHudText, LabelsFollowTheModel) {
    HUDNode* hud = HUDNode::node();
    // Before any refresh the first label reads "Level:". After refresh it reads "Day:".
    EXPECT_EQ(hud->dayLabel()->string(), "Level: 0");
    EXPECT_EQ(hud->takeoffsLabel()->string(), "Takeoffs: 0");
    EXPECT_EQ(hud->landingsLabel()->string(), "Landings: 0");
    EXPECT_EQ(hud->salaryLabel()->string(), "Cash: $0");
    EXPECT_EQ(hud->scoreLabel()->string(), "Score: 0");
    EXPECT_FALSE(hud->multiplayerLabel()->visible());

    GameModel model;
    model.landings = 3;
    model.takeoffs = 4;
    // Day 2 at hour 9, so the day label shows 2 after refresh.
    model.elapsedTime = GameTime(2, 9);
    struct Case {
        int money;
        const char* text;
        ccColor3B colour;
    };
    // The cash turns red at 10000 and below, and is white above it. The sign of a negative amount
    // follows the "$".
    const Case cases[] = {
        {10001, "Cash: $10001", ccc3(255, 255, 255)},
        {10000, "Cash: $10000", ccc3(255, 0, 0)},
        {-500, "Cash: $-500", ccc3(255, 0, 0)},
        {30000, "Cash: $30000", ccc3(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.money);
        // The cash label reads the model's score field.
        model.score = c.money;
        hud->refresh(model);
        EXPECT_EQ(hud->salaryLabel()->string(), c.text);
        EXPECT_EQ(hud->salaryLabel()->color(), c.colour);
    }
    EXPECT_EQ(hud->dayLabel()->string(), "Day: 2");
    EXPECT_EQ(hud->landingsLabel()->string(), "Landings: 3");
    EXPECT_EQ(hud->takeoffsLabel()->string(), "Takeoffs: 4");
    // The score label shows landings plus takeoffs, 3 + 4 = 7, yet stays hidden.
    EXPECT_EQ(hud->scoreLabel()->string(), "Score: 7");
    EXPECT_FALSE(hud->scoreLabel()->visible());
    EXPECT_TRUE(hud->landingsLabel()->visible());
    EXPECT_FALSE(hud->multiplayerLabel()->visible());
    {
        // The multiplayer label shows only on a refresh while a peer game is in scope. The refresh
        // after the scope ends hides it again.
        modeltest::ScopedPeerGame peer(1);
        hud->refresh(model);
        EXPECT_TRUE(hud->multiplayerLabel()->visible());
    }
    hud->refresh(model);
    EXPECT_FALSE(hud->multiplayerLabel()->visible());
}

TEST_F(SceneHudText, ClockInTwelveHourFormByHalfHours) {
    struct Case {
        int hour, minute;
        const char* text;
    };
    // Minutes are cut down to the half hour, so 9:45 reads 9:30 and 11:59 reads 11:30. Hour 0
    // reads as 12 am, hour 12 as 12 pm and hour 13 as 1 pm.
    const Case cases[] = {
        {0, 10, "12:00 am"}, {0, 30, "12:30 am"}, {9, 45, "9:30 am"},  {11, 59, "11:30 am"},
        {12, 40, "12:30 pm"}, {13, 15, "1:00 pm"}, {23, 30, "11:30 pm"},
    };
    HUDNode* hud = HUDNode::node();
    GameModel model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A game minute is 0.25 real seconds; the 0.1 keeps clear of the rounding.
        model.elapsedTime = GameTime(float(c.hour) * 15.0f + float(c.minute) * 0.25f + 0.1f / 60);
        hud->refresh(model);
        EXPECT_EQ(hud->timeLabel()->string(), c.text);
    }
    // clockText takes the hour and minute directly and applies the same 12-hour rule.
    EXPECT_EQ(HUDNode::clockText(0, 0), "12:00 am");
    EXPECT_EQ(HUDNode::clockText(12, 0), "12:00 pm");
}

// Each HUD invocation setter sets its button's press invocation, and the getter gives the same
// pointer back.
TEST_F(SceneHudText, InvocationPropertiesForwardToTheButtons) {
    HUDNode* hud = HUDNode::node();
    auto counter = ns::adopt(ns::make<Counter>());
    using Getter = ns::Invocation* (HUDNode::*)() const;
    using Setter = void (HUDNode::*)(ns::Invocation*);
    struct Case {
        Getter get;
        Setter set;
        Button* button;
    };
    const Case cases[] = {
        {&HUDNode::quitInvocation, &HUDNode::setQuitInvocation, hud->quitButton()},
        {&HUDNode::soundInvocation, &HUDNode::setSoundInvocation, hud->soundButton()},
        {&HUDNode::musicInvocation, &HUDNode::setMusicInvocation, hud->musicButton()},
        {&HUDNode::controlsInvocation, &HUDNode::setControlsInvocation, hud->controlsButton()},
        {&HUDNode::pauseInvocation, &HUDNode::setPauseInvocation, hud->pauseButton()},
        {&HUDNode::speedInvocation, &HUDNode::setSpeedInvocation, hud->speedButton()},
    };
    for (const Case& c : cases) {
        // A new invocation for each case means one can't pass by reusing an earlier one.
        ns::Invocation* inv = ns::Invocation::invocationWithTarget(counter.get(), NS_SEL(Counter::hit));
        (hud->*c.set)(inv);
        EXPECT_EQ(c.button->pressInvocation(), inv);
        EXPECT_EQ((hud->*c.get)(), inv);
    }
}
