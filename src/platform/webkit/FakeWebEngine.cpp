#include "platform/webkit/FakeWebEngine.h"

#include "platform/foundation/RunLoop.h"

namespace web {

// The table is indexed by the Key value, so it follows the enum's order. A Character key keeps
// only the low byte of its code point.
std::string FakeWebEngine::keyName(Key key, char32_t c) {
    static const char* names[] = {"Return", "Backspace", "Tab",  "Escape", "Delete", "Left",   "Right",
                                  "Up",     "Down",      "Home", "End",    "PageUp", "PageDown"};
    if (key == Key::Character) return std::string(1, static_cast<char>(c));
    return names[static_cast<int>(key)];
}

void FakeWebEngine::loadRequest(const Request& request) {
    // Command-scheme URLs are dropped without asking the delegate or recording anything.
    if (isCommandScheme(request.url)) return;
    navigate(request, NavigationType::Other, true, ++generation_);
}

void FakeWebEngine::loadHTMLString(const std::string&, const std::string& baseURL) {
    Request r;
    // The HTML itself is ignored; the page is known by its base URL, or about:blank when there is
    // none.
    r.url = baseURL.empty() ? "about:blank" : baseURL;
    navigate(r, NavigationType::Other, true, ++generation_);
}

void FakeWebEngine::pageNavigates(const std::string& url, NavigationType type) {
    Request r;
    r.url = url;
    navigate(r, type, true, ++generation_);
}

void FakeWebEngine::navigate(Request request, NavigationType type, bool addToHistory, int generation) {
    std::weak_ptr<int> token = lifeToken();
    ns::RunLoop::main().perform([this, token, request, type, addToHistory, generation] {
        // A newer load or stop, or the engine's end, before this turn makes the step do nothing,
        // so the delegate is not asked.
        if (token.expired() || generation != generation_) return;
        asked_.push_back(request.url);
        bool allowed = !delegate() || delegate()->shouldStartLoad(request, type);
        // The token is checked again because the delegate may have destroyed the engine. A refused
        // URL is still listed in asked_ but not in loads_.
        if (token.expired() || !allowed || isCommandScheme(request.url)) return;
        // A load still running is cancelled with a failure that names the current page before the
        // new load starts.
        if (loading_) {
            loading_ = false;
            std::string old = url();
            post([old](EngineDelegate& d) { d.didFailLoad(urlError(URLErrorCancelled, old)); });
        }
        loading_ = true;
        loads_.push_back(request.url);
        post([](EngineDelegate& d) { d.didStartLoad(); });
        proceed(request, addToHistory, generation);
    });
}

void FakeWebEngine::proceed(const Request& request, bool addToHistory, int generation) {
    Page page = others_;
    if (auto it = pages_.find(request.url); it != pages_.end()) page = it->second;
    // A redirect keeps the same generation and is asked about on a later turn with redirect set. A
    // refusal there fails with a policy-interruption error, not a cancellation.
    if (!page.redirectTo.empty()) {
        std::weak_ptr<int> token = lifeToken();
        Request next = request;
        next.url = page.redirectTo;
        next.redirect = true;
        ns::RunLoop::main().perform([this, token, next, addToHistory, generation] {
            if (token.expired() || generation != generation_ || !loading_) return;
            asked_.push_back(next.url);
            bool allowed = !delegate() || delegate()->shouldStartLoad(next, NavigationType::Other);
            if (token.expired() || generation != generation_) return;
            if (!allowed || isCommandScheme(next.url)) {
                loading_ = false;
                std::string u = next.url;
                post([u](EngineDelegate& d) {
                    d.didFailLoad(Error{kWebKitErrorDomain, WebKitErrorFrameLoadInterruptedByPolicyChange,
                                        "Frame load interrupted", u});
                });
                return;
            }
            proceed(next, addToHistory, generation);
        });
        return;
    }
    // Stall leaves loading_ true until a stop, crash or another load ends it.
    if (page.outcome == Stall) return;
    std::weak_ptr<int> token = lifeToken();
    ns::RunLoop::main().perform([this, token, request, page, addToHistory, generation] {
        if (token.expired() || generation != generation_ || !loading_) return;
        loading_ = false;
        if (page.outcome == Fail) {
            Error e = page.error;
            if (e.failingURL.empty()) e.failingURL = request.url;
            post([e](EngineDelegate& d) { d.didFailLoad(e); });
            return;
        }
        // Forward entries are dropped first: with history [a,b,c] at index 0, loading d gives
        // [a,d] at index 1. Back, forward and reload pass false because the index is already set.
        if (addToHistory) {
            history_.resize(static_cast<std::size_t>(index_ + 1));
            history_.push_back(request.url);
            index_ = static_cast<int>(history_.size()) - 1;
        }
        title_ = page.title;
        dirty_ = true;
        post([](EngineDelegate& d) { d.didFinishLoad(); });
    });
}

std::string FakeWebEngine::evaluateScript(const std::string& script) {
    evaluated_.push_back(script);
    if (scriptLog_) scriptLog_->push_back(script);
    auto it = results_.find(script);
    return it == results_.end() ? std::string() : it->second;
}

void FakeWebEngine::goBack() {
    if (!canGoBack()) return;
    // The index moves before navigating, so url() names the target entry.
    --index_;
    Request r;
    r.url = url();
    navigate(r, NavigationType::BackForward, false, ++generation_);
}

void FakeWebEngine::goForward() {
    if (!canGoForward()) return;
    ++index_;
    Request r;
    r.url = url();
    navigate(r, NavigationType::BackForward, false, ++generation_);
}

void FakeWebEngine::reload() {
    if (index_ < 0) return;
    Request r;
    r.url = url();
    navigate(r, NavigationType::Reload, false, ++generation_);
}

void FakeWebEngine::stopLoading() {
    ++stops_;
    // Every call bumps the generation, even when idle, so queued steps die. A failure is posted
    // only if a load was running.
    ++generation_;
    if (!loading_) return;
    loading_ = false;
    std::string u = url();
    post([u](EngineDelegate& d) { d.didFailLoad(urlError(URLErrorCancelled, u)); });
}

void FakeWebEngine::crash() {
    // Unlike stopLoading, a failure is posted even when nothing was loading.
    ++generation_;
    loading_ = false;
    std::string u = url();
    post([u](EngineDelegate& d) {
        d.didFailLoad(urlError(URLErrorNetworkConnectionLost, u, "The page stopped: its process ended."));
    });
}

void FakeWebEngine::changePage() {
    ++content_;
    painted();
}

void FakeWebEngine::repaintPage() { painted(); }

void FakeWebEngine::painted() {
    dirty_ = true;
    // Changes made before the posted turn runs are merged into a single pageChanged.
    if (changePosted_) return;
    changePosted_ = true;
    std::weak_ptr<int> token = lifeToken();
    ns::RunLoop::main().perform([this, token] {
        if (token.expired()) return;
        changePosted_ = false;
        if (EngineDelegate* d = delegate()) d->pageChanged();
    });
}

void FakeWebEngine::setSize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    dirty_ = true;
}

bool FakeWebEngine::updateFrame() {
    if (!dirty_) return false;
    dirty_ = false;
    ++snapshots_;
    // The shade runs from 255 down to 128: content_ 0 gives 255 and 130 gives 253. A repaint, or
    // content_ moving on by a multiple of 128, keeps it the same.
    const auto shade = static_cast<std::uint8_t>(255 - content_ % 128);
    // With the same size and shade, the call counts a snapshot but reports no new picture.
    if (frame_.serial != 0 && frame_.width == width_ && frame_.height == height_ && frame_.pixels[0] == shade)
        return false;
    frame_.width = width_;
    frame_.height = height_;
    // Every byte, alpha included, is set to the shade.
    frame_.pixels.assign(static_cast<std::size_t>(width_) * height_ * 4, shade);
    ++frame_.serial;
    return true;
}

}  // namespace web
