/*
 * Runs the main menu. A single-player level button pushes a play screen for the tapped button's
 * tag, and the sound, credits, tell-a-friend and more-games actions come from the same layout. The
 * menu is the network link's delegate from viewWillAppear until viewWillDisappear. Two-player
 * set-up runs over that link: after the coin toss, role 0 proposes a level and mode and role 1
 * accepts or rejects. proposalPending_ keeps at most one proposal open so that both sides load the
 * same selectedLevel_. The loading view and the three two-player panels are added over the menu's
 * bounds and removed when the menu disappears.
 */
#include "game/shell/MainMenuViewController.h"

#include "game/level/LevelBundle.h"
#include "game/level/LevelList.h"
#include "game/link/PeerMessage.h"
#include "game/resume/Serializer.h"
#include "game/shell/CreditsViewController.h"
#include "game/shell/PlayViewController.h"
#include "game/shell/ShellServices.h"
#include "game/shell/ShellSupport.h"

#include "kova/KOVAAlert.h"
#include "kova/KOVAPreferences.h"

#include "platform/bundle/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIView.h"

std::string MainMenuViewController::layoutName()
{
    return shell::layoutFor("MainMenu");
}

bool MainMenuViewController::init()
{
    return init(layoutName());
}

bool MainMenuViewController::init(std::string const& nibName)
{
    return UIViewController::init(nibName);
}

MainMenuViewController::~MainMenuViewController()
{
    // Clears the delegate only if it is still this menu, so a screen that has since taken the link
    // keeps it.
    if (BlueTooth::network()->getDelegate() == this)
        BlueTooth::network()->setDelegate(nullptr);
}

void MainMenuViewController::nibBindings(uikit::NibBindings& b)
{
    UIViewController::nibBindings(b);
    // Binds outlets airport0Button to airport5Button into the six-slot array. Later code checks
    // each slot for null.
    for (int i = 0; i < 6; ++i)
        b.outlet("airport" + std::to_string(i) + "Button", airportButtons_[i]);
    b.outlet("loadingView", loadingView_);
    b.outlet("soundButton", soundButton_);
    b.outlet("versionLabel", versionLabel_);
    b.action("play:", &MainMenuViewController::play);
    b.action("credits", &MainMenuViewController::credits);
    b.action("moreGames", &MainMenuViewController::moreGames);
    b.action("tellAFriend", &MainMenuViewController::tellAFriend);
    b.action("toggleSound", &MainMenuViewController::toggleSound);
    bindTwoPlayer(b);
}

uikit::UIButton* MainMenuViewController::levelButton(int index) const
{
    // An index outside 0 to 5 gives null instead of reading past the array.
    return index >= 0 && index < 6 ? airportButtons_[index].get() : nullptr;
}

void MainMenuViewController::viewDidLoad()
{
    for (auto const& button : airportButtons_)
        if (button)
            button->setEnabled(true);
    if (versionLabel_) {
        ns::plist::Value version = ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion");
        // A version entry that is not a string shows as empty text.
        versionLabel_->setText(version.isString() ? version.asString() : "");
    }
    // Taken out of the hierarchy at load. The outlet's reference keeps it, and showLoadingView
    // adds it back.
    if (loadingView_)
        loadingView_->removeFromSuperview();
    // The level list is read once per controller, even if the view loads again.
    if (!airportsLoaded_) {
        airports_ = LevelList::load();
        airportsLoaded_ = true;
    }
    setUpTwoPlayerViews();
}

void MainMenuViewController::viewWillAppear(bool animated)
{
    BlueTooth::network()->setDelegate(this);
    showTwoPlayerViewForRole();
    KOVAPreferences* preferences = KOVAPreferences::instance();
    bool const soundOn = preferences->getBoolPreference("SoundOn", true);
    bool const musicOn = preferences->getBoolPreference("MusicOn", true);
    // The button shows as selected (muted) only when both sound and music are off. If either is
    // on, it stays unselected.
    if (soundButton_)
        soundButton_->setSelected(!soundOn && !musicOn);
    if (musicOn)
        shell::playMenuMusic();
    // Only on the first appearance, and only when a saved game exists, the loading view covers the
    // menu and resume runs 0.5 seconds later. justLaunched_ is cleared on every appearance, so
    // later returns to the menu never resume.
    if (justLaunched_ && Serializer::resumeAvailable()) {
        showLoadingView();
        ns::performSelector(this, NS_SEL(MainMenuViewController::resume), 0.5);
    }
    justLaunched_ = false;
}

void MainMenuViewController::viewDidAppear(bool animated)
{
    auto const& available = ShellServices::shared().gameCenterAvailable;
    // The service is an optional callable, and an unset one counts as unavailable. The loading
    // view stays up until one of the authentication callbacks removes it.
    if (available && available()) {
        showLoadingView(); // the sign-in's answer removes it
        BlueTooth::network()->authenticateLocalPlayer();
    }
}

void MainMenuViewController::viewWillDisappear(bool animated)
{
    if (BlueTooth::network()->getDelegate() == this)
        BlueTooth::network()->setDelegate(nullptr);
    removeLoadingView();
    removeMultiViews();
}

void MainMenuViewController::showLoadingView()
{
    // Does nothing until the view is loaded. The overlay is resized to the menu's bounds each time
    // it is shown.
    if (loadingView_ && isViewLoaded()) {
        loadingView_->setFrame(view()->bounds());
        view()->addSubview(loadingView_);
    }
}

void MainMenuViewController::removeLoadingView()
{
    if (loadingView_)
        loadingView_->removeFromSuperview();
}

void MainMenuViewController::play(ns::Object* sender)
{
    // The sender's tag is the level index. A sender that is not a view is ignored.
    auto* view = dynamic_cast<uikit::UIView*>(sender);
    if (view)
        loadPlayViewControllerWithIndex(view->tag());
}

void MainMenuViewController::loadPlayViewControllerWithIndex(int index)
{
    // Takes down any two-player panel before the play screen is made.
    removeMultiViews();
    // A null bundle means there is no level at that index, so nothing is pushed.
    LevelBundle* bundle = LevelList::bundleForLevel(airports_, index);
    if (!bundle)
        return;
    auto preview = ns::adopt(ns::make<PlayViewController>());
    if (!preview)
        return;
    // Without a navigation controller, the configured play screen is simply released when
    // `preview` goes out of scope.
    preview->setLevelBundle(bundle, index);
    if (uikit::UINavigationController* navigation = navigationController())
        navigation->pushViewController(preview.get(), true);
}

void MainMenuViewController::resume()
{
    // Keeps the menu alive through the delayed call's push.
    ns::Ref<MainMenuViewController> self(this);
    auto const& make = ShellServices::shared().makeResumedGameScreen;
    // An unset factory or a null result pushes nothing, but the loading view still comes off.
    ns::Ref<uikit::UIViewController> game = make ? ns::adopt(make()) : nullptr;
    if (game && navigationController())
        navigationController()->pushViewController(game.get(), false);
    removeLoadingView();
}

void MainMenuViewController::credits()
{
    // Credits are refused while a peer is connected.
    if (BlueTooth::network()->hasConnection())
        return;
    auto credits = ns::adopt(ns::make<CreditsViewController>());
    if (credits)
        presentModalViewController(credits.get(), true);
}

void MainMenuViewController::moreGames()
{
    auto const& load = ShellServices::shared().loadMoreGames;
    // Logs when the service is unset or reports failure.
    if (!load || !load())
        ns::Log("The more-games page could not be loaded");
}

std::string MainMenuViewController::tellAFriendBody()
{
    // The format arguments fill the placeholders in order: name, store link, name.
    return ns::format(
        "<html><body>I'm playing %s, check it out on the App Store: <a href=\"%s\">Get %s</a>.</body></html>",
        DISPLAY_NAME, STORE_LINK, DISPLAY_NAME);
}

namespace {

void showCannotSendMail()
{
    KOVAAlert* alert = KOVAAlert::alertWithTitle("Tell a friend", "You need to configure mail to use this feature.");
    alert->addButtonWithLabel("OK");
    alert->show();
}

} // namespace

void MainMenuViewController::tellAFriend()
{
    // Checks mail availability before any composer is created. Without mail, the user only sees
    // the alert.
    if (!MFMailComposeViewController::canSendMail()) {
        showCannotSendMail();
        return;
    }
    auto mail = ns::adopt(ns::make<MFMailComposeViewController>());
    if (!mail) {
        ns::Log("Cannot create a mail view controller");
        return;
    }
    mail->setSubject(ns::format("Check out %s", DISPLAY_NAME));
    mail->setMessageBody(tellAFriendBody(), true);
    mail->setMailComposeDelegate(this);
    presentModalViewController(mail.get(), true);
}

void MainMenuViewController::mailComposeControllerDidFinish(MFMailComposeViewController* controller,
                                                            MFMailComposeResult result, ns::Error* error)
{
    // The composer was presented by the navigation controller, the menu's
    // parent: dismissing through the composer reaches whoever presented it.
    if (controller)
        controller->dismissModalViewControllerAnimated(true);
    // The desktop's mail program did not take the message.
    if (result == MFMailComposeResultFailed)
        showCannotSendMail();
}

void MainMenuViewController::toggleSound()
{
    if (!soundButton_)
        return;
    // Toggles the button first, then reads it back: selected means muted, so `on` is the inverse.
    // Sound and music are always set together and flushed before the setting is applied.
    soundButton_->setSelected(!soundButton_->isSelected());
    bool const on = !soundButton_->isSelected();
    KOVAPreferences* preferences = KOVAPreferences::instance();
    preferences->setBoolValue(on, "SoundOn");
    preferences->setBoolValue(on, "MusicOn");
    preferences->flush();
    shell::applySoundSetting(on);
}

// Success and failure both just remove the loading view that viewDidAppear showed.
void MainMenuViewController::gamecenterPlayerAuthenticationSucceeded()
{
    removeLoadingView();
}

void MainMenuViewController::gamecenterPlayerAuthenticationFailed()
{
    removeLoadingView();
}

void MainMenuViewController::gamecenterPlayerLoggedOut()
{
    ns::Log("logged out of game center.");
}

// ---- two-player set-up ------------------------------------------------------------------------------------

namespace {

void showAlert(char const* title, char const* message)
{
    KOVAAlert* alert = KOVAAlert::alertWithTitle(title, message);
    alert->addButtonWithLabel("OK");
    alert->show();
}

} // namespace

void MainMenuViewController::bindTwoPlayer(uikit::NibBindings& b)
{
    b.outlet("multiSelectView", multiSelectView_);
    b.outlet("multiLoadingView", multiLoadingView_);
    b.outlet("multiConfirmView", multiConfirmView_);
    b.outlet("selectedAirportImage", selectedAirportImage_);
    b.outlet("gameModeLabel", gameModeLabel_);
    b.outlet("modeDescriptionLabel", modeDescriptionLabel_);
    b.outlet("confirmationLabel", confirmationLabel_);
    b.outlet("survivalButton", survivalButton_);
    b.outlet("tycoonButton", tycoonButton_);
    b.outlet("survivalView", survivalView_);
    b.outlet("tycoonView", tycoonView_);
    for (int i = 0; i < 6; ++i)
        b.outlet("airportMultiButton" + std::to_string(i), multiLevelButtons_[i]);
    b.action("connect", &MainMenuViewController::connect);
    b.action("disconnect", &MainMenuViewController::disconnect);
    b.action("multiSurvivalMode", &MainMenuViewController::multiSurvivalMode);
    b.action("multiTycoonMode", &MainMenuViewController::multiTycoonMode);
    b.action("multiPlayerPlay:", &MainMenuViewController::multiPlayerPlay);
    b.action("multiPlayerConfirm", &MainMenuViewController::multiPlayerConfirm);
    b.action("multiPlayerCancelled", &MainMenuViewController::multiPlayerCancelled);
}

uikit::UIButton* MainMenuViewController::multiLevelButton(int index) const
{
    return index >= 0 && index < 6 ? multiLevelButtons_[index].get() : nullptr;
}

void MainMenuViewController::setUpTwoPlayerViews()
{
    // Each view load resets the choice to level 0 and survival mode, with no proposal open.
    selectedLevel_ = 0;
    proposalPending_ = false;
    if (modeDescriptionLabel_)
        modeDescriptionLabel_->setText("First crash loses");
    setSurvivalSelected(true);
    // Levels 2 to 5 wait for the loser's word that the toss is decided.
    enableMultiLevelButtons(false);
    removeMultiViews();
}

void MainMenuViewController::sendPeerMessage(int type)
{
    // Sends a message that carries only its type.
    BlueTooth::network()->sendData(encodePeerMessage(type));
}

void MainMenuViewController::showMultiView(uikit::UIView* multiView)
{
    if (!multiView || !isViewLoaded())
        return;
    // Sized to the menu's bounds each time a panel is shown.
    multiView->setFrame(view()->bounds());
    view()->addSubview(multiView); // in front of the menu and of any two-player view below
}

void MainMenuViewController::removeMultiViews()
{
    // Removes whichever of the three panels are bound; null outlets are skipped.
    for (auto* v : {multiSelectView_.get(), multiLoadingView_.get(), multiConfirmView_.get()})
        if (v)
            v->removeFromSuperview();
}

void MainMenuViewController::showSelectionView()
{
    // Opening the selection view drops any pending proposal and hides the label that shows a
    // proposal is waiting.
    proposalPending_ = false;
    if (confirmationLabel_)
        confirmationLabel_->setHidden(true);
    showMultiView(multiSelectView_.get());
}

void MainMenuViewController::showWaitingView()
{
    showMultiView(multiLoadingView_.get());
}

void MainMenuViewController::showTwoPlayerViewForRole()
{
    BlueTooth* link = BlueTooth::network();
    if (!link->hasConnection())
        return;
    // While the toss is pending (status 2) neither view: the result shows one.
    int const role = link->getClientServerType();
    // Role 1 waits for a proposal and role 0 picks one. Any other role shows nothing.
    if (role == 1)
        showWaitingView();
    else if (role == 0)
        showSelectionView();
}

void MainMenuViewController::setSurvivalSelected(bool survival)
{
    // Disables the selected mode's button so it cannot be chosen again, and swaps the two images
    // between down and up skins. multiPlayerPlay reads the mode back from which button is enabled.
    if (survivalButton_)
        survivalButton_->setEnabled(!survival);
    if (tycoonButton_)
        tycoonButton_->setEnabled(survival);
    if (survivalView_)
        survivalView_->setImage(
            uikit::UIImage::imageNamed(survival ? "survival_downSkin-iPad.png" : "survival_upSkin-iPad.png"));
    if (tycoonView_)
        tycoonView_->setImage(
            uikit::UIImage::imageNamed(survival ? "tycoon_upSkin-iPad.png" : "tycoon_downSkin-iPad.png"));
}

void MainMenuViewController::enableMultiLevelButtons(bool enabled)
{
    // Starts at index 2. The first two multiplayer level buttons are never changed here and keep
    // their layout state.
    for (int i = 2; i < 6; ++i)
        if (multiLevelButtons_[i])
            multiLevelButtons_[i]->setEnabled(enabled);
}

void MainMenuViewController::connect()
{
    BlueTooth::network()->connect();
}

void MainMenuViewController::disconnect()
{
    removeMultiViews();
    // Clears the pending proposal before the link is dropped, so a later session starts free.
    proposalPending_ = false;
    BlueTooth::network()->disconnect();
}

void MainMenuViewController::multiSurvivalMode()
{
    setSurvivalSelected(true);
}

void MainMenuViewController::multiTycoonMode()
{
    setSurvivalSelected(false);
}

void MainMenuViewController::multiPlayerPlay(ns::Object* sender)
{
    auto* button = dynamic_cast<uikit::UIView*>(sender);
    if (!button)
        return;
    // The answer (accept) names no level: one proposal at a time, so that
    // both sides open the same one.
    if (proposalPending_) {
        ns::Log("A level proposal is waiting for an answer");
        return;
    }
    proposalPending_ = true;
    if (confirmationLabel_)
        confirmationLabel_->setHidden(false);
    // The button's tag is the level index that both sides will load.
    selectedLevel_ = button->tag();
    // An enabled survival button means tycoon is selected, because setSurvivalSelected(false)
    // enables it. A missing survival button counts as survival.
    int const mode = survivalButton_ && survivalButton_->isEnabled() ? BlueTooth::TYCOON : BlueTooth::SURVIVAL;
    BlueTooth::network()->setGameType(mode);
    // The game type is set locally before sending. The peer's receiveProposal sets its own from
    // the mode in the message.
    BlueTooth::network()->sendData(encodeProposalMessage(selectedLevel_, mode));
}

void MainMenuViewController::multiPlayerConfirm()
{
    // The accepting side starts loading straight away. The proposer loads when its
    // PROPOSAL_ACCEPTED arrives.
    sendPeerMessage(BlueTooth::PROPOSAL_ACCEPTED);
    showLoadingView();
    loadPlayViewControllerWithIndex(selectedLevel_);
}

void MainMenuViewController::multiPlayerCancelled()
{
    // Only the selection and confirmation panels come down; the waiting panel stays.
    sendPeerMessage(BlueTooth::PROPOSAL_REJECTED);
    if (multiSelectView_)
        multiSelectView_->removeFromSuperview();
    if (multiConfirmView_)
        multiConfirmView_->removeFromSuperview();
}

void MainMenuViewController::coinTossResults(int result)
{
    // With result 1, this side tells the peer the toss is decided, so the peer enables levels 2 to
    // 5, and then waits. With result 0, this side chooses. Any other result is ignored.
    if (result == 1) {
        sendPeerMessage(BlueTooth::TOSS_RESULT);
        showWaitingView();
    } else if (result == 0) {
        enableMultiLevelButtons(false); // a new session: 2 to 5 wait for the loser's word again
        showSelectionView();
    }
}

void MainMenuViewController::receiveProposal(int buttonIndex, int gameMode)
{
    // A level this copy does not have cannot be played: refuse it.
    if (buttonIndex < 0 || std::size_t(buttonIndex) >= airports_.size()) {
        // Any index that is negative or not below the level count is logged as ignored peer data
        // and answered with a rejection, which clears the proposer's pending flag.
        BlueTooth::network()->ignorePeerData(
            "proposal of a level not here",
            ns::format("Rejecting a proposal of level %d: there are %zu levels", buttonIndex, airports_.size()));
        sendPeerMessage(BlueTooth::PROPOSAL_REJECTED);
        return;
    }
    selectedLevel_ = buttonIndex;
    // Any non-zero mode reads as tycoon.
    bool const tycoon = gameMode != 0;
    if (gameModeLabel_)
        gameModeLabel_->setText(tycoon ? "Tycoon Mode" : "Survival Mode");
    if (modeDescriptionLabel_)
        modeDescriptionLabel_->setText(tycoon ? "Drive your opponent into bankruptcy" : "First crash loses");
    BlueTooth::network()->setGameType(tycoon ? BlueTooth::TYCOON : BlueTooth::SURVIVAL);
    if (selectedAirportImage_) {
        // Clears the image before setting the new one. Level index 0 loads play1.png, or
        // play1-iPad.png on a pad.
        selectedAirportImage_->setImage(nullptr);
        selectedAirportImage_->setImage(uikit::UIImage::imageNamed(
            ns::format(shell::isPad() ? "play%d-iPad.png" : "play%d.png", selectedLevel_ + 1)));
    }
    showMultiView(multiConfirmView_.get());
}

void MainMenuViewController::didRecieveData(std::vector<std::uint8_t> const& data)
{
    // The decoder logs malformed data, and this method drops it.
    std::optional<PeerMessage> message = decodePeerMessageOrLog(data);
    if (!message)
        return;
    switch (message->type) {
    case BlueTooth::LEVEL_PROPOSAL:
        // Only the toss loser is asked; the winner proposes.
        if (BlueTooth::network()->getClientServerType() != 1) {
            BlueTooth::network()->ignorePeerData("proposal to the chooser",
                                                 "Ignoring a level proposal: this side chooses the level");
            break;
        }
        receiveProposal(message->buttonIndex, message->gameMode);
        break;
    case BlueTooth::PROPOSAL_ACCEPTED:
        // Only the proposal still waiting can be accepted.
        if (!proposalPending_) {
            BlueTooth::network()->ignorePeerData("acceptance", "Ignoring an acceptance: no proposal is waiting");
            break;
        }
        proposalPending_ = false;
        removeMultiViews();
        // Loads the level this side proposed, which multiPlayerPlay stored.
        loadPlayViewControllerWithIndex(selectedLevel_);
        break;
    case BlueTooth::PROPOSAL_REJECTED:
        // A rejection with no proposal waiting is logged and dropped.
        if (!proposalPending_) {
            BlueTooth::network()->ignorePeerData("rejection", "Ignoring a rejection: no proposal is waiting");
            break;
        }
        proposalPending_ = false;
        showAlert("Rejected", "The other player has rejected this level");
        if (confirmationLabel_)
            confirmationLabel_->setHidden(true);
        break;
    case BlueTooth::TOSS_RESULT:
        // Sent by the side whose toss result was 1. Receiving it enables levels 2 to 5 on the
        // choosing side.
        enableMultiLevelButtons(true);
        break;
    default:
        break;
    }
}

void MainMenuViewController::peerHasDisconnected(std::string const& peerID)
{
    // Closes the panels and clears the pending proposal. The level buttons keep whatever enabled
    // state they had.
    removeMultiViews();
    proposalPending_ = false;
    showAlert("Connection Lost", "Connection to peer has been lost");
}
