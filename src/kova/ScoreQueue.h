// ScoreQueue: the process-wide queue of results the score server has not
// accepted yet. The game-over screen pushes a result (and saves); the queue
// posts the first one through its PostScoreService and keeps every pending
// result in "ScoreQueue.plist" (Documents) until the server has taken it,
// across launches.
//
// The schedule (all on the main thread):
//   - a post still on its way: try again after 0.5 s;
//   - accepted: drop it, save, post the next at once;
//   - refused, or any failure but a missing connection, with two or more
//     queued: the first and the last change places, the next try in 10 s;
//   - a missing connection (-1009), or a single score: the same again in 60 s.
// At most one delayed try is pending at any time, and a score is never sent
// again while its post is on its way (the queue keeps its own flag: the
// service's isActive may already read NO before scorePosted arrives).
//
// The delays run on a run loop (the main one); tests hand the queue a loop
// of their own with a FakeClock (setTimerLoopForTesting) and advance it.
#pragma once

#include <filesystem>
#include <string>

#include "kova/Score.h"
#include "kova/ScoreServices.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/RunLoop.h"
#include "platform/plist/Value.h"

class ScoreQueue : public ns::Object, public PostScoreClient {
public:
    static constexpr const char* kFileName = "ScoreQueue.plist";
    static constexpr double kBusyDelay = 0.5;
    static constexpr double kSwapDelay = 10.0;
    static constexpr double kRetryDelay = 60.0;

    // The shared queue (+0): made on first use (loads the file and calls
    // postNext). Main thread.
    static ScoreQueue* instance();
    // Use instance(). A queue made by hand and sent init() logs a warning,
    // goes away and hands back the shared queue, retained (+1).
    ScoreQueue* init();

    // Appends the score, makes it lastScoreQueued and calls postNext. It
    // does not save: the caller saves.
    void pushScore(Score* score);
    // Posts the first score unless a post is on its way (then tries again
    // after 0.5 s) or the queue is empty.
    void postNext();
    // Archives the queue to the file atomically (also when it is empty).
    // A failed write is logged; the previous file stays. True when written.
    bool save();
    // Reads the file: a readable array replaces the queue. A file that
    // cannot be decoded is logged and renamed "ScoreQueue.plist.damaged";
    // the queue then stays as it is. Temporaries left by a save killed
    // mid-write go first.
    void load();

    Score* lastScoreQueued() const { return lastScoreQueued_.get(); }
    void setLastScoreQueued(Score* score) { lastScoreQueued_ = score; }

    // The pending scores in posting order.
    const std::vector<ns::Ref<Score>>& queue() const { return queue_; }
    PostScoreService* service() const { return service_.get(); }
    // YES from a post's start until its result has reached the queue.
    bool isPosting() const { return posting_; }
    std::filesystem::path filePath() const;

    // PostScoreClient (main thread)
    void scorePosted(Score* score) override;
    void postFailed(ns::Error* error) override;

    // --- tests ---
    // Drops the shared queue (pending tries cancelled); the next instance()
    // reads the file again, as at a restart.
    static void resetSharedInstanceForTesting();
    // Runs the delayed tries on `loop` (nullptr: the main loop). Set before
    // instance() so that its first try is scheduled there too.
    static void setTimerLoopForTesting(ns::RunLoop* loop);

    ScoreQueue() = default;

protected:
    ~ScoreQueue() override;

private:
    bool singletonInit();
    void schedulePostNext(double delay);
    ns::RunLoop& timerLoop() const;

    std::vector<ns::Ref<Score>> queue_;
    ns::Ref<PostScoreService> service_;
    ns::Ref<Score> lastScoreQueued_;
    ns::Ref<Score> inFlight_;  // the score whose post is on its way
    bool posting_ = false;
};
