// The engine's view inside the view tree: one frame for both, drawn in the
// order of the window (views below, the scene, views and alerts above), the
// engine's GL state untouched, and touches routed by hit-testing.
#include <array>

#include "UIKitTestSupport.h"
#include "ViewTestSupport.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewController.h"

namespace {

using namespace uikit;

class UIKitWindow : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
    }
    void TearDown() override {
        pump_.reset();
        UIApplication::resetSharedApplication();
        UITransitionQueue::reset();
        root_ = nullptr;
        window_ = nullptr;
        ViewTest::TearDown();
        ns::DeviceProfile::resetCurrent();
    }

    // The game's set-up: a window, a landscape root view (the navigation
    // view), and the director's GL view above it, orientation 3.
    EAGLView* setUpWindow() {
        window_ = ns::adopt(ns::make<UIWindow>(CGRectMake(0, 0, 768, 1024)));
        view_ = attachView(kCCDeviceOrientationLandscapeLeft);
        if (!view_) return nullptr;
        root_ = ns::adopt(ns::make<UIView>(CGRectZero));
        root_->setBounds(CGRectMake(0, 0, 1024, 768));
        root_->setCenter(CGPointMake(384, 512));
        root_->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        root_->setBackgroundColor(UIColor::whiteColor());
        window_->addSubview(root_);
        window_->addSubview(view_);
        window_->makeKeyAndVisible();
        return view_;
    }

    // One frame as the director draws it, read back in landscape.
    Picture frame() {
        CCDirector::sharedDirector()->drawScene();
        return Picture(view_->context(), eagl::DeviceScreen{});
    }

    EventPump& pump() {
        if (!pump_) {
            pump_ = std::make_unique<EventPump>(eagl::DeviceScreen{}, 1024, 768);
            pump_->setTouchReceiver(UIApplication::sharedApplication());
            pump_->setKeyReceiver(UIApplication::sharedApplication());
        }
        return *pump_;
    }

    void tap(float x, float y) {
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.x = int(x);
            e.button.y = int(y);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
            pump().handleEvent(e);
        }
    }

    // A key pressed and let go, as SDL reports it.
    void key(SDL_Keycode code) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = code;
            pump().handleEvent(e);
        }
    }
    void type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", text);
        pump().handleEvent(e);
    }

    CCScene* runScene(ccColor4B background) {
        CCScene* scene = CCScene::node();
        scene->addChild(CCColorLayer::layerWithColor(background));
        CCDirector::sharedDirector()->runWithScene(scene);
        CCDirector::sharedDirector()->drawScene();
        return scene;
    }

    EAGLView* view_ = nullptr;
    std::vector<std::string> sceneLog_;  // outlives the director's scenes
    ns::Ref<UIWindow> window_;
    ns::Ref<UIView> root_;
    std::unique_ptr<EventPump> pump_;
};

class MarkerView : public UIView {
public:
    int touches = 0;
    void touchesBegan(const TouchSet&, UIEvent*) override { ++touches; }
};

TEST_F(UIKitWindow, CornerMarkersOfLayoutAndSceneMeetAndTouchesReachEach) {
    ASSERT_NE(setUpWindow(), nullptr);
    // The scene's marker at its top left (y up), the layout's at its top left (y down).
    CCScene* scene = CCScene::node();
    CCColorLayer* red = CCColorLayer::layerWithColor(ccc4(255, 0, 0, 255), 20, 20);
    red->setPosition(CGPointMake(0, 748));
    scene->addChild(red);
    CCDirector::sharedDirector()->runWithScene(scene);
    MarkerView* green = ns::create<MarkerView>(CGRectMake(0, 0, 20, 20));
    green->setBackgroundColor(UIColor::greenColor());
    root_->addSubview(green);
    std::vector<std::string> log;
    TouchLogger* engine = ns::create<TouchLogger>("engine", &log);
    engine->onBegan = [&](UITouch* t) {
        const CGPoint gl = CCDirector::sharedDirector()->convertToGL(CGPointMake(t->locationInView().x, t->locationInView().y));
        log.push_back("gl " + std::to_string(int(gl.x)) + "," + std::to_string(int(gl.y)));
    };
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(engine, 0, true);

    // The GL view shown: the scene's marker in the corner, the engine gets the touch.
    Picture shown = frame();
    EXPECT_TRUE(near(shown.at(5, 5), {255, 0, 0, 255})) << rgbText(shown.at(5, 5));
    EXPECT_TRUE(near(shown.at(30, 30), {0, 0, 0, 255}));
    // The shown top left is the portrait surface's top right corner.
    const std::uint8_t* corner = shown.pixels.data() + (std::size_t(767) * 4);
    EXPECT_EQ(corner[0], 255);
    tap(5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"engine.began", "gl 5,763", "engine.ended"}));
    EXPECT_EQ(green->touches, 0);

    // Hidden: the view tree shows, its marker in the same corner takes the touch.
    view_->setHidden(true);
    Picture hidden = frame();
    EXPECT_TRUE(near(hidden.at(5, 5), {0, 255, 0, 255})) << rgbText(hidden.at(5, 5));
    EXPECT_TRUE(near(hidden.at(30, 30), {255, 255, 255, 255}));
    log.clear();
    tap(5, 5);
    EXPECT_EQ(green->touches, 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(UIKitWindow, AHiddenGLViewKeepsTheEngineTicking) {
    ASSERT_NE(setUpWindow(), nullptr);
    auto* scene = ns::create<LoggingScene>("scene", &sceneLog_);
    CCDirector::sharedDirector()->runWithScene(scene);
    view_->setHidden(true);
    CCDirector::sharedDirector()->drawScene();
    scene->scheduleUpdate();
    const unsigned before = UIApplication::composedFrameCount();
    // The director's own frames (its display link) go on while the view is hidden.
    advance(3.0 / 60 + 1e-6);
    EXPECT_EQ(scene->updates, 3);
    EXPECT_GE(UIApplication::composedFrameCount(), before + 3);
}

class AlertRecorder : public UIAlertViewDelegate {
public:
    std::vector<std::string> log;
    void alertViewClickedButtonAtIndex(UIAlertView*, int index) override { log.push_back("clicked " + std::to_string(index)); }
    void alertViewDidDismissWithButtonIndex(UIAlertView*, int index) override {
        log.push_back("dismissed " + std::to_string(index));
    }
};

TEST_F(UIKitWindow, AnAlertLiesCentredOverTheRunningSceneAndItsSecondButtonReportsOne) {
    ASSERT_NE(setUpWindow(), nullptr);
    runScene(ccc4(0, 0, 255, 255));
    std::vector<std::string> engineLog;
    TouchLogger* engine = ns::create<TouchLogger>("engine", &engineLog);
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(engine, 0, true);

    AlertRecorder recorder;
    UIAlertView* alert = ns::create<UIAlertView>("Quit?", "Are you sure you want to quit?", &recorder,
                                                 std::string("Cancel"), std::vector<std::string>{"Quit"});
    ns::Ref<UIAlertView> weak(alert);
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    Picture p = frame();
    // Everything below is dimmed; the panel sits in the middle of the landscape screen.
    const RGBA dimmed = p.at(10, 10);
    EXPECT_TRUE(near(dimmed, {0, 0, 153, 255}, 4)) << rgbText(dimmed);
    const CGRect panel = p.inkBox(CGRectMake(0, 0, 1024, 768), dimmed, 20);
    EXPECT_NEAR(panel.origin.x + panel.size.width / 2, 512, 2);
    EXPECT_NEAR(panel.origin.y + panel.size.height / 2, 384, 2);
    EXPECT_NEAR(panel.size.width, UIAlertView::kWidth, 2);

    // A touch beside the panel reaches nothing below.
    tap(10, 10);
    EXPECT_TRUE(engineLog.empty());
    EXPECT_TRUE(recorder.log.empty());

    // The second button (on the right) reports 1 and closes the alert.
    UIButton* second = alert->buttonAtIndex(1);
    const CGRect r = second->convertRectToView(second->bounds(), alert->superview());
    EXPECT_GT(r.origin.x, 512);
    tap(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"clicked 1", "dismissed 1"}));
    EXPECT_FALSE(alert->isVisible());
    Picture after = frame();
    EXPECT_TRUE(near(after.at(512, 384), {0, 0, 255, 255})) << rgbText(after.at(512, 384));
    EXPECT_EQ(after.countNot(CGRectMake(0, 0, 1024, 768), {0, 0, 255, 255}), 0);
    tap(10, 10);
    EXPECT_EQ(engineLog, (std::vector<std::string>{"engine.began", "engine.ended"}));
}

TEST_F(UIKitWindow, AlertsStackAndOnlyTheFrontOneTakesPresses) {
    ASSERT_NE(setUpWindow(), nullptr);
    runScene(ccc4(0, 0, 255, 255));
    AlertRecorder first, second;
    UIAlertView* a = ns::create<UIAlertView>("Quit?", "", &first, std::string("Cancel"), std::vector<std::string>{"Quit"});
    UIAlertView* b = ns::create<UIAlertView>("Game Aborted", "The other player has quit the game", &second,
                                             std::string("OK"));
    a->show();
    b->show();
    ASSERT_EQ(UIApplication::sharedApplication()->alerts().size(), 2u);
    frame();
    // b lies over a: its one wide button covers a's buttons.
    UIButton* ok = b->buttonAtIndex(0);
    const CGRect r = ok->convertRectToView(ok->bounds(), b->superview());
    tap(r.origin.x + 5, r.origin.y + r.size.height / 2);
    EXPECT_EQ(second.log, (std::vector<std::string>{"clicked 0", "dismissed 0"}));
    EXPECT_TRUE(first.log.empty());
    // A press on a's button through code while b showed would not count; now a is in front.
    UIButton* quit = a->buttonAtIndex(1);
    const CGRect q = quit->convertRectToView(quit->bounds(), a->superview());
    tap(q.origin.x + q.size.width / 2, q.origin.y + q.size.height / 2);
    EXPECT_EQ(first.log, (std::vector<std::string>{"clicked 1", "dismissed 1"}));
    EXPECT_TRUE(UIApplication::sharedApplication()->alerts().empty());
}

// A view that takes the keys while no alert is up.
class KeyTaker : public UIView {
public:
    std::vector<std::string> log;
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& text) override { log.push_back("text " + text); }
    void insertNewline() override { log.push_back("newline"); }
};

// On the desktop the keyboard presses an alert's buttons: Return the
// default button (the first that is not the cancel button, else the cancel
// button), Escape the button that backs out (the cancel button, else the
// only button of a one-button alert). Other keys press nothing, and nothing
// below the alerts gets them.
TEST_F(UIKitWindow, ReturnAndEscapePressTheFrontAlertsDefaultAndCancelButtons) {
    ASSERT_NE(setUpWindow(), nullptr);
    runScene(ccc4(0, 0, 255, 255));
    KeyTaker* below = ns::create<KeyTaker>();
    root_->addSubview(below);
    ASSERT_TRUE(below->becomeFirstResponder());
    using Titles = std::vector<std::string>;
    using Log = std::vector<std::string>;
    struct Case {
        const char* name;
        std::optional<std::string> cancel;
        Titles others;
        SDL_Keycode key;
        Log pressed;  // empty: the alert stays up
    };
    const Case cases[] = {
        {"Return, cancel and other", std::string("Cancel"), {"Quit"}, SDLK_RETURN, {"clicked 1", "dismissed 1"}},
        {"keypad Enter", std::string("Cancel"), {"Quit"}, SDLK_KP_ENTER, {"clicked 1", "dismissed 1"}},
        {"Escape, cancel and other", std::string("Cancel"), {"Quit"}, SDLK_ESCAPE, {"clicked 0", "dismissed 0"}},
        {"Return, cancel only", std::string("OK"), {}, SDLK_RETURN, {"clicked 0", "dismissed 0"}},
        {"Escape, cancel only", std::string("OK"), {}, SDLK_ESCAPE, {"clicked 0", "dismissed 0"}},
        {"Return, no cancel button", std::nullopt, {"Cancel", "Quit"}, SDLK_RETURN, {"clicked 0", "dismissed 0"}},
        {"Escape, a choice and no cancel button", std::nullopt, {"Cancel", "Quit"}, SDLK_ESCAPE, {}},
        {"Escape, one button and no cancel button", std::nullopt, {"OK"}, SDLK_ESCAPE, {"clicked 0", "dismissed 0"}},
        {"Return, one button and no cancel button", std::nullopt, {"OK"}, SDLK_RETURN, {"clicked 0", "dismissed 0"}},
        {"Return, no buttons", std::nullopt, {}, SDLK_RETURN, {}},
        {"Escape, no buttons", std::nullopt, {}, SDLK_ESCAPE, {}},
        {"another key", std::string("Cancel"), {"Quit"}, SDLK_SPACE, {}},
        {"Backspace", std::string("Cancel"), {"Quit"}, SDLK_BACKSPACE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertRecorder recorder;
        ns::Ref<UIAlertView> alert = ns::makeRef<UIAlertView>("Quit?", "", &recorder, c.cancel, c.others);
        alert->show();
        type("q");
        key(c.key);
        EXPECT_EQ(recorder.log, c.pressed);
        EXPECT_EQ(alert->isVisible(), c.pressed.empty());
        alert->dismissWithClickedButtonIndex(0, false);
    }
    EXPECT_TRUE(below->log.empty()) << "nothing below an alert gets a key";
    key(SDLK_RETURN);
    key(SDLK_ESCAPE);
    EXPECT_EQ(below->log, Log{"newline"}) << "without alerts Return goes to the first responder as before";
}

// Only the front alert answers, one key a press; an action sheet has no
// default button, only its cancel button (the last), and a sheet without
// one answers no key (its one button is an action, not a way back).
TEST_F(UIKitWindow, KeysPressOnlyTheFrontAlertAndASheetOnlyAnswersEscape) {
    ASSERT_NE(setUpWindow(), nullptr);
    runScene(ccc4(0, 0, 255, 255));
    AlertRecorder first, second;
    UIAlertView* a =
        ns::create<UIAlertView>("Quit?", "", &first, std::string("Cancel"), std::vector<std::string>{"Quit"});
    UIAlertView* b =
        ns::create<UIAlertView>("Game Aborted", "The other player has quit the game", &second, std::string("OK"));
    a->show();
    b->show();
    key(SDLK_RETURN);
    EXPECT_EQ(second.log, (std::vector<std::string>{"clicked 0", "dismissed 0"}));
    EXPECT_TRUE(first.log.empty());
    EXPECT_TRUE(a->isVisible());
    key(SDLK_ESCAPE);
    EXPECT_EQ(first.log, (std::vector<std::string>{"clicked 0", "dismissed 0"}));
    EXPECT_TRUE(UIApplication::sharedApplication()->alerts().empty());

    struct SheetRecorder : UIActionSheetDelegate {
        std::vector<int> clicked;
        void actionSheetClickedButtonAtIndex(UIActionSheet*, int index) override { clicked.push_back(index); }
    } sheetRecorder;
    auto sheet = ns::makeRef<UIActionSheet>("", &sheetRecorder, std::string("Cancel"), std::string("Delete"),
                                            std::vector<std::string>{"Launch Safari"});
    sheet->show();
    key(SDLK_RETURN);
    EXPECT_TRUE(sheetRecorder.clicked.empty());
    EXPECT_TRUE(sheet->isVisible());
    key(SDLK_ESCAPE);
    EXPECT_EQ(sheetRecorder.clicked, std::vector<int>{2});
    EXPECT_FALSE(sheet->isVisible());

    auto lone = ns::makeRef<UIActionSheet>("", &sheetRecorder, std::nullopt, std::nullopt,
                                           std::vector<std::string>{"Email link"});
    lone->show();
    key(SDLK_ESCAPE);
    key(SDLK_RETURN);
    EXPECT_EQ(sheetRecorder.clicked, std::vector<int>{2});
    EXPECT_TRUE(lone->isVisible());
    lone->dismissWithClickedButtonIndex(0, false);
}

// The state the engine's frames are drawn in.
struct GLState {
    std::array<GLfloat, 16> projection{}, modelview{};
    std::array<GLint, 4> viewport{};
    GLint blendSrc = 0, blendDst = 0, matrixMode = 0, texture = 0;
    GLboolean depth = 0, blend = 0, scissor = 0, texture2D = 0, vertexArray = 0, colorArray = 0, texCoordArray = 0;
    std::array<GLfloat, 4> clear{};
    static GLState read() {
        GLState s;
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
        glGetIntegerv(GL_VIEWPORT, s.viewport.data());
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
        s.depth = glIsEnabled(GL_DEPTH_TEST);
        s.blend = glIsEnabled(GL_BLEND);
        s.scissor = glIsEnabled(GL_SCISSOR_TEST);
        s.texture2D = glIsEnabled(GL_TEXTURE_2D);
        s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
        s.colorArray = glIsEnabled(GL_COLOR_ARRAY);
        s.texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clear.data());
        return s;
    }
    bool operator==(const GLState&) const = default;
};

TEST_F(UIKitWindow, TheEnginesStateAndPictureAreUntouchedByTheViewsAroundIt) {
    ASSERT_NE(setUpWindow(), nullptr);
    // A scene whose picture depends on blending: a half-transparent layer over another.
    CCScene* scene = CCScene::node();
    scene->addChild(CCColorLayer::layerWithColor(ccc4(200, 100, 0, 255)));
    CCColorLayer* veil = CCColorLayer::layerWithColor(ccc4(0, 0, 255, 128), 300, 200);
    veil->setPosition(CGPointMake(600, 100));
    scene->addChild(veil);
    CCDirector::sharedDirector()->runWithScene(scene);

    // Alone, outside the window.
    ns::Ref<EAGLView> keep(view_);
    view_->removeFromSuperview();
    CCDirector::sharedDirector()->drawScene();
    const GLState before = GLState::read();
    Picture alone = Picture(view_->context(), eagl::DeviceScreen{});

    // In the window, under a label and an alert.
    window_->addSubview(view_);
    UILabel* label = ns::create<UILabel>(CGRectMake(0, 0, 200, 40));
    label->setText("Score");
    view_->addSubview(label);
    UIAlertView* alert = ns::create<UIAlertView>("Notice", "Text", nullptr, std::string("OK"));
    alert->show();
    Picture inWindow = frame();
    EXPECT_EQ(GLState::read(), before);
    // The veil's corner region, clear of the label and the alert's dim: compare
    // the scene's own pixels, undimmed, after the alert goes.
    alert->dismissWithClickedButtonIndex(0, false);
    Picture clean = frame();
    EXPECT_EQ(GLState::read(), before);
    for (CGPoint pt : {CGPointMake(700, 600), CGPointMake(300, 300), CGPointMake(1000, 10)})
        EXPECT_EQ(clean.at(pt.x, pt.y), alone.at(pt.x, pt.y)) << pt.x << "," << pt.y;
    // The label (the GL view's subview, in its portrait points) lies over the
    // scene at the portrait top left: the landscape bottom left.
    EXPECT_TRUE(near(clean.at(20, 700), {255, 255, 255, 255})) << rgbText(clean.at(20, 700));
    EXPECT_TRUE(near(clean.at(60, 700), {200, 100, 0, 255}));
    EXPECT_NE(inWindow.at(700, 600), alone.at(700, 600));  // the alert's dim was over it
}

}  // namespace
