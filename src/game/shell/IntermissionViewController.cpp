/*
 * Shows a level's summary. The setters store the level number and game model and refresh the
 * labels at once only when the view is loaded; otherwise viewDidLoad's update picks them up. On
 * each appearance the dismiss button is hidden, the loading picture is shown, and a delayed call
 * to showDismissButton swaps them 0.5 seconds later. Dismissing asks the parent to close the modal
 * screen and then calls the stored target's action. Pending delayed calls are cancelled when the
 * controller is destroyed.
 */
#include "game/shell/IntermissionViewController.h"

#include "game/shell/ShellSupport.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"

std::string IntermissionViewController::layoutName()
{
    return shell::layoutFor("Intermission");
}

bool IntermissionViewController::init()
{
    return init(layoutName());
}

bool IntermissionViewController::init(std::string const& nibName)
{
    return UIViewController::init(nibName);
}

IntermissionViewController::~IntermissionViewController()
{
    // Cancels scheduled performSelector requests so that showDismissButton never runs on a
    // destroyed controller.
    ns::cancelPreviousPerformRequests(this);
}

void IntermissionViewController::nibBindings(uikit::NibBindings& b)
{
    UIViewController::nibBindings(b);
    b.outlet("levelCompleteLabel", levelCompleteLabel_);
    b.outlet("takeoffsLabel", takeoffsLabel_);
    b.outlet("landingsLabel", landingsLabel_);
    b.outlet("mishapsLabel", mishapsLabel_);
    b.outlet("salaryLabel", salaryLabel_);
    b.outlet("loadingImageView", loadingImageView_);
    b.outlet("dismissButton", dismissButton_);
    b.action("dismiss", &IntermissionViewController::dismiss);
}

void IntermissionViewController::setLevelNumber(int levelNumber)
{
    levelNumber_ = levelNumber;
    // Before the view loads, the outlets are not bound yet, so only the stored value changes here.
    if (isViewLoaded())
        update();
}

void IntermissionViewController::setGameModel(std::shared_ptr<GameModel> const& model)
{
    gameModel_ = model;
    if (isViewLoaded())
        update();
}

void IntermissionViewController::setDismissTarget(ns::Object* target, ns::SEL action)
{
    target_ = target;
    action_ = action;
}

void IntermissionViewController::setDismissButtonTitle(std::string const& title)
{
    // Loads the view, and with it the outlet bindings, so the button exists before its title is
    // set.
    view(); // the button comes with the view
    if (dismissButton_)
        dismissButton_->setTitle(title, uikit::UIControlStateNormal);
}

void IntermissionViewController::viewDidLoad()
{
    update();
}

void IntermissionViewController::update()
{
    // levelNumber_ is zero-based, so level 0 shows as "Level: 1". This label is filled even
    // without a model; the other four wait for one.
    if (levelCompleteLabel_)
        levelCompleteLabel_->setText(ns::format("Level: %i", levelNumber_ + 1));
    if (!gameModel_)
        return;
    if (landingsLabel_)
        landingsLabel_->setText(ns::format("Landings: %i", gameModel_->landings));
    if (takeoffsLabel_)
        takeoffsLabel_->setText(ns::format("Takeoffs: %i", gameModel_->takeoffs));
    // The mishaps label shows the model's collisions count.
    if (mishapsLabel_)
        mishapsLabel_->setText(ns::format("Mishaps: %i", gameModel_->collisions));
    if (salaryLabel_)
        salaryLabel_->setText(ns::format("Salary: $%i", gameModel_->score));
}

void IntermissionViewController::viewDidAppear(bool animated)
{
    if (dismissButton_)
        dismissButton_->setHidden(true);
    if (loadingImageView_)
        loadingImageView_->setHidden(false);
    // Schedules the swap half a second later. Every appearance schedules it again.
    ns::performSelector(this, NS_SEL(IntermissionViewController::showDismissButton), 0.5);
}

void IntermissionViewController::showDismissButton()
{
    // Cancels this controller's other pending requests, so calls scheduled by earlier appearances
    // do not run again.
    ns::cancelPreviousPerformRequests(this);
    if (dismissButton_)
        dismissButton_->setHidden(false);
    if (loadingImageView_)
        loadingImageView_->setHidden(true);
}

void IntermissionViewController::dismiss()
{
    // Keeps the controller alive through its dismissal and the target call that follows.
    ns::Ref<IntermissionViewController> self(this);
    if (UIViewController* parent = parentViewController())
        parent->dismissModalViewControllerAnimated(true);
    // Called only after the dismissal request, and only when both a target and an action are set.
    // The target is not retained, so it must still exist when this runs.
    if (target_ && action_)
        (target_->*action_)();
}
