/*
 * Checks decodeSoundFile and AudioFile against sound files generated on the spot with the
 * AudioTestFiles helpers. A table of WAV, CAF and MP3 cases must decode to 16-bit samples with the
 * written rate and channel count and a tone of the right level. Six channels must be mixed down to
 * stereo. Text, empty, absent and frameless files must fail with an error and no samples. An
 * in-memory CAF must read to its end, report end of file and seek back to give the same frames
 * again. Each test writes into a scratch directory from freshDir named after its case.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "AudioTestFiles.h"
#include "platform/audio/AudioFile.h"
#include "support/ScratchDir.h"

using namespace platform::audio;

namespace {

// One row of the parameterised table; operator<< lets gtest print a failing parameter by its name.
struct FormatCase {
    char const* name;
    int format;
    char const* extension;
    int channels;
    int rate;
    bool exactLength;   // MP3 frames are padded by the encoder
    friend std::ostream& operator<<(std::ostream& os, FormatCase const& c) { return os << c.name; }
};

class AudioFileDecode : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AudioFileDecode, DecodesToSixteenBitWithRateAndChannels) {
    FormatCase const& c = GetParam();
    if (!audiotest::canWrite(c.format, c.channels, c.rate))
        GTEST_SKIP() << "libsndfile cannot write " << c.name << " here";
    auto dir = testsupport::freshDir("audio", std::string("decode_") + c.name);
    auto path = dir / (std::string("tone.") + c.extension);
    // A quarter second of tone, by integer division: 5512 frames at 22050 Hz, 11025 at 44100 Hz.
    long const frames = c.rate / 4;
    ASSERT_TRUE(audiotest::writeSound(path, c.format, c.channels, c.rate, audiotest::tone(c.channels, c.rate, frames, 0.5f)));

    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(decodeSoundFile(path.string(), sound, &error)) << error;
    EXPECT_EQ(sound.sampleRate, c.rate);
    EXPECT_EQ(sound.channels, uint32_t(c.channels));
    EXPECT_EQ(sound.samples.size(), size_t(sound.frames()) * sound.channels);
    if (c.exactLength) {
        EXPECT_EQ(sound.frames(), frames);
        // 0.5 x sin, quantised to 16 bits: sample 10 of channel 0.
        double expected = 0.5 * std::sin(2.0 * M_PI * 220.0 * 10 / c.rate) * 32767.0;
        // Index 10 x channels is frame 10 of channel 0; at 22050 Hz the expected value is 0.5 x
        // sin(2π x 2200 / 22050) x 32767, about 9611, and the tolerance of 2 covers rounding.
        EXPECT_NEAR(sound.samples[10 * size_t(c.channels)], expected, 2.0);
    } else {
        // MP3 lengths are only bounded: at 44100 Hz at least the 11025 frames written and fewer
        // than 11025 extra.
        EXPECT_GE(sound.frames(), frames);
        EXPECT_LT(sound.frames(), frames + c.rate / 4);
    }
    int peak = 0;
    for (int16_t s : sound.samples) peak = std::max(peak, std::abs(int(s)));
    // A 0.5 sine peaks near 16384 in 16 bits; the 12000 to 20000 window allows MP3 coding error
    // and fails on silence or full-scale output.
    EXPECT_GT(peak, 12000);   // a 0.5 sine really came through
    EXPECT_LT(peak, 20000);
}

INSTANTIATE_TEST_SUITE_P(AudioFormats, AudioFileDecode,
                         ::testing::Values(FormatCase{"wav_mono", audiotest::WAV16, "wav", 1, 22050, true},
                                           FormatCase{"wav_stereo", audiotest::WAV16, "wav", 2, 44100, true},
                                           FormatCase{"caf_mono", audiotest::CAF16, "caf", 1, 44100, true},
                                           FormatCase{"caf_stereo", audiotest::CAF16, "caf", 2, 22050, true},
                                           FormatCase{"mp3_mono", audiotest::MP3, "mp3", 1, 44100, false},
                                           FormatCase{"mp3_stereo", audiotest::MP3, "mp3", 2, 44100, false}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(AudioFileDecode, MixesSixChannelsDownToStereo) {
    auto dir = testsupport::freshDir("audio", "mixdown");
    auto path = dir / "six.wav";
    // Constant levels per channel: evens 0.1, 0.2, 0.3 -> left 0.2; odds 0.4, 0.5, 0.6 -> right 0.5.
    std::vector<float> samples;
    for (int i = 0; i < 100; ++i)
        for (float v : {0.1f, 0.4f, 0.2f, 0.5f, 0.3f, 0.6f}) samples.push_back(v);
    ASSERT_TRUE(audiotest::writeSound(path, audiotest::WAV16, 6, 8000, samples));

    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(decodeSoundFile(path.string(), sound, &error)) << error;
    EXPECT_EQ(sound.sourceChannels, 6u);
    ASSERT_EQ(sound.channels, 2u);
    ASSERT_EQ(sound.frames(), 100);
    // Frame 0's left and right, then frame 99's at indices 198 and 199, so the mix holds to the
    // last frame; 0.001 allows for the 16-bit quantisation of the written levels.
    EXPECT_NEAR(sound.samples[0] / 32767.0, 0.2, 0.001);
    EXPECT_NEAR(sound.samples[1] / 32767.0, 0.5, 0.001);
    EXPECT_NEAR(sound.samples[198] / 32767.0, 0.2, 0.001);
    EXPECT_NEAR(sound.samples[199] / 32767.0, 0.5, 0.001);
}

TEST(AudioFileDecode, RefusesWhatIsNotSound) {
    auto dir = testsupport::freshDir("audio", "bad");
    // Text bytes under a .wav name, a zero-length .caf, an MP3 name never created and a WAV with
    // no frames must each fail with a non-empty error and leave samples empty.
    std::ofstream(dir / "text.wav") << "this is not a sound file at all";
    std::ofstream(dir / "empty.caf");
    // Writing zero frames succeeds, giving a well-formed WAV with no sound in it.
    ASSERT_TRUE(audiotest::writeSound(dir / "silent.wav", audiotest::WAV16, 1, 8000, {}));
    for (auto name : {"text.wav", "empty.caf", "missing.mp3", "silent.wav"}) {
        DecodedSound sound;
        std::string error;
        EXPECT_FALSE(decodeSoundFile((dir / name).string(), sound, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_TRUE(sound.samples.empty()) << name;
    }
}

TEST(AudioFileDecode, ReadsAFileHeldInMemoryAndSeeks) {
    auto dir = testsupport::freshDir("audio", "memory");
    auto path = dir / "tone.caf";
    ASSERT_TRUE(audiotest::writeTone(path, audiotest::CAF16, 2, 8000, 0.5));
    std::ifstream in(path, std::ios::binary);
    // The whole file is loaded so that openMemory is exercised without any path.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::string error;
    auto file = AudioFile::openMemory(bytes.data(), bytes.size(), &error);
    ASSERT_TRUE(file) << error;
    // 0.5 s at 8000 Hz is 4000 frames; the buffer of 8000 int16 values holds them at 2 channels.
    EXPECT_EQ(file->format().frames, 4000);
    EXPECT_EQ(file->format().channels, 2u);
    std::vector<int16_t> all(8000), again(20);
    EXPECT_EQ(file->readFrames(all.data(), 4000), 4000);
    // Reading past the end returns 0 frames rather than an error.
    EXPECT_EQ(file->readFrames(all.data(), 10), 0);   // end of file
    ASSERT_TRUE(file->seek(1000));
    file->readFrames(again.data(), 10);
    // Re-read from the start: frame 1000 matches.
    ASSERT_TRUE(file->seek(0));
    file->readFrames(all.data(), 4000);
    // With 2 channels, frame 1000 starts at interleaved index 2000, so these 20 values are the 10
    // stereo frames read after the seek.
    EXPECT_EQ(std::vector<int16_t>(all.begin() + 2000, all.begin() + 2020), again);
}

}  // namespace
