// The pending-score queue against the local score server, its delays on a
// fake clock: refusals, a missing connection, pushes while a post is on its
// way, the file across restarts and a damaged file.
#include <gtest/gtest.h>

#include "ScoreTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"

namespace {

class ScoreQueueTest : public ScoreServerTest {
protected:
    ScoreQueue* queue() { return ScoreQueue::instance(); }
    Score* score(const std::string& alias, long long value = 100) {
        Score* s = Score::scoreWithScore(value, 1, 1, alias);
        s->setCountryCode("US");
        return s;
    }
    std::vector<std::string> kept() const {
        std::vector<std::string> out;
        for (auto& e : routes_->entries()) out.push_back(e.alias);
        return out;
    }
    std::vector<std::string> pending() {
        std::vector<std::string> out;
        for (auto& s : queue()->queue()) out.push_back(s->alias());
        return out;
    }
    // Until the queue has heard the outcome of the post on its way.
    bool settled() {
        return pumpUntil([&] { return !queue()->isPosting(); });
    }
    // Runs the main loop until `done`. The service reads active a moment
    // after its result has arrived, so a next post can meet a busy service
    // and wait 0.5 s on the fake clock: only in that state (idle, nothing on
    // its way, scores waiting, one try pending) the clock moves on by 0.5 s.
    bool drainUntil(const std::function<bool()>& done) {
        double moved = 0;
        return pumpUntil([&] {
            if (done()) return true;
            if (moved < 5.0 && !queue()->isPosting() && !queue()->service()->isActive() && !queue()->queue().empty() &&
                timers_->timerCount() == 1 && routes_->submitCount() > 0) {
                timers_->advance(0.5);
                moved += 0.5;
            }
            return false;
        });
    }
    // Nothing more is sent for a while of real time.
    void expectQuiet(int submits) {
        pumpFor(0.3);
        EXPECT_EQ(routes_->submitCount(), submits);
    }
    ns::AutoreleasePool pool_;
};

TEST_F(ScoreQueueTest, RefusedFirstOfTwoMovesBackAndTheOtherGoesAfterTenSeconds) {
    routes_->refuseNextSubmits(1);
    queue()->pushScore(score("A"));
    queue()->pushScore(score("B"));  // A is on its way: B waits
    EXPECT_EQ(timers_->timerCount(), 1u);
    ASSERT_TRUE(settled());
    EXPECT_EQ(pending(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(timers_->timerCount(), 1u);
    timers_->advance(9.99);
    expectQuiet(1);
    timers_->advance(0.01);
    ASSERT_TRUE(drainUntil([&] { return kept().size() == 2; }));
    EXPECT_EQ(kept(), (std::vector<std::string>{"B", "A"}));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(queue()->queue().empty());
    EXPECT_EQ(routes_->submitCount(), 3);
}

TEST_F(ScoreQueueTest, SingleRefusedScoreIsRetriedAfterAMinute) {
    routes_->refuseNextSubmits(1);
    queue()->pushScore(score("A"));
    ASSERT_TRUE(settled());
    timers_->advance(59.9);
    expectQuiet(1);
    timers_->advance(0.1);
    ASSERT_TRUE(drainUntil([&] { return kept().size() == 1; }));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(queue()->queue().empty());
}

// A score server that trickles its reply holds no score for ever: the post
// ends with the time-out error at the request's deadline, the first and last
// scores swap as after any failure, and the next one goes 10 s later, once
// the server answers again.
TEST_F(ScoreQueueTest, ATrickledPostEndsAtItsDeadlineAndTheNextScoreGoesOnceTheServerAnswers) {
    struct Restore {
        ~Restore() { KOVAService::setMinimumDeadlineForTesting(-1); }
    } restore;
    KOVAService::setMinimumDeadlineForTesting(0);
    queue()->service()->requestFactory()->setTimeout(5.0);  // a deadline of 15 s; a byte comes every 0.05 s
    routes_->setTrickle(0.05);
    ns::LogCapture log;
    queue()->pushScore(score("A"));
    queue()->pushScore(score("B"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(log.contains("before the deadline"));
    EXPECT_EQ(routes_->submitCount(), 1);
    EXPECT_EQ(pending(), (std::vector<std::string>{"B", "A"}));
    routes_->setTrickle(0);
    timers_->advance(9.99);
    expectQuiet(1);
    timers_->advance(0.01);
    ASSERT_TRUE(drainUntil([&] { return kept().size() == 2; }));
    EXPECT_EQ(kept(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(ScoreQueueTest, OfflineKeepsTheOrderAndWaitsAMinute) {
    auto offline = std::make_shared<FixedReachability>(0);
    ns::sc::setProvider(offline);
    queue()->pushScore(score("A"));
    queue()->pushScore(score("B"));
    queue()->pushScore(score("C"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(pending(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(routes_->submitCount(), 0);
    timers_->advance(10.0);
    pumpFor(0.2);                        // nothing is posted
    EXPECT_FALSE(queue()->isPosting());  // no 10 s swap for a missing connection
    ns::sc::setProvider(nullptr);
    timers_->advance(50.0);
    ASSERT_TRUE(drainUntil([&] { return kept().size() == 3; }));
    EXPECT_EQ(kept(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ScoreQueueTest, PushesDuringAPostOrAWaitKeepOneTryPending) {
    routes_->setDelay(0.3);
    queue()->pushScore(score("A"));
    for (int i = 0; i < 3; ++i) {
        queue()->pushScore(score("B" + std::to_string(i)));
        timers_->advance(0.5);  // the poll finds the post still on its way
        EXPECT_EQ(timers_->timerCount(), 1u);
    }
    routes_->setDelay(0);
    ASSERT_TRUE(drainUntil([&] { return kept().size() == 4; }));
    // A refusal leaves a 10 s try pending; a push in that wait posts at once
    // and no second chain starts. (C is pushed once the last post is over
    // on both sides: pushed while the queue still waits for its result, or
    // the service still reads active, C would wait 0.5 s, and D, pushed
    // meanwhile, would be queued behind it when C is refused.)
    routes_->refuseNextSubmits(1);
    ASSERT_TRUE(pumpUntil([&] { return !queue()->isPosting() && !queue()->service()->isActive(); }));
    queue()->pushScore(score("C"));
    EXPECT_TRUE(queue()->isPosting());
    ASSERT_TRUE(settled());
    EXPECT_EQ(timers_->timerCount(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !queue()->service()->isActive(); }));
    queue()->pushScore(score("D"));
    EXPECT_TRUE(queue()->isPosting());
    EXPECT_EQ(timers_->timerCount(), 0u);
    ASSERT_TRUE(drainUntil([&] { return kept().size() == 6; }));
    ASSERT_TRUE(settled());
    timers_->advance(120);
    pumpFor(0.3);  // and nothing more is sent
    EXPECT_EQ(kept(), (std::vector<std::string>{"A", "B0", "B1", "B2", "C", "D"}));
}

// The service reads idle as soon as the network thread is done, before its
// result reaches the main thread; a poll in between must not send the same
// score again.
TEST_F(ScoreQueueTest, APollBeforeTheResultArrivesDoesNotPostTwice) {
    queue()->pushScore(score("A"));
    queue()->pushScore(score("B"));
    ASSERT_TRUE(waitUntil([&] { return !queue()->service()->isActive(); }));
    ASSERT_TRUE(queue()->isPosting());
    timers_->advance(0.5);
    ASSERT_TRUE(drainUntil([&] { return kept().size() == 2; }));
    ASSERT_TRUE(settled());
    pumpFor(0.2);  // and no score is sent twice
    EXPECT_EQ(kept(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(routes_->submitCount(), 2);
}

TEST_F(ScoreQueueTest, PendingScoresSurviveARestartAndPostOnTheNextStart) {
    auto offline = std::make_shared<FixedReachability>(0);
    ns::sc::setProvider(offline);
    Score* a = score("A", 12);
    queue()->pushScore(a);
    queue()->pushScore(score("B", 34));
    EXPECT_TRUE(queue()->save());
    ASSERT_TRUE(settled());
    EXPECT_EQ(queue()->lastScoreQueued()->alias(), "B");
    ScoreQueue::resetSharedInstanceForTesting();

    ns::sc::setProvider(nullptr);
    ScoreQueue* restarted = queue();  // loads the file and posts
    EXPECT_EQ(restarted->lastScoreQueued(), nullptr);
    ASSERT_EQ(restarted->queue().size(), 2u);
    EXPECT_EQ(restarted->queue()[0]->rank(), 0);
    EXPECT_TRUE(restarted->queue()[0]->newEntry());
    ASSERT_TRUE(drainUntil([&] { return kept().size() == 2; }));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(restarted->queue().empty());
    // Saved after each accepted score: the file holds an empty queue.
    ns::plist::Value onDisk = ns::KeyedUnarchiver::unarchiveObjectWithFile(queueFile());
    ASSERT_TRUE(onDisk.isArray());
    EXPECT_EQ(onDisk.size(), 0u);
}

TEST_F(ScoreQueueTest, DamagedFileIsKeptAsideAndTheQueueStartsEmpty) {
    writeText(queueFile(), "bplist00 not really");
    ns::LogCapture log;
    EXPECT_TRUE(queue()->queue().empty());
    EXPECT_TRUE(log.contains("ScoreQueue.plist.damaged"));
    EXPECT_EQ(readText(documents() / "ScoreQueue.plist.damaged"), "bplist00 not really");
    EXPECT_FALSE(std::filesystem::exists(queueFile()));
    // An archive of something other than scores is set aside too.
    ScoreQueue::resetSharedInstanceForTesting();
    ns::KeyedArchiver::archiveRootObject(ns::plist::Array{"not a score"}, queueFile());
    EXPECT_TRUE(queue()->queue().empty());
    // The queue works and saves as usual.
    queue()->pushScore(score("A"));
    EXPECT_TRUE(queue()->save());
    ASSERT_TRUE(drainUntil([&] { return kept().size() == 1; }));
}

TEST_F(ScoreQueueTest, AFailedSaveKeepsThePreviousFile) {
    auto offline = std::make_shared<FixedReachability>(0);
    ns::sc::setProvider(offline);
    queue()->pushScore(score("A"));
    ASSERT_TRUE(queue()->save());
    ns::plist::setWriteFailureHook([](ns::plist::WriteStep step) { return step == ns::plist::WriteStep::Rename; });
    queue()->pushScore(score("B"));
    ns::LogCapture log;
    EXPECT_FALSE(queue()->save());
    EXPECT_TRUE(log.contains("Cannot save the score queue"));
    ns::plist::setWriteFailureHook(nullptr);
    EXPECT_EQ(ns::KeyedUnarchiver::unarchiveObjectWithFile(queueFile()).size(), 1u);
    ASSERT_TRUE(settled());
}

TEST_F(ScoreQueueTest, TraditionalInstantiationHandsBackTheSharedQueue) {
    ns::LogCapture log;
    ScoreQueue* shared = queue();
    ScoreQueue* other = (new ScoreQueue())->init();
    EXPECT_EQ(other, shared);
    EXPECT_TRUE(log.contains("Attempt to traditionally instantiate an object of class ScoreQueue"));
    other->release();
}

}  // namespace
