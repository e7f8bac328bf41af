/*
 * Checks that EventPump turns SDL mouse, finger, wheel, window and quit events into touch phases,
 * wheel turns and application callbacks, with positions mapped into the view of a landscape-left
 * picture. Recorder and a local wheel recorder act as the receivers and log every delivery as Call
 * or Turn records. The helper functions build zeroed SDL_Event values with just the fields each
 * case sets. Each test builds a pump, installs receivers or callbacks, feeds events through
 * handleEvent in order and then checks the logs and the pump's counters. The run-loop test instead
 * pushes real events to an offscreen SDL window and lets attach drive the pump.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/uikit/EventPump.h"

namespace {

using uikit::EventPump;
using uikit::UITouch;
using uikit::UITouchPhase;

// One record per touch per receiver call: the call's phase, the touch, its current and previous
// view points, the size of the call's set, the count of all the event's touches, and the event
// time in seconds.
struct Call {
    UITouchPhase phase;
    ns::Ref<UITouch> touch;
    uikit::ViewPoint location, previous;
    std::size_t setSize, allTouches;
    double timestamp;
};

// Receiver that logs each delivery; the four overrides differ only in the phase they hand to note.
class Recorder : public uikit::TouchReceiver {
public:
    void touchesBegan(const uikit::TouchSet& t, uikit::UIEvent* e) override { note(UITouchPhase::Began, t, e); }
    void touchesMoved(const uikit::TouchSet& t, uikit::UIEvent* e) override { note(UITouchPhase::Moved, t, e); }
    void touchesEnded(const uikit::TouchSet& t, uikit::UIEvent* e) override { note(UITouchPhase::Ended, t, e); }
    void touchesCancelled(const uikit::TouchSet& t, uikit::UIEvent* e) override {
        note(UITouchPhase::Cancelled, t, e);
    }
    std::vector<Call> calls;

private:
    // Writes one Call for every touch in the set, so a cancel of two fingers in a single call
    // yields two Calls, each with setSize 2. It also expects each touch to already carry the phase
    // of the callback it arrives in.
    void note(UITouchPhase phase, const uikit::TouchSet& t, uikit::UIEvent* e) {
        for (UITouch* touch : t) {
            EXPECT_EQ(touch->phase(), phase);
            calls.push_back({phase, touch, touch->locationInView(), touch->previousLocationInView(), t.size(),
                             e->allTouches().size(), e->timestamp()});
        }
    }
};

// Mouse button event at window pixel (x, y). clicks becomes the touch's tap count, and which may
// be SDL_TOUCH_MOUSEID to mark a press SDL made from a touch.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 ms, Uint8 clicks = 1, Uint8 button = SDL_BUTTON_LEFT,
                      Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.timestamp = ms;
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.which = which;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 ms, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = ms;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    return e;
}

// Finger event of touch device 1; x and y are fractions of the window, so 0.5, 0.5 is its centre.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, Uint32 ms) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.timestamp = ms;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// A wheel turned at a window position: whole steps and SDL's precise ones.
SDL_Event wheel(int x, int y, int steps, float precise, Uint32 ms, bool horizontal = false, Uint32 which = 0) {
    // e{} zeroes every field, so the axis not chosen by horizontal keeps zero steps and a zero
    // precise amount.
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.timestamp = ms;
    e.wheel.which = which;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    (horizontal ? e.wheel.x : e.wheel.y) = steps;
    (horizontal ? e.wheel.preciseX : e.wheel.preciseY) = precise;
    return e;
}

// windowID defaults to 0; a pump never given setWindowID still acts on size and focus events
// carrying it, which WindowAndApplicationEvents relies on.
SDL_Event windowEvent(Uint8 which, int data1 = 0, int data2 = 0, Uint32 windowID = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.windowID = windowID;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

TEST(UIKitEventPump, MouseIsOneTouchFromPressToRelease) {
    EventPump pump;  // 1024 x 768 window, landscape left
    Recorder rec;
    pump.setTouchReceiver(&rec);
    pump.handleEvent(mouseMotion(5, 5, 10));  // no button: nothing
    // Window (1000, 100) maps to view (768 - 100, 1000) = (668, 1000): landscape left turns window
    // y into view x counted back from 768, and window x into view y. The stamp of 1000 ms becomes
    // 1.0 s.
    pump.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 1000, 100, 1000, 2));
    pump.handleEvent(mouseMotion(1000, 110, 1016));
    pump.handleEvent(mouseMotion(1000, 110, 1020));  // same place: no move
    pump.handleEvent(mouseMotion(1100, -20, 1032));  // off the picture: clamped to its edge
    pump.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 1100, -20, 1050));
    pump.handleEvent(mouseMotion(10, 10, 1060));  // after the release: nothing
    EXPECT_EQ(pump.activeTouchCount(), 0u);

    // Began, two Moves and Ended. The motion before the press, the one after the release and the
    // one at 1020 that repeats the point at 1016 add nothing.
    ASSERT_EQ(rec.calls.size(), 4u);
    UITouch* touch = rec.calls[0].touch.get();
    for (const Call& c : rec.calls) {
        EXPECT_EQ(c.touch.get(), touch);  // the same object throughout
        EXPECT_EQ(c.setSize, 1u);
        EXPECT_EQ(c.allTouches, 1u);
    }
    EXPECT_EQ(rec.calls[0].phase, UITouchPhase::Began);
    EXPECT_EQ(rec.calls[0].location, (uikit::ViewPoint{668, 1000}));
    EXPECT_DOUBLE_EQ(rec.calls[0].timestamp, 1.0);
    EXPECT_EQ(rec.calls[1].phase, UITouchPhase::Moved);
    EXPECT_EQ(rec.calls[1].location, (uikit::ViewPoint{658, 1000}));
    EXPECT_EQ(rec.calls[1].previous, (uikit::ViewPoint{668, 1000}));
    EXPECT_EQ(rec.calls[2].phase, UITouchPhase::Moved);
    // (1100, -20) gives x = 768 + 20 = 788 and y = 1100; each is clamped to the 768 x 1024 view,
    // giving (768, 1024).
    EXPECT_EQ(rec.calls[2].location, (uikit::ViewPoint{768, 1024}));
    EXPECT_EQ(rec.calls[3].phase, UITouchPhase::Ended);
    EXPECT_EQ(touch->phase(), UITouchPhase::Ended);
    // The press's clicks value of 2 becomes the tap count, and the touch's time is the release's
    // 1050 ms.
    EXPECT_EQ(touch->tapCount(), 2);
    EXPECT_DOUBLE_EQ(touch->timestamp(), 1.05);
}

TEST(UIKitEventPump, PressesOnTheBarsAndOtherButtonsBeginNothing) {
    // In a 1280 x 768 window the 1024-wide picture leaves bars of 128 on each side, so x = 50 lies
    // on the left bar.
    EventPump pump({}, 1280, 768);
    Recorder rec;
    pump.setTouchReceiver(&rec);
    pump.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 50, 300, 0));  // left bar
    // No touch began, so the motion and release that follow have nothing to move or end, even
    // inside the picture.
    pump.handleEvent(mouseMotion(600, 300, 10));
    pump.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 600, 300, 20));
    pump.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 600, 300, 30, 1, SDL_BUTTON_RIGHT));
    pump.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 600, 300, 40, 1, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(pump.activeTouchCount(), 0u);
}

TEST(UIKitEventPump, FingersAreSeparateTouches) {
    EventPump pump;
    Recorder rec;
    pump.setTouchReceiver(&rec);
    pump.handleEvent(finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f, 100));
    pump.handleEvent(finger(SDL_FINGERDOWN, 8, 0.25f, 0.25f, 110));
    pump.handleEvent(finger(SDL_FINGERMOTION, 7, 0.5f, 0.75f, 120));
    ASSERT_EQ(rec.calls.size(), 3u);
    UITouch* first = rec.calls[0].touch.get();
    UITouch* second = rec.calls[1].touch.get();
    EXPECT_NE(first, second);
    // (0.5, 0.5) is window pixel (512, 384), so view (768 - 384, 512); (0.25, 0.25) is (256, 192),
    // so view (576, 256).
    EXPECT_EQ(rec.calls[0].location, (uikit::ViewPoint{384, 512}));
    EXPECT_EQ(rec.calls[1].location, (uikit::ViewPoint{576, 256}));
    EXPECT_EQ(rec.calls[1].allTouches, 2u);
    EXPECT_EQ(rec.calls[2].touch.get(), first);
    EXPECT_EQ(second->phase(), UITouchPhase::Stationary);  // the other finger kept still

    // Losing the focus cancels both; later events of those fingers do nothing.
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // A single cancel call carries both touches, and note records it as two Calls.
    ASSERT_EQ(rec.calls.size(), 5u);
    EXPECT_EQ(rec.calls[3].phase, UITouchPhase::Cancelled);
    EXPECT_EQ(rec.calls[3].setSize, 2u);
    EXPECT_EQ(first->phase(), UITouchPhase::Cancelled);
    EXPECT_EQ(second->phase(), UITouchPhase::Cancelled);
    pump.handleEvent(finger(SDL_FINGERUP, 7, 0.5f, 0.75f, 130));
    // Finger 7's touch was dropped by the cancel, so its lift neither ends nor begins anything.
    EXPECT_EQ(rec.calls.size(), 5u);
    EXPECT_EQ(pump.activeTouchCount(), 0u);
}

TEST(UIKitEventPump, WindowAndApplicationEvents) {
    EventPump pump;
    Recorder rec;
    pump.setTouchReceiver(&rec);
    std::vector<std::string> seen;
    pump.callbacks().onQuit = [&] { seen.push_back("quit"); };
    pump.callbacks().onBackground = [&] { seen.push_back("background"); };
    pump.callbacks().onForeground = [&] { seen.push_back("foreground"); };
    pump.callbacks().onResize = [&](int w, int h) { seen.push_back(std::to_string(w) + "x" + std::to_string(h)); };

    // After the resize the window is twice 1024 x 768, so (2000, 200) scales to (1000, 100) and
    // maps to the same (668, 1000) as in the first test.
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 2048, 1536));
    EXPECT_EQ(pump.windowWidth(), 2048);
    pump.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 2000, 200, 0));  // mapped with the new size
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].location, (uikit::ViewPoint{668, 1000}));

    // Minimizing goes to the background once: onBackground fires and the open mouse touch is
    // cancelled. HIDDEN then adds no second callback.
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_HIDDEN));  // already in the background
    EXPECT_TRUE(pump.isInBackground());
    EXPECT_EQ(rec.calls.back().phase, UITouchPhase::Cancelled);
    pump.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100, 0));  // no touches in the background
    EXPECT_EQ(pump.activeTouchCount(), 0u);
    // RESTORED brings the foreground back once and SHOWN adds nothing, so seen holds one entry for
    // each.
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_SHOWN));  // already in the foreground
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    pump.handleEvent(quit);
    EXPECT_EQ(seen, (std::vector<std::string>{"2048x1536", "background", "foreground", "quit"}));
}

// With a second (hidden) window SDL never sends SDL_QUIT for the game's
// window: its close request is the quit. Other windows' events are not the
// game's.
TEST(UIKitEventPump, ACloseRequestOfTheGamesWindowQuitsAndOtherWindowsAreIgnored) {
    constexpr Uint32 kGame = 7, kOther = 9;
    EventPump pump;
    std::vector<std::string> seen;
    pump.callbacks().onQuit = [&] { seen.push_back("quit"); };
    pump.callbacks().onBackground = [&] { seen.push_back("background"); };
    pump.callbacks().onResize = [&](int w, int h) { seen.push_back(std::to_string(w) + "x" + std::to_string(h)); };

    // Before the game's window is named nothing closes it.
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, kGame));
    EXPECT_TRUE(seen.empty());

    // From here on only kGame's events count: the close, hide, minimize and resize of kOther
    // change nothing, and the width stays at the default 1024.
    pump.setWindowID(kGame);
    for (Uint8 event : {Uint8(SDL_WINDOWEVENT_CLOSE), Uint8(SDL_WINDOWEVENT_HIDDEN), Uint8(SDL_WINDOWEVENT_MINIMIZED)})
        pump.handleEvent(windowEvent(event, 0, 0, kOther));
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1, 1, kOther));
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(pump.isInBackground());
    EXPECT_EQ(pump.windowWidth(), 1024);

    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600, kGame));
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, kGame));
    EXPECT_EQ(seen, (std::vector<std::string>{"800x600", "quit"}));
}

// A run loop drives the pump: what SDL holds already is handled at the start
// of the next pass, not at the next wake-up (SDL's offscreen driver has no
// descriptor, so here the pump also polls on a timer).
TEST(UIKitEventPump, ARunLoopHandlesWhatSDLHoldsBeforeItSleeps) {
    // The offscreen driver needs no display; if video still cannot start, the test is skipped
    // rather than failed.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video here: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("pump", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const Uint32 id = SDL_GetWindowID(window);
    ns::RunLoop loop;
    int quits = 0;
    {
        EventPump pump;
        pump.setWindowID(id);
        pump.callbacks().onQuit = [&] { ++quits; };
        // -1 means there is no descriptor to wait on, so attach relies on the loop timer to poll
        // SDL.
        EXPECT_EQ(EventPump::displayDescriptor(window), -1);
        EXPECT_EQ(pump.attach(loop, window), -1);
        SDL_Event close = windowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, id);
        // The close is already in SDL's queue before the loop runs. runOnce must handle it at the
        // start of the pass rather than sleep toward its limit of 30, hence the bound of 10.
        ASSERT_EQ(SDL_PushEvent(&close), 1);
        const double start = ns::monotonicNow();
        EXPECT_TRUE(loop.runOnce(30.0));
        EXPECT_LT(ns::monotonicNow() - start, 10.0) << "the pass slept with an event waiting";
        EXPECT_EQ(quits, 1);

        // Detached (or gone), the pump is out of the loop.
        pump.detach();
        ASSERT_EQ(SDL_PushEvent(&close), 1);
        EXPECT_FALSE(loop.runOnce(0.0));
        EXPECT_EQ(loop.timerCount(), 0u);
        // Attaching again and then letting the pump leave scope must also remove its timer, as the
        // check after the block confirms.
        pump.attach(loop, window);
    }
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_FALSE(loop.runOnce(0.0));
    EXPECT_EQ(quits, 1);
    // The close pushed after detach is still in SDL's queue, so it is flushed before the window
    // goes.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_DestroyWindow(window);
}

TEST(UIKitEventPump, TheWheelGoesToItsReceiverAtThePointersViewPoint) {
    struct Turn {
        uikit::ViewPoint location;
        double dx, dy, timestamp;
    };
    struct WheelRecorder : uikit::WheelReceiver {
        std::vector<Turn> turns;
        void scrollWheel(uikit::ViewPoint location, double dx, double dy, double timestamp) override {
            turns.push_back({location, dx, dy, timestamp});
        }
    } rec;
    EventPump pump({}, 1280, 768);  // bars of 128 on the left and right
    // With no receiver set, the turn is dropped rather than kept, so the cases below start from an
    // empty log.
    pump.handleEvent(wheel(1128, 100, -1, -1, 10));  // no receiver yet: dropped
    pump.setWheelReceiver(&rec);

    const struct {
        SDL_Event event;
        bool delivered;
        double dx, dy;
    } cases[] = {
        {wheel(1128, 100, -1, -1.0f, 1000), true, 0, 1},    // towards the user: towards the page's end
        {wheel(1128, 100, 2, 1.5f, 1016), true, 0, -1.5},   // smooth scrolling keeps its fractions
        {wheel(1128, 100, 3, 0, 1032), true, 0, -3},        // no precise values: the whole steps
        {wheel(1128, 100, 1, 1.0f, 1048, true), true, 1, 0},  // to the right
        {wheel(50, 300, -1, -1.0f, 1064), false, 0, 0},     // over the left bar
        {wheel(1128, 100, -1, -1.0f, 1080, false, SDL_TOUCH_MOUSEID), false, 0, 0},
        {wheel(1128, 100, 0, 0, 1096), false, 0, 0},        // no steps
    };
    // (1128, 100) is picture x 1128 - 128 = 1000 and view (768 - 100, 1000) = (668, 1000).
    // Vertical steps flip sign (-1 gives dy 1) and horizontal ones keep it. A non-zero precise
    // amount wins over whole steps. Bar, touch-mouse and zero-step turns deliver nothing.
    for (const auto& c : cases) {
        const std::size_t before = rec.turns.size();
        pump.handleEvent(c.event);
        SCOPED_TRACE(testing::Message() << "wheel at " << c.event.wheel.mouseX << "," << c.event.wheel.mouseY
                                        << " time " << c.event.wheel.timestamp);
        // Each case adds exactly one turn or none; this is asserted first so that a missing
        // delivery stops the case before its fields are read.
        ASSERT_EQ(rec.turns.size(), before + (c.delivered ? 1 : 0));
        if (!c.delivered) continue;
        const Turn& t = rec.turns.back();
        EXPECT_EQ(t.location, (uikit::ViewPoint{668, 1000}));  // landscape left, like a press there
        EXPECT_DOUBLE_EQ(t.dx, c.dx);
        EXPECT_DOUBLE_EQ(t.dy, c.dy);
        // As with touches, the event's milliseconds are divided by 1000.
        EXPECT_DOUBLE_EQ(t.timestamp, c.event.wheel.timestamp / 1000.0);
    }

    // Nothing while the window is in the background.
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    pump.handleEvent(wheel(1128, 100, -1, -1.0f, 2000));
    // Four of the seven cases were delivered, and the turn while minimized adds none.
    EXPECT_EQ(rec.turns.size(), 4u);
    pump.handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    pump.handleEvent(wheel(1128, 100, -1, -1.0f, 2016));
    EXPECT_EQ(rec.turns.size(), 5u);
    pump.setWheelReceiver(nullptr);
    pump.handleEvent(wheel(1128, 100, -1, -1.0f, 2032));
    EXPECT_EQ(rec.turns.size(), 5u);
}

}  // namespace
