// The movie player on the clips made at build time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mediaplayer/MoviePlayer.h"

namespace {

using media::FinishReason;
using media::PlaybackState;

std::string clip(const char* name) { return std::string(VELMORA_BUILD_DIR) + "/Resources/" + name; }

bool runUntil(const std::function<bool()>& done, double seconds) {
    const double end = ns::monotonicNow() + seconds;
    while (!done()) {
        if (ns::monotonicNow() > end) return false;
        ns::RunLoop::main().runOnce(0.01);
    }
    return true;
}

void runFor(double seconds) {
    const double end = ns::monotonicNow() + seconds;
    while (ns::monotonicNow() < end) ns::RunLoop::main().runOnce(std::max(0.0, end - ns::monotonicNow()));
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
    ASSERT_TRUE(runUntil([&] { return player.loadState() != media::LoadStateUnknown; }, 10));
    EXPECT_NEAR(player.duration(), 3.0, 0.15);
    player.play();
    ASSERT_TRUE(runUntil([&] { return !watcher.finishes.empty(); }, 15));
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

TEST_F(MoviePlayer, PauseStopReplayAndRepeat) {
    player.setContentURL(clip("bars.webm"));
    player.play();
    ASSERT_TRUE(runUntil([&] { return player.currentPlaybackTime() > 0.5; }, 10));
    player.pause();
    runFor(0.3);
    double at = player.currentPlaybackTime();
    runFor(0.5);
    EXPECT_NEAR(player.currentPlaybackTime(), at, 0.05) << "a paused film stands still";
    EXPECT_EQ(player.playbackState(), PlaybackState::Paused);
    player.play();
    ASSERT_TRUE(runUntil([&] { return player.currentPlaybackTime() > at + 0.3; }, 5));
    // A stop and a new play start from the beginning.
    player.stop();
    EXPECT_EQ(player.playbackState(), PlaybackState::Stopped);
    runFor(0.1);
    player.play();
    runFor(0.3);
    EXPECT_LT(player.currentPlaybackTime(), 1.0);
    // Repeating: no end, the film starts over.
    player.setRepeatMode(media::RepeatMode::One);
    ASSERT_TRUE(runUntil([&] { return player.currentPlaybackTime() > 2.5; }, 10));
    ASSERT_TRUE(runUntil([&] { return player.currentPlaybackTime() < 1.0; }, 5));
    EXPECT_TRUE(watcher.finishes.empty());
    EXPECT_EQ(player.playbackState(), PlaybackState::Playing);
    EXPECT_EQ(watcher.states, (std::vector<PlaybackState>{PlaybackState::Playing, PlaybackState::Paused,
                                                          PlaybackState::Playing, PlaybackState::Stopped,
                                                          PlaybackState::Playing}));
}

TEST_F(MoviePlayer, PlayedAgainAfterItsEndItStartsOver) {
    player.setContentURL(clip("bars.ogv"));
    player.play();
    ASSERT_TRUE(runUntil([&] { return watcher.finishes.size() == 1; }, 15));
    player.play();
    ASSERT_TRUE(runUntil([&] { return watcher.finishes.size() == 2; }, 15));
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
        ASSERT_TRUE(runUntil([&] { return !watcher.finishes.empty(); }, 15)) << c.path;
        runFor(1.0);
        ASSERT_EQ(watcher.finishes.size(), 1u) << c.path;
        if (c.error) {
            EXPECT_EQ(watcher.finishes[0].first, FinishReason::PlaybackError) << c.path;
            EXPECT_FALSE(watcher.finishes[0].second.empty());
        }
        EXPECT_EQ(player.playbackState(), PlaybackState::Stopped);
    }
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
