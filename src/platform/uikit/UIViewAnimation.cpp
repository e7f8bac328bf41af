// View animations: the values on screen move from where they were to the
// views' new values; the engine steps them on the display driver's ticks
// and runs the blocks' completions.
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewAnimation.h"

namespace uikit {

namespace {

// One open animation block. Its group is the same object that the property animations created
// inside the block point to, and the same one the engine later keeps in its committed list.
struct Context {
    std::shared_ptr<AnimationGroup> group;
};

// Engine state shared by every view. It holds the nesting stack of open blocks, the views that
// carry running animations, and the committed groups whose callbacks have not run yet.
struct EngineState {
    std::vector<Context> stack;  // open animation blocks
    std::vector<ns::Ref<UIView>> views;  // views with animations
    std::vector<std::shared_ptr<AnimationGroup>> groups;  // committed, not yet fired
    bool enabled = true;
};

EngineState& state() {
    // The state is allocated once and never freed, so no destructor runs for it at program exit.
    static auto* s = new EngineState();
    return *s;
}

double now() { return ns::RunLoop::main().now(); }

float ease(UIViewAnimationCurve curve, float t) {
    // Clamping makes any time before the start read as 0 and any time past the end read as 1. For
    // EaseInOut, t=0.25 gives 0.0625*2.5 = 0.15625, and t=0.5 gives 0.5.
    t = std::clamp(t, 0.f, 1.f);
    switch (curve) {
    case UIViewAnimationCurve::EaseIn: return t * t;
    case UIViewAnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
    case UIViewAnimationCurve::Linear: return t;
    case UIViewAnimationCurve::EaseInOut:
    default: return t * t * (3 - 2 * t);
    }
}

// The progress of an animation now (0 before it starts or before commit).
float progress(const AnimationGroup& g, double t) {
    if (!g.committed) return 0;
    // A zero duration would divide by zero, so the property jumps from 0 to 1 once start plus
    // delay is reached.
    if (g.duration <= 0) return t >= g.start + g.delay ? 1.f : 0.f;
    // For example, with start 10, delay 0.5, duration 2 and t=11.5, the time fraction is
    // (11.5-10-0.5)/2 = 0.5, which is then eased.
    return ease(g.curve, float((t - g.start - g.delay) / g.duration));
}

// An empty slot is a no-op. Otherwise the group loses one live animation. An interruption marks
// the whole group, so its completion later reports false.
void endAnimation(std::optional<PropertyAnimation>& slot, bool interrupted) {
    if (!slot) return;
    auto& g = *slot->group;
    --g.live;
    if (interrupted) g.interrupted = true;
    slot.reset();
}

}  // namespace

// The caller must call this before storing the new value. The start value is read from the
// presentation, and with no animation running that is the stored field itself. Returns true when
// the change is now animated, and false when it should simply jump.
bool UIView::animateProperty(Property property) {
    EngineState& s = state();
    // This is a fast exit when nothing is running that could be interrupted and no enabled block
    // is open.
    if (!animations_ && (s.stack.empty() || !s.enabled)) return false;
    if (!animations_) animations_ = std::make_unique<Animations>();
    std::optional<PropertyAnimation>* slot = property == Property::Center   ? &animations_->center
                                             : property == Property::Bounds ? &animations_->bounds
                                                                            : &animations_->alpha;
    // Where the screen shows the property now is where a new animation starts.
    float from[4] = {};
    // The start is read before endAnimation below, because the presentation getters read the very
    // slot that is about to be reset.
    if (property == Property::Center) {
        const CGPoint c = presentationCenter();
        from[0] = c.x, from[1] = c.y;
    } else if (property == Property::Bounds) {
        const CGRect b = presentationBounds();
        from[0] = b.origin.x, from[1] = b.origin.y, from[2] = b.size.width, from[3] = b.size.height;
    } else {
        from[0] = presentationAlpha();
    }
    // A running animation of this property is cut off where it stands on screen. The new one
    // starts from that point, and the old group's completion will report false.
    endAnimation(*slot, true);
    if (s.stack.empty() || !s.enabled) {
        // The Animations object is dropped once empty, so isAnimating() turns false and the fast
        // exit above applies again.
        if (animations_->empty()) animations_.reset();
        return false;
    }
    PropertyAnimation a;
    // A change always joins the innermost open block, even when blocks are nested.
    a.group = s.stack.back().group;
    std::copy(from, from + 4, a.from);
    // The live count lets the engine fire the group's completion only after every property
    // animation in it has ended.
    ++a.group->live;
    *slot = a;
    // The view is added to the engine's list only once. The list's reference keeps the view alive
    // until step() removes it.
    if (std::find_if(s.views.begin(), s.views.end(), [&](const ns::Ref<UIView>& v) { return v.get() == this; }) ==
        s.views.end())
        s.views.emplace_back(this);
    return true;
}

bool UIView::isAnimating() const { return animations_ && !animations_->empty(); }

CGPoint UIView::presentationCenter() const {
    if (!animations_ || !animations_->center) return center_;
    const auto& a = *animations_->center;
    // Progress stays 0 until the block is committed, so inside an open block the view still shows
    // the start value.
    const float k = progress(*a.group, now());
    // For example, with from.x 0, center_.x 100 and k 0.25, the shown x is 25.
    return CGPointMake(a.from[0] + (center_.x - a.from[0]) * k, a.from[1] + (center_.y - a.from[1]) * k);
}

CGRect UIView::presentationBounds() const {
    if (!animations_ || !animations_->bounds) return bounds_;
    const auto& a = *animations_->bounds;
    const float k = progress(*a.group, now());
    return CGRectMake(a.from[0] + (bounds_.origin.x - a.from[0]) * k, a.from[1] + (bounds_.origin.y - a.from[1]) * k,
                      a.from[2] + (bounds_.size.width - a.from[2]) * k,
                      a.from[3] + (bounds_.size.height - a.from[3]) * k);
}

float UIView::presentationAlpha() const {
    if (!animations_ || !animations_->alpha) return alpha_;
    const auto& a = *animations_->alpha;
    const float k = progress(*a.group, now());
    return a.from[0] + (alpha_ - a.from[0]) * k;
}

// Blocks nest. The setters below and each animated property change use the block on top of the
// stack.
void UIView::beginAnimations() { state().stack.push_back(Context{std::make_shared<AnimationGroup>()}); }

void UIView::beginAnimations(const std::string& animationID) {
    beginAnimations();
    state().stack.back().group->name = animationID;
}

void UIView::setAnimationDidStopHandler(std::function<void(const std::string&, bool)> handler) {
    // With no open block, this setter and the ones below do nothing.
    if (!state().stack.empty()) state().stack.back().group->didStopHandler = std::move(handler);
}

void UIView::setAnimationDuration(double seconds) {
    if (!state().stack.empty()) state().stack.back().group->duration = std::max(seconds, 0.0);
}

void UIView::setAnimationDelay(double seconds) {
    if (!state().stack.empty()) state().stack.back().group->delay = std::max(seconds, 0.0);
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    if (!state().stack.empty()) state().stack.back().group->curve = curve;
}

void UIView::setAnimationDelegate(ns::Object* delegate, ns::SEL didStopSelector) {
    if (state().stack.empty()) return;
    auto& g = *state().stack.back().group;
    g.delegate = delegate;
    g.didStop = didStopSelector;
}

void UIView::commitAnimations() {
    EngineState& s = state();
    if (s.stack.empty()) return;
    // The group is copied out before the pop, since the stack entry held a reference to it.
    std::shared_ptr<AnimationGroup> group = s.stack.back().group;
    s.stack.pop_back();
    // The clock starts at commit, not at begin, so delay and duration count from here. The display
    // driver started below calls AnimationEngine::step on its ticks.
    group->start = now();
    group->committed = true;
    s.groups.push_back(group);
    UIApplication::setNeedsDisplay();
    UIApplication::ensureDisplayDriver();
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion, UIViewAnimationCurve curve, double delay) {
    beginAnimations();
    auto& g = *state().stack.back().group;
    g.duration = std::max(duration, 0.0);
    g.delay = std::max(delay, 0.0);
    g.curve = curve;
    g.completion = std::move(completion);
    // Commit runs from a destructor, so the block is closed and the nesting stack stays balanced
    // even when the animations callback throws.
    struct Commit {
        ~Commit() { UIView::commitAnimations(); }
    } commit;  // also when the block throws
    if (animations) animations();
}

bool UIView::areAnimationsEnabled() { return state().enabled; }
void UIView::setAnimationsEnabled(bool enabled) { state().enabled = enabled; }

// ---- the engine --------------------------------------------------------------------------

bool AnimationEngine::step(double t) {
    EngineState& s = state();
    // Property animations that have run their course.
    std::vector<ns::Ref<UIView>> views = s.views;
    for (auto& view : views) {
        auto* anims = view->animations_.get();
        if (!anims) continue;
        for (auto* slot : {&anims->center, &anims->bounds, &anims->alpha}) {
            if (!*slot) continue;
            const AnimationGroup& g = *(*slot)->group;
            // Uncommitted animations belong to a block that is still open, so they are never ended
            // here.
            if (g.committed && t >= g.end()) endAnimation(*slot, false);
        }
        if (anims->empty()) view->animations_.reset();
    }
    // Views left with no animations leave the list, which releases the engine's reference to them.
    s.views.erase(std::remove_if(s.views.begin(), s.views.end(),
                                 [](const ns::Ref<UIView>& v) { return !v->animations_; }),
                  s.views.end());
    // Blocks whose animations have all ended.
    std::vector<std::shared_ptr<AnimationGroup>> done;
    for (auto& g : s.groups)
        if (!g->fired && g->live == 0 && (g->interrupted || t >= g->end())) {
            g->fired = true;
            done.push_back(g);
        }
    // Fired groups leave the list before any callback runs. A callback that commits a new block
    // only appends to s.groups, and the loop below walks its own list.
    s.groups.erase(std::remove_if(s.groups.begin(), s.groups.end(), [](const auto& g) { return g->fired; }),
                   s.groups.end());
    for (auto& g : done) {
        // The three callbacks run in this order, and each gets finished = !interrupted.
        if (g->completion) g->completion(!g->interrupted);
        if (g->delegate && g->didStop) (g->delegate.get()->*(g->didStop))();
        if (g->didStopHandler) g->didStopHandler(g->name, !g->interrupted);
    }
    return !s.views.empty() || !s.groups.empty();
}

bool AnimationEngine::isBusy() {
    EngineState& s = state();
    return !s.views.empty() || !s.groups.empty();
}

void AnimationEngine::reset() {
    EngineState& s = state();
    // The views' animations are dropped without touching the live counts, since the groups holding
    // those counts are discarded too.
    for (auto& view : s.views) view->animations_.reset();
    s.views.clear();
    s.groups.clear();
    s.stack.clear();
    s.enabled = true;
}

}  // namespace uikit
