/*
 * Checks that the menu layout extractor accepts the expected executable, turns it into a fixed
 * evidence record, and names the check that fails when a code word or table entry is altered. The
 * refusal tests patch one place in a copy of the executable and build both disc and revision from
 * it, so the altered file is still accepted by its fingerprint and the content checks decide. The
 * last two tests take the instruction words those checks expect, decode the operands and compare
 * them with the default layouts of the field UI, so the two sets of numbers can't drift apart
 * unnoticed.
 */
#include "gen/menu_layout.hpp"

#include "support/ui_release.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

namespace ostwend::gen {
namespace {

using support::SoundDiscFiles;

// One overwrite in the executable. `address` is a program address, the same one the error messages
// print, and not a file offset.
struct MainPatch {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

// Low byte first, as the executable stores its words: 0x5F8409 becomes 09 84 5F 00.
std::vector<std::uint8_t> word_bytes(std::uint32_t v) { return support::LeWriter{}.u32(v).take(); }

// Works on a copy, because `base` is the shared default set that other tests read. The patch has
// to be applied before the disc is opened, since the revision is derived from the patched files as
// well.
std::expected<UiEvidence, std::string> extract_with(const SoundDiscFiles& base, const MainPatch& patch) {
    SoundDiscFiles files = base;
    support::patch_program(files.main_executable, patch.address, patch.bytes);
    const auto opened = support::open_identified_disc(files, "gen_menu_layout");
    return extract_menu_layout(opened.disc, opened.revision);
}

TEST(MenuLayout, AcceptedDiscGivesTheSameEvidence) {
    const auto& files = support::default_sound_disc_files();
    const auto opened = support::open_identified_disc(files, "gen_menu_layout_accepted");
    const auto evidence = extract_menu_layout(opened.disc, opened.revision);
    ASSERT_TRUE(evidence.has_value()) << evidence.error();
    // 20 bytes of header and ten rows of 8 bytes, one for each root ID.
    ASSERT_EQ(evidence->size(), 100u);
    // After the four letters and a word of 1 come the title address 0x5F8348 and the data address
    // 0x4BB190, then the bytes 7, 9, 10 for display, width and count. The first row follows: ID 4
    // with source 0x5F8370.
    const std::vector<std::uint8_t> head{'L', 'M', 'U', 'I', 1, 0, 0, 0, 0x48, 0x83, 0x5F, 0,
                                         0x90, 0xB1, 0x4B, 0, 7, 9, 10, 0, 4, 0, 0, 0, 0x70, 0x83, 0x5F, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(evidence->begin(), evidence->begin() + 28), head);
    EXPECT_EQ(*evidence, build_ui_evidence());
    // The last row: id 14, source 0x5F8420.
    EXPECT_EQ(std::vector<std::uint8_t>(evidence->end() - 8, evidence->end()),
              (std::vector<std::uint8_t>{14, 0, 0, 0, 0x20, 0x84, 0x5F, 0}));

    // The second four bytes of a colour entry and the words of the none branch are not compared.
    for (const MainPatch& harmless : {MainPatch{0x4A00B0 + 8 * 5 + 4, {1, 2, 3, 4}}, MainPatch{0x17EAB4 + 4, {0x63, 0, 3, 0x24}}}) {
        // Each patch is applied alone to a fresh copy, so neither can hide the effect of the
        // other.
        const auto still = extract_with(files, harmless);
        EXPECT_TRUE(still.has_value()) << still.error();
    }
}

// Every case makes a single change, so the message must come from the check that covers that place
// and must show the altered value.
TEST(MenuLayout, ReportsTheFirstChangedCheck) {
    const auto& files = support::default_sound_disc_files();
    // Several addresses are table steps. The table at 0x4BB3D0 has 12-byte entries indexed by ID:
    // ID 63 is at 12 * 63, although it is root row 5, and + 8 reaches an entry's data pointer. In
    // the record at 0x4BB190 the width is at + 2 and the 16-bit IDs start at + 6, so the bytes 5,
    // 0, 4, 0 swap the first two. A colour entry takes 8 bytes, and + 3 is its alpha. 0x00700000
    // as a branch target lies in no segment, so that case fails on reading and not on comparing.
    const struct {
        const char* name;
        MainPatch patch;
        std::string message;
    } cases[] = {
        {"first display row", {0x230750, word_bytes(0x27BDFD78)},
         "Lathrim menu display prologue at 0x00230750 is 0x27bdfd78, expected 0x27bdfd70"},
        {"last display row", {0x230FA4, word_bytes(0x2442FFE0)},
         "Lathrim map closing alpha step at 0x00230fa4 is 0x2442ffe0, expected 0x2442ffe4"},
        {"sprite colour alpha", {0x4A00B0 + 8 * 3 + 3, {127}},
         "Lathrim sprite colour 3 changed: got [128, 8, 128, 127], expected [128, 8, 128, 128]"},
        {"Card list id", {0x4BB2F8 + 8, {96, 0}}, "Lathrim Card list record changed at 0x004bb2f8"},
        {"Member Address display", {0x4BB328, {8, 0}}, "Lathrim Member Address record changed at 0x004bb328"},
        {"Card packet row", {0x221378, word_bytes(0x240301D2)},
         "Lathrim Card receive dispatch opcode at 0x00221378 is 0x240301d2, expected 0x240301d3"},
        {"Card acknowledgment", {0x22136C, word_bytes(0x240301D5)},
         "Lathrim Card acknowledgment dispatch opcode changed: 0x240301d5"},
        {"Party element", {0x4BB460 + 4, word_bytes(0x5F8409)}, "Lathrim Party element pointers changed"},
        {"Party title", {0x5F8408, {'Q'}}, "Lathrim Party title changed"},
        {"Party list", {0x4BB200 + 10, {71, 0}}, "Lathrim Party list record changed"},
        {"Items page element", {0x4BB3D0 + 12 * 5 + 8, word_bytes(0x4BB234)}, "Lathrim Items page data pointer changed"},
        {"Skills page shape", {0x4BB210 + 2, {15, 0}}, "Lathrim Skills page shape changed"},
        {"page routine row", {0x17EA70, word_bytes(0x2C810010)},
         "Lathrim item icon category bound at 0x0017ea70 is 0x2c810010, expected 0x2c81000f"},
        {"Status layout row", {0x2460A4, word_bytes(0x24050028)},
         "Lathrim Status window x at 0x002460a4 is 0x24050028, expected 0x24050027"},
        {"Equipment layout row", {0x2480A8, word_bytes(0x3C02438B)},
         "Lathrim Parameters owner y 276 at 0x002480a8 is 0x3c02438b, expected 0x3c02438a"},
        {"Equipment detail row", {0x2484C8, word_bytes(0x24050015)},
         "Lathrim Equipment gained skill colour at 0x002484c8 is 0x24050015, expected 0x24050014"},
        {"Items page groups", {0x4BB990 + 8, word_bytes(12)}, "Lathrim Items page groups changed: [-1, 11, 12, -2]"},
        {"item icon", {0x17EABC + 8 * 2 + 4, word_bytes(0x24030009)},
         "Lathrim item icon mapping changed: [0, 3, 5, 9, 7, 1, 9, 12, 11, 13, 14, 15, 17, 17, 8]"},
        {"item icon branch unmapped", {0x5E0320 + 4, word_bytes(0x00700000)},
         "QUIL_00 item icon mapping branch at 0x00700000 is outside a file-backed segment"},
        {"root pointers", {0x4BB3D0 + 8, word_bytes(0x4BB194)},
         "Lathrim root pointers changed: title 0x005f8348, data 0x004bb194"},
        {"root title", {0x5F8348, {'p'}}, "Lathrim root title is no longer the embedded PERSONAL record"},
        {"root shape", {0x4BB190 + 2, {8, 0}}, "Lathrim root shape changed: display=7, width=8, count=10"},
        {"root ids in another order", {0x4BB190 + 6, {5, 0, 4, 0}},
         "Lathrim root IDs changed: [5, 4, 6, 7, 11, 63, 8, 9, 10, 14]"},
        {"root row source", {0x4BB3D0 + 12 * 63, word_bytes(0x5F85C4)},
         "Lathrim root row 5 (ID 63) source pointer is 0x005f85c4, expected 0x005f85c0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto evidence = extract_with(files, c.patch);
        ASSERT_FALSE(evidence.has_value());
        // Full equality also fixes the hexadecimal padding and the list format of the messages.
        EXPECT_EQ(evidence.error(), c.message);
    }
}

}  // namespace
}  // namespace ostwend::gen

#include "fieldui/menu/personal_page.hpp"
#include "gen/menu_layout_checks.hpp"

#include <bit>
#include <map>

namespace ostwend::gen {
namespace {

// Compares expected instruction words with a default-constructed layout; no disc is opened.
// Changing a number on either side alone makes this test fail.
TEST(MenuLayout, TheFieldUisStatusLayoutHoldsTheCheckedValues) {
    // Maps each check's label to its word. The keys are views, so the label text has to outlive
    // the map. A label that occurs twice would keep the later word, and `at` throws for one that
    // is absent, so renaming a label in the checks fails the test.
    std::map<std::string_view, std::uint32_t> words;
    for (const CodeCheck& check : status_page_checks()) words[check.label] = check.word;
    // An immediate load's value, and the float whose upper half a lui loads.
    const auto immediate = [&](std::string_view label) { return static_cast<std::int16_t>(words.at(label) & 0xFFFFu); };
    // A lui word carries the upper 16 bits of its constant in its low half. 0x3C02438A gives
    // 0x438A0000, which is 276.0 as a float; 0x24050027, an immediate load, gives 39 through the
    // lambda above, which also keeps the sign of negative values.
    const auto upper_float = [&](std::string_view label) { return std::bit_cast<float>((words.at(label) & 0xFFFFu) << 16); };
    // Default member values are what is under test here, so nothing may be set on this object.
    const fieldui::StatusLayout layout;
    EXPECT_EQ(layout.window_x, immediate("Status window x"));
    EXPECT_EQ(layout.window_y, immediate("Status window y"));
    EXPECT_EQ(layout.window_width, immediate("Status window width"));
    EXPECT_EQ(layout.window_rows, immediate("Status window height"));
    EXPECT_EQ(layout.vertical_rule.x, immediate("Status vertical rule x"));
    EXPECT_EQ(layout.vertical_rule.y, immediate("Status vertical rule y"));
    EXPECT_EQ(layout.face_panel_x, upper_float("Status face-panel x 39"));
    EXPECT_EQ(layout.face_panel_y, upper_float("Status face-panel y 6"));
    EXPECT_EQ(layout.info_label_x, upper_float("Status identity owner x 40"));
    EXPECT_EQ(layout.first_info_row_y, upper_float("Status identity owner y 86"));
    EXPECT_EQ(layout.equipment_heading_x, immediate("Status Equipment heading x"));
    EXPECT_EQ(layout.equipment_heading_y, immediate("Status Equipment heading y"));
    // The first equipment row takes its y from the cursor's row, so the cursor and the text it
    // points at share one number.
    EXPECT_EQ(layout.first_equipment_row_y, immediate("Status equipped cursor row y 186"));
}

TEST(MenuLayout, TheFieldUisEquipmentLayoutHoldsTheCheckedValues) {
    std::map<std::string_view, std::uint32_t> words;
    for (const CodeCheck& check : equipment_page_checks()) words[check.label] = check.word;
    // Both lists go into one map, so a label must not occur in both with different words; the
    // detail list would win.
    for (const CodeCheck& check : equipment_detail_checks()) words[check.label] = check.word;
    const auto immediate = [&](std::string_view label) { return static_cast<std::int16_t>(words.at(label) & 0xFFFFu); };
    const auto upper_float = [&](std::string_view label) { return std::bit_cast<float>((words.at(label) & 0xFFFFu) << 16); };
    const fieldui::EquipmentLayout layout;
    EXPECT_EQ(layout.window_x, immediate("Equipment window x"));
    EXPECT_EQ(layout.window_y, immediate("Equipment window y"));
    EXPECT_EQ(layout.window_width, immediate("Equipment window width"));
    EXPECT_EQ(layout.window_rows, immediate("Equipment window height"));
    EXPECT_EQ(layout.equipped_heading_x, immediate("Equipment heading x"));
    EXPECT_EQ(layout.equipped_heading_y, immediate("Equipment heading y"));
    EXPECT_EQ(layout.available_heading_x, immediate("Available heading x"));
    EXPECT_EQ(layout.available_heading_y, immediate("Available heading y"));
    EXPECT_EQ(layout.equipped_cursor_x, upper_float("Equipped cursor x 40"));
    EXPECT_EQ(layout.equipped_cursor_y, upper_float("Equipped cursor y 56"));
    EXPECT_EQ(layout.equipped_cursor_width, immediate("Equipped cursor width"));
    EXPECT_EQ(layout.item_name_x, immediate("Equipped item-label x"));
    // `worn_icon_y` is compared with the label's y here and with the icon's y below, so the test
    // passes only while both words hold the same value. The name and icon have separate x fields.
    EXPECT_EQ(layout.worn_icon_y, immediate("Equipped item-label y"));
    EXPECT_EQ(layout.worn_icon_x, immediate("Equipped item-icon x"));
    EXPECT_EQ(layout.worn_icon_y, immediate("Equipped item-icon y"));
    EXPECT_EQ(layout.preview_x, upper_float("Preview owner x 220"));
    EXPECT_EQ(layout.preview_y, upper_float("Preview owner y 36"));
    EXPECT_EQ(layout.effects_x, upper_float("Effects owner x 220"));
    EXPECT_EQ(layout.effects_y, upper_float("Effects owner y 202"));
    EXPECT_EQ(layout.parameters_x, upper_float("Parameters owner x 40"));
    EXPECT_EQ(layout.parameters_y, upper_float("Parameters owner y 276"));
    // The comparison's cap and colours, as `parameter_colour` uses them (slti of cap + 1).
    EXPECT_EQ(fieldui::COMPARISON_CAP + 1, immediate("Equipment comparison cap"));
    // The colours are unsigned and the decoded immediate is signed, so the cast keeps the
    // comparison between equal types.
    EXPECT_EQ(fieldui::COLOUR_GAIN, static_cast<std::uint32_t>(immediate("Equipment increase colour 20")));
    EXPECT_EQ(fieldui::COLOUR_UNCHANGED, static_cast<std::uint32_t>(immediate("Equipment unchanged colour 7")));
    EXPECT_EQ(fieldui::COLOUR_LOSS, static_cast<std::uint32_t>(immediate("Equipment decrease colour 23")));

    const fieldui::ItemWindowLayout& detail = layout.detail;
    EXPECT_EQ(detail.frame_x, immediate("Equipment detail window x"));
    EXPECT_EQ(detail.frame_y, immediate("Equipment detail window y"));
    EXPECT_EQ(detail.frame_width, immediate("Equipment detail window width"));
    EXPECT_EQ(detail.body_rows, immediate("Equipment detail window height"));
    // The third value is the rule's length in cells. It needs the explicit cast because braces
    // don't allow a 16-bit value to be narrowed to 8 bits silently.
    const fieldui::LayoutPoint lower{immediate("Equipment detail lower rule x"), immediate("Equipment detail lower rule y"),
                                     static_cast<std::uint8_t>(immediate("Equipment detail lower rule cells"))};
    const fieldui::LayoutPoint effects{immediate("Equipment detail effects rule x"),
                                       immediate("Equipment detail effects rule y"),
                                       static_cast<std::uint8_t>(immediate("Equipment detail effects rule cells"))};
    // Position matters: the lower rule is entry 0 and the effects rule entry 1. Each comparison
    // covers x, y and cells together.
    EXPECT_EQ(detail.dividers[0], lower);
    EXPECT_EQ(detail.dividers[1], effects);
}

}  // namespace
}  // namespace ostwend::gen
