// The program's start-up: the order of its steps and their constants, the
// window it builds, the certificate install, audio, the random seed, and
// the life cycle from the desktop's events to the delegate's work.
#include "ShellTestSupport.h"

#include "TestServer.h"
#include "app/DesktopLifecycle.h"
#include "game/play/Util.h"
#include "kova/KOVAMessageBox.h"
#include "kova/KOVAServers.h"
#include "kova/KOVAWebView.h"
#include "platform/foundation/Random.h"
#include "platform/network/URL.h"
#include "platform/network/URLConnection.h"
#include "platform/network/URLError.h"
#include "platform/security/Keychain.h"
#include "platform/uikit/UIButton.h"
#include "sound/MusicEngine.h"
#include "sound/SoundEngine.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

using namespace shelltest;

namespace {

using Calls = std::vector<std::string>;

// The label a certificate gets in the keychain: its subject, the same for
// the authority of every build.
constexpr char const* kAuthorityLabel = "CN=Velmora Server CA,O=Velmora";

ns::plist::Data bundleAuthority()
{
    // Reads the bundle's certificate as raw bytes; a file that cannot be opened gives empty data.
    // The tests compare keychain contents against this as this build's authority.
    std::ifstream in(buildResources() / "ServerSecureCA.cer", std::ios::binary);
    return ns::plist::Data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void useTheRealKeychain()
{
    // Only the three keychain hooks are switched to the standard implementation; every other
    // service stays as the fixture set it.
    AppServices const standard = AppServices::standard();
    AppDelegate::services().addCertificate = standard.addCertificate;
    AppDelegate::services().certificatesLabelled = standard.certificatesLabelled;
    AppDelegate::services().removeCertificates = standard.removeCertificates;
}

// Loads a page of `server` over HTTPS as the score server, verifying it as
// the score services do; 0 when it arrived, else the URL-loading error.
class Fetch : public ns::Object, public ns::URLConnectionDelegate {
public:
    bool init() { return true; }
    // result is 0 on success and the error's code on failure. An optional that stays empty means
    // the request never ended.
    void connectionDidFinishLoading(ns::URLConnection*) override { result = 0; }
    void connectionDidFailWithError(ns::URLConnection*, ns::Error* error) override { result = int(error->code()); }
    std::optional<int> result;
};

int fetchAsScoreServer(velmora::test::TestServer& server)
{
    // Points the score host at the test server and turns on keychain trust for the score server,
    // so the fetch succeeds only when the installed authority signed that server's certificate.
    KOVAServers::setHostForTesting(KOVAServers::Server::Score, server.httpsHost());
    KOVAServers::trustKeychainForScoreServerOnly();
    ns::Ref<Fetch> fetch = ns::adopt(ns::make<Fetch>());
    ns::URLConnection::connectionWithRequest(ns::URLRequest::requestWithURL(server.httpsURL("/echo?a=1"), 0, 60),
                                             fetch.get(), true);
    // Generous: the sanitized build on a busy machine.
    auto const end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Runs the loop in 50 ms slices until a callback sets result or a minute of wall time passes.
    while (!fetch->result && std::chrono::steady_clock::now() < end)
        ns::RunLoop::main().runOnce(0.05);
    // Clears the host override so later requests use the normal host.
    KOVAServers::setHostForTesting(KOVAServers::Server::Score, "");
    EXPECT_TRUE(fetch->result) << "the request did not end";
    // Returns -1 when the request never ended.
    return fetch->result.value_or(-1);
}

TEST_F(ShellTest, StartupRunsEveryStepInOrderWithTheGamesConstants)
{
    // A status of 0 makes the recorded keychain add succeed.
    recorder_.keychainStatus = 0;
    AppDelegate* app = launch();
    // The exact call order of a launch; any reordering fails the equality. The keychain is looked
    // at under the authority's label, and the add follows because the look finds nothing.
    Calls const expected = {
        "countLaunch",
        std::string("certificatesLabelled ") + kAuthorityLabel,
        "addCertificate certificate",
        "reportAppOpen a15f07c3d29e841",
        "fetchMessage Velmora Brasko",
        "reportStatistics Velmora",
        "preloadPromotion Qm4_tRw7-Lp2KxZe9VbN3s live",
        "audioSession",
        "postPendingScores",
    };
    EXPECT_EQ(recorder_.calls, expected);
    // The flag is set because the add succeeded.
    EXPECT_TRUE(preferences()->getBoolPreference("CertificateAdded", false));
    // The window: the navigation view turned to landscape, the engine's
    // hidden view above it, the main menu at the root.
    uikit::UIWindow* window = app->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(uikit::UIApplication::sharedApplication()->keyWindow(), window);
    // Exactly two subviews: the navigation view at index 0 and the hidden engine view above it at
    // index 1.
    ASSERT_EQ(window->subviews().size(), 2u);
    uikit::UIView* navigationView = app->navigationController()->view();
    EXPECT_EQ(window->subviews()[0].get(), navigationView);
    auto* glView = dynamic_cast<EAGLView*>(window->subviews()[1].get());
    ASSERT_NE(glView, nullptr);
    EXPECT_TRUE(glView->isHidden());
    EXPECT_EQ(CCDirector::sharedDirector()->openGLView(), glView);
    EXPECT_EQ(CCDirector::sharedDirector()->contentScaleFactor(), 1.0f);
    // The bounds are landscape, 1024×768, while the centre (384, 512) is the middle of the
    // portrait window, 768/2 by 1024/2. The view is turned inside a window that keeps portrait
    // size.
    EXPECT_TRUE(CGRectEqualToRect(navigationView->bounds(), CGRectMake(0, 0, 1024, 768)));
    EXPECT_TRUE(CGPointEqualToPoint(navigationView->center(), CGPointMake(384, 512)));
    ASSERT_NE(app->mainMenu(), nullptr);
    EXPECT_EQ(app->mainMenu()->nibName(), "MainMenu-iPad");
    EXPECT_EQ(app->preloadImageTotal(), 1);
}

// The keychain is only looked at: the authority is there.
TEST_F(ShellTest, ASecondLaunchAfterAnInstallAndAReportAddsNothingAndReportsNothing)
{
    preferences()->setBoolValue(true, "CertificateAdded");
    preferences()->setBoolValue(true, "adWispReported");
    recorder_.installedCertificates = {bundleAuthority()};
    launch();
    // Checks by substring, so any add, remove or app-open report made during launch fails the
    // test.
    for (std::string const& call : recorder_.calls) {
        EXPECT_EQ(call.find("addCertificate"), std::string::npos);
        EXPECT_EQ(call.find("removeCertificates"), std::string::npos);
        EXPECT_EQ(call.find("reportAppOpen"), std::string::npos);
    }
    // The launch is still counted first.
    EXPECT_EQ(recorder_.calls.front(), "countLaunch");
}

TEST_F(ShellTest, TheAppOpenReportIsMarkedOnlyOnSuccess)
{
    // Created without launch, so the service callbacks are driven directly.
    AppDelegate* app = ns::make<AppDelegate>();
    ns::LogCapture log;
    // A failed report leaves the flag off, so the next start tries again, and the error is logged.
    app->adWispServiceDidFailWithError(nullptr, ns::Error::errorWithDomain("test", 7));
    EXPECT_FALSE(preferences()->getBoolPreference("adWispReported", false));
    EXPECT_TRUE(log.contains("AdWisp report failed:"));
    // Only the success callback sets the flag.
    app->adWispServiceDidReportOpen();
    EXPECT_TRUE(preferences()->getBoolPreference("adWispReported", false));
    // Released by hand because nothing adopted the object that make returned.
    app->release();
}

// What the keychain holds under the authority's label and its answers
// decide the flag and the calls; a certificate file that is missing or not a
// certificate is a failed install, never a crash.
TEST_F(ShellTest, CertificateInstallResultsSetTheFlagOrAreLoggedAndRetried)
{
    ns::plist::Data const other{0x30, 0x03, 0x02, 0x01, 0x01}; // another authority's bytes
    ns::plist::Data const build = bundleAuthority();
    struct Case {
        char const* name;
        int status;
        char const* file; // "build": the bundle's, "bad": not DER, "none": missing
        bool flagBefore;
        std::vector<ns::plist::Data> installed; // under the label
        bool flagAfter;
        char const* logged; // "" when nothing is said of the certificate
        char const* calls;  // of the keychain: "look", "remove", "add"
    };
    char const* const added = "the SSL certificate to the keychain: ";
    std::string const refused = added + std::string("-50");
    // The cases pin these rules. A missing or non-certificate file makes no keychain call, and a
    // failure is logged only while the flag is clear. If the bundle's certificate is already under
    // the label, nothing is added, whatever the flag says. Any other certificate under the label
    // is removed and the bundle's added, even when the bundle's own sits beside it. A refused add
    // leaves the flag as it was.
    Case const cases[] = {
        {"added", 0, "build", false, {}, true, "", "look add"},
        {"already there", -25299, "build", false, {}, true, "", "look add"},
        {"refused", -50, "build", false, {}, false, refused.c_str(), "look add"},
        {"bad file", 0, "bad", false, {}, false, "keychain: -26275", ""},
        {"no file", 0, "none", false, {}, false, "keychain: -36", ""},
        {"bad file, installed before", 0, "bad", true, {}, true, "", ""},
        {"installed before", -50, "build", true, {build}, true, "", "look"},
        {"in the keychain, flag lost", -50, "build", false, {build}, true, "", "look"},
        {"lost from the keychain", 0, "build", true, {}, true, "", "look add"},
        {"an older build's", 0, "build", true, {other}, true, "it was replaced", "look remove add"},
        {"an older build's beside it", 0, "build", true, {other, build}, true, "it was replaced", "look remove add"},
        {"an older build's, flag lost", 0, "build", false, {other}, true, "it was replaced", "look remove add"},
        {"an older build's kept", -50, "build", true, {other}, true, "from the keychain: -50", "look remove add"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the shared preferences and deletes their file, so each case starts with only the
        // flag it sets.
        KOVAPreferences::resetSharedInstanceForTesting();
        fs::remove(fs::path(std::getenv("VELMORA_HOME")) / "Documents" / "preferences.plist");
        preferences()->setBoolValue(c.flagBefore, "CertificateAdded");
        // Each file kind gets its own bundle directory; the "none" case creates the directory but
        // no file.
        fs::path const bundle = scratch_.path() / (std::string("bundle-") + c.file);
        fs::create_directories(bundle);
        if (std::string(c.file) == "build")
            fs::copy_file(buildResources() / "ServerSecureCA.cer", bundle / "ServerSecureCA.cer",
                          fs::copy_options::overwrite_existing);
        else if (std::string(c.file) == "bad")
            std::ofstream(bundle / "ServerSecureCA.cer") << "-----BEGIN CERTIFICATE-----\nnot DER\n";
        ns::Bundle::setMainBundlePath(bundle.string());
        recorder_.calls.clear();
        recorder_.keychainStatus = c.status;
        recorder_.installedCertificates = c.installed;
        AppDelegate* app = ns::make<AppDelegate>();
        ns::LogCapture log;
        // Calls only addCertificate, not the whole launch, so the recorder holds just the
        // install's keychain calls.
        app->addCertificate();
        app->release();
        EXPECT_EQ(preferences()->getBoolPreference("CertificateAdded", false), c.flagAfter);
        // An empty logged string means the log must not mention the SSL certificate at all.
        if (*c.logged)
            EXPECT_TRUE(log.contains(c.logged));
        else
            EXPECT_FALSE(log.contains("SSL certificate"));
        std::string calls;
        for (std::string const& call : recorder_.calls) {
            calls += calls.empty() ? "" : " ";
            // Maps each recorded call to a word by prefix: certificatesLabelled becomes look,
            // removeCertificates becomes remove, and anything else becomes add. For example, the
            // calls of the "added" case become "look add".
            calls += call.rfind("certificatesLabelled ", 0) == 0 ? "look"
                     : call.rfind("removeCertificates ", 0) == 0 ? "remove"
                                                                 : "add";
            // Look and remove calls carry the label after their first space, and it must be the
            // authority's label; the add call carries the certificate instead.
            if (call.rfind("addCertificate", 0) != 0) {
                EXPECT_EQ(call.substr(call.find(' ') + 1), kAuthorityLabel) << "under the authority's label";
            }
        }
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(ShellTest, TheRealKeychainTakesTheCertificateOnceAndCountsASecondAddAsInstalled)
{
    useTheRealKeychain();
    AppDelegate* app = ns::make<AppDelegate>();
    app->addCertificate();
    EXPECT_TRUE(preferences()->getBoolPreference("CertificateAdded", false));
    // After the install, the keychain holds exactly one certificate: the bundle's.
    EXPECT_EQ(ns::security::keychainCertificates(), std::vector<ns::plist::Data>{bundleAuthority()});
    // A lost flag: the keychain already has it, which counts as installed.
    preferences()->setBoolValue(false, "CertificateAdded");
    ns::LogCapture log;
    // The real keychain reports a duplicate; it is taken as installed, sets the flag again and
    // logs nothing.
    app->addCertificate();
    EXPECT_TRUE(preferences()->getBoolPreference("CertificateAdded", false));
    EXPECT_FALSE(log.contains("SSL certificate"));
    // A lost keychain (set aside when damaged): installed again.
    fs::remove(ns::security::keychainPath());
    // With the keychain file gone, the install adds the certificate again even though the flag is
    // already set.
    app->addCertificate();
    EXPECT_EQ(ns::security::keychainCertificates(), std::vector<ns::plist::Data>{bundleAuthority()});
    app->release();
}

// A home first used by an older build holds that build's authority under
// the same label (the same subject, another key). At start it is replaced
// by the bundle's, and a server whose certificate the old authority signed
// is no longer trusted as the score server, while this build's server is.
TEST_F(ShellTest, AnOlderBuildsAuthorityIsReplacedAndNoLongerVouchesForTheScoreServer)
{
    // The older build's authority and its server, made as a build makes them.
    fs::path const older = scratch_.path() / "older-build";
    // Runs the build's certificate script into a scratch directory, producing another authority
    // with the same subject and a server certificate that it signs.
    std::string const make = std::string("bash '") + VELMORA_CERTIFICATE_SCRIPT + "' '" +
                             (older / "Resources").string() + "' '" + (older / "certificates").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    std::ifstream in(older / "Resources" / "ServerSecureCA.cer", std::ios::binary);
    ns::plist::Data const old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ns::Ref<ns::security::Certificate> oldAuthority = ns::adopt(ns::security::Certificate::createWithData(old));
    ASSERT_TRUE(oldAuthority);
    // Different bytes but the same subject summary, so the install finds a certificate under its
    // label that is not its own.
    ASSERT_NE(old, bundleAuthority());
    ASSERT_EQ(oldAuthority->subjectSummary(), kAuthorityLabel);

    // Installed by that build, as it did.
    useTheRealKeychain();
    // Installed through the real hook with the flag set, which is how a home left by that build
    // looks.
    ASSERT_EQ(AppServices::standard().addCertificate(oldAuthority.get()), 0);
    preferences()->setBoolValue(true, "CertificateAdded");
    velmora::test::TestServer::Options oldOptions;
    oldOptions.certificateDir = (older / "certificates").string();
    velmora::test::TestServer oldServer(oldOptions);
    velmora::test::TestServer server;
    // Baseline: while the old authority is installed, its server is trusted.
    EXPECT_EQ(fetchAsScoreServer(oldServer), 0) << "the older authority vouches while it is installed";

    ns::LogCapture log;
    ns::Ref<AppDelegate> app = ns::adopt(ns::make<AppDelegate>());
    // The install removes the other certificate, adds the bundle's and logs the replacement.
    app->addCertificate();
    EXPECT_TRUE(log.contains("it was replaced"));
    EXPECT_EQ(ns::security::keychainCertificates(), std::vector<ns::plist::Data>{bundleAuthority()});
    EXPECT_TRUE(preferences()->getBoolPreference("CertificateAdded", false));
    // The old server now fails with the untrusted-certificate error, while this build's test
    // server passes.
    EXPECT_EQ(fetchAsScoreServer(oldServer), ns::URLErrorServerCertificateUntrusted);
    EXPECT_EQ(fetchAsScoreServer(server), 0);

    // The next start finds it in place and changes nothing.
    ns::LogCapture again;
    // A second install on the same home leaves the keychain unchanged and logs nothing.
    app->addCertificate();
    EXPECT_FALSE(again.contains("SSL certificate"));
    EXPECT_EQ(ns::security::keychainCertificates(), std::vector<ns::plist::Data>{bundleAuthority()});
}

TEST_F(ShellTest, AudioFollowsTheStoredSwitchesAndWhetherMusicMayPlay)
{
    struct Case {
        bool soundOn, musicOn, allowed;
        float effectVolume;
        bool musicEnabled;
    };
    // The effects engine stays enabled, and its volume follows SoundOn alone: 1 or 0. Music is
    // enabled only when MusicOn is set and music is allowed. The music volume is 0.5 in every
    // case.
    Case const cases[] = {
        {true, true, true, 1.0f, true},    {true, true, false, 1.0f, false},  {true, false, true, 1.0f, false},
        {false, true, true, 0.0f, true},   {false, false, true, 0.0f, false}, {false, false, false, 0.0f, false},
        {true, false, false, 1.0f, false}, {false, true, false, 0.0f, false},
    };
    auto effects = Zentor::SoundEngine::getInstance();
    auto music = Zentor::MusicEngine::getInstance();
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "SoundOn " << c.soundOn << " MusicOn " << c.musicOn << " allowed " << c.allowed);
        preferences()->setBoolValue(c.soundOn, "SoundOn");
        preferences()->setBoolValue(c.musicOn, "MusicOn");
        recorder_.musicAllowed = c.allowed;
        // Both engines are moved away from the expected state before each case, so initAudio must
        // set every value itself.
        effects->disable();
        music->setVolume(0.1f);
        AppDelegate* app = ns::make<AppDelegate>();
        app->initAudio();
        app->release();
        EXPECT_TRUE(effects->isEnabled());
        EXPECT_EQ(effects->getVolume(), c.effectVolume);
        EXPECT_EQ(music->isEnabled(), c.musicEnabled);
        EXPECT_EQ(music->getVolume(), 0.5f);
    }
    // Restores both engines for the tests that follow.
    effects->setVolume(1.0f);
    music->enable();
}

// A float of today's clock keeps only multiples of 64 s; the seed keeps
// whole seconds: 0 to 9999, another one every second.
TEST(ShellSeed, IsBelowTenThousandAndNewEachSecond)
{
    for (double base : {0.0, 787000000.0, 818000000.5, 1.5e9}) {
        std::set<unsigned> seeds;
        // For each base, 100 consecutive seconds must give 100 different seeds, all below 10000.
        for (int s = 0; s < 100; ++s) {
            unsigned const seed = AppDelegate::seedForTime(base + s);
            EXPECT_LT(seed, 10000u);
            seeds.insert(seed);
        }
        EXPECT_EQ(seeds.size(), 100u) << "at " << base;
    }
    // Pins one exact value, so any change in the mapping from time to seed shows up.
    EXPECT_EQ(AppDelegate::seedForTime(787000012.34), 1234u);
    // A negative time still gives a seed below 10000.
    EXPECT_LT(AppDelegate::seedForTime(-5.0), 10000u);
}

TEST_F(ShellTest, SeedingFollowsTheWallClock)
{
    // A wall clock fixed at 787000042.0 seconds after the reference must seed exactly as
    // srandom(4200) does. This shows that seedRandom reads the wall clock.
    auto wall = std::make_shared<ns::FakeClock>(ns::kAbsoluteTimeIntervalSince1970 + 787000042.0);
    ns::ScopedClock scoped(ns::ClockKind::Wall, wall);
    AppDelegate* app = ns::make<AppDelegate>();
    app->seedRandom();
    long const first = ns::random();
    ns::srandom(4200);
    // Drawing once after srandom(4200) must give the same first value.
    EXPECT_EQ(first, ns::random());
    app->release();
}

// ---- life cycle ----

struct LifecycleLog : ns::Object, uikit::UIApplicationDelegate {
    bool init() { return true; }
    // Records each delegate call as one word, in the order it arrives.
    std::vector<std::string> calls;
    void applicationWillResignActive(uikit::UIApplication*) override { calls.push_back("resign"); }
    void applicationDidBecomeActive(uikit::UIApplication*) override { calls.push_back("active"); }
    void applicationDidEnterBackground(uikit::UIApplication*) override { calls.push_back("background"); }
    void applicationWillEnterForeground(uikit::UIApplication*) override { calls.push_back("foreground"); }
    void applicationDidReceiveMemoryWarning(uikit::UIApplication*) override { calls.push_back("memory"); }
    void applicationSignificantTimeChange(uikit::UIApplication*) override { calls.push_back("time"); }
    void applicationWillTerminate(uikit::UIApplication*) override { calls.push_back("terminate"); }
};

TEST_F(ShellTest, DesktopEventsBecomeEachLifeCycleEventOncePerChange)
{
    struct Case {
        char const* events;
        Calls calls;
    };
    // The cases pin these rules. Repeating an event reports nothing new. Minimising implies
    // resigning first. focusGained while minimised reports nothing. close runs whatever of resign
    // and background is still due, then terminate, and ignores every event after it. Memory
    // warnings and time changes pass straight through.
    Case const cases[] = {
        {"focusLost", {"resign"}},
        {"focusLost focusLost focusGained focusGained", {"resign", "active"}},
        {"minimised", {"resign", "background"}},
        {"focusLost minimised", {"resign", "background"}},
        {"minimised minimised restored restored", {"resign", "background", "foreground", "active"}},
        {"minimised focusGained", {"resign", "background"}},
        {"close", {"resign", "background", "terminate"}},
        {"minimised close", {"resign", "background", "terminate"}},
        {"focusLost close close restored", {"resign", "background", "terminate"}},
        {"memory time", {"memory", "time"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.events);
        auto log = ns::adopt(ns::make<LifecycleLog>());
        uikit::UIApplication* app = uikit::UIApplication::sharedApplication();
        app->setDelegate(log.get());
        // A fresh DesktopLifecycle for each case, so the state left by one sequence does not carry
        // into the next.
        DesktopLifecycle lifecycle(app);
        std::istringstream in(c.events);
        for (std::string e; in >> e;) {
            if (e == "focusLost")
                lifecycle.focusLost();
            else if (e == "focusGained")
                lifecycle.focusGained();
            else if (e == "minimised")
                lifecycle.minimised();
            else if (e == "restored")
                lifecycle.restored();
            else if (e == "close")
                lifecycle.close();
            else if (e == "memory")
                lifecycle.memoryWarning();
            else if (e == "time")
                lifecycle.timeChange();
        }
        EXPECT_EQ(log->calls, c.calls);
        // Clears the delegate before the log is released at the end of the iteration.
        app->setDelegate(nullptr);
    }
}

TEST_F(ShellTest, LifeCycleEventsReachTheDirectorAndTheServices)
{
    // With game-center scores on, resigning and terminating also save the unsubmitted game-center
    // scores.
    recorder_.gameCenter = true;
    AppDelegate* app = launch();
    uikit::UIApplication* application = uikit::UIApplication::sharedApplication();
    CCDirector* director = CCDirector::sharedDirector();
    struct Case {
        char const* event;
        Calls calls;
    };
    Case const cases[] = {
        {"resign", {"saveUnsubmittedGameCenterScores"}},
        {"active", {}},
        {"background", {"countExit"}},
        {"foreground", {"countLaunch"}},
        {"memory", {}},
        {"time", {}},
        // An empty score queue is saved all the same.
        {"terminate", {"countExit", "savePendingScores", "saveUnsubmittedGameCenterScores"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.event);
        recorder_.calls.clear();
        std::string const e = c.event;
        if (e == "resign") {
            app->applicationWillResignActive(application);
            // Resigning pauses the director, and becoming active resumes it.
            EXPECT_TRUE(director->isPaused());
        } else if (e == "active") {
            app->applicationDidBecomeActive(application);
            EXPECT_FALSE(director->isPaused());
        } else if (e == "background")
            app->applicationDidEnterBackground(application);
        else if (e == "foreground")
            app->applicationWillEnterForeground(application);
        else if (e == "memory")
            app->applicationDidReceiveMemoryWarning(application);
        else if (e == "time")
            app->applicationSignificantTimeChange(application);
        else if (e == "terminate")
            app->applicationWillTerminate(application);
        // Exactly these service calls for each event and nothing more.
        EXPECT_EQ(recorder_.calls, c.calls);
    }
}

} // namespace

namespace
{

// The device questions over every screen kind and director window width:
// the phone answers need a 480-point window and the matching scale.
TEST(ShellUtil, DeviceQuestionsOverScaleWidthAndIdiom)
{
    struct Profile
    {
        char const* name;
        ns::DeviceProfile profile;
        float scale;
        bool pad;
    };
    Profile const profiles[] = {{"pad", ns::DeviceProfile::pad(), 1, true},
                                {"phone", ns::DeviceProfile::phone(), 1, false},
                                {"phone2x", ns::DeviceProfile::phone2x(), 2, false}};
    for (Profile const& p : profiles)
        for (float width : {0.0f, 480.0f, 1024.0f})
        {
            SCOPED_TRACE(::testing::Message() << p.name << " width " << width);
            ns::DeviceProfile::setCurrent(p.profile);
            CCDirector::resetSharedDirector();
            CCDirector* d = CCDirector::sharedDirector();
            d->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
            // A width of 0 leaves the director's default size; otherwise the screen size is
            // (0.75·width, width), for example 360×480 for 480.
            if (width > 0)
                d->setScreenSize(CGSizeMake(width * 0.75f, width));
            EXPECT_EQ(Util::isiPad(), p.pad);
            // The phone answers are true only at width 480 with the matching scale. The pad answer
            // comes from the profile alone, whatever the width.
            EXPECT_EQ(Util::isiPhone(), p.scale == 1 && width == 480);
            EXPECT_EQ(Util::isiPhone4(), p.scale == 2 && width == 480);
        }
    // Resets the director and the device profile so later tests get the defaults.
    CCDirector::resetSharedDirector();
    ns::DeviceProfile::resetCurrent();
}

// A high-resolution phone: asked before the engine's view exists, the
// question answers NO and the content scale stays 1.0; the phone layouts.
TEST_F(ShellTest, AHighResolutionPhoneStartsAtContentScaleOneWithThePhoneLayouts)
{
    // The profile is set before launch, so the launch builds the phone layouts.
    ns::DeviceProfile::setCurrent(ns::DeviceProfile::phone2x());
    AppDelegate* app = launch();
    EXPECT_EQ(CCDirector::sharedDirector()->contentScaleFactor(), 1.0f);
    ASSERT_NE(app->mainMenu(), nullptr);
    // The phone nib name has no -iPad suffix, and the navigation view is a 480×320 landscape view.
    EXPECT_EQ(app->mainMenu()->nibName(), "MainMenu");
    EXPECT_TRUE(CGRectEqualToRect(app->navigationController()->view()->bounds(), CGRectMake(0, 0, 480, 320)));
    // The phone layout still has a button for level 5.
    EXPECT_NE(app->mainMenu()->levelButton(5), nullptr);
}

} // namespace

namespace
{

// A delivered server message slides in over the navigation view, with the
// browser's back button at its place, and this delegate as its delegate.
TEST_F(ShellTest, AServerMessageIsShownOverTheNavigationView)
{
    AppDelegate* app = launch();
    auto message = ns::adopt(ns::make<KOVAMessage>());
    message->setMessageTitle(std::string("News"));
    message->setMessageText(std::string("A new airport is open."));
    message->setActionType(KOVAMessage::OpenInBrowser);
    message->setAction(std::string("https://velmora.example/news"));
    // newMessage makes the message active, sets the app delegate as its delegate and puts its box
    // on screen.
    app->newMessage(message.get());
    EXPECT_TRUE(message->isActive());
    EXPECT_EQ(message->delegate(), static_cast<KOVAMessageDelegate*>(app));
    ASSERT_NE(message->messageBox(), nullptr);
    EXPECT_NE(message->messageBox()->superview(), nullptr);
    ASSERT_NE(message->internalBrowser(), nullptr);
    uikit::UIButton* back = message->internalBrowser()->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(CGRectEqualToRect(back->frame(), CGRectMake(205, 353, 70, 57)));
    EXPECT_EQ(back->imageForState(uikit::UIControlStateNormal), uikit::UIImage::imageNamed("back-up.png"));
    // Checks that the image exists, so the equality above cannot pass by two nulls matching.
    EXPECT_NE(uikit::UIImage::imageNamed("back-up.png"), nullptr);
    EXPECT_EQ(back->autoresizingMask(), 12u);
    // Cancels the message and settles, so the box's slide-out finishes before teardown.
    message->cancel();
    settle(1.0);
}

} // namespace
