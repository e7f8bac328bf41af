// The main menu, the level preview, the credits and the level summary,
// driven through the real program's window with clicks where SDL's events
// enter.
#include "ShellTestSupport.h"
#include "support/MailProgram.h"

#include "game/model/GameModel.h"
#include "game/resume/Serializer.h"
#include "game/shell/CreditsViewController.h"
#include "game/shell/IntermissionViewController.h"
#include "kova/KOVAURLOpener.h"
#include "kova/KOVAWebView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "sound/MusicEngine.h"
#include "sound/SoundEngine.h"
#include "support/LifetimeProbe.h"

#include <fstream>

using namespace shelltest;

namespace {

// A stand-in game screen that says when it goes.
class ProbeScreen : public uikit::UIViewController {
public:
    bool init(bool* gone)
    {
        gone_ = gone;
        return UIViewController::init();
    }
    ~ProbeScreen() override
    {
        if (gone_)
            *gone_ = true;
    }
    bool* gone_ = nullptr;
};

// The button of a screen's view whose action is `action`.
uikit::UIButton* buttonFor(uikit::UIView* root, std::string const& imageName)
{
    // Depth-first search over the view tree. Each direct subview is checked before its own
    // descendants, and the first match in subview order wins. The match compares the button's
    // normal-state image with what imageNamed returns for the name, so buttons are found by their
    // artwork rather than by title. It returns nullptr when no button in the tree matches.
    for (auto const& sub : root->subviews()) {
        auto* b = dynamic_cast<uikit::UIButton*>(sub.get());
        if (b && b->imageForState(uikit::UIControlStateNormal) == uikit::UIImage::imageNamed(imageName))
            return b;
        if (uikit::UIButton* inner = buttonFor(sub.get(), imageName))
            return inner;
    }
    return nullptr;
}

// The button titled `title` inside a view.
uikit::UIButton* titledButton(uikit::UIView* root, std::string const& title)
{
    // The same depth-first walk as buttonFor, but it matches currentTitle exactly; the tests use
    // it to reach an alert's OK button, which has a title and no artwork.
    for (auto const& sub : root->subviews()) {
        auto* b = dynamic_cast<uikit::UIButton*>(sub.get());
        if (b && b->currentTitle() == title)
            return b;
        if (uikit::UIButton* inner = titledButton(sub.get(), title))
            return inner;
    }
    return nullptr;
}

class ShellScreens : public ShellTest {
protected:
    // Returns nullptr until launch() has created the delegate, so every test that uses the menu
    // calls launch() first.
    MainMenuViewController* menu() { return delegate_ ? delegate_->mainMenu() : nullptr; }
    uikit::UIAlertView* frontAlert()
    {
        // The last entry of the application's alert list is taken as the one in front; the result
        // is nullptr when no alert is up.
        auto const& alerts = uikit::UIApplication::sharedApplication()->alerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }
};

TEST_F(ShellScreens, TheSoundButtonShowsMutedOnlyWhenSoundAndMusicAreOff)
{
    struct Case {
        bool soundOn, musicOn, muted;
    };
    // All four switch combinations: the button shows muted only when both SoundOn and MusicOn are
    // off, and one switch alone is not enough.
    for (Case c :
         {Case{true, true, false}, Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(::testing::Message() << "SoundOn " << c.soundOn << " MusicOn " << c.musicOn);
        preferences()->setBoolValue(c.soundOn, "SoundOn");
        preferences()->setBoolValue(c.musicOn, "MusicOn");
        // A fresh, unlaunched menu for each case. view() loads it and viewWillAppear sets the
        // button from the preferences written just above.
        auto screen = ns::adopt(ns::make<MainMenuViewController>());
        screen->view();
        screen->viewWillAppear(false);
        ASSERT_NE(screen->soundButton(), nullptr);
        EXPECT_EQ(screen->soundButton()->isSelected(), c.muted);
        // Balances the appearance call before the screen is released at the end of the iteration.
        screen->viewWillDisappear(false);
    }
}

TEST_F(ShellScreens, ATapOnTheSoundButtonSwitchesBothKeysAndIsRemembered)
{
    launch();
    uikit::UIButton* sound = menu()->soundButton();
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->isSelected());
    // One tap turns both keys off together, not just one of them.
    tapView(sound);
    EXPECT_TRUE(sound->isSelected());
    // Written to the file at once.
    std::string const file = KOVAPreferences::documentsPath() + "/preferences.plist";
    KOVAPreferences* stored = KOVAPreferences::preferencesWithFile(file);
    // The default of true means a key missing from the file fails this check instead of passing
    // it.
    EXPECT_FALSE(stored->getBoolPreference("SoundOn", true));
    EXPECT_FALSE(stored->getBoolPreference("MusicOn", true));
    // Muting sets the effects volume to 0 but disables the music engine, so the two engines are
    // silenced in different ways.
    EXPECT_EQ(Zentor::SoundEngine::getInstance()->getVolume(), 0.0f);
    EXPECT_FALSE(Zentor::MusicEngine::getInstance()->isEnabled());

    tapView(sound);
    EXPECT_FALSE(sound->isSelected());
    stored = KOVAPreferences::preferencesWithFile(file);
    // The defaults are flipped to false here, so a missing key fails this check too.
    EXPECT_TRUE(stored->getBoolPreference("SoundOn", false));
    EXPECT_TRUE(stored->getBoolPreference("MusicOn", false));
    EXPECT_EQ(Zentor::SoundEngine::getInstance()->getVolume(), 1.0f);
    EXPECT_TRUE(Zentor::MusicEngine::getInstance()->isEnabled());
    // Turning music back on restores a volume of 0.5, the same level the menu music reaches after
    // launch.
    EXPECT_EQ(Zentor::MusicEngine::getInstance()->getVolume(), 0.5f);
}

TEST_F(ShellScreens, TheMenuMusicFadesInOnAppearance)
{
    launch();
    auto music = Zentor::MusicEngine::getInstance();
    // By the time launch returns, a menu track is current and its fade has reached 0.5.
    ASSERT_TRUE(music->getCurrent());
    EXPECT_EQ(music->getVolume(), 0.5f);
}

TEST_F(ShellScreens, TellAFriendAlertsWithoutMailAndHandsTheMailToTheMailProgram)
{
    launch();
    // The Tell a friend button has no title, so it is found by its iPad artwork.
    uikit::UIButton* tell = buttonFor(menu()->view(), "tellAFriend_button-iPad.png");
    ASSERT_NE(tell, nullptr);
    // Checks the alert's title, message and single OK button, then taps OK and expects no alert
    // after half a second of loop time.
    auto expectAlert = [&] {
        uikit::UIAlertView* alert = frontAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Tell a friend");
        EXPECT_EQ(alert->message(), "You need to configure mail to use this feature.");
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        tapView(titledButton(alert, "OK"));
        settle(0.5);
        EXPECT_EQ(frontAlert(), nullptr);
    };
    // Runs the loop until the composer has heard from the mail program
    // (another process: real time, the loop's clock stands still), then
    // lets the composer slide away.
    auto untilComposerGone = [&] {
        // Holds a reference so the composer outlives its dismissal and isFinished can still be
        // read afterwards. Returns false at once when no composer was presented.
        ns::Ref<MFMailComposeViewController> mail(
            dynamic_cast<MFMailComposeViewController*>(navigation()->modalViewController()));
        if (!mail)
            return false;
        settle(0.6); // it has appeared: the hand-over runs
        // The mail program runs in another process, so the wait uses a wall-clock deadline of 120
        // s. The loop runs in 50 ms slices until the composer reports that it has finished.
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!mail->isFinished() && std::chrono::steady_clock::now() < end)
            ns::RunLoop::main().runOnce(0.05);
        settle(1.0);
        // True only when the composer finished and the navigation controller has no modal left.
        return mail->isFinished() && navigation()->modalViewController() == nullptr;
    };

    {
        // Neither xdg-email nor xdg-open: the alert, no composer.
        testsupport::ScratchDir noTools("no-tools");
        // With PATH pointing at an empty scratch directory, no mail tool can be found for the rest
        // of this block.
        testsupport::ScopedEnv path("PATH", noTools.path().string());
        tapView(tell);
        // No composer is presented at all; only the alert appears.
        EXPECT_EQ(navigation()->modalViewController(), nullptr);
        expectAlert();
    }
    {
        // While this block runs, a recording mail program stands on the path, and runs() returns
        // the arguments of each of its invocations.
        testsupport::MailProgram program;
        tapView(tell);
        auto* mail = dynamic_cast<MFMailComposeViewController*>(navigation()->modalViewController());
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->subject(), "Check out Velmora");
        EXPECT_TRUE(mail->isBodyHTML());
        EXPECT_EQ(mail->messageBody(), MainMenuViewController::tellAFriendBody());
        ASSERT_TRUE(untilComposerGone());
        // No alert means the composer treated the hand-over as sent.
        EXPECT_EQ(frontAlert(), nullptr) << "the mail program took it";
        auto const runs = program.runs();
        ASSERT_EQ(runs.size(), 1u);
        // Exactly two arguments: the --utf8 flag, then a mailto URI whose query fields
        // mailtoFields decodes.
        ASSERT_EQ(runs[0].size(), 2u);
        EXPECT_EQ(runs[0][0], "--utf8");
        auto fields = testsupport::mailtoFields(runs[0][1]);
        EXPECT_EQ(fields["subject"], "Check out Velmora");
        // Although the composer's body is HTML, the body handed to the mail program is plain text,
        // with the store link in angle brackets after its title.
        EXPECT_EQ(fields["body"], ns::format("I'm playing Velmora, check it out on the App Store: Get Velmora <%s>.",
                                             MainMenuViewController::STORE_LINK));
    }
    {
        // The mail program refused it: the composer goes and the alert says so.
        testsupport::MailProgram program("xdg-email", 3);
        tapView(tell);
        ASSERT_NE(navigation()->modalViewController(), nullptr);
        ASSERT_TRUE(untilComposerGone());
        // The extra settle gives the alert raised by the refused hand-over time to appear before
        // it is checked.
        settle(0.5);
        expectAlert();
        // The program was run once only: a refusal is not retried.
        EXPECT_EQ(program.runs().size(), 1u);
    }
}

TEST_F(ShellScreens, CreditsOpenAndCloseButNotDuringAPeerGame)
{
    launch();
    uikit::UIButton* credits = buttonFor(menu()->view(), "credits_button-iPad.png");
    ASSERT_NE(credits, nullptr);
    tapView(credits);
    settle(0.6);
    // Credits are presented modally on the navigation controller, not pushed onto it.
    auto* screen = dynamic_cast<CreditsViewController*>(navigation()->modalViewController());
    ASSERT_NE(screen, nullptr);
    // The maker's page opens in the in-app browser, over the credits; its
    // back button returns to them. Nothing goes to the desktop's browser.
    std::vector<std::string> opened;
    // Replaces the URL opener with a recorder, so any attempt to hand a page to the desktop's
    // browser would show up in opened.
    KOVAURLOpener::setOpener([&](std::string const& url) {
        opened.push_back(url);
        return true;
    });
    tapView(buttonFor(screen->view(), "moreGames_button-iPad.png"));
    settle(0.6);
    // The web page is modal on the credits screen itself, so closing it leaves the credits in
    // place.
    auto* page = dynamic_cast<KOVAWebViewController*>(screen->modalViewController());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->webView(), nullptr);
    EXPECT_EQ(page->webView()->url(), CreditsViewController::MAKER_PAGE);
    tapView(page->webView()->backButton());
    settle(0.6);
    EXPECT_EQ(screen->modalViewController(), nullptr);
    // Restores the default opener before the next checks, because the lambda captures the local
    // vector by reference and must not outlive it.
    KOVAURLOpener::setOpener(nullptr);
    EXPECT_TRUE(opened.empty());
    uikit::UIButton* close = buttonFor(screen->view(), "close_button-iPad.png");
    tapView(close);
    settle(0.6);
    EXPECT_EQ(navigation()->modalViewController(), nullptr);

    // A peer session that sends nothing. While it is current, the credits button must present
    // nothing.
    struct Session : PeerSession {
        void sendDataToAllPeers(std::vector<std::uint8_t> const&) override {}
    };
    BlueTooth::network()->setCurrentSession(std::make_shared<Session>());
    tapView(credits);
    settle(0.6);
    EXPECT_EQ(navigation()->modalViewController(), nullptr);
    // Clears the session so the rest of the run starts without a peer game.
    BlueTooth::network()->setCurrentSession(nullptr);
}

TEST_F(ShellScreens, ALevelButtonOpensItsPreviewWithItsPictureAndBackReturns)
{
    launch();
    // A level button pushes a preview onto the stack, where top() finds it.
    tapView(menu()->levelButton(2));
    settle(0.6);
    auto* preview = dynamic_cast<PlayViewController*>(top());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->levelNumber(), 2);
    ASSERT_NE(preview->levelBundle(), nullptr);
    EXPECT_EQ(preview->levelBundle()->name(), "Bayview");
    // The picture is 1024 points wide, the width of the landscape window that launch builds.
    ASSERT_NE(preview->backgroundImageView()->image(), nullptr);
    EXPECT_EQ(preview->backgroundImageView()->image()->size().width, 1024);
    // While the preview is shown, it is the peer network's delegate; going back hands that role
    // back to the menu.
    EXPECT_EQ(BlueTooth::network()->getDelegate(), static_cast<BlueToothDelegate*>(preview));
    tapView(buttonFor(preview->view(), "previewBack_button-iPad.png"));
    settle(0.6);
    EXPECT_EQ(top(), menu());
    EXPECT_EQ(BlueTooth::network()->getDelegate(), static_cast<BlueToothDelegate*>(menu()));
}

// A menu on a level list of its own: an entry without "bundle" starts
// nothing, and a level that does not build stays on its preview.
TEST_F(ShellScreens, AnEntryWithoutABundleStartsNothingAndABrokenLevelStaysOnThePreview)
{
    // A scratch bundle with an airport.xml whose tags never close and a two-entry list. The main
    // bundle path is redirected so the menu reads this list.
    fs::path const bundle = scratch_.path() / "bundle";
    fs::create_directories(bundle / "Broken.bundle");
    std::ofstream(bundle / "Broken.bundle" / "airport.xml") << "<airport><runways><runway>";
    std::ofstream(bundle / "airports.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
  <dict><key>bundle</key><string>Broken</string></dict>
  <dict><key>title</key><string>No bundle</string></dict>
</array></plist>)";
    ns::Bundle::setMainBundlePath(bundle.string());
    auto menuScreen = ns::adopt(ns::make<MainMenuViewController>(std::string()));
    // A navigation controller of the test's own, so pushes show up on nav.
    auto nav = ns::adopt(ns::make<uikit::UINavigationController>(menuScreen.get()));
    menuScreen->view();
    ASSERT_EQ(menuScreen->airports().size(), 2u);

    // Index 1 is the entry without "bundle"; -1, 2 and 6 fall outside the two-entry list. None of
    // them pushes a preview.
    for (int index : {1, -1, 2, 6}) {
        menuScreen->loadPlayViewControllerWithIndex(index);
        settle(0.5);
        EXPECT_EQ(nav->topViewController(), menuScreen.get()) << index;
    }

    int games = 0;
    // A counting factory: any game screen made from this point on would raise games.
    ShellServices::shared().makeGameScreen = [&](LevelBundle*, int, std::shared_ptr<Airport>) {
        ++games;
        return static_cast<uikit::UIViewController*>(ns::make<uikit::UIViewController>());
    };
    // Index 0 names Broken.bundle, so its preview opens, but the airport inside it cannot be
    // built.
    menuScreen->loadPlayViewControllerWithIndex(0);
    settle(0.5);
    auto* preview = dynamic_cast<PlayViewController*>(nav->topViewController());
    ASSERT_NE(preview, nullptr);
    ns::LogCapture log;
    // play() logs the failed build, leaves the preview on top and never calls the factory.
    preview->play();
    settle(0.2);
    EXPECT_TRUE(log.contains("Failed to build airport"));
    EXPECT_EQ(nav->topViewController(), preview);
    EXPECT_EQ(games, 0);
    nav->popToRootViewControllerAnimated(false);
}

// The preview that goes while its build waits: the build never reaches it,
// and the peer link forgets it.
TEST_F(ShellScreens, APreviewThatGoesWithABuildPendingLetsGoOfTheBuilderAndThePeerLink)
{
    launch();
    int games = 0;
    ShellServices::shared().makeGameScreen = [&](LevelBundle*, int, std::shared_ptr<Airport>) {
        ++games;
        return static_cast<uikit::UIViewController*>(ns::make<uikit::UIViewController>());
    };
    menu()->loadPlayViewControllerWithIndex(0);
    settle(0.6);
    // Keeps the builder alive past the preview, so its observer can still be checked after the
    // preview is freed.
    ns::Ref<Builder> builder;
    {
        // The pool is scoped so that the popped preview's remaining references drain at the
        // closing brace and the preview is destroyed there.
        ns::AutoreleasePool pool;
        auto* preview = dynamic_cast<PlayViewController*>(top());
        ASSERT_NE(preview, nullptr);
        preview->play();
        // Taken right after play() with no settle, so the build is still pending.
        builder = preview->builder();
        ASSERT_TRUE(builder);
        EXPECT_EQ(builder->observer(), static_cast<BuilderObserver*>(preview));
        // Back before the run loop builds: the preview is popped and freed.
        navigation()->popViewControllerAnimated(false);
        EXPECT_EQ(BlueTooth::network()->getDelegate(), static_cast<BlueToothDelegate*>(menu()));
        // Sets the preview that is about to be freed as the peer delegate again, to show that its
        // destruction clears the network's delegate.
        BlueTooth::network()->setDelegate(preview);
    }
    // Destroying the preview cleared both the builder's observer and the network delegate, so the
    // pending build has no one to report to.
    EXPECT_EQ(builder->observer(), nullptr);
    EXPECT_EQ(BlueTooth::network()->getDelegate(), nullptr);
    // Running the loop shows that the orphaned build starts no game.
    settle(0.5);
    EXPECT_EQ(games, 0);
    EXPECT_EQ(top(), menu());
}

TEST_F(ShellScreens, PlayTwiceUsesOneBuilderAndStartsOneGame)
{
    launch();
    bool gone = false;
    int games = 0;
    ShellServices::shared().makeGameScreen = [&](LevelBundle* bundle, int level, std::shared_ptr<Airport> airport) {
        ++games;
        EXPECT_EQ(level, 3);
        EXPECT_EQ(bundle->name(), "Rivermouth");
        EXPECT_TRUE(airport);
        return static_cast<uikit::UIViewController*>(ns::make<ProbeScreen>(&gone));
    };
    menu()->loadPlayViewControllerWithIndex(3);
    settle(0.6);
    auto* preview = dynamic_cast<PlayViewController*>(top());
    ASSERT_NE(preview, nullptr);
    // The first play creates the builder and puts the loading view over the preview.
    preview->play();
    Builder* builder = preview->builder();
    EXPECT_NE(preview->loadingView()->superview(), nullptr);
    // A second play while the build is pending reuses the same builder instead of starting
    // another.
    preview->play();
    EXPECT_EQ(preview->builder(), builder);
    // The build ends within this settle. Exactly one factory screen is pushed and the loading view
    // is removed.
    settle(0.5);
    EXPECT_EQ(games, 1);
    EXPECT_NE(dynamic_cast<ProbeScreen*>(top()), nullptr);
    EXPECT_EQ(preview->loadingView()->superview(), nullptr);
    // Pops back to the menu so the ProbeScreen is released before the test ends.
    navigation()->popToRootViewControllerAnimated(false);
    settle(0.2);
}

TEST_F(ShellScreens, AStoredGameResumesHalfASecondAfterTheFirstAppearanceOnly)
{
    // Any file that reads as a dictionary counts as a resume file to offer.
    fs::create_directories(KOVAPreferences::documentsPath());
    // Written before launch, so the menu finds a resume file on its first appearance.
    std::ofstream(Serializer::filePath()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>bundleName</key><string>Meadowfield</string></dict></plist>)";
    int resumes = 0;
    bool gone = false;
    launch();
    // Installed after launch; this works only because the resume waits half a second.
    ShellServices::shared().makeResumedGameScreen = [&]() -> uikit::UIViewController* {
        ++resumes;
        return ns::make<ProbeScreen>(&gone);
    };
    // The loading view is on screen while the resume waits.
    ASSERT_NE(menu()->loadingView(), nullptr);
    EXPECT_NE(menu()->loadingView()->superview(), nullptr);
    // At 0.45 s the half-second mark has not passed; the next 0.1 s brings the total to 0.55, and
    // the resume runs exactly once.
    advance(0.45);
    EXPECT_EQ(resumes, 0);
    advance(0.1);
    EXPECT_EQ(resumes, 1);
    EXPECT_NE(dynamic_cast<ProbeScreen*>(top()), nullptr);
    EXPECT_EQ(menu()->loadingView()->superview(), nullptr);
    // Back on the menu: no second resume.
    navigation()->popToRootViewControllerAnimated(false);
    settle(1.0);
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(top(), menu());
}

TEST_F(ShellScreens, AResumeThatFailsLeavesTheMenu)
{
    fs::create_directories(KOVAPreferences::documentsPath());
    // No level has this bundleName, and the factory below returns nullptr, so no game screen is
    // pushed.
    std::ofstream(Serializer::filePath()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>bundleName</key><string>Nowhere</string></dict></plist>)";
    launch();
    int resumes = 0;
    ShellServices::shared().makeResumedGameScreen = [&]() -> uikit::UIViewController* {
        ++resumes;
        return nullptr;
    };
    // One second covers the half-second wait. The factory ran once, the menu stays on top, and the
    // loading view is gone even though the resume failed.
    settle(1.0);
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(top(), menu());
    EXPECT_EQ(menu()->loadingView()->superview(), nullptr);
}

TEST_F(ShellScreens, TheSummaryShowsItsLinesAndItsButtonAfterHalfASecond)
{
    launch();
    auto summary = ns::adopt(ns::make<IntermissionViewController>());
    summary->setLevelNumber(4);
    summary->view();
    // setLevelNumber(4) shows "Level: 5", so the label counts from one over a number that counts
    // from zero.
    EXPECT_EQ(summary->levelCompleteLabel()->text(), "Level: 5");
    // Until a model is set, the count labels are empty.
    EXPECT_EQ(summary->landingsLabel()->text(), "");
    auto model = std::make_shared<GameModel>();
    model->landings = 12;
    model->takeoffs = 9;
    model->collisions = 1;
    model->score = 45250;
    summary->setGameModel(model);
    EXPECT_EQ(summary->landingsLabel()->text(), "Landings: 12");
    EXPECT_EQ(summary->takeoffsLabel()->text(), "Takeoffs: 9");
    EXPECT_EQ(summary->mishapsLabel()->text(), "Mishaps: 1");
    // The score appears as a plain integer after a dollar sign with no separators: 45250 becomes
    // "$45250".
    EXPECT_EQ(summary->salaryLabel()->text(), "Salary: $45250");

    // done only counts dismissals; NS_SEL binds it as the summary's dismiss action.
    struct Target : ns::Object {
        bool init() { return true; }
        int dismissed = 0;
        void done() { ++dismissed; }
    };
    auto target = ns::adopt(ns::make<Target>());
    summary->setDismissTarget(target.get(), NS_SEL(Target::done));
    menu()->presentModalViewController(summary.get(), false);
    // Right after presentation, the button is hidden and the loading image is shown; 0.55 s of
    // loop time, past the half-second mark, swaps them.
    EXPECT_TRUE(summary->dismissButton()->isHidden());
    EXPECT_FALSE(summary->loadingImageView()->isHidden());
    advance(0.55);
    EXPECT_FALSE(summary->dismissButton()->isHidden());
    EXPECT_TRUE(summary->loadingImageView()->isHidden());
    tapView(summary->dismissButton());
    // The tap calls the target synchronously, before any settle.
    EXPECT_EQ(target->dismissed, 1);
    settle(0.6);
    // Because done only counts, the summary takes itself off the menu once the loop runs.
    EXPECT_EQ(navigation()->modalViewController(), nullptr);
}

} // namespace

namespace
{

TEST_F(ShellScreens, AnUnreadableResumeFileCountsAsNone)
{
    fs::create_directories(KOVAPreferences::documentsPath());
    // Content that does not parse as a property list.
    std::ofstream(Serializer::filePath()) << "\x01\x02 not a property list";
    launch();
    int resumes = 0;
    ShellServices::shared().makeResumedGameScreen = [&]() -> uikit::UIViewController* {
        ++resumes;
        return nullptr;
    };
    // An unreadable file shows no loading view at launch.
    EXPECT_EQ(menu()->loadingView()->superview(), nullptr);
    settle(1.0);
    EXPECT_EQ(resumes, 0);
    EXPECT_EQ(top(), menu());
    // The unreadable file is deleted, so the next start does not read it again.
    EXPECT_FALSE(fs::exists(Serializer::filePath()));
}

} // namespace
