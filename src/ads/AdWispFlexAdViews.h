// The views a flex ad is built from: the container that stands in the slot
// and takes the taps, and its content views (label, image, gradient,
// plain). Each content view plays its animation when the ad is first drawn,
// records the touches it sees ("end,x,y,seconds since the first draw") and
// carries the tag ("ut") under which they go into the click report.
//
// The container: touches count only inside the touchable area and after
// the initial touch-ignore time; a tap inside clicks with {"interactions":
// {tag: {"touches": [...]}}} gathered from the container and every view
// below it (a later view with the same tag replaces an earlier one). Its
// first draw stamps the time, starts every view's animation (inside one
// transaction unless told otherwise) and fires the ad's pixels.
#pragma once

#include <optional>
#include <string>

#include "ads/AdWispSingleAdView.h"
#include "ads/AdWispURLDownload.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPageControl.h"
#include "platform/uikit/UIScrollView.h"

class AdWispFlexAd;
class AdWispFlexAdContainerView;

// What every content view has.
class AdWispFlexAdViewProtocol {
public:
    virtual ~AdWispFlexAdViewProtocol() = default;
    uikit::CAAnimation* animation() const { return animation_.get(); }
    void setAnimation(uikit::CAAnimation* a) { animation_ = ns::Ref<uikit::CAAnimation>(a); }
    const std::string& uiTag() const { return uiTag_; }
    void setUiTag(std::string tag) { uiTag_ = std::move(tag); }
    virtual std::optional<ns::plist::Value> userInteractionHistory() const;
    virtual void viewDidAppear();
    virtual void setFlexAd(AdWispFlexAd*) {}
    virtual bool requiresAsset() const { return false; }
    void setContainerView(AdWispFlexAdContainerView* c) { containerView_ = c; }
    AdWispFlexAdContainerView* containerView() const { return containerView_; }
    const ns::plist::Array& storedTouches() const { return storedTouches_; }

protected:
    // Records a touch of `view` with the container's clock.
    void recordTouch(uikit::UITouch* touch, bool end, uikit::UIView* view);
    virtual uikit::UIView* selfView() = 0;

    ns::Ref<uikit::CAAnimation> animation_;
    std::string uiTag_;
    ns::plist::Array storedTouches_;
    AdWispFlexAdContainerView* containerView_ = nullptr;  // not retained: an ancestor
};

class AdWispFlexAdContainerView : public AdWispSingleAdView, public AdWispFlexAdViewProtocol {
public:
    bool init(CGRect frame);
    CGRect touchableArea() const { return touchableArea_; }
    void setTouchableArea(CGRect r) { touchableArea_ = r; }
    double initialTouchIgnoreDuration() const { return initialTouchIgnoreDuration_; }
    void setInitialTouchIgnoreDuration(double s) { initialTouchIgnoreDuration_ = s; }
    bool useCATransaction() const { return useCATransaction_; }
    void setUseCATransaction(bool on) { useCATransaction_ = on; }
    void setFlexAd(AdWispFlexAd* ad) override { flexAd_ = ad; }
    AdWispFlexAd* flexAd() const { return flexAd_; }

    void recordFirstRenderIfNecessary();
    double timeIntervalSinceFirstRender();
    bool hasRendered() const { return dateOfFirstRender_.has_value(); }
    bool touchIsInSelf(uikit::UITouch* touch);
    void click();
    void flexAdKilled();
    // The click report's "interactions" (tests).
    ns::plist::Dictionary gatherUserInteractionHistory();

    void drawRect(uikit::UIGraphicsContext& g, CGRect rect) override;
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesMoved(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesCancelled(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

protected:
    uikit::UIView* selfView() override { return this; }

private:
    CGRect touchableArea_{};
    double initialTouchIgnoreDuration_ = 0;
    bool useCATransaction_ = true;
    std::optional<double> dateOfFirstRender_;
    AdWispFlexAd* flexAd_ = nullptr;  // not retained: the flex ad owns the container
};

class AdWispLabelView : public uikit::UILabel, public AdWispFlexAdViewProtocol {
public:
    bool init(CGRect frame);
    // One line that adjusts its font size: the largest size from the
    // font's own down to the minimum (half points) at which the text fits
    // the width.
    void shrinkToFit();
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

protected:
    uikit::UIView* selfView() override { return this; }
};

class AdWispPlainView : public uikit::UIView, public AdWispFlexAdViewProtocol {
public:
    bool init(CGRect frame);
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

protected:
    uikit::UIView* selfView() override { return this; }
};

class AdWispImageView : public uikit::UIDrawnView, public AdWispFlexAdViewProtocol, public AdWispURLDownloadDelegate {
public:
    bool init(CGRect frame);
    void setFlexAd(AdWispFlexAd* ad) override { flexAd_ = ad; }
    bool requiresAsset() const override { return true; }
    void setImageURL(const std::string& url);
    uikit::UIImage* image() const { return image_.get(); }
    bool beveled = false;
    float bevelRadius = 6.5f, bevelWidth = 0.5f, bevelCornerMeetingPoint = 0.5f;
    uikit::UIColor bevelDarkColor{1, 1, 1, 0.4f};

    void drawRect(uikit::UIGraphicsContext& g, CGRect rect) override;
    void downloadDidSucceed(AdWispURLDownload* download) override;
    void downloadDidFail(AdWispURLDownload* download) override;
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

protected:
    ~AdWispImageView() override;
    uikit::UIView* selfView() override { return this; }

private:
    void reportOnce(bool ok);
    AdWispFlexAd* flexAd_ = nullptr;  // not retained
    ns::Ref<AdWispURLDownload> download_;
    ns::Ref<uikit::UIImage> image_;
    bool reported_ = false;
};

class AdWispGradientView : public uikit::UIDrawnView, public AdWispFlexAdViewProtocol {
public:
    bool init(CGRect frame, uikit::UIColor base, float initialAlpha, float endPointY);
    std::optional<ns::plist::Value> userInteractionHistory() const override { return std::nullopt; }
    void drawRect(uikit::UIGraphicsContext& g, CGRect rect) override;
    float cornerRadius = 0;

protected:
    uikit::UIView* selfView() override { return this; }

private:
    uikit::UIColor base_;
    float initialAlpha_ = 0.5f, endPointY_ = 0.4375f;
};

// Forwards the touches it sees to a responder (the container) after the
// scroll view it lies in has seen them; a touch that becomes a drag is
// cancelled for the responder.
class AdWispTouchForwardingView : public uikit::UIView {
public:
    bool init(CGRect frame, uikit::UIResponder* delegate);
    void setDelegate(uikit::UIResponder* d) { delegate_ = d; }
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesMoved(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesCancelled(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

private:
    bool scrolling() const;
    uikit::UIResponder* delegate_ = nullptr;  // not retained: an ancestor
    bool cancelled_ = false;
};

// Pages side by side in a scroll view that snaps to whole pages, with a
// page control along the bottom. Page changes are recorded as
// "page,seconds since the first draw" (tag "scroll"). A view of no width
// has no pages to record.
class AdWispPagingScrollView : public uikit::UIView, public AdWispFlexAdViewProtocol, public uikit::UIScrollViewDelegate {
public:
    static constexpr int kMaxPages = 50;
    bool init(CGRect frame, unsigned initialPage);
    void setNumberOfPages(int pages, uikit::UIResponder* touchDelegate);
    void addContentSubview(uikit::UIView* view, int page);
    void recordScrollToNewPage(int page);
    void fadePageControl(double seconds);
    std::optional<ns::plist::Value> userInteractionHistory() const override;
    void viewDidAppear() override;
    uikit::UIScrollView* scrollView() const { return scroll_.get(); }
    uikit::UIPageControl* pageControl() const { return pageControl_.get(); }
    AdWispTouchForwardingView* touchForwardingView() const { return forwarding_.get(); }
    const ns::plist::Array& storedScrolls() const { return storedScrolls_; }

    void scrollViewDidScroll(uikit::UIScrollView* scrollView) override;
    void scrollViewDidEndDragging(uikit::UIScrollView* scrollView, bool willDecelerate) override;

protected:
    ~AdWispPagingScrollView() override;
    uikit::UIView* selfView() override { return this; }

private:
    ns::Ref<uikit::UIScrollView> scroll_;
    ns::Ref<uikit::UIPageControl> pageControl_;
    ns::Ref<AdWispTouchForwardingView> forwarding_;
    unsigned initialPage_ = 0;
    ns::plist::Array storedScrolls_;
};
