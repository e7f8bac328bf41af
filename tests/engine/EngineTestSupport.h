// Shared helpers of the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/CCActionManager.h"
#include "engine/base/CCScheduler.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

// Expects `stmt` to fail the engine assertion with exactly `text`.
#define EXPECT_CC_ASSERT(stmt, text)                                    \
    do {                                                                \
        ns::LogCapture quiet_;                                          \
        try {                                                           \
            stmt;                                                       \
            ADD_FAILURE() << "no assertion: " #stmt;                    \
        } catch (const ns::AssertionError& e) {                         \
            EXPECT_STREQ(e.what(), text);                               \
        }                                                               \
    } while (0)

// Expects `stmt` to throw the named ns::Exception with the reason.
#define EXPECT_NS_EXCEPTION(stmt, exName, exReason)                     \
    do {                                                                \
        try {                                                           \
            stmt;                                                       \
            ADD_FAILURE() << "no exception: " #stmt;                    \
        } catch (const ns::Exception& e) {                              \
            EXPECT_EQ(e.name(), exName);                                \
            EXPECT_EQ(e.reason(), exReason);                            \
        }                                                               \
    } while (0)

// Each test starts with a fresh scheduler and action manager and its own
// autorelease pool, and ends by purging them (so leaks show up).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { pool_ = std::make_unique<ns::AutoreleasePool>(); }
    void TearDown() override {
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
        pool_.reset();
    }
    std::unique_ptr<ns::AutoreleasePool> pool_;
};
