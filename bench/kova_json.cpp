// The JSON reader on a 1 MiB document shaped like an ad server's reply
// (objects of strings, numbers and flags, a few escapes), against a bare
// memchr pass over the same bytes for the quotes and backslashes the reader
// must find. Each iteration runs both; "ratio" is reader / bare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "kova/KJSONDeserializer.h"

namespace {

const std::string& document() {
    static const std::string text = [] {
        std::string s = "{\"ads\":[";
        for (int i = 0; s.size() < (1u << 20) - 400; ++i) {
            if (i) s += ',';
            s += "{\"id\":\"ad-" + std::to_string(i) +
                 "\",\"title\":\"Fly the friendly skies over the harbour and the hills, every day of the week\","
                 "\"url\":\"http:\\/\\/ads.example.com\\/click?id=" +
                 std::to_string(i) +
                 "&src=velmora\",\"w\":320,\"h\":48,\"cpm\":0.75,\"dim\":true,\"note\":\"say \\\"hi\\\"\\n\"}";
        }
        s += "],\"refresh\":30}";
        return s;
    }();
    return text;
}

std::size_t bareScan(const std::string& s) {
    std::size_t count = 0;
    for (char c : {'"', '\\'}) {
        const char* p = s.data();
        const char* end = p + s.size();
        while ((p = static_cast<const char*>(std::memchr(p, c, end - p)))) {
            ++count;
            ++p;
        }
    }
    return count;
}

void BM_ReadOneMiB_vs_BareMemchr(benchmark::State& state) {
    const std::string& text = document();
    KJSONDeserializer reader;
    double read = 0, bare = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto value = reader.deserialize(text);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareScan(text));
        const auto t2 = std::chrono::steady_clock::now();
        if (!value) state.SkipWithError("the document did not read");
        benchmark::DoNotOptimize(value);
        read += std::chrono::duration<double, std::micro>(t1 - t0).count();
        bare += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["read_us"] = read / n;
    state.counters["bare_us"] = bare / n;
    state.counters["ratio"] = bare > 0 ? read / bare : 0;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadOneMiB_vs_BareMemchr)->Unit(benchmark::kMillisecond);

}  // namespace
