/*
 * Draws and runs single-ad banners: a base view that holds the ad, highlights while touched and
 * plays click feedback; a classic banner that paints image or text ads; and a translucent shine
 * panel. Click feedback is a chain: animateForClick starts a pulse on the click-animation view,
 * the pulse's stop schedules addSpinner, and restoreAdAfterClickAnimation either schedules
 * stopAnimationAndRestore or, while the pulse still runs, sets a flag that addSpinner acts on.
 * Touches on the classic banner are stored with their time since its first drawing and sent as the
 * click's "interactions", and the list is emptied on each click.
 */
#include "ads/AdWispSingleAdView.h"

#include <cmath>
#include <cstdio>

#include "ads/AdWispDelegate.h"
#include "ads/AdWispLocalizer.h"
#include "ads/AdWispView.h"
#include "platform/foundation/RunLoop.h"

using namespace uikit;

namespace {
// Fonts are built once, on first use, and shared by every banner's text measuring and drawing.
const UIFont& textFont() {
    static const UIFont f = UIFont::fontWithName("Helvetica-Bold", 13);
    return f;
}
const UIFont& footerFont() {
    static const UIFont f = UIFont::fontWithName("Helvetica", 9.5f);
    return f;
}
// Pulse ends, spinner delays and first-render times all read this one clock, so they can be
// subtracted from each other.
double now() { return ns::RunLoop::main().now(); }
}  // namespace

// ---- the base view

class AdWispSingleAdView::PulseDelegate : public ns::Object, public CAAnimationDelegate {
public:
    // Holds only a raw back pointer, which the view's destructor clears, so an animation stopping
    // after the view is gone calls nothing.
    bool init(AdWispSingleAdView* view) {
        view_ = view;
        return true;
    }
    void animationDidStop(CAAnimation* animation, bool finished) override {
        if (view_) view_->animationDidStop(animation, finished);
    }
    AdWispSingleAdView* view_ = nullptr;  // not retained; cleared when the view goes
};

// A null ad ends any click feedback in progress. A non-null ad leaves running feedback alone.
void AdWispSingleAdView::setAd(AdWispAd* ad) {
    if (!ad) endClickFeedback();
    ad_ = ns::Ref<AdWispAd>(ad);
}

// Resets all click state at once: flags, the kept ad, both timers, the spinner, and the held pulse
// if the animation view has a layer. It does not turn user interaction back on.
void AdWispSingleAdView::endClickFeedback() {
    animatingForClick_ = false;
    removeSpinnerRequested_ = false;
    // Releases the reference taken in animateForClick.
    adKeptForClick_ = nullptr;
    if (addSpinnerTimer_) addSpinnerTimer_->invalidate();
    if (removeSpinnerTimer_) removeSpinnerTimer_->invalidate();
    addSpinnerTimer_ = nullptr;
    removeSpinnerTimer_ = nullptr;
    if (spinner_) {
        spinner_->removeFromSuperview();
        spinner_ = nullptr;
    }
    if (clickAnimationView_ && clickAnimationView_->existingLayer())
        clickAnimationView_->existingLayer()->removeAnimationForKey(kPulseKey);
}

bool AdWispSingleAdView::init(CGRect frame) {
    if (!UIDrawnView::init(frame)) return false;
    setOpaque(true);
    return true;
}

// Clears the delegate's back pointer so a later animationDidStop does nothing, then stops both
// timers so neither calls this view after it is destroyed.
AdWispSingleAdView::~AdWispSingleAdView() {
    if (pulseDelegate_) static_cast<PulseDelegate*>(pulseDelegate_.get())->view_ = nullptr;
    if (removeSpinnerTimer_) removeSpinnerTimer_->invalidate();
    if (addSpinnerTimer_) addSpinnerTimer_->invalidate();
}

// The overlay is created once, resized to the current bounds each time it is shown, and ignores
// touches so they still reach the banner. A repeated call with the same state returns at once.
void AdWispSingleAdView::setTouched(bool touched) {
    if (touched == touched_) return;
    touched_ = touched;
    if (touched) {
        if (!highlightView_) {
            highlightView_ = ns::makeRef<UIView>(bounds());
            highlightView_->setUserInteractionEnabled(false);
            highlightView_->setBackgroundColor(UIColor{1, 1, 1, 0.5f});
            highlightView_->setAlpha(0.5f);
        }
        highlightView_->setFrame(bounds());
        addSubview(highlightView_.get());
    } else if (highlightView_) {
        highlightView_->removeFromSuperview();
    }
}

// Grows to 1.4 times by 40% of the 0.5 s (0.2 s), then shrinks almost to nothing. Because it is
// not removed and fills forwards, the view stays collapsed until the pulse key is removed.
ns::Ref<CAKeyframeAnimation> AdWispSingleAdView::pulseAnimationWithDelegate(CAAnimationDelegate* delegate) {
    auto pulse = ns::makeRef<CAKeyframeAnimation>(std::string("transform"));
    pulse->setKeyTimes({0, 0.4, 1.0});
    pulse->setValues({CAValue::transform(CATransform3DIdentity()), CAValue::transform(CATransform3DMakeScale(1.4f, 1.4f, 1)),
                      CAValue::transform(CATransform3DMakeScale(0.001f, 0.001f, 1))});
    pulse->setDuration(0.5);
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(CAFillMode::Forwards);
    pulse->setDelegate(delegate);
    return pulse;
}

// Interaction goes off even without an animation view, so no second click starts during feedback.
// Only stopAnimationAndRestore turns it back on.
void AdWispSingleAdView::animateForClick() {
    setUserInteractionEnabled(false);
    if (!clickAnimationView_) return;
    animatingForClick_ = true;
    if (!pulseDelegate_) pulseDelegate_ = ns::Ref<ns::Object>(ns::makeRef<PulseDelegate>(this).get());
    auto pulse = pulseAnimationWithDelegate(static_cast<PulseDelegate*>(pulseDelegate_.get()));
    // The planned end is kept so the spinner delay counts from it even if the pulse stops early.
    // For example, a pulse starting at t=10.0 ends at 10.5.
    pulseEnd_ = now() + pulse->activeDuration();
    // Keeps the ad alive until the spinner shows, even if setAd swaps in another ad.
    adKeptForClick_ = ad_;
    clickAnimationView_->layer()->addAnimation(pulse.get(), kPulseKey);
}

void AdWispSingleAdView::animationDidStop(CAAnimation*, bool) {
    if (!animatingForClick_ || !clickAnimationView_) return;
    // The spinner comes 0.3 s after the pulse, also when the pulse was taken
    // off early because the click resolved meanwhile.
    const CGRect f = clickAnimationView_->frame();
    // The centre comes from the animation view's frame, which is in its superview's coordinates,
    // and addSpinner puts the spinner in that superview.
    spinnerCentre_ = CGPointMake(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
    if (addSpinnerTimer_) addSpinnerTimer_->invalidate();
    // With delay d, a pulse ending on time at 10.5 gives max(d, 10.5+d-10.5) = d. One cut short at
    // 10.2 gives 0.3+d, so the spinner still comes d after the planned end.
    const double delay = std::max(kSpinnerDelay, pulseEnd_ + kSpinnerDelay - now());
    addSpinnerTimer_ = ns::Ref<ns::Timer>(
        ns::Timer::scheduledTimer(delay, this, NS_SEL(AdWispSingleAdView::addSpinner), nullptr, false));
}

// Keeps itself alive while the timer's call runs, and drops the timer reference only if this is
// the timer it scheduled.
void AdWispSingleAdView::addSpinner(ns::Object* timer) {
    ns::Ref<AdWispSingleAdView> keep(this);
    adKeptForClick_ = nullptr;
    if (timer && timer == addSpinnerTimer_.get()) addSpinnerTimer_ = nullptr;
    if (spinner_) spinner_->removeFromSuperview();
    spinner_ = ns::makeRef<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White);
    spinner_->setCenter(spinnerCentre_);
    // Falls back to the banner itself when the animation view is gone or detached.
    UIView* parent = clickAnimationView_ && clickAnimationView_->superview() ? clickAnimationView_->superview() : this;
    parent->addSubview(spinner_.get());
    spinner_->startAnimating();
    animatingForClick_ = false;
    // A restore asked for while the pulse still ran is carried out here, one delay after the
    // spinner shows.
    if (removeSpinnerRequested_) {
        if (removeSpinnerTimer_) removeSpinnerTimer_->invalidate();
        removeSpinnerTimer_ = ns::Ref<ns::Timer>(ns::Timer::scheduledTimer(
            kSpinnerDelay, this, NS_SEL(AdWispSingleAdView::stopAnimationAndRestore), nullptr, false));
    }
}

// Ends click feedback from outside. This includes the gap after the pulse stops but before
// addSpinner fires, since animatingForClick_ is still true then. Removing all animations cuts a
// running pulse short, and its stop still schedules the spinner.
void AdWispSingleAdView::restoreAdAfterClickAnimation() {
    ns::Ref<AdWispSingleAdView> keep(this);
    if (animatingForClick_) {
        removeSpinnerRequested_ = true;
    } else {
        if (removeSpinnerTimer_) removeSpinnerTimer_->invalidate();
        removeSpinnerTimer_ = ns::Ref<ns::Timer>(ns::Timer::scheduledTimer(
            kSpinnerDelay, this, NS_SEL(AdWispSingleAdView::stopAnimationAndRestore), nullptr, false));
    }
    if (clickAnimationView_ && clickAnimationView_->existingLayer())
        clickAnimationView_->existingLayer()->removeAllAnimations();
}

// Last step of the chain: removes the spinner and the pulse's held final frame, clears the request
// flag and gives touches back.
void AdWispSingleAdView::stopAnimationAndRestore(ns::Object* timer) {
    ns::Ref<AdWispSingleAdView> keep(this);
    if (spinner_) {
        spinner_->stopAnimating();
        spinner_->removeFromSuperview();
        spinner_ = nullptr;
    }
    if (timer && timer == removeSpinnerTimer_.get()) removeSpinnerTimer_ = nullptr;
    if (clickAnimationView_ && clickAnimationView_->existingLayer())
        clickAnimationView_->existingLayer()->removeAnimationForKey(kPulseKey);
    removeSpinnerRequested_ = false;
    setUserInteractionEnabled(true);
}

// A touch end at (120.4, 30.6) after 2.5 s gives "1,120,31,2.500000".
std::string AdWispSingleAdView::touchRecord(bool isTouchEnd, CGPoint p, double seconds) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%i,%.0f,%.0f,%f", isTouchEnd ? 1 : 0, double(p.x), double(p.y), seconds);
    return buf;
}

// Returns a new list made of a copy of the history with one record appended. A null touch is
// recorded at the origin. Without a history, room for a begin and end pair is reserved.
ns::plist::Array AdWispSingleAdView::recordTouch(UITouch* touch, bool isTouchEnd, UIView* view, double seconds,
                                                 const ns::plist::Array* history) {
    ns::plist::Array list;
    if (history) list = *history;
    else list.reserve(2);
    const CGPoint p = touch ? touch->locationInView(view) : CGPointZero;
    list.emplace_back(touchRecord(isTouchEnd, p, seconds));
    return list;
}

// Only the first touch of the set is checked, and only a lift inside the bounds with a controller
// clicks.
void AdWispSingleAdView::touchesEnded(const TouchSet& touches, UIEvent*) {
    if (touches.empty() || !controller_) return;
    CGPoint p = touches.front()->locationInView(this);
    if (!CGRectContainsPoint(bounds(), p)) return;
    ns::Ref<AdWispSingleAdView> keep(this);
    controller_->click(this);
}

// ---- the classic banner

void AdWispOldSchoolSingleAdView::setAd(AdWispAd* ad) {
    // Swaps in the new ad's action icon, or removes it for a null ad, and redraws.
    AdWispSingleAdView::setAd(ad);
    setActionIcon(ad ? ad->actionImage() : nullptr);
    setNeedsDisplay();
}

// The icon sits at the right margin, centred vertically, and becomes the click-animation view.
// Removing an icon clears that role only if the icon still held it.
void AdWispOldSchoolSingleAdView::setActionIcon(UIImage* image) {
    if (actionIcon_) {
        actionIcon_->removeFromSuperview();
        if (clickAnimationView() == actionIcon_.get()) setClickAnimationView(nullptr);
        actionIcon_ = nullptr;
    }
    if (!image) return;
    actionIcon_ = ns::makeRef<UIImageView>(image);
    const CGSize s = image->size();
    const CGRect b = bounds();
    actionIcon_->setFrame(CGRectMake(b.size.width - kMargin - s.width, (b.size.height - s.height) / 2, s.width, s.height));
    addSubview(actionIcon_.get());
    setClickAnimationView(actionIcon_.get());
}

// Only the first drawing sets the time. Until then, touches are timed at 0.
void AdWispOldSchoolSingleAdView::noteFirstRender() {
    if (!dateOfFirstRender_) dateOfFirstRender_ = now();
}

double AdWispOldSchoolSingleAdView::timeIntervalSinceFirstRender() const {
    return dateOfFirstRender_ ? now() - *dateOfFirstRender_ : 0.0;
}

bool AdWispOldSchoolSingleAdView::touchIsInSelf(UITouch* touch) {
    return touch && CGRectContainsPoint(bounds(), touch->locationInView(this));
}

// Replaces the stored list with a copy that has one more record.
void AdWispOldSchoolSingleAdView::record(UITouch* touch, bool end) {
    storedTouches_ = recordTouch(touch, end, this, timeIntervalSinceFirstRender(), &storedTouches_);
}

void AdWispOldSchoolSingleAdView::touchesBegan(const TouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    setTouched(true);
    record(touches.front(), false);
}

// Moving out of the bounds removes the highlight and moving back restores it. Moves are not
// recorded.
void AdWispOldSchoolSingleAdView::touchesMoved(const TouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    setTouched(touchIsInSelf(touches.front()));
}

void AdWispOldSchoolSingleAdView::touchesCancelled(const TouchSet&, UIEvent*) { setTouched(false); }

// Every lift is recorded, but only one inside the bounds clicks.
void AdWispOldSchoolSingleAdView::touchesEnded(const TouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    ns::Ref<AdWispOldSchoolSingleAdView> keep(this);
    setTouched(false);
    record(touches.front(), true);
    if (touchIsInSelf(touches.front())) clickDidHappen();
}

// The stored touches go with this click only. The list is emptied even without a controller, so
// the next click starts fresh.
void AdWispOldSchoolSingleAdView::clickDidHappen() {
    ns::plist::Array touches = std::move(storedTouches_);
    // A moved-from vector is valid but its contents are unspecified; clearing it guarantees it is
    // empty.
    storedTouches_.clear();
    if (!controller()) return;
    controller()->click(this, ns::plist::Dictionary{{"interactions", std::move(touches)}});
}

// The framed tile is one point larger each way than its image; a 38x38 image takes 39x39.
CGSize AdWispOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(const UIImage* image) {
    if (!image) return CGSizeZero;
    const CGSize s = image->size();
    return CGSizeMake(s.width + 1, s.height + 1);
}

void AdWispOldSchoolSingleAdView::drawImageWithBevelsAndRoundedCorners(UIGraphicsContext& g, const UIImage* image,
                                                                       CGPoint p, float radius) {
    if (!image) return;
    const CGSize s = sizeWithBevelsAndRoundedCornersForImage(image);
    // The rounded rect starts half a point in and the image half a point further in, so the image
    // sits inside the clip.
    const CGRect r = CGRectMake(p.x + 0.5f, p.y + 0.5f, s.width, s.height);
    g.saveGState();
    g.addRoundedRect(r, radius);
    g.clip();
    g.drawImage(image, CGPointMake(r.origin.x + 0.5f, r.origin.y + 0.5f));
    // Bevel: light along the upper left, lighter along the lower right; the
    // halves meet at 45 degrees on the corner arcs.
    const float cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
    const float big = r.size.width + r.size.height;
    const CGRect inner = CGRectMake(r.origin.x + 0.25f, r.origin.y + 0.25f, r.size.width - 0.5f, r.size.height - 0.5f);
    // Each pass clips to a triangle on one side of the diagonal through the centre from lower left
    // to upper right: upper-left side first, then lower-right. It then strokes the outline a
    // quarter point inside. The triangle's size, big, is the rect's width plus height, so it
    // covers the whole tile.
    for (int half = 0; half < 2; ++half) {
        g.saveGState();
        const float sgn = half == 0 ? -1.f : 1.f;
        g.moveTo({cx - big, cy + big});
        g.lineTo({cx + big, cy - big});
        g.lineTo({cx + sgn * big + big * sgn, cy + sgn * big + big * sgn});
        g.clip();
        g.addRoundedRect(inner, std::max(0.0f, radius - 0.25f));
        g.strokePath(UIColor{1, 1, 1, half == 0 ? 0.4f : 0.937f}, 0.5f);
        g.restoreGState();
    }
    g.restoreGState();
}

void AdWispOldSchoolSingleAdView::drawTileImage(UIGraphicsContext& g, const UIImage* image, CGRect rect) {
    drawImageWithBevelsAndRoundedCorners(g, image, rect.origin, kTileRadius);
}

// x is a fixed 6, unlike drawRect's kMargin. A 39-high tile in a 50-high container at y 0 gets y
// 5.5.
CGRect AdWispOldSchoolSingleAdView::rectForTileImage(const UIImage* image, CGRect container) {
    const CGSize s = sizeWithBevelsAndRoundedCornersForImage(image);
    return CGRectMake(6, container.origin.y + (container.size.height - s.height) / 2, s.width, s.height);
}

void AdWispOldSchoolSingleAdView::drawShineBackgroundWithBaseColor(UIGraphicsContext& g, CGRect b, UIColor base) {
    g.setFillColor(UIColor::whiteColor());
    g.fillRect(b);
    g.saveGState();
    g.addRect(b);
    g.clip();
    g.fillLinearGradient({b.size.width / 2, 0}, {b.size.width / 2, b.size.height * 0.4375f},
                         base.colorWithAlphaComponent(0.5f * base.a), base, false, true);
    g.restoreGState();
}

// Nothing is drawn until the ad is ready. Every drawing of an image ad calls loadAccountingPixel.
// Other media get the shine, and only text ads get tile, text and footer.
void AdWispOldSchoolSingleAdView::drawRect(UIGraphicsContext& g, CGRect) {
    AdWispAd* ad = this->ad();
    if (!ad || !ad->readyForDisplay()) return;
    noteFirstRender();
    const CGRect b = bounds();
    // Reset on each pass so pictureLayout-style readers see only what this pass drew.
    layout_ = Layout{};
    if (ad->medium() == AdWispAd::kMediumImage) {
        g.drawImage(ad->userImage(), CGPointZero);
        ad->loadAccountingPixel();
        return;
    }
    AdWispDelegateWrapper* colours = ad->delegate();
    const UIColor background = colours ? colours->adBackgroundColor() : UIColor{0.443f, 0.514f, 0.631f, 1};
    drawShineBackgroundWithBaseColor(g, b, background);
    if (ad->medium() != AdWispAd::kMediumText) return;

    UIImage* tile = ad->userImage();
    const CGSize tileSize = sizeWithBevelsAndRoundedCornersForImage(tile);
    if (tile) {
        layout_.tile = CGRectMake(kMargin, (b.size.height - tileSize.height) / 2, tileSize.width, tileSize.height);
        drawTileImage(g, tile, layout_.tile);
    }
    // The text column runs between the tile and the icon with kGap on each side. With no tile the
    // size is zero, so the column starts at kMargin+kGap.
    const float iconWidth = actionIcon_ ? actionIcon_->frame().size.width : 0;
    const float left = kMargin + tileSize.width + kGap;
    const float right = b.size.width - kMargin - iconWidth - kGap;
    const std::string text = ad->text().value_or("");
    const CGSize textSize = UIGraphicsContext::sizeOfText(text, textFont(), CGSizeMake(right - left, b.size.height));
    float blockHeight = textSize.height;
    std::string footer;
    CGSize footerSize{};
    // The footer appears only for short text, and text and footer are then centred as one block.
    // For example, text 16 high and footer 11 give a block of 27 plus kFooterGap.
    if (textSize.height <= kFooterMaxTextHeight) {
        footer = AdWispLocalizer::sharedLocalizer()->localizedStringForKey("Ads by AdWisp");
        footerSize = UIGraphicsContext::sizeOfText(footer, footerFont(), CGSizeMake(right - left, b.size.height));
        blockHeight = textSize.height + kFooterGap + footerSize.height;
        layout_.hasFooter = true;
    }
    const float top = (b.size.height - blockHeight) / 2;
    const UIColor ink = colours ? colours->primaryTextColor() : UIColor::whiteColor();
    layout_.text = CGRectMake(left, top, textSize.width, textSize.height);
    g.drawText(text, CGRectMake(left, top, right - left, textSize.height + 1), textFont(), ink);
    if (layout_.hasFooter) {
        // The footer's recorded box is its own right-aligned width, while drawing uses the whole
        // column with right alignment; both end at right.
        layout_.footer = CGRectMake(right - footerSize.width, top + textSize.height + kFooterGap, footerSize.width,
                                    footerSize.height);
        g.drawText(footer, CGRectMake(left, layout_.footer.origin.y, right - left, footerSize.height + 1), footerFont(),
                   ink, UITextAlignment::Right);
    }
}

// ---- the shine panel

bool AdWispShineView::init(CGRect frame) {
    // Transparent and redrawn whenever its bounds change, so the shine scales with the panel
    // instead of stretching.
    if (!UIDrawnView::init(frame)) return false;
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    setContentMode(UIViewContentMode::Redraw);
    return true;
}

void AdWispShineView::drawRect(UIGraphicsContext& g, CGRect) {
    drawTranslucentShineBackgroundWithBaseColor(g, this, UIColor{0, 0, 0, 0.4f});
}

// A white gradient covers the top half over the translucent base, and light lines mark the top and
// bottom edges. Side edges are drawn only where the panel stops short of its parent's edge: white
// at the left when x > 0, black at the right when it ends before the parent's width.
void AdWispShineView::drawTranslucentShineBackgroundWithBaseColor(UIGraphicsContext& g, UIView* view, UIColor base) {
    const CGRect b = view->bounds();
    const float w = b.size.width, h = b.size.height;
    g.setFillColor(base);
    g.fillRect(CGRectMake(0, 0, w, h));
    g.saveGState();
    g.addRect(CGRectMake(0, 0, w, h));
    g.clip();
    g.fillLinearGradient({w / 2, 0}, {w / 2, h / 2}, UIColor{1, 1, 1, 0.4f}, UIColor{1, 1, 1, 0.16f}, true, false);
    g.restoreGState();
    g.strokeLine({0, 0.5f}, {w, 0.5f}, UIColor{1, 1, 1, 0.5f}, 1);
    g.strokeLine({0, h - 0.5f}, {w, h - 0.5f}, UIColor{1, 1, 1, 0.5f}, 1);
    const CGRect f = view->frame();
    if (f.origin.x > 0) g.strokeLine({0.5f, 0}, {0.5f, h}, UIColor::whiteColor(), 1);
    if (UIView* parent = view->superview(); parent && f.origin.x + f.size.width < parent->bounds().size.width)
        g.strokeLine({w - 0.5f, 0}, {w - 0.5f, h}, UIColor::blackColor(), 1);
}
