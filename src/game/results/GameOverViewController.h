// The game-over screen of a single-player game: shows the salary (the final
// money), takes the player's name and submits the result to the score
// server through the pending-score queue, asking once per installation for
// consent to publish; then the high-score screen of the level follows.
//
// The game screen makes it from "GameOver" ("GameOver-iPad" on a pad), sets
// its values and pushes it:
//   auto* over = GameOverViewController::gameOverViewController();
//   over->setScore(landings + takeOffs);
//   over->setCash(model->money());
//   over->setLevelNumber(level);                       // 0-based
//   over->setDismissTarget(this, NS_SEL(GameViewController::dismiss));  // dismiss(ns::Object* sender)
//   over->setAdventure(model->adventure());
//   over->setModalTransitionStyle(2);
//   navigationController->pushViewController(over, true);
//
// A result is submitted only when the game had landings or take-offs; the
// submitted value is the salary, negative after a bankruptcy (the most
// common end of a game). Names hold 8 characters at most, typed or pasted. With Game Center available
// (only with its test double: there is none on the desktop) the result is
// reported to the level's leaderboard, which is shown, and closing it ends
// the screen; otherwise it takes the score server's road.
#pragma once

#include <string>

#include "game/link/BlueTooth.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"

class GameOverViewController : public uikit::UIViewController,
                               public uikit::UITextFieldDelegate,
                               public BlueToothDelegate {
public:
    static constexpr std::size_t kMaxNameLength = 8;

    // From "GameOver" (or "GameOver-iPad" on a pad), autoreleased.
    static GameOverViewController* gameOverViewController();

    bool init();
    bool init(const std::string& nibName, ns::Bundle* bundle = nullptr);

    // Called by the game screen before the push.
    void setScore(int score);
    void setCash(int cash);
    void setLevelNumber(int level) { levelNumber_ = level; }
    // The target is not retained; the action gets this screen as its
    // argument, once, after the screen is dismissed.
    void setDismissTarget(ns::Object* target, ns::SEL_O action);
    void setAdventure(bool adventure);

    int score() const { return score_; }
    int cash() const { return cash_; }
    int levelNumber() const { return levelNumber_; }
    bool adventure() const { return adventure_; }
    int finalScore() const { return finalScore_; }
    ns::Object* dismissTarget() const { return target_; }
    ns::SEL_O dismissAction() const { return action_; }

    // Actions.
    void submitAlert();
    void submit();
    void agreeToScorePosting();
    void dismiss();
    void dismissKeyboard();

    void update();
    bool verifySubmitRequirements();

    uikit::UILabel* scoreLabel() const { return scoreLabel_.get(); }
    void setScoreLabel(uikit::UILabel* label) { scoreLabel_ = label; }
    uikit::UITextField* nameTextField() const { return nameTextField_.get(); }
    void setNameTextField(uikit::UITextField* field) { nameTextField_ = field; }
    uikit::UIButton* submitButton() const { return submitButton_.get(); }
    uikit::UIButton* cancelButton() const { return cancelButton_.get(); }
    uikit::UIButton* dismissButton() const { return dismissButton_.get(); }
    uikit::UIView* scoreView() const { return scoreView_.get(); }

    // UITextFieldDelegate
    bool textFieldShouldChangeCharactersInRange(uikit::UITextField* field, NSRange range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(uikit::UITextField* field) override;
    void textFieldDidEndEditing(uikit::UITextField* field) override;

    // BlueToothDelegate: the leaderboard closed.
    void returnedFromHighScoreScreen() override { dismiss(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void nibBindings(uikit::NibBindings& bindings) override;
    // The two landscape orientations only.
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override {
        return orientation == 3 || orientation == 4;
    }

    // Keyboard notifications (phone layouts only).
    void keyboardWillShow(ns::Object* notification);
    void keyboardWillHide(ns::Object* notification);

protected:
    ~GameOverViewController() override;

private:
    // A result worth posting: landings or take-offs (whatever the salary).
    bool hasResult() const { return score_ >= 1; }
    static bool gameCenterAvailable() { return BlueTooth::network()->isGameCenterAvailable(); }
    static bool gameCenterSignedIn() { return gameCenterAvailable() && BlueTooth::network()->isPlayerAuthenticated(); }

    ns::Ref<uikit::UIView> scoreView_;
    ns::Ref<uikit::UILabel> scoreLabel_;
    ns::Ref<uikit::UITextField> nameTextField_;
    ns::Ref<uikit::UIButton> submitButton_;
    ns::Ref<uikit::UIButton> cancelButton_;
    ns::Ref<uikit::UIButton> dismissButton_;
    ns::Ref<uikit::UILabel> bonusLabel_;
    ns::Ref<uikit::UILabel> finalScoreLabel_;
    int levelNumber_ = 0;
    bool adventure_ = false;
    int score_ = 0;
    int cash_ = 0;
    int cashBonus_ = 0;
    int finalScore_ = 0;
    ns::Object* target_ = nullptr;  // not retained
    ns::SEL_O action_ = nullptr;
    bool dismissed_ = false;
};
