// The views of one loaded ad inside a slot.
//
// AdWispSingleAdView is the base of every ad view: it highlights while
// touched and plays the click feedback. A click (the controller calls
// animateForClick first) turns touches off and pulses the click-animation
// view (the action icon) for 0.5 s; 0.3 s after the pulse a white spinner
// turns at its centre; once the controller says the click is resolved
// (restoreAdAfterClickAnimation) the spinner goes 0.3 s later and touches
// come back. Timers are on the main loop's clock.
//
// AdWispOldSchoolSingleAdView draws the classic banner: an image banner
// (the ad's picture at the top left; its pixels fire at the first draw), or
// the shine background and, for text ads, the tile, the text, the footer
// "Ads by AdWisp" (only when the text is at most 24 points high) and the
// action icon at the right. Its touches are recorded as
// "end,x,y,seconds since first drawn" and sent with the click.
//
// AdWispShineView is the translucent glossy panel of the video page's
// buttons.
#pragma once

#include <optional>
#include <string>

#include "ads/AdWispAd.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Timer.h"
#include "platform/plist/Value.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIDrawnView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITouch.h"

class AdWispController;

class AdWispSingleAdView : public uikit::UIDrawnView, public uikit::CAAnimationDelegate {
public:
    static constexpr double kSpinnerDelay = 0.3;
    static constexpr const char* kPulseKey = "AdWispPulseAnimation";

    bool init(CGRect frame);
    AdWispAd* ad() const { return ad_.get(); }
    // nullptr also ends any click feedback (the view's ad is gone).
    virtual void setAd(AdWispAd* ad);
    AdWispController* controller() const { return controller_; }
    void setController(AdWispController* controller) { controller_ = controller; }
    uikit::UIView* clickAnimationView() const { return clickAnimationView_.get(); }
    void setClickAnimationView(uikit::UIView* v) { clickAnimationView_ = ns::Ref<uikit::UIView>(v); }
    uikit::UIActivityIndicatorView* spinner() const { return spinner_.get(); }
    void setSpinner(uikit::UIActivityIndicatorView* s) { spinner_ = ns::Ref<uikit::UIActivityIndicatorView>(s); }

    // The highlight while a finger is on the view.
    void setTouched(bool touched);
    bool touched() const { return touched_; }
    uikit::UIView* highlightView() const { return highlightView_.get(); }

    // Click feedback (see above).
    virtual void animateForClick();
    virtual void restoreAdAfterClickAnimation();
    void stopAnimationAndRestore(ns::Object* timer);
    void addSpinner(ns::Object* timer);
    void animationDidStop(uikit::CAAnimation* animation, bool finished) override;
    bool animatingForClick() const { return animatingForClick_; }
    bool removeSpinnerRequested() const { return removeSpinnerRequested_; }

    // The list with one more touch record (a new list when none is given).
    static ns::plist::Array recordTouch(uikit::UITouch* touch, bool isTouchEnd, uikit::UIView* view, double seconds,
                                        const ns::plist::Array* history);
    static std::string touchRecord(bool isTouchEnd, CGPoint p, double seconds);
    // Identity, 1.4 times, nearly nothing over 0.5 s; held at its end.
    static ns::Ref<uikit::CAKeyframeAnimation> pulseAnimationWithDelegate(uikit::CAAnimationDelegate* delegate);

    // A tap inside the view clicks the ad (subclasses record touches).
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

protected:
    ~AdWispSingleAdView() override;

private:
    ns::Ref<AdWispAd> ad_;
    AdWispController* controller_ = nullptr;  // not retained: the slot owns the controller
    ns::Ref<uikit::UIView> clickAnimationView_;
    ns::Ref<uikit::UIActivityIndicatorView> spinner_;
    bool animatingForClick_ = false, removeSpinnerRequested_ = false, touched_ = false;
    ns::Ref<ns::Timer> removeSpinnerTimer_, addSpinnerTimer_;
    ns::Ref<uikit::UIView> highlightView_;
    ns::Ref<AdWispAd> adKeptForClick_;
    // The pulse's delegate: the animation retains it, not this view (the
    // animation lives in a subview's layer, which would make a cycle).
    class PulseDelegate;
    ns::Ref<ns::Object> pulseDelegate_;
    void endClickFeedback();
    CGPoint spinnerCentre_{};
    double pulseEnd_ = 0;
};

class AdWispOldSchoolSingleAdView : public AdWispSingleAdView {
public:
    static constexpr float kMargin = 4, kGap = 8, kTileRadius = 6.5f, kFooterMaxTextHeight = 24, kFooterGap = 4;

    void setAd(AdWispAd* ad) override;
    virtual void setActionIcon(uikit::UIImage* image);
    uikit::UIImageView* actionIconView() const { return actionIcon_.get(); }

    void drawRect(uikit::UIGraphicsContext& g, CGRect rect) override;
    static void drawShineBackgroundWithBaseColor(uikit::UIGraphicsContext& g, CGRect bounds, uikit::UIColor base);

    const ns::plist::Array& storedTouches() const { return storedTouches_; }
    double timeIntervalSinceFirstRender() const;
    virtual void clickDidHappen();
    bool touchIsInSelf(uikit::UITouch* touch);

    // Where the text, the footer and the tile went at the last draw (tests).
    struct Layout {
        CGRect tile{}, text{}, footer{};
        bool hasFooter = false;
    };
    const Layout& lastLayout() const { return layout_; }

    static CGSize sizeWithBevelsAndRoundedCornersForImage(const uikit::UIImage* image);
    static void drawImageWithBevelsAndRoundedCorners(uikit::UIGraphicsContext& g, const uikit::UIImage* image,
                                                     CGPoint at, float radius);
    static void drawTileImage(uikit::UIGraphicsContext& g, const uikit::UIImage* image, CGRect rect);
    static CGRect rectForTileImage(const uikit::UIImage* image, CGRect container);

    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesMoved(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesCancelled(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

protected:
    // Stamps the time of the first drawing (once).
    void noteFirstRender();

private:
    void record(uikit::UITouch* touch, bool end);
    ns::Ref<uikit::UIImageView> actionIcon_;
    std::optional<double> dateOfFirstRender_;
    ns::plist::Array storedTouches_;
    Layout layout_;
};

class AdWispShineView : public uikit::UIDrawnView {
public:
    bool init(CGRect frame);
    void drawRect(uikit::UIGraphicsContext& g, CGRect rect) override;
    static void drawTranslucentShineBackgroundWithBaseColor(uikit::UIGraphicsContext& g, uikit::UIView* view,
                                                             uikit::UIColor base);
};
