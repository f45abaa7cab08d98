/*
 * Runs the built client once per version flag and expects exit status 0 with the banner as its
 * whole captured output.
 */
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VersionBanner, BinaryPrintsBannerAndStops) {
    for (const char* flag : {"--version", "-V"}) {
        SCOPED_TRACE(flag);
        const auto run = ostwend::support::run_capture(std::string(OSTWEND_BIN) + " " + flag);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "Ostwend v0.1.423a (build 53273dd)\n");
    }
}

}  // namespace
