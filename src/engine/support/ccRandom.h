// The engine's random draws: every effect that varies a value (particles)
// takes its numbers from the process random() stream through these, so tests
// seed or script that stream (ns::ScopedRandomSource) and get repeatable runs.
#pragma once

#include "platform/foundation/Random.h"

// One draw in [-1, 1): v * 2^-30 - 1 for the next value v (0 .. 2^31 - 1)
// of ns::random().
inline float ccRandomMinus1To1() { return float(ns::random()) * 0x1p-30f - 1.0f; }
