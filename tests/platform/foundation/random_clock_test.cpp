/*
 * Tests the two random streams, `random()` and `rand()`, and the process clocks, each backed by a
 * replaceable source. A `ScopedRandomSource` or `ScopedClock` installs a source for its lifetime
 * and restores the previous one when it ends, so tests nest overrides without leaking state.
 * Sources are either the additive generator, which matches the C library's `random()`, or a script
 * that repeats fixed values. Launch seeding reads the wall clock, and fake clocks move only when
 * advanced.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Random.h"

namespace {

// Returns `n` successive values from the `random()` stream, so whole sequences can be compared.
std::vector<long> draw(int n) {
    std::vector<long> v;
    for (int i = 0; i < n; ++i) v.push_back(ns::random());
    return v;
}

}  // namespace

TEST(RandomTest, SeededGeneratorMatchesTheCLibrary) {
    // The default generator is the C library's random(); with the same seed
    // it yields the same numbers (glibc).
    for (unsigned seed : {1u, 0u, 42u, 0x80000005u, UINT_MAX}) {
        // The seeds include 0 and `UINT_MAX`; each runs 200 draws against the C library, and every
        // value must fit in 31 bits.
        ns::AdditiveRandom gen(seed);
        ::srandom(seed);
        for (int i = 0; i < 200; ++i) {
            std::uint32_t mine = gen.next();
            ASSERT_EQ(static_cast<long>(mine), ::random()) << "seed " << seed << " draw " << i;
            ASSERT_LE(mine, 0x7FFFFFFFu);
        }
    }
}

TEST(RandomTest, StreamsAreIndependentAndRepeatable) {
    // Fresh generators on both streams keep earlier tests' draws from shifting these sequences.
    ns::ScopedRandomSource r(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>());
    ns::ScopedRandomSource c(ns::RandomStream::Rand, std::make_shared<ns::AdditiveRandom>());

    // rand() is never seeded by the program: it runs as if seeded with 1.
    int firstRand = ns::rand();
    ns::srand(1);
    EXPECT_EQ(ns::rand(), firstRand);

    ns::srandom(2024);
    std::vector<long> a = draw(20);
    ns::srandom(2024);
    int between = ns::rand();  // drawing from rand() does not move random()
    std::vector<long> b = draw(20);
    EXPECT_EQ(a, b);
    for (long v : a) EXPECT_TRUE(v >= 0 && v <= 0x7FFFFFFFL);
    EXPECT_TRUE(between >= 0 && between <= RAND_MAX);

    ns::srandom(2025);
    EXPECT_NE(draw(20), a);
}

TEST(RandomTest, ScriptedSourceIsReducedToEachStreamsRange) {
    // For `random()` the values are reduced to 31 bits: 5 stays 5, `0xFFFFFFFF` gives `0x7FFFFFFF`
    // and `0x80000000` gives 0, as keeping the low 31 bits would.
    auto script = std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>{5, 0xFFFFFFFFu, 0x80000000u});
    {
        ns::ScopedRandomSource r(ns::RandomStream::Random, script);
        EXPECT_EQ(ns::random(), 5);
        EXPECT_EQ(ns::random(), 0x7FFFFFFFL);
        EXPECT_EQ(ns::random(), 0);
        EXPECT_EQ(ns::random(), 5);  // starts over
        ns::srandom(99);             // seeding rewinds a script
        EXPECT_EQ(ns::random(), 5);
        // The count runs across the rewind: four draws before seeding plus one after.
        EXPECT_EQ(script->drawn(), 5u);
    }
    ns::ScopedRandomSource c(ns::RandomStream::Rand, std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>{7}));
    EXPECT_EQ(ns::rand(), 7);
    // A one-value script repeats 7, so 7 % 30 + 5 gives 12.
    EXPECT_EQ(ns::rand() % 30 + 5, 12);  // the way game code draws its waits
}

TEST(RandomTest, ScopedSourceRestoresThePreviousOne) {
    auto outer = std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>{1});
    ns::ScopedRandomSource a(ns::RandomStream::Random, outer);
    {
        ns::ScopedRandomSource b(ns::RandomStream::Random, std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>{2}));
        EXPECT_EQ(ns::random(), 2);
    }
    EXPECT_EQ(ns::random(), 1);
}

TEST(RandomTest, LaunchSeedComesFromTheWallClock) {
    auto wall = std::make_shared<ns::FakeClock>(1.7e9 + 0.25);
    ns::ScopedClock clock(ns::ClockKind::Wall, wall);
    ns::ScopedRandomSource r(ns::RandomStream::Random, std::make_shared<ns::AdditiveRandom>());

    unsigned seed = ns::seedRandomFromClock();
    std::vector<long> first = draw(5);
    EXPECT_EQ(ns::seedRandomFromClock(), seed);  // same clock reading, same seed
    EXPECT_EQ(draw(5), first);
    ns::AdditiveRandom expected(seed);
    // Seeding also reseeds the `random()` stream, so its first draw equals a generator built from
    // the returned seed.
    EXPECT_EQ(first.front(), static_cast<long>(expected.next()));

    wall->advance(1.0);
    // Advancing the clock by one whole second yields a different seed.
    EXPECT_NE(ns::seedRandomFromClock(), seed);
}

TEST(ClockTest, FakeClocksReplaceAndRestoreTheProcessClocks) {
    double realBefore = ns::monotonicNow();
    {
        auto mono = std::make_shared<ns::FakeClock>(10.0);
        // `absoluteTimeNow()` is wall time minus `kAbsoluteTimeIntervalSince1970`, so this wall
        // reading gives an absolute time of 5.
        auto wall = std::make_shared<ns::FakeClock>(ns::kAbsoluteTimeIntervalSince1970 + 5.0);
        ns::ScopedClock a(ns::ClockKind::Monotonic, mono);
        ns::ScopedClock b(ns::ClockKind::Wall, wall);
        EXPECT_EQ(ns::monotonicNow(), 10.0);
        mono->advance(0.5);
        EXPECT_EQ(ns::monotonicNow(), 10.5);
        EXPECT_EQ(ns::wallNow(), ns::kAbsoluteTimeIntervalSince1970 + 5.0);
        EXPECT_EQ(ns::absoluteTimeNow(), 5.0);
    }
    // With the fakes gone the real monotonic clock is back, and it must not read earlier than
    // before.
    EXPECT_GE(ns::monotonicNow(), realBefore);
    // 2001-01-01 is long past: the real absolute time is positive.
    EXPECT_GT(ns::absoluteTimeNow(), 7.0e8);
}
