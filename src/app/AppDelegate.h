// The application delegate: brings the whole program up in a fixed order
// (the random seed, launch counting, the certificate install, the app-open
// report, the message check, the statistics report, the cross-promotion
// preload, audio, the window with the engine and the main menu, resource
// preloading, pending scores), answers the life-cycle events and shows a
// server message when one arrives.
//
// The services of other subsystems it calls go through AppServices, whose
// defaults are the real ones (or, for a service not built into this
// program, the honest answer of a missing one: nothing preloaded, no Game
// Center, no scores to post). Tests replace them to record the order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kova/KOVAMessage.h"
#include "kova/KOVAStatisticsService.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/security/Keychain.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"

class MainMenuViewController;

struct AppServices {
    std::function<void()> countLaunch;
    std::function<void()> countExit;
    // Adds the certificate to the keychain as a certificate item; the status.
    std::function<int(ns::security::Certificate*)> addCertificate;
    // The bytes of the keychain's certificates under a label.
    std::function<std::vector<ns::plist::Data>(const std::string& label)> certificatesLabelled;
    // Deletes the keychain's certificates under a label; the status.
    std::function<int(const std::string& label)> removeCertificates;
    std::function<void(KOVAAdWispClient*, const std::string& sideId)> reportAppOpen;
    std::function<void(KOVAMessagingClient*, const std::string& appName, const std::string& appGroup)> fetchMessage;
    std::function<void(const std::string& appName)> reportStatistics;
    std::function<void(const std::string& token, bool testing)> preloadPromotion;
    // Touches the audio session; whether the game's own music may play.
    std::function<bool()> musicAllowed;
    std::function<void()> postPendingScores;
    std::function<void()> savePendingScores;
    std::function<bool()> gameCenterAvailable;
    std::function<void()> saveUnsubmittedGameCenterScores;

    // The real services.
    static AppServices standard();
};

class AppDelegate : public ns::Object,
                    public uikit::UIApplicationDelegate,
                    public KOVAMessagingClient,
                    public KOVAMessageDelegate,
                    public KOVAAdWispClient {
public:
    static constexpr const char* kAppName = "Velmora";
    static constexpr const char* kAppGroup = "Brasko";
    static constexpr const char* kAdWispSideId = "a15f07c3d29e841";
    static constexpr const char* kPromotionToken = "Qm4_tRw7-Lp2KxZe9VbN3s";
    // The notice of a launch in which something could not be saved.
    static constexpr const char* kNotSavedTitle = "Progress Will Not Be Saved";
    static constexpr const char* kNotSavedMessage =
        "Velmora cannot write to its data folder. You can play on, but your settings, scores waiting to be sent "
        "and an interrupted game will not be kept.";

    // The services every delegate made from now on uses (tests replace them).
    static AppServices& services();
    // The delegate of the running application, or null.
    static AppDelegate* shared();

    bool init();

    // ---- start-up, in this order -------------------------------------------------------
    void applicationDidFinishLaunching(uikit::UIApplication* application) override;
    // Starts on worker threads what later steps need and the player does
    // not see: opening the audio device, decoding the main menu's pictures.
    void prepareAhead();
    void seedRandom();
    void addCertificate();
    void reportAppOpenToAdWisp();
    void runMessagingService();
    void initAudio();
    void initWindow(uikit::UIApplication* application);
    // The audio output, held back since before initAudio, is released once
    // the first frame is up: the engines make their contexts, the menu music
    // starts, the sounds preloadResources asked for are decoded.
    void openAudioAfterFirstFrame();
    void preloadResources();
    void preloadImage(const std::string& name);
    void imagePreloaded(ns::Object* texture);
    // A store could not save (Home.h): tells the player, once a launch and
    // once the menu is up, that progress will not be saved.
    void savingFailed();

    // The seed of a clock reading (seconds since the reference date): its
    // hundredths of the last 100 seconds, 0 to 9999, a new one each second
    // within any 100 s.
    static unsigned seedForTime(double absoluteTime);

    // ---- life cycle ------------------------------------------------------------------
    void applicationWillResignActive(uikit::UIApplication* application) override;
    void applicationDidBecomeActive(uikit::UIApplication* application) override;
    void applicationDidEnterBackground(uikit::UIApplication* application) override;
    void applicationWillEnterForeground(uikit::UIApplication* application) override;
    void applicationDidReceiveMemoryWarning(uikit::UIApplication* application) override;
    void applicationSignificantTimeChange(uikit::UIApplication* application) override;
    void applicationWillTerminate(uikit::UIApplication* application) override;

    // ---- server messages and the app-open report ---------------------------------------
    void newMessage(KOVAMessage* message) override;
    void messageConfirmed() override {}
    void messageCancelled() override {}
    void handleAction(const std::string&) override {}
    void adWispServiceDidReportOpen() override;
    void adWispServiceDidFailWithError(KOVAAdWispService* service, ns::Error* error) override;

    // ---- accessors -----------------------------------------------------------------------
    uikit::UIWindow* window() const { return window_.get(); }
    void setWindow(uikit::UIWindow* window);
    uikit::UINavigationController* navigationController() const { return navigationController_.get(); }
    void setNavigationController(uikit::UINavigationController* controller);
    MainMenuViewController* mainMenu() const;
    int preloadImageTotal() const { return preloadImageTotal_; }
    int preloadImageCount() const { return preloadImageCount_; }

protected:
    ~AppDelegate() override;

private:
    AppServices services_;
    ns::Ref<uikit::UIWindow> window_;
    ns::Ref<uikit::UINavigationController> navigationController_;
    int preloadImageTotal_ = 0;
    int preloadImageCount_ = 0;
    bool launched_ = false;         // the window and the menu are up
    bool notSavedPending_ = false;  // a save failed before that
    bool toldNotSaved_ = false;     // the not-saved notice was shown this launch
    std::uint64_t firstFrameHook_ = 0;  // the main loop's hook waiting for the first frame
};
