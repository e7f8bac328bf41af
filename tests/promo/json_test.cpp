#include <gtest/gtest.h>
#include "promo/PTJson.h"
TEST(PromoJson, Smoke) { EXPECT_TRUE(PTJsonUtil::decode("[1]")); }
