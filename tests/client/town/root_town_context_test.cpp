/*
 * Runs build_root_town_context over generated disc files and archives and inspects the FieldUi,
 * minimap view and fonts it returns. ContextRun carries one set of inputs, context_run fills it
 * with defaults, and a test varies a build by passing changed disc files or by replacing the
 * archive before calling build. The optional AdmittedCharacter is the other switch: without one
 * the player record and portraits stay empty, with one they are filled from its fields. Failures
 * come back as text in std::expected, so the tests assert has_value before they dereference a
 * context.
 */
#include "client/town/root_town_context.hpp"

#include "data/tables/offline_tables.hpp"
#include "fieldui/menu/keywords.hpp"
#include "fieldui/menu/menu_labels.hpp"
#include "gen/gate_menu_layout.hpp"
#include "gen/ui_evidence.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"
#include "support/town_disc.hpp"
#include "support/ui_release.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

// Colour and variant are fixed at 1 and 2, so admitted(1, 3) gives class 1, model 3, variant 2,
// colour 1: the four values context_run builds its portraits from. Another class or model, such as
// admitted(0, 0), therefore asks for portraits the default archive lacks.
AdmittedCharacter admitted(std::uint8_t c, std::uint8_t model) {
    AdmittedCharacter character;
    character.appearance = {.character_class = c, .colour = 1, .variant = 2, .model = model};
    character.name = "Aster";
    character.card_text = "Looking for a party.";
    character.admission_value = 0x0102030405060708u;
    // Nine descending values, so a byte that is dropped, shifted or reversed on its way into the
    // player's appearance record shows up in the comparison.
    character.record_tail = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    character.admission_record.fill(0x56);
    // One row at position 4, which has to come back as a single inventory row whose slot is 4.
    character.loadout.equipment = {{.position = 4, .item = {0, 0}}};
    return character;
}

// The disc files are held by reference, so a changed set must be a named local that outlives the
// run, as in the failure test. The archive is shared and may be swapped after construction.
struct ContextRun {
    std::string dir;
    const support::SoundDiscFiles& files;
    data::DiscRevision revision;
    std::shared_ptr<const data::Archive> archive;

    // The town is counted from 0. The disc is opened again on each call, so one run can build
    // several contexts in turn with different towns or characters.
    std::expected<RootTownContext, std::string> build(const std::optional<AdmittedCharacter>& character,
                                                      std::uint8_t town) const {
        const TownNumber number{town};
        const data::DiscImage disc = support::open_sound_disc(files, dir);
        // The record locations come from the default files even when the disc was made from a
        // changed set, so the expected side stays fixed while the disc contents vary.
        const GameProgramSource source{disc, revision, support::default_sound_disc_files().offline_tables.record_locations};
        return build_root_town_context(source, *archive, character, desktop::FontBundle(support::synthetic_font_bundle()), number);
    }
};

ContextRun context_run(const std::string& dir, const support::SoundDiscFiles& files = support::default_sound_disc_files()) {
    // The revision is always taken from the default files, never from the files argument. That is
    // what makes a changed executable fail: the disc holds the altered bytes while the revision
    // still describes the unaltered ones.
    return ContextRun{dir, files, support::sound_revision(support::default_sound_disc_files()),
                      support::scanned_archive(dir + "_archive", support::portrait_members(1, 3, 2, 1))};
}

TEST(RootTownContext, DirectTownHasNoPlayerRecord) {
    const auto run = context_run("root_town_context_direct");
    const struct {
        std::uint8_t town;
        // The area server is the town number plus one: town 0 gives 1 and town 5 gives 6. The list
        // of six servers is the same whichever town is built.
        std::uint16_t area_server;
    } cases[] = {{0, 1}, {4, 5}, {5, 6}};
    for (const auto& c : cases) {
        const auto context = run.build(std::nullopt, c.town);
        ASSERT_TRUE(context.has_value()) << context.error();
        const fieldui::FieldUi& ui = context->field_ui;
        EXPECT_FALSE(ui.player.has_value());
        // The skins exist without a character because they also carry the fonts; only the portrait
        // inside them is left empty.
        ASSERT_TRUE(ui.skins.has_value());
        EXPECT_FALSE(ui.skins->portrait.has_value());
        EXPECT_EQ(ui.area_server, c.area_server);
        EXPECT_EQ(ui.area_servers, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6}));
        ASSERT_TRUE(ui.offline_tables && ui.gate_layout && ui.menu_layout);
        ASSERT_TRUE(ui.area_word_table);  // the release's lists: learned keywords are announced
        EXPECT_EQ(ui.area_word_table->lists[0][0].back(), 323u);
        EXPECT_EQ(ui.request.kind, 255);
        EXPECT_EQ(context->minimap_view.scale, 0.5f);
        EXPECT_EQ(context->minimap_view.town_mode, 0u);
        EXPECT_EQ(context->minimap_view.fade, data::NATIVE_ZERO);
        EXPECT_EQ(context->button_latch, 0);
    }
}

// The personal menu's root list comes from the checked menu data, so the menu has rows to choose from: Log Out
// in the town, Area Info and Gate Out once the same UI is in a field.
TEST(RootTownContext, ThePersonalMenuTakesItsRootEntriesFromTheMenuData) {
    // The run is a temporary that is gone after this statement, so what the test reads below must
    // not depend on it staying alive. The context is not const because the test later changes its
    // in_field value.
    auto context = context_run("root_town_context_menu").build(std::nullopt, 0);
    ASSERT_TRUE(context.has_value()) << context.error();
    fieldui::FieldUi& ui = context->field_ui;
    // One root entry per source pointer. The size is asserted first, so reading entry 0 below is
    // within bounds.
    ASSERT_EQ(ui.root_menu.size(), gen::ROOT_SOURCE_POINTERS.size());
    EXPECT_EQ(ui.root_menu[0].reference, gen::ROOT_SOURCE_POINTERS[0]);
    const std::vector<std::string> town{"Skills", "Items", "Key Items", "Discard Item", "Status",
                                        "Equipment", "Shortcut", "Social", "Log Out"};
    EXPECT_EQ(fieldui::menu_entry_labels(ui, fieldui::menu_entries(ui, fieldui::MENU_ROOT)), town);
    // Only this value changes between the two queries, so the choice of entries is made when
    // menu_entries is called and not fixed at build time.
    ui.in_field = 1;
    const auto field = fieldui::menu_entry_labels(ui, fieldui::menu_entries(ui, fieldui::MENU_ROOT));
    // Nine town entries lose Log Out and gain two field entries: 9 - 1 + 2 = 10. The two new ones
    // are then expected at indexes 8 and 9.
    ASSERT_EQ(field.size(), town.size() + 1);
    EXPECT_EQ(field[field.size() - 2], "Area Info");
    EXPECT_EQ(field.back(), "Gate Out");
}

TEST(RootTownContext, FontCopiesEachHoldTheirOwnGlyphs) {
    const auto context = context_run("root_town_context_fonts").build(std::nullopt, 0);
    ASSERT_TRUE(context.has_value()) << context.error();
    // A bundle with no extra_glyphs counts as lacking the code; the left operand is tested first,
    // so an empty one is never dereferenced.
    const auto extra = [](const desktop::FontBundle& fonts, std::uint16_t code) {
        return fonts.extra_glyphs && fonts.extra_glyphs->contains(code);
    };
    const auto& online = context->field_ui.skins->online_fonts;
    const auto& spare = context->spare_fonts;
    const auto& caller = context->field_ui.skins->fonts;
    // The triangle, a Zere Dezezu letter, the star, the cross and a cooperative-skill glyph are installed online
    // only; the two wide-space glyphs only into the second copy; the caller's fonts keep none of them.
    for (const std::uint16_t code : {0x81A2, 0x83A2, 0x83B6, 0x819A, 0x817E, 0x9841, 0x8149}) {
        EXPECT_TRUE(extra(online, code)) << std::hex << code;
        EXPECT_FALSE(extra(spare, code)) << std::hex << code;
        EXPECT_FALSE(extra(caller, code)) << std::hex << code;
    }
    for (const std::uint16_t code : {0x8140, 0x8160}) {
        EXPECT_TRUE(extra(spare, code)) << std::hex << code;
        EXPECT_FALSE(extra(online, code)) << std::hex << code;
        EXPECT_FALSE(extra(caller, code)) << std::hex << code;
    }
    // The online copy also gets a small font different from the caller's, while the second copy
    // keeps the caller's and differs only in its extra glyphs.
    EXPECT_NE(online.small_font, caller.small_font);
    EXPECT_EQ(spare.small_font, caller.small_font);
}

TEST(RootTownContext, AdmittedCharacterFillsThePlayerRecord) {
    const auto character = admitted(1, 3);
    const auto context = context_run("root_town_context_character").build(character, 2);
    ASSERT_TRUE(context.has_value()) << context.error();
    const fieldui::FieldUi& ui = context->field_ui;
    ASSERT_TRUE(ui.player.has_value());
    EXPECT_EQ(ui.player->name, "Aster");
    EXPECT_EQ(ui.player->admission_value, 0x0102030405060708u);
    const auto wire = protocol::appearance_wire_bytes(character.appearance);
    // The record is the first four appearance wire bytes followed by the nine bytes of
    // record_tail: 4 + 9 = 13.
    EXPECT_EQ(ui.player->appearance_record,
              (std::array<std::uint8_t, 13>{wire[0], wire[1], wire[2], wire[3], 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_TRUE(ui.skins->portrait.has_value());
    EXPECT_TRUE(ui.skins->card_portrait.has_value());
    // The card text fills two fields, the stored text and the one for editing, and both start out
    // equal.
    EXPECT_EQ(ui.card_text, "Looking for a party.");
    EXPECT_EQ(ui.card_edit, "Looking for a party.");
    EXPECT_EQ(ui.admission_record, character.admission_record);
    ASSERT_TRUE(ui.inventory.has_value());
    ASSERT_EQ(ui.inventory->equipment_rows.size(), 1u);
    EXPECT_EQ(ui.inventory->equipment_rows[0].slot, 4);
    EXPECT_EQ(ui.class_index, 1);
    EXPECT_EQ(ui.area_server, 3);
}

// The disc's window skins reach the town's field UI (which the field takes over) when it has them, the
// character's portraits with them; a disc without them gives the windows no frames and the town still builds.
TEST(RootTownContext, TheDiscsWindowSkinsReachTheFieldUiWhenItHasThem) {
    auto members = support::portrait_members(1, 3, 2, 1);
    for (auto& member : support::window_skin_members()) members.push_back(std::move(member));
    // Not const, so that the default archive, which has portraits only, can be replaced by one
    // that also holds the window skins.
    ContextRun skinned = context_run("root_town_context_skins");
    skinned.archive = support::scanned_archive("root_town_context_skins_archive", members);

    const auto character = skinned.build(admitted(1, 3), 2);
    ASSERT_TRUE(character.has_value()) << character.error();
    const auto& skins = character->field_ui.window_skins;
    ASSERT_TRUE(skins.has_value());
    EXPECT_TRUE(skins->background_sheet && skins->window_sheet && skins->ascii_sheet && skins->keyboard_sheet);
    // Order matters: index 0 is the portrait and index 1 the card portrait, each converted from
    // the named texture that field_ui.skins holds.
    ASSERT_EQ(skins->portraits.size(), 2u);
    EXPECT_EQ(skins->portraits[0], fieldui::skin_from_named_texture(*character->field_ui.skins->portrait));
    EXPECT_EQ(skins->portraits[1], fieldui::skin_from_named_texture(*character->field_ui.skins->card_portrait));

    // The same archive without a character: the window skins still load, but their portrait list
    // is empty.
    const auto direct = skinned.build(std::nullopt, 0);
    ASSERT_TRUE(direct.has_value()) << direct.error();
    ASSERT_TRUE(direct->field_ui.window_skins.has_value());
    EXPECT_TRUE(direct->field_ui.window_skins->portraits.empty());

    ContextRun bare = context_run("root_town_context_no_skins");
    auto partial = support::portrait_members(1, 3, 2, 1);
    // A partial set counts as none: window_skins stays empty instead of being half filled, and the
    // character's portraits still load.
    for (auto& member : support::window_skin_members("TEX_xwin_bg0")) partial.push_back(std::move(member));
    bare.archive = support::scanned_archive("root_town_context_no_skins_archive", partial);
    const auto without = bare.build(admitted(1, 3), 2);
    ASSERT_TRUE(without.has_value()) << without.error();
    EXPECT_FALSE(without->field_ui.window_skins.has_value());
    EXPECT_TRUE(without->field_ui.skins->portrait.has_value());
}

TEST(RootTownContext, FailuresEndTheBuildWithTheirText) {
    // A look whose portraits the archive lacks.
    const auto missing = context_run("root_town_context_portrait").build(admitted(0, 0), 0);
    ASSERT_FALSE(missing.has_value());
    // The expected names come from the same naming function the appearance code offers, so this
    // checks the message and its two-part name without spelling out either half.
    const auto names = protocol::appearance_texture_name(admitted(0, 0).appearance, 'f').value();
    EXPECT_EQ(missing.error(), "Lathrim player portrait " + names.first + "::" + names.second + " is missing or invalid");

    // A main program other than the revision's fails the first extractor; a second executable other than the
    // revision's fails only the offline tables, which are wrapped.
    auto changed_main = support::default_sound_disc_files();
    // Flipping the lowest bit of the last byte keeps the file's length, so only its contents tell
    // it apart from the one the revision describes.
    changed_main.main_executable.back() ^= 1;
    const auto main_run = context_run("root_town_context_main", changed_main);
    const auto no_menu = main_run.build(std::nullopt, 0);
    ASSERT_FALSE(no_menu.has_value());
    EXPECT_TRUE(no_menu.error().starts_with("QUIL_00.ELF fingerprint changed: ")) << no_menu.error();

    auto changed_offline = support::default_sound_disc_files();
    // The main program stays as the revision expects, so the build gets past the menu data and
    // fails later, at the offline tables.
    changed_offline.offline_executable.back() ^= 1;
    const auto offline_run = context_run("root_town_context_offline", changed_offline);
    const auto no_tables = offline_run.build(std::nullopt, 0);
    ASSERT_FALSE(no_tables.has_value());
    EXPECT_TRUE(no_tables.error().starts_with("authenticated Lathrim Offline area tables: format: unsupported Lathrim QUIL_01.ELF: "))
        << no_tables.error();
}

}  // namespace
}  // namespace ostwend::client
