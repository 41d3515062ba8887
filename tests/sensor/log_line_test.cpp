// The file line of a row, without a window.
#include <gtest/gtest.h>

#include <string>

#include "sensor/log_line.h"

namespace {

// The year is padded to four digits, so 999 becomes 0999, and hour 0 is written as 00.
TEST(LogLine, DateAndTimeHaveTwoDigitsDayFirst) {
    EXPECT_EQ(format_log_date(5, 3, 2017), "05.03.2017");
    EXPECT_EQ(format_log_date(7, 1, 2018), "07.01.2018");
    EXPECT_EQ(format_log_date(31, 12, 999), "31.12.0999");
    EXPECT_EQ(format_log_time(14, 2, 7), "14:02:07");
    EXPECT_EQ(format_log_time(0, 5, 9), "00:05:09");
    EXPECT_EQ(format_log_time(23, 59, 59), "23:59:59");
}

// A text without a point, whether a number, a word or empty, comes back unchanged.
TEST(LogLine, DecimalCommaOnlyForTheFirstPoint) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"23.45", "23,45"}, {"1.234.5", "1,234.5"}, {"21", "21"}, {"", ""},
                 {".", ","},         {"Error", "Error"}};
    for (const Case& c : cases) EXPECT_EQ(with_decimal_comma(c.in), c.out) << c.in;
}

TEST(LogLine, EmptyFieldsStillKeepTheirSeparators) {
    EXPECT_EQ(build_log_line(LogRow{}), ";;;;;");
    // The fourth field keeps the point in 1.5, while the sixth has its point turned into a comma.
    // No separator follows the last field.
    EXPECT_EQ(build_log_line({"12", "a", "b", "1.5", "", "."}), "12;a;b;1.5;;,");
}

}  // namespace
