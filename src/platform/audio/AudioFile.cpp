/*
 * Opens a sound from disk, or from a copied memory image, through libsndfile and decodes it into
 * 16-bit samples. open and openMemory both end in finishOpen, which rejects streams without
 * channels or a sample rate and records the rate, channel count and header frame count. The memory
 * image lives inside the AudioFile, so libsndfile's callbacks can use it until the handle closes.
 * decodeSound pulls frames in chunks, keeps mono and stereo as they are and folds more channels
 * into two. It fails on read errors, on more than kMaxDecodedFrames frames, or when no frames come
 * out.
 */
#include "platform/audio/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace platform::audio {

// A file image in memory read through libsndfile's virtual I/O.
struct AudioFile::Memory {
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;

    static sf_count_t length(void* user) { return sf_count_t(static_cast<Memory*>(user)->bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        auto* m = static_cast<Memory*>(user);
        // Seeking past the end is allowed and read then returns 0; only a negative target fails.
        sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : sf_count_t(m->bytes.size());
        sf_count_t target = base + offset;
        if (target < 0) return -1;
        m->position = target;
        return target;
    }
    static sf_count_t read(void* ptr, sf_count_t count, void* user) {
        auto* m = static_cast<Memory*>(user);
        sf_count_t size = sf_count_t(m->bytes.size());
        // At most what remains is copied: a 10-byte image at position 8 asked for 4 bytes gives 2.
        if (count <= 0 || m->position >= size) return 0;
        sf_count_t n = std::min(count, size - m->position);
        std::memcpy(ptr, m->bytes.data() + m->position, size_t(n));
        m->position += n;
        return n;
    }
    // Writes always report 0 bytes, since the image is opened only for reading.
    static sf_count_t write(void const*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* user) { return static_cast<Memory*>(user)->position; }
};

// Takes ownership of handle, which is closed here on rejection or later by the destructor.
std::unique_ptr<AudioFile> AudioFile::finishOpen(void* handle, std::unique_ptr<Memory> memory, std::string* error) {
    if (!handle) return nullptr;
    auto* sf = static_cast<SNDFILE*>(handle);
    SF_INFO info{};
    sf_command(sf, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    if (info.channels <= 0 || info.samplerate <= 0) {
        if (error) *error = "not a playable sound (no channels or no sample rate)";
        sf_close(sf);
        return nullptr;
    }
    std::unique_ptr<AudioFile> file(new AudioFile);
    file->handle_ = handle;
    file->memory_ = std::move(memory);
    file->format_.sampleRate = info.samplerate;
    file->format_.channels = uint32_t(info.channels);
    // An unknown, negative count is stored as 0; decodeSound reads until the decoder stops and
    // does not rely on it.
    file->format_.frames = info.frames < 0 ? 0 : int64_t(info.frames);
    // Integer samples from float files are scaled to the full 16-bit range.
    sf_command(sf, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    return file;
}

std::unique_ptr<AudioFile> AudioFile::open(std::string const& path, std::string* error) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf) {
        // With a null handle, sf_strerror reports why the last open failed.
        if (error) *error = sf_strerror(nullptr);
        return nullptr;
    }
    return finishOpen(sf, nullptr, error);
}

std::unique_ptr<AudioFile> AudioFile::openMemory(void const* data, size_t size, std::string* error) {
    auto memory = std::make_unique<Memory>();
    auto const* bytes = static_cast<unsigned char const*>(data);
    // The bytes are copied, so the caller's buffer may go away once this returns.
    memory->bytes.assign(bytes, bytes + size);
    SF_VIRTUAL_IO io{&Memory::length, &Memory::seek, &Memory::read, &Memory::write, &Memory::tell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, memory.get());
    if (!sf) {
        if (error) *error = sf_strerror(nullptr);
        return nullptr;
    }
    return finishOpen(sf, std::move(memory), error);
}

AudioFile::~AudioFile() {
    // The destructor body runs before memory_ is destroyed, so the image still exists while
    // libsndfile closes the handle.
    if (handle_) sf_close(static_cast<SNDFILE*>(handle_));
}

int64_t AudioFile::readFrames(int16_t* out, int64_t frames) {
    if (frames <= 0) return 0;
    auto* sf = static_cast<SNDFILE*>(handle_);
    sf_count_t n = sf_readf_short(sf, out, frames);
    if (n < 0) return -1;
    // Zero frames means end of data unless libsndfile records an error. That case becomes -1, so
    // decodeSound can tell a failure from the end.
    if (n == 0 && sf_error(sf) != SF_ERR_NO_ERROR) return -1;
    return int64_t(n);
}

bool AudioFile::seek(int64_t frame) {
    // True only when the position reached equals the one asked for.
    return sf_seek(static_cast<SNDFILE*>(handle_), frame, SEEK_SET) == frame;
}

std::string AudioFile::lastError() const { return sf_strerror(static_cast<SNDFILE*>(handle_)); }

bool decodeSound(AudioFile& file, DecodedSound& out, std::string* error) {
    AudioFormat const& f = file.format();
    uint32_t const inChannels = f.channels;
    // One channel stays 1, two stay 2, and six become 2.
    uint32_t const outChannels = inChannels < 2 ? 1 : 2;
    out = DecodedSound{};
    out.sampleRate = f.sampleRate;
    out.sourceChannels = inChannels;
    out.channels = outChannels;

    // Read in chunks until the decoder stops: the header's frame count is
    // only a hint (MP3 reports an estimate), and only decoded frames count.
    constexpr int64_t kChunk = 16384;
    // The buffer holds interleaved frames at the source channel count, because frames are read
    // before any mix-down.
    std::vector<int16_t> chunk(size_t(kChunk) * inChannels);
    int64_t total = 0;
    for (;;) {
        int64_t n = file.readFrames(chunk.data(), kChunk);
        if (n < 0) {
            if (error) *error = "read error: " + file.lastError();
            out.samples.clear();
            return false;
        }
        if (n == 0) break;
        // The limit is checked before appending, so the output never grows past kMaxDecodedFrames.
        if (total + n > kMaxDecodedFrames) {
            if (error) *error = "sound is too long";
            out.samples.clear();
            return false;
        }
        total += n;
        if (inChannels <= 2) {
            out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + n * inChannels);
        } else {
            // Mix down: even channels to the left, odd channels to the right.
            uint32_t const evens = (inChannels + 1) / 2, odds = inChannels / 2;
            for (int64_t i = 0; i < n; ++i) {
                int16_t const* frame = chunk.data() + i * inChannels;
                int32_t left = 0, right = 0;
                for (uint32_t c = 0; c < inChannels; ++c) (c % 2 ? right : left) += frame[c];
                out.samples.push_back(int16_t(left / int32_t(evens)));
                out.samples.push_back(int16_t(right / int32_t(odds)));
            }
        }
    }
    // A stream that decodes no frames fails and leaves samples empty.
    if (total == 0) {
        if (error) *error = "no audio frames";
        return false;
    }
    return true;
}

bool decodeSoundFile(std::string const& path, DecodedSound& out, std::string* error) {
    auto file = AudioFile::open(path, error);
    if (!file) return false;
    return decodeSound(*file, out, error);
}

}  // namespace platform::audio
