// HUDNode: the heads-up display of the play screen. A bar of labels along
// the top (day, take-offs, landings, cash), the sound, music and panel-side
// buttons at the top right, the quit button at the bottom left and the
// timer plate with the pause and double-speed buttons and the clock at the
// bottom right. Everything but the bar is scaled by k: the bar's scale (the
// window width over the bar image's), less 0.3 on a pad.
//
// The play controller gives the buttons their press invocations (the six
// invocation properties forward to the buttons) and refreshes the labels
// once per game step (refresh()).
#pragma once

#include <string>

#include "engine/labels/CCBitmapFontAtlas.h"
#include "engine/nodes/CCNode.h"
#include "engine/sprites/CCSprite.h"
#include "game/model/GameModel.h"
#include "game/scene/Button.h"
#include "platform/foundation/Invocation.h"
#include "platform/foundation/Ref.h"

class HUDNode : public CCNode {
public:
    static HUDNode* node() { return ns::create<HUDNode>(); }
    // Builds the whole display for the director's window.
    bool init();

    // The labels from the model: counters, cash (red at 10000 or less),
    // day, the clock; the two-player badge while a peer is connected.
    void refresh(const GameModel& model);
    // The clock's text for a game hour and a minute (rounded down to 30 by
    // the caller): "12:00 am", "9:30 am", "12:30 pm", "1:00 pm".
    static std::string clockText(int hour, int minute);

    Button* quitButton() const { return quitButton_.get(); }
    Button* soundButton() const { return soundButton_.get(); }
    Button* musicButton() const { return musicButton_.get(); }
    Button* controlsButton() const { return controlsButton_.get(); }
    Button* pauseButton() const { return pauseButton_.get(); }
    Button* speedButton() const { return speedButton_.get(); }
    CCBitmapFontAtlas* dayLabel() const { return dayLabel_.get(); }
    CCBitmapFontAtlas* takeoffsLabel() const { return takeoffsLabel_.get(); }
    CCBitmapFontAtlas* landingsLabel() const { return landingsLabel_.get(); }
    CCBitmapFontAtlas* salaryLabel() const { return salaryLabel_.get(); }
    CCBitmapFontAtlas* timeLabel() const { return timeLabel_.get(); }
    CCBitmapFontAtlas* scoreLabel() const { return scoreLabel_.get(); }
    CCSprite* multiplayerLabel() const { return multiplayerLabel_.get(); }
    CCSprite* barSprite() const { return bar_.get(); }
    CCSprite* timerSprite() const { return timer_.get(); }
    // The element scale k and the label row's height.
    float elementScale() const { return k_; }
    float labelRowY() const { return yTop_; }

    // ---- the buttons' press invocations ----
    ns::Invocation* quitInvocation() const { return quitButton_->pressInvocation(); }
    void setQuitInvocation(ns::Invocation* i) { quitButton_->setPressInvocation(i); }
    ns::Invocation* soundInvocation() const { return soundButton_->pressInvocation(); }
    void setSoundInvocation(ns::Invocation* i) { soundButton_->setPressInvocation(i); }
    ns::Invocation* musicInvocation() const { return musicButton_->pressInvocation(); }
    void setMusicInvocation(ns::Invocation* i) { musicButton_->setPressInvocation(i); }
    ns::Invocation* controlsInvocation() const { return controlsButton_->pressInvocation(); }
    void setControlsInvocation(ns::Invocation* i) { controlsButton_->setPressInvocation(i); }
    ns::Invocation* pauseInvocation() const { return pauseButton_->pressInvocation(); }
    void setPauseInvocation(ns::Invocation* i) { pauseButton_->setPressInvocation(i); }
    ns::Invocation* speedInvocation() const { return speedButton_->pressInvocation(); }
    void setSpeedInvocation(ns::Invocation* i) { speedButton_->setPressInvocation(i); }

private:
    Button* makeButton(const char* const images[4]);
    CCBitmapFontAtlas* makeLabel(const std::string& text, float x, float scale);

    ns::Ref<Button> quitButton_, soundButton_, musicButton_, controlsButton_, pauseButton_, speedButton_;
    ns::Ref<CCBitmapFontAtlas> dayLabel_, takeoffsLabel_, landingsLabel_, salaryLabel_, timeLabel_, scoreLabel_;
    ns::Ref<CCSprite> multiplayerLabel_;
    ns::Ref<CCSprite> bar_, timer_;
    float k_ = 1;
    float yTop_ = 0;
};
