/*
 * Checks that the layout of the gate menu is read from the game's offline overlay only when the
 * program matches what is expected. Each case patches a few bytes of a synthetic disc, opens it
 * and runs extract_gate_menu_layout, which returns either the layout or a message naming the first
 * check that failed. The last test calls the underlying code checks directly with addresses
 * outside the overlay.
 */
#include "gen/gate_menu_layout.hpp"

#include "gen/main_program.hpp"
#include "support/ui_release.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

namespace ostwend::gen {
namespace {

using support::SoundDiscFiles;

// The address is the one the program uses in memory, not an offset into the overlay file.
struct OverlayPatch {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

// Words are stored with the low byte first: 0x68FE40 becomes 40 FE 68 00.
std::vector<std::uint8_t> gate_word(std::uint32_t v) { return support::LeWriter{}.u32(v).take(); }

std::expected<GateMenuLayout, std::string> extract_gate_with(const SoundDiscFiles& base, const OverlayPatch& patch) {
    // The default files are shared between tests, so the patch goes into a copy and cannot reach
    // the next case.
    SoundDiscFiles files = base;
    support::patch_program(files.offline_overlay, patch.address, patch.bytes);
    const auto opened = support::open_identified_disc(files, "gen_gate_menu_layout");
    return extract_gate_menu_layout(opened.disc, opened.revision);
}

// Each row holds its source pointer, its ID and its position; the pointers lie 0x10 apart.
const GateMenuLayout ACCEPTED_GATE{
    .rows = {{0x6DAC40, 57, 0}, {0x6DAC50, 58, 1}, {0x6DAC60, 59, 2}, {0x6DAC70, 60, 3}, {0x6DAC80, 61, 4}},
    .element_address = 0x6900C0,
    .data_address = 0x68FE40,
    .display = 6,
    .width = 9,
};

TEST(GateMenuLayout, ReadsTheGateRows) {
    const auto& files = support::default_sound_disc_files();
    const auto opened = support::open_identified_disc(files, "gen_gate_menu_layout_accepted");
    const auto layout = extract_gate_menu_layout(opened.disc, opened.revision);
    ASSERT_TRUE(layout.has_value()) << layout.error();
    EXPECT_EQ(*layout, ACCEPTED_GATE);
    // Only the low bytes of display and width are compared.
    const auto high_bytes = extract_gate_with(files, {0x68FE40, {6, 1, 9, 2}});
    ASSERT_TRUE(high_bytes.has_value()) << high_bytes.error();
    EXPECT_EQ(*high_bytes, ACCEPTED_GATE);
}

TEST(GateMenuLayout, ReportsTheFirstChangedCheck) {
    const auto& files = support::default_sound_disc_files();
    // In the record at 0x68FE40 the number of IDs stands at offset 4 and the IDs follow from
    // offset 6, two bytes each. A count of 6 still lists only the five IDs present. Row sources
    // lie in a table of twelve-byte entries indexed by ID: for 59 that is 0x68FF70 + 708 =
    // 0x690234.
    const struct {
        const char* name;
        OverlayPatch patch;
        std::string message;
    } cases[] = {
        {"first code row", {0x5A2864, gate_word(0x32624000)},
         "Lathrim offline Gate interaction type test at 0x005a2864 is 0x32624000, expected 0x32622000"},
        {"controller row", {0x5D7980, gate_word(0x27BDFEE8)},
         "Lathrim offline New Keyword controller at 0x005d7980 is 0x27bdfee8, expected 0x27bdfee0"},
        {"last code row", {0x5D9288, gate_word(0x2406000A)},
         "Lathrim offline New Keyword status rows at 0x005d9288 is 0x2406000a, expected 0x24060009"},
        {"data pointer", {0x6900C0 + 8, gate_word(0x68FE50)},
         "Lathrim offline Gate data pointer is 0x0068fe50, expected 0x0068fe40"},
        {"display", {0x68FE40, {7}}, "Lathrim offline Gate shape changed: display=7, width=9, ids=[57, 58, 59, 60, 61]"},
        {"ids in another order", {0x68FE46, {58, 0, 57, 0}},
         "Lathrim offline Gate shape changed: display=6, width=9, ids=[58, 57, 59, 60, 61]"},
        {"four ids", {0x68FE44, {4, 0}}, "Lathrim offline Gate shape changed: display=6, width=9, ids=[57, 58, 59, 60]"},
        {"more ids than the record holds", {0x68FE44, {6, 0}},
         "Lathrim offline Gate shape changed: display=6, width=9, ids=[57, 58, 59, 60, 61]"},
        {"row source", {0x68FF70 + 12 * 59, gate_word(0x6DAC64)},
         "Lathrim offline Gate row 2 (ID 59) source pointer is 0x006dac64, expected 0x006dac60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = extract_gate_with(files, c.patch);
        // Must stop the test here, because error() may only be read when there is no layout.
        ASSERT_FALSE(layout.has_value());
        EXPECT_EQ(layout.error(), c.message);
    }
}

TEST(GateMenuLayout, InstructionReadsBelowTheOverlayAreNamed) {
    const auto& files = support::default_sound_disc_files();
    const OfflineOverlayView view{files.offline_overlay};
    // This is the first address past the overlay. A four-byte read at end - 2 starts inside but
    // runs two bytes over, which has to be reported just like an address below the base.
    const std::uint32_t end = OFFLINE_OVERLAY_BASE + static_cast<std::uint32_t>(files.offline_overlay.size());
    const struct {
        CodeCheck check;
        std::string message;
    } cases[] = {
        {{"probe", 0x5375FC, 0}, "Lathrim offline probe address 0x005375fc is below the overlay"},
        {{"probe", end - 2, 0}, fmt::format("Lathrim offline probe at {:#010x} is outside GCMNF.PRG", end - 2)},
    };
    for (const auto& c : cases) {
        const auto checked = run_offline_code_checks(view, std::span{&c.check, 1});
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), c.message);
    }
}

}  // namespace
}  // namespace ostwend::gen
