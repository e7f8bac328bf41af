// Feeds arbitrary bytes to the audio-file stand-in: open from memory, decode
// whole (as effects are), and stream in small reads with a seek (as music is).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/AudioFile.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    std::string error;
    if (auto file = platform::audio::AudioFile::openMemory(data, size, &error)) {
        platform::audio::DecodedSound sound;
        if (platform::audio::decodeSound(*file, sound, &error)) {
            if (sound.samples.size() != size_t(sound.frames()) * sound.channels) __builtin_trap();
        }
    }
    if (auto file = platform::audio::AudioFile::openMemory(data, size, &error)) {
        std::vector<int16_t> block(size_t(256) * file->format().channels);
        for (int i = 0; i < 64 && file->readFrames(block.data(), 256) > 0; ++i) {
        }
        if (file->seek(0)) file->readFrames(block.data(), 256);
    }
    return 0;
}
