// The real program, headless, on a home it cannot write: a read-only file
// system, a full one (0 bytes free) and a file-size limit. It shows the
// menu, plays a level, goes to the background and back, sends a score to the
// score server over HTTPS and quits the game, and tells the player once that
// progress will not be saved; every store says once in the log what it could
// not save.
//
// Each case runs in a child process (this test binary again, running the
// disabled child test) so that the mount and the limit stay with it: the
// parent mounts the home read-only, or a small file system filled to the
// last byte, in a mount namespace of the child's own, or sets the child's
// file-size limit, before the child starts. Without the right to mount, the
// mount cases are skipped.
#include "ShellTestSupport.h"

#include "MessageRoutes.h"
#include "ScoreRoutes.h"
#include "app/DesktopLifecycle.h"
#include "engine/base/CCDirector.h"
#include "game/model/GameModel.h"
#include "game/play/GameViewController.h"
#include "game/scene/HUDNode.h"
#include "kova/KOVAServers.h"
#include "kova/ScoreQueue.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

using namespace shelltest;

namespace {

constexpr int kCannotMount = 77;

// ---- the child: the program on the home it was given -----------------------------------------------------

class ShellUnwritableHomeChild : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // As the program's main does.
        keepRunningPastFileSizeLimit();
        char const* home = std::getenv("VELMORA_CHILD_HOME");
        ASSERT_NE(home, nullptr) << "run by ShellUnwritableHome only";
        home_.reset(); // its end puts the scratch home back
        home_ = std::make_unique<testsupport::ScopedEnv>("VELMORA_HOME", home);
        // The real services, their servers on the loopback.
        AppDelegate::services() = AppServices::standard();
        AppDelegate::services().preloadPromotion = [](std::string const&, bool) {};
        server_ = std::make_unique<velmora::test::TestServer>();
        messages_ = std::make_unique<velmora::test::MessageRoutes>(*server_);
        scores_ = std::make_unique<velmora::test::ScoreRoutes>(*server_);
        KOVAServers::setHostForTesting(KOVAServers::Server::Message, server_->httpHost());
        KOVAServers::setHostForTesting(KOVAServers::Server::AdWisp, server_->httpHost());
        KOVAServers::setHostForTesting(KOVAServers::Server::Score, server_->httpsHost());
    }

    MainMenuViewController* menu() { return delegate_ ? delegate_->mainMenu() : nullptr; }

    uikit::UIAlertView* frontAlert()
    {
        auto const& alerts = uikit::UIApplication::sharedApplication()->alerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }

    static uikit::UIButton* titledButton(uikit::UIView* root, std::string const& title)
    {
        for (auto const& sub : root->subviews()) {
            auto* b = dynamic_cast<uikit::UIButton*>(sub.get());
            if (b && b->currentTitle() == title)
                return b;
            if (uikit::UIButton* inner = titledButton(sub.get(), title))
                return inner;
        }
        return nullptr;
    }

    // Runs the loop for a while of loop time, answering the not-saved
    // notice (counted) whenever it is up.
    void play(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.05) {
            advance(0.05);
            uikit::UIAlertView* alert = frontAlert();
            if (alert && alert->title() == AppDelegate::kNotSavedTitle) {
                EXPECT_TRUE(menu() && menu()->isViewLoaded()) << "told once the menu is up";
                EXPECT_EQ(alert->message(), AppDelegate::kNotSavedMessage);
                ++notices_;
                tapView(titledButton(alert, "OK"));
                advance(0.05);
            }
        }
    }

    void clickNode(CCNode* node)
    {
        ASSERT_NE(node, nullptr);
        CGSize const size = node->contentSize();
        CGPoint const gl = node->convertToWorldSpace(CGPointMake(size.width / 2, size.height / 2));
        tap(gl.x, 768 - gl.y);
    }

    int notices_ = 0;
    std::unique_ptr<velmora::test::TestServer> server_;
    std::unique_ptr<velmora::test::MessageRoutes> messages_;
    std::unique_ptr<velmora::test::ScoreRoutes> scores_;
};

TEST_F(ShellUnwritableHomeChild, DISABLED_PlaysOnAndSaysOnceThatProgressWillNotBeSaved)
{
    ns::LogCapture log(true);
    launch();
    EXPECT_EQ(frontAlert(), nullptr) << "nothing is said before the menu shows";
    play(1.0);
    ASSERT_EQ(top(), menu());

    // A level, played for a while.
    tapView(menu()->levelButton(0));
    play(0.6);
    auto* preview = dynamic_cast<PlayViewController*>(top());
    ASSERT_NE(preview, nullptr);
    tapView(buttonWithImage(preview->view(), "play_button-iPad.png"));
    play(0.3);
    auto* game = dynamic_cast<GameViewController*>(top());
    ASSERT_NE(game, nullptr);
    double const before = game->gameModel()->elapsedTime.getSeconds();
    play(15.0);
    EXPECT_GT(game->gameModel()->elapsedTime.getSeconds(), before + 10.0);
    EXPECT_FALSE(game->gameModel()->aircraft.empty());

    // The system takes the game away and gives it back: the game is stored
    // (or not) on the way.
    DesktopLifecycle lifecycle(uikit::UIApplication::sharedApplication());
    lifecycle.minimised();
    play(0.5);
    lifecycle.restored();
    play(0.5);

    // A submitted score (kept in memory when the queue cannot be saved)
    // reaches the score server: its authority, kept in the keychain in
    // memory, is trusted for the run.
    Score* score = Score::scoreWithScore(1234, 0, 1, "Ana");
    ScoreQueue::instance()->pushScore(score);
    ScoreQueue::instance()->save();
    auto sent = [&] {
        for (auto const& entry : scores_->entries())
            if (entry.alias == "Ana" && entry.score == 1234)
                return true;
        return false;
    };
    // The server keeps it, then the queue hears that it was taken.
    // Generous: the network thread of a sanitized build on a busy machine.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!(sent() && ScoreQueue::instance()->queue().empty()) && std::chrono::steady_clock::now() < deadline)
        play(0.05);
    EXPECT_TRUE(sent()) << "the score did not reach the server";
    EXPECT_TRUE(ScoreQueue::instance()->queue().empty()) << "the queue did not hear that it was taken";
    EXPECT_FALSE(log.contains("Cannot add the SSL certificate"));

    // Back to the menu.
    if (top() == game) {
        clickNode(game->hudNode()->quitButton());
        uikit::UIAlertView* prompt = frontAlert();
        ASSERT_NE(prompt, nullptr);
        tapView(titledButton(prompt, "Quit"));
        play(1.0);
    }
    EXPECT_EQ(top(), menu());
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(notices_, 1) << "the player hears it once a launch";
    EXPECT_TRUE(ns::home::saveHasFailed());

    // Each store said once what it could not save.
    std::map<std::string, int> said;
    for (std::string const& line : log.lines()) {
        auto at = line.find("Cannot save ");
        if (at != std::string::npos)
            ++said[line.substr(at, line.find(':', at) - at)];
    }
    EXPECT_FALSE(said.empty());
    for (auto const& [store, times] : said)
        EXPECT_EQ(times, 1) << store;

    // The device has an identifier for the run (kept in memory where the
    // home cannot hold it), and the message check carries it.
    std::string const id = ns::device::uniqueIdentifier();
    EXPECT_EQ(id.size(), 40u);
    ASSERT_TRUE(server_->waitForRequests(1));
    for (auto const& r : server_->requests()) {
        if (r.path == "/app_messages/message.php") {
            EXPECT_EQ(r.find("d"), std::optional<std::string>(id)) << r.path;
        }
    }
    ScoreQueue::resetSharedInstanceForTesting();
}

// ---- the parent: the home made unwritable for one child ---------------------------------------------------

enum class Home { ReadOnly, Full, FileSizeLimit };

// Runs the child test with `home` in the given state; its exit status.
int runChild(Home kind, fs::path const& home, fs::path const& work)
{
    std::string const self = fs::read_symlink("/proc/self/exe").string();
    std::string filter =
        "--gtest_filter=ShellUnwritableHomeChild.DISABLED_PlaysOnAndSaysOnceThatProgressWillNotBeSaved";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VELMORA_HOME=", 13) != 0)
            env.push_back(*e);
    env.push_back("VELMORA_HOME=" + work.string());
    env.push_back("VELMORA_CHILD_HOME=" + home.string());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filler = (home / "filler").string();
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), disabled.data(), nullptr};
    static char zeros[64 * 1024];

    std::fflush(nullptr);
    pid_t const pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The child, before it runs anything of the program: system calls only.
        if (kind != Home::FileSizeLimit) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(kCannotMount);
            if (kind == Home::ReadOnly) {
                if (::mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                    ::mount(nullptr, home.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                    ::_exit(kCannotMount);
            } else {
                if (::mount("tmpfs", home.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
                    ::_exit(kCannotMount);
                int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0)
                    ::_exit(kCannotMount);
                while (::write(fd, zeros, sizeof zeros) > 0) {}
                while (::write(fd, zeros, 1) > 0) {}
                ::close(fd);
            }
        } else {
            // Small files fit; the saved game does not.
            rlimit limit{2048, 2048};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(kCannotMount);
        }
        ::execve(self.c_str(), argv, envp.data());
        ::_exit(127);
    }
    // Generous: a headless game on a busy machine under the sanitizers.
    auto const end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child did not finish";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child died of signal " << WTERMSIG(status);
        return -1;
    }
    return WEXITSTATUS(status);
}

class ShellUnwritableHome : public ::testing::TestWithParam<Home> {};

TEST_P(ShellUnwritableHome, TheGameStartsPlaysAndSaysOnceThatProgressWillNotBeSaved)
{
    testsupport::ScratchDir scratch("unwritable-home");
    fs::path const home = scratch.path() / "home";
    fs::path const work = scratch.path() / "work";
    fs::create_directories(home);
    fs::create_directories(work);
    int const status = runChild(GetParam(), home, work);
    if (status == kCannotMount)
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    EXPECT_EQ(status, 0) << "the child's own output says what failed";
}

INSTANTIATE_TEST_SUITE_P(Homes, ShellUnwritableHome, ::testing::Values(Home::ReadOnly, Home::Full, Home::FileSizeLimit),
                         [](::testing::TestParamInfo<Home> const& info) {
                             switch (info.param) {
                             case Home::ReadOnly:
                                 return std::string("ReadOnly");
                             case Home::Full:
                                 return std::string("Full");
                             default:
                                 return std::string("FileSizeLimit");
                             }
                         });

} // namespace
