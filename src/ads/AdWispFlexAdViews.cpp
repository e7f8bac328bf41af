/*
 * Builds a flex ad's view tree and records what the user does in it. The container's first draw
 * stamps a shared clock, starts every content view's animation and fires the ad's accounting
 * pixel. Each content view records its touches against that clock. A tap that both begins and ends
 * inside the container gathers every tagged view's history and clicks through the controller. The
 * image view downloads its image and reports success or failure to the flex ad once. The paging
 * view puts pages side by side on a touch-forwarding view that passes touches to a responder until
 * the touch turns into a scroll, and it records each page change.
 */
#include "ads/AdWispFlexAdViews.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ads/AdWispFlexAd.h"
#include "ads/AdWispView.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/foundation/RunLoop.h"

using namespace uikit;

namespace {
// All first-render stamps and intervals read this main run-loop clock, so their differences share
// one time base.
double now() { return ns::RunLoop::main().now(); }

// Depth first, parent before children.
void eachContent(UIView* view, const std::function<void(UIView*, AdWispFlexAdViewProtocol*)>& f) {
    // A view that lacks the protocol is skipped, but its subviews are still walked.
    if (auto* c = dynamic_cast<AdWispFlexAdViewProtocol*>(view)) f(view, c);
    const auto subs = view->subviews();
    for (const auto& sub : subs) eachContent(sub.get(), f);
}
}  // namespace

// ---- the protocol's defaults

std::optional<ns::plist::Value> AdWispFlexAdViewProtocol::userInteractionHistory() const {
    // With no touches the result is nullopt, so the gathered report leaves this tag out instead of
    // storing an empty entry.
    if (storedTouches_.empty()) return std::nullopt;
    return ns::plist::Value(ns::plist::Dictionary{{"touches", storedTouches_}});
}

void AdWispFlexAdViewProtocol::viewDidAppear() {
    if (animation_) selfView()->layer()->addAnimation(animation_.get(), "");
}

void AdWispFlexAdViewProtocol::recordTouch(UITouch* touch, bool end, UIView* view) {
    // With no container, or before the first render, the touch is stamped 0 seconds.
    const double t = containerView_ ? containerView_->timeIntervalSinceFirstRender() : 0.0;
    // The current array is passed in, and whatever array comes back replaces it.
    storedTouches_ = AdWispSingleAdView::recordTouch(touch, end, view, t, &storedTouches_);
}

// ---- the container

bool AdWispFlexAdContainerView::init(CGRect frame) {
    if (!AdWispSingleAdView::init(frame)) return false;
    setClipsToBounds(true);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    setUiTag("container");
    // The touchable area is the bounds at init time and does not follow later resizes unless
    // setTouchableArea is called.
    touchableArea_ = bounds();
    // The container is its own container, so its own touches use the same clock as its children.
    setContainerView(this);
    return true;
}

void AdWispFlexAdContainerView::drawRect(UIGraphicsContext&, CGRect) { recordFirstRenderIfNecessary(); }

void AdWispFlexAdContainerView::recordFirstRenderIfNecessary() {
    // The stamp makes everything below run on the first draw only.
    if (dateOfFirstRender_) return;
    dateOfFirstRender_ = now();
    // Holds a reference so the container outlives this call even if an animation or pixel callback
    // drops its last other owner.
    ns::Ref<AdWispFlexAdContainerView> keep(this);
    // Begin and commit group every animation started below so they start together.
    if (useCATransaction_) CATransaction::begin();
    eachContent(this, [](UIView*, AdWispFlexAdViewProtocol* c) { c->viewDidAppear(); });
    if (useCATransaction_) CATransaction::commit();
    if (AdWispAd* a = ad()) a->loadAccountingPixel();
}

double AdWispFlexAdContainerView::timeIntervalSinceFirstRender() {
    return dateOfFirstRender_ ? now() - *dateOfFirstRender_ : 0.0;
}

bool AdWispFlexAdContainerView::touchIsInSelf(UITouch* touch) {
    // Before the first render no touch counts, wherever it lands.
    if (!touch || !dateOfFirstRender_) return false;
    // Both tests must pass, and the time must be strictly greater: with a 0.5 s ignore time, a
    // touch at 0.5 s is rejected and one at 0.6 s counts.
    return CGRectContainsPoint(touchableArea_, touch->locationInView(this)) &&
           timeIntervalSinceFirstRender() > initialTouchIgnoreDuration_;
}

void AdWispFlexAdContainerView::touchesBegan(const TouchSet& touches, UIEvent*) {
    // Only the first touch in the set is examined.
    if (touches.empty() || !touchIsInSelf(touches.front())) return;
    setTouched(true);
    AdWispFlexAdViewProtocol::recordTouch(touches.front(), false, this);
}

void AdWispFlexAdContainerView::touchesMoved(const TouchSet& touches, UIEvent*) {
    // A moving touch turns the highlight off when it leaves the area and back on when it returns,
    // but records nothing.
    if (!touches.empty()) setTouched(touchIsInSelf(touches.front()));
}

void AdWispFlexAdContainerView::touchesEnded(const TouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    // The click may lead the controller to release this view, so a reference is held through it.
    ns::Ref<AdWispFlexAdContainerView> keep(this);
    // The highlight is cleared before the area test, so a touch ending outside also clears it.
    setTouched(false);
    // An end outside the area, or too early, does not click, but the recorded began touch is kept.
    if (!touchIsInSelf(touches.front())) return;
    AdWispFlexAdViewProtocol::recordTouch(touches.front(), true, this);
    // The click comes after recording so that the end touch is in the report.
    click();
}

void AdWispFlexAdContainerView::touchesCancelled(const TouchSet&, UIEvent*) { setTouched(false); }

ns::plist::Dictionary AdWispFlexAdContainerView::gatherUserInteractionHistory() {
    ns::plist::Dictionary gathered;
    eachContent(this, [&](UIView*, AdWispFlexAdViewProtocol* c) {
        // Views without a tag are left out of the report.
        if (c->uiTag().empty()) return;
        // The walk is depth first, so a later view with the same tag overwrites an earlier one;
        // the container comes first under "container".
        if (auto h = c->userInteractionHistory()) gathered[c->uiTag()] = *h;
    });
    return gathered;
}

void AdWispFlexAdContainerView::click() {
    ns::plist::Dictionary interactions = gatherUserInteractionHistory();
    // With no controller, nothing is sent.
    if (AdWispController* c = controller()) c->click(this, ns::plist::Dictionary{{"interactions", std::move(interactions)}});
}

void AdWispFlexAdContainerView::flexAdKilled() {
    // The walk visits the container too, so it and every content view drop their flex ad pointer.
    eachContent(this, [](UIView*, AdWispFlexAdViewProtocol* c) { c->setFlexAd(nullptr); });
}

// ---- content views

bool AdWispLabelView::init(CGRect frame) {
    if (!UILabel::init(frame)) return false;
    // Enabled so the touch overrides below receive touches to record.
    setUserInteractionEnabled(true);
    return true;
}
void AdWispLabelView::shrinkToFit() {
    // Only single-line labels that adjust their font size shrink.
    if (!adjustsFontSizeToFitWidth() || numberOfLines() != 1) return;
    const float width = bounds().size.width;
    // The minimum is at least 1 point, so the steps stop above zero even when minimumFontSize is
    // 0.
    const float minimum = std::max(1.0f, minimumFontSize());
    // Steps down half a point while the next size is still at or above the minimum and the text is
    // wider than the bounds: a 14 pt font with a 12 pt minimum, whose text first fits at 12.5,
    // goes 14, 13.5, 13, 12.5; if it never fits it stops at 12.
    UIFont f = font();
    while (f.pointSize() - 0.5f >= minimum && f.widthOfText(text()) > width) f = f.fontWithSize(f.pointSize() - 0.5f);
    setFont(f);
}

void AdWispLabelView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    // The touch is recorded before the base class sees it, and is then passed on unchanged.
    if (!touches.empty()) recordTouch(touches.front(), false, this);
    UILabel::touchesBegan(touches, event);
}
void AdWispLabelView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    if (!touches.empty()) recordTouch(touches.front(), true, this);
    UILabel::touchesEnded(touches, event);
}

bool AdWispPlainView::init(CGRect frame) { return UIView::init(frame); }
void AdWispPlainView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    if (!touches.empty()) recordTouch(touches.front(), false, this);
    UIView::touchesBegan(touches, event);
}
void AdWispPlainView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    if (!touches.empty()) recordTouch(touches.front(), true, this);
    UIView::touchesEnded(touches, event);
}

bool AdWispImageView::init(CGRect frame) {
    if (!UIDrawnView::init(frame)) return false;
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    return true;
}

AdWispImageView::~AdWispImageView() {
    // The download has this view as its delegate, so it is cancelled before the view goes away.
    if (download_) download_->cancel();
}

void AdWispImageView::setImageURL(const std::string& url) {
    // Any earlier download is cancelled, and its late callbacks fail the identity checks below.
    if (download_) download_->cancel();
    download_ = ns::makeRef<AdWispURLDownload>();
    download_->setDelegate(this);
    download_->setIdentifier("flexAsset");
    download_->loadContentsOfURLAtString(url);
}

void AdWispImageView::reportOnce(bool ok) {
    // reported_ is never reset, so only the first outcome reaches the flex ad, even after a second
    // setImageURL.
    if (reported_) return;
    reported_ = true;
    // Without a flex ad the outcome is still spent, because reported_ is already set.
    if (!flexAd_) return;
    // Keeps the flex ad alive while its callback runs.
    ns::Ref<AdWispFlexAd> keep(flexAd_);
    if (ok) flexAd_->assetLoaded();
    else flexAd_->assetFailedToLoad();
}

void AdWispImageView::downloadDidSucceed(AdWispURLDownload* download) {
    if (download != download_.get()) return;
    const auto data = download->data();
    ns::Ref<UIImage> image;
    // Empty data or an undecodable image counts as a failure.
    if (!data.empty())
        if (auto decoded = cg::decodeImage(std::span<const std::uint8_t>(data.data(), data.size())))
            image = ns::Ref<UIImage>(UIImage::imageWithImage(*decoded));
    download_->cancel();
    download_ = nullptr;
    // On failure any image already shown is kept.
    if (!image) return reportOnce(false);
    image_ = image;
    setNeedsDisplay();
    reportOnce(true);
}

void AdWispImageView::downloadDidFail(AdWispURLDownload* download) {
    if (download != download_.get()) return;
    download_ = nullptr;
    reportOnce(false);
}

void AdWispImageView::drawRect(UIGraphicsContext& g, CGRect rect) {
    // Until an image arrives the view draws nothing and stays clear.
    if (!image_) return;
    const CGRect b = bounds();
    const CGRect r = CGRectMake(0, 0, b.size.width, b.size.height);
    // Without a bevel the image is stretched to fill the bounds.
    if (!beveled) return g.drawImage(image_.get(), r);
    g.saveGState();
    g.addRoundedRect(r, bevelRadius);
    g.clip();
    g.drawImage(image_.get(), r);
    // big = w + h pushes the dividing line and the third corner far enough beyond the view that
    // each clip triangle covers a whole half.
    const float w = r.size.width, h = r.size.height, big = w + h;
    // The halves meet where the line through the meeting point of the top
    // right corner and of the bottom left one crosses the edge.
    const float mx = w * bevelCornerMeetingPoint, my = h * (1 - bevelCornerMeetingPoint);
    // The inner rectangle is inset by half the stroke width, so the stroke centred on its edge
    // stays inside the clip.
    const CGRect inner = CGRectMake(bevelWidth / 2, bevelWidth / 2, w - bevelWidth, h - bevelWidth);
    for (int half = 0; half < 2; ++half) {
        g.saveGState();
        // s = -1 puts the third corner toward smaller x and y, so half 0 is that side of the line
        // and takes bevelDarkColor; half 1 takes the fixed light colour. For w = 100, h = 50 and
        // meeting point 0.5, the line passes (50, 25) with slope -h/w.
        const float s = half == 0 ? -1.f : 1.f;
        // The width is floored at 1 so a zero-width view does not divide by zero.
        g.moveTo({mx - big, my + big * h / std::max(w, 1.f)});
        g.lineTo({mx + big, my - big * h / std::max(w, 1.f)});
        g.lineTo({mx + s * 2 * big, my + s * 2 * big});
        g.clip();
        // The inner radius is reduced by half the stroke width, but never below zero.
        g.addRoundedRect(inner, std::max(0.0f, bevelRadius - bevelWidth / 2));
        g.strokePath(half == 0 ? bevelDarkColor : UIColor{1, 1, 1, 0.937f}, bevelWidth);
        g.restoreGState();
    }
    g.restoreGState();
}

void AdWispImageView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    if (!touches.empty()) recordTouch(touches.front(), false, this);
    UIView::touchesBegan(touches, event);
}
void AdWispImageView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    if (!touches.empty()) recordTouch(touches.front(), true, this);
    UIView::touchesEnded(touches, event);
}

bool AdWispGradientView::init(CGRect frame, UIColor base, float initialAlpha, float endPointY) {
    if (!UIDrawnView::init(frame)) return false;
    base_ = base;
    // Alpha is clamped to 0..1 and the end point to -100..100 of the height.
    initialAlpha_ = std::clamp(initialAlpha, 0.0f, 1.0f);
    endPointY_ = std::clamp(endPointY, -100.0f, 100.0f);
    // The view is opaque because drawRect first fills it white.
    setOpaque(true);
    setUserInteractionEnabled(false);
    return true;
}

void AdWispGradientView::drawRect(UIGraphicsContext& g, CGRect) {
    const CGRect b = bounds();
    const CGRect r = CGRectMake(0, 0, b.size.width, b.size.height);
    g.saveGState();
    // Corners are clipped only for a positive radius.
    if (cornerRadius > 0) {
        g.addRoundedRect(r, cornerRadius);
        g.clip();
    }
    // Translucent gradient colours blend over white rather than over whatever lies behind.
    g.setFillColor(UIColor::whiteColor());
    g.fillRect(r);
    g.addRect(r);
    g.clip();
    // The gradient runs down the centre from the top to height × endPointY; for h = 80 and 0.4375
    // it ends at 35. It starts at base with alpha initialAlpha × base alpha and ends at base.
    g.fillLinearGradient({r.size.width / 2, 0}, {r.size.width / 2, r.size.height * endPointY_},
                         base_.colorWithAlphaComponent(initialAlpha_ * base_.a), base_, false, true);
    g.restoreGState();
}

// ---- paging

bool AdWispTouchForwardingView::init(CGRect frame, UIResponder* delegate) {
    if (!UIView::init(frame)) return false;
    delegate_ = delegate;
    return true;
}

bool AdWispTouchForwardingView::scrolling() const {
    // Outside a scroll view the view never counts as scrolling.
    auto* scroll = dynamic_cast<UIScrollView*>(superview());
    return scroll && scroll->isDragging();
}

void AdWispTouchForwardingView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    ns::Ref<AdWispTouchForwardingView> keep(this);
    // Each new touch clears any earlier cancellation.
    cancelled_ = false;
    UIView::touchesBegan(touches, event);  // the scroll view first
    if (delegate_) delegate_->touchesBegan(touches, event);
}

void AdWispTouchForwardingView::touchesMoved(const TouchSet& touches, UIEvent* event) {
    ns::Ref<AdWispTouchForwardingView> keep(this);
    UIView::touchesMoved(touches, event);
    // Once cancelled, later moves are not forwarded.
    if (!delegate_ || cancelled_) return;
    if (scrolling()) {
        // The responder receives one cancel, so the container clears its highlight and does not
        // click.
        cancelled_ = true;
        delegate_->touchesCancelled(touches, event);
    } else {
        delegate_->touchesMoved(touches, event);
    }
}

void AdWispTouchForwardingView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    ns::Ref<AdWispTouchForwardingView> keep(this);
    UIView::touchesEnded(touches, event);
    // An end after a cancellation is dropped, so a drag never clicks.
    if (delegate_ && !cancelled_) delegate_->touchesEnded(touches, event);
    cancelled_ = false;
}

void AdWispTouchForwardingView::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    ns::Ref<AdWispTouchForwardingView> keep(this);
    UIView::touchesCancelled(touches, event);
    if (delegate_ && !cancelled_) delegate_->touchesCancelled(touches, event);
    cancelled_ = false;
}

bool AdWispPagingScrollView::init(CGRect frame, unsigned initialPage) {
    if (!UIView::init(frame)) return false;
    setUiTag("scroll");
    initialPage_ = initialPage;
    // The scroll view fills the view's bounds as they are at init.
    scroll_ = ns::makeRef<UIScrollView>(bounds());
    scroll_->setScrollDelegate(this);
    addSubview(scroll_.get());
    return true;
}

AdWispPagingScrollView::~AdWispPagingScrollView() {
    // Clears the delegate so the scroll view stops calling into this view.
    if (scroll_) scroll_->setScrollDelegate(nullptr);
}

void AdWispPagingScrollView::setNumberOfPages(int pages, UIResponder* touchDelegate) {
    // The page count is clamped to 0..kMaxPages.
    pages = std::clamp(pages, 0, kMaxPages);
    const CGRect b = scroll_->bounds();
    // The content width is pages × page width: 3 pages of 320 gives 960.
    scroll_->setContentSize(CGSizeMake(float(pages) * b.size.width, b.size.height));
    // Rebuilding removes the old forwarding view, together with any content views added to it.
    if (forwarding_) forwarding_->removeFromSuperview();
    forwarding_ = ns::makeRef<AdWispTouchForwardingView>(CGRectMake(0, 0, float(pages) * b.size.width, b.size.height),
                                                         touchDelegate);
    // Inserted at index 0 so it lies behind the scroll view's other subviews.
    scroll_->insertSubview(forwarding_.get(), 0);
    if (pageControl_) pageControl_->removeFromSuperview();
    pageControl_ = ns::makeRef<UIPageControl>(CGRectZero);
    const CGSize need = UIPageControl::sizeForNumberOfPages(pages);
    const CGRect mine = bounds();
    // Centred horizontally, 12 points high, along the bottom edge.
    pageControl_->setFrame(CGRectMake((mine.size.width - need.width) / 2, mine.size.height - 12, need.width, 12));
    pageControl_->setNumberOfPages(pages);
    pageControl_->setHidesForSinglePage(true);
    pageControl_->setCurrentPage(int(initialPage_));
    pageControl_->setAlpha(0.3f);
    pageControl_->setTransform(CGAffineTransformMakeScale(0.7f, 0.7f));
    pageControl_->setUserInteractionEnabled(false);
    addSubview(pageControl_.get());
}

void AdWispPagingScrollView::addContentSubview(UIView* view, int page) {
    // Before setNumberOfPages has built the forwarding view, content views are not added.
    if (!view || !forwarding_) return;
    CGRect f = view->frame();
    // Shifted by whole page widths: page 2 at width 320 moves x = 10 to 650.
    f.origin.x += float(page) * scroll_->bounds().size.width;
    view->setFrame(f);
    forwarding_->addSubview(view);
}

void AdWispPagingScrollView::recordScrollToNewPage(int page) {
    const double t = containerView() ? containerView()->timeIntervalSinceFirstRender() : 0.0;
    char buf[64];
    // Formatted as "page,seconds", e.g. "2,3.500000".
    std::snprintf(buf, sizeof buf, "%i,%f", page, t);
    storedScrolls_.emplace_back(std::string(buf));
}

std::optional<ns::plist::Value> AdWispPagingScrollView::userInteractionHistory() const {
    if (storedScrolls_.empty()) return std::nullopt;
    return ns::plist::Value(storedScrolls_);
}

void AdWispPagingScrollView::viewDidAppear() {
    AdWispFlexAdViewProtocol::viewDidAppear();
    const float w = scroll_->bounds().size.width;
    // The jump to the initial page is unanimated. The page control already shows that page, so
    // scrollViewDidScroll records no change.
    if (w > 0) scroll_->setContentOffset(CGPointMake(float(initialPage_) * w, 0), false);
    if (pageControl_) {
        // The page control is fully opaque on appearing, then fades back to 0.3 over one second.
        pageControl_->setAlpha(1);
        fadePageControl(1.0);
    }
}

void AdWispPagingScrollView::fadePageControl(double seconds) {
    if (!pageControl_) return;
    ns::Ref<UIPageControl> control = pageControl_;
    // The block holds its own reference to the control it animates.
    UIView::animateWithDuration(seconds, [control] { control->setAlpha(0.3f); }, {}, UIViewAnimationCurve::EaseIn);
}

void AdWispPagingScrollView::scrollViewDidScroll(UIScrollView* scroll) {
    const float w = scroll->bounds().size.width;
    if (!(w > 0) || !pageControl_) return;  // the page formula divides by the width
    // The page whose centre is nearest: at w = 320, x = 159 gives page 0 and x = 160 gives page 1.
    const int page = int(std::floor((scroll->contentOffset().x - w / 2) / w)) + 1;
    // Only real page changes are recorded.
    if (page != pageControl_->currentPage()) {
        recordScrollToNewPage(page);
        pageControl_->setCurrentPage(page);
    }
    // Dragging brings the page control back to full opacity.
    if (scroll->isDragging()) pageControl_->setAlpha(1);
}

void AdWispPagingScrollView::scrollViewDidEndDragging(UIScrollView* scroll, bool) {
    const float w = scroll->bounds().size.width;
    // Snaps to the nearest whole page with animation: x = 500 at w = 320 rounds 1.5625 to 2,
    // giving 640.
    if (w > 0) scroll->setContentOffset(CGPointMake(std::round(scroll->contentOffset().x / w) * w, 0), true);
    fadePageControl(1.0);
}
