/*
 * Builds and runs the fullscreen movie controls: a top toolbar holding Done, the elapsed and
 * remaining times and the position bar, and a bottom toolbar with a play/pause button.
 * MovieControlsView owns these subviews and places them in layoutSubviews; each time it is drawn,
 * refresh() reads length and position from the player once and pushes them into the bar and
 * labels. The position bar keeps its own drag state, so the knob follows a finger without seeking
 * and the player seeks once when the finger lifts. The player is not owned; detach() clears the
 * pointer in the view and in both controls, after which their actions do nothing.
 */
#include "platform/mediaplayer/MovieControlsView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UITouch.h"

using namespace uikit;

namespace media {

namespace {

const UIColor kTrackColour{0.45f, 0.45f, 0.45f, 1};
const UIColor kPlayedColour{0.85f, 0.85f, 0.85f, 1};
const UIColor kBarTint{0.12f, 0.12f, 0.12f, 1};
// Below 1, so the film shows through both toolbars.
constexpr float kBarAlpha = 0.85f;
constexpr float kTrackHeight = 4;
constexpr float kPositionBarHeight = 30;
constexpr float kButtonSize = 44;
constexpr float kTimeWidth = 44;
constexpr float kGap = 8;

}  // namespace

// ---- the position bar

bool MoviePositionBar::init(CGRect frame, MoviePlayer* player) {
    if (!UIView::init(frame)) return false;
    player_ = player;
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    return true;
}

// The centre stays kKnobRadius in from each end so the whole knob fits: in a bar 116 wide the run
// is 100, and 0.25 puts the centre 8 + 25 = 33 from the left edge. The max with 0 stops a bar
// narrower than the knob from running backwards.
CGPoint MoviePositionBar::knobCentre(float f) const {
    const CGRect b = bounds();
    const float run = std::max(b.size.width - 2 * kKnobRadius, 0.f);
    return CGPointMake(b.origin.x + kKnobRadius + f * run, b.origin.y + b.size.height / 2);
}

// The inverse of knobCentre: a touch at x 33 in a bar 116 wide gives (33 - 8) / 100 = 0.25, and a
// finger past either end pins the knob there. No touch keeps the current fraction; a bar with no
// run gives 0.
float MoviePositionBar::fractionAt(const TouchSet& touches) const {
    if (touches.empty()) return fraction();
    const CGRect b = bounds();
    const float run = b.size.width - 2 * kKnobRadius;
    if (run <= 0) return 0;
    const CGPoint p = touches.front()->locationInView(this);
    return std::clamp((p.x - b.origin.x - kKnobRadius) / run, 0.f, 1.f);
}

void MoviePositionBar::drawContent(UIRenderer& renderer) {
    const CGRect b = bounds();
    const float run = b.size.width - 2 * kKnobRadius;
    // A bar no wider than the knob draws nothing at all.
    if (run <= 0) return;
    const CGPoint knob = knobCentre(fraction());
    const float top = knob.y - kTrackHeight / 2;
    renderer.fillRoundedRect(CGRectMake(b.origin.x + kKnobRadius, top, run, kTrackHeight), kTrackHeight / 2,
                             kTrackColour);
    // The played part runs from the track's start to the knob's centre, so at fraction 0 it has no
    // width.
    renderer.fillRoundedRect(CGRectMake(b.origin.x + kKnobRadius, top, knob.x - b.origin.x - kKnobRadius, kTrackHeight),
                             kTrackHeight / 2, kPlayedColour);
    renderer.fillRoundedRect(CGRectMake(knob.x - kKnobRadius, knob.y - kKnobRadius, 2 * kKnobRadius, 2 * kKnobRadius),
                             kKnobRadius, UIColor::whiteColor());
}

// The knob jumps under the finger at once; the film itself does not move until touchesEnded.
void MoviePositionBar::touchesBegan(const TouchSet& touches, UIEvent*) {
    dragging_ = true;
    dragFraction_ = fractionAt(touches);
    setNeedsDisplay();
}

void MoviePositionBar::touchesMoved(const TouchSet& touches, UIEvent*) {
    if (!dragging_) return;
    dragFraction_ = fractionAt(touches);
    setNeedsDisplay();
}

void MoviePositionBar::touchesEnded(const TouchSet& touches, UIEvent*) {
    if (!dragging_) return;
    // The lift position is read before dragging_ is cleared, then scaled by the length: 0.25 of a
    // 120 s film seeks to 30 s. No seek happens without a player or when the film cannot seek.
    const float f = fractionAt(touches);
    dragging_ = false;
    // One seek per lift of the finger: each one asks a web server for the
    // film again from there.
    if (player_ && player_->isSeekable()) player_->setCurrentPlaybackTime(f * player_->duration());
    setNeedsDisplay();
}

// No seek: with dragging_ false, fraction() falls back to shown_ and the knob returns to the
// film's position.
void MoviePositionBar::touchesCancelled(const TouchSet&, UIEvent*) {
    dragging_ = false;
    setNeedsDisplay();
}

// ---- play/pause

bool MoviePlayPauseButton::init(CGRect frame, MoviePlayer* player) {
    if (!UIControl::init(frame)) return false;
    player_ = player;
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    return true;
}

// Without a player the button shows the play sign.
bool MoviePlayPauseButton::showsPause() const { return player_ && player_->playbackState() == PlaybackState::Playing; }

void MoviePlayPauseButton::drawContent(UIRenderer& renderer) {
    const CGRect b = bounds();
    const float cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
    // Dimmed while the finger is down on the button.
    const UIColor colour = isHighlighted() ? UIColor{0.6f, 0.6f, 0.6f, 1} : UIColor::whiteColor();
    if (showsPause()) {
        renderer.fillRect(CGRectMake(cx - 8, cy - 9, 5, 18), colour);
        renderer.fillRect(CGRectMake(cx + 3, cy - 9, 5, 18), colour);
    } else {
        renderer.fillPolygon({CGPointMake(cx - 7, cy - 10), CGPointMake(cx + 10, cy), CGPointMake(cx - 7, cy + 10)},
                             colour);
    }
}

// ---- the controls

bool MovieControlsView::init(CGRect frame, MoviePlayer* player) {
    if (!UIView::init(frame)) return false;
    player_ = player;
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const CGRect b = bounds();

    topBar_ = ns::adopt(ns::make<UIToolbar>(CGRectMake(0, 0, b.size.width, kBarHeight)));
    topBar_->setTintColor(kBarTint);
    topBar_->setAlpha(kBarAlpha);
    // The item outlives a press of its button, so it asks for the controls
    // only while they are alive.
    std::weak_ptr<int> token = alive_;
    // alive_ is a member destroyed with the view, so token.expired() turns true exactly when the
    // view goes, and a later press of the item does nothing.
    doneItem_ = ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::Done, [this, token](UIBarButtonItem*) {
        if (!token.expired()) done();
    });
    topBar_->setItems({doneItem_});
    addSubview(topBar_.get());

    bottomBar_ = ns::adopt(ns::make<UIToolbar>(CGRectMake(0, b.size.height - kBarHeight, b.size.width, kBarHeight)));
    bottomBar_->setTintColor(kBarTint);
    bottomBar_->setAlpha(kBarAlpha);
    addSubview(bottomBar_.get());
    playPause_ = ns::adopt(ns::make<MoviePlayPauseButton>(CGRectMake(0, 0, kButtonSize, kButtonSize), player));
    // The destructor removes this target again, so the button no longer calls back into a
    // destroyed view.
    playPause_->addTarget(this, NS_SEL(MovieControlsView::togglePlay), UIControlEventTouchUpInside);
    addSubview(playPause_.get());

    // Both labels start hidden, like the position bar; refresh() shows them only for a film that
    // can seek.
    auto timeLabel = [&](UITextAlignment alignment) {
        auto label = ns::adopt(ns::make<UILabel>(CGRectMake(0, 0, kTimeWidth, kBarHeight)));
        label->setFont(UIFont::boldSystemFontOfSize(13));
        label->setTextColor(UIColor::whiteColor());
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextAlignment(alignment);
        label->setHidden(true);
        addSubview(label.get());
        return label;
    };
    // Elapsed is right-aligned and remaining left-aligned, so both texts sit against the position
    // bar between them.
    elapsed_ = timeLabel(UITextAlignment::Right);
    remaining_ = timeLabel(UITextAlignment::Left);
    positionBar_ = ns::adopt(ns::make<MoviePositionBar>(CGRectMake(0, 0, 0, kPositionBarHeight), player));
    positionBar_->setHidden(true);
    addSubview(positionBar_.get());
    // Places every subview now, replacing the provisional frames given when they were made.
    layoutSubviews();
    return true;
}

MovieControlsView::~MovieControlsView() {
    if (playPause_) playPause_->removeTarget(this);
}

void MovieControlsView::detach() {
    player_ = nullptr;
    if (playPause_) playPause_->detach();
    if (positionBar_) positionBar_->detach();
}

std::string MovieControlsView::formatTime(double seconds) {
    // Non-positive or non-finite times count as 0 and fractions are cut off: 59.9 gives "0:59",
    // 125 gives "2:05"; minutes are not capped, so 3725 gives "62:05".
    const long whole = seconds > 0 && std::isfinite(seconds) ? static_cast<long>(std::floor(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

void MovieControlsView::layoutSubviews() {
    const CGRect b = bounds();
    const float w = b.size.width, h = b.size.height;
    topBar_->setFrame(CGRectMake(0, 0, w, kBarHeight));
    bottomBar_->setFrame(CGRectMake(0, h - kBarHeight, w, kBarHeight));
    // Centred across the view on whole points, at the top of the bottom bar.
    playPause_->setFrame(CGRectMake(std::floor((w - kButtonSize) / 2), h - kBarHeight, kButtonSize, kButtonSize));
    // The times and the bar take the top bar's room right of Done (laid
    // out as the bar lays its items out: 6 points in from the end).
    const float left = 6 + doneItem_->naturalWidth() + kGap;
    const float right = w - kGap;
    elapsed_->setFrame(CGRectMake(left, 0, kTimeWidth, kBarHeight));
    remaining_->setFrame(CGRectMake(right - kTimeWidth, 0, kTimeWidth, kBarHeight));
    // For a view 480 wide with Done 50 wide: left is 64, elapsed spans 64 to 108, the bar starts
    // at 116, right is 472, remaining spans 428 to 472, and the bar is 472 - 44 - 8 - 116 = 304
    // wide and 7 from the top.
    const float barX = left + kTimeWidth + kGap;
    positionBar_->setFrame(CGRectMake(barX, std::floor((kBarHeight - kPositionBarHeight) / 2),
                                      std::max(right - kTimeWidth - kGap - barX, 0.f), kPositionBarHeight));
    layoutDone();
}

// Paints nothing itself; it only updates the subviews, which are drawn afterwards.
void MovieControlsView::drawContent(UIRenderer&) { refresh(); }

// The bar and both times are hidden when there is no player or the film cannot seek.
void MovieControlsView::refresh() {
    const bool seekable = player_ && player_->isSeekable();
    positionBar_->setHidden(!seekable);
    elapsed_->setHidden(!seekable);
    remaining_->setHidden(!seekable);
    if (!seekable) return;
    // One position query a frame, for the bar and the times.
    const double length = player_->duration();
    double at = player_->currentPlaybackTime();
    // The shown fraction always comes from the film's real position: 30 s of 120 gives 0.25, and
    // an unknown length gives 0.
    positionBar_->setShownFraction(length > 0 ? static_cast<float>(std::clamp(at / length, 0.0, 1.0)) : 0.f);
    // During a drag the times follow the knob instead, showing where the film will go.
    if (positionBar_->isDragging()) at = positionBar_->fraction() * length;
    const std::string played = formatTime(at);
    // Rounded so the two times agree: 29.6 s into 120 shows "0:29" and round(90.4) = 90 gives
    // "-1:30"; the max stops a negative remainder.
    const std::string left = "-" + formatTime(std::round(std::max(length - at, 0.0)));
    // refresh runs every draw, so a label's text is set only when it changes.
    if (elapsed_->text() != played) elapsed_->setText(played);
    if (remaining_->text() != left) remaining_->setText(left);
}

void MovieControlsView::done() {
    // The reference keeps the view alive until done() returns, whatever leave() sets off.
    ns::Ref<MovieControlsView> hold(this);
    if (player_) player_->leave();
}

// Paused and Stopped both lead to play; the choice reads the same player state the button shows.
void MovieControlsView::togglePlay() {
    if (!player_) return;
    if (player_->playbackState() == PlaybackState::Playing)
        player_->pause();
    else
        player_->play();
}

}  // namespace media
