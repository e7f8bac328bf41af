// Layer animations on the main loop's fake clock: what the screen shows,
// when delegates hear of the end, and the group's length.
#include "UIKitTestSupport.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UITurnOver.h"

using namespace uikit;

namespace {

// Delegate that logs each stop with the main run loop's time and whether the animation finished;
// the tests measure those times from t0_.
class StopLog : public ns::Object, public CAAnimationDelegate {
public:
    bool init() { return true; }
    void animationDidStop(CAAnimation*, bool finished) override {
        stops.push_back({ns::RunLoop::main().now(), finished});
    }
    std::vector<std::pair<double, bool>> stops;
};

struct Shown {
    CGPoint center;
    CGRect bounds;
    CGAffineTransform transform;
    float alpha;
    UIColor background;
};

// Starts from the view's model values. When the view already has a layer, present() overwrites
// them with what that layer's animations show at the current time.
Shown shown(UIView* v) {
    Shown s{v->center(), v->bounds(), v->transform(), v->alpha(), v->backgroundColor()};
    if (v->existingLayer()) v->existingLayer()->present(s.center, s.bounds, s.transform, s.alpha, s.background);
    return s;
}

// Opacity animation between two alphas over the given duration, with the other timing properties
// left as constructed.
ns::Ref<CABasicAnimation> fade(float from, float to, double duration) {
    auto a = ns::makeRef<CABasicAnimation>(std::string("opacity"));
    a->setFromValue(CAValue::number(from));
    a->setToValue(CAValue::number(to));
    a->setDuration(duration);
    return a;
}

}  // namespace

class UIKitLayerAnimation : public UIKitTest {
protected:
    ns::Ref<UIView> view_ = ns::makeRef<UIView>(CGRectMake(0, 0, 100, 40));
    ns::Ref<StopLog> log_ = ns::makeRef<StopLog>();
    // Read when the fixture is built, before any advance, so stop times can be measured from the
    // start of each test.
    double t0_ = ns::RunLoop::main().now();
};

TEST_F(UIKitLayerAnimation, BasicFillModesAndRemoval) {
    struct Case {
        CAFillMode fill;
        bool removed;
        float before, after;  // alpha shown before the begin time and after the end
    } cases[] = {
        {CAFillMode::Removed, true, 1, 1},
        {CAFillMode::Backwards, true, 0, 1},
        {CAFillMode::Forwards, false, 1, 0.5f},
        {CAFillMode::Both, false, 0, 0.5f},
    };
    // Begin time 0.5 and duration 1 make the fade active from 0.5 to 1.5. At 0.25 only the
    // backward fills show the from value 0. At 1.0 the fade is half way to 0.5, giving 0.25. At
    // 2.0 only the forward fills hold 0.5.
    for (const Case& c : cases) {
        auto view = ns::makeRef<UIView>(CGRectMake(0, 0, 10, 10));
        auto a = fade(0, 0.5f, 1);
        a->setBeginTime(0.5);
        a->setFillMode(c.fill);
        a->setRemovedOnCompletion(c.removed);
        view->layer()->addAnimation(a.get(), "fade");
        advance(0.25);
        EXPECT_FLOAT_EQ(shown(view.get()).alpha, c.before) << int(c.fill);
        advance(0.75);  // half way
        EXPECT_NEAR(shown(view.get()).alpha, 0.25f, 1e-3);
        EXPECT_EQ(view->alpha(), 1.f) << "the model keeps its value";
        advance(1.0);
        EXPECT_NEAR(shown(view.get()).alpha, c.after, 1e-3) << int(c.fill);
        // removedOnCompletion alone decides whether the animation stays under its key. Backwards
        // is removed and did not hold the end value either.
        EXPECT_EQ(view->layer()->animationForKey("fade") != nullptr, !c.removed);
    }
}

TEST_F(UIKitLayerAnimation, RepeatAutoreverseSpeedAndCurves) {
    auto a = ns::makeRef<CABasicAnimation>(std::string("position"));
    a->setFromValue(CAValue::point({0, 0}));
    a->setToValue(CAValue::point({100, 0}));
    a->setDuration(1);
    a->setAutoreverses(true);
    a->setRepeatCount(2);
    a->setSpeed(2);  // 4 s of cycles in 2 s
    a->setDelegate(log_.get());
    view_->layer()->addAnimation(a.get(), "");
    // One cycle out and back takes 2 local seconds, two repeats take 4, and speed 2 halves that to
    // 2 real seconds. 0.25 real seconds is 0.5 local, half way out, so x = 50.
    advance(0.25);
    EXPECT_NEAR(shown(view_.get()).center.x, 50, 0.01);
    advance(0.5);  // 1.5 s local: on the way back
    EXPECT_NEAR(shown(view_.get()).center.x, 50, 0.01);
    advance(0.5);  // 2.5 s local: second cycle, going out
    EXPECT_NEAR(shown(view_.get()).center.x, 50, 0.01);
    EXPECT_TRUE(log_->stops.empty());
    // At 2.05 the animation is over. The stop is logged at about 2.0, and removal on completion
    // leaves the layer with no animations.
    advance(0.8);
    ASSERT_EQ(log_->stops.size(), 1u);
    EXPECT_NEAR(log_->stops[0].first - t0_, 2.0, 0.01);
    EXPECT_TRUE(log_->stops[0].second);
    EXPECT_FALSE(view_->layer()->hasAnimations());

    CAMediaTimingFunction linear(CAMediaTimingFunction::Name::Linear), in(CAMediaTimingFunction::Name::EaseIn),
        out(CAMediaTimingFunction::Name::EaseOut), both(CAMediaTimingFunction::Name::EaseInEaseOut);
    EXPECT_FLOAT_EQ(linear.evaluate(0.3f), 0.3f);
    // At the midpoint, ease in lags behind linear and ease out runs ahead of it; ease in-out meets
    // linear there. An input past 1 is clamped to 1.
    EXPECT_LT(in.evaluate(0.5f), 0.35f);
    EXPECT_GT(out.evaluate(0.5f), 0.65f);
    EXPECT_NEAR(both.evaluate(0.5f), 0.5f, 1e-3);
    EXPECT_EQ(in.evaluate(1.5f), 1.f);
}

TEST_F(UIKitLayerAnimation, KeyframesAndKeyTimeRules) {
    auto k = ns::makeRef<CAKeyframeAnimation>(std::string("transform"));
    k->setValues({CAValue::transform(CATransform3DIdentity()), CAValue::transform(CATransform3DMakeScale(1.4f, 1.4f, 1)),
                  CAValue::transform(CATransform3DMakeScale(0.001f, 0.001f, 1))});
    k->setKeyTimes({0, 0.4, 1.0});
    k->setDuration(0.5);
    k->setRemovedOnCompletion(false);
    k->setFillMode(CAFillMode::Forwards);
    k->setDelegate(log_.get());
    view_->layer()->addAnimation(k.get(), "pulse");
    // 0.2 of the 0.5 duration is 0.4 of the way, exactly the second key time, so that key's scale
    // of 1.4 is shown.
    advance(0.2);  // key time 0.4
    EXPECT_NEAR(shown(view_.get()).transform.a, 1.4f, 1e-3);
    advance(0.5);
    EXPECT_NEAR(shown(view_.get()).transform.a, 0.001f, 1e-4) << "held by the forward fill";
    ASSERT_EQ(log_->stops.size(), 1u);
    // The delegate heard the stop at the end. Removing the held animation calls no one, and the
    // model's identity transform shows again.
    view_->layer()->removeAllAnimations();  // already stopped: nobody hears again
    EXPECT_EQ(log_->stops.size(), 1u);
    EXPECT_EQ(shown(view_.get()).transform.a, 1.f);

    // Key times are used only when one per value, each within 0...1 and in order.
    struct Case {
        std::vector<double> given, used;
    } cases[] = {
        {{0, 0.4, 1}, {0, 0.4, 1}},
        {{0, 1}, {0, 0.5, 1}},
        {{0, 0.6, 0.5}, {0, 0.5, 1}},
        {{0, 0.5, 1.5}, {0, 0.5, 1}},
        {{-0.1, 0.5, 1}, {0, 0.5, 1}},
    };
    // Two key times for three values, 0.6 before 0.5, 1.5 and -0.1 each fall back to even spacing
    // over the three values.
    for (const Case& c : cases) {
        k->setKeyTimes(c.given);
        EXPECT_EQ(k->effectiveKeyTimes(), c.used);
    }
}

TEST_F(UIKitLayerAnimation, GroupsTakeTheLongestChildAndIgnoreFrozenOnes) {
    auto a = fade(1, 0, 1);
    auto b = fade(1, 0, 1);
    b->setBeginTime(1.5);  // ends at 2.5
    auto frozen = fade(1, 0, 1);
    frozen->setSpeed(0);  // never ends: left out, not infinity
    auto group = ns::makeRef<CAAnimationGroup>();
    group->setAnimations({frozen, a, b});
    // a ends at 1 and b at 1.5 + 1, so the longest child gives 2.5; the speed-0 child is left out
    // rather than making the group endless.
    EXPECT_DOUBLE_EQ(group->cycleDuration(), 2.5);
    group->setDelegate(log_.get());
    view_->layer()->addAnimation(group.get(), "g");
    advance(2.0);
    // At 2.0, a has ended without a fill and b is 0.5 s into its fade from 1 to 0, giving alpha
    // 0.5.
    EXPECT_NEAR(shown(view_.get()).alpha, 0.5f, 1e-3);  // b half way
    advance(0.6);
    ASSERT_EQ(log_->stops.size(), 1u);
    EXPECT_NEAR(log_->stops[0].first - t0_, 2.5, 0.01);
}

TEST_F(UIKitLayerAnimation, EarlyRemovalReplacementAndTransactions) {
    bool committed = false;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { committed = true; });
    auto a = fade(1, 0, 1);
    a->setDelegate(log_.get());
    view_->layer()->addAnimation(a.get(), "k");
    CATransaction::commit();
    // The commit alone does not run the completion block; it waits until the transaction's
    // animation stops.
    EXPECT_FALSE(committed);
    auto b = fade(0, 1, 1);
    view_->layer()->addAnimation(b.get(), "k");  // replaces a: a stops unfinished
    // Replacing under the same key stops a at once with finished false, and that completes the
    // transaction.
    ASSERT_EQ(log_->stops.size(), 1u);
    EXPECT_FALSE(log_->stops[0].second);
    EXPECT_TRUE(committed);
    advance(2);
    EXPECT_EQ(log_->stops.size(), 1u) << "a replaced animation's timer must not fire";

    // A view that goes takes its animations with it; nobody is called.
    auto gone = ns::makeRef<UIView>(CGRectMake(0, 0, 10, 10));
    auto c = fade(1, 0, 1);
    c->setDelegate(log_.get());
    gone->layer()->addAnimation(c.get(), "x");
    // The last reference to the view goes before a ends; two seconds later no stop has reached the
    // delegate.
    gone = nullptr;
    advance(2);
    EXPECT_EQ(log_->stops.size(), 1u);
}

TEST_F(UIKitLayerAnimation, AStopDelegateMayLetGoOfTheView) {
    // The delegate holds the only reference to the view and drops it when
    // told the animation stopped: the layer goes with the view meanwhile.
    class Dropper : public ns::Object, public CAAnimationDelegate {
    public:
        bool init() { return true; }
        void animationDidStop(CAAnimation*, bool finished) override {
            view = nullptr;
            stops.push_back(finished);
        }
        ns::Ref<UIView> view;
        std::vector<bool> stops;
    };
    struct Case {
        const char* how;
        void (*stop)(CALayer*);
        bool finished;
    } cases[] = {
        {"removeAnimationForKey", [](CALayer* l) { l->removeAnimationForKey("k"); }, false},
        {"removeAllAnimations", [](CALayer* l) { l->removeAllAnimations(); }, false},
        {"end of its time", nullptr, true},
    };
    // Each case uses a fresh delegate and view. The captureless lambdas convert to the plain
    // function pointer, and nullptr means waiting past the one-second fade instead.
    for (const Case& c : cases) {
        auto dropper = ns::makeRef<Dropper>();
        dropper->view = ns::makeRef<UIView>(CGRectMake(0, 0, 10, 10));
        auto a = fade(1, 0, 1);
        a->setDelegate(dropper.get());
        CALayer* layer = dropper->view->layer();
        layer->addAnimation(a.get(), "k");
        if (c.stop) c.stop(layer);
        else advance(2);
        // Each path reports one stop with the expected finished flag, and the view is released
        // inside that call.
        EXPECT_EQ(dropper->stops, std::vector<bool>{c.finished}) << c.how;
        EXPECT_EQ(dropper->view, nullptr) << c.how;
    }
}

TEST_F(UIKitLayerAnimation, TheScreenShowsTheAnimatedValues) {
    ASSERT_TRUE(makeWindow());
    UIView* root = makeLandscapeRoot();
    auto box = ns::makeRef<UIView>(CGRectMake(100, 100, 100, 100));
    box->setBackgroundColor(UIColor{1, 0, 0, 1});
    root->addSubview(box.get());
    auto scale = ns::makeRef<CABasicAnimation>(std::string("transform"));
    scale->setToValue(CAValue::transform(CATransform3DMakeScale(0.5f, 0.5f, 1)));
    scale->setDuration(1);
    scale->setFillMode(CAFillMode::Forwards);
    scale->setRemovedOnCompletion(false);
    box->layer()->addAnimation(scale.get(), "s");
    auto colour = ns::makeRef<CABasicAnimation>(std::string("backgroundColor"));
    colour->setToValue(CAValue::color(UIColor{0, 0, 1, 1}));
    colour->setDuration(1);
    colour->setFillMode(CAFillMode::Forwards);
    colour->setRemovedOnCompletion(false);
    box->layer()->addAnimation(colour.get(), "c");
    advance(1.5);
    Picture p = draw();
    // The box spans 100 to 200 with its centre at 150. A half scale about that centre leaves 125
    // to 175, so 150 and 126 show the animated blue and 110 shows black.
    EXPECT_TRUE(near(p.at(150, 150), {0, 0, 255, 255})) << rgbText(p.at(150, 150));
    EXPECT_TRUE(near(p.at(110, 110), {0, 0, 0, 255})) << "scaled about the centre: " << rgbText(p.at(110, 110));
    EXPECT_TRUE(near(p.at(126, 126), {0, 0, 255, 255}));
}

TEST_F(UIKitLayerAnimation, TurnOverHandsOneViewOverToTheOther) {
    auto out = ns::makeRef<UIView>(CGRectMake(0, 0, 100, 40));
    auto in = ns::makeRef<UIView>(CGRectMake(0, 0, 100, 40));
    turnOverFromRight(out.get(), in.get(), 0.7);
    struct Step {
        double at;
        float outWidth, inWidth;  // x scale shown
    } steps[] = {
        {0.0, 1, 0}, {0.175, 0.7071f, 0}, {0.35, 0, 0}, {0.525, 0, 0.7071f}, {0.75, 0, 1},
    };
    double t = 0;
    for (const Step& s : steps) {
        // advance takes a step rather than an absolute time, so each step moves by the gap from
        // the previous one.
        advance(s.at - t);
        t = s.at;
        // fabs keeps only the width. 0.7071 (cos 45°) at a quarter of 0.7 and 0 at half fit the
        // outgoing view turning edge-on over the first half and the incoming one turning back over
        // the second.
        EXPECT_NEAR(std::fabs(shown(out.get()).transform.a), s.outWidth, 0.02) << s.at;
        EXPECT_NEAR(std::fabs(shown(in.get()).transform.a), s.inWidth, 0.02) << s.at;
    }
    EXPECT_FALSE(in->layer()->hasAnimations()) << "the incoming view ends as it is";
}
