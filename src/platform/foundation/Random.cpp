/*
 * Implements the two locked random streams and their sources. Each stream holds a shared_ptr
 * source. Draws and seeds take the stream's mutex, and setRandomSource swaps the pointer under
 * that same mutex. random() keeps the low 31 bits of a draw, and rand() reduces a draw modulo
 * RAND_MAX+1.
 */
#include "platform/foundation/Random.h"

#include <mutex>
#include <utility>

#include "platform/foundation/Clock.h"

namespace ns {

void AdditiveRandom::seed(unsigned value) {
    // The C library's initialisation: a Lehmer generator (16807 mod 2^31-1)
    // fills the ring, then 310 outputs are thrown away.
    // The seed is taken as a signed 32-bit word, as there; the products stay
    // within 32 bits.
    std::int32_t word = static_cast<std::int32_t>(value == 0 ? 1u : value);
    r_[0] = word;
    for (int i = 1; i < 31; ++i) {
        // Schrage's method computes 16807*word mod 2^31-1 without overflow, since 16807*127773 +
        // 2836 = 2147483647.
        std::int32_t hi = word / 127773;
        std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r_[i] = word;
    }
    // front starts 3 ahead of rear, which gives the r[i-3] + r[i-31] recurrence over the ring of
    // 31.
    front_ = 3;
    rear_ = 0;
    for (int i = 0; i < 310; ++i) next();
}

std::uint32_t AdditiveRandom::next() {
    // Unsigned arithmetic: the sum wraps modulo 2^32 as the C library's does.
    std::uint32_t sum = static_cast<std::uint32_t>(r_[front_]) + static_cast<std::uint32_t>(r_[rear_]);
    r_[front_] = static_cast<std::int32_t>(sum);
    if (++front_ >= 31) front_ = 0;
    if (++rear_ >= 31) rear_ = 0;
    // Dropping the lowest bit gives a value in 0 .. 2^31-1.
    return sum >> 1;
}

std::uint32_t ScriptedRandom::next() {
    ++drawn_;
    // An empty script yields 0 but still counts the draw in drawn_.
    if (values_.empty()) return 0;
    std::uint32_t v = values_[pos_];
    pos_ = (pos_ + 1) % values_.size();
    return v;
}

namespace {

struct Stream {
    std::mutex mutex;
    std::shared_ptr<RandomSource> source = std::make_shared<AdditiveRandom>(1);

    std::uint32_t draw() {
        std::lock_guard<std::mutex> lock(mutex);
        return source->next();
    }
    void seed(unsigned value) {
        std::lock_guard<std::mutex> lock(mutex);
        source->seed(value);
    }
};

Stream& stream(RandomStream which) {
    // Function-local statics are built on first use, and that construction is thread-safe.
    static Stream randomStream;
    static Stream randStream;
    return which == RandomStream::Random ? randomStream : randStream;
}

}  // namespace

long random() { return static_cast<long>(stream(RandomStream::Random).draw() & 0x7FFFFFFFu); }

void srandom(unsigned seed) { stream(RandomStream::Random).seed(seed); }

int rand() {
    // Where RAND_MAX is 2^31-1, the modulus leaves a draw unchanged; larger scripted values wrap.
    return static_cast<int>(stream(RandomStream::Rand).draw() % (static_cast<std::uint32_t>(RAND_MAX) + 1u));
}

void srand(unsigned seed) { stream(RandomStream::Rand).seed(seed); }

unsigned seedRandomFromClock() {
    double t = wallNow();
    auto whole = static_cast<std::uint64_t>(t);
    auto micros = static_cast<std::uint64_t>((t - static_cast<double>(whole)) * 1e6);
    // The microseconds, shifted left by 11, are XORed into the seconds, so launches within the
    // same second get different seeds.
    auto seed = static_cast<unsigned>(whole ^ (micros << 11) ^ (whole >> 32));
    srandom(seed);
    return seed;
}

std::shared_ptr<RandomSource> setRandomSource(RandomStream which, std::shared_ptr<RandomSource> source) {
    Stream& s = stream(which);
    // The replacement is built before the lock is taken. exchange returns the old source, so a
    // scope can put it back.
    if (!source) source = std::make_shared<AdditiveRandom>(1);
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::exchange(s.source, std::move(source));
}

}  // namespace ns
