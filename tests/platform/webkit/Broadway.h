// The private broadway display as a GoogleTest environment: started before
// the first test of the process and stopped after the last. Without it GTK
// finds no display and every test fails in its set-up.
#pragma once

#include <gtest/gtest.h>

#include "BroadwayDaemon.h"

namespace velmora::test {

class BroadwayDisplay : public ::testing::Environment {
public:
    void SetUp() override { daemon_.start(); }
    void TearDown() override { daemon_.stop(); }

private:
    BroadwayDaemon daemon_;
};

}  // namespace velmora::test
