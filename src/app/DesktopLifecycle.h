// The desktop's window events as the application's life cycle, each
// application event once per change of state:
//
//   focus lost / back        resign active / become active
//   minimised / restored     resign active, enter background /
//                            enter foreground, become active
//   the game's window asked  resign active, enter background, terminate
//   to close, SIGTERM,       (as when the user leaves and the system ends
//   SIGINT                   the program, so a running game is stored)
//
// Memory warnings and clock changes have no desktop event; they are passed
// on as they come (test hooks).
#pragma once

namespace uikit {
class UIApplication;
}

class DesktopLifecycle {
public:
    // Starts after launch: active, in the foreground.
    explicit DesktopLifecycle(uikit::UIApplication* application) : app_(application) {}

    void focusLost();
    void focusGained();
    void minimised();
    void restored();
    // Ends the program's life cycle; later events do nothing.
    void close();
    void memoryWarning();
    void timeChange();

    bool isActive() const { return active_; }
    bool isInBackground() const { return background_; }
    bool isTerminated() const { return terminated_; }

private:
    uikit::UIApplication* app_;  // not retained
    bool active_ = true;
    bool background_ = false;
    bool terminated_ = false;
};

// Runs the application with the delegate class registered under the name: a
// desktop window fitted to the display (title bar included), its input, the
// life cycle above, the main run loop (asleep while nothing happens) until
// the window is asked to close or the process to end. 0, or 1 when there is
// no display or no such delegate.
int runDesktopApplication(int argc, char** argv, const char* delegateClassName);
