// Every sound the build generates decodes through the game's own decoder, and
// every music track loops without a click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/audio/AudioFile.h"

namespace fs = std::filesystem;

namespace {

fs::path resources() { return fs::path(VELMORA_BUILD_DIR) / "Resources"; }

struct SoundCase {
    const char* name;
    bool music;
};

const SoundCase kSounds[] = {
    {"landing1.mp3", false}, {"takeoff1.mp3", false}, {"crash.mp3", false}, {"beep.caf", false},
    {"bgmusic.caf", true},   {"theme1.caf", true},    {"theme2.caf", true}, {"theme3.caf", true},
    {"theme4.caf", true},    {"theme5.caf", true},    {"theme6.caf", true},
};

// The largest step between neighbouring samples of one channel.
int largestStep(const platform::audio::DecodedSound& s, unsigned channel) {
    int largest = 0;
    for (int64_t i = 1; i < s.frames(); ++i) {
        int a = s.samples[(i - 1) * s.channels + channel];
        int b = s.samples[i * s.channels + channel];
        largest = std::max(largest, std::abs(b - a));
    }
    return largest;
}

}  // namespace

TEST(AssetsSounds, EverySoundDecodesAndMusicLoopsCleanly) {
    if (!fs::exists(resources() / "bgmusic.caf")) GTEST_SKIP() << "Resources not built at " << resources();
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.name);
        platform::audio::DecodedSound sound;
        std::string error;
        ASSERT_TRUE(platform::audio::decodeSoundFile((resources() / c.name).string(), sound, &error)) << error;
        EXPECT_GT(sound.frames(), 1000);
        EXPECT_TRUE(sound.channels == 1 || sound.channels == 2);
        EXPECT_GT(sound.sampleRate, 8000.0);

        // Never clipping: the loudest sample stays below full scale.
        int peak = 0;
        for (int16_t v : sound.samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_LT(peak, 32767);

        if (c.music) {
            // Wrapping from the last frame to the first is no larger a jump than
            // the track makes between neighbouring samples anyway.
            for (unsigned ch = 0; ch < sound.channels; ++ch) {
                int first = sound.samples[ch];
                int last = sound.samples[(sound.frames() - 1) * sound.channels + ch];
                EXPECT_LE(std::abs(first - last), largestStep(sound, ch)) << "channel " << ch;
            }
        }
    }
}
