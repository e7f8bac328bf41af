#include "zentor/vg/BezierCurve.h"
#include "zentor/vg/Bernstein.h"

#include "zentor/Math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Zentor::VG {

namespace {
constexpr float STEP = 0.0078125f; // 1/128, exact in binary

// The 129 samples of a curve at t = k/128 (k * 1/128 is exact in binary)
// into xs, ys and the 128 chords between them. The samples are taken in one
// pass of their own, which the compiler can run several at a time, then the
// chords between them.
[[gnu::always_inline]] inline void sampleChordsOf(Point2D const* P, std::size_t count, float* xs, float* ys,
                                                  float* chords)
{
    auto sample = [&](auto degreeCount) {
        for (int k = 0; k <= BezierCurve::TABLE_SIZE; ++k) {
            Point2D p = bernstein(P, degreeCount, static_cast<float>(k) * STEP);
            xs[k] = p.x;
            ys[k] = p.y;
        }
    };
    // The degrees the path data makes get loops of their own.
    if (count == 4)
        sample(std::integral_constant<std::size_t, 4>());
    else if (count == 3)
        sample(std::integral_constant<std::size_t, 3>());
    else
        sample(count);

    for (int i = 0; i < BezierCurve::TABLE_SIZE; ++i) {
        float dx = xs[i + 1] - xs[i], dy = ys[i + 1] - ys[i];
        chords[i] = std::sqrt(dx * dx + dy * dy);
    }
}

// The same loops built for AVX2 and for x86-64-v4 (AVX-512: eight or sixteen
// samples per instruction instead of four, the same operations on each).
// The processor is asked once, on first use, in plain code: the loader's
// own choice (an ifunc resolver) runs before any sanitizer's runtime is
// ready, and ThreadSanitizer's crashes there.
using SampleChords = void (*)(Point2D const*, std::size_t, float*, float*, float*);

void sampleChordsPlain(Point2D const* P, std::size_t count, float* xs, float* ys, float* chords)
{
    sampleChordsOf(P, count, xs, ys, chords);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void sampleChordsAVX2(Point2D const* P, std::size_t count, float* xs, float* ys, float* chords)
{
    sampleChordsOf(P, count, xs, ys, chords);
}

[[gnu::target("arch=x86-64-v4")]] void sampleChordsV4(Point2D const* P, std::size_t count, float* xs, float* ys,
                                                      float* chords)
{
    sampleChordsOf(P, count, xs, ys, chords);
}
#endif

SampleChords chooseSampleChords()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
#if defined(__clang__)
    // Clang before 15 knows no level names here: the level's AVX-512 parts
    // and what the loop's code uses of the levels below it.
    bool const v4 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                    __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
                    __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") &&
                    __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
#else
    bool const v4 = __builtin_cpu_supports("x86-64-v4");
#endif
    if (v4)
        return sampleChordsV4;
    if (__builtin_cpu_supports("avx2"))
        return sampleChordsAVX2;
#endif
    return sampleChordsPlain;
}
} // namespace

BezierCurve::BezierCurve(Point2D const& p0, Point2D const& p1, Point2D const& p2)
{
    // The tables of the shorter prefixes would be thrown away at once: only
    // the full curve's are computed.
    controlPoints = {p0, p1, p2};
    updateLengthAndBounds();
}

BezierCurve::BezierCurve(Point2D const& p0, Point2D const& p1, Point2D const& p2, Point2D const& p3)
{
    controlPoints = {p0, p1, p2, p3};
    updateLengthAndBounds();
}

BezierCurve::BezierCurve(Unfinished, Point2D const& p0, Point2D const& p1, Point2D const& p2)
{
    controlPoints = {p0, p1, p2};
}

BezierCurve::BezierCurve(Unfinished, Point2D const& p0, Point2D const& p1, Point2D const& p2, Point2D const& p3)
{
    controlPoints = {p0, p1, p2, p3};
}

void BezierCurve::addControlPoint(Point2D const& p)
{
    controlPoints.push_back(p);
    updateLengthAndBounds();
}


Point2D BezierCurve::evaluate(float t) const
{
    return bernstein(controlPoints.data(), controlPoints.size(), t);
}

Vector2D BezierCurve::getDerivative(float t) const
{
    int n = static_cast<int>(controlPoints.size()) - 1;
    float x = 0.0f, y = 0.0f;
    for (int i = 0; i <= n; ++i) {
        float term = 0.0f;
        if (i < n)
            term += -static_cast<float>(n - i) * Math::pow(1.0f - t, static_cast<unsigned long>(n - i - 1)) *
                    Math::pow(t, static_cast<unsigned long>(i));
        if (i > 0)
            term += static_cast<float>(i) * Math::pow(1.0f - t, static_cast<unsigned long>(n - i)) *
                    Math::pow(t, static_cast<unsigned long>(i - 1));
        float w = static_cast<float>(Math::binomial(n, i)) * term;
        x += w * controlPoints[i].x;
        y += w * controlPoints[i].y;
    }
    return Vector2D(x, y);
}

Vector2D BezierCurve::getTangent(float t) const
{
    Vector2D d = getDerivative(t);
    d.normalize();
    return d;
}

Vector2D BezierCurve::getNormal(float t) const
{
    Vector2D tangent = getTangent(t);
    return Vector2D(-tangent.y, tangent.x);
}

void BezierCurve::updateLengthAndBounds()
{
    BezierCurve* self = this;
    completeTables(&self, 1);
}

void BezierCurve::sampleChords(float* xs, float* ys)
{
    lengthTable.resize(TABLE_SIZE);
    static SampleChords const sampler = chooseSampleChords();
    sampler(controlPoints.data(), controlPoints.size(), xs, ys, lengthTable.data());
}

void BezierCurve::completeTables(BezierCurve* const* curves, std::size_t count)
{
    // Each length is the sum of the curve's chords in order, from 0; four
    // such sums (chains of additions that each wait for the one before)
    // run side by side. The bounds are the union of the samples.
    constexpr std::size_t GROUP = 4;
    float xs[GROUP][TABLE_SIZE + 1], ys[GROUP][TABLE_SIZE + 1];
    for (std::size_t first = 0; first < count; first += GROUP) {
        std::size_t n = std::min(GROUP, count - first);
        BezierCurve* const* group = curves + first;
        for (std::size_t j = 0; j < n; ++j)
            group[j]->sampleChords(xs[j], ys[j]);
        float sums[GROUP] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (n == GROUP) {
            float const* c0 = group[0]->lengthTable.data();
            float const* c1 = group[1]->lengthTable.data();
            float const* c2 = group[2]->lengthTable.data();
            float const* c3 = group[3]->lengthTable.data();
            for (int i = 0; i < TABLE_SIZE; ++i) {
                sums[0] += c0[i];
                sums[1] += c1[i];
                sums[2] += c2[i];
                sums[3] += c3[i];
            }
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                float const* chords = group[j]->lengthTable.data();
                for (int i = 0; i < TABLE_SIZE; ++i)
                    sums[j] += chords[i];
            }
        }
        for (std::size_t j = 0; j < n; ++j) {
            group[j]->length = sums[j];
            group[j]->bounds = samplesBounds(xs[j], ys[j], std::isfinite(sums[j]));
        }
    }
}

Bounds2D BezierCurve::samplesBounds(float const* xs, float const* ys, bool finite)
{
    // Bounds2D's += of one sample after another keeps, of equal values, the
    // one met first. Four lanes (samples k, k+4, ...) taken in lane order
    // give the same bits when no sample is NaN (a finite length says so:
    // every sample went into a chord) and the extreme is not zero (the only
    // equal values that differ in their bits are +0 and -0).
    using Lanes = float __attribute__((vector_size(4 * sizeof(float))));
    constexpr int LANES = 4;
    static_assert(TABLE_SIZE % LANES == 0);
    if (finite) {
        Lanes minX, minY, x, y;
        std::memcpy(&minX, xs, sizeof minX);
        std::memcpy(&minY, ys, sizeof minY);
        Lanes maxX = minX, maxY = minY;
        for (int k = LANES; k < TABLE_SIZE; k += LANES) {
            std::memcpy(&x, xs + k, sizeof x);
            std::memcpy(&y, ys + k, sizeof y);
            // std::min(m, v) and std::max(m, v), lane by lane.
            minX = x < minX ? x : minX;
            minY = y < minY ? y : minY;
            maxX = maxX < x ? x : maxX;
            maxY = maxY < y ? y : maxY;
        }
        Bounds2D b(minX[0], minY[0], maxX[0], maxY[0]);
        for (int j = 1; j < LANES; ++j) {
            b.minX = std::min(b.minX, minX[j]);
            b.minY = std::min(b.minY, minY[j]);
            b.maxX = std::max(b.maxX, maxX[j]);
            b.maxY = std::max(b.maxY, maxY[j]);
        }
        b.minX = std::min(b.minX, xs[TABLE_SIZE]);
        b.minY = std::min(b.minY, ys[TABLE_SIZE]);
        b.maxX = std::max(b.maxX, xs[TABLE_SIZE]);
        b.maxY = std::max(b.maxY, ys[TABLE_SIZE]);
        if (b.minX != 0.0f && b.minY != 0.0f && b.maxX != 0.0f && b.maxY != 0.0f)
            return b;
    }
    float minX = xs[0], minY = ys[0], maxX = xs[0], maxY = ys[0];
    for (int k = 1; k <= TABLE_SIZE; ++k) {
        minX = std::min(minX, xs[k]);
        minY = std::min(minY, ys[k]);
        maxX = std::max(maxX, xs[k]);
        maxY = std::max(maxY, ys[k]);
    }
    return Bounds2D(minX, minY, maxX, maxY);
}

float BezierCurve::getLength(float a, float b) const
{
    if (lengthTable.empty())
        return 0.0f;
    // Parameters outside [0, 1] count from the start or up to the end; an
    // index of 128 (a parameter of 1) has no fraction and reads no entry.
    a = std::clamp(a, 0.0f, 1.0f);
    b = std::clamp(b, 0.0f, 1.0f);
    if (std::isnan(a) || std::isnan(b) || b < a)
        return 0.0f;
    int i = static_cast<int>(a * TABLE_SIZE);
    int j = static_cast<int>(b * TABLE_SIZE);
    float fa = std::fmod(a, STEP) * TABLE_SIZE;
    float fb = std::fmod(b, STEP) * TABLE_SIZE;
    auto entry = [this](int k) { return k < TABLE_SIZE ? lengthTable[k] : 0.0f; };
    if (i == j)
        return entry(i) * (fb - fa);
    float sum = (1.0f - fa) * entry(i);
    for (int k = i + 1; k < j; ++k)
        sum += lengthTable[k];
    return sum + fb * entry(j);
}

float BezierCurve::getClosest(Point2D const& p) const
{
    float best = FLT_MAX;
    float result = 0.0f;
    float t = 0.0f;
    for (int i = 0; i <= TABLE_SIZE; ++i) {
        Point2D q = evaluate(t);
        float dx = q.x - p.x, dy = q.y - p.y;
        float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            result = t;
        }
        t += STEP;
    }
    return result;
}

} // namespace Zentor::VG
