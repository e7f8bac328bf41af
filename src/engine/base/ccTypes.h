// Plain records shared across the engine.
#pragma once

#include <cstdint>

#include "platform/coregraphics/CGGeometry.h"

struct ccColor3B {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const ccColor3B&, const ccColor3B&) = default;
};

struct ccColor4B {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const ccColor4B&, const ccColor4B&) = default;
};

// Colour with float channels (0..1 when it comes from a colour; particles
// let it run past while it changes).
struct ccColor4F {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const ccColor4F&, const ccColor4F&) = default;
};

inline constexpr ccColor3B ccWHITE{255, 255, 255};
inline constexpr ccColor3B ccBLACK{0, 0, 0};

// Columns and rows of a grid effect's mesh.
struct ccGridSize {
    int x = 0, y = 0;
    friend bool operator==(const ccGridSize&, const ccGridSize&) = default;
};

struct ccVertex3F {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const ccVertex3F&, const ccVertex3F&) = default;
};

// A quad's corners: bottom-left, bottom-right, top-left, top-right.
struct ccQuad3 {
    ccVertex3F bl, br, tl, tr;
    friend bool operator==(const ccQuad3&, const ccQuad3&) = default;
};

struct ccVertex2F {
    float x = 0, y = 0;
    friend bool operator==(const ccVertex2F&, const ccVertex2F&) = default;
};

struct ccTex2F {
    float u = 0, v = 0;
    friend bool operator==(const ccTex2F&, const ccTex2F&) = default;
};

// An interleaved vertex: position, float colour, texture coordinate (32 bytes).
struct ccV2F_C4F_T2F {
    ccVertex2F vertices;
    ccColor4F colors;
    ccTex2F texCoords;
};

inline ccGridSize ccg(int x, int y) { return ccGridSize{x, y}; }

inline ccColor3B ccc3(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return ccColor3B{r, g, b}; }
inline ccColor4B ccc4(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return ccColor4B{r, g, b, a}; }
inline ccColor4F ccc4F(float r, float g, float b, float a) { return ccColor4F{r, g, b, a}; }
