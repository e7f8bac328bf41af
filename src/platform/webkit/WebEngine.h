// A page and its load events: the engine under the web view.
//
// Engine::create() gives the WebKitGTK engine (GtkWebEngine.h); logic tests
// use FakeWebEngine (scripted) behind the same interface.
//
// What callers can rely on (both engines):
//  - every delegate call arrives on the main thread from the run loop, never
//    from inside a load call or a script evaluation, in the order the page
//    produced them;
//  - shouldStartLoad sees every navigation (own loads, links, script
//    navigations, server redirects, frames), in order; a refused one gives
//    no start and no failure (a refused redirect ends the load it belongs to
//    with WebKitErrorDomain 102);
//  - each didStartLoad is followed by exactly one didFinishLoad or
//    didFailLoad; the page's onload handlers have run before didFinishLoad;
//  - "portalis+sdk:" and "adwisp:" URLs never load;
//  - setDelegate(nullptr) (or destroying the engine) stops every call,
//    including those already on their way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/webkit/WebTypes.h"

namespace web {

class EngineDelegate {
public:
    virtual ~EngineDelegate() = default;
    virtual bool shouldStartLoad(const Request& request, NavigationType type) { return true; }
    virtual void didStartLoad() {}
    virtual void didFinishLoad() {}
    virtual void didFailLoad(const Error& error) {}
    // The page was painted again; the next updateFrame() takes its picture.
    // Paints are told once per pass of the run loop at most.
    virtual void pageChanged() {}
};

class Engine {
public:
    // The WebKitGTK engine. Without a display it still exists: every load
    // fails at once (URLErrorCannotLoadFromNetwork) and scripts give "".
    static std::unique_ptr<Engine> create();

    virtual ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Not owned; cleared by its owner before it goes.
    void setDelegate(EngineDelegate* delegate) { delegate_ = delegate; }
    EngineDelegate* delegate() const { return delegate_; }

    virtual void loadRequest(const Request& request) = 0;
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    // Runs the script in the page and gives its value as text: "" for
    // undefined, null, a thrown error, or no answer within about two
    // seconds (the wait iterates GLib only; run-loop work waits).
    virtual std::string evaluateScript(const std::string& script) = 0;

    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    // The page's address ("" before the first load) and title.
    virtual std::string url() const = 0;
    virtual std::string title() const = 0;

    virtual void setScalesPageToFit(bool fit) = 0;
    virtual bool scalesPageToFit() const = 0;
    // A transparent page shows what is behind the view where it draws nothing.
    virtual void setTransparent(bool transparent) = 0;
    virtual bool isTransparent() const = 0;

    // The page's size in pixels (the view's size in points).
    virtual void setSize(int width, int height) = 0;

    // Takes a new picture of the page when it has changed since the last one
    // and at least 1/30 s has passed; true when frame() is new: a picture
    // that shows the same as the last one (a change nobody can see) leaves
    // frame() and its serial as they were.
    virtual bool updateFrame() = 0;
    virtual const Frame& frame() const = 0;
    // The page changed since the last picture (updateFrame() said no because
    // the last one is younger than 1/30 s): ask again soon.
    virtual bool pictureOutdated() const = 0;
    // Pictures taken so far (also those that showed nothing new).
    virtual std::uint64_t snapshotCount() const = 0;

    // Input, in page coordinates.
    virtual void mouseMove(double x, double y, unsigned modifiers = 0) = 0;
    virtual void mouseDown(double x, double y, MouseButton button = MouseButton::Left, unsigned modifiers = 0) = 0;
    virtual void mouseUp(double x, double y, MouseButton button = MouseButton::Left, unsigned modifiers = 0) = 0;
    // Wheel steps: positive dy scrolls the page content up (towards its end).
    virtual void wheel(double x, double y, double dx, double dy, unsigned modifiers = 0) = 0;
    // A key without text (Key::Character: `character`, with modifiers, as
    // for shortcuts).
    virtual void keyDown(Key key, char32_t character = 0, unsigned modifiers = 0) = 0;
    virtual void keyUp(Key key, char32_t character = 0, unsigned modifiers = 0) = 0;
    // Typed text (UTF-8), as key presses of its characters.
    virtual void insertText(const std::string& utf8) = 0;

protected:
    Engine();
    // Delivers `call` to the delegate from the main run loop, unless the
    // delegate was cleared or the engine destroyed by then.
    void post(std::function<void(EngineDelegate&)> call);
    // A token that is gone once the engine is.
    std::weak_ptr<int> lifeToken() const { return alive_; }

private:
    EngineDelegate* delegate_ = nullptr;  // not retained
    std::shared_ptr<int> alive_;
};

}  // namespace web
