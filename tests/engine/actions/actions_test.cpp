// Instant and interval actions, stepped by hand or through the scheduler.
#include <cmath>

#include "EngineTestSupport.h"
#include "engine/actions/CCInstantAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/nodes/CCNode.h"
#include "engine/base/CCProtocols.h"
#include "engine/support/CGPointExtension.h"

namespace {

// A small node with colour, opacity and mirroring, standing in for sprites.
class ColorNode : public CCNode, public CCRGBAProtocol, public CCFlipProtocol {
public:
    void setColor(ccColor3B c) override { color_ = c; }
    ccColor3B color() const override { return color_; }
    std::uint8_t opacity() const override { return opacity_; }
    void setOpacity(std::uint8_t o) override { opacity_ = o; }
    void setOpacityModifyRGB(bool m) override { modify_ = m; }
    bool doesOpacityModifyRGB() const override { return modify_; }
    void setFlipX(bool f) override { flipX_ = f; }
    bool flipX() const override { return flipX_; }
    void setFlipY(bool f) override { flipY_ = f; }
    bool flipY() const override { return flipY_; }

private:
    // Start state: white, opacity 255, not mirrored.
    ccColor3B color_ = ccWHITE;
    std::uint8_t opacity_ = 255;
    bool modify_ = false, flipX_ = false, flipY_ = false;
};

// Records what a container does with it: "name.start", "name:0.5", "name.stop".
class Recorder : public CCIntervalAction {
public:
    // The result of CCIntervalAction::init is ignored.
    bool init(float d, std::string name, std::vector<std::string>* log) {
        CCIntervalAction::init(d);
        name_ = std::move(name);
        log_ = log;
        return true;
    }
    void startWithTarget(CCNode* target) override {
        CCIntervalAction::startWithTarget(target);
        log_->push_back(name_ + ".start");
    }
    // "%g" prints the progress without trailing zeros, so the log reads "r:0.5" and "r:1".
    void update(float t) override { log_->push_back(ns::format("%@:%g", name_, t)); }
    void stop() override {
        log_->push_back(name_ + ".stop");
        CCIntervalAction::stop();
    }
    // A copy keeps the duration, the name and the log list, so a copy made by a container writes
    // to the same log under the same name.
    Recorder* copy() const override { return ns::make<Recorder>(duration_, name_, log_); }

private:
    std::string name_;
    std::vector<std::string>* log_ = nullptr;
};

// A call-back target for the selector-based instant actions.
class Listener : public ns::Object {
public:
    bool init() { return true; }
    // Each callback adds its kind to calls; nodes and datas keep the arguments in call order.
    void ping() { calls.push_back("ping"); }
    void withNode(ns::Object* node) {
        calls.push_back("node");
        nodes.push_back(node);
    }
    void withData(ns::Object* node, void* data) {
        calls.push_back("data");
        nodes.push_back(node);
        datas.push_back(data);
    }
    std::vector<std::string> calls;
    std::vector<ns::Object*> nodes;
    std::vector<void*> datas;
};

class EngineActions : public EngineTest {
protected:
    // Each test gets a fresh ColorNode that is not running, so actions added with runAction stay
    // paused until runManaged calls onEnter.
    void SetUp() override {
        EngineTest::SetUp();
        node = CCNode::node<ColorNode>();
    }
    Recorder* rec(float d, const std::string& name) { return ns::create<Recorder>(d, name, &log); }
    // Starts the action on the node and steps it with the given deltas.
    void run(CCAction* a, std::initializer_list<float> deltas) {
        a->startWithTarget(node);
        for (float dt : deltas) a->step(dt);
    }
    // Runs through the action manager on a running node.
    void runManaged(CCAction* a) {
        // onEnter is called only once, so a second runManaged just adds the action.
        if (!node->isRunning()) node->onEnter();
        node->runAction(a);
    }
    void frame(float dt) { CCScheduler::sharedScheduler()->tick(dt); }
    ColorNode* node = nullptr;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// Zero duration is stored as the float epsilon. The step of 1 right after start adds no time, and
// the 0.001 step is larger than the epsilon, so it finishes the action.
TEST_F(EngineActions, IntervalStepTiming) {
    // Zero duration becomes the float epsilon; done on the second step.
    CCDelayTime* zero = CCDelayTime::actionWithDuration(0);
    EXPECT_EQ(zero->duration(), 1.1920929e-07f);
    zero->startWithTarget(node);
    zero->step(1);
    EXPECT_FALSE(zero->isDone());
    zero->step(0.001f);
    EXPECT_TRUE(zero->isDone());

    // The first step after start contributes no time.
    Recorder* r = rec(1, "r");
    // The first delta of 5 is ignored. Then 0.5 gives 0.5 and 1.0 gives 1, and 1.5 is clamped to
    // 1, which gives the second "r:1".
    run(r, {5, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(log, (Log{"r.start", "r:0", "r:0.5", "r:1", "r:1"}));
    EXPECT_TRUE(r->isDone());
    // Starting again resets the clock.
    log.clear();
    run(r, {0.3f});
    EXPECT_EQ(log, (Log{"r.start", "r:0"}));
    EXPECT_FLOAT_EQ(r->elapsed(), 0);
}

// Plain init on an interval action throws a named exception. The "To" actions and the bare
// interval action refuse to reverse, and Sequence and Spawn assert on a null member.
TEST_F(EngineActions, NamedExceptions) {
    auto* plain = new CCDelayTime();
    EXPECT_NS_EXCEPTION(plain->init(), "IntervalActionInit", "Init not supported. Use InitWithDuration");
    plain->release();

    std::vector<std::pair<const char*, CCIntervalAction*>> irreversible = {
        {"rotate-to", CCRotateTo::actionWithDuration(1, 10)},
        {"move-to", CCMoveTo::actionWithDuration(1, ccp(1, 1))},
        {"scale-to", CCScaleTo::actionWithDuration(1, 2)},
        {"fade-to", CCFadeTo::actionWithDuration(1, 10)},
        {"tint-to", CCTintTo::actionWithDuration(1, 1, 2, 3)},
        {"interval", CCIntervalAction::actionWithDuration(1)},
    };
    for (auto& [what, a] : irreversible) {
        SCOPED_TRACE(what);
        EXPECT_NS_EXCEPTION(a->reverse(), "ReverseActionNotImplemented", "Reverse Action not implemented");
    }
    EXPECT_CC_ASSERT(CCSequence::actionOne(nullptr, rec(1, "x")), "Sequence: argument one must be non-nil");
    EXPECT_CC_ASSERT(CCSequence::actionOne(rec(1, "x"), nullptr), "Sequence: argument two must be non-nil");
    EXPECT_CC_ASSERT(CCSpawn::actionOne(nullptr, rec(1, "x")), "Spawn: argument one must be non-nil");
    EXPECT_CC_ASSERT(CCSpawn::actionOne(rec(1, "x"), nullptr), "Spawn: argument two must be non-nil");
}

// The split is d1 / (d1 + d2). At 0.2 with a split of 0.5, a is at 0.4. At 0.9 a is finished at 1
// and stopped, and b starts at (0.9 − 0.5) / 0.5 = 0.8. The sequence's stop logs a stop for both
// members.
TEST_F(EngineActions, SequenceSplitsAndFinishesSkippedMembers) {
    // Split 0.5; a frame that jumps from 0.2 to 0.9 finishes the first member.
    CCSequence* seq = CCSequence::actionOne(rec(1, "a"), rec(1, "b"));
    seq->startWithTarget(node);
    for (float t : {0.2f, 0.9f, 1.0f}) seq->update(t);
    seq->stop();
    EXPECT_EQ(log, (Log{"a.start", "a:0.4", "a:1", "a.stop", "b.start", "b:0.8", "b:1", "a.stop", "b.stop"}));

    // A first update already past the split runs the first member through at once.
    log.clear();
    seq = CCSequence::actionOne(rec(1, "a"), rec(3, "b"));
    seq->startWithTarget(node);
    // With durations 1 and 3 the split is 0.25, and b's progress is (0.625 − 0.25) / 0.75 = 0.5.
    seq->update(0.625f);  // split 0.25
    EXPECT_EQ(log, (Log{"a.start", "a:1", "a.stop", "b.start", "b:0.5"}));

    // The boundary itself belongs to the second member.
    log.clear();
    seq = CCSequence::actionOne(rec(1, "a"), rec(1, "b"));
    seq->startWithTarget(node);
    seq->update(0.5f);
    EXPECT_EQ(log.back(), "b:0");
}

TEST_F(EngineActions, SequencesOfInstantAndZeroDurationMembers) {
    // Two instant actions both run on the first step.
    CCPlace* place = CCPlace::actionWithPosition(ccp(5, 6));
    // Both instant members take effect on the first step.
    CCFiniteTimeAction* seq = CCSequence::actions({place, CCHide::action()});
    run(seq, {0.1f});
    EXPECT_EQ(node->position().x, 5);
    EXPECT_FALSE(node->visible());

    // A 1 s move then a call-back: the call-back sees the final position.
    node->setPosition(ccp(0, 0));
    std::vector<float> seenX;
    seq = CCSequence::actions({CCMoveBy::actionWithDuration(1, ccp(10, 0)),
                               CCCallBlockN::actionWithBlock([&](CCNode* n) { seenX.push_back(n->position().x); })});
    // After 0.5 of the 1 s move the callback has not run. It runs only once the move has reached x
    // = 10.
    run(seq, {0, 0.5f});
    EXPECT_TRUE(seenX.empty());
    seq->step(0.5f);
    EXPECT_EQ(seenX, (std::vector<float>{10}));

    // Zero-duration intervals in a sequence finish cleanly, in order.
    node->setPosition(ccp(0, 0));
    // Each zero-duration move gets the epsilon duration, so two short steps finish all three
    // members in order.
    seq = CCSequence::actions({CCMoveBy::actionWithDuration(0, ccp(1, 0)), CCMoveBy::actionWithDuration(0, ccp(0, 2)),
                               CCDelayTime::actionWithDuration(0)});
    run(seq, {0.016f, 0.016f});
    EXPECT_TRUE(seq->isDone());
    EXPECT_EQ(node->position().x, 1);
    EXPECT_EQ(node->position().y, 2);

    // A null first entry gives null. A single entry comes back unchanged, and a null in the middle
    // ends the list, so only place is used.
    EXPECT_EQ(CCSequence::actions({nullptr, place}), nullptr);
    EXPECT_EQ(CCSequence::actions({place}), place);
    EXPECT_EQ(CCSequence::actions({place, nullptr, CCHide::action()}), place);
}

TEST_F(EngineActions, SequenceFoldsLeftAndReverses) {
    // The members are folded from the left into ((a, b), c): the total duration is 1 + 1 + 2 = 4,
    // and the first member is itself a sequence.
    CCFiniteTimeAction* seq = CCSequence::actions({rec(1, "a"), rec(1, "b"), rec(2, "c")});
    auto* outer = dynamic_cast<CCSequence*>(seq);
    ASSERT_NE(outer, nullptr);
    EXPECT_FLOAT_EQ(outer->duration(), 4);
    EXPECT_NE(dynamic_cast<CCSequence*>(outer->first()), nullptr);

    node->setPosition(ccp(0, 0));
    CCSequence* moves = CCSequence::actionOne(CCMoveBy::actionWithDuration(1, ccp(10, 0)),
                                              CCMoveBy::actionWithDuration(1, ccp(0, 5)));
    run(moves, {0, 1, 1});
    EXPECT_EQ(node->position().x, 10);
    EXPECT_EQ(node->position().y, 5);
    // The reverse reverses each member and swaps their order, so half a second into the 2 s
    // reverse the y move is halfway back (5 to 2.5) and x is untouched.
    CCSequence* back = moves->reverse();
    run(back, {0, 0.5f});
    EXPECT_EQ(node->position().x, 10);  // the y move is undone first
    EXPECT_FLOAT_EQ(node->position().y, 2.5f);
    back->step(0.5f);
    EXPECT_FLOAT_EQ(node->position().y, 0);
    back->step(1);
    EXPECT_FLOAT_EQ(node->position().x, 0);
}

TEST_F(EngineActions, RepeatCountsAndBoundaries) {
    // The duration is 3 × 1. update(0.2) puts the sequence 0.6 into the first run. update(0.5)
    // reaches 1.5, which finishes the first run, restarts the member and places it at 0.5. total
    // counts finished repetitions.
    CCRepeat* rep = CCRepeat::actionWithAction(rec(1, "r"), 3);
    EXPECT_FLOAT_EQ(rep->duration(), 3);
    rep->startWithTarget(node);
    log.clear();
    rep->update(0.2f);  // 0.6 into the first repetition
    rep->update(0.5f);  // crosses into the second: finish, restart, 0.5
    EXPECT_EQ(log, (Log{"r:0.6", "r:1", "r.stop", "r.start", "r:0.5"}));
    EXPECT_EQ(rep->total(), 1u);
    log.clear();
    rep->update(1.0f);  // crosses into the third and ends it at 1
    EXPECT_EQ(log, (Log{"r:1", "r.stop", "r.start", "r:1"}));
    EXPECT_EQ(rep->total(), 3u);
    EXPECT_TRUE(rep->isDone());

    // Driven by steps: done on the step where t reaches 1.
    rep = CCRepeat::actionWithAction(rec(1, "s"), 3);
    // Steps of 0, 1 and 1 give 2 s of the 3 s, so the action is not done yet; the next step of 1
    // finishes it.
    run(rep, {0, 1, 1});
    EXPECT_FALSE(rep->isDone());
    rep->step(1);
    EXPECT_TRUE(rep->isDone());
    EXPECT_EQ(rep->total(), 3u);
}

TEST_F(EngineActions, RepeatFinishesEveryRepetitionAFrameSpans) {
    // One long frame: every repetition ends, the moves add up, and a repeat
    // inside a sequence loses none of its repetitions.
    node->setPosition(ccp(0, 0));
    int calls = 0;
    // One 10 s step covers the whole sequence. Each of the three moves adds 10, giving 30, and
    // each of the four instant calls runs once.
    CCFiniteTimeAction* seq =
        CCSequence::actions({CCRepeat::actionWithAction(CCMoveBy::actionWithDuration(1, ccp(10, 0)), 3),
                             CCRepeat::actionWithAction(CCCallBlock::actionWithBlock([&] { ++calls; }), 4),
                             CCDelayTime::actionWithDuration(1)});
    run(seq, {0, 10});
    EXPECT_TRUE(seq->isDone());
    EXPECT_FLOAT_EQ(node->position().x, 30);
    EXPECT_EQ(calls, 4);

    // No repetitions: nothing runs.
    calls = 0;
    // A count of 0 finishes at once and never calls the member.
    CCRepeat* none = CCRepeat::actionWithAction(CCCallBlock::actionWithBlock([&] { ++calls; }), 0);
    run(none, {0});
    EXPECT_TRUE(none->isDone());
    EXPECT_EQ(calls, 0);
}

TEST_F(EngineActions, SpawnPadsTheShorterMember) {
    node->setPosition(ccp(0, 0));
    // The spawn lasts as long as its longer member (2 s). At 1 s the 1 s move is already complete
    // and the 2 s rotation is at 45.
    CCSpawn* spawn = CCSpawn::actionOne(CCMoveBy::actionWithDuration(1, ccp(10, 0)),
                                        CCRotateBy::actionWithDuration(2, 90));
    EXPECT_FLOAT_EQ(spawn->duration(), 2);
    run(spawn, {0, 1});
    EXPECT_FLOAT_EQ(node->position().x, 10);  // the move is over half-way through
    EXPECT_FLOAT_EQ(node->rotation(), 45);
    spawn->step(1);
    EXPECT_FLOAT_EQ(node->rotation(), 90);

    // Reversed: both run backwards over the same time.
    CCSpawn* back = spawn->reverse();
    EXPECT_FLOAT_EQ(back->duration(), 2);
    run(back, {0, 2});
    EXPECT_FLOAT_EQ(node->position().x, 0);
    EXPECT_FLOAT_EQ(node->rotation(), 0);

    // Zero-duration members finish cleanly.
    CCFiniteTimeAction* instant = CCSpawn::actions({CCPlace::actionWithPosition(ccp(3, 3)), CCHide::action()});
    run(instant, {0, 0.1f});
    EXPECT_TRUE(instant->isDone());
    EXPECT_FALSE(node->visible());
    EXPECT_EQ(node->position().x, 3);
}

TEST_F(EngineActions, ReverseTimeRunsTheInnerActionBackwards) {
    node->setPosition(ccp(0, 0));
    // The inner action is driven with 1 − t. The first step gives t = 0, so the move is at its end
    // (x = 10). After 0.25 s it is at 0.75, which is x = 7.5.
    CCReverseTime* rt = CCReverseTime::actionWithAction(CCMoveBy::actionWithDuration(1, ccp(10, 0)));
    run(rt, {0});
    EXPECT_FLOAT_EQ(node->position().x, 10);
    rt->step(0.25f);
    EXPECT_FLOAT_EQ(node->position().x, 7.5f);
    rt->step(0.75f);
    EXPECT_FLOAT_EQ(node->position().x, 0);

    // Backwards through a sequence, the members switch back in order.
    CCReverseTime* seqBack =
        CCReverseTime::actionWithAction(CCSequence::actionOne(rec(1, "a"), rec(1, "b")));
    // The sequence lasts 2 s, so 1.5 s gives t = 0.75 and the inner sequence gets 0.25, which is a
    // at 0.5. Going from 1 to 0.25, b logs a last "b:1", stops, and a starts again.
    run(seqBack, {0, 1.5f});
    // t = 1 first: the sequence runs its first member through, then the second.
    EXPECT_EQ(log, (Log{"a.start", "a:1", "a.stop", "b.start", "b:1", "b:1", "b.stop", "a.start", "a:0.5"}));

    // The reverse of the wrapper is a CCMoveBy, the inner action's type, not another reverse-time
    // wrapper.
    EXPECT_NE(dynamic_cast<CCMoveBy*>(rt->reverse()), nullptr);
}

TEST_F(EngineActions, RotateToTakesTheShortWay) {
    // The rotation is checked halfway (after 1 s of 2) and at the end.
    struct Case {
        float from, to, expectedEnd, atHalf;
    };
    // The difference to − from is brought into the range −180 to 180, and exactly ±180 is kept.
    // For 750 the start is first reduced to 30, so the turn is −30, it ends at 0 and is 15 at half
    // time.
    const Case cases[] = {
        {350, 10, 370, 360},   // +20, not -340
        {-350, 10, -350, -350},  // 360 becomes 0: no turn
        {0, 180, 180, 90},     // exactly +180 kept
        {0, -180, -180, -90},  // exactly -180 kept
        {750, 0, -30 + 30, 15},  // reduced to 30 first, then -30
        {-90, 90, 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        node->setRotation(c.from);
        CCRotateTo* r = CCRotateTo::actionWithDuration(2, c.to);
        run(r, {0, 1});
        EXPECT_FLOAT_EQ(node->rotation(), c.atHalf);
        r->step(1);
        EXPECT_FLOAT_EQ(node->rotation(), c.expectedEnd);
    }
    // RotateBy adds 45 to the current 10, and its reverse subtracts 45 again.
    node->setRotation(10);
    run(CCRotateBy::actionWithDuration(1, 45), {0, 1});
    EXPECT_FLOAT_EQ(node->rotation(), 55);
    run(CCRotateBy::actionWithDuration(1, 45)->reverse(), {0, 1});
    EXPECT_FLOAT_EQ(node->rotation(), 10);
}

TEST_F(EngineActions, MovesJumpsAndBezierPositions) {
    node->setPosition(ccp(10, 20));
    // Half of the 2 s move from (10, 20) to (30, 0) is (20, 10).
    run(CCMoveTo::actionWithDuration(2, ccp(30, 0)), {0, 1});
    EXPECT_FLOAT_EQ(node->position().x, 20);
    EXPECT_FLOAT_EQ(node->position().y, 10);

    node->setPosition(ccp(0, 0));
    // Two hops of height 50 over 100 units: at a quarter of the time x = 25 and the first hop is
    // at its peak. At half time x = 50 and the node has landed.
    CCJumpBy* jump = CCJumpBy::actionWithDuration(1, ccp(100, 0), 50, 2);
    run(jump, {0, 0.25f});
    EXPECT_FLOAT_EQ(node->position().x, 25);
    EXPECT_FLOAT_EQ(node->position().y, 50);  // peak of the first hop
    jump->step(0.25f);
    EXPECT_FLOAT_EQ(node->position().x, 50);
    EXPECT_NEAR(node->position().y, 0, 1e-4);  // landed between hops
    jump->step(0.5f);
    EXPECT_FLOAT_EQ(node->position().x, 100);

    // With the start as the origin, x at t = 0.5 is 0.375·(c1 + c2) + 0.125·end. The first point
    // given is where the curve ends, so x = 0.375·(0 + 100) + 0.125·100 = 50 and y = 0.375·(100 +
    // 100) = 75.
    ccBezierConfig cfg{ccp(100, 0), ccp(0, 100), ccp(100, 100)};
    node->setPosition(ccp(10, 10));
    CCBezierBy* bez = CCBezierBy::actionWithDuration(1, cfg);
    run(bez, {0, 0.5f});
    EXPECT_FLOAT_EQ(node->position().x, 10 + 50);
    EXPECT_FLOAT_EQ(node->position().y, 10 + 75);
    bez->step(0.5f);
    EXPECT_FLOAT_EQ(node->position().x, 110);
    EXPECT_NEAR(node->position().y, 10, 1e-4);

    // The reverse runs the same curve back.
    CCBezierBy* back = bez->reverse();
    run(back, {0, 0.5f});
    EXPECT_FLOAT_EQ(node->position().x, 60);
    EXPECT_FLOAT_EQ(node->position().y, 85);
}

TEST_F(EngineActions, AbsoluteJumpsAndCurvesReachTheirPointsWhenRestarted) {
    // Repeated, each repetition starts where the last ended and must still end
    // at the given absolute point.
    node->setPosition(ccp(0, 0));
    // The second repetition starts at x = 40, the first one's end. It must still end at 40, so the
    // jump distance is worked out again from each new start.
    run(CCRepeat::actionWithAction(CCJumpTo::actionWithDuration(1, ccp(40, 0), 10, 1), 2), {0, 1, 1});
    EXPECT_FLOAT_EQ(node->position().x, 40);
    EXPECT_NEAR(node->position().y, 0, 1e-4);

    node->setPosition(ccp(0, 0));
    ccBezierConfig cfg{ccp(50, 50), ccp(0, 50), ccp(50, 0)};
    CCBezierTo* to = CCBezierTo::actionWithDuration(1, cfg);
    run(to, {0, 1});
    EXPECT_FLOAT_EQ(node->position().x, 50);
    node->setPosition(ccp(20, 0));
    run(to, {0, 0.5f});
    // Relative to the new start (20, 0): bezierat(0, -20, 30, 30, 0.5), bezierat(0, 50, 0, 50, 0.5).
    EXPECT_FLOAT_EQ(node->position().x, 20 + bezierat(0, -20, 30, 30, 0.5f));
    EXPECT_FLOAT_EQ(node->position().y, bezierat(0, 50, 0, 50, 0.5f));
    to->step(0.5f);
    EXPECT_FLOAT_EQ(node->position().x, 50);
    EXPECT_FLOAT_EQ(node->position().y, 50);
}

TEST_F(EngineActions, Scales) {
    node->setScaleX(2);
    node->setScaleY(4);
    // Halfway from scale (2, 4) to 3 is (2.5, 3.5).
    run(CCScaleTo::actionWithDuration(1, 3), {0, 0.5f});
    EXPECT_FLOAT_EQ(node->scaleX(), 2.5f);
    EXPECT_FLOAT_EQ(node->scaleY(), 3.5f);
    node->setScale(2);
    // Factors 3 and 0.5 on scale 2 give (6, 1). The reverse divides by them and brings both back
    // to 2.
    CCScaleBy* by = CCScaleBy::actionWithDuration(1, 3, 0.5f);
    run(by, {0, 1});
    EXPECT_FLOAT_EQ(node->scaleX(), 6);
    EXPECT_FLOAT_EQ(node->scaleY(), 1);
    run(by->reverse(), {0, 1});
    EXPECT_FLOAT_EQ(node->scaleX(), 2);
    EXPECT_FLOAT_EQ(node->scaleY(), 2);
}

TEST_F(EngineActions, FadesAndTints) {
    node->setOpacity(200);
    // FadeIn starts from 0 and FadeOut from 255 whatever the opacity was. FadeOut at 0.25 gives
    // 255 × 0.75 = 191.25, stored as 191.
    CCFadeIn* in = CCFadeIn::actionWithDuration(1);
    run(in, {0});
    EXPECT_EQ(node->opacity(), 0);  // from 0, whatever it was
    in->step(0.5f);
    EXPECT_EQ(node->opacity(), 127);  // 127.5 truncated
    run(CCFadeOut::actionWithDuration(1), {0, 0.25f});
    EXPECT_EQ(node->opacity(), 191);
    node->setOpacity(100);
    run(CCFadeTo::actionWithDuration(1, 200), {0, 0.5f});
    EXPECT_EQ(node->opacity(), 150);
    node->setOpacity(200);
    // From 200 to 0, three quarters of the way is 50.
    run(CCFadeTo::actionWithDuration(1, 0), {0, 0.75f});
    EXPECT_EQ(node->opacity(), 50);

    node->setColor(ccc3(0, 100, 200));
    // Halfway from (0, 100, 200) to (100, 0, 255) is (50, 50, 227.5), and 227.5 is stored as 227.
    run(CCTintTo::actionWithDuration(1, 100, 0, 255), {0, 0.5f});
    EXPECT_EQ(node->color(), ccc3(50, 50, 227));

    // Deltas beyond the byte range clamp instead of wrapping.
    node->setColor(ccc3(200, 10, 128));
    // At half time green is 10 − 25 = −15, clamped to 0. At the end red is 200 + 100 = 300,
    // clamped to 255. The reverse from (200, 60, 128) gives (100, 110, 128).
    CCTintBy* tint = CCTintBy::actionWithDuration(1, 100, -50, 0);
    run(tint, {0, 0.5f});
    EXPECT_EQ(node->color(), ccc3(250, 0, 128));
    tint->step(0.5f);
    EXPECT_EQ(node->color(), ccc3(255, 0, 128));
    node->setColor(ccc3(200, 60, 128));
    run(tint->reverse(), {0, 1});
    EXPECT_EQ(node->color(), ccc3(100, 110, 128));

    // FadeIn and FadeOut reverse into each other.
    EXPECT_NE(dynamic_cast<CCFadeOut*>(in->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<CCFadeIn*>(CCFadeOut::actionWithDuration(1)->reverse()), nullptr);

    // A target without colour fails clearly.
    auto* plain = CCNode::node();
    EXPECT_CC_ASSERT(CCFadeTo::actionWithDuration(1, 3)->startWithTarget(plain),
                     "Target must support colour and opacity");
}

TEST_F(EngineActions, BlinkHidesEachFirstHalfAndRestoresVisibility) {
    // Two blinks over 1 s make slices of 0.5. From the table, the node is visible only when the
    // time within a slice is more than a quarter: 0.25 and 0.5 (remainder 0) are hidden, 0.3 and
    // 0.8 (remainder 0.3) are shown.
    CCBlink* blink = CCBlink::actionWithDuration(1, 2);
    blink->startWithTarget(node);
    struct Step {
        float t;
        bool visible;
    };
    for (Step s : {Step{0, false}, Step{0.1f, false}, Step{0.25f, false}, Step{0.3f, true}, Step{0.45f, true},
                   Step{0.5f, false}, Step{0.8f, true}, Step{1.0f, false}}) {
        blink->update(s.t);
        EXPECT_EQ(node->visible(), s.visible) << s.t;
    }
    // stop puts back the visibility the node had at start, not the blink's last state.
    blink->stop();
    EXPECT_TRUE(node->visible());  // as before, not hidden

    node->setVisible(false);
    run(blink, {0, 0.3f});
    EXPECT_TRUE(node->visible());
    blink->stop();
    EXPECT_FALSE(node->visible());

    // Through the manager: the action ends with the node as it was.
    node->setVisible(true);
    runManaged(CCBlink::actionWithDuration(1, 3));
    // Twelve frames of 0.1 give 1.1 s after the first frame, which adds no time, so the blink
    // finishes and the manager removes it.
    for (int i = 0; i < 12; ++i) frame(0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_TRUE(node->visible());
}

TEST_F(EngineActions, CopiesAreIndependentAndKeepTheirParameters) {
    CCMoveBy* move = CCMoveBy::actionWithDuration(2, ccp(4, 0));
    move->setTag(9);
    // The copy keeps the duration but its tag is −1.
    ns::Ref<CCMoveBy> copy = ns::adopt(move->copy());
    EXPECT_EQ(copy->duration(), 2);
    EXPECT_EQ(copy->tag(), -1);  // interval copies do not carry the tag

    auto* other = CCNode::node<ColorNode>();
    node->setPosition(ccp(0, 0));
    run(move, {0, 1});
    copy->startWithTarget(other);
    copy->step(0);
    copy->step(2);
    EXPECT_FLOAT_EQ(node->position().x, 2);  // the original is untouched by the copy
    EXPECT_FLOAT_EQ(other->position().x, 4);

    struct Case {
        const char* what;
        CCFiniteTimeAction* action;
    };
    // Each copy must have the same class name and duration and be a different object.
    const Case cases[] = {
        {"sequence", CCSequence::actionOne(CCDelayTime::actionWithDuration(1), CCHide::action())},
        {"spawn", CCSpawn::actionOne(CCDelayTime::actionWithDuration(1), CCShow::action())},
        {"repeat", CCRepeat::actionWithAction(CCDelayTime::actionWithDuration(0.5f), 4)},
        {"reverse-time", CCReverseTime::actionWithAction(CCDelayTime::actionWithDuration(2))},
        {"jump", CCJumpTo::actionWithDuration(2, ccp(1, 1), 3, 4)},
        {"bezier", CCBezierTo::actionWithDuration(2, ccBezierConfig{})},
        {"tint", CCTintBy::actionWithDuration(2, -1, 2, -3)},
        {"blink", CCBlink::actionWithDuration(2, 5)},
        {"place", CCPlace::actionWithPosition(ccp(2, 2))},
        {"flip", CCFlipY::actionWithFlipY(true)},
    };
    for (const Case& c : cases) {
        ns::Ref<CCFiniteTimeAction> dup = ns::adopt(c.action->copy());
        EXPECT_EQ(dup->className(), c.action->className()) << c.what;
        EXPECT_FLOAT_EQ(dup->duration(), c.action->duration()) << c.what;
        EXPECT_NE(dup.get(), c.action) << c.what;
    }
}

TEST_F(EngineActions, InstantActionsAndTheirReverses) {
    run(CCHide::action(), {0});
    EXPECT_FALSE(node->visible());
    // Hide and Show reverse into each other, and ToggleVisibility's reverse toggles again.
    run(CCHide::action()->reverse(), {0});
    EXPECT_TRUE(node->visible());
    run(CCShow::action()->reverse(), {0});
    EXPECT_FALSE(node->visible());
    run(CCToggleVisibility::action(), {0});
    EXPECT_TRUE(node->visible());
    run(CCToggleVisibility::action()->reverse(), {0});
    EXPECT_FALSE(node->visible());

    run(CCFlipX::actionWithFlipX(true), {0});
    EXPECT_TRUE(node->flipX());
    // The reverse of FlipX(true) sets flipX to false. Flipping needs a target that supports
    // flipping; a plain node makes it assert.
    run(CCFlipX::actionWithFlipX(true)->reverse(), {0});
    EXPECT_FALSE(node->flipX());
    run(CCFlipY::actionWithFlipY(true), {0});
    EXPECT_TRUE(node->flipY());
    EXPECT_CC_ASSERT(CCFlipX::actionWithFlipX(true)->startWithTarget(CCNode::node()),
                     "Flip: target must support flipping");

    CCPlace* place = CCPlace::actionWithPosition(ccp(7, 8));
    // The reverse of Place puts the node at the same point.
    run(place->reverse(), {0});
    EXPECT_EQ(node->position().y, 8);

    // Instant actions report done at once and have zero duration.
    CCInstantAction* show = CCShow::action();
    EXPECT_TRUE(show->isDone());
    EXPECT_EQ(show->duration(), 0);
}

TEST_F(EngineActions, CallBacksRunWhenStartedAndHoldTheirTarget) {
    Listener* listener = ns::make<Listener>();
    int payload = 5;
    // CCCallFunc calls the method with no argument, CCCallFuncN also passes the node, and
    // CCCallFuncND passes the node plus the data pointer.
    CCCallFunc* call = CCCallFunc::actionWithTarget(listener, NS_SEL(Listener::ping));
    CCCallFuncN* callN = CCCallFuncN::actionWithTarget(listener, NS_SEL(Listener::withNode));
    CCCallFuncND* callND = CCCallFuncND::actionWithTarget(listener, NS_SEL(Listener::withData), &payload);
    listener->release();  // the actions keep it alive

    // On a node that is not running, the call happens inside runAction.
    node->runAction(call);
    EXPECT_EQ(listener->calls, (Log{"ping"}));
    frame(0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 1u);  // paused with the node
    node->onEnter();
    frame(0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);

    node->runAction(callN);
    node->runAction(callND);
    // The reverse of a call action makes the same call, so "ping" is logged a second time.
    run(call->reverse(), {0});
    EXPECT_EQ(listener->calls, (Log{"ping", "node", "data", "ping"}));
    EXPECT_EQ(listener->nodes, (std::vector<ns::Object*>{node, node}));
    EXPECT_EQ(listener->datas, (std::vector<void*>{&payload}));
    EXPECT_EQ(callND->callbackMethod(), NS_SEL(Listener::withData));

    std::vector<CCNode*> blockNodes;
    int blockCalls = 0;
    run(CCCallBlock::actionWithBlock([&] { ++blockCalls; }), {0});
    run(CCCallBlockN::actionWithBlock([&](CCNode* n) { blockNodes.push_back(n); }), {0});
    EXPECT_EQ(blockCalls, 1);
    EXPECT_EQ(blockNodes, (std::vector<CCNode*>{node}));
}

TEST_F(EngineActions, DelayThenCallBackFiresOnceWhenTheTimeIsUp) {
    std::vector<CCNode*> calls;
    // The first 0.5 frame adds no time, so 0.5 + 0.4 = 0.9 s is still short of the delay. The 0.1
    // frame reaches 1 s and makes the single call, and the next frame finds the sequence removed.
    runManaged(CCSequence::actions(
        {CCDelayTime::actionWithDuration(1), CCCallBlockN::actionWithBlock([&](CCNode* n) { calls.push_back(n); })}));
    frame(0.5f);  // first step: no time
    frame(0.5f);
    frame(0.4f);
    EXPECT_TRUE(calls.empty());
    frame(0.1f);
    EXPECT_EQ(calls, (std::vector<CCNode*>{node}));
    frame(0.1f);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(EngineActions, CallBackRemovingAllActionsOfItsTargetIsSafe) {
    bool ran = false;
    // The first frame adds no time, so the call comes on the third frame, once 0.2 s has passed.
    // It stops both the repeat and the sequence it belongs to, so the move never runs and x stays
    // 0.
    runManaged(CCRepeatForever::actionWithAction(CCRotateBy::actionWithDuration(1, 90)));
    runManaged(CCSequence::actions({CCDelayTime::actionWithDuration(0.2f), CCCallBlockN::actionWithBlock([&](CCNode* n) {
                                        n->stopAllActions();
                                        ran = true;
                                    }),
                                    CCMoveBy::actionWithDuration(1, ccp(5, 5))}));
    for (int i = 0; i < 5; ++i) frame(0.1f);
    EXPECT_TRUE(ran);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_EQ(node->position().x, 0);
}

TEST_F(EngineActions, RepeatForeverAndSpeedWrapIntervalActions) {
    CCRepeatForever* forever = CCRepeatForever::actionWithAction(CCRotateBy::actionWithDuration(1, 90));
    // A copy of RepeatForever gets its own inner action.
    ns::Ref<CCRepeatForever> copy = ns::adopt(forever->copy());
    EXPECT_NE(copy->innerAction(), forever->innerAction());
    // The reverse rotates by −90 per second, so after 0.5 s the rotation is −45, and it never
    // reports done.
    CCRepeatForever* back = forever->reverse();
    run(back, {0, 0.5f});
    EXPECT_FLOAT_EQ(node->rotation(), -45);
    EXPECT_FALSE(back->isDone());

    CCSpeed* speed = CCSpeed::actionWithAction(CCMoveBy::actionWithDuration(1, ccp(10, 0)), 4);
    // The reverse keeps speed 4 and reverses the inner move. A 0.125 step becomes 0.5 s of the −10
    // move, which puts x at −5.
    CCSpeed* rev = speed->reverse();
    EXPECT_EQ(rev->speed(), 4);
    node->setPosition(ccp(0, 0));
    run(rev, {0, 0.125f});
    EXPECT_FLOAT_EQ(node->position().x, -5);
}

}  // namespace
