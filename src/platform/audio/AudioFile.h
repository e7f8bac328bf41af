// Audio-file stand-in on libsndfile: opens a sound file (MP3, CAF, WAV and
// whatever else libsndfile reads) and delivers its frames as interleaved
// signed 16-bit samples. Used whole by the effect decoder and frame by frame
// by the music streamer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

// What a stream of decoded frames looks like.
struct AudioFormat {
    double sampleRate = 0;    // frames per second
    uint32_t channels = 0;    // interleaved channels per frame
    int64_t frames = 0;       // length as the file's header reports it (may be an estimate for MP3)
};

class AudioFile {
public:
    // Opens a file for reading; returns null and puts a reason into *error
    // when the file is missing or not a sound file libsndfile understands.
    static std::unique_ptr<AudioFile> open(std::string const& path, std::string* error);
    // Same for a file held in memory. The bytes are copied.
    static std::unique_ptr<AudioFile> openMemory(void const* data, size_t size, std::string* error);

    ~AudioFile();
    AudioFile(AudioFile const&) = delete;
    AudioFile& operator=(AudioFile const&) = delete;

    AudioFormat const& format() const { return format_; }

    // Reads up to `frames` frames at the current position into `out`
    // (room for frames x channels samples). Returns the frames read, 0 at the
    // end of the file, or -1 on a read error.
    int64_t readFrames(int16_t* out, int64_t frames);
    // Moves the read position to frame `frame`; false when it cannot.
    bool seek(int64_t frame);

    std::string lastError() const;

private:
    struct Memory;
    AudioFile() = default;
    static std::unique_ptr<AudioFile> finishOpen(void* handle, std::unique_ptr<Memory> memory, std::string* error);

    void* handle_ = nullptr;   // SNDFILE*
    std::unique_ptr<Memory> memory_;
    AudioFormat format_;
};

// A whole sound decoded to 16-bit PCM, at most two channels.
struct DecodedSound {
    double sampleRate = 0;
    uint32_t channels = 0;          // 1 or 2
    uint32_t sourceChannels = 0;    // the file's own channel count
    std::vector<int16_t> samples;   // interleaved, frames() x channels
    int64_t frames() const { return channels ? int64_t(samples.size() / channels) : 0; }
};

// The most frames a short sound may hold (ten minutes at 48 kHz); longer
// files are refused rather than decoded into gigabytes.
constexpr int64_t kMaxDecodedFrames = 48000LL * 600;

// Decodes a whole file. Only the frames actually decoded are kept (an MP3's
// header length is an estimate). A file of more than two channels is mixed
// down to stereo: even channels to the left, odd ones to the right.
// Returns false with a reason in *error when the file cannot be opened or
// read, or is empty or too long.
bool decodeSound(AudioFile& file, DecodedSound& out, std::string* error);
bool decodeSoundFile(std::string const& path, DecodedSound& out, std::string* error);

}  // namespace platform::audio
