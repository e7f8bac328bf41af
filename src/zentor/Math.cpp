/*
 * Numeric helpers: an exponent-shaped interpolation, and binomial coefficients read from a
 * Pascal's triangle that is kept across calls in a function-local static and grown only as far as
 * each request needs.
 */
#include "zentor/Math.h"

#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace Zentor::Math {

float interpolateExp(float a, float b, float t, float e)
{
    // With e = 2 and t = 0.5 the result lies a quarter of the way from a to b; e = 1 is plain
    // linear interpolation.
    return a + (b - a) * powf(t, e);
}

int binomial(int n, int k)
{
    if (n < 0 || k < 0 || k > n)
        return 0;

    // Rows of Pascal's triangle; row r holds only as many entries as the
    // largest k asked for so far needs.
    static std::vector<std::vector<int>> cache{{1}};

    if (static_cast<std::size_t>(n) < cache.size() && static_cast<std::size_t>(k) < cache[n].size())
        return cache[n][k];

    while (cache.size() < static_cast<std::size_t>(n) + 1)
        cache.push_back({1});

    for (int r = 1; r <= n; ++r) {
        std::vector<int>& row = cache[r];
        // C(n, k) needs only the entries 0 to min(k, r) of each row r above it.
        std::size_t want = static_cast<std::size_t>(std::min(k, r)) + 1;
        if (row.size() >= want)
            continue;
        std::size_t old = row.size();
        row.resize(want, 1);
        std::vector<int> const& above = cache[r - 1];
        for (std::size_t j = old; j < want; ++j) {
            // The resize already filled the new slots with 1, the right value at both edges of a
            // row.
            if (j == 0 || j == static_cast<std::size_t>(r))
                continue;
            long long sum = static_cast<long long>(above[j - 1]) + above[j];
            if (sum > INT_MAX) {
                row.resize(j); // keep the table consistent
                throw std::overflow_error("Binomial coefficient does not fit an int");
            }
            row[j] = static_cast<int>(sum);
        }
    }
    return cache[n][k];
}

} // namespace Zentor::Math
