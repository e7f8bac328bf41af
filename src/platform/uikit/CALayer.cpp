/*
 * Implements layer animation for views: 4×4 transforms, tagged animated values, cubic timing
 * curves, animation timing, transactions and the layer that holds a view's running animations.
 * CALayer::addAnimation stores an entry stamped with the main run loop's time and, when the
 * animation ends, schedules a timer for its end. CALayer::present rebuilds the model from the
 * view's values and runs every entry through CAAnimation::apply, which maps elapsed time to eased
 * progress and calls a subclass's applyAt, which writes through CALayerValues::set. An end timer
 * leads to ended, then stop, which tells CATransaction::noteStopped before the delegate.
 * Transactions live in two process-wide lists, open and waiting.
 */
#include "platform/uikit/CALayer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIView.h"

namespace uikit {

// ---- transforms

CATransform3D CATransform3DIdentity() { return {}; }

// Only the diagonal is set; every other entry keeps the identity's value from the default
// initializer.
CATransform3D CATransform3DMakeScale(float sx, float sy, float sz) {
    CATransform3D t;
    t.m[0][0] = sx, t.m[1][1] = sy, t.m[2][2] = sz;
    return t;
}

// Row-vector convention: translation sits in the bottom row, m[3][0..2].
CATransform3D CATransform3DMakeTranslation(float tx, float ty, float tz) {
    CATransform3D t;
    t.m[3][0] = tx, t.m[3][1] = ty, t.m[3][2] = tz;
    return t;
}

// The axis is normalised first, and a zero, NaN or infinite axis length yields identity. Example:
// axis (0,0,2) becomes (0,0,1); at angle π/2, c=0 and s=1, so m[0][1]=1 and m[1][0]=-1, and the x
// axis row turns into (0,1,0).
CATransform3D CATransform3DMakeRotation(float angle, float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    if (!(len > 0) || !std::isfinite(len)) return {};
    x /= len, y /= len, z /= len;
    const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    CATransform3D t;
    t.m[0][0] = c + x * x * k, t.m[0][1] = x * y * k + z * s, t.m[0][2] = x * z * k - y * s;
    t.m[1][0] = x * y * k - z * s, t.m[1][1] = c + y * y * k, t.m[1][2] = y * z * k + x * s;
    t.m[2][0] = x * z * k + y * s, t.m[2][1] = y * z * k - x * s, t.m[2][2] = c + z * z * k;
    return t;
}

// Plain product r = a·b. With row vectors a point goes through a first, then b: Concat(scale 2,
// translate 10) maps x=1 to 12, the other order to 22.
CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b) {
    CATransform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// a, b, c and d fill the upper-left 2×2 and tx, ty fill row 3; z and w stay as in the identity.
CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& t) {
    CATransform3D r;
    r.m[0][0] = t.a, r.m[0][1] = t.b, r.m[1][0] = t.c, r.m[1][1] = t.d, r.m[3][0] = t.tx, r.m[3][1] = t.ty;
    return r;
}

// Only m[3][3] is divided out; a w near zero or not finite counts as 1, so there is no division by
// zero. The rest of column 3 is ignored.
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t) {
    float w = t.m[3][3];
    if (!(std::fabs(w) > 1e-6f) || !std::isfinite(w)) w = 1;
    return CGAffineTransform{t.m[0][0] / w, t.m[0][1] / w, t.m[1][0] / w, t.m[1][1] / w, t.m[3][0] / w, t.m[3][1] / w};
}

// Exact float comparison, so even a tiny rounding error counts as a difference.
bool CATransform3DIsIdentity(const CATransform3D& t) {
    const CATransform3D id;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (t.m[i][j] != id.m[i][j]) return false;
    return true;
}

// ---- values

CAValue CAValue::number(float x) {
    // Number is the default kind, so the kind is left as it is.
    CAValue v;
    v.v[0] = x;
    return v;
}
CAValue CAValue::point(CGPoint p) {
    CAValue v;
    v.kind = Kind::Point, v.v[0] = p.x, v.v[1] = p.y;
    return v;
}
CAValue CAValue::rect(CGRect r) {
    CAValue v;
    v.kind = Kind::Rect, v.v[0] = r.origin.x, v.v[1] = r.origin.y, v.v[2] = r.size.width, v.v[3] = r.size.height;
    return v;
}
CAValue CAValue::color(UIColor c) {
    CAValue v;
    v.kind = Kind::Color, v.v[0] = c.r, v.v[1] = c.g, v.v[2] = c.b, v.v[3] = c.a;
    return v;
}
// Flattened row by row: v[i] is m[i/4][i%4], so v[12] is m[3][0], the x translation.
CAValue CAValue::transform(const CATransform3D& t) {
    CAValue v;
    v.kind = Kind::Transform;
    for (int i = 0; i < 16; ++i) v.v[std::size_t(i)] = t.m[i / 4][i % 4];
    return v;
}
// A value of any other kind gives identity.
CATransform3D CAValue::asTransform() const {
    CATransform3D t;
    if (kind == Kind::Transform)
        for (int i = 0; i < 16; ++i) t.m[i / 4][i % 4] = v[std::size_t(i)];
    return t;
}
// All 16 slots are blended; slots a kind does not use are 0 in both and stay 0. Transforms blend
// entry by entry: halfway between identity and a rotation of π about z, m[0][0] is (1 + -1)/2 = 0,
// which collapses the layer.
CAValue CAValue::interpolate(const CAValue& a, const CAValue& b, float k) {
    if (a.kind != b.kind) return a;
    CAValue r = a;
    for (std::size_t i = 0; i < 16; ++i) r.v[i] = a.v[i] + (b.v[i] - a.v[i]) * k;
    return r;
}
// Transforms combine by concatenation (a then b); the other kinds add component by component.
CAValue CAValue::add(const CAValue& a, const CAValue& b) {
    if (a.kind != b.kind) return a;
    if (a.kind == Kind::Transform) return transform(CATransform3DConcat(a.asTransform(), b.asTransform()));
    CAValue r = a;
    for (std::size_t i = 0; i < 16; ++i) r.v[i] = a.v[i] + b.v[i];
    return r;
}

// An unknown key path gives nullopt; set and the animations rely on this to ignore it.
std::optional<CAValue> CALayerValues::get(const std::string& keyPath) const {
    if (keyPath == "opacity") return CAValue::number(opacity);
    if (keyPath == "position") return CAValue::point(position);
    if (keyPath == "bounds") return CAValue::rect(bounds);
    if (keyPath == "zPosition") return CAValue::number(zPosition);
    if (keyPath == "backgroundColor") return CAValue::color(backgroundColor);
    if (keyPath == "transform") return CAValue::transform(transform);
    return std::nullopt;
}

// Unknown key paths, a kind mismatch or any non-finite slot (all 16 checked) leave the values
// untouched; opacity is clamped to 0...1.
void CALayerValues::set(const std::string& keyPath, const CAValue& value) {
    auto want = get(keyPath);
    if (!want || want->kind != value.kind) return;
    for (float f : value.v)
        if (!std::isfinite(f)) return;
    if (keyPath == "opacity") opacity = std::clamp(value.asNumber(), 0.0f, 1.0f);
    else if (keyPath == "position") position = value.asPoint();
    else if (keyPath == "bounds") bounds = value.asRect();
    else if (keyPath == "zPosition") zPosition = value.asNumber();
    else if (keyPath == "backgroundColor") backgroundColor = value.asColor();
    else if (keyPath == "transform") transform = value.asTransform();
}

// ---- timing curves

CAMediaTimingFunction::CAMediaTimingFunction(Name name) {
    switch (name) {
        case Name::Linear: *this = CAMediaTimingFunction(0, 0, 1, 1); break;
        case Name::EaseIn: *this = CAMediaTimingFunction(0.42f, 0, 1, 1); break;
        case Name::EaseOut: *this = CAMediaTimingFunction(0, 0, 0.58f, 1); break;
        case Name::EaseInEaseOut: *this = CAMediaTimingFunction(0.42f, 0, 0.58f, 1); break;
        case Name::Default: *this = CAMediaTimingFunction(0.25f, 0.1f, 0.25f, 1); break;
    }
}

// The x controls are clamped to 0...1 so x(t) stays monotonic for the bisection; the y controls
// may overshoot. Non-finite components fall back to the linear curve's points.
CAMediaTimingFunction::CAMediaTimingFunction(float c1x, float c1y, float c2x, float c2y)
    : c1x_(std::clamp(std::isfinite(c1x) ? c1x : 0.f, 0.f, 1.f)),
      c1y_(std::isfinite(c1y) ? c1y : 0.f),
      c2x_(std::clamp(std::isfinite(c2x) ? c2x : 1.f, 0.f, 1.f)),
      c2y_(std::isfinite(c2y) ? c2y : 1.f) {}

// NaN and x ≤ 0 give 0; x ≥ 1 gives 1.
float CAMediaTimingFunction::evaluate(float x) const {
    if (!(x > 0)) return 0;
    if (x >= 1) return 1;
    // One coordinate of a cubic Bézier whose end points are 0 and 1.
    auto bez = [](float p1, float p2, float t) {
        const float u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // x(t) is monotonic for control x in 0...1: bisection. Once a step
    // leaves the bounds as they were, every later step would too.
    float lo = 0, hi = 1, t = x;
    // At most 40 halvings; float precision usually stops the search sooner through the
    // unchanged-bounds test.
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        const float oldLo = lo, oldHi = hi;
        if (bez(c1x_, c2x_, t) < x) lo = t;
        else hi = t;
        if (lo == oldLo && hi == oldHi) break;
    }
    // y at the last midpoint: on the linear curve x=0.5 gives t≈0.5, hence 0.5.
    return bez(c1y_, c2y_, t);
}

// ---- animations

void CAAnimation::setDelegate(CAAnimationDelegate* delegate) {
    // The raw pointer is what gets called. The Ref keeps the delegate alive only when it is an
    // ns::Object; otherwise the cast yields null and the caller must keep it alive.
    delegate_ = delegate;
    delegateObject_ = ns::Ref<ns::Object>(dynamic_cast<ns::Object*>(delegate));
}

// A zero, negative or non-finite duration gives 0.25.
double CAAnimation::cycleDuration() const {
    return duration_ > 0 && std::isfinite(duration_) ? duration_ : 0.25;
}

// Example: duration 1, autoreverses, repeatCount 3, speed 2 gives 2·3/2 = 3 s. A speed that is not
// positive or finite, or an infinite repeat count, gives infinity, so the layer schedules no end
// timer.
double CAAnimation::activeDuration() const {
    const double cycle = cycleDuration() * (autoreverses_ ? 2 : 1);
    const double repeats = repeatCount_ > 0 ? double(repeatCount_) : 1.0;
    if (!(speed_ > 0) || !std::isfinite(speed_) || !std::isfinite(repeats)) return std::numeric_limits<double>::infinity();
    return cycle * repeats / speed_;
}

bool CAAnimation::apply(double t, CALayerValues& values, const CALayerValues& model) const {
    const double d = cycleDuration();
    const double cycle = d * (autoreverses_ ? 2 : 1);
    const double repeats = repeatCount_ > 0 ? double(repeatCount_) : 1.0;
    const double activeLocal = cycle * repeats;
    const float speed = std::isfinite(speed_) ? speed_ : 1.0f;
    const double offset = std::isfinite(timeOffset_) ? timeOffset_ : 0.0;
    double local = (t - (std::isfinite(beginTime_) ? beginTime_ : 0.0)) * speed + offset;
    if (local < 0) {
        if (fillMode_ != CAFillMode::Backwards && fillMode_ != CAFillMode::Both) return false;
        local = 0;
    }
    bool atEnd = false;
    // Past the end, local is pinned to the end so that forward filling shows the last frame.
    if (local >= activeLocal) {
        if (fillMode_ != CAFillMode::Forwards && fillMode_ != CAFillMode::Both) return false;
        local = activeLocal;
        atEnd = true;
    }
    double within = std::fmod(local, cycle);
    // fmod at the exact end gives 0; restoring the full cycle keeps the end value. Duration 1,
    // repeat 2, no reversal, local 2: within becomes 1 and k is 1; with reversal it folds back to
    // 0.
    if (atEnd && within < 1e-12) within = cycle;
    if (autoreverses_ && within > d) within = cycle - within;
    float k = float(std::clamp(within / d, 0.0, 1.0));
    if (timing_) k = timing_->evaluate(k);
    // The second argument is eased progress times the duration; groups pass it to their children
    // as time.
    applyAt(k, double(k) * d, values, model);
    return true;
}

void CABasicAnimation::applyAt(double k, double, CALayerValues& values, const CALayerValues& model) const {
    auto current = model.get(keyPath());
    if (!current) return;
    // From defaults to the model's value; to defaults to from + by, else the model's value. With
    // only by, the model animates to model + by.
    CAValue from = from_ ? *from_ : *current;
    CAValue to = to_ ? *to_ : (by_ ? CAValue::add(from, *by_) : *current);
    if (!from_ && !to_ && by_) from = *current, to = CAValue::add(*current, *by_);
    values.set(keyPath(), CAValue::interpolate(from, to, float(k)));
}

// NaN fails the range test, so such key times fall back to even spacing.
bool CAKeyframeAnimation::keyTimesGiven() const {
    const std::size_t n = values_.size();
    if (keyTimes_.size() != n || n == 0) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const double kt = keyTimes_[i];
        if (!(kt >= 0 && kt <= 1) || (i > 0 && kt < keyTimes_[i - 1])) return false;
    }
    return true;
}

// Evenly spaced: i/(n-1), so 3 values sit at 0, 0.5 and 1; a single value sits at 0.
double CAKeyframeAnimation::keyTime(std::size_t i, bool given) const {
    const std::size_t n = values_.size();
    if (given) return keyTimes_[i];
    return n > 1 ? double(i) / double(n - 1) : 0.0;
}

std::vector<double> CAKeyframeAnimation::effectiveKeyTimes() const {
    const bool given = keyTimesGiven();
    std::vector<double> times(values_.size());
    for (std::size_t i = 0; i < times.size(); ++i) times[i] = keyTime(i, given);
    return times;
}

// Runs every frame of the animation: no copy of the key times.
void CAKeyframeAnimation::applyAt(double k, double, CALayerValues& values, const CALayerValues& model) const {
    // Nothing happens for no values or an unknown key path. Progress at or before the first key
    // time, or a single value, shows the first value.
    if (values_.empty() || !model.get(keyPath())) return;
    const bool given = keyTimesGiven();
    if (k <= keyTime(0, given) || values_.size() == 1) return values.set(keyPath(), values_.front());
    // Takes the first segment whose end is at or past k, and the last segment for anything beyond.
    // Even times with 3 values at k=0.75: segment 0 ends at 0.5 and is skipped; segment 1 gives
    // f=0.5, halfway between values 1 and 2.
    for (std::size_t i = 0; i + 1 < values_.size(); ++i) {
        const double next = keyTime(i + 1, given);
        if (k > next && i + 2 < values_.size()) continue;
        // Discrete mode holds values_[i] until k reaches the next key time.
        if (mode_ == CalculationMode::Discrete) return values.set(keyPath(), k >= next ? values_[i + 1] : values_[i]);
        const double here = keyTime(i, given), span = next - here;
        // A zero-length segment (a repeated key time) jumps straight to its end value.
        float f = span > 0 ? float(std::clamp((k - here) / span, 0.0, 1.0)) : 1.0f;
        if (timingFunctions_.size() == values_.size() - 1) f = timingFunctions_[i].evaluate(f);
        return values.set(keyPath(), CAValue::interpolate(values_[i], values_[i + 1], f));
    }
}

double CAAnimationGroup::cycleDuration() const {
    if (duration() > 0 && std::isfinite(duration())) return duration();
    double longest = 0;
    for (const auto& a : animations_) {
        if (!a) continue;
        const double end = a->beginTime() + a->activeDuration();
        if (std::isfinite(end)) longest = std::max(longest, end);  // speed 0 and endless ones left out
    }
    return longest > 0 ? longest : 0.25;
}

// Each child gets the group's cycle seconds as its own parent time and applies in order, so later
// children overwrite shared key paths. Each child's own fill mode decides whether it shows.
void CAAnimationGroup::applyAt(double, double local, CALayerValues& values, const CALayerValues& model) const {
    for (const auto& a : animations_)
        if (a) a->apply(local, values, model);
}

// ---- transactions

namespace {
// Shared so a committed transaction can move from the open list to the waiting one.
struct Transaction {
    bool disableActions = false;
    std::function<void()> completion;
    std::vector<CAAnimation*> pending;  // not retained; compared only
    bool committed = false;
};
// A stack: the innermost transaction is last. These are plain statics with no locking.
std::vector<std::shared_ptr<Transaction>>& openTransactions() {
    static std::vector<std::shared_ptr<Transaction>> open;
    return open;
}
std::vector<std::shared_ptr<Transaction>>& waitingTransactions() {
    static std::vector<std::shared_ptr<Transaction>> waiting;
    return waiting;
}
}  // namespace

void CATransaction::begin() { openTransactions().push_back(std::make_shared<Transaction>()); }

// A commit with no open transaction does nothing. The completion runs at once when no animation
// was added inside; otherwise the transaction waits until noteStopped empties its list.
void CATransaction::commit() {
    auto& open = openTransactions();
    if (open.empty()) return;
    auto t = open.back();
    open.pop_back();
    if (t->pending.empty()) {
        if (t->completion) t->completion();
    } else {
        waitingTransactions().push_back(t);
    }
}

// Only the innermost open transaction is changed; with none open, the call is ignored.
void CATransaction::setDisableActions(bool disable) {
    if (!openTransactions().empty()) openTransactions().back()->disableActions = disable;
}

bool CATransaction::disableActions() {
    return !openTransactions().empty() && openTransactions().back()->disableActions;
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    if (!openTransactions().empty()) openTransactions().back()->completion = std::move(block);
}

// Only the innermost open transaction waits on the animation; outer ones do not.
void CATransaction::noteAdded(CAAnimation* animation) {
    if (!openTransactions().empty()) openTransactions().back()->pending.push_back(animation);
}

// Open transactions only lose the animation; their completion waits for commit. Finished waiting
// transactions are collected and pruned before their completions run, so a completion that starts
// or stops animations never sees a list mid-iteration.
void CATransaction::noteStopped(CAAnimation* animation) {
    for (auto& t : openTransactions()) std::erase(t->pending, animation);
    auto& waiting = waitingTransactions();
    std::vector<std::shared_ptr<Transaction>> done;
    for (auto& t : waiting) {
        std::erase(t->pending, animation);
        if (t->pending.empty()) done.push_back(t);
    }
    std::erase_if(waiting, [](const auto& t) { return t->pending.empty(); });
    for (auto& t : done)
        if (t->completion) t->completion();
}

// ---- transitions

void CATransition::applyAt(double k, double, CALayerValues& values, const CALayerValues& model) const {
    // Fade scales the opacity by progress, from 0 up to the opacity already shown.
    const float p = float(std::clamp(k, 0.0, 1.0));
    if (type_ == Type::Fade) {
        values.opacity *= p;
        return;
    }
    // The offset is one width or height, scaled by the progress still to go: FromLeft with width
    // 100 at p=0.25 gives dx = -75.
    const float w = model.bounds.size.width, h = model.bounds.size.height;
    float dx = 0, dy = 0;
    switch (subtype_) {
    case Subtype::FromTop: dy = -h; break;
    case Subtype::FromBottom: dy = h; break;
    case Subtype::FromLeft: dx = -w; break;
    case Subtype::FromRight: dx = w; break;
    }
    // Moved in the layer's own points, so a turned layer moves along its own axes.
    values.transform =
        CATransform3DConcat(CATransform3DMakeTranslation(dx * (1 - p), dy * (1 - p), 0), values.transform);
}

// ---- the layer

CALayer::~CALayer() { detach(); }

// Also unregisters the view and clears view_, so later addAnimation calls are ignored.
void CALayer::detach() {
    for (auto& e : entries_)
        if (e.endTimer) e.endTimer->invalidate();
    entries_.clear();
    if (view_) UIApplication::removeContinuousAnimator(view_);
    view_ = nullptr;
}

// Ignored without an animation or a view. The layer stays retained throughout, since delegate
// callbacks may release the view.
void CALayer::addAnimation(CAAnimation* animation, const std::string& keyIn) {
    if (!animation || !view_) return;
    ns::Ref<CALayer> keep(this);
    // An empty key gets a generated key from a counter, so each differs from every earlier one.
    const std::string key = keyIn.empty() ? "\x01" + std::to_string(nextKey_++) : keyIn;
    // An animation already under the key is stopped first, so its delegate hears finished = false
    // before the new one starts.
    removeAnimationForKey(key);
    Entry e;
    e.key = key;
    e.animation = ns::Ref<CAAnimation>(animation);
    e.added = ns::RunLoop::main().now();
    // The timer fires once the end is reached, with a negative end treated as 0. It holds a raw
    // layer pointer; stop and detach invalidate it. An endless animation gets no timer and stays
    // until removed.
    const double end = animation->beginTime() + animation->activeDuration();
    if (std::isfinite(end)) {
        ns::Ref<CAAnimation> anim(animation);
        CALayer* self = this;
        e.endTimer = ns::Ref<ns::Timer>(
            ns::Timer::scheduledTimer(std::max(end, 0.0), [self, anim](ns::Timer*) { self->ended(anim.get()); }, false));
    }
    entries_.push_back(std::move(e));
    // Noted before the delegate's start callback, so the innermost open transaction waits on it.
    CATransaction::noteAdded(animation);
    if (auto* d = animation->delegate()) d->animationDidStart(animation);
    updateAnimator();
}

CAAnimation* CALayer::animationForKey(const std::string& key) const {
    for (const auto& e : entries_)
        if (e.key == key) return e.animation.get();
    return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& e : entries_) keys.push_back(e.key);
    return keys;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (it == entries_.end()) return;
    // The entry leaves the list before stop, so a re-entrant delegate sees the list without it.
    ns::Ref<CALayer> keep(this);  // the delegate may let go of the view
    Entry e = std::move(*it);
    entries_.erase(it);
    stop(std::move(e), false);
    updateAnimator();
}

void CALayer::removeAllAnimations() {
    ns::Ref<CALayer> keep(this);
    // Moved out first: animations added from delegate callbacks land in the fresh list.
    std::vector<Entry> all = std::move(entries_);
    entries_.clear();
    for (auto& e : all) stop(std::move(e), false);
    updateAnimator();
}

// Found by pointer, so the first entry holding the animation matches. Both the copy and the stored
// entry drop the timer. A kept entry is marked reported, so a later removal sends nothing; the
// copy still reports now.
void CALayer::ended(CAAnimation* animation) {
    ns::Ref<CALayer> keep(this);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.animation.get() == animation; });
    if (it == entries_.end()) return;
    Entry e = *it;
    e.endTimer = nullptr;
    it->endTimer = nullptr;
    if (animation->isRemovedOnCompletion()) {
        entries_.erase(it);
        updateAnimator();
    } else {
        it->reported = true;
    }
    stop(std::move(e), true);
}

// The timer is always invalidated and a redraw requested; reported entries send no notices, which
// keeps each animation to one stop notice. The transaction hears before the delegate.
void CALayer::stop(Entry e, bool finished) {
    if (e.endTimer) e.endTimer->invalidate();
    if (view_) view_->setNeedsDisplay();
    if (e.reported) return;
    CATransaction::noteStopped(e.animation.get());
    if (auto* d = e.animation->delegate()) d->animationDidStop(e.animation.get(), finished);
}

void CALayer::updateAnimator() {
    if (!view_) return;
    if (entries_.empty()) UIApplication::removeContinuousAnimator(view_);
    else UIApplication::addContinuousAnimator(view_);
    view_->setNeedsDisplay();
}

// With no animations the view's values pass through unchanged. Every entry writes onto the same
// shown values, later ones overwriting, while each reads the untouched model as its base;
// zPosition is not written back.
void CALayer::present(CGPoint& center, CGRect& bounds, CGAffineTransform& transform, float& alpha,
                      UIColor& background) const {
    if (entries_.empty()) return;
    CALayerValues model;
    model.position = center, model.bounds = bounds, model.opacity = alpha, model.backgroundColor = background;
    model.transform = CATransform3DMakeAffineTransform(transform);
    CALayerValues shown = model;
    const double now = ns::RunLoop::main().now();
    for (const auto& e : entries_) e.animation->apply(now - e.added, shown, model);
    center = shown.position, bounds = shown.bounds, alpha = shown.opacity, background = shown.backgroundColor;
    transform = CATransform3DGetAffineTransform(shown.transform);
}

// ---- the view's side

CALayer* UIView::layer() {
    // Created on first request, bound to this view.
    if (!layer_) layer_ = ns::adopt(ns::make<CALayer>(this));
    return layer_.get();
}

}  // namespace uikit
