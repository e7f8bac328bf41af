// Engine runtime benchmarks: one scheduler tick with 1,000 per-frame updates
// and 1,000 timers, and one visit of a 2,000-node tree.
//
// No GL context exists here: the GL calls visit() makes (push/pop matrix,
// multiply matrix) go to the GL library's no-context stubs, which do nothing,
// so the numbers measure the engine's own work. The nodes draw nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/actions/CCActionManager.h"
#include "engine/nodes/CCNode.h"
#include "engine/base/CCScheduler.h"
#include "platform/foundation/AutoreleasePool.h"

namespace {

class Counter : public ns::Object {
public:
    bool init() { return true; }
    void update(float dt) { sum += dt; }
    void fire(float dt) { sum += dt; }
    float sum = 0;
};

void BM_SchedulerTick(benchmark::State& state) {
    ns::AutoreleasePool pool;
    CCScheduler* s = CCScheduler::sharedScheduler();
    std::vector<ns::Ref<Counter>> targets;
    for (int i = 0; i < 1000; ++i) {
        targets.push_back(ns::adopt(ns::make<Counter>()));
        s->scheduleUpdateForTarget(targets.back().get(), (i % 3) - 1, false);
    }
    for (int i = 0; i < 1000; ++i) {
        targets.push_back(ns::adopt(ns::make<Counter>()));
        // Half fire every frame, half every second.
        s->scheduleSelector(NS_SEL(Counter::fire), targets.back().get(), (i % 2) ? 1.0f : 0.0f, false);
    }
    for (auto _ : state) s->tick(1.0f / 60);
    benchmark::DoNotOptimize(targets.front()->sum);
    CCScheduler::purgeSharedScheduler();
}
BENCHMARK(BM_SchedulerTick);

class EmptyNode : public CCNode {
public:
    void draw() override {}
};

void BM_NodeVisit2000(benchmark::State& state) {
    ns::AutoreleasePool pool;
    ns::Ref<CCNode> root = ns::adopt(ns::make<EmptyNode>());
    // 40 groups of 49 leaves: 1 + 40 + 1960 ≈ 2,000 nodes, with mixed z-orders.
    for (int g = 0; g < 40; ++g) {
        CCNode* group = CCNode::node<EmptyNode>();
        group->setPosition(CGPointMake(g * 10.0f, g * 5.0f));
        for (int i = 0; i < 49; ++i) {
            CCNode* leaf = CCNode::node<EmptyNode>();
            leaf->setPosition(CGPointMake(i * 2.0f, i * 3.0f));
            leaf->setRotation(i * 7.0f);
            leaf->setScale(1.5f);
            group->addChild(leaf, (i % 5) - 2);
        }
        root->addChild(group, g % 3);
    }
    root->visit();  // warm the cached transforms
    for (auto _ : state) root->visit();
    state.counters["nodes"] = 2001;
}
BENCHMARK(BM_NodeVisit2000);

}  // namespace
