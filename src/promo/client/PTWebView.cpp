/*
 * Hosts a web page in a UIWebView under a grey overlay that carries a rounded panel drawn by
 * PTRoundedRectView. Navigation URLs go to a lazily built command dispatcher, whose callbacks run
 * back in the page as script. Finish and fail load events go to the topmost pushed listener that
 * claims them. `mutex_` guards the data, the dispatcher, the listener stack and the page-wanted
 * latch. The `alive_` flag is shared through weak pointers, so queued animations and callbacks do
 * nothing once the view is destroyed. Appearance runs in order through `animationQueue_`:
 * willMoveToSuperview rotates, sizes and slides the overlay in, and showWebView later fades the
 * page in.
 */
#include "promo/client/PTWebView.h"

#include <cmath>
#include <numbers>

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UIScreen.h"
#include "promo/PTJson.h"
#include "promo/PTLog.h"

using uikit::UIColor;
using uikit::UIView;

// A clear, non-opaque background leaves only the rounded rects that drawContent paints.
bool PTRoundedRectView::init(CGRect frame) {
    if (!UIView::init(frame)) return false;
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    return true;
}

void PTRoundedRectView::drawContent(uikit::UIRenderer& renderer) {
    CGRect b = bounds();
    // The radius is clamped to half the smaller side: borderRadius 10 on the 120x107 panel stays
    // 10, but on a view 16 high it becomes 8.
    float radius = std::min({borderRadius, static_cast<float>(b.size.width / 2), static_cast<float>(b.size.height / 2)});
    // A border is the outer rect filled in borderColor, then a rect inset by borderWidth on every
    // side filled with the background. The inner radius shrinks by the same amount, floored at 0,
    // so the corners stay concentric: radius 10 with width 2 gives an inner radius of 8.
    if (borderWidth > 0 && borderColor.a > 0) {
        renderer.fillRoundedRect(b, radius, borderColor);
        CGRect inner = CGRectMake(b.origin.x + borderWidth, b.origin.y + borderWidth, b.size.width - 2 * borderWidth,
                                  b.size.height - 2 * borderWidth);
        renderer.fillRoundedRect(inner, std::max(0.0f, radius - borderWidth), rrBackgroundColor);
    } else {
        renderer.fillRoundedRect(b, radius, rrBackgroundColor);
    }
}

bool PTWebView::init() {
    if (!UIView::init(uikit::UIScreen::mainScreen()->applicationFrame())) return false;
    setAutoresizingMask(18);
    setAutoresizesSubviews(true);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    animationQueue_ = std::make_unique<PTOperationQueue>("portalis.animations", 1);

    CGRect f = frame();
    CGRect b = CGRectMake(0, 0, f.size.width, f.size.height);
    // The code after each PTMainThread::invoke reads what the block set, so it relies on the block
    // having run on the main thread before invoke returns.
    PTMainThread::invoke([&] {
        webView_ = ns::adopt(ns::make<uikit::UIWebView>(b));
        overlay_ = ns::adopt(ns::make<UIView>(b));
        panel_ = ns::adopt(ns::make<PTRoundedRectView>(CGRectMake(0, 0, 120, 107)));
    });
    // Only the web view is checked; init fails when it could not be created.
    if (!webView_) return false;
    webView_->setDelegate(this);
    webView_->setScalesPageToFit(false);
    webView_->setAutoresizingMask(18);
    webView_->setAutoresizesSubviews(true);
    overlay_->setBackgroundColor(UIColor::colorWithWhite(0.5f, 1));
    panel_->rrBackgroundColor = UIColor::colorWithWhite(0.2f, 1);
    panel_->borderRadius = 10;
    // Z-order from the bottom: the web view at index 0, then the overlay above it, with the panel
    // inside the overlay.
    insertSubview(webView_.get(), 0);
    insertSubviewAbove(overlay_.get(), webView_.get());
    overlay_->addSubview(panel_.get());
    return true;
}

// The flag is cleared first, so queued animations and dispatch callbacks holding the weak pointer
// skip their work. The delegate is then cleared so the web view stops calling into this object.
PTWebView::~PTWebView() {
    *alive_ = false;
    if (webView_) webView_->setDelegate(nullptr);
}

std::shared_ptr<PTOperationData> PTWebView::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

void PTWebView::setData(std::shared_ptr<PTOperationData> data) {
    std::lock_guard lock(mutex_);
    // Data equal by isEqualToData keeps the current dispatcher and its handlers. Any other data
    // drops the dispatcher, which dispatcher() rebuilds on its next call; replaceData below always
    // drops it.
    if (data_ && data && data_->isEqualToData(data.get())) return;
    data_ = std::move(data);
    dispatcher_.reset();
}

void PTWebView::replaceData(std::shared_ptr<PTOperationData> data) {
    std::lock_guard lock(mutex_);
    data_ = std::move(data);
    dispatcher_.reset();
}

std::shared_ptr<PTWebViewCommandDispatcher> PTWebView::dispatcher() {
    std::lock_guard lock(mutex_);
    // Built on first use from the current data, or from empty placeholder data when there is none.
    // "/webview/setBackgroundColor" is accepted and answered with nothing.
    if (!dispatcher_) {
        dispatcher_ = std::make_shared<PTWebViewCommandDispatcher>(
            data_ ? data_ : std::make_shared<PTOperationData>("", false));
        dispatcher_->setHandler("/webview/setBackgroundColor",
                                [](const PTDictionary&) -> std::optional<PTValue> { return std::nullopt; });
    }
    return dispatcher_;
}

// A one-shot latch: the first call sets it and runs the queued closures, and later calls return at
// once. The closures run after the lock is released, because the mutex is not recursive and a
// closure that calls back into the view would deadlock.
void PTWebView::pageWanted() {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        if (pageWanted_) return;
        pageWanted_ = true;
        waiting.swap(waitingForPage_);
    }
    for (auto& go : waiting) go();
}

bool PTWebView::isPageWanted() const {
    std::lock_guard lock(mutex_);
    return pageWanted_;
}

// Runs `go` at once if the page is already wanted; otherwise it is queued for pageWanted. It runs
// outside the lock for the same reason.
void PTWebView::whenPageWanted(std::function<void()> go) {
    {
        std::lock_guard lock(mutex_);
        if (!pageWanted_) {
            waitingForPage_.push_back(std::move(go));
            return;
        }
    }
    go();
}

void PTWebView::pushDelegate(std::shared_ptr<PTWebViewLoadListener> listener) {
    std::lock_guard lock(mutex_);
    delegates_.push_back(std::move(listener));
}

void PTWebView::popDelegate() {
    std::lock_guard lock(mutex_);
    if (!delegates_.empty()) delegates_.pop_back();
}

// Removes only the most recently pushed entry for `listener`; std::next(it).base() is the forward
// iterator to that same element.
void PTWebView::removeDelegate(const PTWebViewLoadListener* listener) {
    std::lock_guard lock(mutex_);
    for (auto it = delegates_.rbegin(); it != delegates_.rend(); ++it)
        if (it->get() == listener) {
            delegates_.erase(std::next(it).base());
            return;
        }
}

std::shared_ptr<PTWebViewLoadListener> PTWebView::topDelegate() const {
    std::lock_guard lock(mutex_);
    return delegates_.empty() ? nullptr : delegates_.back();
}

// The stack is copied under the lock and searched from the top down, so the last pushed claimant
// wins. For example, with [A, op] where op declines finish loads, a finish goes to A. With no
// claimant the result is null and the event is dropped.
std::shared_ptr<PTWebViewLoadListener> PTWebView::delegateThatHandles(bool failure) const {
    std::vector<std::shared_ptr<PTWebViewLoadListener>> stack;
    {
        std::lock_guard lock(mutex_);
        stack = delegates_;
    }
    // Asked outside the lock: a listener reads its own state.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (failure ? (*it)->handlesFailLoad() : (*it)->handlesFinishLoad()) return *it;
    return nullptr;
}

// Swaps in a fresh web view that copies the old one's visible settings; if creation fails, the old
// one stays.
void PTWebView::replaceWebView() {
    PTMainThread::invoke([&] {
        ns::Ref<uikit::UIWebView> old = webView_;
        auto fresh = ns::adopt(ns::make<uikit::UIWebView>(old->frame()));
        if (!fresh) return;
        fresh->setAutoresizingMask(old->autoresizingMask());
        fresh->setAutoresizesSubviews(old->autoresizesSubviews());
        fresh->setScalesPageToFit(old->scalesPageToFit());
        fresh->setBackgroundColor(old->backgroundColor());
        fresh->setOpaque(old->isOpaque());
        fresh->setAlpha(old->alpha());
        fresh->setHidden(old->isHidden());
        fresh->setUserInteractionEnabled(old->isUserInteractionEnabled());
        // The old page says nothing more (what it had posted included) and goes.
        old->setDelegate(nullptr);
        old->stopLoading();
        insertSubviewBelow(fresh.get(), old.get());
        old->removeFromSuperview();
        fresh->setDelegate(this);
        webView_ = fresh;
    });
}

void PTWebView::loadRequest(const web::Request& request) {
    PTMainThread::invoke([&] { webView_->loadRequest(request); });
}

void PTWebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    PTMainThread::invoke([&] { webView_->loadHTMLString(html, baseURL); });
}

std::string PTWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    std::string out;
    PTMainThread::invoke([&] { out = webView_->stringByEvaluatingJavaScriptFromString(script); });
    return out;
}

void PTWebView::runDispatchCallback(const std::string& callback, const std::string& hash,
                                    const std::optional<PTValue>& argument) {
    // The dispatcher lets only dotted names through; checked again here, as
    // the text is evaluated as script.
    if (!PTCommandDispatcher::isDottedName(callback)) return;
    // Values that fail to encode become null. The script reads cb.call(null, hash, arg), e.g.
    // app.done.call(null, "h1", 3).
    std::string arg = PTJsonUtil::encode(argument).value_or("null");
    std::string h = PTJsonUtil::encode(PTValue(hash)).value_or("null");
    stringByEvaluatingJavaScriptFromString(callback + ".call(null, " + h + ", " + arg + ")");
}

bool PTWebView::webViewShouldStartLoadWithRequest(uikit::UIWebView*, const web::Request& request,
                                                  web::NavigationType) {
    // The return is false when the dispatcher handled the URL, so a command URL never navigates;
    // unhandled URLs load normally.
    auto d = dispatcher();
    ns::Ref<PTWebView> self(this);
    std::weak_ptr<bool> alive = alive_;
    // Callbacks evaluate on the main thread; the view outlives them unless
    // it went, in which case nothing runs.
    bool handled = d->dispatchWithURL(request.url, [this, alive](const std::string& cb, const std::string& hash,
                                                                 const std::optional<PTValue>& arg) {
        std::string script;
        if (!PTCommandDispatcher::isDottedName(cb)) return;
        script = cb + ".call(null, " + PTJsonUtil::encode(PTValue(hash)).value_or("null") + ", " +
                 PTJsonUtil::encode(arg).value_or("null") + ")";
        PTMainThread::invoke([&] {
            auto a = alive.lock();
            if (a && *a) webView_->stringByEvaluatingJavaScriptFromString(script);
        });
    });
    return !handled;
}

void PTWebView::webViewDidFinishLoad(uikit::UIWebView*) {
    // Finish loads go to the claiming listener unlogged; a failure is always logged before it is
    // forwarded.
    if (auto d = delegateThatHandles(false)) d->webViewDidFinishLoad();
}

void PTWebView::webViewDidFailLoadWithError(uikit::UIWebView*, const web::Error& error) {
    PTLogWarning("[WEBVIEW] didFailLoad: %@", error.description);
    if (auto d = delegateThatHandles(true)) d->webViewDidFailLoadWithError(error);
}

// --- placement and animation ---

double PTWebView::angleForOrientation(int orientation) {
    // Codes 3, 2 and 4 map to quarter, half and three-quarter turns; any other value gives 0.
    switch (orientation) {
        case 3: return std::numbers::pi / 2;
        case 2: return std::numbers::pi;
        case 4: return 3 * std::numbers::pi / 2;
        default: return 0;
    }
}

// Brings the difference into (-π, π] so the view turns the short way. Target 3π/2 against current
// 0 gives -π/2. Target 0 against 3π/2: fmod keeps the sign, giving -3π/2, which becomes +π/2.
double PTWebView::uprightRotation(double target, double current) {
    double r = std::fmod(target - current, 2 * std::numbers::pi);
    if (r > std::numbers::pi) r -= 2 * std::numbers::pi;
    if (r <= -std::numbers::pi) r += 2 * std::numbers::pi;
    return r;
}

void PTWebView::rotateAndResizeToUpright(UIView* superview) {
    auto* app = uikit::UIApplication::sharedApplication();
    // Without an application object, orientation 3 is assumed.
    int orientation = app ? app->statusBarOrientation() : 3;
    CGRect screen = uikit::UIScreen::mainScreen()->applicationFrame();
    double statusBar = 0;  // the status bar is hidden
    CGAffineTransform acc = CGAffineTransformIdentity;
    // Concatenating the ancestors' inverse transforms and then inverting the result gives their
    // combined transform; atan2(b, a) reads its rotation.
    for (UIView* v = superview; v; v = v->superview())
        acc = CGAffineTransformConcat(acc, CGAffineTransformInvert(v->transform()));
    acc = CGAffineTransformInvert(acc);
    double current = std::atan2(acc.b, acc.a);
    double rotation = uprightRotation(angleForOrientation(orientation), current);
    // Rotations under 0.01 radians count as none. Orientations 3 and 4 swap width and height for
    // the bounds.
    setTransform(std::fabs(rotation) > 0.01 ? CGAffineTransformMakeRotation(static_cast<CGFloat>(rotation))
                                            : CGAffineTransformIdentity);
    bool landscape = orientation == 3 || orientation == 4;
    CGRect b = landscape ? CGRectMake(0, 0, screen.size.height, screen.size.width - statusBar)
                         : CGRectMake(0, 0, screen.size.width, screen.size.height - statusBar);
    setBounds(b);
    CGPoint centre = CGPointMake(screen.origin.x + screen.size.width / 2, screen.origin.y + screen.size.height / 2);
    // The screen centre is in window coordinates (nullptr) and is converted into the superview's
    // coordinates.
    setCenter(superview->convertPointFromView(centre, nullptr));
}

void PTWebView::queueAnimation(std::function<void()> changes, double duration) {
    std::weak_ptr<bool> alive = alive_;
    animationQueue_->addOperation(std::make_shared<PTAnimationOperation>(std::vector<PTAnimationOperation::Animation>{
        [alive, changes, duration](std::function<void()> done) {
            auto a = alive.lock();
            if (!a || !*a) {
                done();
                return;
            }
            UIView::animateWithDuration(duration, changes, [done](bool) { done(); },
                                        uikit::UIViewAnimationCurve::Linear);
        }}));
}

void PTWebView::prepareToBeShown() {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    CGRect b = bounds();
    webView_->setAlpha(0);
    webView_->setFrame(b);
    webView_->setBackgroundColor(UIColor::clearColor());
    // The overlay starts one full height below the bounds, half transparent and taking touches.
    // With a height of 480 its centre sits at 720 and is animated to 240 over 0.5s.
    overlay_->setFrame(CGRectMake(b.origin.x, b.size.height, b.size.width, b.size.height));
    overlay_->setOpaque(false);
    overlay_->setAlpha(0.5f);
    overlay_->setHidden(false);
    overlay_->setUserInteractionEnabled(true);
    // The panel is centred horizontally: floor(width / 2) - 60 for its width of 120, at y 90.
    panel_->setFrame(CGRectMake(std::floor(b.size.width / 2) - 60, 90, 120, 107));
    UIView* overlay = overlay_.get();
    CGPoint target = CGPointMake(overlay->center().x, std::floor(b.origin.y + b.size.height / 2));
    queueAnimation([overlay, target] { overlay->setCenter(target); }, 0.5);
}

void PTWebView::showWebView() {
    // The web view as it is when the fade runs (a new page may have taken
    // the old one's place meanwhile).
    queueAnimation(
        [this] {
            webView_->setAlpha(1);
            overlay_->setAlpha(0);
        },
        0.5);
    std::weak_ptr<bool> alive = alive_;
    animationQueue_->addOperation(PTMessagingOperation::operationOnMainThread([this, alive] {
        auto a = alive.lock();
        if (a && *a) endShowingWebView();
    }));
}

void PTWebView::endShowingWebView() {
    // Once the fade ends, the view itself takes an opaque grey background.
    setBackgroundColor(UIColor::colorWithWhite(0.5f, 1));
    setOpaque(true);
    // The faded overlay takes no touches.
    overlay_->setUserInteractionEnabled(false);
    overlay_->setHidden(true);
}

void PTWebView::willMoveToSuperview(UIView* newSuperview) {
    // Removal (a null superview) leaves the placement unchanged.
    if (!newSuperview) return;
    rotateAndResizeToUpright(newSuperview);
    prepareToBeShown();
}

void PTWebView::didMoveToSuperview() {
    // Each arrival in a superview resets the page body's scale to 1.
    if (superview()) webView_->stringByEvaluatingJavaScriptFromString("document.body.style.webkitTransform='scale(1)'");
}
