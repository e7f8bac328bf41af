// Velmora's entry point. The application shell (menus, levels, games) is not
// built yet: for now the delegate sets up the window as the game will (the
// engine's director and its GL view over an empty navigation controller
// turned to landscape) and runs an empty scene of one colour layer. Closing
// the window quits.
#include <cmath>

#include "engine/base/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/view/EAGLView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/webkit/WebPlatform.h"

namespace {

class AppDelegate : public ns::Object, public uikit::UIApplicationDelegate {
public:
    bool init() { return true; }

    void applicationDidFinishLaunching(uikit::UIApplication* app) override {
        window_ = ns::adopt(ns::make<uikit::UIWindow>(uikit::UIScreen::mainScreen()->applicationFrame()));
        if (!CCDirector::setDirectorType(kCCDirectorTypeDisplayLink)) CCDirector::setDirectorType(kCCDirectorTypeNSTimer);
        CCDirector* director = CCDirector::sharedDirector();
        director->setDeviceOrientation(app->statusBarOrientation());
        director->setAnimationInterval(1.0 / 60);
        EAGLView* view = EAGLView::viewWithFrame(window_->bounds(), kEAGLColorFormatRGBA8, GL_DEPTH_COMPONENT16_OES, false);
        if (!view) return;  // the application loop reports the missing window
        view->setMultipleTouchEnabled(true);
        director->setOpenGLView(view);
        director->setProjection(kCCDirectorProjection2D);

        auto* root = ns::create<uikit::UIViewController>();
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

        CCScene* scene = CCScene::node();
        scene->addChild(CCColorLayer::layerWithColor(ccc4(28, 64, 96, 255)));
        director->runWithScene(scene);
    }

    void applicationDidEnterBackground(uikit::UIApplication*) override {
        CCDirector::sharedDirector()->stopAnimation();
    }
    void applicationWillEnterForeground(uikit::UIApplication*) override {
        CCDirector::sharedDirector()->startAnimation();
    }
    void applicationWillTerminate(uikit::UIApplication*) override { CCDirector::resetSharedDirector(); }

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
