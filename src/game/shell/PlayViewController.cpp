/*
 * Runs the level preview screen: it shows the level's picture, builds the level through a Builder
 * scheduled on the run loop, and pushes the game screen that ShellServices makes from the built
 * level. The Builder calls back into airportBuilt or buildFailed, and both take down the loading
 * view that play put up. While it is in front it is the peer link's delegate, so a lost connection
 * raises an alert. High scores go to the Game Center leaderboard when the player is signed in,
 * else to the list ShellServices makes.
 */
#include "game/shell/PlayViewController.h"

#include "game/shell/ShellServices.h"
#include "game/shell/ShellSupport.h"

#include "kova/KOVAAlert.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIView.h"

std::string PlayViewController::layoutName()
{
    // Gives "Play", or "Play-iPad" on a pad.
    return shell::layoutFor("Play");
}

bool PlayViewController::init()
{
    return init(layoutName());
}

bool PlayViewController::init(std::string const& nibName)
{
    return UIViewController::init(nibName);
}

// The link is a shared object that outlives this screen, so each hook is cleared only while it
// still points here; another screen may have taken it over meanwhile.
PlayViewController::~PlayViewController()
{
    if (BlueTooth::network()->getDelegate() == this)
        BlueTooth::network()->setDelegate(nullptr);
    if (BlueTooth::network()->targetViewController() == this)
        BlueTooth::network()->setTargetViewController(nullptr);
    if (builder_) {
        // Cancelling comes first, so a buildAirport still queued from play never runs against this
        // screen.
        ns::cancelPreviousPerformRequests(builder_.get());
        if (builder_->observer() == this)
            builder_->setObserver(nullptr);
    }
}

void PlayViewController::setLevelBundle(LevelBundle* bundle, int levelNumber)
{
    // Only a different bundle is reassigned; the level number is always stored.
    if (bundle != levelBundle_.get())
        levelBundle_ = bundle;
    levelNumber_ = levelNumber;
}

void PlayViewController::nibBindings(uikit::NibBindings& b)
{
    UIViewController::nibBindings(b);
    b.outlet("backgroundImageView", backgroundImageView_);
    b.outlet("loadingView", loadingView_);
    b.action("play", &PlayViewController::play);
    b.action("highScores", &PlayViewController::highScores);
    b.action("back", &PlayViewController::back);
}

void PlayViewController::viewDidLoad()
{
    // The loading view is detached at load; play adds it back over the whole view when a build
    // starts.
    if (loadingView_)
        loadingView_->removeFromSuperview();
    if (backgroundImageView_ && levelBundle_) {
        std::string const path = levelBundle_->playScreenImage();
        // A bundle with no picture path leaves the background without an image.
        backgroundImageView_->setImage(path.empty() ? nullptr : uikit::UIImage::imageWithContentsOfFile(path));
    }
    // Not signed in here: the player declined Game Center; from now on the
    // score server is used.
    BlueTooth* link = BlueTooth::network();
    if (link->isGameCenterAvailable() && !link->isPlayerAuthenticated())
        link->setLoginCancelled();
    // Inside viewDidLoad the view counts as loaded, so play can already cover it with the loading
    // view.
    if (link->hasConnection())
        play();
}

void PlayViewController::viewWillAppear(bool animated)
{
    // Set on each appearance, because the main menu takes the delegate role while it is in front.
    BlueTooth::network()->setDelegate(this);
}

void PlayViewController::play()
{
    // One builder is made on the first press and reused for every later build.
    if (!builder_) {
        builder_ = ns::adopt(ns::make<Builder>());
        builder_->setObserver(this);
    }
    if (loadingView_ && isViewLoaded()) {
        // Sized to the view's current bounds on each press before it is added.
        loadingView_->setFrame(view()->bounds());
        view()->addSubview(loadingView_);
    }
    // A second press while a build waits does not build twice.
    ns::cancelPreviousPerformRequests(builder_.get());
    // A 0.0 delay still defers the build to the run loop, so play returns before the level is
    // built.
    ns::performSelector(builder_.get(), NS_SEL(Builder::buildAirport), levelBundle_.get(), 0.0);
}

void PlayViewController::airportBuilt(std::shared_ptr<Airport> airport)
{
    // Keeps this screen alive until the push and the loading view's removal are done.
    ns::Ref<PlayViewController> self(this);
    auto const& make = ShellServices::shared().makeGameScreen;
    // adopt takes over the +1 the factory returns; with no factory installed there is no game
    // screen.
    ns::Ref<uikit::UIViewController> game = make ? ns::adopt(make(levelBundle_.get(), levelNumber_, airport)) : nullptr;
    uikit::UINavigationController* navigation = navigationController();
    // Without a navigation controller the game screen is made but never shown, and it is released
    // when the method returns.
    if (game && navigation)
        navigation->pushViewController(game.get(), false);
    else if (!game)
        ns::Log("There is no game screen to play the level on");
    // Removed whatever happened above, so the loading view never stays over the preview.
    if (loadingView_)
        loadingView_->removeFromSuperview();
}

void PlayViewController::buildFailed()
{
    if (loadingView_)
        loadingView_->removeFromSuperview();
}

void PlayViewController::highScores()
{
    BlueTooth* link = BlueTooth::network();
    // The target view controller is set first so the leaderboard is shown over this screen.
    if (link->isGameCenterAvailable() && link->isPlayerAuthenticated()) {
        link->setTargetViewController(this);
        link->showLeaderboardForCategory(BlueTooth::leaderboardCategory(levelNumber_),
                                         gamekit::GKLeaderboardTimeScopeAllTime);
        return;
    }
    auto const& services = ShellServices::shared();
    // Without Game Center the score server's list, its back button
    // returning here.
    ns::Ref<uikit::UIViewController> list =
        services.makeHighScores ? ns::adopt(services.makeHighScores(levelNumber_, false)) : nullptr;
    if (!list) {
        ns::Log("The high scores are not available");
        return;
    }
    list->setModalTransitionStyle(uikit::UIModalTransitionStyle::CrossDissolve);
    // Without a navigation controller the list is dropped unshown.
    if (uikit::UINavigationController* navigation = navigationController())
        navigation->pushViewController(list.get(), true);
}

void PlayViewController::back()
{
    if (uikit::UINavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void PlayViewController::peerHasDisconnected(std::string const& peerID)
{
    // The peer ID is not used; every disconnect shows the same alert.
    KOVAAlert* alert = KOVAAlert::alertWithTitle("Connection Lost", "Connection to peer has been lost");
    alert->addButtonWithLabel("OK");
    alert->show();
}
