// The velmora program on a desktop: a virtual X display with a window
// manager, the program started as a player starts it, input through the X
// server. Closing the game's window ends the program well (a game in
// progress comes back at the next start), the window with its title bar
// lies on the screen, and Tell a Friend hands the mail to the desktop's mail
// program.
#include <gtest/gtest.h>

#include <regex>

#include "DesktopSession.h"
#include "support/MailProgram.h"
#include "support/ScratchDir.h"

namespace {

using desktoptest::ClientWindow;
using desktoptest::Desktop;
using desktoptest::Process;
using desktoptest::waitFor;

// The game's picture is 1024 x 768 points, shown scaled in the window.
struct Point {
    float x, y;
};

// The centre of a control of a layout file (landscape points), found by
// its action (and, for the level buttons, its tag).
Point controlOf(const std::string& layout, const std::string& action, const std::string& tag = "") {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/assets/layouts/" + layout);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::regex button("<UIButton[^>]*frame=\"([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+)\"([^>]*)>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), button); it != std::sregex_iterator(); ++it) {
        const std::string rest = (*it)[5].str();
        if (rest.find("action=\"" + action + "\"") == std::string::npos) continue;
        if (!tag.empty() && rest.find("tag=\"" + tag + "\"") == std::string::npos) continue;
        return {std::stof((*it)[1]) + std::stof((*it)[3]) / 2, std::stof((*it)[2]) + std::stof((*it)[4]) / 2};
    }
    ADD_FAILURE() << "no button \"" << action << "\" in " << layout;
    return {0, 0};
}

class DesktopProgram : public ::testing::Test {
protected:
    void SetUp() override {
        desktop_ = std::make_unique<Desktop>(1280, 800);
        const std::string why = desktop_->start();
        if (!why.empty()) GTEST_SKIP() << why;
        home_ = std::make_unique<testsupport::ScratchDir>("desktop-home");
    }

    // Starts the program in the test's home; its output goes to a log file.
    void startGame(const std::vector<std::string>& env = {}) {
        log_ = (home_->path() / ("velmora-" + std::to_string(++runs_) + ".log")).string();
        // In the sanitized build the program checks for leaks at its end;
        // its libraries' caches are not ours.
        std::vector<std::string> changes{"DISPLAY=" + desktop_->name(), "VELMORA_HOME=" + home_->path().string(),
                                         std::string("LSAN_OPTIONS=suppressions=") + VELMORA_SOURCE_DIR +
                                             "/tests/app/lsan_suppressions.txt:print_suppressions=0"};
        changes.insert(changes.end(), env.begin(), env.end());
        ASSERT_TRUE(
            game_.start({std::string(VELMORA_BUILD_DIR) + "/velmora"}, desktoptest::environmentWith(changes), log_));
        ASSERT_TRUE(waitFor([&] { return desktop_->window("Velmora").has_value() || !game_.running(); }))
            << "no game window; the program said:\n"
            << output();
        ASSERT_TRUE(game_.running()) << output();
    }

    std::string output() const {
        std::ifstream in(log_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    ClientWindow gameWindow() const {
        auto w = desktop_->window("Velmora");
        EXPECT_TRUE(w);
        return w.value_or(ClientWindow{});
    }

    // The root position of a point of the game's picture.
    std::pair<int, int> onScreen(Point p) const {
        const ClientWindow w = gameWindow();
        const float scale = std::min(w.width / 1024.0f, w.height / 768.0f);
        const float x0 = (w.width - 1024 * scale) / 2, y0 = (w.height - 768 * scale) / 2;
        return {w.x + int(x0 + p.x * scale), w.y + int(y0 + p.y * scale)};
    }

    // A small square of the picture around a point.
    std::vector<unsigned long> sample(Point p) const {
        auto [x, y] = onScreen(p);
        return desktop_->pixels(x - 8, y - 8, 16, 16);
    }

    // Waits until the picture around the point is drawn (not all black) and
    // has not changed for a second (a screen's slide has ended: on a loaded
    // machine its frames can come a few hundred milliseconds apart), and,
    // when given, is not `unlike` any more.
    bool waitForSettled(Point p, const std::vector<unsigned long>& unlike = {}) {
        std::vector<unsigned long> last;
        auto since = desktoptest::Clock::now();
        return waitFor([&] {
            const auto now = sample(p);
            const bool drawn = std::any_of(now.begin(), now.end(), [](unsigned long c) { return c != 0; });
            if (!drawn || now != last || now == unlike) {
                last = now;
                since = desktoptest::Clock::now();
                return false;
            }
            return desktoptest::Clock::now() - since >= std::chrono::seconds(1);
        });
    }

    void click(Point p) {
        auto [x, y] = onScreen(p);
        desktop_->click(x, y);
    }

    bool gameIsRunning() const { return output().find("Spawn hour") != std::string::npos; }

    // Level 0, then play on its preview, as a player starts a game.
    void startLevel() {
        const Point level = controlOf("MainMenu-iPad.layout", "play:", "0");
        const Point play = controlOf("Play-iPad.layout", "play");
        ASSERT_TRUE(waitForSettled(level)) << "the main menu did not show";
        const auto menuAtPlay = sample(play);
        click(level);
        ASSERT_TRUE(waitForSettled(play, menuAtPlay)) << "the level preview did not show";
        // A click that comes while the preview still slides in is not a
        // press of Play; a player presses again, and so does the test.
        ASSERT_TRUE(waitFor([&] {
            if (gameIsRunning()) return true;
            click(play);
            return waitFor([&] { return gameIsRunning(); }, 10);
        })) << "no game started; the program said:\n"
            << output();
    }

    std::filesystem::path resumeFile() const { return home_->path() / "Documents" / "game_state.plist"; }

    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<testsupport::ScratchDir> home_;
    Process game_;
    std::string log_;
    int runs_ = 0;
};

// The window manager's close (its close button, Alt+F4) is the program's
// end: the running game is stored on the way, the program exits with 0,
// and the next start continues the game.
TEST_F(DesktopProgram, ClosingTheWindowEndsTheProgramAndTheGameResumesNextTime) {
    startGame();
    startLevel();
    EXPECT_FALSE(std::filesystem::exists(resumeFile())) << "nothing is stored while the game runs";

    const auto asked = desktoptest::Clock::now();
    desktop_->requestClose(gameWindow().id);
    const auto code = game_.waitForExit(30);
    ASSERT_TRUE(code.has_value()) << "the program did not end on the close request; it said:\n" << output();
    EXPECT_EQ(*code, 0) << output();
    EXPECT_LT(std::chrono::duration<double>(desktoptest::Clock::now() - asked).count(), 20.0);
    EXPECT_TRUE(std::filesystem::exists(resumeFile())) << "the game in progress was not stored";

    // No click this time: the stored game comes back by itself, and a
    // second close ends the program again.
    startGame();
    EXPECT_TRUE(waitFor([&] { return gameIsRunning(); })) << "the game did not resume; the program said:\n" << output();
    desktop_->requestClose(gameWindow().id);
    EXPECT_EQ(game_.waitForExit(30), std::optional<int>(0)) << output();
}

// SIGTERM (the session ending) goes the same way.
TEST_F(DesktopProgram, SIGTERMEndsTheProgramAsClosingDoes) {
    startGame();
    ASSERT_TRUE(waitForSettled(controlOf("MainMenu-iPad.layout", "play:", "0")));
    game_.signal(SIGTERM);
    EXPECT_EQ(game_.waitForExit(30), std::optional<int>(0)) << output();
}

// The start's timing switch: the program ends by itself, with 0, once its
// first frame is shown, and says how long that took.
TEST_F(DesktopProgram, TheFirstFrameSwitchTimesTheStartAndEnds) {
    log_ = (home_->path() / "velmora-timed.log").string();
    // The switch ends the process at once, its threads not joined; a
    // ThreadSanitizer build would count a finished one as a leak (and end
    // with its own status), so only that report is off here.
    const char* tsanOptions = std::getenv("TSAN_OPTIONS");
    ASSERT_TRUE(game_.start(
        {std::string(VELMORA_BUILD_DIR) + "/velmora"},
        desktoptest::environmentWith({"DISPLAY=" + desktop_->name(), "VELMORA_HOME=" + home_->path().string(),
                                      "VELMORA_EXIT_AFTER_FIRST_FRAME=1",
                                      "TSAN_OPTIONS=" + std::string(tsanOptions ? tsanOptions : "") +
                                          ":report_thread_leaks=0"}),
        log_));
    EXPECT_EQ(game_.waitForExit(120), std::optional<int>(0)) << output();
    const std::regex line(
        "velmora: first frame presented [0-9]+\\.[0-9]{3} s after the start; "
        "main thread CPU [0-9]+\\.[0-9]{3} s\n");
    EXPECT_TRUE(std::regex_search(output(), line)) << output();
}

// On a 1280 x 800 screen the 1024 x 768 picture and a title bar do not fit:
// the window takes the largest size of the picture's aspect for which all
// of it, frame included, lies on the screen.
TEST_F(DesktopProgram, TheWholeWindowTitleBarIncludedLiesOnTheScreen) {
    startGame();
    const auto area = desktop_->workArea();
    ASSERT_GE(area.size(), 4u);
    const int ax = int(area[0]), ay = int(area[1]), aw = int(area[2]), ah = int(area[3]);
    ClientWindow w;
    const bool fits = waitFor([&] {
        w = gameWindow();
        return w.top > 0 && w.x - w.left >= ax && w.y - w.top >= ay && w.x + w.width + w.right <= ax + aw &&
               w.y + w.height + w.bottom <= ay + ah;
    });
    EXPECT_TRUE(fits) << "window " << w.width << "x" << w.height << " at " << w.x << "," << w.y << " frame " << w.left
                      << "/" << w.top << "/" << w.right << "/" << w.bottom << " in " << aw << "x" << ah;
    EXPECT_EQ(w.width * 3, w.height * 4) << "the picture's aspect";
    EXPECT_TRUE(w.width + 4 + w.left + w.right > aw || w.height + 3 + w.top + w.bottom > ah)
        << "one step larger would still fit: " << w.width << "x" << w.height;

    // Full screen through the window manager still works, and the picture
    // and the mouse follow the window (letterboxed now): a press on the
    // first level opens its preview.
    desktop_->requestFullscreen(w.id);
    EXPECT_TRUE(waitFor([&] {
        w = gameWindow();
        return w.width == desktop_->width() && w.height == desktop_->height();
    })) << "not full screen: "
        << w.width << "x" << w.height;
    const Point level = controlOf("MainMenu-iPad.layout", "play:", "0");
    const Point play = controlOf("Play-iPad.layout", "play");
    ASSERT_TRUE(waitForSettled(level));
    const auto before = sample(play);
    click(level);
    EXPECT_TRUE(waitForSettled(play, before)) << "the click did not reach the level button";
}

// Tell a Friend: the message goes to the desktop's mail program.
TEST_F(DesktopProgram, TellAFriendRunsTheMailProgram) {
    testsupport::MailProgram mail;  // PATH: only the stand-in (the program needs nothing else from it)
    startGame();
    const Point tell = controlOf("MainMenu-iPad.layout", "tellAFriend");
    ASSERT_TRUE(waitForSettled(tell));
    click(tell);
    ASSERT_TRUE(waitFor([&] { return !mail.runs().empty(); })) << "no mail program ran; the program said:\n"
                                                               << output();
    const auto runs = mail.runs();
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[0][0], "--utf8");
    auto fields = testsupport::mailtoFields(runs[0][1]);
    EXPECT_EQ(fields["subject"], "Check out Velmora");
    EXPECT_NE(fields["body"].find("I'm playing Velmora, check it out on the App Store: Get Velmora <"),
              std::string::npos)
        << fields["body"];
    desktop_->requestClose(gameWindow().id);
    EXPECT_EQ(game_.waitForExit(30), std::optional<int>(0)) << output();
    EXPECT_EQ(mail.runs().size(), 1u);
}

}  // namespace
