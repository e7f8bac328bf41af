// Easing wrappers (values and reverses), the orbit camera and the property
// tween action.
#include <cmath>
#include <functional>
#include <limits>

#include "EngineTestSupport.h"
#include "engine/actions/CCCameraAction.h"
#include "engine/actions/CCEaseAction.h"
#include "engine/actions/CCPropertyAction.h"
#include "engine/nodes/CCCamera.h"
#include "engine/nodes/CCNode.h"

namespace {

// Records the progress it is given.
class Probe : public CCIntervalAction {
public:
    // The duration of 2 lets each case check that a wrapper reports its inner action's duration
    // rather than a fixed value.
    static Probe* make() { return ns::create<Probe>(2.0f); }
    // Stores the eased time exactly as the wrapper passes it, so each case can compare the
    // wrapper's curve directly. It starts at -1, so a wrapper that never calls update shows up as
    // -1.
    void update(float t) override { last = t; }
    // A copy is a fresh Probe with the same duration; it starts again at -1 and does not carry
    // over last.
    Probe* copy() const override { return ns::make<Probe>(duration_); }
    float last = -1;
};

class Easing : public EngineTest {};

// The float form of pi matches the float math of the easings, so the sine and elastic expectations
// agree within 1e-5.
constexpr float kPi = 3.14159265358979323846f;

TEST_F(Easing, Values) {
    struct Case {
        const char* name;
        std::function<CCEaseAction*(CCIntervalAction*)> make;
        float t, expected;
    };
    // Default elastic period used by the elastic expectations. A case that passes its own period,
    // such as 0.5, uses p/4 = 0.125 in place of p/4 = 0.075.
    const float p = 0.3f;
    // More worked values. Exponential-in at 0.5 is 2^(10·(0.5−1)) − 0.001 = 2^−5 − 0.001, and at 1
    // it stops at 0.999. Exponential-out at 0.1 is 1 − 2^−1 = 0.5. Bounce-out at 0.2 lies on the
    // first arc because 0.2 < 1/2.75, giving 7.5625·0.04. Bounce-in at 0.8 is one minus that
    // value.
    const Case cases[] = {
        {"in rate 2", [](CCIntervalAction* a) { return CCEaseIn::actionWithAction(a, 2); }, 0.5f, 0.25f},
        {"out rate 2", [](CCIntervalAction* a) { return CCEaseOut::actionWithAction(a, 2); }, 0.25f, 0.5f},
        {"in-out rate 2 first half", [](CCIntervalAction* a) { return CCEaseInOut::actionWithAction(a, 2); }, 0.25f,
         0.125f},
        {"in-out rate 2 at 1", [](CCIntervalAction* a) { return CCEaseInOut::actionWithAction(a, 2); }, 1, 1},
        {"in-out rate 3 at 1", [](CCIntervalAction* a) { return CCEaseInOut::actionWithAction(a, 3); }, 1, 1},
        {"in-out rate 2 second half", [](CCIntervalAction* a) { return CCEaseInOut::actionWithAction(a, 2); }, 0.75f,
         0.875f},
        {"in-out rate 3 second half", [](CCIntervalAction* a) { return CCEaseInOut::actionWithAction(a, 3); }, 0.75f,
         1 - 0.5f * 0.125f},
        // Between whole rates: the mirror of the first half, finite.
        {"in-out rate 2.5 second half", [](CCIntervalAction* a) { return CCEaseInOut::actionWithAction(a, 2.5f); },
         0.75f, 1 - 0.5f * std::pow(0.5f, 2.5f)},
        {"exponential in at 0", [](CCIntervalAction* a) { return CCEaseExponentialIn::actionWithAction(a); }, 0, 0},
        {"exponential in at 1 ends at 0.999", [](CCIntervalAction* a) { return CCEaseExponentialIn::actionWithAction(a); },
         1, 0.999f},
        {"exponential in at 0.5", [](CCIntervalAction* a) { return CCEaseExponentialIn::actionWithAction(a); }, 0.5f,
         std::pow(2.0f, -5.0f) - 0.001f},
        {"exponential out at 1", [](CCIntervalAction* a) { return CCEaseExponentialOut::actionWithAction(a); }, 1, 1},
        {"exponential out at 0.1", [](CCIntervalAction* a) { return CCEaseExponentialOut::actionWithAction(a); }, 0.1f,
         0.5f},
        {"exponential in-out at 0.25", [](CCIntervalAction* a) { return CCEaseExponentialInOut::actionWithAction(a); },
         0.25f, 0.5f * std::pow(2.0f, -5.0f)},
        {"exponential in-out at 0.75", [](CCIntervalAction* a) { return CCEaseExponentialInOut::actionWithAction(a); },
         0.75f, 0.5f * (2 - std::pow(2.0f, -5.0f))},
        {"sine in", [](CCIntervalAction* a) { return CCEaseSineIn::actionWithAction(a); }, 0.5f,
         1 - std::cos(kPi / 4)},
        {"sine out", [](CCIntervalAction* a) { return CCEaseSineOut::actionWithAction(a); }, 0.5f, std::sin(kPi / 4)},
        {"sine in-out", [](CCIntervalAction* a) { return CCEaseSineInOut::actionWithAction(a); }, 0.25f,
         -0.5f * (std::cos(kPi / 4) - 1)},
        {"elastic in at 0", [](CCIntervalAction* a) { return CCEaseElasticIn::actionWithAction(a); }, 0, 0},
        {"elastic out at 1", [](CCIntervalAction* a) { return CCEaseElasticOut::actionWithAction(a); }, 1, 1},
        {"elastic in at 0.9", [](CCIntervalAction* a) { return CCEaseElasticIn::actionWithAction(a); }, 0.9f,
         -std::pow(2.0f, -1.0f) * std::sin((-0.1f - p / 4) * 2 * kPi / p)},
        {"elastic out at 0.1", [](CCIntervalAction* a) { return CCEaseElasticOut::actionWithAction(a); }, 0.1f,
         std::pow(2.0f, -1.0f) * std::sin((0.1f - p / 4) * 2 * kPi / p) + 1},
        {"elastic out, period 0.5", [](CCIntervalAction* a) { return CCEaseElasticOut::actionWithAction(a, 0.5f); },
         0.1f, std::pow(2.0f, -1.0f) * std::sin((0.1f - 0.125f) * 2 * kPi / 0.5f) + 1},
        {"elastic in-out at 0.25", [](CCIntervalAction* a) { return CCEaseElasticInOut::actionWithAction(a); }, 0.25f,
         -0.5f * std::pow(2.0f, -5.0f) * std::sin((-0.5f - p / 4) * 2 * kPi / p)},
        {"bounce out first arc", [](CCIntervalAction* a) { return CCEaseBounceOut::actionWithAction(a); }, 0.2f,
         7.5625f * 0.04f},
        {"bounce out second arc", [](CCIntervalAction* a) { return CCEaseBounceOut::actionWithAction(a); }, 0.5f,
         7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f},
        {"bounce out last arc", [](CCIntervalAction* a) { return CCEaseBounceOut::actionWithAction(a); }, 1, 1},
        {"bounce in", [](CCIntervalAction* a) { return CCEaseBounceIn::actionWithAction(a); }, 0.8f,
         1 - 7.5625f * 0.04f},
        {"bounce in-out", [](CCIntervalAction* a) { return CCEaseBounceInOut::actionWithAction(a); }, 0.6f,
         0.5f * 7.5625f * 0.04f + 0.5f},
        {"back in overshoots below 0", [](CCIntervalAction* a) { return CCEaseBackIn::actionWithAction(a); }, 0.2f,
         0.04f * (2.70158f * 0.2f - 1.70158f)},
        {"back out overshoots above 1", [](CCIntervalAction* a) { return CCEaseBackOut::actionWithAction(a); }, 0.8f,
         0.04f * (2.70158f * -0.2f + 1.70158f) + 1},
        {"back in-out", [](CCIntervalAction* a) { return CCEaseBackInOut::actionWithAction(a); }, 0.25f,
         0.25f * (3.5949094f * 0.5f - 2.5949094f) / 2},
    };
    // SCOPED_TRACE puts the case name on any failure inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* probe = Probe::make();
        CCEaseAction* ease = c.make(probe);
        // The wrapper's duration must equal the Probe's 2, not a value of its own.
        EXPECT_EQ(ease->duration(), 2);
        // The ease has to be started before update, so each case gives it a fresh node.
        ease->startWithTarget(CCNode::node());
        ease->update(c.t);
        // The 1e-5 tolerance absorbs float rounding in pow, sin and cos.
        EXPECT_NEAR(probe->last, c.expected, 1e-5);
        // ASSERT stops this test at the first NaN or infinity, so later cases do not pile up
        // follow-on failures.
        ASSERT_TRUE(std::isfinite(probe->last));
    }
    // Confirms that the expected back-in value is really negative, so that case does test the
    // overshoot below 0.
    EXPECT_LT(0.04f * (2.70158f * 0.2f - 1.70158f), 0);
}

// Every rate, every t: the in-out ease is finite and continuous at half time.
TEST_F(Easing, InOutIsFiniteForEveryRate) {
    // The rates include values below 1 and between whole numbers, where the second half of the
    // curve raises a fractional power.
    for (float rate : {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.7f, 4.0f}) {
        SCOPED_TRACE(rate);
        Probe* probe = Probe::make();
        CCEaseInOut* ease = CCEaseInOut::actionWithAction(probe, rate);
        ease->startWithTarget(CCNode::node());
        float previous = 0;
        // Samples 101 evenly spaced times from 0 to 1 inclusive.
        for (int k = 0; k <= 100; ++k) {
            ease->update(float(k) / 100);
            ASSERT_TRUE(std::isfinite(probe->last)) << k;
            // Each sample may dip at most 1e-6 below the one before, which allows rounding but no
            // real step backwards.
            EXPECT_GE(probe->last, previous - 1e-6f) << k;  // never goes back
            previous = probe->last;
        }
        // After the last sample at t = 1, the curve must have reached 1.
        EXPECT_NEAR(probe->last, 1, 1e-6);
        // Continuity check: just below half time and at half time, the output must agree within
        // 1e-3 and both sit near 0.5.
        ease->update(0.5f - 1e-4f);
        const float below = probe->last;
        ease->update(0.5f);
        EXPECT_NEAR(probe->last, below, 1e-3);
        EXPECT_NEAR(probe->last, 0.5f, 1e-3);
    }
}

// A period of 0 stands for the default. The default is filled in only once a time strictly between
// the ends is eased: 0.3 for in and out, 0.45 for in-out.
TEST_F(Easing, ElasticPeriodZeroTakesTheDefault) {
    struct Case {
        std::function<CCEaseElastic*(CCIntervalAction*)> make;
        float period;
    };
    const Case cases[] = {
        {[](CCIntervalAction* a) { return CCEaseElasticIn::actionWithAction(a, 0); }, 0.3f},
        {[](CCIntervalAction* a) { return CCEaseElasticOut::actionWithAction(a, 0); }, 0.3f},
        {[](CCIntervalAction* a) { return CCEaseElasticInOut::actionWithAction(a, 0); }, 0.45f},
    };
    for (const Case& c : cases) {
        Probe* probe = Probe::make();
        CCEaseElastic* ease = c.make(probe);
        ease->startWithTarget(CCNode::node());
        // At t = 0 the time is passed through unchanged, so the period is still 0 afterwards.
        ease->update(0);
        EXPECT_EQ(ease->period(), 0);  // the ends pass the time as it is
        EXPECT_EQ(probe->last, 0);
        // A mid-range time forces the default period to be chosen and must still give a finite
        // result.
        ease->update(0.4f);
        EXPECT_TRUE(std::isfinite(probe->last));
        EXPECT_NEAR(ease->period(), c.period, 1e-6);
    }
}

// Each ease wraps a CCRotateBy of 90 degrees over 2 seconds. Its reverse must have the listed
// class: in and out swap, and in-out maps to itself. It must keep the duration and reverse the
// inner rotation.
TEST_F(Easing, ReversesAndCopies) {
    struct Case {
        std::function<CCEaseAction*(CCIntervalAction*)> make;
        const char* reverseClass;
        // Rate reverses invert: rate 2 becomes 0.5 and rate 4 becomes 0.25. In-out keeps 3, and
        // elastic keeps its period.
        float rateOrPeriod;  // of the reverse, where it has one (NaN: none)
    };
    // NaN marks cases with nothing to compare; std::isnan is used because NaN never compares equal
    // to itself.
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {[](CCIntervalAction* a) { return CCEaseIn::actionWithAction(a, 2); }, "CCEaseIn", 0.5f},
        {[](CCIntervalAction* a) { return CCEaseOut::actionWithAction(a, 4); }, "CCEaseOut", 0.25f},
        {[](CCIntervalAction* a) { return CCEaseInOut::actionWithAction(a, 3); }, "CCEaseInOut", 3},
        {[](CCIntervalAction* a) { return CCEaseExponentialIn::actionWithAction(a); }, "CCEaseExponentialOut", none},
        {[](CCIntervalAction* a) { return CCEaseExponentialOut::actionWithAction(a); }, "CCEaseExponentialIn", none},
        {[](CCIntervalAction* a) { return CCEaseExponentialInOut::actionWithAction(a); }, "CCEaseExponentialInOut",
         none},
        {[](CCIntervalAction* a) { return CCEaseSineIn::actionWithAction(a); }, "CCEaseSineOut", none},
        {[](CCIntervalAction* a) { return CCEaseSineOut::actionWithAction(a); }, "CCEaseSineIn", none},
        {[](CCIntervalAction* a) { return CCEaseSineInOut::actionWithAction(a); }, "CCEaseSineInOut", none},
        {[](CCIntervalAction* a) { return CCEaseElasticIn::actionWithAction(a, 0.4f); }, "CCEaseElasticOut", 0.4f},
        {[](CCIntervalAction* a) { return CCEaseElasticOut::actionWithAction(a, 0.4f); }, "CCEaseElasticIn", 0.4f},
        {[](CCIntervalAction* a) { return CCEaseElasticInOut::actionWithAction(a, 0.4f); }, "CCEaseElasticInOut",
         0.4f},
        {[](CCIntervalAction* a) { return CCEaseBounceIn::actionWithAction(a); }, "CCEaseBounceOut", none},
        {[](CCIntervalAction* a) { return CCEaseBounceOut::actionWithAction(a); }, "CCEaseBounceIn", none},
        {[](CCIntervalAction* a) { return CCEaseBounceInOut::actionWithAction(a); }, "CCEaseBounceInOut", none},
        {[](CCIntervalAction* a) { return CCEaseBackIn::actionWithAction(a); }, "CCEaseBackOut", none},
        {[](CCIntervalAction* a) { return CCEaseBackOut::actionWithAction(a); }, "CCEaseBackIn", none},
        {[](CCIntervalAction* a) { return CCEaseBackInOut::actionWithAction(a); }, "CCEaseBackInOut", none},
    };
    for (const Case& c : cases) {
        // The inner action reverses into a CCRotateBy of the opposite angle.
        CCEaseAction* ease = c.make(CCRotateBy::actionWithDuration(2, 90));
        SCOPED_TRACE(ease->className());
        // The reverse must itself be an ease; otherwise the assert ends this case before the null
        // pointer is used.
        auto* back = dynamic_cast<CCEaseAction*>(ease->reverse());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->className(), c.reverseClass);
        EXPECT_EQ(back->duration(), 2);
        CCNode* node = CCNode::node();
        // Drives the reversed inner action directly, so the check sees the full −90 without any
        // easing.
        back->innerAction()->startWithTarget(node);
        back->innerAction()->update(1);
        EXPECT_EQ(node->rotation(), -90);
        if (!std::isnan(c.rateOrPeriod)) {
            // Only the check that matches the reverse's kind runs: rate for in, out and in-out,
            // period for elastic.
            if (auto* rate = dynamic_cast<CCEaseRateAction*>(back)) {
                EXPECT_FLOAT_EQ(rate->rate(), c.rateOrPeriod);
            }
            if (auto* elastic = dynamic_cast<CCEaseElastic*>(back)) {
                EXPECT_FLOAT_EQ(elastic->period(), c.rateOrPeriod);
            }
        }
        // A copy is the same ease around a copy of the inner action.
        ns::Ref<CCEaseAction> copy = ns::adopt(ease->copy());
        EXPECT_EQ(copy->className(), ease->className());
        // The copy must wrap its own inner action, not share the original's pointer.
        EXPECT_NE(copy->innerAction(), ease->innerAction());
        EXPECT_EQ(copy->innerAction()->className(), "CCRotateBy");
    }
    // A null inner action is rejected with this message when the ease is built.
    EXPECT_CC_ASSERT(CCEaseIn::actionWithAction(nullptr, 2), "Ease: arguments must be non-nil");
    // The generic elastic base cannot pick a direction, so its reverse asserts with "Override me".
    EXPECT_CC_ASSERT(CCEaseElastic::actionWithAction(Probe::make())->reverse(), "Override me");

    // Start and stop reach the inner action; the wrapped action moves its node.
    CCNode* node = CCNode::node();
    // A rotation of 100 over 1 second with ease-in rate 2: at t = 0.5 the inner action gets 0.25,
    // so the node turns 25 degrees.
    CCEaseIn* ease = CCEaseIn::actionWithAction(CCRotateBy::actionWithDuration(1, 100), 2);
    ease->startWithTarget(node);
    ease->update(0.5f);
    EXPECT_NEAR(node->rotation(), 25, 1e-4);
    // Stopping the ease must also stop the inner action, which clears the inner action's target.
    ease->stop();
    EXPECT_EQ(ease->innerAction()->target(), nullptr);
}

class CameraAndProperty : public EngineTest {};

TEST_F(CameraAndProperty, OrbitCamera) {
    // Eye distances are checked relative to the camera's z-eye value, so the tolerance scales with
    // it.
    const float eps = CCCamera::getZEye();
    CCNode* node = CCNode::node();
    // Radius 1 (times the tiny eye distance), from zenith 90 by 90, azimuth 0.
    CCOrbitCamera* orbit = CCOrbitCamera::actionWithDuration(1, 1, 0, 90, 90, 0, 0);
    orbit->startWithTarget(node);
    orbit->update(0);
    float x, y, z;
    node->camera()->eye(&x, &y, &z);
    EXPECT_NEAR(x, eps, eps * 1e-4);
    EXPECT_NEAR(z, 0, eps * 1e-4);
    orbit->update(1);
    node->camera()->eye(&x, &y, &z);
    EXPECT_NEAR(x, std::sin(kPi) * eps, eps * 1e-4);
    EXPECT_NEAR(z, -eps, eps * 1e-4);
    // Moving the eye must mark the camera dirty.
    EXPECT_TRUE(node->camera()->dirty());

    // NaN values come from where the camera is: at rest the eye sits on the
    // z axis, one eye distance away.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CCNode* other = CCNode::node();
    // NaN radius, zenith and azimuth are filled in from the camera's current eye when the action
    // starts.
    CCOrbitCamera* found = CCOrbitCamera::actionWithDuration(1, nan, 0, nan, 0, nan, 0);
    found->startWithTarget(other);
    // At rest the eye lies on the z axis one eye distance away, so the radius is 1 and both angles
    // are 0.
    EXPECT_NEAR(found->radius(), 1, 1e-5);
    EXPECT_NEAR(found->angleZ(), 0, 1e-3);
    EXPECT_NEAR(found->angleX(), 0, 1e-3);

    // An eye on the centre: zenith acos(0) = pi/2, no division by zero.
    CCNode* flat = CCNode::node();
    // An eye on the centre has zero length; the zenith still comes out as acos(0) = π/2, that is
    // 90 degrees.
    flat->camera()->setEye(0, 0, 0);
    CCOrbitCamera* onCentre = CCOrbitCamera::actionWithDuration(1, nan, 0, nan, 0, nan, 0);
    onCentre->startWithTarget(flat);
    float r, zenith, azimuth;
    onCentre->sphericalRadius(&r, &zenith, &azimuth);
    EXPECT_NEAR(zenith, kPi / 2, 1e-6);
    EXPECT_TRUE(std::isfinite(azimuth));
    EXPECT_NEAR(onCentre->angleZ(), 90, 1e-3);

    // The copy keeps the zenith delta of 90 given to the original.
    ns::Ref<CCOrbitCamera> copy = ns::adopt(orbit->copy());
    EXPECT_EQ(copy->angleZ(), 90);
    // The orbit camera has no reverse of its own; its reverse is a CCReverseTime.
    EXPECT_EQ(orbit->reverse()->className(), "CCReverseTime");
}

TEST_F(CameraAndProperty, PropertyTween) {
    CCNode* node = CCNode::node();
    // Tweens rotation from 10 to 50, so a time t gives 10 + 40·t; at 0.25 that is 20.
    CCPropertyAction* spin = CCPropertyAction::actionWithDuration(1, "rotation", 10, 50);
    spin->startWithTarget(node);
    spin->update(0);
    EXPECT_FLOAT_EQ(node->rotation(), 10);
    spin->update(0.25f);
    EXPECT_FLOAT_EQ(node->rotation(), 20);
    spin->update(1);
    EXPECT_FLOAT_EQ(node->rotation(), 50);

    // The reverse runs from 50 back to 10, so at 0.25 it gives 50 − 0.25·40 = 40.
    auto* back = static_cast<CCPropertyAction*>(spin->reverse());
    back->startWithTarget(node);
    back->update(0.25f);
    EXPECT_FLOAT_EQ(node->rotation(), 40);

    // Each key tweens from 1 to 3, giving 2 at half time. "scale" and the per-axis keys all agree,
    // so both scaleX and scaleY end at 2.
    for (const char* key : {"scale", "scaleX", "scaleY", "vertexZ"}) {
        CCPropertyAction* a = CCPropertyAction::actionWithDuration(1, key, 1, 3);
        a->startWithTarget(node);
        a->update(0.5f);
    }
    EXPECT_FLOAT_EQ(node->scaleX(), 2);
    EXPECT_FLOAT_EQ(node->scaleY(), 2);
    EXPECT_FLOAT_EQ(node->vertexZ(), 2);

    // A key the node does not have, and one of a protocol it lacks.
    EXPECT_NS_EXCEPTION(CCPropertyAction::actionWithDuration(1, "speed", 0, 1)->startWithTarget(node),
                        "NSUnknownKeyException", "CCNode is not key value coding-compliant for the key speed.");
    EXPECT_NS_EXCEPTION(CCPropertyAction::actionWithDuration(1, "opacity", 0, 1)->startWithTarget(node),
                        "NSUnknownKeyException", "CCNode is not key value coding-compliant for the key opacity.");

    // Other classes add their keys.
    float seen = 0;
    // A registered setter makes a new key tweenable. It receives the node and the value, and this
    // one stores the value in seen by reference.
    CCPropertyAction::registerSetter("custom", [&](CCNode*, float v) { return seen = v, true; });
    CCPropertyAction* custom = CCPropertyAction::actionWithDuration(1, "custom", 4, 8);
    custom->startWithTarget(node);
    // Halfway from 4 to 8 gives 6.
    custom->update(0.5f);
    EXPECT_FLOAT_EQ(seen, 6);
    ns::Ref<CCPropertyAction> copy = ns::adopt(custom->copy());
    // The copy keeps the key, so it drives the same registered setter.
    EXPECT_EQ(copy->key(), "custom");
}

}  // namespace
