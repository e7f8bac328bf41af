// The movie player's own controls, for a player whose control style is
// Fullscreen, drawn over its film by the view that shows it:
//
//   +--------------------------------------------------------------+
//   | [Done]  0:01  ====================o----------------  -0:02   |  top bar
//   |                                                              |
//   |                          (the film)                          |
//   |                                                              |
//   |                            [ || ]                            |  bottom bar
//   +--------------------------------------------------------------+
//
// Done leaves the film (MoviePlayer::leave); play/pause toggles the film;
// a touch on the position bar moves the knob with the finger and the film
// goes there when the finger is lifted. A film that cannot seek (a live
// stream, or one whose length is not known) shows no position bar and no
// times. What the controls show is read from the player each time they are
// drawn; they call only the player's public operations.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Ref.h"
#include "platform/mediaplayer/MoviePlayer.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIView.h"

namespace media {

// The bar along which the film's position runs: a track, the part played
// and a knob. While a finger is on it the knob follows the finger; lifting
// the finger seeks there (a touch cancelled by the system does not).
class MoviePositionBar : public uikit::UIView {
public:
    static constexpr float kKnobRadius = 8;

    bool init(CGRect frame, MoviePlayer* player);
    void detach() { player_ = nullptr; }

    // Where the knob stands, 0 (start) to 1 (end): under the finger, or
    // where the film was when the controls were last brought up to date.
    float fraction() const { return dragging_ ? dragFraction_ : shown_; }
    void setShownFraction(float fraction) { shown_ = fraction; }
    bool isDragging() const { return dragging_; }
    // The knob's centre at a fraction, in the bar's points.
    CGPoint knobCentre(float fraction) const;

    void drawContent(uikit::UIRenderer& renderer) override;
    void touchesBegan(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesMoved(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesEnded(const uikit::TouchSet& touches, uikit::UIEvent* event) override;
    void touchesCancelled(const uikit::TouchSet& touches, uikit::UIEvent* event) override;

private:
    float fractionAt(const uikit::TouchSet& touches) const;

    MoviePlayer* player_ = nullptr;  // not owned: the controls' owner keeps it, and detaches first
    bool dragging_ = false;
    float dragFraction_ = 0;
    float shown_ = 0;
};

// The play/pause button: a pause sign while the film plays, a play sign
// otherwise.
class MoviePlayPauseButton : public uikit::UIControl {
public:
    bool init(CGRect frame, MoviePlayer* player);
    void detach() { player_ = nullptr; }
    // What the button shows now: true for the pause sign.
    bool showsPause() const;
    void drawContent(uikit::UIRenderer& renderer) override;

private:
    MoviePlayer* player_ = nullptr;  // not owned, as above
};

class MovieControlsView : public uikit::UIView {
public:
    static constexpr float kBarHeight = 44;

    bool init(CGRect frame, MoviePlayer* player);
    // The player goes: the controls do nothing more.
    void detach();

    uikit::UIBarButtonItem* doneItem() const { return doneItem_.get(); }
    MoviePlayPauseButton* playPauseButton() const { return playPause_.get(); }
    MoviePositionBar* positionBar() const { return positionBar_.get(); }
    uikit::UILabel* elapsedLabel() const { return elapsed_.get(); }
    uikit::UILabel* remainingLabel() const { return remaining_.get(); }

    // "m:ss" of whole seconds (negative times count as 0).
    static std::string formatTime(double seconds);

    void layoutSubviews() override;
    // Brings the times and the position bar's presence up to date before
    // the subviews are drawn.
    void drawContent(uikit::UIRenderer& renderer) override;

protected:
    ~MovieControlsView() override;

private:
    void done();
    void togglePlay();
    void refresh();

    MoviePlayer* player_ = nullptr;  // not owned: the view showing the film keeps it, and detaches first
    ns::Ref<uikit::UIToolbar> topBar_, bottomBar_;
    ns::Ref<uikit::UIBarButtonItem> doneItem_;
    ns::Ref<MoviePlayPauseButton> playPause_;
    ns::Ref<MoviePositionBar> positionBar_;
    ns::Ref<uikit::UILabel> elapsed_, remaining_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // the Done item's action asks for it
};

}  // namespace media
