/*
 * Wraps a web::Engine that is made lazily, so a view can show a page. Loads, scripts and input go
 * to the engine once it exists, and its load events go to the delegate. The engine comes from
 * ensureEngine on the first load, script or engine() call, using the maker captured at init.
 * Pictures are pulled by takePicture when the engine reports a paint, and by drawContent. A single
 * delayed pictureDue on the main run loop throttles them, guarded by pictureAsked_. releasePage
 * drops the engine and texture but keeps request_ and html_, so reload can load the page again.
 */
#include "platform/webkit/UIWebView.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"

namespace uikit {

namespace {

// Shared by all views; empty until setEngineFactory is called.
UIWebView::EngineFactory& engineFactory() {
    static UIWebView::EngineFactory factory;
    return factory;
}

constexpr double kPictureInterval = 1.0 / 30;

}  // namespace

// Affects only views initialised afterwards, since init copies it.
void UIWebView::setEngineFactory(EngineFactory factory) { engineFactory() = std::move(factory); }

bool UIWebView::init() { return init(CGRectZero); }

bool UIWebView::init(CGRect frame) {
    if (!UIView::init(frame)) return false;
    factory_ = engineFactory();
    setBackgroundColor(UIColor::whiteColor());
    return true;
}

web::Engine* UIWebView::ensureEngine() {
    // Once the maker has failed, every call returns null without asking again; after releasePage
    // engine_ is null and engineFailed_ false, so a new engine is made.
    if (engine_ || engineFailed_) return engine_.get();
    released_ = false;
    // An empty maker falls back to Engine::create().
    engine_ = factory_ ? factory_() : web::Engine::create();
    if (!engine_) {
        engineFailed_ = true;
        ns::Log("Web view: no page engine; pages will not load");
        return nullptr;
    }
    engine_->setDelegate(this);
    engine_->setScalesPageToFit(fit_);
    // Runs after engine_ is set, because sizeEngine does nothing without an engine.
    sizeEngine();
    return engine_.get();
}

web::Engine& UIWebView::engine() {
    web::Engine* e = ensureEngine();
    NS_ASSERT(e, "The web view has no page engine");
    return *e;
}

void UIWebView::setScalesPageToFit(bool fit) {
    fit_ = fit;
    // Without an engine the value is only stored; ensureEngine applies it later.
    if (engine_) engine_->setScalesPageToFit(fit);
}

UIWebView::~UIWebView() {
    // Drops a pending pictureDue, so the run loop never calls a destroyed view.
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    if (engine_) {
        // The delegate is cleared first; Engine::post checks it at delivery, so calls already
        // posted are dropped too.
        engine_->setDelegate(nullptr);
        engine_->stopLoading();
    }
}

void UIWebView::releasePage() {
    if (!engine_) return;
    ns::RunLoop::main().cancelPreviousPerformRequests(this, NS_SEL(UIWebView::pictureDue));
    pictureAsked_ = false;
    // No call of the old page reaches anyone, those already posted included.
    std::unique_ptr<web::Engine> engine = std::move(engine_);
    engine->setDelegate(nullptr);
    engine->stopLoading();
    engine.reset();
    released_ = true;
    // Forgetting the texture and serial makes the next engine's first picture upload even if its
    // serial equals an old one.
    texture_.reset();
    uploadedSerial_ = 0;
    setNeedsDisplay();
}

void UIWebView::loadRequest(const web::Request& request) {
    request_ = request;
    // A URL load forgets earlier HTML, so reload replays the request.
    html_.reset();
    if (web::Engine* e = ensureEngine()) e->loadRequest(request);
}

void UIWebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    web::Request request;
    request.url = baseURL;
    // Copied before the assignments below, which would overwrite html or baseURL if they refer to
    // html_ or request_.url.
    std::string text = html;  // the arguments may be this view's own
    request_ = std::move(request);
    html_ = std::move(text);
    if (web::Engine* e = ensureEngine()) e->loadHTMLString(*html_, request_.url);
}

void UIWebView::reload() {
    if (engine_) {
        engine_->reload();
        return;
    }
    // Without an engine, only a released view loads again; a view never loaded does nothing.
    if (!released_) return;
    if (html_)
        loadHTMLString(*html_, request_.url);
    else if (!request_.url.empty())
        loadRequest(web::Request(request_));
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    // Returns "" without making an engine, so a script alone never starts a new page.
    if (released_) return {};  // no page until the next load
    web::Engine* e = ensureEngine();
    return e ? e->evaluateScript(script) : std::string();
}

// ---- the page's size and pictures -------------------------------------------------------

void UIWebView::setFrame(CGRect frame) {
    UIView::setFrame(frame);
    sizeEngine();
}

void UIWebView::setBounds(CGRect bounds) {
    UIView::setBounds(bounds);
    sizeEngine();
}

void UIWebView::sizeEngine() {
    if (!engine_) return;
    const CGSize size = bounds().size;
    // Rounds to whole pixels: 320.4 x 199.5 gives 320 x 200. A zero or negative size is not sent,
    // so the engine keeps its last size.
    const int w = static_cast<int>(size.width + 0.5f), h = static_cast<int>(size.height + 0.5f);
    if (w > 0 && h > 0) engine_->setSize(w, h);
}

void UIWebView::setHidden(bool hidden) {
    UIView::setHidden(hidden);
    // Pictures were skipped while hidden, so showing the view needs a redraw.
    if (!hidden) setNeedsDisplay();
}

void UIWebView::didMoveToWindow() {
    UIView::didMoveToWindow();
    if (window()) setNeedsDisplay();
}

bool UIWebView::onScreen() const {
    if (!window()) return false;
    for (const UIView* v = this; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01f) return false;
    return true;
}

void UIWebView::takePicture() {
    // Skipped while a delayed picture is pending, since pictureDue retries, and while off screen,
    // since drawContent catches up.
    if (!engine_ || pictureAsked_ || !onScreen()) return;
    if (engine_->updateFrame()) setNeedsDisplay();
    // A change came too soon after the last picture: look again when the
    // next one may be taken.
    if (engine_->pictureOutdated()) askForPicture(kPictureInterval);
}

void UIWebView::askForPicture(double delay) {
    if (pictureAsked_) return;
    pictureAsked_ = true;
    ns::RunLoop::main().performSelector(this, NS_SEL(UIWebView::pictureDue), delay);
}

void UIWebView::pictureDue() {
    // Cleared before takePicture so it can proceed and schedule again.
    pictureAsked_ = false;
    takePicture();
}

void UIWebView::drawContent(UIRenderer& renderer) {
    if (!engine_) return;
    const bool transparent = !isOpaque() && backgroundColor().a < 1;
    // The engine is told only when the view's transparency actually changes.
    if (transparent != engine_->isTransparent()) engine_->setTransparent(transparent);
    // What changed while the view was not on screen.
    if (!pictureAsked_ && engine_->pictureOutdated()) {
        // Runs without the onScreen check, since the view is being drawn now.
        engine_->updateFrame();
        if (engine_->pictureOutdated()) askForPicture(kPictureInterval);
    }
    const web::Frame& f = engine_->frame();
    // Serial 0 means no picture yet; only the background shows.
    if (f.serial == 0 || f.width <= 0 || f.height <= 0) return;
    // Uploads only for a new serial or a missing texture.
    if (!texture_.isValid() || f.serial != uploadedSerial_) {
        texture_.uploadRGBA(f.pixels.data(), f.width, f.height);
        uploadedSerial_ = f.serial;
        ++uploads_;
    }
    const CGRect b = presentationBounds();
    // Drawn at the picture's own size from the bounds origin, not stretched to the view.
    renderer.drawTexture(texture_, CGRectMake(0, 0, float(f.width), float(f.height)),
                         CGRectMake(b.origin.x, b.origin.y, float(f.width), float(f.height)));
}

// ---- input ------------------------------------------------------------------------------

UITouch* UIWebView::trackedTouch(const TouchSet& touches) const {
    for (UITouch* t : touches)
        if (t == touch_) return t;
    return nullptr;
}

void UIWebView::touchesBegan(const TouchSet& touches, UIEvent*) {
    // Only one touch drives the mouse; others are ignored while it lasts.
    if (touch_ || touches.empty()) return;
    touch_ = touches.front();
    becomeFirstResponder();
    if (!engine_) return;  // no page yet: nothing to press
    const CGPoint p = touch_->locationInView(this);
    const CGRect b = bounds();
    // The move comes before the press so the page sees the pointer at the press point; points are
    // made relative to the bounds origin.
    engine_->mouseMove(p.x - b.origin.x, p.y - b.origin.y);
    engine_->mouseDown(p.x - b.origin.x, p.y - b.origin.y);
}

void UIWebView::touchesMoved(const TouchSet& touches, UIEvent*) {
    UITouch* t = trackedTouch(touches);
    if (!t || !engine_) return;
    const CGPoint p = t->locationInView(this);
    const CGRect b = bounds();
    engine_->mouseMove(p.x - b.origin.x, p.y - b.origin.y);
}

void UIWebView::touchesEnded(const TouchSet& touches, UIEvent*) {
    UITouch* t = trackedTouch(touches);
    if (!t) return;
    // Cleared even without an engine, so the next touch can be tracked.
    touch_ = nullptr;
    if (!engine_) return;
    const CGPoint p = t->locationInView(this);
    const CGRect b = bounds();
    engine_->mouseUp(p.x - b.origin.x, p.y - b.origin.y);
}

void UIWebView::touchesCancelled(const TouchSet& touches, UIEvent*) {
    UITouch* t = trackedTouch(touches);
    if (!t) return;
    touch_ = nullptr;
    // The release happens away from the page (nothing is clicked).
    if (engine_) engine_->mouseUp(-1, -1);
}

void UIWebView::scrollWheel(CGPoint location, double dx, double dy) {
    if (!engine_) return;
    const CGRect b = bounds();
    engine_->wheel(location.x - b.origin.x, location.y - b.origin.y, dx, dy);
}

void UIWebView::insertText(const std::string& text) {
    if (engine_) engine_->insertText(text);
}

void UIWebView::deleteBackward() {
    if (!engine_) return;
    engine_->keyDown(web::Key::Backspace);
    engine_->keyUp(web::Key::Backspace);
}

void UIWebView::insertNewline() {
    if (!engine_) return;
    engine_->keyDown(web::Key::Return);
    engine_->keyUp(web::Key::Return);
}

// ---- the engine's calls -----------------------------------------------------------------

bool UIWebView::shouldStartLoad(const web::Request& request, web::NavigationType type) {
    if (!delegate_) return true;
    // Keeps the view alive through the delegate call, which may release it.
    ns::Ref<UIWebView> hold(this);
    return delegate_->webViewShouldStartLoadWithRequest(this, request, type);
}

void UIWebView::didStartLoad() {
    if (!delegate_) return;
    ns::Ref<UIWebView> hold(this);
    delegate_->webViewDidStartLoad(this);
}

void UIWebView::didFinishLoad() {
    if (!delegate_) return;
    ns::Ref<UIWebView> hold(this);
    delegate_->webViewDidFinishLoad(this);
}

void UIWebView::didFailLoad(const web::Error& error) {
    if (!delegate_) return;
    ns::Ref<UIWebView> hold(this);
    delegate_->webViewDidFailLoadWithError(this, error);
}

// A paint notice from the engine leads to a picture attempt.
void UIWebView::pageChanged() { takePicture(); }

}  // namespace uikit
