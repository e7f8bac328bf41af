/*
 * Keeps the scores waiting for the server in a process-wide queue, stores it in a file under the
 * documents path and posts one score at a time through PostScoreService. pushScore appends and
 * calls postNext; the service answers through scorePosted or postFailed, which clear the in-flight
 * state and start or schedule the next post. posting_ and the cancel-then-schedule timer keep at
 * most one post and one delayed try at a time. The file is rewritten after each success and read
 * once when the singleton is built; a file that cannot be read is moved aside and the queue starts
 * empty. Timers run on the main run loop unless a test sets another.
 */
#include "kova/ScoreQueue.h"

#include <mutex>
#include <system_error>

#include "kova/KOVAPreferences.h"
#include "platform/bundle/Home.h"
#include "platform/foundation/Log.h"
#include "platform/network/URLError.h"
#include "platform/plist/AtomicFile.h"

namespace {

std::mutex gInstanceLock;
ScoreQueue* gInstance = nullptr;  // owned
ns::RunLoop* gTimerLoop = nullptr;

}  // namespace

// Built under the lock, so concurrent first calls create one queue; a failed singletonInit
// releases it and leaves gInstance null, so the next call tries again.
ScoreQueue* ScoreQueue::instance() {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (!gInstance) {
        auto* queue = new ScoreQueue();
        gInstance = queue;
        if (!queue->singletonInit()) {
            gInstance = nullptr;
            queue->release();
        }
    }
    return gInstance;
}

ScoreQueue* ScoreQueue::init() {
    ns::Log(
        "Warning: Attempt to traditionally instantiate an object of class %@. Returning retained instance of "
        "singleton.",
        className());
    // A direct init returns the shared queue with an extra retain for the caller and releases the
    // object just allocated, so the caller owns one reference as with any init.
    ScoreQueue* shared = instance();
    shared->retain();
    release();
    return shared;
}

bool ScoreQueue::singletonInit() {
    service_ = ns::adopt(ns::make<PostScoreService>());
    if (!service_) return false;
    service_->setClient(this);
    // Loading comes before postNext, so scores read from the file start posting at once.
    load();
    postNext();
    return true;
}

ScoreQueue::~ScoreQueue() {
    // Timers aimed at this queue are cancelled, and the service loses its client and its request,
    // so no later callback reaches a freed queue.
    timerLoop().cancelPreviousPerformRequests(this);
    if (service_) {
        service_->setClient(nullptr);
        service_->cancel();
    }
}

void ScoreQueue::resetSharedInstanceForTesting() {
    ScoreQueue* queue;
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        queue = gInstance;
        gInstance = nullptr;
    }
    // The release runs outside the lock, so the destructor's run-loop and service calls do not
    // happen while gInstanceLock is held.
    if (queue) {
        queue->timerLoop().cancelPreviousPerformRequests(queue);
        queue->release();
    }
}

void ScoreQueue::setTimerLoopForTesting(ns::RunLoop* loop) { gTimerLoop = loop; }

ns::RunLoop& ScoreQueue::timerLoop() const { return gTimerLoop ? *gTimerLoop : ns::RunLoop::main(); }

std::filesystem::path ScoreQueue::filePath() const {
    return std::filesystem::path(KOVAPreferences::documentsPath()) / kFileName;
}

void ScoreQueue::pushScore(Score* score) {
    if (!score) return;
    // Set for every pushed score, including ones later posted and removed from queue_.
    lastScoreQueued_ = score;
    queue_.emplace_back(score);
    postNext();
}

void ScoreQueue::schedulePostNext(double delay) {
    // One delayed try at most: a new one replaces whatever was waiting.
    timerLoop().cancelPreviousPerformRequests(this, NS_SEL(ScoreQueue::postNext));
    timerLoop().performSelector(this, NS_SEL(ScoreQueue::postNext), delay);
}

void ScoreQueue::postNext() {
    // While a post is out, or the service still reads active, the try is pushed back by kBusyDelay
    // instead of starting a second request.
    if (posting_ || service_->isActive()) {
        schedulePostNext(kBusyDelay);
        return;
    }
    // Posting now (or nothing to post): a try still waiting would only start
    // a second chain.
    timerLoop().cancelPreviousPerformRequests(this, NS_SEL(ScoreQueue::postNext));
    if (queue_.empty()) return;
    // The front stays in queue_ during the post; only scorePosted removes it.
    inFlight_ = queue_.front();
    posting_ = true;
    try {
        service_->postScore(inFlight_.get());
    } catch (const std::exception& e) {
        // The service still had a request (it can read active a moment
        // longer than its result takes to arrive): try again shortly.
        posting_ = false;
        inFlight_ = nullptr;
        ns::Log("Cannot post a score now: %@", e.what());
        schedulePostNext(kBusyDelay);
    }
}

void ScoreQueue::scorePosted(Score* score) {
    posting_ = false;
    // A null score from the service means the one in flight; every entry pointing at that object
    // is removed, duplicates included.
    ns::Ref<Score> posted = score ? ns::Ref<Score>(score) : inFlight_;
    inFlight_ = nullptr;
    std::erase_if(queue_, [&](const ns::Ref<Score>& s) { return s.get() == posted.get(); });
    // The file is rewritten only here; a failed save is reported and the queue in memory goes on.
    save();
    postNext();
}

void ScoreQueue::postFailed(ns::Error* error) {
    posting_ = false;
    inFlight_ = nullptr;
    // A URL error with code -1009 counts as offline: the order stays and the same score is tried
    // again after kRetryDelay.
    const bool offline = error && error->domain() == ns::kURLErrorDomain && error->code() == -1009;
    if (offline) {
        schedulePostNext(kRetryDelay);
    } else if (queue_.size() > 1) {
        // Other failures swap the front with the last entry, so a refused score does not hold back
        // the rest; [A,B,C] with A failing becomes [C,B,A] and B is tried next.
        std::swap(queue_.front(), queue_.back());
        schedulePostNext(kSwapDelay);
    } else {
        // With a single score there is nothing to swap, so it is retried after kRetryDelay.
        schedulePostNext(kRetryDelay);
    }
}

bool ScoreQueue::save() {
    ns::plist::Array array;
    // The whole queue, including a score still in flight, is written each time.
    for (const auto& s : queue_) array.emplace_back(s);
    try {
        std::filesystem::path path = filePath();
        ns::KeyedArchiver::archiveRootObject(array, path);
        return true;
    } catch (const std::exception& e) {
        ns::home::reportSaveFailure("the score queue", e.what());  // the scores stay queued in memory
        return false;
    }
}

void ScoreQueue::load() {
    Score::registerArchiveClass();
    std::filesystem::path path;
    try {
        path = filePath();
    } catch (const std::exception& e) {
        ns::Log("Cannot read the score queue: %@", e.what());
        return;
    }
    // Runs before the existence check, so leftover temporaries go even when no queue file exists.
    ns::plist::removeStaleTemporaries(path);  // left by a save killed mid-write
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, leaves the queue empty.
    if (!std::filesystem::exists(path, ec)) return;
    ns::plist::Value root;
    std::string problem;
    try {
        root = ns::KeyedUnarchiver::unarchiveObjectWithFile(path);
        // A null root is accepted as an empty queue; any other non-array root becomes the problem.
        if (!root.isArray() && !root.isNull()) problem = std::string("its root is ") + ns::plist::describe(root.type());
        if (root.isArray())
            for (const auto& v : root.asArray())
                if (!v.object<Score>()) {
                    problem = "it holds something other than scores";
                    break;
                }
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        std::filesystem::path damaged = path;
        damaged += ".damaged";
        // The unreadable file is moved aside, not deleted, and the next save writes a fresh file
        // at the original path.
        std::filesystem::rename(path, damaged, ec);
        ns::Log("The score queue \"%@\" cannot be read (%@); kept as \"%@\", starting empty", path.string(), problem,
                damaged.filename().string());
        return;
    }
    if (!root.isArray()) return;  // no root object: an empty queue
    // Cleared first, so the file's content replaces anything already queued instead of joining it.
    queue_.clear();
    for (const auto& v : root.asArray()) queue_.emplace_back(v.object<Score>());
}
