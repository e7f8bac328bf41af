/*
 * Builds the result screen in code. The setters store score, cash, level and mode, and refresh
 * copies score and cash into the labels once loadView has made them. Values given before or after
 * the view exists therefore both show. The Main Menu button calls dismiss, which sends the stored
 * action to the stored target at most once.
 */
#include "game/play/GameOverViewController.h"

#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"

using namespace uikit;

void GameOverViewController::setScore(int score)
{
    score_ = score;
    refresh();
}

void GameOverViewController::setCash(int cash)
{
    cash_ = cash;
    refresh();
}

void GameOverViewController::setLevelNumber(int levelNumber)
{
    // The level number appears on no label, so no refresh is needed.
    levelNumber_ = levelNumber;
}

void GameOverViewController::setAdventure(bool adventure)
{
    adventure_ = adventure;
    refresh();
}

void GameOverViewController::setDismissTarget(ns::Object* target, ns::SEL_O action)
{
    target_ = target;
    action_ = action;
}

std::string GameOverViewController::scoreText(int score)
{
    return ns::format("Score: %i", score);
}

std::string GameOverViewController::cashText(int cash)
{
    // Negative cash puts the minus before the dollar sign: -250 gives "Cash: -$250". The value is
    // widened before negating, so the most negative int does not overflow.
    return cash < 0 ? ns::format("Cash: -$%i", -(long long)cash) : ns::format("Cash: $%i", cash);
}

void GameOverViewController::loadView()
{
    // Landscape, as the navigation view shows its screens.
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // Width is the longer side and height the shorter, however the screen reports them. A 320 x
    // 480 screen gives a 480 x 320 panel.
    const float w = std::max(screen.size.width, screen.size.height);
    const float h = std::min(screen.size.width, screen.size.height);
    auto root = ns::adopt(ns::make<UIView>(CGRectMake(0, 0, w, h)));
    root->setBackgroundColor(UIColor{0.08f, 0.16f, 0.24f, 1});

    auto title = ns::adopt(ns::make<UILabel>(CGRectMake(0, h * 0.22f, w, 48)));
    title->setText("Game Over");
    title->setFont(UIFont::boldSystemFontOfSize(40));
    title->setTextColor(UIColor::whiteColor());
    title->setBackgroundColor(UIColor::clearColor());
    title->setTextAlignment(UITextAlignment::Center);
    root->addSubview(title.get());

    auto score = ns::adopt(ns::make<UILabel>(CGRectMake(0, h * 0.40f, w, 36)));
    auto cash = ns::adopt(ns::make<UILabel>(CGRectMake(0, h * 0.40f + 44, w, 36)));
    for (UILabel* label : {score.get(), cash.get()}) {
        label->setFont(UIFont::systemFontOfSize(28));
        label->setTextColor(UIColor::whiteColor());
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextAlignment(UITextAlignment::Center);
        root->addSubview(label);
    }
    // Kept for refresh. Until loadView runs they are null and refresh returns early.
    scoreLabel_ = score.get();
    cashLabel_ = cash.get();

    UIButton* button = UIButton::buttonWithType(UIButtonType::RoundedRect);
    button->setFrame(CGRectMake(w / 2 - 90, h * 0.70f, 180, 50));
    button->setTitle(std::string("Main Menu"), UIControlStateNormal);
    button->addTarget(this, NS_SEL(GameOverViewController::dismiss), UIControlEventTouchUpInside);
    root->addSubview(button);
    dismissButton_ = button;

    setView(root.get());
}

void GameOverViewController::viewDidLoad()
{
    refresh();
}

void GameOverViewController::refresh()
{
    if (!scoreLabel_)
        return;
    scoreLabel_->setText(scoreText(score_));
    cashLabel_->setText(cashText(cash_));
}

void GameOverViewController::dismiss()
{
    // A second tap does nothing. With no target or action set, a tap is ignored and dismissed_
    // stays false.
    if (dismissed_ || !target_ || !action_)
        return;
    dismissed_ = true;
    // The target may pop this screen off the stack, so hold keeps it alive until the call returns.
    ns::Ref<ns::Object> hold(this);
    (target_->*action_)(this);
}
