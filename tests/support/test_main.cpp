// The main of every test program. Tests need no sound card: SDL gets its
// dummy audio driver and OpenAL Soft its null output, unless whoever runs the
// tests chose others.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
