#pragma once

#include "game/model/GameModel.h"

#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

#include <memory>
#include <string>

// A level's summary: the level, landings, take-offs, mishaps and salary.
// Its dismiss button appears half a second after the screen does (the
// loading picture shows until then); dismissing closes the modal screen and
// then tells the target. Nothing opens it today.
//
// Layout "Intermission" ("Intermission-iPad" on a pad).
class IntermissionViewController : public uikit::UIViewController {
public:
    static std::string layoutName();

    bool init();
    bool init(std::string const& nibName);

    void setLevelNumber(int levelNumber);
    void setGameModel(std::shared_ptr<GameModel> const& model);
    // `target` is not retained.
    void setDismissTarget(ns::Object* target, ns::SEL action);
    void setDismissButtonTitle(std::string const& title);

    void nibBindings(uikit::NibBindings& b) override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override
    {
        return orientation == 3 || orientation == 4;
    }

    void update();
    void dismiss();
    void showDismissButton();

    // ---- for tests ----
    uikit::UILabel* levelCompleteLabel() const { return levelCompleteLabel_.get(); }
    uikit::UILabel* landingsLabel() const { return landingsLabel_.get(); }
    uikit::UILabel* takeoffsLabel() const { return takeoffsLabel_.get(); }
    uikit::UILabel* mishapsLabel() const { return mishapsLabel_.get(); }
    uikit::UILabel* salaryLabel() const { return salaryLabel_.get(); }
    uikit::UIButton* dismissButton() const { return dismissButton_.get(); }
    uikit::UIImageView* loadingImageView() const { return loadingImageView_.get(); }

protected:
    ~IntermissionViewController() override;

private:
    ns::Ref<uikit::UILabel> levelCompleteLabel_, takeoffsLabel_, landingsLabel_, mishapsLabel_, salaryLabel_;
    ns::Ref<uikit::UIImageView> loadingImageView_;
    ns::Ref<uikit::UIButton> dismissButton_;
    int levelNumber_ = 0;
    std::shared_ptr<GameModel> gameModel_;
    ns::Object* target_ = nullptr; // not retained
    ns::SEL action_ = nullptr;
};
