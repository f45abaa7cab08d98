// The development modes: each loads the file selection's assets first and then refuses with its own text; a
// load that fails ends with the load's text instead.

#include "client/shell/starting_mode.hpp"

#include "data/disc/release_data.hpp"
#include "support/selector_scene.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

TEST(StartingMode, DevelopmentModesLoadTheSelectorThenRefuse) {
    if (!data::embedded_release().text("selector/QUIL_01.ELF.sha256")) GTEST_SKIP() << "this build embeds no test release";
    const auto archive = support::selector_archive("starting_mode");
    const std::vector<std::uint8_t> program = support::synthetic_quil_01();
    for (const char* name : {"lathrim-class-selection", "lathrim-point-allocation", "lathrim-name-entry"}) {
        SCOPED_TRACE(name);
        const auto mode = build_starting_mode(name, archive, program, data::embedded_release());
        ASSERT_FALSE(mode.has_value());
        EXPECT_EQ(mode.error(), std::string(name) + " comparison is development-only");
    }
    std::vector<std::uint8_t> other = program;
    other.back() ^= 1;
    const auto refused = build_starting_mode("lathrim-name-entry", archive, other, data::embedded_release());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "QUIL_01.ELF: original Lathrim selector identity mismatch");
}

}  // namespace
}  // namespace ostwend::client
