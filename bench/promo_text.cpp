// The cross-promotion text core's costs, each beside its baseline in one run:
//  - a search answered from the regular-expression cache against the same
//    search after the cache forgot the text (the ratio shows the cache);
//  - a template loop over a context holding a 4 MiB string against the same
//    loop over a small context (a ratio near 1 shows that copying values into
//    loops, conditions and the renderer's own copy costs nothing per byte).
#include <benchmark/benchmark.h>

#include <string>

#include "promo/PTTemplating.h"
#include "promo/RegexKitLite.h"

namespace {

const RKLText& page() {
    static const RKLText text(std::string(2000, 'x') + " [% for item in items %] [[ item.name | escape ]] [% /for %]");
    return text;
}

const RKLText kPattern("(\\[%)(?:\\s+)?(.*?)(?:\\s+)?%\\]");

void BM_RegexSearchFromCache(benchmark::State& state) {
    RegexKitLite::clearStringCache();
    for (auto _ : state) benchmark::DoNotOptimize(RegexKitLite::rangeOfRegex(kPattern, page(), 2));
}
BENCHMARK(BM_RegexSearchFromCache);

void BM_RegexSearchBaselineAfterClear(benchmark::State& state) {
    for (auto _ : state) {
        RegexKitLite::clearStringCache();
        benchmark::DoNotOptimize(RegexKitLite::rangeOfRegex(kPattern, page(), 2));
    }
}
BENCHMARK(BM_RegexSearchBaselineAfterClear);

void renderLoop(benchmark::State& state, std::size_t payload) {
    PTArray items;
    for (int i = 0; i < 20; ++i) items.push_back(PTDictionary{{"name", "game " + std::to_string(i)}});
    const PTDictionary context{{"items", items}, {"payload", std::string(payload, 'p')}, {"flag", 1}};
    const std::string templateText =
        "[% for item in items %][% if payload %][% if flag > 0 %][[ item.name | escape ]] [% /if %][% /if %][% /for %]";
    for (auto _ : state) benchmark::DoNotOptimize(PTTemplating::renderTemplate(templateText, context));
}

void BM_RenderLoopWith4MiBContext(benchmark::State& state) { renderLoop(state, 4 << 20); }
BENCHMARK(BM_RenderLoopWith4MiBContext);

void BM_RenderLoopBaselineSmallContext(benchmark::State& state) { renderLoop(state, 16); }
BENCHMARK(BM_RenderLoopBaselineSmallContext);

}  // namespace
