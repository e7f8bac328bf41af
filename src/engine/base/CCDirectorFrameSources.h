// The director's frame sources, one subclass of CCDirector each, chosen by
// CCDirector::setDirectorType() before the director exists: what calls
// drawScene() once a frame, and how the animation interval and pause act on
// it.
#pragma once

#include <memory>

#include "engine/base/CCDirector.h"
#include "platform/eagl/DisplayLink.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Timer.h"

// Type 0: a repeating run-loop timer of the animation interval.
class CCTimerDirector : public CCDirector {
public:
    void startAnimation() override;
    void stopAnimation() override;
    bool isAnimating() const override;
    void setAnimationInterval(double seconds) override;

protected:
    ~CCTimerDirector() override;

private:
    void mainLoop();
    ns::Ref<ns::Timer> animationTimer_;
};

// Type 3: the display link, one frame every floor(interval × 60) refreshes.
class CCDisplayLinkDirector : public CCDirector {
public:
    void startAnimation() override;
    void stopAnimation() override;
    bool isAnimating() const override;
    void setAnimationInterval(double seconds) override;
    // The link's refreshes per frame (0 while stopped).
    int frameInterval() const;

protected:
    ~CCDisplayLinkDirector() override;

private:
    void preMainLoop(ns::Object* sender);
    ns::Ref<eagl::DisplayLink> displayLink_;
};

// Type 1: draws as fast as it can from a task on the main run loop, letting
// the loop handle what is due between frames; sleeps 0.25 s a frame while
// paused. The interval cannot be changed.
class CCFastDirector : public CCDirector {
public:
    void startAnimation() override;
    void stopAnimation() override;
    bool isAnimating() const override { return isRunning_; }
    void setAnimationInterval(double seconds) override;

private:
    void preMainLoop();
    bool isRunning_ = false;
    bool loopPosted_ = false;
};

// Type 2: a second thread asks the main thread to draw each frame and waits
// for it; sleeps 0.25 s a frame while paused. stopAnimation ends the thread.
class CCThreadedFastDirector : public CCDirector {
public:
    void startAnimation() override;
    void stopAnimation() override;
    bool isAnimating() const override;
    void setAnimationInterval(double seconds) override;

protected:
    ~CCThreadedFastDirector() override;

private:
    struct FrameThread;
    std::shared_ptr<FrameThread> thread_;  // shared with the frame thread
};
