/*
 * Checks the load-time report: the switch that turns it on, the exact text of its one line, and
 * that a load which gives up early still reports. The switch and the line formatter are called
 * directly with literal input. The profile object is observed through stderr instead, so the
 * capture has to start before the helper runs and be read after it returns, when the profile has
 * gone out of scope.
 */
#include "data/core/load_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <expected>
#include <limits>
#include <regex>

namespace ostwend::data {
namespace {

TEST(LoadProfile, SwitchIsOnOnlyForExactlyOne) {
    EXPECT_TRUE(load_profile_switch("1"));
    // These near misses demand a match of the whole string: a first-character test would accept "1
    // " and a numeric parse would accept "01".
    for (const char* off : {"", "0", "true", "01", " 1", "1 ", "1\n"}) {
        SCOPED_TRACE(off);
        EXPECT_FALSE(load_profile_switch(off));
    }
    EXPECT_FALSE(load_profile_switch(nullptr));
}

TEST(LoadProfile, ReportLineIsCompactJsonInFixedOrder) {
    const std::vector<std::pair<const char*, double>> stages{{"scene-resource", 41.2}, {"collision", 12.0}, {"remaining", 0.8}};
    EXPECT_EQ(load_report_line("town-base", "homebrew_cairnhold", stages, 57.5),
              "OSTWEND_LOAD {\"owner\":\"town-base\",\"resource\":\"homebrew_cairnhold\",\"stages_ms\":[[\"scene-resource\","
              "41.2],[\"collision\",12.0],[\"remaining\",0.8]],\"total_ms\":57.5}\n");
    // The resource puts a quote, a backslash, a newline and a control byte through the escaping,
    // and the empty stage list must still print as [].
    EXPECT_EQ(load_report_line("o", "a\"b\\c\nd\x01", {}, 3.0),
              "OSTWEND_LOAD {\"owner\":\"o\",\"resource\":\"a\\\"b\\\\c\\nd\\u0001\",\"stages_ms\":[],\"total_ms\":3.0}\n");
    // JSON has no infinity, so it becomes null. The sum 0.1 + 0.2 is not the double nearest 0.3,
    // and its last digit must survive printing.
    EXPECT_EQ(load_report_line("o", "r", {{"x", std::numeric_limits<double>::infinity()}}, 0.1 + 0.2),
              "OSTWEND_LOAD {\"owner\":\"o\",\"resource\":\"r\",\"stages_ms\":[[\"x\",null]],\"total_ms\":0.30000000000000004}\n");
}

std::expected<int, std::string> failing_load(bool enabled) {
    LoadProfile profile("scene-resource", "xdttopen0", enabled);
    record_load_stage(profile, "archive");
    record_load_stage(profile, "container");
    return std::unexpected("scene failed");  // the profile still reports on this exit
}

TEST(LoadProfile, AFailedLoadReportsTheStagesItReached) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(failing_load(true).has_value());
    const std::string line = testing::internal::GetCapturedStderr();
    const std::regex shape(
        R"(^OSTWEND_LOAD \{"owner":"scene-resource","resource":"xdttopen0","stages_ms":\[\["archive",([0-9.e+-]+)\],\["container",([0-9.e+-]+)\],\["remaining",([0-9.e+-]+)\]\],"total_ms":([0-9.e+-]+)\}\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    // The "remaining" entry makes the parts add up to the total; the tolerance absorbs rounding in
    // the printed numbers and in this sum.
    const double sum = std::stod(m[1]) + std::stod(m[2]) + std::stod(m[3]);
    EXPECT_NEAR(sum, std::stod(m[4]), 1e-6);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(failing_load(false).has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace ostwend::data
