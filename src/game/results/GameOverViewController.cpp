/*
 * Runs the game-over screen. The game screen sets the score, salary, level, adventure flag and
 * dismiss target, and update redraws the labels and buttons from them whenever the view is loaded.
 * Submission starts in submitAlert, may pass through a consent alert, and ends in submit, which
 * always rechecks verifySubmitRequirements. submit either reports to Game Center and shows its
 * leaderboard, or queues a Score and pushes the high-score screen. dismiss hands control back to
 * the game screen's target only once, while keyboard notifications slide the phone layout up and
 * back down.
 */
#include "game/results/GameOverViewController.h"

#include "game/results/HighScoresViewController.h"
#include "game/results/ResultsClasses.h"
#include "kova/KOVAAlert.h"
#include "kova/KOVAPreferences.h"
#include "kova/ScoreQueue.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UINavigationController.h"

namespace {

// These preference keys hold the last name typed, written in textFieldDidEndEditing and read in
// update, and the consent flag, written in agreeToScorePosting and read in submitAlert.
constexpr const char* kNamePreference = "name";
constexpr const char* kAgreedPreference = "agreedToScorePosting";

// Characters (code points) of UTF-8 text.
std::size_t characterCount(const std::string& text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a multi-byte sequence
    // counts once: "é" is two bytes and one character.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

GameOverViewController* GameOverViewController::gameOverViewController()
{
    return ns::createWith<GameOverViewController>(
        [](GameOverViewController* c) { return c->init(results::nibName("GameOver")); });
}

bool GameOverViewController::init()
{
    return init(results::nibName("GameOver"));
}

bool GameOverViewController::init(const std::string& nibName, ns::Bundle* bundle)
{
    results::registerResultsClasses();
    return UIViewController::init(nibName, bundle);
}

GameOverViewController::~GameOverViewController()
{
    // Drops deferred calls aimed at this screen and removes it from the notification center. The
    // link's delegate and target, and the field's delegate, are cleared only where they still
    // point here, so a later screen's registration is left alone.
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    uikit::NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (BlueTooth::network()->getDelegate() == this)
        BlueTooth::network()->setDelegate(nullptr);
    if (BlueTooth::network()->targetViewController() == this)
        BlueTooth::network()->setTargetViewController(nullptr);
    if (nameTextField_ && nameTextField_->delegate() == this)
        nameTextField_->setDelegate(nullptr);
}

void GameOverViewController::nibBindings(uikit::NibBindings& b)
{
    UIViewController::nibBindings(b);
    b.outlet("scoreView", scoreView_);
    b.outlet("scoreLabel", scoreLabel_);
    b.outlet("nameTextField", nameTextField_);
    b.outlet("submitButton", submitButton_);
    b.outlet("cancelButton", cancelButton_);
    b.outlet("dismissButton", dismissButton_);
    b.outlet("bonusLabel", bonusLabel_);
    b.outlet("finalScoreLabel", finalScoreLabel_);
    b.action("submitAlert", &GameOverViewController::submitAlert);
    b.action("submit", &GameOverViewController::submit);
    b.action("dismiss", &GameOverViewController::dismiss);
    b.action("dismissKeyboard", &GameOverViewController::dismissKeyboard);
}

void GameOverViewController::setScore(int score)
{
    score_ = score;
    // Before the view loads, the update in viewDidLoad picks up the value instead.
    if (isViewLoaded())
        update();
    // A new result is on screen: no older one is highlighted later.
    ScoreQueue::instance()->setLastScoreQueued(nullptr);
}

void GameOverViewController::setCash(int cash)
{
    cash_ = cash;
}

void GameOverViewController::setDismissTarget(ns::Object* target, ns::SEL_O action)
{
    // dismiss uses this pair only when both the target and the action are set.
    target_ = target;
    action_ = action;
}

void GameOverViewController::setAdventure(bool adventure)
{
    adventure_ = adventure;
    if (isViewLoaded())
        update();
}

void GameOverViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // The delegate is set once the outlet exists, so the length limit and name saving apply from
    // the first edit.
    if (nameTextField_)
        nameTextField_->setDelegate(this);
    update();
}

void GameOverViewController::update()
{
    // The label shows cash_, not score_, because the salary is what is displayed and later
    // submitted as finalScore_.
    if (scoreLabel_)
        scoreLabel_->setText(ns::format("Salary: $%i", cash_));
    if (bonusLabel_)
        bonusLabel_->setHidden(true);
    if (finalScoreLabel_)
        finalScoreLabel_->setHidden(true);
    if (nameTextField_) {
        // The field is refilled from the saved name on every update, so a name typed in an earlier
        // game is offered again.
        nameTextField_->setText(KOVAPreferences::instance()->getStringPreference(kNamePreference).value_or(""));
        // With no result, or in adventure mode, nothing can be submitted, so the name is not asked
        // for.
        nameTextField_->setHidden(score_ < 1 || adventure_);
    }
    if (submitButton_) {
        // The selected look marks a screen with nothing to post. The button still sends its
        // action, and verifySubmitRequirements then explains the refusal.
        submitButton_->setSelected(!hasResult());
        // Adventure games show only the dismiss button; other games show submit and cancel
        // instead.
        submitButton_->setHidden(adventure_);
    }
    if (cancelButton_)
        cancelButton_->setHidden(adventure_);
    if (dismissButton_)
        dismissButton_->setHidden(!adventure_);
}

void GameOverViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    auto* center = uikit::NSNotificationCenter::defaultCenter();
    // Observers are added on every appearance and removed in viewWillDisappear, so the layout only
    // moves while the screen is visible.
    center->addObserver(this, NS_SEL(GameOverViewController::keyboardWillShow), uikit::UIKeyboardWillShowNotification);
    center->addObserver(this, NS_SEL(GameOverViewController::keyboardWillHide), uikit::UIKeyboardWillHideNotification);
    // Becoming the link's delegate lets returnedFromHighScoreScreen reach this screen when the
    // leaderboard closes.
    BlueTooth::network()->setDelegate(this);
    // Without a signed-in Game Center player the name is always asked for.
    if (nameTextField_)
        nameTextField_->setHidden(gameCenterSignedIn());
}

void GameOverViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    uikit::NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (BlueTooth::network()->getDelegate() == this)
        BlueTooth::network()->setDelegate(nullptr);
}

bool GameOverViewController::textFieldShouldChangeCharactersInRange(uikit::UITextField* field, NSRange range,
                                                                    const std::string& replacement)
{
    // Whatever the edit (a key, a paste), the name holds 8 characters at
    // most; an edit that shortens a longer name is always taken.
    const std::size_t before = characterCount(field->text());
    // Only the part of the range inside the current text counts as removed, so a location past the
    // end removes nothing. Example: in "ABCDEFGHIJ" (10), replacing {2,3} with "XY" removes 3 and
    // gives 9, which is taken because it shortens the name. In "ABCDEFGH", inserting "X" at {8,0}
    // gives 9, which is refused.
    const std::size_t removed = std::min(range.length, before - std::min(before, range.location));
    const std::size_t after = before - removed + characterCount(replacement);
    return after <= kMaxNameLength || after < before;
}

bool GameOverViewController::textFieldShouldReturn(uikit::UITextField* field)
{
    // Return only ends editing; textFieldDidEndEditing then saves the name.
    field->resignFirstResponder();
    return true;
}

void GameOverViewController::textFieldDidEndEditing(uikit::UITextField* field)
{
    KOVAPreferences* prefs = KOVAPreferences::instance();
    // The name is saved and flushed each time editing ends, and update reads it back into the
    // field.
    prefs->setStringValue(field->text(), kNamePreference);
    prefs->flush();
}

void GameOverViewController::dismissKeyboard()
{
    if (nameTextField_)
        nameTextField_->resignFirstResponder();
}

bool GameOverViewController::verifySubmitRequirements()
{
    // The result check comes first, so a game with no landings or take-offs is refused even when a
    // name is present or Game Center is available.
    if (!hasResult()) {
        KOVAAlert* alert =
            KOVAAlert::alertWithTitle("Score too low", "You need a positive score before you can submit your score.");
        alert->addButtonWithLabel("OK");
        alert->show();
        return false;
    }
    // A typed name is enough. With Game Center available an empty name also passes, since the
    // report then goes to the leaderboard rather than into the queue.
    if (nameTextField_ && !nameTextField_->text().empty())
        return true;
    if (gameCenterAvailable())
        return true;
    KOVAAlert* alert =
        KOVAAlert::alertWithTitle("Please enter your name", "Your score cannot be submitted without your name.");
    alert->addButtonWithLabel("OK");
    alert->show();
    return false;
}

void GameOverViewController::submitAlert()
{
    // A signed-in player skips consent. submit checks the requirements again, and they pass again,
    // so no alert is shown twice.
    if (gameCenterSignedIn()) {
        if (verifySubmitRequirements())
            submit();
        return;
    }
    // Once consent has been given, submit does the checks on its own.
    if (KOVAPreferences::instance()->getBoolPreference(kAgreedPreference, false)) {
        submit();
        return;
    }
    // The check runs before consent is asked, so the consent alert never appears for a result that
    // would then be refused.
    if (!verifySubmitRequirements())
        return;
    KOVAAlert* alert = KOVAAlert::alertWithTitle(
        "Submit Score",
        "By submitting your score you understand that your name (as entered above), your game time, and your "
        "country flag will be transmitted to our servers and made publicly available.");
    alert->addButtonWithLabel("I Agree", this, NS_SEL(GameOverViewController::agreeToScorePosting));
    // Escape backs out: nothing is sent and nothing agreed to.
    alert->setCancelButtonIndex(alert->addButtonWithLabel("No Thanks"));
    alert->show();
}

void GameOverViewController::agreeToScorePosting()
{
    KOVAPreferences* prefs = KOVAPreferences::instance();
    prefs->setBoolValue(true, kAgreedPreference);
    prefs->flush(); // asked once per installation, even if the game ends abruptly
    submit();
}

void GameOverViewController::submit()
{
    if (!verifySubmitRequirements())
        return;
    // The name as the field shows it now (editing may still be going on).
    dismissKeyboard();
    // The submitted value is the salary; score_ only decides whether there is a result at all.
    finalScore_ = cash_;
    if (gameCenterAvailable()) {
        // Closing the leaderboard ends in returnedFromHighScoreScreen: dismiss.
        BlueTooth* link = BlueTooth::network();
        // The score is reported to, and the leaderboard shown for, the category of this level.
        std::string const category = BlueTooth::leaderboardCategory(levelNumber_);
        link->reportScore(finalScore_, category);
        link->setTargetViewController(this);
        link->showLeaderboardForCategory(category, gamekit::GKLeaderboardTimeScopeAllTime);
        return;
    }
    // Without Game Center, the result is built with the typed name (empty if the field is
    // missing), pushed onto the pending-score queue and saved.
    Score* result = Score::scoreWithScore(finalScore_, levelNumber_, 1, nameTextField_ ? nameTextField_->text() : "");
    result->setGameMode(1);
    ScoreQueue* queue = ScoreQueue::instance();
    queue->pushScore(result);
    queue->save();

    HighScoresViewController* highScores = HighScoresViewController::highScoresViewController();
    highScores->setLevelNumber(levelNumber_);
    // With quitToMain set, the high-score screen's dismiss pops back to the navigation root
    // instead of returning to this screen.
    highScores->setQuitToMain(true);
    highScores->setModalTransitionStyle(2);
    // A modal parent is dismissed first; the high-score screen is then pushed onto this screen's
    // navigation controller, if there is one.
    if (parentViewController())
        parentViewController()->dismissModalViewControllerAnimated(true);
    if (uikit::UINavigationController* nav = navigationController())
        nav->pushViewController(highScores, true);
}

void GameOverViewController::dismiss()
{
    // Deferred calls aimed at this screen are dropped before the game screen's action is
    // scheduled.
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    if (parentViewController())
        parentViewController()->dismissModalViewControllerAnimated(true);
    // Once: a second press (Cancel, then Continue) must not end the game twice.
    if (target_ && action_ && !dismissed_) {
        dismissed_ = true;
        // A delay of 0 runs the action from the run loop after this method returns, with this
        // screen as its argument.
        ns::RunLoop::main().performSelector(target_, action_, this, 0.0);
    }
}

void GameOverViewController::keyboardWillShow(ns::Object* notification)
{
    // Pad layouts stay as they are, and nothing moves before the view is loaded.
    if (ns::device::userInterfaceIdiom() == ns::UserInterfaceIdiom::Pad || !isViewLoaded())
        return;
    auto* note = dynamic_cast<uikit::NSNotification*>(notification);
    float height = 0;
    double duration = uikit::kUIViewDefaultAnimationDuration;
    if (note) {
        // A missing or non-numeric entry leaves the height at 0 and the default duration, so the
        // animation runs but the size does not change.
        if (const auto* h = ns::plist::Value(note->userInfo()).find("UIKeyboardBoundsUserInfoKey"); h && h->isNumber())
            height = static_cast<float>(h->toDouble());
        if (const auto* d = ns::plist::Value(note->userInfo()).find("UIKeyboardAnimationDurationUserInfoKey");
            d && d->isNumber())
            duration = d->toDouble();
    }
    uikit::UIView* v = view();
    uikit::UIView::animateWithDuration(duration, [&] {
        CGRect b = v->bounds();
        // The bounds shrink by the keyboard height and their origin moves down by half of it,
        // which shifts the content up. Example: a view 320 high with a keyboard of 162 gets origin
        // y 81 and height 158.
        v->setBounds(CGRect{{0, height / 2}, {b.size.width, b.size.height - height}});
        if (scoreView_)
            scoreView_->setCenter(CGPoint{135, 79});
    });
}

void GameOverViewController::keyboardWillHide(ns::Object* notification)
{
    if (ns::device::userInterfaceIdiom() == ns::UserInterfaceIdiom::Pad || !isViewLoaded())
        return;
    auto* note = dynamic_cast<uikit::NSNotification*>(notification);
    float height = 0;
    if (note)
        if (const auto* h = ns::plist::Value(note->userInfo()).find("UIKeyboardBoundsUserInfoKey"); h && h->isNumber())
            height = static_cast<float>(h->toDouble());
    uikit::UIView* v = view();
    uikit::UIView::animateWithDuration(uikit::kUIViewDefaultAnimationDuration, [&] {
        CGRect b = v->bounds();
        // The height is restored and the origin returns to 0, undoing keyboardWillShow when both
        // notifications carry the same height. This direction always uses the default duration.
        v->setBounds(CGRect{{0, 0}, {b.size.width, b.size.height + height}});
        if (scoreView_)
            scoreView_->setCenter(CGPoint{135, 220});
    });
}
