// The movie player on the clips made at build time (from files, and over
// HTTP from the local test server): playing, pausing, seeking, leaving,
// failing, and the film following a test's clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AdRoutes.h"
#include "TestServer.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mediaplayer/MoviePlayer.h"

// GStreamer's HTTP source keeps one buffer of GLib's for the process (its
// stack ends inside GLib, where the sanitizer cannot follow).
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace {

using media::FinishReason;
using media::PlaybackState;

std::string clip(const char* name) { return std::string(VELMORA_BUILD_DIR) + "/Resources/" + name; }

// Real seconds (the deadlines below never read a test's clock).
double realNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The most real time a test waits for GStreamer: generous, as a busy machine
// runs the sanitized build many times slower.
constexpr double kWait = 120;

bool runUntil(const std::function<bool()>& done, double seconds = kWait) {
    const double end = realNow() + seconds;
    while (!done()) {
        if (realNow() > end) return false;
        ns::RunLoop::main().runOnce(0.01);
    }
    return true;
}

void runFor(double seconds) {
    const double end = realNow() + seconds;
    while (realNow() < end) ns::RunLoop::main().runOnce(std::max(0.0, std::min(0.01, end - realNow())));
}

struct Watcher : media::MoviePlayerObserver {
    media::MoviePlayer* player = nullptr;
    int loadChanges = 0;
    std::vector<PlaybackState> states;
    std::vector<std::pair<FinishReason, std::string>> finishes;
    void loadStateChanged() override { ++loadChanges; }
    void playbackStateChanged() override { states.push_back(player->playbackState()); }
    void playbackFinished(FinishReason reason, const std::string& error) override { finishes.emplace_back(reason, error); }
};

class MoviePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(media::MoviePlayer::available());
        watcher.player = &player;
        player.setObserver(&watcher);
    }
    void TearDown() override {
        player.setObserver(nullptr);
        ns::RunLoop::main().runUntilIdle();
    }
    ns::AutoreleasePool pool;
    media::MoviePlayer player;
    Watcher watcher;
};

class BothClips : public MoviePlayer, public ::testing::WithParamInterface<const char*> {};

TEST_P(BothClips, PlayToTheirEndWithOneFinish) {
    player.setContentURL(clip(GetParam()));
    player.prepareToPlay();
    ASSERT_TRUE(runUntil([&] { return player.loadState() != media::LoadStateUnknown; }));
    EXPECT_NEAR(player.duration(), 3.0, 0.15);
    player.play();
    ASSERT_TRUE(runUntil([&] { return !watcher.finishes.empty(); }));
    runFor(0.5);
    ASSERT_EQ(watcher.finishes.size(), 1u);
    EXPECT_EQ(watcher.finishes[0].first, FinishReason::PlaybackEnded);
    EXPECT_EQ(watcher.states, (std::vector<PlaybackState>{PlaybackState::Playing, PlaybackState::Stopped}));
    EXPECT_GE(watcher.loadChanges, 1);

    // The bars, left to right: white, yellow, cyan, green, magenta, red, blue.
    ASSERT_TRUE(player.updateFrame() || player.frame().serial > 0);
    const media::VideoFrame& f = player.frame();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 240);
    const int bars[7][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                            {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};
    for (int i = 0; i < 7; ++i) {
        int x = static_cast<int>((i + 0.5) * 320 / 7), y = 60;
        const std::uint8_t* p = &f.pixels[(static_cast<std::size_t>(y) * f.width + x) * 4];
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], bars[i][c], 40) << "bar " << i << " channel " << c;
        EXPECT_EQ(p[3], 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, BothClips, ::testing::Values("bars.webm", "bars.ogv"));

TEST_F(MoviePlayer, PlayedAgainAfterItsEndItStartsOver) {
    player.setContentURL(clip("bars.ogv"));
    player.play();
    ASSERT_TRUE(runUntil([&] { return watcher.finishes.size() == 1; }));
    player.play();
    ASSERT_TRUE(runUntil([&] { return watcher.finishes.size() == 2; }));
    EXPECT_EQ(watcher.finishes[1].first, FinishReason::PlaybackEnded);
}

TEST_F(MoviePlayer, BadFilesFinishOnceWithAnError) {
    const std::string text = std::string(VELMORA_BUILD_DIR) + "/test-home/not-a-film.webm";
    std::system(("mkdir -p " + std::string(VELMORA_BUILD_DIR) + "/test-home").c_str());
    std::ofstream(text) << "This is a text file, not a film.\n";
    struct Case {
        std::string path;
        bool error;  // false: may also end normally where its data stops
    } cases[] = {{clip("no-such-film.webm"), true}, {text, true}, {clip("bars-truncated.webm"), false}};
    for (const Case& c : cases) {
        watcher.finishes.clear();
        player.setContentURL(c.path);
        player.play();
        ASSERT_TRUE(runUntil([&] { return !watcher.finishes.empty(); })) << c.path;
        runFor(1.0);
        ASSERT_EQ(watcher.finishes.size(), 1u) << c.path;
        if (c.error) {
            EXPECT_EQ(watcher.finishes[0].first, FinishReason::PlaybackError) << c.path;
            EXPECT_FALSE(watcher.finishes[0].second.empty());
        }
        EXPECT_EQ(player.playbackState(), PlaybackState::Stopped);
    }
}

// The film on a clock the test moves: it goes only as far as the clock has
// gone, however busy the machine is. (Time that passes before the film has
// started playing does not count for it, on any clock: the clock moves in
// small steps while the test waits.)
class MoviePlayerOnTheTestsClock : public MoviePlayer {
protected:
    // Runs the loop until `done`, the clock moving 10 ms a pass.
    bool runUntilMoving(const std::function<bool()>& done) {
        return runUntil([&] {
            if (done()) return true;
            clock_->advance(0.01);
            return false;
        });
    }
    // Until the film has played `seconds` more.
    bool playFor(double seconds) {
        const double to = player.currentPlaybackTime() + seconds;
        return runUntilMoving([&] { return player.currentPlaybackTime() >= to - 0.005; });
    }
    // Waits for a new picture: the player has prerolled where it now stands.
    bool newPicture() {
        return runUntil([&] { return player.updateFrame(); });
    }
    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scoped_{ns::ClockKind::Monotonic, clock_};
};

TEST_F(MoviePlayerOnTheTestsClock, PauseStopReplayAndRepeat) {
    player.setContentURL(clip("bars.webm"));
    const double start = clock_->now();
    player.play();
    ASSERT_TRUE(newPicture());
    runFor(0.3);  // real time passes; the test's clock does not
    EXPECT_LT(player.currentPlaybackTime(), 0.05) << "the film waits for the clock";
    ASSERT_TRUE(playFor(0.6));
    EXPECT_LE(player.currentPlaybackTime(), clock_->now() - start + 1e-3) << "never ahead of the clock";
    player.pause();
    const double at = player.currentPlaybackTime();
    clock_->advance(1.0);
    runFor(0.3);
    EXPECT_NEAR(player.currentPlaybackTime(), at, 0.01) << "a paused film stands still";
    EXPECT_EQ(player.playbackState(), PlaybackState::Paused);
    player.play();
    ASSERT_TRUE(playFor(0.3));
    EXPECT_NEAR(player.currentPlaybackTime(), at + 0.3, 0.05) << "on from where it was paused";
    // A stop and a new play start from the beginning.
    player.stop();
    EXPECT_EQ(player.playbackState(), PlaybackState::Stopped);
    ASSERT_TRUE(runUntil([&] { return watcher.states.size() == 4; }));
    player.play();
    ASSERT_TRUE(newPicture());
    EXPECT_LT(player.currentPlaybackTime(), 0.05);
    // Repeating: no end, the film starts over.
    player.setRepeatMode(media::RepeatMode::One);
    ASSERT_TRUE(playFor(2.8));
    ASSERT_TRUE(runUntilMoving([&] { return player.currentPlaybackTime() < 1.0; })) << "started over";
    ASSERT_TRUE(playFor(0.5));
    EXPECT_TRUE(watcher.finishes.empty());
    EXPECT_EQ(player.playbackState(), PlaybackState::Playing);
    EXPECT_EQ(watcher.states,
              (std::vector<PlaybackState>{PlaybackState::Playing, PlaybackState::Paused, PlaybackState::Playing,
                                          PlaybackState::Stopped, PlaybackState::Playing}));
}

TEST_F(MoviePlayerOnTheTestsClock, AFilmFromAWebServerSeeksAndALiveStreamCannot) {
    velmora::test::TestServer server;
    velmora::test::addVideoRoutes(server);
    player.setContentURL(server.httpURL("/video/bars.webm"));
    player.prepareToPlay();
    ASSERT_TRUE(runUntil([&] { return player.loadState() != media::LoadStateUnknown; }));
    EXPECT_TRUE(player.isSeekable());
    EXPECT_NEAR(player.duration(), 3.0, 0.15);
    player.updateFrame();
    player.setCurrentPlaybackTime(1.5);
    EXPECT_EQ(player.currentPlaybackTime(), 1.5) << "the time it goes to, at once";
    ASSERT_TRUE(newPicture());
    bool ranged = false;
    for (const auto& r : server.requests())
        ranged = ranged || (r.header("range").rfind("bytes=", 0) == 0 && r.header("range") != "bytes=0-");
    EXPECT_TRUE(ranged) << "the film was asked for again from the seek's byte";
    player.play();
    ASSERT_TRUE(playFor(0.5));
    EXPECT_NEAR(player.currentPlaybackTime(), 2.0, 0.06) << "played on from the middle";
    EXPECT_TRUE(watcher.finishes.empty());

    // A live stream: no length, no ranges.
    player.setContentURL(server.httpURL("/video/live.webm"));
    player.prepareToPlay();
    ASSERT_TRUE(runUntil([&] { return player.loadState() != media::LoadStateUnknown; }));
    EXPECT_FALSE(player.isSeekable());
    EXPECT_EQ(player.duration(), 0);
    player.play();
    ASSERT_TRUE(runUntilMoving([&] { return !watcher.finishes.empty(); })) << "it plays to its end";
    EXPECT_EQ(watcher.finishes[0].first, FinishReason::PlaybackEnded);
}

TEST_F(MoviePlayerOnTheTestsClock, DoneLeavesTheFilmOnce) {
    player.setContentURL(clip("bars.ogv"));
    player.play();
    ASSERT_TRUE(newPicture());
    ASSERT_TRUE(playFor(0.5));
    player.leave();
    EXPECT_EQ(player.playbackState(), PlaybackState::Stopped);
    ASSERT_TRUE(runUntil([&] { return !watcher.finishes.empty(); }));
    clock_->advance(5);
    runFor(0.3);
    ASSERT_EQ(watcher.finishes.size(), 1u) << "left, not ended as well";
    EXPECT_EQ(watcher.finishes[0].first, FinishReason::UserExited);
    EXPECT_TRUE(watcher.finishes[0].second.empty());
}

TEST(MoviePlacement, ScalingModes) {
    struct Case {
        media::ScalingMode mode;
        float view[2];
        media::Rect source, dest;
    } cases[] = {
        // 320 x 240 film in a 480 x 320 view.
        {media::ScalingMode::None, {480, 320}, {0, 0, 320, 240}, {80, 40, 320, 240}},
        {media::ScalingMode::AspectFit, {480, 320}, {0, 0, 320, 240}, {26.666668f, 0, 426.66666f, 320}},
        {media::ScalingMode::AspectFill, {480, 320}, {0, 13.333333f, 320, 213.33333f}, {0, 0, 480, 320}},
        {media::ScalingMode::Fill, {480, 320}, {0, 0, 320, 240}, {0, 0, 480, 320}},
        // In a smaller view the natural size is cropped.
        {media::ScalingMode::None, {160, 120}, {80, 60, 160, 120}, {0, 0, 160, 120}},
    };
    for (const Case& c : cases) {
        media::Rect s, d;
        media::placeVideo(c.mode, 320, 240, c.view[0], c.view[1], &s, &d);
        const float got[8] = {s.x, s.y, s.width, s.height, d.x, d.y, d.width, d.height};
        const float want[8] = {c.source.x, c.source.y, c.source.width, c.source.height,
                               c.dest.x,   c.dest.y,   c.dest.width,   c.dest.height};
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(got[i], want[i], 0.01) << "mode " << int(c.mode) << " value " << i;
    }
    media::Rect s, d;
    media::placeVideo(media::ScalingMode::AspectFit, 0, 0, 480, 320, &s, &d);
    EXPECT_EQ(d.width, 0);
}

}  // namespace
