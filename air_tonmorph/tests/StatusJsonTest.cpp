// The event text on its own: number formatting and the locale.
#include <gtest/gtest.h>

#include <cmath>
#include <locale>

#include "air_tonmorph/StatusJson.h"

namespace {

using air_tonmorph::StatusJson;

// Whole values lose their decimal point, others keep six significant digits (0.1234567 is written
// 0.123457) and 1e-7 takes exponent form; a null array gives an empty list whatever count comes
// with it.
TEST(StatusJsonTest, ValuesAreWrittenAsADefaultStreamWritesFloats) {
    const float statuses[] = {1.0f, 0.5f, 0.0f, -1.0f, -2.0f};
    EXPECT_EQ(StatusJson(statuses, 5), "{\"status\": [1,0.5,0,-1,-2]}");
    const float fractions[] = {1.0f / 3.0f, 0.1234567f, 1e-7f, 0.999999f};
    EXPECT_EQ(StatusJson(fractions, 4), "{\"status\": [0.333333,0.123457,1e-07,0.999999]}");
    EXPECT_EQ(StatusJson(nullptr, 0), "{\"status\": []}");
    EXPECT_EQ(StatusJson(nullptr, 3), "{\"status\": []}");
}

// A host whose global locale writes decimal commas and groups digits.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\1"; }
};

TEST(StatusJsonTest, TheHostsLocaleDoesNotChangeTheText) {
    // The global locale is restored before the expectation, so a failure cannot leave decimal
    // commas for later tests.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    const float values[] = {0.25f, 1234.0f};
    const std::string text = StatusJson(values, 2);
    std::locale::global(previous);
    EXPECT_EQ(text, "{\"status\": [0.25,1234]}");
}

}  // namespace
