// Velmora's entry point. The application shell (menus, level preview, result
// screens) is not built yet: for now the delegate sets up the window as the
// game will (the engine's director and its GL view over a navigation
// controller turned to landscape) and its root screen starts a game whenever
// it appears: the saved game when there is one, else the first level, as the
// level preview would. Closing the window quits (a game under way is kept).
//
// The online steps of the start-up are the delegate's own, as the shell will
// keep them: launch counting, the app-open report (until it has once
// succeeded), the server-message check (a delivered message slides in over
// the navigation view; links open in the desktop's browser) and the
// statistics report.
#include <cmath>

#include "engine/base/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/view/EAGLView.h"
#include "game/level/Airport.h"
#include "game/level/Builder.h"
#include "game/level/LevelBundle.h"
#include "game/level/LevelList.h"
#include "game/play/GameViewController.h"
#include "game/resume/Serializer.h"
#include "kova/KOVAMessage.h"
#include "kova/KOVAPreferences.h"
#include "kova/KOVAStatisticsService.h"
#include "kova/KOVAStats.h"
#include "kova/KOVAWebView.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/webkit/WebPlatform.h"

namespace {

// The root screen until the main menu exists: each time it appears it pushes
// a game, the saved one when it can be resumed, else level 1 (built on the
// next pass of the run loop, as the level preview does).
class StartViewController : public uikit::UIViewController, public BuilderObserver {
public:
    using uikit::UIViewController::init;

    void viewDidAppear(bool) override { ns::performSelector(this, NS_SEL(StartViewController::startGame), 0.0); }

    void startGame() {
        if (navigationController()->topViewController() != this) return;
        if (Serializer::resumeAvailable()) {
            auto game = ns::adopt(ns::make<GameViewController>());
            if (game->resume()) {
                navigationController()->pushViewController(game.get(), false);
                return;
            }
        }
        bundle_ = LevelList::bundleForLevel(LevelList::load(), 0);
        if (!bundle_) return;
        if (!builder_) builder_ = ns::adopt(ns::make<Builder>());
        builder_->setObserver(this);
        ns::performSelector(builder_.get(), NS_SEL(Builder::buildAirport), bundle_.get(), 0.0);
    }

    void airportBuilt(std::shared_ptr<Airport> airport) override {
        auto game = ns::adopt(ns::make<GameViewController>());
        game->view();
        game->setLevelBundle(bundle_.get(), 0, airport);
        game->showHelp();
        navigationController()->pushViewController(game.get(), false);
    }
    void buildFailed() override {}

private:
    ns::Ref<LevelBundle> bundle_;
    ns::Ref<Builder> builder_;
};

class AppDelegate : public ns::Object,
                    public uikit::UIApplicationDelegate,
                    public KOVAMessagingClient,
                    public KOVAMessageDelegate,
                    public KOVAAdWispClient {
public:
    bool init() { return true; }

    void applicationDidFinishLaunching(uikit::UIApplication* app) override {
        ns::seedRandomFromClock();
        KOVAStats::countLaunch();
        KOVAStatisticsService::installAsStatisticsReporter();
        reportAppOpenToAdWisp();
        runMessagingService();
        KOVAStats::reportWithAppName("Velmora");
        initWindow(app);
    }

    // ---- the online steps of the start-up ------------------------------------------------
    void reportAppOpenToAdWisp() {
        if (KOVAPreferences::instance()->getBoolPreference("adWispReported", false)) return;
        auto* service = ns::make<KOVAAdWispService>();
        service->setClient(this);
        service->reportOpenWithSideId("a15f07c3d29e841");
        service->release();  // it keeps itself alive while its request runs
    }

    void runMessagingService() {
        auto* service = ns::make<KOVAMessagingService>();
        service->setClient(this);
        service->fetchMessageForAppName("Velmora", "Brasko");
        service->release();
    }

    void adWispServiceDidReportOpen() override {
        KOVAPreferences::instance()->setBoolValue(true, "adWispReported");
        KOVAPreferences::instance()->flush();
    }
    void adWispServiceDidFailWithError(KOVAAdWispService*, ns::Error* error) override {
        ns::Log("AdWisp report failed: %@", error->localizedDescription());
    }

    // A delivered message: in the message box over the navigation view, with
    // the in-app browser (and its back button) for a link.
    void newMessage(KOVAMessage* message) override {
        if (!navigation_) return;
        uikit::UIButton* back = uikit::UIButton::buttonWithType(uikit::UIButtonType::Custom);
        back->setFrame(CGRectMake(205, 353, 70, 57));
        back->setImage(uikit::UIImage::imageNamed("back-up.png"), uikit::UIControlStateNormal);
        back->setImage(uikit::UIImage::imageNamed("back-dn.png"), uikit::UIControlStateHighlighted);
        back->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleRightMargin |
                                  uikit::UIViewAutoresizingFlexibleTopMargin);
        auto browser = ns::adopt(ns::make<KOVAWebView>());
        browser->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        browser->setFrame(CGRectMake(0, 0, 320, 480));
        browser->setBackButton(back);
        message->setDelegate(this);
        message->showInView(navigation_->view(), browser.get());
    }
    void messageConfirmed() override {}
    void messageCancelled() override {}
    void handleAction(const std::string&) override {}

    void initWindow(uikit::UIApplication* app) {
        window_ = ns::adopt(ns::make<uikit::UIWindow>(uikit::UIScreen::mainScreen()->applicationFrame()));
        if (!CCDirector::setDirectorType(kCCDirectorTypeDisplayLink)) CCDirector::setDirectorType(kCCDirectorTypeNSTimer);
        CCDirector* director = CCDirector::sharedDirector();
        director->setDeviceOrientation(app->statusBarOrientation());
        director->setAnimationInterval(1.0 / 60);
        EAGLView* view = EAGLView::viewWithFrame(window_->bounds(), kEAGLColorFormatRGBA8, GL_DEPTH_COMPONENT16_OES, false);
        if (!view) return;  // the application loop reports the missing window
        view->setMultipleTouchEnabled(true);
        view->setHidden(true);  // until a game screen is shown
        director->setOpenGLView(view);
        director->setProjection(kCCDirectorProjection2D);

        auto* root = ns::create<StartViewController>();
        root->view()->setBackgroundColor(uikit::UIColor{28 / 255.f, 64 / 255.f, 96 / 255.f, 1});
        navigation_ = ns::adopt(ns::make<uikit::UINavigationController>(root));
        navigation_->setNavigationBarHidden(true);
        const CGRect screen = uikit::UIScreen::mainScreen()->bounds();
        const float w = screen.size.width, h = screen.size.height;
        uikit::UIView* navView = navigation_->view();
        navView->setBounds(CGRectMake(0, 0, h, w));
        navView->setCenter(CGPointMake(w / 2, h / 2));
        navView->setTransform(CGAffineTransformMakeRotation(1.5707964f));
        window_->addSubview(navView);
        window_->addSubview(view);
        window_->makeKeyAndVisible();
    }

    void applicationDidEnterBackground(uikit::UIApplication*) override {
        KOVAStats::countExit();
        CCDirector::sharedDirector()->stopAnimation();
    }
    void applicationWillEnterForeground(uikit::UIApplication*) override {
        KOVAStats::countLaunch();
        CCDirector::sharedDirector()->startAnimation();
    }
    void applicationWillTerminate(uikit::UIApplication*) override {
        CCDirector::resetSharedDirector();
        KOVAStats::countExit();
    }

private:
    ns::Ref<uikit::UIWindow> window_;
    ns::Ref<uikit::UINavigationController> navigation_;
};

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the web view's environment.
    web::prepareEnvironment();
    uikit::ClassRegistry::registerClass<AppDelegate>("AppDelegate");
    return uikit::UIApplicationMain(argc, argv, "", "AppDelegate");
}
