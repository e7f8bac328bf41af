/*
 * Turns SDL events into touches, wheel scrolls, key actions and application callbacks, and lets a
 * run loop drive SDL's polling. handleEvent routes each event: the left mouse button and SDL's
 * fingers become begin/move/end calls keyed by their source, which map window positions to view
 * points through screen_ and hand the touch to dispatch, while wheel and key events go to
 * handleWheel and handleKey. touches_ and background_ tie these together: going to the background
 * cancels every touch down, and begin refuses new ones until the foreground returns. pumpEvents
 * drains SDL's queue and notes whether keys arrived, which the frame driver set up by attach uses
 * to poll briefly after a key. Whatever attach puts into a loop stays there until detach, which
 * the destructor also calls.
 */
#include "platform/uikit/EventPump.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <limits>

namespace uikit {
namespace {

// SDL's timestamps count milliseconds, so 1500 becomes 1.5 seconds, the unit every touch, wheel
// and cancel below is stamped with.
double seconds(const SDL_Event& e) { return double(e.common.timestamp) / 1000.0; }

// SDL's rate of old, where the display names no descriptor to wait on.
constexpr double kPollInterval = 1.0 / 120;
// How long after a key SDL is polled all the same: an input method (IBus)
// may send the typed text over its own connection, after the key's reply.
constexpr double kPollAfterKey = 0.25;

}  // namespace

EventPump::EventPump(eagl::DeviceScreen screen, int windowWidth, int windowHeight)
    : screen_(screen), windowWidth_(windowWidth), windowHeight_(windowHeight) {}

EventPump::~EventPump() { detach(); }

void EventPump::setWindowSize(int width, int height) {
    windowWidth_ = width;
    windowHeight_ = height;
}

void EventPump::handleEvent(const SDL_Event& e) {
    double t = seconds(e);
    switch (e.type) {
    case SDL_QUIT:
        if (callbacks_.onQuit) callbacks_.onQuit();
        break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND: goToBackground(t); break;
    case SDL_APP_DIDENTERFOREGROUND: comeToForeground(); break;
    case SDL_WINDOWEVENT:
        // With no window named yet (0) every window's events pass this check.
        if (windowID_ != 0 && e.window.windowID != windowID_) break;  // another window's
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // While no window is named, a close request calls nothing; only the named window's
            // close reaches onQuit.
            if (windowID_ != 0 && callbacks_.onQuit) callbacks_.onQuit();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The stored size changes before onResize runs, so the callback and every later
            // position are mapped with the new size.
            setWindowSize(e.window.data1, e.window.data2);
            if (callbacks_.onResize) callbacks_.onResize(e.window.data1, e.window.data2);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: goToBackground(t); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: comeToForeground(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: cancelAllTouches(t); break;
        default: break;
        }
        break;
    // Mouse events that SDL makes up from touch-screen fingers carry SDL_TOUCH_MOUSEID; skipping
    // them keeps a finger from being counted twice. Only the left button acts as a finger, and
    // SDL's click count becomes the tap count.
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            begin(kMouse, float(e.button.x), float(e.button.y), e.button.clicks, t);
        break;
    case SDL_MOUSEMOTION:
        // Motion passes whether or not a button is held; move ignores it while no mouse touch is
        // down.
        if (e.motion.which != SDL_TOUCH_MOUSEID) move(kMouse, float(e.motion.x), float(e.motion.y), t);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            end(kMouse, float(e.button.x), float(e.button.y), t);
        break;
    case SDL_MOUSEWHEEL: handleWheel(e.wheel, t); break;
    case SDL_TEXTINPUT:
        // Set even with no key receiver, so the polling after a key still starts.
        keyHandled_ = true;
        if (keyReceiver_ && e.text.text[0]) keyReceiver_->insertText(e.text.text);
        break;
    case SDL_KEYDOWN:
        keyHandled_ = true;
        handleKey(e.key);
        break;
    case SDL_KEYUP: keyHandled_ = true; break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        Key key{std::int64_t(e.tfinger.touchId), std::int64_t(e.tfinger.fingerId)};
        // SDL gives finger positions as fractions of the window, so x = 0.5 in a 1024-wide window
        // becomes 512.
        float wx = e.tfinger.x * float(windowWidth_), wy = e.tfinger.y * float(windowHeight_);
        if (e.type == SDL_FINGERDOWN) begin(key, wx, wy, 1, t);
        else if (e.type == SDL_FINGERMOTION) move(key, wx, wy, t);
        else end(key, wx, wy, t);
        break;
    }
    default: break;
    }
}

void EventPump::handleKey(const SDL_KeyboardEvent& key) {
    // With no key receiver, every key is dropped, paste included.
    if (!keyReceiver_) return;
    const SDL_Keycode code = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    if (code == SDLK_BACKSPACE) {
        keyReceiver_->deleteBackward();
    } else if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
        keyReceiver_->insertNewline();
    } else if (code == SDLK_ESCAPE) {
        keyReceiver_->cancelOperation();
    } else if ((code == SDLK_v && (mod & KMOD_CTRL)) || (code == SDLK_INSERT && (mod & KMOD_SHIFT))) {
        std::string text;
        // A clipboard function set through setClipboard wins; SDL's clipboard is read only when
        // video is up, since it needs that subsystem.
        if (clipboard_) {
            text = clipboard_();
        } else if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText()) {
            // SDL returns a string allocated for the caller, released with SDL_free once copied.
            char* raw = SDL_GetClipboardText();
            if (raw) text = raw;
            SDL_free(raw);
        }
        // An empty clipboard sends no paste at all.
        if (!text.empty()) keyReceiver_->paste(text);
    }
}

void EventPump::handleWheel(const SDL_MouseWheelEvent& wheel, double timestamp) {
    // A wheel in the background, with no receiver, or made up from touch input is dropped.
    if (!wheelReceiver_ || background_ || wheel.which == SDL_TOUCH_MOUSEID) return;
    // SDL counts y away from the user; events made without the precise
    // values (older sources) carry whole steps only.
    const double dx = wheel.preciseX != 0 ? double(wheel.preciseX) : double(wheel.x);
    // Older sources leave the precise values at zero, so the whole steps are used; y is negated,
    // so preciseY = 1.5 gives dy = -1.5.
    const double dy = -(wheel.preciseY != 0 ? double(wheel.preciseY) : double(wheel.y));
    // A sideways-only or empty event still needs one nonzero axis to be sent.
    if (dx == 0 && dy == 0) return;
    auto point = screen_.windowToView(float(wheel.mouseX), float(wheel.mouseY), windowWidth_, windowHeight_);
    if (!point) return;  // over a bar or outside the window
    wheelReceiver_->scrollWheel(*point, dx, dy, timestamp);
}

int EventPump::pumpEvents() {
    // Reset per drain so only keys from this drain extend the polling window.
    keyHandled_ = false;
    int count = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        handleEvent(e);
        ++count;
    }
    // With loop time 10.0, SDL is polled at 1/120 s until 10.25; without an attached loop nothing
    // is extended.
    if (keyHandled_ && loop_) pollAfterKeyUntil_ = loop_->now() + kPollAfterKey;
    return count;
}

// Returns -1 for a null window, a failed window-manager query, or any subsystem other than X11 and
// Wayland.
int EventPump::displayDescriptor(SDL_Window* window) {
    if (!window) return -1;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo requires the version field filled with SDL_VERSION before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
    switch (info.subsystem) {
    // ConnectionNumber is Xlib's macro for the display connection's file descriptor.
    case SDL_SYSWM_X11: return info.info.x11.display ? ConnectionNumber(info.info.x11.display) : -1;
    case SDL_SYSWM_WAYLAND: {
        // From the client library SDL itself is linked with (no link of our own).
        using GetFd = int (*)(struct wl_display*);
        // RTLD_DEFAULT searches the objects already loaded; a null result falls back to -1.
        auto getFd = reinterpret_cast<GetFd>(dlsym(RTLD_DEFAULT, "wl_display_get_fd"));
        return getFd && info.info.wl.display ? getFd(info.info.wl.display) : -1;
    }
    default: return -1;
    }
}

int EventPump::attach(ns::RunLoop& loop, SDL_Window* window) {
    // Detaching first keeps a second attach from leaving the old loop's sources and timer behind.
    detach();
    loop_ = &loop;
    // Whatever SDL or the display library holds already is handled before
    // the loop goes to sleep.
    sources_.push_back(loop.addPrepareHook([this] { return pumpEvents() > 0; }));
    const int fd = displayDescriptor(window);
    if (fd >= 0) {
        // The read source wakes the loop whenever the display connection has data, so no timer
        // runs in this mode.
        sources_.push_back(loop.addReadSource(fd, [this] { pumpEvents(); }));
        // For a moment after a key: polls, as without a descriptor.
        sources_.push_back(loop.addFrameDriver(
            [this] {
                // The first lambda gives the next time to run: inside the after-key window it is
                // one interval after the last poll (lastPoll_ 5.0 gives about 5.0083); outside it
                // infinity, so the driver stays idle.
                return loop_->now() < pollAfterKeyUntil_ ? lastPoll_ + kPollInterval
                                                         : std::numeric_limits<double>::infinity();
            },
            [this] {
                // Stamped before pumping so the next deadline is spaced one interval from this
                // poll's start.
                lastPoll_ = loop_->now();
                pumpEvents();
            }));
    } else {
        // Without a descriptor nothing can wake the loop on input, so this timer polls SDL at
        // kPollInterval instead.
        pollTimer_ = ns::Timer::timerWithInterval(
            kPollInterval, [this](ns::Timer*) { pumpEvents(); }, true);
        loop.addTimer(pollTimer_.get());
    }
    return fd;
}

void EventPump::detach() {
    // When not attached this does nothing, so a second detach or the destructor after one is a
    // no-op.
    if (!loop_) return;
    for (ns::RunLoop::SourceId id : sources_) loop_->removeSource(id);
    sources_.clear();
    if (pollTimer_) pollTimer_->invalidate();
    pollTimer_ = nullptr;
    // Cleared so a later attach does not start polling from an old deadline.
    pollAfterKeyUntil_ = 0;
    loop_ = nullptr;
}

void EventPump::begin(Key key, float wx, float wy, int tapCount, double timestamp) {
    // No touch begins in the background, and a second press from a source that already has a touch
    // down is ignored.
    if (background_ || touches_.count(key)) return;
    auto point = screen_.windowToView(wx, wy, windowWidth_, windowHeight_);
    if (!point) return;  // on a bar or outside the window
    auto touch = ns::adopt(ns::make<UITouch>());
    // A new touch has no earlier position, so previous equals location.
    touch->location_ = touch->previous_ = *point;
    // A click count of zero or less still counts as one tap.
    touch->tapCount_ = tapCount > 0 ? tapCount : 1;
    touches_[key] = touch;
    dispatch(UITouchPhase::Began, touch, timestamp);
}

void EventPump::move(Key key, float wx, float wy, double timestamp) {
    auto it = touches_.find(key);
    if (it == touches_.end()) return;
    auto point = screen_.windowToView(wx, wy, windowWidth_, windowHeight_, true);
    // A position that maps to nothing or has not changed sends no Moved.
    if (!point || *point == it->second->location_) return;
    ns::Ref<UITouch> touch = it->second;
    touch->previous_ = touch->location_;
    touch->location_ = *point;
    dispatch(UITouchPhase::Moved, touch, timestamp);
}

void EventPump::end(Key key, float wx, float wy, double timestamp) {
    auto it = touches_.find(key);
    if (it == touches_.end()) return;
    ns::Ref<UITouch> touch = it->second;
    auto point = screen_.windowToView(wx, wy, windowWidth_, windowHeight_, true);
    // The location changes only for a new valid point, but Ended is dispatched in every case, so a
    // release off the picture still ends the touch.
    if (point && !(*point == touch->location_)) {
        touch->previous_ = touch->location_;
        touch->location_ = *point;
    }
    dispatch(UITouchPhase::Ended, touch, timestamp);
}

void EventPump::cancelAllTouches(double timestamp) {
    // With no touches down no event is sent at all.
    if (touches_.empty()) return;
    auto event = ns::adopt(ns::make<UIEvent>());
    event->timestamp_ = timestamp;
    TouchSet set;
    for (auto& [key, touch] : touches_) {
        touch->phase_ = UITouchPhase::Cancelled;
        touch->timestamp_ = timestamp;
        event->add(touch);
        set.push_back(touch.get());
    }
    // The map is cleared before the receiver runs, so activeTouchCount reads 0 inside
    // touchesCancelled.
    touches_.clear();
    if (receiver_) receiver_->touchesCancelled(set, event);
}

// Sets the phase, notes the other touches as stationary, calls the receiver
// and forgets a touch that ended.
void EventPump::dispatch(UITouchPhase phase, UITouch* touchPtr, double timestamp) {
    ns::Ref<UITouch> touch(touchPtr);
    auto event = ns::adopt(ns::make<UIEvent>());
    event->timestamp_ = timestamp;
    // Every touch down goes into the event, this one too: begin already stored a new touch, so a
    // Began event lists it alongside the Stationary others.
    for (auto& [key, other] : touches_) {
        if (other.get() != touchPtr) other->phase_ = UITouchPhase::Stationary;
        event->add(other);
    }
    touch->phase_ = phase;
    touch->timestamp_ = timestamp;
    // An ended touch leaves the map before the receiver is called; it is found by pointer, because
    // dispatch is not given the key.
    if (phase == UITouchPhase::Ended) {
        for (auto it = touches_.begin(); it != touches_.end(); ++it)
            if (it->second.get() == touchPtr) {
                touches_.erase(it);
                break;
            }
    }
    if (!receiver_) return;
    // The set carries only the touch whose phase changed; the event carries all of them.
    TouchSet set{touchPtr};
    switch (phase) {
    case UITouchPhase::Began: receiver_->touchesBegan(set, event); break;
    case UITouchPhase::Moved: receiver_->touchesMoved(set, event); break;
    case UITouchPhase::Ended: receiver_->touchesEnded(set, event); break;
    case UITouchPhase::Cancelled: receiver_->touchesCancelled(set, event); break;
    // Stationary is never passed in by this file's callers and calls nothing.
    case UITouchPhase::Stationary: break;
    }
}

void EventPump::goToBackground(double timestamp) {
    // Both SDL background events and minimising arrive here; the flag makes only the first cancel
    // touches and call onBackground.
    if (background_) return;
    cancelAllTouches(timestamp);
    background_ = true;
    if (callbacks_.onBackground) callbacks_.onBackground();
}

void EventPump::comeToForeground() {
    // Restoring and showing both arrive here; only a real change calls onForeground.
    if (!background_) return;
    background_ = false;
    if (callbacks_.onForeground) callbacks_.onForeground();
}

}  // namespace uikit
