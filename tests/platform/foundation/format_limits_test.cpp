#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/foundation/Format.h"

using namespace std::string_literals;

// Formats that code never writes on purpose but that must not misbehave: a
// NUL inside the format, fields wide enough to ask for gigabytes, negative
// '*' precisions and numbers that do not fit the conversion.
TEST(FormatTest, WildFormatsStayBoundedAndDefined) {
    struct Case {
        std::string got, want;
    } cases[] = {
        // A NUL is not a flag or a length modifier: the conversion stays as text.
        {ns::format("a%\0d|"s, 5), "a%\0d|"s},
        {ns::format("%l\0d"s, 5), "%l\0"s "d"},
        {ns::format("%.*f", -3, 1.5), "1.500000"},  // negative precision: none
        {ns::format("%-*d|", 3, 7), "7  |"},
        {ns::format("%*d|", -3, 7), "7  |"},  // negative width: left-justified
        {ns::format("%d", std::nan("")), "0"},
        {ns::format("%d", 1e300), "9223372036854775807"},
        {ns::format("%d", -1e300), "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

    EXPECT_EQ(ns::format("%999999999d", 1).size(), 4096u);
    EXPECT_EQ(ns::format("%*d", std::numeric_limits<int>::max(), 1).size(), 4096u);
    EXPECT_EQ(ns::format("%.99999999f", 1.0).size(), 4098u);  // "1." and 4096 digits
}
