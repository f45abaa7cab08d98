/*
 * Checks two pure text and settings builders of the client's start-up. The logging setup is
 * derived from a filter, the NO_COLOR value, whether output goes to a terminal, and the data root.
 * The version report is a banner, optionally followed by controller lines.
 */
#include "client/shell/logging.hpp"

#include "client/shell/data_root.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::client {
namespace {

TEST(LoggingSetup, ColourOnlyOnATerminalWithoutNoColor) {
    const DataRoot root{.path = "/games/ostwend"};
    // NO_COLOR set to an empty string counts as unset, so colour stays on; a value such as "1"
    // turns it off.
    const struct {
        const char* name;
        std::optional<std::string_view> no_color;
        bool terminal;
        bool colour;
    } cases[] = {
        {"terminal", std::nullopt, true, true},
        {"terminal, NO_COLOR empty", "", true, true},
        {"terminal, NO_COLOR set", "1", true, false},
        {"file", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logging_setup(std::nullopt, c.no_color, c.terminal, root).colour, c.colour);
    }
    const auto setup = logging_setup("debug", std::nullopt, false, root);
    EXPECT_EQ(setup.filter_text, "debug");
    EXPECT_EQ(setup.logs_dir, std::filesystem::path("/games/ostwend/Logs"));
    // A variant adds one more directory below Logs, so root /x with PTR gives /x/Logs/PTR.
    EXPECT_EQ(logging_setup(std::nullopt, std::nullopt, false, DataRoot{.path = "/x", .variant = "PTR"}).logs_dir,
              std::filesystem::path("/x/Logs/PTR"));
}

TEST(VersionReport, BannerThenOneLinePerController) {
    const std::vector<ControllerDescription> pads = {
        {.name = "Pad A", .instance_id = 0, .vendor = 0x054c, .product = 0x0268},
        {.name = "Pad B", .instance_id = 3, .vendor = 0x045e, .product = 0x028e},
    };
    // Lines are joined by newlines with none after the last, so only the bare banner report ends
    // in one.
    EXPECT_EQ(describe_game_controllers({}), "");
    EXPECT_EQ(describe_game_controllers(pads),
              "Pad A (instance 0, vendor 054c, product 0268)\nPad B (instance 3, vendor 045e, product 028e)");
    EXPECT_EQ(version_report(std::nullopt), "Ostwend v0.1.423a (build 53273dd)\n");
    EXPECT_EQ(version_report(std::span<const ControllerDescription>(pads)),
              "Ostwend v0.1.423a (build 53273dd)\nPad A (instance 0, vendor 054c, product 0268)\n"
              "Pad B (instance 3, vendor 045e, product 028e)");
}

}  // namespace
}  // namespace ostwend::client
