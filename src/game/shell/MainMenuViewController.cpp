#include "game/shell/MainMenuViewController.h"

#include "game/level/LevelBundle.h"
#include "game/level/LevelList.h"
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
    if (BlueTooth::network()->getDelegate() == this)
        BlueTooth::network()->setDelegate(nullptr);
}

void MainMenuViewController::nibBindings(uikit::NibBindings& b)
{
    UIViewController::nibBindings(b);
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
}

uikit::UIButton* MainMenuViewController::levelButton(int index) const
{
    return index >= 0 && index < 6 ? airportButtons_[index].get() : nullptr;
}

void MainMenuViewController::viewDidLoad()
{
    for (auto const& button : airportButtons_)
        if (button)
            button->setEnabled(true);
    if (versionLabel_) {
        ns::plist::Value version = ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion");
        versionLabel_->setText(version.isString() ? version.asString() : "");
    }
    if (loadingView_)
        loadingView_->removeFromSuperview();
    if (!airportsLoaded_) {
        airports_ = LevelList::load();
        airportsLoaded_ = true;
    }
}

void MainMenuViewController::viewWillAppear(bool animated)
{
    BlueTooth::network()->setDelegate(this);
    KOVAPreferences* preferences = KOVAPreferences::instance();
    bool const soundOn = preferences->getBoolPreference("SoundOn", true);
    bool const musicOn = preferences->getBoolPreference("MusicOn", true);
    if (soundButton_)
        soundButton_->setSelected(!soundOn && !musicOn);
    if (musicOn)
        shell::playMenuMusic();
    if (justLaunched_ && Serializer::resumeAvailable()) {
        showLoadingView();
        ns::performSelector(this, NS_SEL(MainMenuViewController::resume), 0.5);
    }
    justLaunched_ = false;
}

void MainMenuViewController::viewDidAppear(bool animated)
{
    auto const& available = ShellServices::shared().gameCenterAvailable;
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
}

void MainMenuViewController::showLoadingView()
{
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
    auto* view = dynamic_cast<uikit::UIView*>(sender);
    if (view)
        loadPlayViewControllerWithIndex(view->tag());
}

void MainMenuViewController::loadPlayViewControllerWithIndex(int index)
{
    LevelBundle* bundle = LevelList::bundleForLevel(airports_, index);
    if (!bundle)
        return;
    auto preview = ns::adopt(ns::make<PlayViewController>());
    if (!preview)
        return;
    preview->setLevelBundle(bundle, index);
    if (uikit::UINavigationController* navigation = navigationController())
        navigation->pushViewController(preview.get(), true);
}

void MainMenuViewController::resume()
{
    ns::Ref<MainMenuViewController> self(this);
    auto const& make = ShellServices::shared().makeResumedGameScreen;
    ns::Ref<uikit::UIViewController> game = make ? ns::adopt(make()) : nullptr;
    if (game && navigationController())
        navigationController()->pushViewController(game.get(), false);
    removeLoadingView();
}

void MainMenuViewController::credits()
{
    if (BlueTooth::network()->hasConnection())
        return;
    auto credits = ns::adopt(ns::make<CreditsViewController>());
    if (credits)
        presentModalViewController(credits.get(), true);
}

void MainMenuViewController::moreGames()
{
    auto const& load = ShellServices::shared().loadMoreGames;
    if (!load || !load())
        ns::Log("The more-games page could not be loaded");
}

std::string MainMenuViewController::tellAFriendBody()
{
    return ns::format(
        "<html><body>I'm playing %s, check it out on the App Store: <a href=\"%s\">Get %s</a>.</body></html>",
        DISPLAY_NAME, STORE_LINK, DISPLAY_NAME);
}

void MainMenuViewController::tellAFriend()
{
    if (!MFMailComposeViewController::canSendMail()) {
        KOVAAlert* alert =
            KOVAAlert::alertWithTitle("Tell a friend", "You need to configure mail to use this feature.");
        alert->addButtonWithLabel("OK");
        alert->show();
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
}

void MainMenuViewController::toggleSound()
{
    if (!soundButton_)
        return;
    soundButton_->setSelected(!soundButton_->isSelected());
    bool const on = !soundButton_->isSelected();
    KOVAPreferences* preferences = KOVAPreferences::instance();
    preferences->setBoolValue(on, "SoundOn");
    preferences->setBoolValue(on, "MusicOn");
    preferences->flush();
    shell::applySoundSetting(on);
}

void MainMenuViewController::peerHasDisconnected(std::string const& peerID)
{
    KOVAAlert* alert = KOVAAlert::alertWithTitle("Connection Lost", "Connection to peer has been lost");
    alert->addButtonWithLabel("OK");
    alert->show();
}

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
