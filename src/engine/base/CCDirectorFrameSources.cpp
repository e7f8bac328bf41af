/*
 * Provides the four frame sources that call drawScene: a repeating run-loop timer, a display link,
 * a pass that posts itself again onto the main run loop, and a worker thread that posts each frame
 * to the main run loop and waits for it. Each startAnimation resets lastUpdate_ so the first delta
 * is measured from the start, and returns early while its source already runs. The timer and
 * display-link directors restart their source when the interval changes; the two fast directors
 * log instead and keep no interval.
 */
#include "engine/base/CCDirectorFrameSources.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

// ---- CCTimerDirector ----------------------------------------------------------------------------------------

CCTimerDirector::~CCTimerDirector() {
    if (animationTimer_) animationTimer_->invalidate();
}

void CCTimerDirector::startAnimation() {
    // A second start keeps the timer that runs.
    if (animationTimer_ && animationTimer_->isValid()) return;
    // The clock is reset so the first delta runs from this start, not from the last stop.
    lastUpdate_ = now();
    animationTimer_ = ns::Timer::scheduledTimer(animationInterval(), this, NS_SEL(CCTimerDirector::mainLoop),
                                                nullptr, true);
}

void CCTimerDirector::stopAnimation() {
    // The member is emptied before invalidate, so isAnimating and a nested stop already see no
    // timer.
    if (ns::Ref<ns::Timer> timer = std::move(animationTimer_)) {
        animationTimer_ = nullptr;
        timer->invalidate();
    }
}

bool CCTimerDirector::isAnimating() const { return animationTimer_ && animationTimer_->isValid(); }

void CCTimerDirector::setAnimationInterval(double seconds) {
    CCDirector::setAnimationInterval(seconds);
    // Only a running timer is restarted with the new interval; a stopped director just records it.
    if (animationTimer_) {
        stopAnimation();
        startAnimation();
    }
}

void CCTimerDirector::mainLoop() { drawScene(); }

// ---- CCDisplayLinkDirector -----------------------------------------------------------------------------------

CCDisplayLinkDirector::~CCDisplayLinkDirector() {
    if (displayLink_) displayLink_->invalidate();
}

void CCDisplayLinkDirector::startAnimation() {
    // A second start keeps the link that runs: two links would draw every
    // frame twice.
    if (displayLink_ && displayLink_->isValid()) return;
    lastUpdate_ = now();
    displayLink_ = ns::Ref<eagl::DisplayLink>::adopt(
        eagl::DisplayLink::make(this, NS_SEL(CCDisplayLinkDirector::preMainLoop)));
    // Whole refreshes per frame. The 1e-9 stops a product that rounding left just below an integer
    // from flooring one too low; at 60 refreshes a second, an interval of 0.25 gives 15.
    const double refreshes = std::floor(animationInterval() * eagl::DisplayLink::kRefreshRate + 1e-9);
    // At least one refresh per frame, so an interval shorter than one refresh runs at the display
    // rate.
    displayLink_->setFrameInterval(int(std::clamp(refreshes, 1.0, 1e6)));
    displayLink_->addToRunLoop(ns::RunLoop::current());
}

void CCDisplayLinkDirector::stopAnimation() {
    if (ns::Ref<eagl::DisplayLink> link = std::move(displayLink_)) {
        displayLink_ = nullptr;
        link->invalidate();
    }
}

bool CCDisplayLinkDirector::isAnimating() const { return displayLink_ && displayLink_->isValid(); }

int CCDisplayLinkDirector::frameInterval() const { return displayLink_ ? displayLink_->frameInterval() : 0; }

void CCDisplayLinkDirector::setAnimationInterval(double seconds) {
    CCDirector::setAnimationInterval(seconds);
    if (displayLink_) {
        stopAnimation();
        startAnimation();
    }
}

void CCDisplayLinkDirector::preMainLoop(ns::Object*) { drawScene(); }

// ---- CCFastDirector ----------------------------------------------------------------------------------------------

void CCFastDirector::startAnimation() {
    if (isRunning_) return;
    lastUpdate_ = now();
    isRunning_ = true;
    // A stop followed by a start before the queued pass runs would otherwise put a second loop on
    // the run loop.
    if (loopPosted_) return;  // the loop of an earlier start is still queued
    loopPosted_ = true;
    // The posted call holds a Ref, so the director outlives it.
    ns::Ref<CCFastDirector> self(this);
    ns::RunLoop::main().perform([self] { self->preMainLoop(); });
}

void CCFastDirector::stopAnimation() { isRunning_ = false; }

void CCFastDirector::setAnimationInterval(double) {
    ns::Log("FastDirectory doesn't support setAnimationInterval, yet");
}

// One frame per pass of the main run loop: the frame re-posts itself, so the
// loop handles its timers and sources between two frames without waiting.
void CCFastDirector::preMainLoop() {
    // Cleared first, so a stop seen below lets a later start post anew.
    loopPosted_ = false;
    if (!isRunning_) return;
    {
        ns::AutoreleasePool pool;
        // While paused, each pass sleeps 250 ms on the main thread, which holds the loop to about
        // 4 frames a second.
        if (isPaused()) std::this_thread::sleep_for(std::chrono::microseconds(250000));
        drawScene();
    }
    // Checked again because drawScene can stop the animation, for example through end().
    if (!isRunning_) return;
    loopPosted_ = true;
    ns::Ref<CCFastDirector> self(this);
    ns::RunLoop::main().perform([self] { self->preMainLoop(); });
}

// ---- CCThreadedFastDirector -------------------------------------------------------------------------------------

struct CCThreadedFastDirector::FrameThread {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;       // set by the main thread; the thread then ends
    bool frameDone = true;   // the frame asked for has been drawn
    bool paused = false;     // the director's state after the last frame
    std::thread thread;
};

CCThreadedFastDirector::~CCThreadedFastDirector() { stopAnimation(); }

void CCThreadedFastDirector::startAnimation() {
    if (thread_) return;
    lastUpdate_ = now();
    // The state is shared with the thread and with every posted frame, so it stays valid after
    // stopAnimation lets go of it.
    auto state = std::make_shared<FrameThread>();
    // The director outlives the thread: stopAnimation (also from the
    // destructor) joins it, and a frame still queued after that sees `stop`.
    CCThreadedFastDirector* director = this;
    state->thread = std::thread([state, director] {
        std::unique_lock lock(state->mutex);
        while (!state->stop) {
            // frameDone starts false for each frame, and the mutex is dropped while posting, so
            // the main thread can take it to finish the frame.
            state->frameDone = false;
            lock.unlock();
            ns::RunLoop::main().perform([state, director] {
                {
                    std::lock_guard guard(state->mutex);
                    // A frame still queued after a stop draws nothing.
                    if (state->stop) return;
                }
                director->drawScene();
                std::lock_guard guard(state->mutex);
                state->frameDone = true;
                // The pause state is read on the main thread and handed to the worker along with
                // the finished frame.
                state->paused = director->isPaused();
                state->changed.notify_all();
            });
            lock.lock();
            // At most one frame is in flight: the thread waits until it is drawn or a stop
            // arrives.
            state->changed.wait(lock, [&] { return state->frameDone || state->stop; });
            // A paused director adds a wait of up to 250 ms, cut short by stop, giving about 4
            // frames a second.
            if (state->paused && !state->stop)
                state->changed.wait_for(lock, std::chrono::microseconds(250000), [&] { return state->stop; });
        }
    });
    thread_ = std::move(state);
}

void CCThreadedFastDirector::stopAnimation() {
    if (!thread_) return;
    std::shared_ptr<FrameThread> state = std::move(thread_);
    thread_.reset();
    {
        std::lock_guard guard(state->mutex);
        // stop is set under the mutex and announced, which wakes the thread from either wait.
        state->stop = true;
        state->changed.notify_all();
    }
    // The thread waits only on the condition, never on the main run loop, so it can finish while
    // the calling thread blocks in join.
    if (state->thread.joinable()) state->thread.join();
}

bool CCThreadedFastDirector::isAnimating() const { return thread_ != nullptr; }

void CCThreadedFastDirector::setAnimationInterval(double) {
    ns::Log("FastDirector doesn't support setAnimationInterval, yet");
}
