// Laying out and drawing text of growing length into a grey bitmap: a label
// of a few words, and long texts (a hostile alias or message) in a narrow and
// in an unlimited line. The cost must grow with the length, not its square.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/coregraphics/CGText.h"

namespace {

std::string words(int64_t length) {
    std::string s;
    for (int64_t i = 0; i < length; ++i) s += (i % 6 == 5) ? ' ' : char('a' + i % 26);
    return s;
}

void drawText(benchmark::State& state, float width) {
    auto font = cg::Font::named("Helvetica", 14);
    if (!font) {
        state.SkipWithError("no font");
        return;
    }
    const std::string text = words(state.range(0));
    cg::GrayBitmap bitmap(256, 64);
    for (auto _ : state) {
        cg::TextSize size = font->drawInRect(bitmap, cg::TextRect{0, 0, width, 64}, text);
        benchmark::DoNotOptimize(size);
    }
    state.SetComplexityN(state.range(0));
}

void BM_DrawTextNarrow(benchmark::State& state) { drawText(state, 240); }
void BM_DrawTextUnlimited(benchmark::State& state) { drawText(state, 0); }
void BM_DrawTextWideRect(benchmark::State& state) { drawText(state, 1.0e6f); }

}  // namespace

BENCHMARK(BM_DrawTextNarrow)->RangeMultiplier(8)->Range(16, 32768)->Complexity();
BENCHMARK(BM_DrawTextUnlimited)->RangeMultiplier(8)->Range(16, 32768)->Complexity();
BENCHMARK(BM_DrawTextWideRect)->RangeMultiplier(8)->Range(16, 32768)->Complexity();
