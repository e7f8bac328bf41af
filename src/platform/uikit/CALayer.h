// Layer animations: what a view's screen image does over time without
// touching the view's own values (the model).
//
//   auto pulse = ns::makeRef<uikit::CAKeyframeAnimation>("transform");
//   pulse->setValues({CAValue::transform(CATransform3DIdentity()), CAValue::transform(CATransform3DMakeScale(1.4f, 1.4f, 1))});
//   pulse->setDuration(0.5);
//   pulse->setDelegate(this);                       // animationDidStop(anim, finished)
//   view->layer()->addAnimation(pulse.get(), "pulse");
//
// Time is the main run loop's clock (a FakeClock in tests). An animation
// added at t starts at t + beginTime; its local time runs at `speed` from
// `timeOffset`; one cycle is `duration` (0: 0.25 s, a group's: its longest
// child), twice that with autoreverses, repeated `repeatCount` times (0 and
// below: once; infinity: for ever). Before and after its active time it
// shows only with the matching fill mode. Timing curves are the platform's
// four cubic curves. Animatable key paths: "opacity" (alpha), "position"
// (centre), "bounds", "zPosition" (kept, draws nothing), "backgroundColor"
// and "transform" (3-D; drawn as its projection on the screen's plane).
// Values interpolate component by component (transforms too).
//
// When an animation's active time is over: removed when removedOnCompletion,
// then its delegate hears animationDidStop(finished = true). Removing it
// earlier (removeAnimationForKey, removeAllAnimations, a new animation under
// the same key) tells the delegate finished = false at once; a delegate
// hears of each animation once. The delegate
// (an ns::Object) is retained by the animation, as on the platform.
// Animations are held, not copied: change none after adding it.
//
// CATransaction groups changes: with actions disabled nothing differs here
// (layers have no implicit animations); its completion block runs when the
// animations added inside it have all stopped.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIKitTypes.h"

namespace ns {
class Timer;
}

namespace uikit {

class UIView;
class CAAnimation;

// Row vectors as on the platform: m[3][0], m[3][1] translate.
struct CATransform3D {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
CATransform3D CATransform3DIdentity();
CATransform3D CATransform3DMakeScale(float sx, float sy, float sz);
CATransform3D CATransform3DMakeTranslation(float tx, float ty, float tz);
CATransform3D CATransform3DMakeRotation(float angle, float x, float y, float z);
// a then b.
CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b);
CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& t);
// The projection on the screen's plane (perspective divided out at the origin).
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t);
bool CATransform3DIsIdentity(const CATransform3D& t);

// One animated value: a number, a point, a rectangle, a colour or a transform.
struct CAValue {
    enum class Kind { Number, Point, Rect, Color, Transform } kind = Kind::Number;
    std::array<float, 16> v{};

    static CAValue number(float x);
    static CAValue point(CGPoint p);
    static CAValue rect(CGRect r);
    static CAValue color(UIColor c);
    static CAValue transform(const CATransform3D& t);
    float asNumber() const { return v[0]; }
    CGPoint asPoint() const { return {v[0], v[1]}; }
    CGRect asRect() const { return CGRectMake(v[0], v[1], v[2], v[3]); }
    UIColor asColor() const { return UIColor{v[0], v[1], v[2], v[3]}; }
    CATransform3D asTransform() const;
    // a + (b - a) k; values of other kinds give a.
    static CAValue interpolate(const CAValue& a, const CAValue& b, float k);
    // a + b component by component (byValue).
    static CAValue add(const CAValue& a, const CAValue& b);
};

enum class CAFillMode { Removed, Forwards, Backwards, Both };

class CAMediaTimingFunction {
public:
    enum class Name { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };
    CAMediaTimingFunction() = default;
    explicit CAMediaTimingFunction(Name name);
    CAMediaTimingFunction(float c1x, float c1y, float c2x, float c2y);
    // The eased progress of linear progress x (0...1).
    float evaluate(float x) const;

private:
    float c1x_ = 0, c1y_ = 0, c2x_ = 1, c2y_ = 1;
};

class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation*) {}
    virtual void animationDidStop(CAAnimation*, bool finished) {}
};

// The layer values an animation changes as it is drawn.
struct CALayerValues {
    CGPoint position;
    CGRect bounds;
    float opacity = 1;
    float zPosition = 0;
    UIColor backgroundColor;
    CATransform3D transform;

    std::optional<CAValue> get(const std::string& keyPath) const;
    void set(const std::string& keyPath, const CAValue& value);
};

class CAAnimation : public ns::Object {
public:
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t) { timeOffset_ = t; }
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float n) { repeatCount_ = n; }
    float speed() const { return speed_; }
    void setSpeed(float s) { speed_ = s; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool on) { autoreverses_ = on; }
    CAFillMode fillMode() const { return fillMode_; }
    void setFillMode(CAFillMode mode) { fillMode_ = mode; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool on) { removedOnCompletion_ = on; }
    const std::optional<CAMediaTimingFunction>& timingFunction() const { return timing_; }
    void setTimingFunction(CAMediaTimingFunction f) { timing_ = f; }
    CAAnimationDelegate* delegate() const { return delegate_; }
    // Retained when it is an ns::Object.
    void setDelegate(CAAnimationDelegate* delegate);

    // One cycle: the duration, or the default when it is 0 or not a number.
    virtual double cycleDuration() const;
    // The whole active time in the parent's seconds (infinity: for ever;
    // 0 speed: infinity as well, the animation never ends by itself).
    double activeDuration() const;
    // Applies the animation as it stands `t` seconds (parent time) after it
    // was added; false when it shows nothing then.
    bool apply(double t, CALayerValues& values, const CALayerValues& model) const;

protected:
    // Applies the animation at progress `k` (0...1 of a cycle, eased) and
    // cycle time `local` (seconds).
    virtual void applyAt(double k, double local, CALayerValues& values, const CALayerValues& model) const = 0;

private:
    double beginTime_ = 0, duration_ = 0, timeOffset_ = 0;
    float repeatCount_ = 0, speed_ = 1;
    bool autoreverses_ = false, removedOnCompletion_ = true;
    CAFillMode fillMode_ = CAFillMode::Removed;
    std::optional<CAMediaTimingFunction> timing_;
    CAAnimationDelegate* delegate_ = nullptr;
    ns::Ref<ns::Object> delegateObject_;
};

class CAPropertyAnimation : public CAAnimation {
public:
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string k) { keyPath_ = std::move(k); }

private:
    std::string keyPath_;
};

class CABasicAnimation : public CAPropertyAnimation {
public:
    bool init(std::string keyPath = {}) {
        setKeyPath(std::move(keyPath));
        return true;
    }
    void setFromValue(std::optional<CAValue> v) { from_ = v; }
    void setToValue(std::optional<CAValue> v) { to_ = v; }
    void setByValue(std::optional<CAValue> v) { by_ = v; }

protected:
    void applyAt(double k, double, CALayerValues& values, const CALayerValues& model) const override;

private:
    std::optional<CAValue> from_, to_, by_;
};

class CAKeyframeAnimation : public CAPropertyAnimation {
public:
    enum class CalculationMode { Linear, Discrete };
    bool init(std::string keyPath = {}) {
        setKeyPath(std::move(keyPath));
        return true;
    }
    void setValues(std::vector<CAValue> values) { values_ = std::move(values); }
    const std::vector<CAValue>& values() const { return values_; }
    // Used only when there is one per value, each in 0...1 and none smaller
    // than the one before; otherwise the values are spaced evenly.
    void setKeyTimes(std::vector<double> keyTimes) { keyTimes_ = std::move(keyTimes); }
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    // One per segment (values - 1); otherwise linear within segments.
    void setTimingFunctions(std::vector<CAMediaTimingFunction> f) { timingFunctions_ = std::move(f); }
    void setCalculationMode(CalculationMode m) { mode_ = m; }
    // The key times in force (given or even).
    std::vector<double> effectiveKeyTimes() const;

protected:
    void applyAt(double k, double, CALayerValues& values, const CALayerValues& model) const override;

private:
    // Whether the given key times are used, and the i-th time in force.
    bool keyTimesGiven() const;
    double keyTime(std::size_t i, bool given) const;

    std::vector<CAValue> values_;
    std::vector<double> keyTimes_;
    std::vector<CAMediaTimingFunction> timingFunctions_;
    CalculationMode mode_ = CalculationMode::Linear;
};

class CAAnimationGroup : public CAAnimation {
public:
    bool init() { return true; }
    void setAnimations(std::vector<ns::Ref<CAAnimation>> animations) { animations_ = std::move(animations); }
    const std::vector<ns::Ref<CAAnimation>>& animations() const { return animations_; }
    // Without a duration of its own: the latest end among the children
    // (begin time + active duration); children of speed 0, which never end,
    // are left out.
    double cycleDuration() const override;

protected:
    void applyAt(double k, double local, CALayerValues& values, const CALayerValues& model) const override;

private:
    std::vector<ns::Ref<CAAnimation>> animations_;
};

// A transition of the layer's content: "fade" fades it in; "moveIn" slides
// it in from the side named by the subtype (in the layer's own points, y
// down: from the top it starts one height above its place). Added under
// the key "transition" by convention.
class CATransition : public CAAnimation {
public:
    enum class Type { Fade, MoveIn };
    enum class Subtype { FromTop, FromBottom, FromLeft, FromRight };
    bool init(Type type = Type::Fade, Subtype subtype = Subtype::FromLeft) {
        type_ = type;
        subtype_ = subtype;
        return true;
    }
    Type type() const { return type_; }
    void setType(Type type) { type_ = type; }
    Subtype subtype() const { return subtype_; }
    void setSubtype(Subtype subtype) { subtype_ = subtype; }

protected:
    void applyAt(double k, double, CALayerValues& values, const CALayerValues& model) const override;

private:
    Type type_ = Type::Fade;
    Subtype subtype_ = Subtype::FromLeft;
};

// A view's layer: its animations (the view owns it; see UIView::layer()).
class CALayer : public ns::Object {
public:
    bool init(UIView* view) {
        view_ = view;
        return true;
    }
    // Adds (replacing any under the key; "" makes a key of its own).
    void addAnimation(CAAnimation* animation, const std::string& key);
    CAAnimation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    bool hasAnimations() const { return !entries_.empty(); }
    // The view's values as the screen shows them now.
    void present(CGPoint& center, CGRect& bounds, CGAffineTransform& transform, float& alpha,
                 UIColor& background) const;
    // The view goes: its animations stop without telling anyone.
    void detach();

    ~CALayer() override;

private:
    struct Entry {
        std::string key;
        ns::Ref<CAAnimation> animation;
        double added = 0;
        ns::Ref<ns::Timer> endTimer;
        bool reported = false;  // its delegate heard of the end already
    };
    void ended(CAAnimation* animation);
    void stop(Entry entry, bool finished);
    void updateAnimator();
    UIView* view_ = nullptr;  // not retained: the view owns its layer
    std::vector<Entry> entries_;
    unsigned nextKey_ = 0;
};

class CATransaction {
public:
    static void begin();
    static void commit();
    static void setDisableActions(bool disable);
    static bool disableActions();
    static void setCompletionBlock(std::function<void()> block);
    // Called by layers (an animation of the open transaction began or stopped).
    static void noteAdded(CAAnimation* animation);
    static void noteStopped(CAAnimation* animation);
};

}  // namespace uikit
