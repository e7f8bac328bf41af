// UIWebView: a web page as a view of the UIKit tree.
//
//   auto page = ns::adopt(ns::make<uikit::UIWebView>(CGRectMake(0, 0, 480, 320)));
//   page->setDelegate(this);                    // not retained; clear it before going
//   page->loadRequest({.url = "https://example.com/"});
//   std::string v = page->stringByEvaluatingJavaScriptFromString("document.title");
//
// The page lives in a web::Engine (WebKitGTK, or the engine the tests put in
// place with setEngineFactory) the size of the view's bounds in points,
// made when the view first needs a page: its first load, script or
// engine() call. Until then the view costs no engine, no GTK and no web
// process; it draws its background and answers as an empty page. The
// view draws the engine's latest picture as a texture: a new picture is
// taken when the page changed and the view is on screen (at most 30 a
// second), none while the page is idle or the view hidden, transparent or
// off the window; a frame is asked for only when the picture differs from
// the last one (a change nobody can see, such as an animation under
// another element, draws nothing), and the texture is uploaded only then.
//
// releasePage() ends the page when its screen closes: the engine goes, and
// with the last engine the web processes; the next load starts a new page.
//
// Input goes through the view's transform: touches become the page's mouse
// (a press, drags, a release, at the touch's point in this view), the mouse
// wheel scrolls the page at the pointer's point in this view; a touch makes
// the view the first responder, so typed text, Backspace and Return reach
// the page's focused field.
//
// Transparency: a view that is not opaque and whose background colour is not
// fully opaque shows what lies behind it where the page draws nothing.
//
// The delegate hears of every navigation (and can refuse it), of each load's
// start, and of its one finish or failure, always from the run loop (see
// WebEngine.h). A view that goes clears its engine's delegate first: no call
// reaches anyone afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UIView.h"
#include "platform/webkit/WebEngine.h"

namespace uikit {

class UIWebView;

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(UIWebView* webView, const web::Request& request,
                                                   web::NavigationType type) {
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView* webView) {}
    virtual void webViewDidFinishLoad(UIWebView* webView) {}
    virtual void webViewDidFailLoadWithError(UIWebView* webView, const web::Error& error) {}
};

class UIWebView : public UIView, private web::EngineDelegate {
public:
    bool init();
    bool init(CGRect frame);

    // What makes the engine of each new view (empty: web::Engine::create()).
    using EngineFactory = std::function<std::unique_ptr<web::Engine>()>;
    static void setEngineFactory(EngineFactory factory);

    UIWebViewDelegate* delegate() const { return delegate_; }
    // Not retained.
    void setDelegate(UIWebViewDelegate* delegate) { delegate_ = delegate; }

    void loadRequest(const web::Request& request);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // The value of the script as text ("" for undefined, null, an error or
    // no answer within about two seconds, and after releasePage() until the
    // next load).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    void goBack() {
        if (engine_) engine_->goBack();
    }
    void goForward() {
        if (engine_) engine_->goForward();
    }
    // After releasePage(): loads the last request (or HTML) again.
    void reload();
    void stopLoading() {
        if (engine_) engine_->stopLoading();
    }
    bool canGoBack() const { return engine_ && engine_->canGoBack(); }
    bool canGoForward() const { return engine_ && engine_->canGoForward(); }
    bool isLoading() const { return engine_ && engine_->isLoading(); }
    // The request of the last load asked for.
    const web::Request& request() const { return request_; }
    // The page's address now ("" before the first load) and its title.
    std::string url() const { return engine_ ? engine_->url() : std::string(); }
    std::string title() const { return engine_ ? engine_->title() : std::string(); }

    bool scalesPageToFit() const { return fit_; }
    void setScalesPageToFit(bool fit);

    // The engine, made now when the view has none yet.
    web::Engine& engine();
    // Whether the engine exists (no page was needed so far, or it was released).
    bool hasEngine() const { return engine_ != nullptr; }

    // Ends the page: the engine, its picture and texture go (the page's
    // process with the engine, WebKit's network process with the last
    // engine of the program). The delegate hears nothing more of that page.
    // The view then answers as an empty page until its next load, which
    // starts a new page; reload() loads the last request again.
    void releasePage();
    // Released, and nothing loaded since.
    bool pageReleased() const { return released_; }

    void setFrame(CGRect frame) override;
    void setBounds(CGRect bounds) override;
    void setHidden(bool hidden) override;
    void didMoveToWindow() override;
    void drawContent(UIRenderer& renderer) override;

    bool canBecomeFirstResponder() const override { return true; }
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;
    void scrollWheel(CGPoint location, double dx, double dy) override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void insertNewline() override;

    // Pictures uploaded as textures so far (tests, benchmarks).
    std::uint64_t textureUploads() const { return uploads_; }

protected:
    ~UIWebView() override;

private:
    bool shouldStartLoad(const web::Request& request, web::NavigationType type) override;
    void didStartLoad() override;
    void didFinishLoad() override;
    void didFailLoad(const web::Error& error) override;
    void pageChanged() override;

    // Makes the engine on first use; null when its maker gave none.
    web::Engine* ensureEngine();
    void sizeEngine();
    // In a window and neither hidden nor transparent, nor any view above it.
    bool onScreen() const;
    // Takes a picture of a changed page now (or when the next may be taken)
    // while the view is on screen; a frame only when the picture is new.
    void takePicture();
    void askForPicture(double delay);
    void pictureDue();
    UITouch* trackedTouch(const TouchSet& touches) const;

    EngineFactory factory_;  // the maker in force when the view was made
    std::unique_ptr<web::Engine> engine_;
    bool engineFailed_ = false;  // the maker gave no engine: not asked again
    bool fit_ = false;
    UIWebViewDelegate* delegate_ = nullptr;  // not retained
    web::Request request_;
    std::optional<std::string> html_;  // the last load's HTML, when it was one
    bool released_ = false;
    UITexture texture_;
    std::uint64_t uploadedSerial_ = 0;
    std::uint64_t uploads_ = 0;
    bool pictureAsked_ = false;  // a picture is due when the interval has passed
    UITouch* touch_ = nullptr;  // the touch that drives the mouse (not retained; the application holds it)
};

}  // namespace uikit
