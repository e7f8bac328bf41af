// The desktop window's input: SDL events -> touches and application events.
//
// The window shows the device turned to landscape and letterboxed
// (eagl::DeviceScreen); window positions are mapped to view points with
// DeviceScreen::windowToView. The left mouse button is one finger: pressed on
// the picture it begins a touch, dragging moves it (clamped to the picture's
// edge when the pointer leaves it), releasing ends it. SDL's touch-screen
// fingers are touches of their own, several at once; the mouse events SDL
// makes up from them are ignored. While one touch moves, the others that are
// down are Stationary. Presses on the bars begin nothing.
//
// The mouse wheel goes to the wheel receiver with the pointer's view point
// (SDL gives it with the event); a wheel turned over the bars, in the
// background or with no receiver is dropped. The steps keep SDL's own sign
// for the direction the user chose (a "flipped" wheel is not turned back),
// with dy counted towards the content's end.
//
// Keys go to the key receiver: SDL's text input as typed text, Backspace,
// Return (and the keypad's Enter), Escape, and Ctrl+V / Shift+Insert as one
// paste of the clipboard's text.
//
// Application events: SDL_QUIT and a close request of the game's window
// (its title bar's close button, Alt+F4, the window manager's close) ->
// onQuit; minimising the window (or the system's background event) ->
// onBackground, restoring it -> onForeground, each once per change; a new
// window size -> onResize. Once the game's window is named (setWindowID),
// events of other windows (the hidden window of the texture loader's
// context) are ignored. Going to the background or losing the keyboard
// focus cancels the touches that are down (their release would never
// arrive).
//
// handleEvent() takes SDL_Event structures and needs no SDL initialisation,
// so tests feed it made-up events; pumpEvents() polls SDL's queue (the video
// subsystem must be up).
//
// attach() lets a run loop drive the pump without waking when nothing
// happens: the display connection's descriptor (X11 or Wayland) is a read
// source, and every pass of the loop first hands out what SDL or the
// display library has already read in (a window-size change or a buffer
// swap reads events ahead), so nothing waits for the next wake-up. Where
// SDL names no descriptor (its offscreen and dummy drivers) a 1/120 s
// timer polls instead. After a key, SDL is polled at that rate for a
// moment as well: an input method's text can come over its own connection.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/eagl/Screen.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UITouch.h"

namespace uikit {

struct AppCallbacks {
    std::function<void()> onQuit;  // SDL_QUIT, or the game's window was asked to close
    std::function<void()> onBackground;
    std::function<void()> onForeground;
    std::function<void(int width, int height)> onResize;  // window size in window units
};

class EventPump {
public:
    explicit EventPump(eagl::DeviceScreen screen = {}, int windowWidth = 1024, int windowHeight = 768);
    ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // The game's window (SDL_GetWindowID); 0 (the start) takes window
    // events of any window but a close request of none.
    void setWindowID(std::uint32_t id) { windowID_ = id; }
    std::uint32_t windowID() const { return windowID_; }
    void setScreen(const eagl::DeviceScreen& screen) { screen_ = screen; }
    const eagl::DeviceScreen& screen() const { return screen_; }
    // The window size in the units of the events' positions (SDL's window
    // coordinates, SDL_GetWindowSize).
    void setWindowSize(int width, int height);
    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }

    // The view that gets the touches; not retained. Null drops them.
    void setTouchReceiver(TouchReceiver* receiver) { receiver_ = receiver; }
    // What gets the mouse wheel; not retained. Null drops it.
    void setWheelReceiver(WheelReceiver* receiver) { wheelReceiver_ = receiver; }
    // What gets the keys; not retained. Null drops them.
    void setKeyReceiver(KeyReceiver* receiver) { keyReceiver_ = receiver; }
    // Where a paste reads its text (SDL's clipboard by default, which needs
    // the video subsystem).
    void setClipboard(std::function<std::string()> clipboard) { clipboard_ = std::move(clipboard); }
    AppCallbacks& callbacks() { return callbacks_; }

    void handleEvent(const SDL_Event& event);
    // Handles every event in SDL's queue; returns how many there were.
    int pumpEvents();

    // Drives the pump from `loop` (its own thread, SDL's video up) until
    // detach() or the pump's end. `window`: the window whose display
    // connection is watched. Returns the display's descriptor, or -1 when
    // the pump polls on a timer instead.
    int attach(ns::RunLoop& loop, SDL_Window* window);
    void detach();
    // The display connection's descriptor of the window (-1: SDL names none).
    static int displayDescriptor(SDL_Window* window);

    // Cancels every touch that is down (timestamp in seconds).
    void cancelAllTouches(double timestamp);
    std::size_t activeTouchCount() const { return touches_.size(); }
    bool isInBackground() const { return background_; }

private:
    // A touch's source: the mouse, or a touch device's finger.
    using Key = std::pair<std::int64_t, std::int64_t>;
    static constexpr Key kMouse{-1, -1};

    void begin(Key key, float wx, float wy, int tapCount, double timestamp);
    void move(Key key, float wx, float wy, double timestamp);
    void end(Key key, float wx, float wy, double timestamp);
    void dispatch(UITouchPhase phase, UITouch* touch, double timestamp);
    void goToBackground(double timestamp);
    void comeToForeground();

    eagl::DeviceScreen screen_;
    int windowWidth_;
    int windowHeight_;
    void handleKey(const SDL_KeyboardEvent& key);
    void handleWheel(const SDL_MouseWheelEvent& wheel, double timestamp);

    TouchReceiver* receiver_ = nullptr;  // not retained
    KeyReceiver* keyReceiver_ = nullptr;  // not retained
    WheelReceiver* wheelReceiver_ = nullptr;  // not retained
    std::function<std::string()> clipboard_;
    AppCallbacks callbacks_;
    std::map<Key, ns::Ref<UITouch>> touches_;  // the touches that are down, by source
    bool background_ = false;
    std::uint32_t windowID_ = 0;
    bool keyHandled_ = false;  // a key or typed text since pumpEvents() began

    // attach(): the loop and what the pump put into it.
    ns::RunLoop* loop_ = nullptr;  // not retained
    std::vector<ns::RunLoop::SourceId> sources_;
    ns::Ref<ns::Timer> pollTimer_;  // without a descriptor
    double pollAfterKeyUntil_ = 0;  // loop time; polls at 1/120 s until then
    double lastPoll_ = 0;
};

}  // namespace uikit
