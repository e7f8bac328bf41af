// AdWispFlexAd: a rich banner described by the ad reply's "markup"
// dictionary: assets ("$"), views ("v") with frames, colours, text and
// layer animations, the touchable area ("ta") and the touch-ignore time
// ("itid"). The builder makes the views inside an AdWispFlexAdContainerView,
// counts the views that still load something and tells its delegate once:
// loaded (0.1 s after building when nothing loads) or failed.
//
// Markup is untrusted: at most kMaxViews views are built, frames are
// clamped to kFrameClamp times the container, asset URLs must be http or
// https, numbers that are not finite take their default, and nothing in
// the markup throws out of the builder. A malformed asset table fails the
// ad; malformed views, animations and values are skipped or take defaults.
// Paging views hold at most 50 pages and nest at most kMaxDepth deep.
// Web views ("wv") load http/https pages only. Movie URLs
// must be http or https (a required movie without one fails the ad).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/plist/Value.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIKitTypes.h"

class AdWispFlexAd;
class AdWispFlexAdContainerView;
class AdWispMovieView;
class AdWispDelegateWrapper;
namespace uikit {
class UIView;
}

class AdWispFlexAdDelegate {
public:
    virtual ~AdWispFlexAdDelegate() = default;
    virtual void flexAdDidLoad(AdWispFlexAd* flexAd) = 0;
    virtual void flexAdDidFailLoad(AdWispFlexAd* flexAd) = 0;
};

class AdWispFlexAd : public ns::Object {
public:
    static constexpr const char* kErrorDomain = "kAdWispFlexAdErrorDomain";
    static constexpr int kMaxViews = 300;
    static constexpr int kMaxAnimations = 300;
    static constexpr int kMaxKeyframes = 1000;
    static constexpr float kFrameClamp = 4;
    static constexpr double kFinishDelay = 0.1;
    static constexpr int kMaxDepth = 4;  // pages within pages

    // Builds at once; the result always exists, failure goes to the delegate.
    bool initWithDictionary(const ns::plist::Dictionary& markup, AdWispFlexAdDelegate* delegate,
                            AdWispDelegateWrapper* pubDelegate, CGRect frame);
    bool init(const ns::plist::Dictionary& markup, AdWispFlexAdDelegate* delegate, AdWispDelegateWrapper* pubDelegate,
              CGRect frame) {
        return initWithDictionary(markup, delegate, pubDelegate, frame);
    }

    AdWispFlexAdContainerView* containerView() const { return containerView_.get(); }
    AdWispFlexAdDelegate* delegate() const { return delegate_; }
    void setDelegate(AdWispFlexAdDelegate* d) { delegate_ = d; }  // not retained
    AdWispDelegateWrapper* pubDelegate() const { return pubDelegate_; }
    int downloadCount() const { return downloadCount_; }
    int viewCount() const { return viewCount_; }
    bool hasReported() const { return reported_; }

    // From loading views: each reports once.
    void assetLoaded();
    void assetFailedToLoad();
    // The owner lets the ad go: no more reports, views forget the ad.
    void kill();
    // The last movie view built ("m"), or null.
    AdWispMovieView* movieView() const { return movieView_; }
    // A movie event ("movie.started", ...) for the ad's pages: every flex
    // web view hears it (the builder chains them into the handler).
    void notifyOfMovieEvent(const std::string& event);
    void setMovieEventHandler(std::function<void(const std::string&)> handler) { movieEventHandler_ = std::move(handler); }

    // ---- parsing: loosely typed values with defaults ------------------------------------
    using Value = ns::plist::Value;
    static bool boolWithValue(const Value* v, bool def);
    static long integerWithValue(const Value* v, long def);
    static float floatWithValue(const Value* v, float def);
    static CGPoint pointWithValue(const Value* v, CGPoint def);
    static CGSize sizeWithValue(const Value* v, CGSize def);
    static CGRect rectWithValue(const Value* v, CGRect def);
    static uikit::UIColor colorWithValue(const Value* v, uikit::UIColor def);
    static uikit::CATransform3D affineTransformWithValue(const Value* v, uikit::CATransform3D def);
    static uikit::CATransform3D transform3DWithValue(const Value* v, uikit::CATransform3D def);
    static uikit::CAFillMode fillModeWithValue(const Value* v, uikit::CAFillMode def);
    static uikit::CAMediaTimingFunction timingFunctionWithValue(const Value* v,
                                                                uikit::CAMediaTimingFunction::Name def);
    static std::optional<ns::plist::Array> arrayWithColor(uikit::UIColor c);
    static bool isAcceptedKeypath(const std::string& keyPath);
    // A value of type code "F", "R", "P", "S", "AT", "T3" or "C"; nullopt for
    // other codes. `from` picks the from-default (else the to-default).
    static std::optional<uikit::CAValue> valueOfType(const std::string& type, const Value* v, bool from);
    static ns::Ref<uikit::CABasicAnimation> basicAnimationFromDictionary(const ns::plist::Dictionary& d);
    static ns::Ref<uikit::CAKeyframeAnimation> keyframeAnimationFromDictionary(const ns::plist::Dictionary& d);
    // Null when no animation could be made.
    static ns::Ref<uikit::CAAnimationGroup> animationGroupFromArray(const ns::plist::Array& a, const Value* group);
    // Whether the text is an http or https URL.
    static bool isWebURL(const std::string& text);

    ~AdWispFlexAd() override;

private:
    void buildFlexAd(const ns::plist::Dictionary& markup);
    void buildViews(const ns::plist::Array& entries, const std::map<std::string, std::string>& assets,
                    const std::function<void(uikit::UIView*)>& place, int depth);
    void finishIfNothingLoads();
    void assetsDidFinishLoading();
    void report(bool ok);

    AdWispFlexAdDelegate* delegate_ = nullptr;  // not retained: the owning ad
    AdWispDelegateWrapper* pubDelegate_ = nullptr;  // not retained
    ns::Ref<AdWispFlexAdContainerView> containerView_;
    int downloadCount_ = 0;
    int viewCount_ = 0;
    bool building_ = false;
    bool reported_ = false;
    bool failedWhileBuilding_ = false;
    CGRect frame_{};
    AdWispMovieView* movieView_ = nullptr;  // not retained: a view of the container's tree
    std::function<void(const std::string&)> movieEventHandler_;
};
