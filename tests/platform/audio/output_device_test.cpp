// The output device the engines share: one opened ahead on a thread of its
// own is the one the next acquisition gets.
#include <gtest/gtest.h>

#include "platform/audio/OutputDevice.h"

using namespace platform::audio;

namespace {

// The default device is OpenAL Soft's null output here (the tests' main
// chooses it).
TEST(AudioOutputDevice, ADeviceOpenedAheadIsTheOneAcquired) {
    openDefaultDeviceAhead();
    std::string error;
    auto device = acquireDevice(&error);
    ASSERT_TRUE(device) << error;
    EXPECT_FALSE(device->isLoopback());
    EXPECT_EQ(acquireDevice(), device) << "shared while held";
    openDefaultDeviceAhead();  // open already: nothing more is opened
    EXPECT_EQ(acquireDevice(), device);

    // With a provider set nothing is opened ahead; the provider's device is
    // acquired, and the default one once the provider is gone.
    device.reset();
    auto loopback = OutputDevice::openLoopback();
    ASSERT_TRUE(loopback);
    setDeviceProvider([loopback] { return loopback; });
    openDefaultDeviceAhead();
    EXPECT_EQ(acquireDevice(), loopback);
    setDeviceProvider({});
    auto reopened = acquireDevice(&error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_NE(reopened, loopback);
}

}  // namespace
