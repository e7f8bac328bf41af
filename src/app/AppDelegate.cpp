/*
 * Runs the program's start-up and life cycle as the application's delegate. AppServices::standard
 * bundles the outside work (launch counts, keychain certificates, ad and message reports,
 * promotion, scores, Game Center) as replaceable functions. services() keeps one copy of that
 * bundle, and init copies it into services_, so every later call goes through that copy.
 * applicationDidFinishLaunching runs its steps in a fixed order: the save-failure handler, work
 * begun ahead, seeding, reports, audio held back, then the window and menu, with audio released
 * only after the first frame is composed. The life-cycle callbacks pause, resume or stop the
 * director and count launches and exits, and newMessage shows a server message over the menu.
 */
#include "app/AppDelegate.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/base/CCDirector.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "engine/view/EAGLView.h"
#include "game/link/BlueTooth.h"
#include "game/moregames/TestSwitches.h"
#include "game/play/GameViewController.h"
#include "game/play/Util.h"
#include "game/results/HighScoresViewController.h"
#include "game/shell/MainMenuViewController.h"
#include "game/shell/ShellServices.h"
#include "kova/KOVAAlert.h"
#include "kova/KOVAKeychain.h"
#include "kova/KOVAPreferences.h"
#include "kova/KOVAStats.h"
#include "kova/KOVAURLOpener.h"
#include "kova/KOVAWebView.h"
#include "kova/ScoreQueue.h"
#include "platform/audio/OutputDevice.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/bundle/Home.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gamekit/GameCenter.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "promo/PTOperation.h"
#include "promo/client/Portalis.h"
#include "sound/AudioSessionManager.h"
#include "sound/MusicEngine.h"
#include "sound/SoundEngine.h"

namespace {
// Set by init and cleared only by the destructor of that same instance; the save-failure handler
// reads it and may find no delegate.
AppDelegate* gShared = nullptr;  // not retained
void installShellServices();
}  // namespace

// Fills each member with a call to the real service; a test can replace members in services()
// before init copies the set.
AppServices AppServices::standard() {
    AppServices s;
    s.countLaunch = [] { KOVAStats::countLaunch(); };
    s.countExit = [] { KOVAStats::countExit(); };
    // Wraps the certificate in a keychain item of the certificate class and returns the keychain's
    // status code unchanged.
    s.addCertificate = [](ns::security::Certificate* certificate) {
        KOVAKeychainItem* item = KOVAKeychainItem::item();
        item->setItemClass(KOVAKeychainItem::Certificate);
        item->setObject(ns::plist::Value(static_cast<ns::Object*>(certificate)), ns::security::kSecValueRef);
        return KOVAKeychain::addItem(item);
    };
    s.certificatesLabelled = [](const std::string& label) {
        using namespace ns::security;
        std::vector<ns::plist::Data> out;
        ns::plist::Value found;
        // Asks for the data of every certificate under the label. Any status but success, or a
        // reply that is not an array, gives an empty list, and entries that are not data are
        // skipped.
        const OSStatus status = SecItemCopyMatching({{kSecClass, kSecClassCertificate},
                                                     {kSecAttrLabel, label},
                                                     {kSecMatchLimit, kSecMatchLimitAll},
                                                     {kSecReturnData, true}},
                                                    &found);
        if (status == errSecSuccess && found.isArray())
            for (const auto& der : found.asArray())
                if (der.isData()) out.push_back(der.asData());
        return out;
    };
    s.removeCertificates = [](const std::string& label) {
        using namespace ns::security;
        // Removes every certificate under the label and returns the keychain's status.
        return SecItemDelete({{kSecClass, kSecClassCertificate}, {kSecAttrLabel, label}});
    };
    s.reportAppOpen = [](KOVAAdWispClient* client, const std::string& sideId) {
        auto* service = ns::make<KOVAAdWispService>();
        service->setClient(client);
        service->reportOpenWithSideId(sideId);
        service->release();  // it keeps itself alive while its request runs
    };
    s.fetchMessage = [](KOVAMessagingClient* client, const std::string& appName, const std::string& appGroup) {
        auto* service = ns::make<KOVAMessagingService>();
        service->setClient(client);
        service->fetchMessageForAppName(appName, appGroup);
        service->release();
    };
    s.reportStatistics = [](const std::string& appName) {
        KOVAStatisticsService::installAsStatisticsReporter();
        KOVAStats::reportWithAppName(appName);
    };
    s.preloadPromotion = [](const std::string& token, bool testing) {
        // Addresses the promoter's page opens go to the desktop through the
        // checked opener, on the main thread.
        PTURLOpenerCommandOperation::setSystemOpener([](const std::string& url) {
            bool opened = false;
            PTMainThread::invoke([&] { opened = KOVAURLOpener::openURL(url); });
            return opened;
        });
        // A throw from the promotion client is logged and swallowed, so the launch goes on without
        // promotion.
        try {
            Portalis::preloadWithPublisherToken(token, testing);
        } catch (const std::exception& e) {
            ns::Log("The cross-promotion client did not start: %@", e.what());
        }
    };
    s.musicAllowed = [] { return Zentor::AudioSessionManager::instance()->canPlayBackgroundMusic(); };
    s.postPendingScores = [] { ScoreQueue::instance()->postNext(); };
    s.savePendingScores = [] { ScoreQueue::instance()->save(); };
    // Game Center does not exist on the desktop: unavailable unless a test
    // installed its stand-in.
    s.gameCenterAvailable = [] { return BlueTooth::network()->isGameCenterAvailable(); };
    s.saveUnsubmittedGameCenterScores = [] { BlueTooth::network()->saveUnsubmittedScores(); };
    return s;
}

namespace {
// The main menu's side of the more-games page: the page joins the window
// while it is up and leaves it when dismissed or failed.
struct MoreGamesDelegate final : PTRequestDelegate {
    // With no key window the loaded page is not added and stays unseen.
    void portalisDidLoad(PTWebView* view, const std::optional<PTValue>&) override {
        if (uikit::UIWindow* window = uikit::UIApplication::sharedApplication()->keyWindow()) window->addSubview(view);
    }
    void portalisWasDismissed(PTWebView* view, const std::optional<PTValue>&) override { view->removeFromSuperview(); }
    void portalisDidFail(PTWebView* view, const std::string&, const std::optional<PTValue>&) override {
        view->removeFromSuperview();
    }
};

// The screens' services from this program: the game screen, Game Center's
// availability, the high-score list and the more-games page.
void installShellServices() {
    ShellServices& shell = ShellServices::shared();
    gamekit::installGameCenterFromEnvironment();  // test builds only
    shell.gameCenterAvailable = [] { return BlueTooth::network()->isGameCenterAvailable(); };
    shell.loadMoreGames = [] {
        // One delegate, made on the first request and kept for the rest of the run, serves every
        // more-games request.
        static auto delegate = std::make_shared<MoreGamesDelegate>();
        try {
            Portalis::loadChartsWithDelegate(delegate, std::nullopt);
            return true;
        } catch (const std::exception& e) {
            ns::Log("The more-games page could not be requested: %@", e.what());
            return false;
        }
    };
    shell.makeGameScreen = [](LevelBundle* bundle, int levelNumber,
                              std::shared_ptr<Airport> airport) -> uikit::UIViewController* {
        auto* game = ns::make<GameViewController>();
        if (!game) return nullptr;
        // Loads the view before the level is given, so setLevelBundle and showHelp work on a
        // loaded view.
        game->view();
        game->setLevelBundle(bundle, levelNumber, airport);
        game->showHelp();
        return game;
    };
    shell.makeResumedGameScreen = []() -> uikit::UIViewController* {
        auto* game = ns::make<GameViewController>();
        // A game that cannot resume is released here and null returned; a game that could not be
        // made also yields null.
        if (game && !game->resume()) {
            game->release();
            return nullptr;
        }
        return game;
    };
    shell.makeHighScores = [](int levelNumber, bool quitToMain) -> uikit::UIViewController* {
        auto* list = ns::make<HighScoresViewController>();
        if (!list) return nullptr;
        list->setLevelNumber(levelNumber);
        list->setQuitToMain(quitToMain);
        return list;
    };
}
}  // namespace

AppServices& AppDelegate::services() {
    // Made on the first call only. Edits to this copy before init reach the delegate; edits after
    // it do not, because init copies it.
    static AppServices s = AppServices::standard();
    return s;
}

AppDelegate* AppDelegate::shared() { return gShared; }

bool AppDelegate::init() {
    services_ = services();
    installShellServices();
    // Set last, so the save-failure handler reaches this delegate only once init has finished.
    gShared = this;
    return true;
}

AppDelegate::~AppDelegate() {
    // Only the registered instance clears the pointer, so destroying some other delegate leaves
    // the registered one in place.
    if (gShared == this) gShared = nullptr;
    // A nonzero hook means the first frame never came, so the output held back at launch would
    // otherwise stay held.
    if (firstFrameHook_) {
        // Gone before its first frame: the audio output it held back opens.
        ns::RunLoop::main().removeSource(firstFrameHook_);
        firstFrameHook_ = 0;
        platform::audio::releaseOutput();
    }
}

void AppDelegate::setWindow(uikit::UIWindow* window) { window_ = window; }
void AppDelegate::setNavigationController(uikit::UINavigationController* controller) {
    navigationController_ = controller;
}

MainMenuViewController* AppDelegate::mainMenu() const {
    // Null when there is no navigation stack, when it is empty, or when its root is not a main
    // menu.
    if (!navigationController_ || navigationController_->viewControllers().empty()) return nullptr;
    return dynamic_cast<MainMenuViewController*>(navigationController_->viewControllers().front().get());
}

// ---- start-up -------------------------------------------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching(uikit::UIApplication* application) {
    // A store that cannot save plays on in memory; the player hears of it
    // once, on a later pass of the main loop (after the menu is up).
    ns::home::setSaveFailureHandler([] {
        ns::performOnMainThread([] {
            if (AppDelegate* delegate = AppDelegate::shared()) delegate->savingFailed();
        });
    });
    // Runs first, so the audio device opens and the menu's images decode while the steps below
    // proceed.
    prepareAhead();
    seedRandom();
    services_.countLaunch();
    addCertificate();
    reportAppOpenToAdWisp();
    runMessagingService();
    services_.reportStatistics(kAppName);
    services_.preloadPromotion(kPromotionToken, false);
    // The audio contexts (and the sounds they load) wait for the first
    // frame; the menu music starts then, its fade-in whole.
    platform::audio::holdBackOutput();
    initAudio();
    initWindow(application);
    services_.postPendingScores();
    // Called after initWindow, so frames are counted from the window's first composition; it does
    // nothing unless holdBackOutput took effect.
    openAudioAfterFirstFrame();
    launched_ = true;
    // A save failure seen during launch was only noted; savingFailed shows it now that launched_
    // is true.
    if (notSavedPending_) savingFailed();
}

void AppDelegate::prepareAhead() {
    // Nothing the player sees: the steps below take what this begins, once
    // it is done. The window's GL surface, the longest step, is made on this
    // thread meanwhile.
    platform::audio::openDefaultDeviceAhead();
    uikit::UIImage::decodeNamedAhead(uikit::UINib::imageNamesOfLayout(MainMenuViewController::layoutName()));
}

unsigned AppDelegate::seedForTime(double absoluteTime) {
    // In double: a float keeps only multiples of 64 s of today's clock.
    double hundredths = std::floor(std::fmod(std::fabs(absoluteTime), 100.0) * 100.0);
    // NaN, and infinity (whose fmod is NaN), fail the comparison and become 0.
    if (!(hundredths >= 0)) hundredths = 0;
    // fmod stays below 100, so the value is at most 9999 unless the product rounds up to 10000,
    // which min caps.
    return std::min(9999u, unsigned(hundredths));
}

void AppDelegate::seedRandom() { ns::srandom(seedForTime(ns::absoluteTimeNow())); }

void AppDelegate::addCertificate() {
    KOVAPreferences* preferences = KOVAPreferences::instance();
    // The flag only quiets repeated logs and saves a preference write; the keychain itself is
    // checked on every launch.
    const bool added = preferences->getBoolPreference("CertificateAdded", false);
    // errSecIO stands when the file is missing or cannot be opened; errSecDecode replaces it when
    // the bytes are no certificate.
    int status = ns::security::errSecIO;
    ns::Ref<ns::security::Certificate> certificate;
    const std::string path = ns::Bundle::mainBundle()->pathForResource("ServerSecureCA", "cer");
    std::ifstream in(path, std::ios::binary);
    if (!path.empty() && in) {
        ns::plist::Data der{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        certificate = ns::adopt(ns::security::Certificate::createWithData(der));
        if (!certificate) status = ns::security::errSecDecode;
    }
    if (!certificate) {
        if (!added) ns::Log("Cannot add the SSL certificate to the keychain: %i", status);
        return;
    }
    // Under the label the install gives it (its subject) the keychain holds
    // this authority and no other: one that an older build installed there
    // no longer vouches for the score server, and one that was lost (a
    // keychain set aside, or kept only in memory while the flag was saved)
    // is installed again.
    const std::string label = certificate->subjectSummary();
    const std::vector<ns::plist::Data> installed = services_.certificatesLabelled(label);
    // Current needs at least one entry and every entry equal byte for byte, so one stale copy
    // beside a good one forces a replacement.
    const bool current = !installed.empty() && std::all_of(installed.begin(), installed.end(),
                                                           [&](const auto& der) { return der == certificate->data(); });
    if (current) {
        if (!added) preferences->setBoolValue(true, "CertificateAdded");
        return;
    }
    // A failed removal is logged, but the add is still tried.
    if (!installed.empty()) {
        status = services_.removeCertificates(label);
        if (status == ns::security::errSecSuccess)
            ns::Log("The keychain held another SSL certificate as \"%@\"; it was replaced", label);
        else
            ns::Log("Cannot remove the outdated SSL certificate from the keychain: %i", status);
    }
    status = services_.addCertificate(certificate.get());
    // A duplicate item counts as installed, so the flag is still saved.
    if (status == ns::security::errSecSuccess || status == ns::security::errSecDuplicateItem) {
        if (!added) preferences->setBoolValue(true, "CertificateAdded");
    } else {
        ns::Log("Cannot add the SSL certificate to the keychain: %i", status);
    }
}

void AppDelegate::reportAppOpenToAdWisp() {
    // Once a report succeeds, the flag skips it on every later launch; a failure leaves the flag
    // false, so the next launch tries again.
    if (KOVAPreferences::instance()->getBoolPreference("adWispReported", false)) return;
    services_.reportAppOpen(this, kAdWispSideId);
}

void AppDelegate::adWispServiceDidReportOpen() {
    KOVAPreferences::instance()->setBoolValue(true, "adWispReported");
    // Flushed at once so the flag survives a quit before the preferences are next saved.
    KOVAPreferences::instance()->flush();
}

void AppDelegate::adWispServiceDidFailWithError(KOVAAdWispService*, ns::Error* error) {
    ns::Log("AdWisp report failed: %@", error ? error->localizedDescription() : std::string("unknown error"));
}

void AppDelegate::runMessagingService() { services_.fetchMessage(this, kAppName, kAppGroup); }

void AppDelegate::initAudio() {
    // Music is enabled only when both MusicOn and the audio session allow it; effects stay
    // enabled, with their volume following SoundOn.
    const bool musicAllowed = services_.musicAllowed();
    KOVAPreferences* preferences = KOVAPreferences::instance();
    auto effects = Zentor::SoundEngine::getInstance();
    effects->enable();
    effects->setVolume(preferences->getBoolPreference("SoundOn", true) ? 1.0f : 0.0f);
    auto music = Zentor::MusicEngine::getInstance();
    if (preferences->getBoolPreference("MusicOn", true) && musicAllowed)
        music->enable();
    else
        music->disable();
    music->setVolume(0.5f);
}

void AppDelegate::openAudioAfterFirstFrame() {
    // Installs at most one hook, and none when the output was not held back, since there would be
    // nothing to release.
    if (firstFrameHook_ || !platform::audio::outputHeldBack()) return;
    // Seen at the start of the pass after the one that presented a frame
    // (what the main loop composes it presents in the same pass); released
    // among that pass's tasks, after the other hooks have seen the frame.
    const unsigned framesBefore = uikit::UIApplication::composedFrameCount();
    firstFrameHook_ = ns::RunLoop::main().addPrepareHook([this, framesBefore] {
        // Returning false keeps the hook until the composed frame count moves past its value when
        // the hook was installed.
        if (uikit::UIApplication::composedFrameCount() == framesBefore) return false;
        // Cleared before the release is queued, so the destructor does not release the output a
        // second time.
        ns::RunLoop::main().removeSource(firstFrameHook_);
        firstFrameHook_ = 0;
        ns::RunLoop::main().perform([] { platform::audio::releaseOutput(); });
        return true;
    });
}

void AppDelegate::initWindow(uikit::UIApplication* application) {
    window_ = ns::adopt(ns::make<uikit::UIWindow>(uikit::UIScreen::mainScreen()->applicationFrame()));
    // The display-link director is preferred; when it cannot be set, the timer director is used.
    if (!CCDirector::setDirectorType(kCCDirectorTypeDisplayLink)) CCDirector::setDirectorType(kCCDirectorTypeNSTimer);
    CCDirector* director = CCDirector::sharedDirector();
    director->setDeviceOrientation(application->statusBarOrientation());
    director->setAnimationInterval(1.0 / 60);
    // Asked before the view is attached, the high-resolution question
    // answers NO (the director has no window size yet): the content scale
    // stays 1.0.
    if (Util::isiPhone4()) director->setContentScaleFactor(2.0f);
    EAGLView* view = EAGLView::viewWithFrame(window_->bounds(), kEAGLColorFormatRGBA8, GL_DEPTH_COMPONENT16_OES, false);
    if (!view) return;  // the application loop reports the missing window
    view->setMultipleTouchEnabled(true);
    view->setHidden(true);  // until a game screen is shown
    director->setOpenGLView(view);
    director->setProjection(kCCDirectorProjection2D);

    auto menu = ns::adopt(ns::make<MainMenuViewController>());
    navigationController_ = ns::adopt(ns::make<uikit::UINavigationController>(menu.get()));
    navigationController_->setNavigationBarHidden(true);
    const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
    const float w = screen.size.width, h = screen.size.height;
    uikit::UIView* navigationView = navigationController_->view();
    // The bounds exchange the screen's width and height, and the view is centred on the screen's
    // middle before the transform turns it.
    navigationView->setBounds(CGRectMake(0, 0, h, w));
    navigationView->setCenter(CGPointMake(w / 2, h / 2));
    navigationView->setTransform(CGAffineTransformMakeRotation(1.5707964f));
    window_->addSubview(navigationView);
    window_->makeKeyAndVisible();
    window_->addSubview(navigationView);
    // Added after the navigation view, so the GL view lies above the menu whenever it is shown.
    window_->addSubview(view);
    window_->makeKeyAndVisible();
    preloadResources();
    startTestSwitches(navigationController_.get());  // test builds only
}

void AppDelegate::preloadResources() {
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    preloadImage("objects.png");
    // Decoded into the effects' context, so once output is released.
    platform::audio::whenOutputReleased([] {
        auto effects = Zentor::SoundEngine::getInstance();
        for (const char* name : {"landing1", "takeoff1", "crash"}) {
            const std::string path = ns::Bundle::mainBundle()->pathForResource(name, "mp3");
            // A missing sound is logged and skipped; the other sounds still load.
            if (path.empty()) {
                ns::Log("The sound %s.mp3 is missing", name);
                continue;
            }
            effects->getBuffer(path);
        }
    });
}

void AppDelegate::preloadImage(const std::string& name) {
    CCTextureCache::sharedTextureCache()->addImageAsync(name, this, NS_SEL(AppDelegate::imagePreloaded));
    // The total counts requests and preloadImageCount_ counts completions, so their difference is
    // the number of images still loading.
    ++preloadImageTotal_;
}

void AppDelegate::imagePreloaded(ns::Object*) { ++preloadImageCount_; }

void AppDelegate::savingFailed() {
    // The alert appears at most once per run; a failure before launch ends waits for the end of
    // applicationDidFinishLaunching.
    if (toldNotSaved_) return;
    if (!launched_) {
        notSavedPending_ = true;  // told once the menu is up, at the end of the launch
        return;
    }
    toldNotSaved_ = true;
    KOVAAlert* alert = KOVAAlert::alertWithTitle(kNotSavedTitle, kNotSavedMessage);
    alert->addButtonWithLabel("OK");
    alert->show();
}

// ---- life cycle -----------------------------------------------------------------------------------------------

void AppDelegate::applicationWillResignActive(uikit::UIApplication*) {
    CCDirector::sharedDirector()->pause();
    if (services_.gameCenterAvailable()) services_.saveUnsubmittedGameCenterScores();
}

void AppDelegate::applicationDidBecomeActive(uikit::UIApplication*) { CCDirector::sharedDirector()->resume(); }

void AppDelegate::applicationDidEnterBackground(uikit::UIApplication*) {
    // Going to the background counts as an exit and returning counts as a launch, so each stay in
    // front is counted once.
    services_.countExit();
    CCDirector::sharedDirector()->stopAnimation();
}

void AppDelegate::applicationWillEnterForeground(uikit::UIApplication*) {
    services_.countLaunch();
    CCDirector::sharedDirector()->startAnimation();
}

void AppDelegate::applicationDidReceiveMemoryWarning(uikit::UIApplication*) {
    CCDirector::sharedDirector()->purgeCachedData();
}

void AppDelegate::applicationSignificantTimeChange(uikit::UIApplication*) {
    CCDirector::sharedDirector()->setNextDeltaTimeZero(true);
}

void AppDelegate::applicationWillTerminate(uikit::UIApplication*) {
    // Promotion work waiting on the main thread lets go now.
    PTMainThread::shutdown();
    CCDirector::sharedDirector()->end();
    services_.countExit();
    // Scores still queued are saved, so postPendingScores can send them on a later launch.
    services_.savePendingScores();
    if (services_.gameCenterAvailable()) services_.saveUnsubmittedGameCenterScores();
}

// ---- server messages ------------------------------------------------------------------------------------------

void AppDelegate::newMessage(KOVAMessage* message) {
    // Without a navigation controller the message is dropped without being shown.
    if (!navigationController_) return;
    uikit::UIButton* back = uikit::UIButton::buttonWithType(uikit::UIButtonType::Custom);
    back->setFrame(CGRectMake(205, 353, 70, 57));
    back->setImage(uikit::UIImage::imageNamed("back-up.png"), uikit::UIControlStateNormal);
    back->setImage(uikit::UIImage::imageNamed("back-dn.png"), uikit::UIControlStateHighlighted);
    // The flexible right and top margins keep the button's distance to the left and bottom edges
    // when its superview resizes.
    back->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleRightMargin |
                              uikit::UIViewAutoresizingFlexibleTopMargin);
    auto browser = ns::adopt(ns::make<KOVAWebView>());
    browser->setTransform(CGAffineTransformMakeRotation(1.5707964f));
    browser->setFrame(CGRectMake(0, 0, 320, 480));
    browser->setBackButton(back);
    // This delegate is set before the message is shown, so the message can call back from the
    // moment it appears.
    message->setDelegate(this);
    message->showInView(navigationController_->view(), browser.get());
}
