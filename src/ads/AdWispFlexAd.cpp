/*
 * Builds a rich banner from a loosely typed markup dictionary and reports to its delegate once
 * whether it loaded. Parsing helpers turn plist values into numbers, geometry, colours and layer
 * animations, with a default whenever a value is missing or unusable. initWithDictionary runs
 * buildFlexAd, which checks the asset table and then builds views recursively into the container
 * view. Each view that needs an asset raises downloadCount_. assetLoaded and assetFailedToLoad
 * lower it or fail, and report fires through the main run loop or a timer, guarded by reported_ so
 * the delegate hears exactly one result unless kill comes first.
 */
#include "ads/AdWispFlexAd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ads/AdWispDelegate.h"
#include "ads/AdWispFlexAdViews.h"
#include "ads/AdWispFlexWebView.h"
#include "ads/AdWispMovieView.h"
#include "ads/AdWispValues.h"
#include "ads/AdWispVideo.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/network/URL.h"

using namespace uikit;
using ns::plist::Array;
using ns::plist::Dictionary;
using ns::plist::Value;

namespace {

using adwisp::find;

// A reply's number (adwisp::numberOf) of at most 1e7 in size.
std::optional<double> numberOf(const Value* v) {
    // Values whose magnitude exceeds 1e7, infinities included, become nullopt so the caller uses
    // its default; e.g. 2e7 gives nullopt.
    auto d = adwisp::numberOf(v);
    if (!d || std::fabs(*d) > 1e7) return std::nullopt;
    return d;
}

// Exactly n numbers read by index; nullopt when any is missing or unusable.
std::optional<std::vector<float>> numbers(const Value* v, std::size_t n) {
    // Entries past n are ignored: a five-entry array read for a rect uses its first four.
    if (!v || !v->isArray() || v->asArray().size() < n) return std::nullopt;
    std::vector<float> out;
    for (std::size_t i = 0; i < n; ++i) {
        auto d = numberOf(&v->asArray()[i]);
        if (!d) return std::nullopt;
        out.push_back(float(*d));
    }
    return out;
}

// Null or non-string values read as an empty string.
std::string stringOr(const Value* v) { return v && v->isString() ? v->asString() : std::string(); }

}  // namespace

// ---- parsing

bool AdWispFlexAd::boolWithValue(const Value* v, bool def) {
    // Numbers that are not finite fall back to def rather than counting as true.
    if (!v) return def;
    if (v->isBool()) return v->asBool();
    if (v->isInteger() || v->isReal()) {
        const double d = v->toDouble();
        return std::isfinite(d) ? d != 0 : def;
    }
    if (!v->isString()) return def;
    // As the platform reads text: "Y", "y", "T", "t" or a non-zero digit
    // first (after blanks, a sign and zeros).
    const std::string& s = v->asString();
    // E.g. "  -005" skips the blanks, the sign and both zeros, then meets '5' and gives true,
    // while "+0" runs out of text and gives false.
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // Only the first non-blank character is tested, so "yes" and "true" are true, and any other
    // letter gives false.
    if (i < s.size() && (s[i] == 'Y' || s[i] == 'y' || s[i] == 'T' || s[i] == 't')) return true;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

long AdWispFlexAd::integerWithValue(const Value* v, long def) {
    // The long cast truncates toward zero: 3.9 gives 3 and -2.7 gives -2.
    auto d = numberOf(v);
    return d ? long(*d) : def;
}

float AdWispFlexAd::floatWithValue(const Value* v, float def) {
    auto d = numberOf(v);
    return d ? float(*d) : def;
}

CGPoint AdWispFlexAd::pointWithValue(const Value* v, CGPoint def) {
    auto n = numbers(v, 2);
    return n ? CGPointMake((*n)[0], (*n)[1]) : def;
}

CGSize AdWispFlexAd::sizeWithValue(const Value* v, CGSize def) {
    // By index: each usable entry replaces the default's.
    CGSize size = def;
    // Each axis falls back on its own, and the tighter 1e6 bound applies here; e.g. [320, "x"]
    // sets the width to 320 and keeps the default height.
    if (!v || !v->isArray()) return size;
    const auto& a = v->asArray();
    if (a.size() > 0)
        if (auto w = numberOf(&a[0]); w && std::fabs(*w) <= 1e6) size.width = float(*w);
    if (a.size() > 1)
        if (auto h = numberOf(&a[1]); h && std::fabs(*h) <= 1e6) size.height = float(*h);
    return size;
}

CGRect AdWispFlexAd::rectWithValue(const Value* v, CGRect def) {
    auto n = numbers(v, 4);
    return n ? CGRectMake((*n)[0], (*n)[1], (*n)[2], (*n)[3]) : def;
}

UIColor AdWispFlexAd::colorWithValue(const Value* v, UIColor def) {
    auto n = numbers(v, 4);
    if (!n) return def;
    // Each component is clamped to [0, 1]: [1.5, -0.2, 0.5, 1] becomes (1, 0, 0.5, 1).
    auto c = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
    return UIColor{c((*n)[0]), c((*n)[1]), c((*n)[2]), c((*n)[3])};
}

CATransform3D AdWispFlexAd::affineTransformWithValue(const Value* v, CATransform3D def) {
    auto n = numbers(v, 9);
    if (!n) return def;
    const auto& m = *n;
    // The nine numbers are a 3x3 matrix read row by row; indices 0, 1, 3, 4, 6 and 7 give a, b, c,
    // d, tx and ty, and entries 2, 5 and 8 are ignored.
    return CATransform3DMakeAffineTransform(CGAffineTransform{m[0], m[1], m[3], m[4], m[6], m[7]});
}

CATransform3D AdWispFlexAd::transform3DWithValue(const Value* v, CATransform3D def) {
    auto n = numbers(v, 16);
    if (!n) return def;
    CATransform3D t;
    // Row-major fill: index i goes to m[i / 4][i % 4], so i = 6 lands in m[1][2].
    for (int i = 0; i < 16; ++i) t.m[i / 4][i % 4] = (*n)[std::size_t(i)];
    return t;
}

CAFillMode AdWispFlexAd::fillModeWithValue(const Value* v, CAFillMode def) {
    if (!v || !v->isString()) return def;
    const std::string& s = v->asString();
    if (s == "r") return CAFillMode::Removed;
    if (s == "f") return CAFillMode::Forwards;
    if (s == "b") return CAFillMode::Backwards;
    if (s == "fb") return CAFillMode::Both;
    // Any other code, including a non-string value, keeps the caller's mode.
    return def;
}

CAMediaTimingFunction AdWispFlexAd::timingFunctionWithValue(const Value* v, CAMediaTimingFunction::Name def) {
    using N = CAMediaTimingFunction::Name;
    // A missing or non-string value reads as empty, matches no code, and so gives the default.
    const std::string s = stringOr(v);
    if (s == "l") return CAMediaTimingFunction(N::Linear);
    if (s == "i") return CAMediaTimingFunction(N::EaseIn);
    if (s == "o") return CAMediaTimingFunction(N::EaseOut);
    if (s == "io") return CAMediaTimingFunction(N::EaseInEaseOut);
    return CAMediaTimingFunction(def);
}

std::optional<Array> AdWispFlexAd::arrayWithColor(UIColor c) {
    // A colour with any non-finite component yields nullopt, so callers omit that key instead of
    // writing NaN into the plist.
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a)) return std::nullopt;
    return Array{double(c.r), double(c.g), double(c.b), double(c.a)};
}

bool AdWispFlexAd::isAcceptedKeypath(const std::string& k) {
    return k == "opacity" || k == "position" || k == "bounds" || k == "zPosition" || k == "backgroundColor" ||
           k == "transform";
}

bool AdWispFlexAd::isWebURL(const std::string& text) {
    auto url = ns::URL::parse(text);
    if (!url) return false;
    return url->scheme == "http" || url->scheme == "https";
}

std::optional<CAValue> AdWispFlexAd::valueOfType(const std::string& type, const Value* v, bool) {
    // Type "F" reads the first entry of a non-empty array, otherwise the value itself, with 0 for
    // anything unusable.
    if (type == "F") return CAValue::number(floatWithValue(v && v->isArray() && !v->asArray().empty() ? &v->asArray()[0] : v, 0));
    if (type == "R") return CAValue::rect(rectWithValue(v, CGRectZero));
    if (type == "P") return CAValue::point(pointWithValue(v, CGPointZero));
    if (type == "S") {
        auto n = numbers(v, 2);
        // A size becomes a rect at the origin, and a missing or short size gives a zero rect.
        return CAValue::rect(CGRectMake(0, 0, n ? (*n)[0] : 0, n ? (*n)[1] : 0));
    }
    if (type == "AT") return CAValue::transform(affineTransformWithValue(v, CATransform3DIdentity()));
    if (type == "T3") return CAValue::transform(transform3DWithValue(v, CATransform3DIdentity()));
    if (type == "C") return CAValue::color(colorWithValue(v, UIColor{0, 0, 0, 0}));
    // Known codes always produce a value through their defaults, so nullopt means the code itself
    // is unknown.
    return std::nullopt;
}

namespace {

// The common settings of an animation or a group.
void applyTiming(CAAnimation* a, const Dictionary& d) {
    a->setBeginTime(AdWispFlexAd::floatWithValue(find(d, "bt"), 0));
    a->setTimeOffset(AdWispFlexAd::floatWithValue(find(d, "to"), 0));
    // Repeat count defaults to 1 and fill mode to Removed, so an animation with no timing keys
    // plays once and is taken off.
    a->setRepeatCount(AdWispFlexAd::floatWithValue(find(d, "rc"), 1));
    // Duration is set only when "d" exists, and negatives become 0; otherwise the animation keeps
    // its own default.
    if (find(d, "d")) a->setDuration(std::max(0.0f, AdWispFlexAd::floatWithValue(find(d, "d"), 0.25f)));
    a->setAutoreverses(AdWispFlexAd::boolWithValue(find(d, "ar"), false));
    a->setRemovedOnCompletion(AdWispFlexAd::boolWithValue(find(d, "roc"), true));
    a->setFillMode(AdWispFlexAd::fillModeWithValue(find(d, "fm"), CAFillMode::Removed));
    a->setSpeed(AdWispFlexAd::floatWithValue(find(d, "s"), 1));
}

}  // namespace

ns::Ref<CABasicAnimation> AdWispFlexAd::basicAnimationFromDictionary(const Dictionary& d) {
    const std::string kp = stringOr(find(d, "kp"));
    const Value* vt = find(d, "vt");
    // An animation needs an accepted key path and a string value type, and otherwise yields a null
    // reference.
    if (!isAcceptedKeypath(kp) || !vt || !vt->isString()) return {};
    auto a = ns::makeRef<CABasicAnimation>(kp);
    a->setFromValue(valueOfType(vt->asString(), find(d, "fv"), true));
    a->setToValue(valueOfType(vt->asString(), find(d, "tv"), false));
    a->setTimingFunction(timingFunctionWithValue(find(d, "tf"), CAMediaTimingFunction::Name::Linear));
    return a;
}

ns::Ref<CAKeyframeAnimation> AdWispFlexAd::keyframeAnimationFromDictionary(const Dictionary& d) {
    const std::string kp = stringOr(find(d, "kp"));
    const Value* vt = find(d, "vt");
    const Value* vs = find(d, "vs");
    if (!isAcceptedKeypath(kp) || !vt || !vt->isString() || !vs || !vs->isArray()) return {};
    const Array& values = vs->asArray();
    const std::size_t n = values.size();
    // From 1 to kMaxKeyframes (1000) values are allowed.
    if (n == 0 || n > std::size_t(kMaxKeyframes)) return {};
    std::vector<double> keyTimes;
    if (const Value* kt = find(d, "kt")) {
        // Key times, when given, must match the value count, all be finite numbers, and start at 0
        // and end at 1; e.g. three values take [0, 0.5, 1].
        if (!kt->isArray() || kt->asArray().size() != n) return {};
        for (const Value& t : kt->asArray()) {
            if (!(t.isInteger() || t.isReal())) return {};
            const double x = t.toDouble();
            if (!std::isfinite(x)) return {};
            keyTimes.push_back(x);
        }
        if (keyTimes.front() != 0 || keyTimes.back() != 1) return {};
    }
    std::vector<CAMediaTimingFunction> functions;
    if (const Value* tfs = find(d, "tfs")) {
        // Timing functions cover the segments between keyframes, so n values need n - 1 entries;
        // three values take two codes, and unknown codes become Linear.
        if (!tfs->isArray() || tfs->asArray().size() + 1 != n) return {};
        for (const Value& f : tfs->asArray()) {
            if (!f.isString()) return {};
            functions.push_back(timingFunctionWithValue(&f, CAMediaTimingFunction::Name::Linear));
        }
    }
    std::vector<CAValue> out;
    for (const Value& v : values) {
        auto value = valueOfType(vt->asString(), &v, false);
        // Every value uses the same type code, so an unknown code fails on the first value and
        // drops the whole animation.
        if (!value) return {};
        out.push_back(*value);
    }
    auto a = ns::makeRef<CAKeyframeAnimation>(kp);
    a->setValues(std::move(out));
    // When "kt" or "tfs" is absent, these vectors stay empty.
    a->setKeyTimes(std::move(keyTimes));
    a->setTimingFunctions(std::move(functions));
    return a;
}

ns::Ref<CAAnimationGroup> AdWispFlexAd::animationGroupFromArray(const Array& entries, const Value* group) {
    std::vector<ns::Ref<CAAnimation>> made;
    double longest = 0;
    for (const Value& e : entries) {
        // After kMaxAnimations animations are made, the remaining entries are not read.
        if (made.size() >= std::size_t(kMaxAnimations)) break;
        if (!e.isDictionary()) continue;
        const Dictionary& d = e.asDictionary();
        const std::string t = stringOr(find(d, "t"));
        ns::Ref<CAAnimation> a;
        // Only types "B" and "K" are built; other entries and failed builds are skipped.
        if (t == "B") a = ns::Ref<CAAnimation>(basicAnimationFromDictionary(d).get());
        else if (t == "K") a = ns::Ref<CAAnimation>(keyframeAnimationFromDictionary(d).get());
        if (!a) continue;
        applyTiming(a.get(), d);
        // Its end: (begin + offset + duration x repeats) / speed; animations
        // of speed 0 never end and take no part in the group's length.
        const double speed = a->speed();
        // A repeat count below 1 counts as 1 here. Example: begin 1, offset 0, cycle 2, repeats 3
        // and speed 2 give (1 + 0 + 6) / 2 = 3.5.
        const double end = (a->beginTime() + a->timeOffset() + a->cycleDuration() * std::max(1.0f, a->repeatCount())) / speed;
        // Speed 0 divides by zero, so such animations are left out of the group's length.
        if (speed != 0 && std::isfinite(end)) longest = std::max(longest, end);
        made.push_back(std::move(a));
    }
    if (made.empty()) return {};
    auto g = ns::makeRef<CAAnimationGroup>();
    g->setAnimations(std::move(made));
    g->setDuration(longest);
    // The group's own "d", when present, replaces the computed length set just above.
    if (group && group->isDictionary()) applyTiming(g.get(), group->asDictionary());
    return g;
}

// ---- building

bool AdWispFlexAd::initWithDictionary(const Dictionary& markup, AdWispFlexAdDelegate* delegate,
                                      AdWispDelegateWrapper* pubDelegate, CGRect frame) {
    delegate_ = delegate;
    pubDelegate_ = pubDelegate;
    frame_ = frame;
    containerView_ = ns::makeRef<AdWispFlexAdContainerView>(frame);
    containerView_->setFlexAd(this);
    // This reference holds the ad alive while delegate callbacks run during the build.
    ns::Ref<AdWispFlexAd> keep(this);
    // While building_ is set, assetLoaded only counts down and does not schedule a report, so a
    // load that completes during the build cannot report early.
    building_ = true;
    buildFlexAd(markup);
    building_ = false;
    // A failure found while building is reported through the main run loop, not during init.
    if (failedWhileBuilding_) {
        assetFailedToLoad();
    } else {
        // If assets finished during the build, this is where success is scheduled, because
        // assetLoaded did not schedule it.
        finishIfNothingLoads();
    }
    // Always true: the outcome reaches the delegate, not the caller.
    return true;
}

AdWispFlexAd::~AdWispFlexAd() {
    // Tells the container the ad is gone.
    if (containerView_) containerView_->flexAdKilled();
}

void AdWispFlexAd::buildFlexAd(const Dictionary& markup) {
    std::map<std::string, std::string> assets;
    if (const Value* table = find(markup, "$")) {
        bool ok = table->isDictionary();
        if (ok)
            for (const auto& [name, entry] : table->asDictionary()) {
                const Value* u = entry.isDictionary() ? entry.find("u") : nullptr;
                // One bad entry (not a dictionary, no string "u", or not http/https) rejects the
                // whole table.
                if (!u || !u->isString() || !isWebURL(u->asString())) {
                    ok = false;
                    break;
                }
                assets[name] = u->asString();
            }
        if (!ok) {
            ns::Log("<AdWisp> Flex ad: the asset table is malformed.");
            failedWhileBuilding_ = true;
            // No view is built, and initWithDictionary then reports the failure.
            return;
        }
    }
    const CGRect bounds = containerView_->bounds();
    CGRect ta = rectWithValue(find(markup, "ta"), bounds);
    // A missing "ta" means the whole bounds, and an area under 44 on either side also falls back
    // to them; e.g. [0, 0, 40, 100] becomes the bounds.
    if (ta.size.width < 44 || ta.size.height < 44) ta = bounds;
    containerView_->setTouchableArea(ta);
    AdWispFlexAdContainerView* container = containerView_.get();
    if (const Value* v = find(markup, "v"); v && v->isArray())
        buildViews(v->asArray(), assets, [container](UIView* view) { container->addSubview(view); }, 0);
    // A negative ignore time becomes 0.
    containerView_->setInitialTouchIgnoreDuration(std::max(0.0f, floatWithValue(find(markup, "itid"), 0)));
    containerView_->setUseCATransaction(boolWithValue(find(markup, "ucat"), true));
}

namespace {

CGRect clampFrame(CGRect f, CGRect container, float factor) {
    // The max with 1 keeps a zero-sized container from clamping every frame to nothing.
    const float maxW = std::max(container.size.width, 1.0f) * factor, maxH = std::max(container.size.height, 1.0f) * factor;
    f.size.width = std::clamp(f.size.width, 0.0f, maxW);
    f.size.height = std::clamp(f.size.height, 0.0f, maxH);
    // Example with a 320x50 container and factor 4: limits are 1280x200, so width 2000 becomes
    // 1280 and y -300 becomes -200.
    f.origin.x = std::clamp(f.origin.x, -maxW, maxW);
    f.origin.y = std::clamp(f.origin.y, -maxH, maxH);
    return f;
}

// A font name from markup picks among the fonts the stand-in knows.
UIFont markupFont(const Value* name, float size) {
    const std::string n = stringOr(name);
    // Only names under 64 characters of letters, digits, hyphens and spaces are looked up;
    // anything else gets the system font.
    const bool plain = !n.empty() && n.size() < 64 && std::all_of(n.begin(), n.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ' ';
    });
    return plain ? UIFont::fontWithName(n, size) : UIFont::systemFontOfSize(size);
}

}  // namespace

void AdWispFlexAd::buildViews(const Array& entries, const std::map<std::string, std::string>& assets,
                              const std::function<void(UIView*)>& place, int depth) {
    const CGRect bounds = containerView_->bounds();
    for (const Value& e : entries) {
        // viewCount_ spans every nesting level, so hitting the limit inside a page also stops the
        // levels above as they check it.
        if (viewCount_ >= kMaxViews) {
            ns::Log("<AdWisp> Flex ad: more than %d views; the rest are skipped.", kMaxViews);
            return;
        }
        if (!e.isDictionary()) continue;
        const Dictionary& d = e.asDictionary();
        const Value* type = find(d, "t");
        if (!type || !type->isString()) continue;
        const std::string& t = type->asString();
        // Frames are clamped against the container's bounds even for views inside pages, and a
        // missing frame is a zero rect.
        const CGRect frame = clampFrame(rectWithValue(find(d, "f"), CGRectZero), bounds, kFrameClamp);
        ns::Ref<UIView> view;
        AdWispFlexAdViewProtocol* content = nullptr;
        std::optional<std::string> assetURL;
        struct WebContent {
            std::optional<std::string> url, html, base;
        };
        std::optional<WebContent> webContent;
        if (t == "l") {
            auto label = ns::makeRef<AdWispLabelView>(frame);
            label->setText(stringOr(find(d, "x")));
            const float size = std::clamp(floatWithValue(find(d, "fs"), 17), 1.0f, 200.0f);
            label->setFont(markupFont(find(d, "fn"), size));
            UIColor colour = UIColor::whiteColor();
            // "fc" 1 picks the publisher's secondary text colour and any other value picks the
            // primary; "fco" then overrides either. White is used only without a publisher
            // delegate.
            if (pubDelegate_)
                colour = integerWithValue(find(d, "fc"), 0) == 1 ? pubDelegate_->secondaryTextColor()
                                                                : pubDelegate_->primaryTextColor();
            label->setTextColor(colorWithValue(find(d, "fco"), colour));
            label->setAdjustsFontSizeToFitWidth(boolWithValue(find(d, "afstfw"), true));
            label->setMinimumFontSize(std::clamp(floatWithValue(find(d, "mfs"), 8), 1.0f, 200.0f));
            // A line count outside 0 to 100 is clamped into it.
            label->setNumberOfLines(int(std::clamp(integerWithValue(find(d, "nol"), 1), 0L, 100L)));
            label->setBackgroundColor(UIColor::clearColor());
            label->shrinkToFit();
            content = label.get();
            view = ns::Ref<UIView>(label.get());
        } else if (t == "i") {
            const std::string name = stringOr(find(d, "$"));
            auto it = assets.find(name);
            // An image named by "$" must be in the asset table; otherwise the entry is skipped and
            // not counted.
            if (it == assets.end()) continue;  // no asset: no view
            auto image = ns::makeRef<AdWispImageView>(frame);
            image->beveled = boolWithValue(find(d, "b"), false);
            if (image->beveled) {
                image->bevelWidth = std::clamp(floatWithValue(find(d, "bw"), 0.5f), 0.0f, 50.0f);
                image->bevelRadius = std::clamp(floatWithValue(find(d, "br"), 6.5f), 0.0f, 500.0f);
                image->bevelCornerMeetingPoint = std::clamp(floatWithValue(find(d, "bcmp"), 0.5f), 0.0f, 1.0f);
                image->bevelDarkColor = colorWithValue(find(d, "bdc"), UIColor{1, 1, 1, 0.4f});
            }
            assetURL = it->second;
            content = image.get();
            view = ns::Ref<UIView>(image.get());
        } else if (t == "bg") {
            const UIColor base = colorWithValue(
                find(d, "bc"), pubDelegate_ ? pubDelegate_->adBackgroundColor() : UIColor{0.443f, 0.514f, 0.631f, 1});
            auto gradient = ns::makeRef<AdWispGradientView>(frame, base, floatWithValue(find(d, "ia"), 0.5f),
                                                            floatWithValue(find(d, "ia"), 0.4375f));
            // The corner radius is set only when "br" is present.
            if (find(d, "br")) gradient->cornerRadius = std::clamp(floatWithValue(find(d, "br"), 6.5f), 0.0f, 500.0f);
            content = gradient.get();
            view = ns::Ref<UIView>(gradient.get());
        } else if (t == "P") {
            auto plain = ns::makeRef<AdWispPlainView>(frame);
            content = plain.get();
            view = ns::Ref<UIView>(plain.get());
        } else if (t == "p") {
            const std::string style = find(d, "pr") ? stringOr(find(d, "pr")) : std::string("s");
            // Only the "s" style is built, which is also the style when "pr" is absent; pagers at
            // kMaxDepth are skipped.
            if (style != "s" || depth >= kMaxDepth) continue;
            const long ip = std::clamp(integerWithValue(find(d, "ip"), 0), 0L, long(AdWispPagingScrollView::kMaxPages));
            auto paging = ns::makeRef<AdWispPagingScrollView>(frame, unsigned(ip));
            const Value* pages = find(d, "p");
            const int count = pages && pages->isArray()
                                  ? int(std::min<std::size_t>(pages->asArray().size(), AdWispPagingScrollView::kMaxPages))
                                  : 0;
            paging->setNumberOfPages(count, containerView_.get());
            // The pager counts toward kMaxViews while its pages build, then is uncounted so the
            // shared increment below counts it once.
            ++viewCount_;
            for (int i = 0; i < count; ++i) {
                const Value& page = pages->asArray()[std::size_t(i)];
                const Value* pv = page.isDictionary() ? page.find("v") : nullptr;
                // A page without a "v" array still counts as a page and stays empty.
                if (!pv || !pv->isArray()) continue;
                AdWispPagingScrollView* target = paging.get();
                buildViews(pv->asArray(), assets, [target, i](UIView* view) { target->addContentSubview(view, i); },
                           depth + 1);
            }
            --viewCount_;
            content = paging.get();
            view = ns::Ref<UIView>(paging.get());
        } else if (t == "m" && AdWispVideoViewController::hasNewMovieAPI()) {
            const Value* u = find(d, "u");
            std::optional<std::string> url;
            if (u && u->isString() && isWebURL(u->asString())) url = u->asString();
            auto movie = ns::makeRef<AdWispMovieView>(frame, url);
            const long msm = integerWithValue(find(d, "msm"), 2);
            // Scaling modes outside 0 to 3 become 2, and ready states other than 0 and 2 become 1.
            movie->setScalingMode(msm >= 0 && msm <= 3 ? int(msm) : 2);
            movie->setRepeat(boolWithValue(find(d, "mr"), false));
            movie->setRemoveOnCompletion(boolWithValue(find(d, "mroc"), false));
            const long mrs = integerWithValue(find(d, "mrs"), 1);
            movie->setReadyState(mrs == 0 || mrs == 2 ? int(mrs) : 1);
            // The last movie view built wins.
            movieView_ = movie.get();
            if (!url && movie->requiresAsset()) failedWhileBuilding_ = true;  // nothing to load: it never would
            content = movie.get();
            view = ns::Ref<UIView>(movie.get());
        } else if (t == "wv") {
            const Value* u = find(d, "u");
            const Value* html = find(d, "html");
            // A non-string "u" skips the view, and without "u" a string "html" is required.
            if (u && !u->isString()) continue;
            if (!u && !(html && html->isString())) continue;
            auto web = ns::makeRef<AdWispFlexWebView>(frame);
            if (const Value* data = find(d, "d"); data && data->isDictionary()) web->passInData(data->asDictionary());
            if (pubDelegate_) {
                ns::plist::Dictionary sdk;
                // Colours with a non-finite component are left out of the publisher data.
                if (auto c = arrayWithColor(pubDelegate_->primaryTextColor())) sdk["ptc"] = *c;
                if (auto c = arrayWithColor(pubDelegate_->secondaryTextColor())) sdk["stc"] = *c;
                if (auto c = arrayWithColor(pubDelegate_->adBackgroundColor())) sdk["bgc"] = *c;
                web->passInSDKData(sdk);
            }
            // When "u" is present, "html" is ignored.
            webContent = WebContent{u ? std::optional<std::string>(u->asString()) : std::nullopt,
                                    u ? std::nullopt : std::optional<std::string>(html->asString()),
                                    find(d, "base") && find(d, "base")->isString()
                                        ? std::optional<std::string>(find(d, "base")->asString())
                                        : std::nullopt};
            // The film's events reach every page of the ad.
            auto previous = std::move(movieEventHandler_);
            ns::Ref<AdWispFlexWebView> page = web;
            // Each new web view wraps the handler before it, so events reach the web views in the
            // order they were built.
            movieEventHandler_ = [previous, page](const std::string& event) {
                if (previous) previous(event);
                page->notifyHtmlOfEvent(event);
            };
            content = web.get();
            view = ns::Ref<UIView>(web.get());
        } else {
            // Unknown types are skipped silently; a movie type is logged only when the movie API
            // is missing.
            if (t == "m") ns::Log("<AdWisp> Flex ad: a \"%s\" view is not shown by this client.", t.c_str());
            continue;
        }
        // Only views that were actually made are counted.
        ++viewCount_;
        content->setFlexAd(this);
        content->setContainerView(containerView_.get());
        if (const Value* bgc = find(d, "bgc")) view->setBackgroundColor(colorWithValue(bgc, UIColor::clearColor()));
        // Any value under "cav", even false, marks this view; the last marked view wins.
        if (find(d, "cav")) containerView_->setClickAnimationView(view.get());
        if (const Value* a = find(d, "a"); a && a->isArray()) {
            auto group = animationGroupFromArray(a->asArray(), find(d, "ag"));
            if (group) content->setAnimation(group.get());
        }
        if (const Value* ut = find(d, "ut"); ut && ut->isString()) content->setUiTag(ut->asString());
        // The view is placed before its load starts.
        place(view.get());
        // The count rises before the load begins, so a load that completes immediately finds the
        // view already counted.
        if (content->requiresAsset()) {
            ++downloadCount_;
            // Only the image branch sets assetURL and only the web branch sets webContent, so each
            // cast matches its branch.
            if (assetURL) static_cast<AdWispImageView*>(content)->setImageURL(*assetURL);
            if (webContent)
                static_cast<AdWispFlexWebView*>(content)->loadContent(webContent->url, webContent->html,
                                                                      webContent->base);
        }
    }
}

void AdWispFlexAd::finishIfNothingLoads() {
    // Something still loading or an earlier report means no timer.
    if (downloadCount_ > 0 || reported_) return;
    ns::Ref<AdWispFlexAd> self(this);
    // After kFinishDelay (0.1 s); the captured reference holds the ad alive until the callback
    // runs.
    ns::Timer::scheduledTimer(kFinishDelay, [self](ns::Timer*) { self->assetsDidFinishLoading(); }, false);
}

void AdWispFlexAd::assetLoaded() {
    if (reported_) return;
    // The count stops at zero even if loads report more often than they were counted.
    if (downloadCount_ > 0) --downloadCount_;
    if (downloadCount_ == 0 && !building_) {
        ns::Ref<AdWispFlexAd> self(this);
        // Success is posted to the main run loop rather than reported inline.
        ns::RunLoop::main().perform([self] { self->assetsDidFinishLoading(); });
    }
}

void AdWispFlexAd::assetsDidFinishLoading() {
    // Rechecked because a load may have been counted after the timer was scheduled.
    if (downloadCount_ == 0) report(true);
}

void AdWispFlexAd::assetFailedToLoad() {
    if (reported_) return;
    ns::Ref<AdWispFlexAd> self(this);
    // Posted, so a success already delivered wins through reported_.
    ns::RunLoop::main().perform([self] { self->report(false); });
}

void AdWispFlexAd::report(bool ok) {
    if (reported_) return;
    // Set before the delegate call so re-entrant loads or failures cannot report again.
    reported_ = true;
    // The delegate may release the ad inside its callback; this reference holds it until report
    // returns.
    ns::Ref<AdWispFlexAd> keep(this);
    // With no delegate, for example after kill, the result is marked reported but goes nowhere.
    if (!delegate_) return;
    if (ok) delegate_->flexAdDidLoad(this);
    else delegate_->flexAdDidFailLoad(this);
}

void AdWispFlexAd::notifyOfMovieEvent(const std::string& event) {
    if (movieEventHandler_) movieEventHandler_(event);
}

void AdWispFlexAd::kill() {
    // Pending posted reports and the finish timer then find reported_ set and do nothing.
    reported_ = true;
    delegate_ = nullptr;
    // Drops the chained web views held by the event handler.
    movieEventHandler_ = nullptr;
    if (containerView_) {
        containerView_->flexAdKilled();
        containerView_->setFlexAd(nullptr);
        containerView_->setAd(nullptr);  // the ad holds this flex ad, which holds the container
    }
}
