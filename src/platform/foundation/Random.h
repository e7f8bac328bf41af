// The process's two pseudo-random streams, each behind an injectable source.
//
//   ns::random()  0 .. 2^31-1   seeded by ns::srandom() (the shell seeds it
//                               from the clock at launch: seedRandomFromClock)
//   ns::rand()    0 .. RAND_MAX never seeded by the program; until ns::srand()
//                               it runs as if seeded with 1
//
// The two streams are independent: drawing from one never moves the other.
// The default source is the additive-feedback generator of the C library's
// random() (degree 31), so ns::srandom(s) followed by ns::random() yields the
// same numbers as the C library would. Tests install their own source
// (a seeded generator, or a script of values) with ScopedRandomSource.
//
// All functions may be called from any thread; each stream is locked.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ns {

// A source of 31-bit numbers (0 .. 2^31-1).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::uint32_t next() = 0;
    virtual void seed(unsigned value) = 0;
};

// The C library's random() generator: r[i] = r[i-3] + r[i-31], output >> 1.
class AdditiveRandom final : public RandomSource {
public:
    explicit AdditiveRandom(unsigned seedValue = 1) { seed(seedValue); }
    std::uint32_t next() override;
    void seed(unsigned value) override;

private:
    std::int32_t r_[34]{};
    int front_ = 0;  // index of r[i-3] in the ring of 31
    int rear_ = 0;   // index of r[i-31]
};

// Hands out a fixed list of values in order, starting again at the end.
// seed() rewinds to the first value. Values are reduced to the stream's range
// by the stream, so a script can hold any number.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<std::uint32_t> values) : values_(std::move(values)) {}
    std::uint32_t next() override;
    void seed(unsigned) override { pos_ = 0; }
    std::size_t drawn() const { return drawn_; }

private:
    std::vector<std::uint32_t> values_;
    std::size_t pos_ = 0;
    std::size_t drawn_ = 0;
};

enum class RandomStream { Random, Rand };

long random();                 // 0 .. 2^31-1
void srandom(unsigned seed);
int rand();                    // 0 .. RAND_MAX
void srand(unsigned seed);

// What the shell does at launch: srandom() with a value taken from the wall
// clock (seconds and microseconds mixed). Returns the seed used.
unsigned seedRandomFromClock();

// Installs a source for a stream; nullptr restores the default generator
// (a fresh one, seeded with 1). Returns the previous source.
std::shared_ptr<RandomSource> setRandomSource(RandomStream stream, std::shared_ptr<RandomSource> source);

// Installs a source for the life of the object, then puts the previous back.
class ScopedRandomSource {
public:
    ScopedRandomSource(RandomStream stream, std::shared_ptr<RandomSource> source)
        : stream_(stream), previous_(setRandomSource(stream, std::move(source))) {}
    ~ScopedRandomSource() { setRandomSource(stream_, std::move(previous_)); }
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

private:
    RandomStream stream_;
    std::shared_ptr<RandomSource> previous_;
};

}  // namespace ns
