// Small generated sound files for the audio tests (written with libsndfile).
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace audiotest {

// Channel c carries a sine of 220 x (c + 1) Hz at `amplitude` (0..1).
inline std::vector<float> tone(int channels, int rate, long frames, float amplitude) {
    // Interleaved layout: frame i's sample for channel c sits at i x channels + c, so 2 channels
    // and 100 frames give 200 floats; zero frames give an empty vector.
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * size_t(channels) + size_t(c)] =
                amplitude * float(std::sin(2.0 * M_PI * 220.0 * (c + 1) * double(i) / rate));
    return samples;
}

// Writes interleaved float samples in `format`; false when libsndfile refuses.
inline bool writeSound(std::filesystem::path const& path, int format, int channels, int rate,
                       std::vector<float> const& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // The check runs before sf_open, so a format, channel count and rate that libsndfile cannot
    // combine is refused without creating the file.
    if (!sf_format_check(&info)) return false;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf) return false;
    // Only whole frames are written, so a tail shorter than one frame is dropped; an empty vector
    // writes zero frames, which equals the count asked for and so reports success.
    sf_count_t frames = sf_count_t(samples.size() / size_t(channels));
    bool ok = sf_writef_float(sf, samples.data(), frames) == frames;
    sf_close(sf);
    return ok;
}

inline bool writeTone(std::filesystem::path const& path, int format, int channels, int rate, double seconds,
                      float amplitude = 0.5f) {
    // seconds x rate is truncated to whole frames: 0.5 s at 8000 Hz gives 4000 frames.
    return writeSound(path, format, channels, rate, tone(channels, rate, long(seconds * rate), amplitude));
}

constexpr int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int CAF16 = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
constexpr int MP3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// Writes nothing; tests call it to skip a format, such as MP3, that the libsndfile in use cannot
// write.
inline bool canWrite(int format, int channels = 1, int rate = 44100) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    return sf_format_check(&info) != 0;
}

}  // namespace audiotest
