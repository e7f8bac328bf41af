// GameOverViewController: the result screen a single-player game ends on.
//
// This is a plain stand-in built in code (it loads no layout file, whatever
// nib name it is given): a panel with the score and the money and one button
// that leaves the screen by sending the dismiss action to its target. The
// game screen hands it its values through the setters below before pushing it.
#pragma once

#include <string>

#include "platform/foundation/Selector.h"
#include "platform/uikit/UIViewController.h"

namespace uikit {
class UILabel;
class UIButton;
} // namespace uikit

class GameOverViewController : public uikit::UIViewController {
public:
    using uikit::UIViewController::init;

    void setScore(int score);
    void setCash(int cash);
    // Zero-based.
    void setLevelNumber(int levelNumber);
    void setAdventure(bool adventure);
    // The target is not retained; the action receives this screen.
    void setDismissTarget(ns::Object* target, ns::SEL_O action);

    int score() const { return score_; }
    int cash() const { return cash_; }
    int levelNumber() const { return levelNumber_; }
    bool adventure() const { return adventure_; }
    ns::Object* dismissTarget() const { return target_; }
    ns::SEL_O dismissAction() const { return action_; }

    // The button's action: sends the dismiss action (once) to the target.
    void dismiss();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override
    {
        return orientation == 3 || orientation == 4;
    }

    uikit::UILabel* scoreLabel() const { return scoreLabel_; }
    uikit::UILabel* cashLabel() const { return cashLabel_; }
    uikit::UIButton* dismissButton() const { return dismissButton_; }

    // The texts the labels show.
    static std::string scoreText(int score);
    static std::string cashText(int cash);

private:
    void refresh();

    int score_ = 0;
    int cash_ = 0;
    int levelNumber_ = 0;
    bool adventure_ = false;
    bool dismissed_ = false;
    ns::Object* target_ = nullptr; // not retained
    ns::SEL_O action_ = nullptr;
    uikit::UILabel* scoreLabel_ = nullptr;     // owned by the view
    uikit::UILabel* cashLabel_ = nullptr;      // owned by the view
    uikit::UIButton* dismissButton_ = nullptr; // owned by the view
};
