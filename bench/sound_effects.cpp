// Decoding and first play of a one-second effect, and the cached getBuffer
// look-up, on OpenAL Soft's loopback device (no sound card needed).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/audio/OutputDevice.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundEngine.h"

namespace {

std::filesystem::path effectFile(int format, char const* name) {
    auto path = std::filesystem::temp_directory_path() / name;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = format;
    if (!sf_format_check(&info)) return {};
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf) return {};
    sf_writef_float(sf, samples.data(), sf_count_t(samples.size()));
    sf_close(sf);
    return path;
}

std::unique_ptr<Zentor::SoundEngine> loopbackEngine() {
    auto device = platform::audio::OutputDevice::openLoopback(44100);
    if (!device) return nullptr;
    return std::make_unique<Zentor::SoundEngine>([device] { return device; });
}

// Decode + first play: a fresh cache every iteration (disable/enable empties it).
void decodeAndFirstPlay(benchmark::State& state, int format, char const* name) {
    auto path = effectFile(format, name);
    auto engine = loopbackEngine();
    if (path.empty() || !engine) {
        state.SkipWithError("cannot write the file or open a loopback device");
        return;
    }
    for (auto _ : state) {
        auto buffer = engine->getBuffer(path.string());
        engine->play(buffer, 1.0f);
        state.PauseTiming();
        engine->disable();
        engine->enable();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(decodeAndFirstPlay, wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "velmora_bench_effect.wav")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeAndFirstPlay, caf, SF_FORMAT_CAF | SF_FORMAT_PCM_16, "velmora_bench_effect.caf")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeAndFirstPlay, mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "velmora_bench_effect.mp3")
    ->Unit(benchmark::kMillisecond);

// The look-up the game makes on every take-off and landing.
void cachedGetBuffer(benchmark::State& state) {
    auto path = effectFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "velmora_bench_cached.wav");
    auto engine = loopbackEngine();
    if (path.empty() || !engine) {
        state.SkipWithError("cannot write the file or open a loopback device");
        return;
    }
    // A cache of some size: the same file under other spellings of its path.
    std::string const key = path.string();
    std::string other = key;
    for (int i = 0; i < 20; ++i) {
        other.insert(other.rfind('/'), "/.");
        engine->getBuffer(other);
    }
    engine->getBuffer(key);
    for (auto _ : state) benchmark::DoNotOptimize(engine->getBuffer(key));
}
BENCHMARK(cachedGetBuffer);

}  // namespace
