// Scene transitions run by the director, headless: every concrete class in
// one loop (life-cycle order, touches off while it runs, the new scene at
// the end, a sane picture half way), then the details of single classes.
#include <GLES/gl.h>

#include <cmath>
#include <functional>

#include "engine/actions/CCIntervalAction.h"
#include "engine/grid/CCGrid3DEffects.h"
#include "engine/nodes/CCProgressTimer.h"
#include "engine/transitions/CCPageTurnTransition.h"
#include "engine/transitions/CCTransitionScene.h"
#include "grid/grid_support.h"

namespace {

using Log = std::vector<std::string>;
using Make = std::function<CCTransitionScene*(float, CCScene*)>;

// Writes the frame into the test's working folder (the build tree).
void saveFrame(const Frame& f, const std::string& name) {
    // Copies the frame into a PNG image with no alpha, taking the frame's pixels as four bytes
    // each, width times height of them.
    cg::Image shot;
    shot.width = unsigned(f.width);
    shot.height = unsigned(f.height);
    shot.alphaInfo = cg::AlphaInfo::None;
    shot.pixels = f.pixels;
    // Starting at index 3 and stepping by 4 visits the fourth byte of every pixel and sets it to
    // 255, so the saved picture is fully opaque whatever alpha the read-back held; a 2-pixel
    // frame, for example, has bytes 3 and 7 set.
    for (std::size_t i = 3; i < shot.pixels.size(); i += 4) shot.pixels[i] = 255;
    // The name is joined to the current working directory, so a later call with the same name
    // overwrites the earlier picture.
    cg::writePNGFile((std::filesystem::current_path() / name).string(), shot);
}

// Everything that places a scene is a number: transform, camera, grid mesh.
void expectFinite(CCScene* s) {
    // Nine floats: the eye at 0 to 2, the centre at 3 to 5 and the up vector at 6 to 8, filled
    // through the camera's out-pointers and then checked in one loop.
    float v[9];
    s->camera()->eye(&v[0], &v[1], &v[2]);
    s->camera()->center(&v[3], &v[4], &v[5]);
    s->camera()->up(&v[6], &v[7], &v[8]);
    // An ASSERT inside a void helper returns only from this helper on failure; the calling test
    // goes on unless it checks for fatal failures itself.
    for (float x : v) ASSERT_TRUE(std::isfinite(x));
    ASSERT_TRUE(std::isfinite(s->position().x) && std::isfinite(s->position().y));
    ASSERT_TRUE(std::isfinite(s->scaleX()) && std::isfinite(s->scaleY()) && std::isfinite(s->rotation()));
    // Only a grid that is a CCGridMesh has its vertices checked; any other grid type, or no grid,
    // skips this step.
    if (auto* mesh = dynamic_cast<CCGridMesh*>(s->grid())) {
        for (float x : mesh->vertices()) ASSERT_TRUE(std::isfinite(x));
    }
}

// A 320 x 240 window (a 240 x 320 surface in landscape) keeps the frames cheap.
class Transitions : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        view_ = attachView(kCCDeviceOrientationLandscapeLeft, 240, 320);
        // An ASSERT in SetUp ends the test before its body if the view could not be attached.
        ASSERT_NE(view_, nullptr);
    }
    void TearDown() override {
        // The pool is drained after the director ends and again after the texture cache is purged,
        // so objects autoreleased by either step are let go before ViewTest::TearDown runs.
        CCDirector::sharedDirector()->end();
        pool_->drain();
        CCTextureCache::purgeSharedTextureCache();
        pool_->drain();
        ViewTest::TearDown();
    }

    // A scene filled with one colour that logs its life cycle.
    LoggingScene* scene(const std::string& name, ccColor4B colour) {
        // Each scene writes its life-cycle events to the fixture's shared log, and its colour
        // layer fills it so pixel shares can tell the scenes apart.
        auto* s = ns::create<LoggingScene>(name, &log);
        s->addChild(CCColorLayer::layerWithColor(colour));
        return s;
    }

    // One frame, `dt` seconds after the last.
    Frame frame(float dt) {
        // The clock moves by dt before the director draws, so frame(0) redraws without time
        // passing; glFinish completes the GL work before Frame reads the pixels from the view.
        clock_->advance(dt);
        CCDirector::sharedDirector()->drawScene();
        glFinish();
        return Frame(view_);
    }

    // Share of the frame's pixels near each colour.
    static double share(const Frame& f, std::array<int, 3> colour, int tolerance = 8) {
        // Counts pixels whose red, green and blue each lie within tolerance of the colour,
        // ignoring the fourth byte. With tolerance 8, (250, 3, 0) counts as red (255, 0, 0)
        // because no channel differs by more than 8, while (240, 0, 0) does not.
        int n = 0;
        for (std::size_t i = 0; i < f.pixels.size(); i += 4) {
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(int(f.pixels[i + std::size_t(c)]) - colour[std::size_t(c)]) <= tolerance;
            n += near;
        }
        // Dividing by the pixel count, not the byte count, gives a share from 0 to 1.
        return double(n) / double(f.width * f.height);
    }

    // Set in SetUp; frame() draws into and reads from it.
    EAGLView* view_ = nullptr;
    // Shared by every scene made with scene(); tests clear it before the steps they check.
    Log log;
};

// Pure colours, matched by share() within its tolerance.
const std::array<int, 3> kRed{255, 0, 0}, kBlue{0, 0, 255};

// A name for SCOPED_TRACE and a factory that takes the duration and the incoming scene.
struct Entry {
    const char* name;
    Make make;
};

// Built anew on each call, so each loop gets fresh factories. Page turn and radial each appear in
// two directions, and the flips are given fixed orientations.
std::vector<Entry> everyTransition() {
    return {
        {"roto-zoom", [](float d, CCScene* s) { return CCRotoZoomTransition::transitionWithDuration(d, s); }},
        {"jump-zoom", [](float d, CCScene* s) { return CCJumpZoomTransition::transitionWithDuration(d, s); }},
        {"move in L", [](float d, CCScene* s) { return CCMoveInLTransition::transitionWithDuration(d, s); }},
        {"move in R", [](float d, CCScene* s) { return CCMoveInRTransition::transitionWithDuration(d, s); }},
        {"move in T", [](float d, CCScene* s) { return CCMoveInTTransition::transitionWithDuration(d, s); }},
        {"move in B", [](float d, CCScene* s) { return CCMoveInBTransition::transitionWithDuration(d, s); }},
        {"slide in L", [](float d, CCScene* s) { return CCSlideInLTransition::transitionWithDuration(d, s); }},
        {"slide in R", [](float d, CCScene* s) { return CCSlideInRTransition::transitionWithDuration(d, s); }},
        {"slide in T", [](float d, CCScene* s) { return CCSlideInTTransition::transitionWithDuration(d, s); }},
        {"slide in B", [](float d, CCScene* s) { return CCSlideInBTransition::transitionWithDuration(d, s); }},
        {"shrink-grow", [](float d, CCScene* s) { return CCShrinkGrowTransition::transitionWithDuration(d, s); }},
        {"flip X", [](float d, CCScene* s) { return CCFlipXTransition::transitionWithDuration(d, s, kOrientationRightOver); }},
        {"flip Y", [](float d, CCScene* s) { return CCFlipYTransition::transitionWithDuration(d, s, kOrientationUpOver); }},
        {"flip angular", [](float d, CCScene* s) { return CCFlipAngularTransition::transitionWithDuration(d, s); }},
        {"zoom flip X", [](float d, CCScene* s) { return CCZoomFlipXTransition::transitionWithDuration(d, s); }},
        {"zoom flip Y", [](float d, CCScene* s) { return CCZoomFlipYTransition::transitionWithDuration(d, s, 1); }},
        {"zoom flip angular",
         [](float d, CCScene* s) { return CCZoomFlipAngularTransition::transitionWithDuration(d, s, 1); }},
        {"fade", [](float d, CCScene* s) { return CCFadeTransition::transitionWithDuration(d, s); }},
        {"cross-fade", [](float d, CCScene* s) { return CCCrossFadeTransition::transitionWithDuration(d, s); }},
        {"turn off tiles", [](float d, CCScene* s) { return CCTurnOffTilesTransition::transitionWithDuration(d, s); }},
        {"split columns", [](float d, CCScene* s) { return CCSplitColsTransition::transitionWithDuration(d, s); }},
        {"split rows", [](float d, CCScene* s) { return CCSplitRowsTransition::transitionWithDuration(d, s); }},
        {"fade TR", [](float d, CCScene* s) { return CCFadeTRTransition::transitionWithDuration(d, s); }},
        {"fade BL", [](float d, CCScene* s) { return CCFadeBLTransition::transitionWithDuration(d, s); }},
        {"fade up", [](float d, CCScene* s) { return CCFadeUpTransition::transitionWithDuration(d, s); }},
        {"fade down", [](float d, CCScene* s) { return CCFadeDownTransition::transitionWithDuration(d, s); }},
        {"page turn", [](float d, CCScene* s) { return CCPageTurnTransition::transitionWithDuration(d, s, false); }},
        {"page turn back", [](float d, CCScene* s) { return CCPageTurnTransition::transitionWithDuration(d, s, true); }},
        {"radial CCW", [](float d, CCScene* s) { return CCRadialCCWTransition::transitionWithDuration(d, s); }},
        {"radial CW", [](float d, CCScene* s) { return CCRadialCWTransition::transitionWithDuration(d, s); }},
    };
}

TEST_F(Transitions, EveryTransitionRunsItsCourse) {
    CCDirector* d = CCDirector::sharedDirector();
    CCTouchDispatcher* touches = CCTouchDispatcher::sharedDispatcher();
    int k = 0;
    // Each entry gets fresh scenes, a red and b blue. The first pass starts the director with
    // runWithScene; later passes replace the scene the previous pass left running.
    for (const Entry& e : everyTransition()) {
        SCOPED_TRACE(e.name);
        LoggingScene* a = scene("a", ccc4(255, 0, 0, 255));
        LoggingScene* b = scene("b", ccc4(0, 0, 255, 255));
        if (d->runningScene())
            d->replaceScene(a);
        else
            d->runWithScene(a);
        // With the animation stopped, frames come only from frame(), so the test fixes the time
        // each frame covers.
        d->stopAnimation();  // the test draws the frames
        frame(0);
        // Clearing the log once a is shown leaves only the events the transition causes.
        log.clear();

        CCTransitionScene* t = e.make(1, b);
        // Making a transition alone leaves touch dispatch on; it goes off only once the director
        // runs it.
        EXPECT_TRUE(touches->dispatchEvents());  // made, not yet running
        d->replaceScene(t);
        frame(0);
        EXPECT_FALSE(touches->dispatchEvents());
        // After the first frame only the incoming scene has been entered; a has not exited yet.
        EXPECT_EQ(log, (Log{"b.enter"}));

        // Half way (the first step of the actions counts no time).
        frame(0);
        // Five frames of 0.1 s after the zero-time frames reach 0.5 s of the 1 s transition. Both
        // scenes and the transition must have finite placement on each frame, and the last one is
        // saved as transition_<k>.png, with k counting entries from 1.
        for (int i = 0; i < 5; ++i) {
            const Frame f = frame(0.1f);
            expectFinite(a);
            expectFinite(b);
            expectFinite(t);
            if (i == 4) saveFrame(f, "transition_" + std::to_string(++k) + ".png");
        }
        // An ASSERT here ends the whole test, not just this entry, so if one transition hands over
        // early no later entry runs.
        ASSERT_EQ(d->runningScene(), t);
        EXPECT_FALSE(touches->dispatchEvents());

        // To the end, and one frame for each hand-over step.
        for (int i = 0; i < 40 && d->runningScene() != b; ++i) frame(0.05f);
        EXPECT_EQ(d->runningScene(), b);
        EXPECT_TRUE(touches->dispatchEvents());
        // Hand-over order: b was entered first, then a exits, b finishes, and a is cleaned up
        // last.
        EXPECT_EQ(log, (Log{"b.enter", "a.exit", "b.finish", "a.cleanup"}));
        // b must be left as a plain scene: shown, at x 0, at scale 1, and with no active grid.
        EXPECT_TRUE(b->visible());
        EXPECT_EQ(b->position().x, 0);
        EXPECT_EQ(b->scale(), 1);
        EXPECT_EQ(b->grid() == nullptr || !b->grid()->active(), true);
        Frame after = frame(0.05f);
        // More than 99% of pixels near blue means nothing of a or of the transition's effects
        // remains on screen.
        EXPECT_GT(share(after, kBlue), 0.99);
    }
}

// The transitions that blend or wipe show both scenes' colours half way.
TEST_F(Transitions, BlendsAndWipesShowBothScenes) {
    struct Case {
        const char* name;
        Make make;
        // Passed to a single frame after the zero-time frames.
        float at;  // seconds into a 1 s transition
        std::function<void(const Frame&)> check;
    };
    const Case cases[] = {
        {"fade through black", [](float d, CCScene* s) { return CCFadeTransition::transitionWithDuration(d, s); },
         0.25f,
         [](const Frame& f) {
             // At 0.25 s the middle pixel's red is part-way down and its blue is zero: red fading
             // toward black, with none of b shown yet.
             const auto p = f.at(120, 160);
             EXPECT_GT(p[0], 90);
             EXPECT_LT(p[0], 170);
             EXPECT_EQ(p[2], 0);
         }},
        {"fade through white",
         [](float d, CCScene* s) { return CCFadeTransition::transitionWithDuration(d, s, ccc3(255, 255, 255)); }, 0.25f,
         [](const Frame& f) {
             // Through white, red stays at 255 while green rises part-way toward 255.
             const auto p = f.at(120, 160);
             EXPECT_EQ(p[0], 255);
             EXPECT_GT(p[1], 90);
             EXPECT_LT(p[1], 170);
         }},
        {"cross-fade", [](float d, CCScene* s) { return CCCrossFadeTransition::transitionWithDuration(d, s); }, 0.5f,
         [](const Frame& f) {
             // Half way through, both channels sit near 128: the two colours are mixed about
             // equally.
             const auto p = f.at(120, 160);
             EXPECT_NEAR(p[0], 128, 12);
             EXPECT_NEAR(p[2], 128, 12);
         }},
        {"radial", [](float d, CCScene* s) { return CCRadialCWTransition::transitionWithDuration(d, s); }, 0.5f,
         [](const Frame& f) {
             // Half way through, the sweep covers about half the frame, so each colour holds 45 to
             // 55% of the pixels.
             EXPECT_NEAR(share(f, kRed), 0.5, 0.05);
             EXPECT_NEAR(share(f, kBlue), 0.5, 0.05);
         }},
        {"page turn", [](float d, CCScene* s) { return CCPageTurnTransition::transitionWithDuration(d, s); }, 0.5f,
         [](const Frame& f) {
             // Requires only that both colours show on more than 5% of the pixels each, not how
             // they are split.
             EXPECT_GT(share(f, kRed), 0.05);
             EXPECT_GT(share(f, kBlue), 0.05);
         }},
    };
    CCDirector* d = CCDirector::sharedDirector();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (d->runningScene())
            d->replaceScene(scene("a", ccc4(255, 0, 0, 255)));
        else
            d->runWithScene(scene("a", ccc4(255, 0, 0, 255)));
        d->stopAnimation();
        frame(0);
        // The incoming scene is made inline, so the test keeps no pointer to it.
        d->replaceScene(c.make(1, scene("b", ccc4(0, 0, 255, 255))));
        frame(0);
        frame(0);  // the actions' first step counts no time
        // The checked frame advances the clock by `at` in one step; 0.25 s, for example, lands a
        // quarter of the way into the 1 s transition.
        c.check(frame(c.at));
    }
}

TEST_F(Transitions, TouchesAreLockedOnlyWhileOneRuns) {
    CCDirector* d = CCDirector::sharedDirector();
    CCTouchDispatcher* touches = CCTouchDispatcher::sharedDispatcher();
    d->runWithScene(scene("a", ccc4(255, 0, 0, 255)));
    d->stopAnimation();
    frame(0);
    // Made and dropped without running: touches stay on.
    {
        // The inner pool lets the unused transition go when the block ends, so touches must stay
        // on after the transition is dropped as well as after it is made.
        ns::AutoreleasePool inner;
        CCFadeTransition::transitionWithDuration(1, scene("b", ccc4(0, 0, 0, 255)));
    }
    EXPECT_TRUE(touches->dispatchEvents());

    // Replaced before it hands over: touches come back, the scene it brought
    // leaves with it, and the replacing scene is entered.
    log.clear();
    d->replaceScene(CCMoveInLTransition::transitionWithDuration(1, scene("b", ccc4(0, 0, 255, 255))));
    frame(0);
    // 0.3 s into the 1 s move-in, well before it hands over.
    frame(0.3f);
    EXPECT_FALSE(touches->dispatchEvents());
    // c replaces the transition that is still running.
    d->replaceScene(scene("c", ccc4(0, 255, 0, 255)));
    frame(0.1f);
    EXPECT_TRUE(touches->dispatchEvents());
    // b's entry comes from the transition. The replacement then makes a and b both exit and be
    // cleaned up before c is entered and finishes, all within the next frame.
    EXPECT_EQ(log, (Log{"b.enter", "a.exit", "b.exit", "a.cleanup", "b.cleanup", "c.enter", "c.finish"}));

    // The director ends during a transition.
    d->replaceScene(CCFadeTransition::transitionWithDuration(1, scene("e", ccc4(0, 0, 255, 255))));
    frame(0);
    EXPECT_FALSE(touches->dispatchEvents());
    // end() is called while the fade runs, and touch dispatch must be on again at once, with no
    // further frame drawn.
    d->end();
    EXPECT_TRUE(touches->dispatchEvents());
}

// A transition left for the scene it covers before it hands over (pushed
// then popped, or replaced by that scene): the scene comes back as it was
// (its own actions and timers, shown, no grid), and nothing the transition
// left behind replaces it later.
TEST_F(Transitions, LeftForTheCoveredSceneGivesItBack) {
    CCDirector* d = CCDirector::sharedDirector();
    // Two ways of leaving: pushScene then popScene, or replaceScene then replacing the transition
    // with a itself.
    for (const bool pushed : {true, false}) {
        for (const Entry& e : everyTransition()) {
            SCOPED_TRACE(std::string(e.name) + (pushed ? ", pushed and popped" : ", replaced by the covered scene"));
            LoggingScene* a = scene("a", ccc4(255, 0, 0, 255));
            // Each pass starts the director afresh, because every pass ends with end() and a
            // drain.
            d->runWithScene(a);
            d->stopAnimation();
            frame(0);
            // A 100 s rotation tagged 7 is far from done after the 2.3 s of frames below, so it
            // must still be the same action and the only one running.
            CCAction* own = a->runAction(CCRotateBy::actionWithDuration(100, 1));
            own->setTag(7);
            CCTransitionScene* t = e.make(1, scene("b", ccc4(0, 0, 255, 255)));
            if (pushed)
                d->pushScene(t);
            else
                d->replaceScene(t);
            frame(0);
            frame(0.3f);
            if (pushed)
                d->popScene();
            else
                d->replaceScene(a);
            frame(0);
            // Twenty frames of 0.1 s outlast the 1 s transition, giving anything it left scheduled
            // time to act on a.
            for (int i = 0; i < 20; ++i) frame(0.1f);
            EXPECT_EQ(d->runningScene(), a);
            EXPECT_EQ(a->getActionByTag(7), own);
            EXPECT_EQ(a->numberOfRunningActions(), 1u);
            EXPECT_TRUE(a->visible());
            EXPECT_FALSE(a->grid() && a->grid()->active());
            // With scale 1 and visibility restored, no zoom, flip or shrink effect stays on a.
            EXPECT_EQ(a->scaleX(), 1);
            EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents());
            d->end();
            pool_->drain();
        }
    }
}

// Replaced before it hands over, a transition and both its scenes are freed:
// nothing it started (on its scenes or its own children) holds them.
TEST_F(Transitions, ReplacedBeforeHandOverLetsGoOfEverything) {
    CCDirector* d = CCDirector::sharedDirector();
    for (const Entry& e : everyTransition()) {
        SCOPED_TRACE(e.name);
        // Set by the scenes when they are freed, and read only after the pools have drained.
        bool aGone = false, bGone = false;
        {
            // The inner pool ends before the check and releases what was autoreleased during these
            // frames.
            ns::AutoreleasePool inner;
            d->runWithScene(ns::create<LoggingScene>("a", &log, &aGone));
            d->stopAnimation();
            frame(0);
            d->replaceScene(e.make(1, ns::create<LoggingScene>("b", &log, &bGone)));
            frame(0);
            frame(0.3f);
            // c replaces the transition 0.3 s in, and two more frames let the director finish
            // switching.
            d->replaceScene(scene("c", ccc4(0, 255, 0, 255)));
            frame(0);
            frame(0.1f);
        }
        // Draining the fixture's pool as well leaves only references held elsewhere to keep a or b
        // alive.
        pool_->drain();
        // While the director goes on with the next scene.
        EXPECT_TRUE(aGone);
        EXPECT_TRUE(bGone);
        // The director ends only after the check, so a and b must already be freed while c is
        // still running.
        d->end();
        pool_->drain();
    }
}

// Run with no scene before it, a transition leaves an empty stand-in.
TEST_F(Transitions, WithoutARunningScene) {
    CCDirector* d = CCDirector::sharedDirector();
    for (const Entry& e : everyTransition()) {
        SCOPED_TRACE(e.name);
        LoggingScene* b = scene("b", ccc4(0, 0, 255, 255));
        // Half-second transitions: even with no scene running, the transition must have an
        // outgoing scene to draw.
        CCTransitionScene* t = e.make(0.5f, b);
        ASSERT_NE(t->outScene(), nullptr);
        d->runWithScene(t);
        d->stopAnimation();
        // Thirty frames of 0.05 s, 1.5 s in all, leave room beyond the 0.5 s duration.
        for (int i = 0; i < 30 && d->runningScene() != b; ++i) frame(0.05f);
        EXPECT_EQ(d->runningScene(), b);
        EXPECT_TRUE(CCTouchDispatcher::sharedDispatcher()->dispatchEvents());
        d->end();
    }
}

TEST_F(Transitions, Details) {
    CCDirector* d = CCDirector::sharedDirector();
    LoggingScene* a = scene("a", ccc4(255, 0, 0, 255));
    d->runWithScene(a);
    d->stopAnimation();
    frame(0);
    // EXPECT_CC_ASSERT matches the message: a null scene and the running scene itself are both
    // rejected.
    EXPECT_CC_ASSERT(CCFadeTransition::transitionWithDuration(1, nullptr), "Argument scene must be non-nil");
    EXPECT_CC_ASSERT(CCFadeTransition::transitionWithDuration(1, a), "Incoming scene must be different from the outgoing scene");

    // The default fade colour is black, and a given ccc3 colour comes back with alpha 0 in both
    // cases.
    EXPECT_EQ(CCFadeTransition::transitionWithDuration(1, scene("b", {}))->color(), ccc4(0, 0, 0, 0));
    EXPECT_EQ(CCFadeTransition::transitionWithDuration(1, scene("b", {}), ccc3(1, 2, 3))->color(), ccc4(1, 2, 3, 0));

    // Scene order: which scene is drawn on top.
    struct Order {
        Make make;
        bool inOnTop;
    };
    // Each flag states whether the incoming scene is drawn over the outgoing one.
    const Order orders[] = {
        {[](float t, CCScene* s) { return CCSlideInLTransition::transitionWithDuration(t, s); }, false},
        {[](float t, CCScene* s) { return CCSlideInRTransition::transitionWithDuration(t, s); }, true},
        {[](float t, CCScene* s) { return CCSlideInTTransition::transitionWithDuration(t, s); }, false},
        {[](float t, CCScene* s) { return CCSlideInBTransition::transitionWithDuration(t, s); }, true},
        {[](float t, CCScene* s) { return CCTurnOffTilesTransition::transitionWithDuration(t, s); }, false},
        {[](float t, CCScene* s) { return CCFadeDownTransition::transitionWithDuration(t, s); }, false},
        {[](float t, CCScene* s) { return CCPageTurnTransition::transitionWithDuration(t, s, true); }, true},
        {[](float t, CCScene* s) { return CCPageTurnTransition::transitionWithDuration(t, s); }, false},
        {[](float t, CCScene* s) { return CCRadialCWTransition::transitionWithDuration(t, s); }, false},
        {[](float t, CCScene* s) { return CCMoveInLTransition::transitionWithDuration(t, s); }, true},
    };
    // The transitions are made but never run; the flag is read straight after creation.
    for (const Order& o : orders) EXPECT_EQ(o.make(1, scene("b", {}))->isInSceneOnTop(), o.inOnTop);

    // Starting places: a move-in a whole window away, a slide half a point less.
    struct Start {
        Make make;
        CGPoint at;
    };
    // For the 320 x 240 window, move-ins start a full width or height away and slides start half a
    // point short of it, so a slide from the right starts at 320 - 0.5 = 319.5.
    const Start starts[] = {
        {[](float t, CCScene* s) { return CCMoveInLTransition::transitionWithDuration(t, s); }, {-320, 0}},
        {[](float t, CCScene* s) { return CCMoveInTTransition::transitionWithDuration(t, s); }, {0, 240}},
        {[](float t, CCScene* s) { return CCSlideInRTransition::transitionWithDuration(t, s); }, {319.5f, 0}},
        {[](float t, CCScene* s) { return CCSlideInBTransition::transitionWithDuration(t, s); }, {0, -239.5f}},
    };
    // Each start is read after one zero-time frame, before the scene has moved; r then replaces
    // the transition so the next case begins from a plain scene.
    for (const Start& s : starts) {
        LoggingScene* b = scene("b", {});
        d->replaceScene(s.make(1, b));
        frame(0);
        EXPECT_EQ(b->position().x, s.at.x);
        EXPECT_EQ(b->position().y, s.at.y);
        d->replaceScene(scene("r", {}));
        frame(0);
    }

    // Grids: tiles of 12 rows and square cells; the page turn 16 x 12 in a
    // wide window, the radial timers by direction.
    LoggingScene* b = scene("b", {});
    // After a 0.1 s frame, the fade from the top right must have put a 16 x 12 grid on its
    // outgoing scene.
    auto* tiles = CCFadeTRTransition::transitionWithDuration(1, b);
    d->replaceScene(tiles);
    frame(0);
    frame(0.1f);
    ASSERT_NE(tiles->outScene()->grid(), nullptr);
    EXPECT_EQ(tiles->outScene()->grid()->gridSize(), ccg(16, 12));

    // The page turn also gives its outgoing scene a 16 x 12 grid, and every 3D vertex of that grid
    // must be finite.
    auto* page = CCPageTurnTransition::transitionWithDuration(1, scene("p", {}));
    d->replaceScene(page);
    frame(0);
    frame(0.1f);
    ASSERT_NE(page->outScene()->grid(), nullptr);
    EXPECT_EQ(page->outScene()->grid()->gridSize(), ccg(16, 12));
    for (float v : static_cast<CCGrid3D*>(page->outScene()->grid())->vertices()) ASSERT_TRUE(std::isfinite(v));

    // Each direction runs its own radial wipe, which replaces whatever is running.
    for (bool clockwise : {false, true}) {
        CCScene* in = scene("w", {});
        CCTransitionScene* wipe = clockwise ? CCRadialCWTransition::transitionWithDuration(1, in)
                                            : CCRadialCCWTransition::transitionWithDuration(1, in);
        d->replaceScene(wipe);
        frame(0);
        // The progress timer is looked up among the transition's children by the tag kSceneRadial.
        auto* timer = static_cast<CCProgressTimer*>(wipe->getChildByTag(kSceneRadial));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->type(), clockwise ? kCCProgressTimerTypeRadialCW : kCCProgressTimerTypeRadialCCW);
        // The real outgoing scene is hidden from the first frame.
        EXPECT_FALSE(wipe->outScene()->visible());
    }

    // The cross-fade keeps its snapshots until it leaves.
    auto* cross = CCCrossFadeTransition::transitionWithDuration(0.2f, scene("x", {}));
    d->replaceScene(cross);
    frame(0);
    // Counts frames while the cross-fade runs, and its child tagged kSceneFade must be present on
    // each of them.
    int frames = 0;
    for (; frames < 20 && d->runningScene() == cross; ++frames) {
        EXPECT_NE(cross->getChildByTag(kSceneFade), nullptr);
        frame(0.05f);
    }
    // At least 5 frames of 0.05 s for a 0.2 s fade means the snapshots lasted the whole run; once
    // the fade has handed over, the child is gone.
    EXPECT_GE(frames, 5);
    EXPECT_NE(d->runningScene(), cross);
    EXPECT_EQ(cross->getChildByTag(kSceneFade), nullptr);
}

}  // namespace
