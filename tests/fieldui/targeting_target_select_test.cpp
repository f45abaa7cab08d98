/*
 * Drives the target list through its step, confirm, quick-pick and prompt functions and checks the
 * UI state each one leaves. select_ui gives a field with three rows and a skill or item action; a
 * step moves the index first and then acts on decide. A confirmed action fills the one request
 * slot and opens dialog 3 with the row's data, while a refused one leaves the slot empty. The
 * catalogue and the window skins are each built once and shared by the tests as const data.
 */
#include "fieldui/targeting/target_select.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "desktop/layers.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/action_availability.hpp"
#include "support/archive_fixture.hpp"
#include "support/catalog_builder.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace ostwend::fieldui {
namespace {

constexpr std::uint32_t SELECT_PAD_DECIDE = 0x20;
constexpr std::uint32_t SELECT_PAD_BACK = 0x40;
constexpr std::uint32_t SELECT_PAD_UP = 0x1000;
constexpr std::uint32_t SELECT_PAD_DOWN = 0x4000;

// Skills 10 and 150 (direct, 12 SP), 200 (conditional, offensive magic) and 201 (conditional, not), 3 (never
// by id); items 10:1 (using skill 10), 10:20 (used directly) and 12:0 (the trap-disarming item).
const data::Catalog& select_catalog() {
    // Built on the first call and kept for later ones. A failed build throws because a gtest
    // ASSERT needs a function returning void; the static then stays uninitialised and the next
    // call tries again.
    static const data::Catalog catalog = [] {
        std::vector<std::string> rows;
        for (const std::uint16_t id : {3, 10, 150}) rows.push_back(support::skill_row("normal", id).text());
        rows.push_back(support::skill_row("normal", 200, 2).text());
        rows.push_back(support::skill_row("normal", 201, 1).text());
        rows.push_back(support::item_row(10, 1, 10).text());
        rows.push_back(support::item_row(10, 20).text());
        rows.push_back(support::item_row(12, 0).text());
        auto built = data::build_catalog(support::catalog_document(rows).text());
        if (!built) throw std::runtime_error(built.error().debug_text());
        // The built value is not a plain local variable, so without std::move the return would
        // copy the catalogue.
        return std::move(*built);
    }();
    return catalog;
}

// SP sits in bytes 4 and 5, low byte first, and the battle flags in byte 8. An sp of 12 gives 12
// and 0; 300 would give 44 and 1.
std::array<std::uint8_t, 16> select_status(std::int16_t sp, std::uint8_t flags) {
    std::array<std::uint8_t, 16> s{100, 0, 100, 0, static_cast<std::uint8_t>(sp), static_cast<std::uint8_t>(sp >> 8), 50, 0};
    s[8] = flags;
    return s;
}

// The eight bytes of value all differ, so a wrong byte order in the request shows up. The id 0x5A
// differs from the skill numbers, which tells the two fields apart in the sent bytes.
ActionSelection select_skill_action(std::uint16_t skill) {
    return {.value = 0x1122334455667788ull, .kind = 1, .id = 0x5A, .shortcut_value = skill};
}
ActionSelection select_item_action(std::uint8_t category, std::uint16_t entry) {
    return {.value = 0x0102030405060708ull, .kind = 0, .id = 0x33, .shortcut_value = entry, .shortcut_item = category};
}

// The default rows have kinds 0, 1 and 2 in that order, so a test picks a kind by its index. SP 12
// just meets the cost of skill 150 and the rows are marked ready, so a plain confirm of that skill
// goes through.
FieldUi select_ui(ActionSelection action, std::vector<TargetRow> rows = {{"Ash", 0, 11, 0xA1}, {"Birch", 1, 12, 0xB2}, {"Cedar", 2, 13, 0xC3}}) {
    FieldUi ui;
    ui.in_field = 1;
    ui.menu_mode = 1;
    ui.action = action;
    ui.target_rows = std::move(rows);
    ui.targets_ready = 1;
    ui.player_slot = HudMember{.name = "Wren", .status = select_status(12, 0)};
    return ui;
}

TEST(TargetSelect, UpAndDownWrapAndSoundOnlyOnAChange) {
    struct Case {
        const char* name;
        std::size_t rows;
        std::uint64_t index;
        std::uint32_t repeat;
        std::uint64_t after;
        std::vector<std::uint32_t> sounds;
    };
    // With both directions at index 1 the result is 0, where down alone would give 2. A single row
    // wraps onto itself, which is no change and so makes no sound. Index 7 with two rows comes
    // back to row 1 silently; with down it ends on row 0, as a wrap from row 1 would, and sounds.
    const Case cases[] = {
        {"up from the top wraps", 3, 0, SELECT_PAD_UP, 2, {SOUND_CURSOR}},
        {"down from the bottom wraps", 3, 2, SELECT_PAD_DOWN, 0, {SOUND_CURSOR}},
        {"up wins over down", 3, 1, SELECT_PAD_UP | SELECT_PAD_DOWN, 0, {SOUND_CURSOR}},
        {"one row stays", 1, 0, SELECT_PAD_UP, 0, {}},
        {"one row, down", 1, 0, SELECT_PAD_DOWN, 0, {}},
        {"rows replaced under the index", 2, 7, 0, 1, {}},
        {"rows replaced, then down", 2, 7, SELECT_PAD_DOWN, 0, {SOUND_CURSOR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = select_ui(select_skill_action(150));
        ui.target_rows.resize(c.rows);
        ui.action.target_index = c.index;
        // Decide and back go in the third argument, the repeating directions in the fourth. The
        // third is 0 here, so nothing can be confirmed and the sounds come from movement alone.
        step_target_select(ui, select_catalog(), 0, c.repeat);
        EXPECT_EQ(ui.action.target_index, c.after);
        EXPECT_EQ(drain_ui_events(ui), c.sounds);
    }
}

TEST(TargetSelect, OnlyTheSelectionModesWithoutADialogTakeThePad) {
    // Modes 0 and 3 ignore the pad even without a dialog, and mode 1 ignores it while dialog 3 is
    // open. Decide and down are given together so that a reaction to either one is caught.
    for (const auto& [mode, dialog] : {std::pair{0, -1}, std::pair{3, -1}, std::pair{1, 3}}) {
        FieldUi ui = select_ui(select_skill_action(150));
        ui.menu_mode = static_cast<std::uint16_t>(mode);
        ui.dialog = dialog;
        step_target_select(ui, select_catalog(), SELECT_PAD_DECIDE, SELECT_PAD_DOWN);
        EXPECT_EQ(ui.action.target_index, 0u);
        EXPECT_TRUE(ui.events.empty());
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    }
    // Mode 2 does take part in the selection, but an empty row list leaves nothing to index, so
    // the step leaves for the status page before decide can send anything.
    FieldUi empty = select_ui(select_skill_action(150), {});
    empty.menu_mode = 2;
    step_target_select(empty, select_catalog(), SELECT_PAD_DECIDE, 0);
    EXPECT_EQ(empty.personal_page, 6);  // no rows: the status page comes back
    ASSERT_TRUE(empty.status_page);
    EXPECT_EQ(empty.status_page->page, 3);
    EXPECT_EQ(empty.request.kind, UI_REQUEST_EMPTY);
}

TEST(TargetSelect, BackReturnsToTheListWithItsCursorSaved) {
    FieldUi ui = select_ui(select_skill_action(150));
    ui.personal_page = 3;
    ui.list_cursor = {.index = 4, .top = 2};
    ui.list_cursor_trail.last_row = 4;
    ui.list_cursor_trail.current_ghost = 5;
    ui.list_cursor_trail.ghosts[5].life = 90;
    step_target_select(ui, select_catalog(), SELECT_PAD_BACK | SELECT_PAD_DECIDE, 0);
    // The list position is kept, here row 4 with top 2, while the trail is wiped: no last row,
    // ghost 0 current and no life left in ghost 5. Both halves matter, since the list needs its
    // place back but not the old ghosts.
    EXPECT_EQ(ui.saved_list_cursors[1], (ListCursor{4, 2}));
    EXPECT_EQ(ui.list_page, 5);
    EXPECT_EQ(ui.menu_mode, 3);
    EXPECT_EQ(ui.list_cursor_trail.last_row, -1);
    EXPECT_EQ(ui.list_cursor_trail.current_ghost, 0);
    EXPECT_EQ(ui.list_cursor_trail.ghosts[5].life, 0);
    EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_BACK});
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);  // back wins over decide
}

TEST(TargetSelect, DecideSendsTheExactRequestOfTheRowMovedTo) {
    using Bytes = std::array<std::uint8_t, TARGET_ACTION_BYTES>;
    struct Case {
        const char* name;
        ActionSelection action;
        std::uint64_t index;  // before the down press
        // Empty when the row must be turned down; bytes and dialog are then not compared.
        std::optional<std::uint8_t> kind;
        Bytes bytes;
        DialogPayload dialog;
    };
    // The bytes are the row's kind (4), its id (4), two 8-byte values and 2 closing bytes, all low
    // byte first: 26 in total. Normally the row's value comes first and the action's second. A
    // skill closes with its own number, 150 as 150 and 0, and an item with the action's id 0x33.
    // The trap item sends kind 8 in place of 2, puts the action's value first and ends with 1.
    const Case cases[] = {
        {"a skill on a party member", select_skill_action(150), 2, 33,
         {0, 0, 0, 0, 11, 0, 0, 0, 0xA1, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 150, 0},
         {0, 11, 0xA1}},
        {"a skill on another actor", select_skill_action(10), 0, 33,
         {1, 0, 0, 0, 12, 0, 0, 0, 0xB2, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 10, 0},
         {1, 12, 0xB2}},
        {"an item on another actor", select_item_action(10, 1), 0, 32,
         {1, 0, 0, 0, 12, 0, 0, 0, 0xB2, 0, 0, 0, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0x33, 0},
         {1, 12, 0xB2}},
        {"the trap item swaps its values", select_item_action(12, 0), 1, 32,
         {8, 0, 0, 0, 13, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0xC3, 0, 0, 0, 0, 0, 0, 0, 0x33, 1},
         {2, 13, 0xC3}},
        {"a skill never aims at a kind-2 row", select_skill_action(150), 1, std::nullopt, {}, {}},
        {"another item never aims at a kind-2 row", select_item_action(10, 1), 1, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = select_ui(c.action);
        ui.action.target_index = c.index;
        // Down and decide arrive in the same step. From index 2 the move wraps to 0, so the
        // request must name Ash, actor 11, and not Cedar, where the index stood before.
        step_target_select(ui, select_catalog(), SELECT_PAD_DECIDE, SELECT_PAD_DOWN);
        // A turned-down row expects the same two sounds, so the decide sound does not tell whether
        // a request went out.
        const std::vector<std::uint32_t> sounds{SOUND_CURSOR, SOUND_DECIDE};
        EXPECT_EQ(drain_ui_events(ui), sounds);
        if (!c.kind) {
            EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
            EXPECT_EQ(ui.dialog, -1);
            continue;
        }
        EXPECT_EQ(ui.request.kind, *c.kind);
        EXPECT_EQ(target_action_bytes(ui.request.target_action), c.bytes);
        EXPECT_EQ(ui.dialog, 3);
        // The payload holds the row's own kind, id and value. For the trap item it keeps kind 2
        // and 0xC3, although the request carries kind 8 and the swapped order.
        EXPECT_EQ(ui.dialog_payload, c.dialog);
    }
}

TEST(TargetSelect, ConfirmRefusesByBattleStateSkillAndSp) {
    struct Case {
        const char* name;
        ActionSelection action;
        std::int16_t sp;
        std::uint8_t flags;
        bool player;
        std::uint8_t request;
        std::vector<std::uint32_t> sounds;
        // Tells the two refusals apart: a battle refusal sounds and stays in mode 1, while a skill
        // or SP refusal is silent and goes to mode 3 with the status page.
        std::uint16_t menu_mode;
    };
    // SP 12 against a cost of 12 passes and 11 fails, so the comparison includes equality. 0xDD is
    // every bit except 0x02 and 0x20, which shows that no other flag blocks a skill. The item case
    // has both battle bits set and 0 SP, yet passes, though its item uses a skill costing 12. Rows
    // with 99 SP rule out SP as the reason for their result.
    const Case cases[] = {
        {"SP equal to the cost passes", select_skill_action(150), 12, 0, true, 33, {}, 1},
        {"one SP short refuses", select_skill_action(150), 11, 0, true, UI_REQUEST_EMPTY, {}, 3},
        {"no player slot refuses", select_skill_action(150), 12, 0, false, UI_REQUEST_EMPTY, {}, 3},
        {"battle flag 0x02 stops a skill", select_skill_action(150), 12, 0x02, true, UI_REQUEST_EMPTY, {SOUND_REFUSED}, 1},
        {"battle flag 0x20 stops a skill", select_skill_action(150), 12, 0x20, true, UI_REQUEST_EMPTY, {SOUND_REFUSED}, 1},
        {"other flags do not", select_skill_action(150), 12, 0xDD, true, 33, {}, 1},
        {"an item passes the battle flags", select_item_action(10, 1), 0, 0x22, true, 32, {}, 1},
        {"skill ids below 6 are never looked up", select_skill_action(3), 99, 0, true, UI_REQUEST_EMPTY, {}, 3},
        {"a conditional skill that is offensive magic", select_skill_action(200), 99, 0, true, 33, {}, 1},
        {"a conditional skill that is not", select_skill_action(201), 99, 0, true, UI_REQUEST_EMPTY, {}, 3},
        {"a skill the catalogue lacks", select_skill_action(151), 99, 0, true, UI_REQUEST_EMPTY, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = select_ui(c.action);
        if (c.player) ui.player_slot->status = select_status(c.sp, c.flags);
        else ui.player_slot.reset();
        // Called without a step, so target_index is still 0 and the aim is Ash, a kind-0 row that
        // skills and items may both target.
        confirm_target_action(ui, select_catalog());
        EXPECT_EQ(ui.request.kind, c.request);
        EXPECT_EQ(drain_ui_events(ui), c.sounds);
        EXPECT_EQ(ui.menu_mode, c.menu_mode);
        if (c.menu_mode == 3) {
            ASSERT_TRUE(ui.status_page);
            EXPECT_EQ(ui.status_page->page, 1);
            EXPECT_EQ(ui.status_page->flag, 1);
        }
    }
    // The battle check is the field's: in a town the same skill goes out.
    FieldUi town = select_ui(select_skill_action(150));
    town.in_field = 0;
    town.player_slot->status = select_status(12, 0x22);
    confirm_target_action(town, select_catalog());
    EXPECT_EQ(town.request.kind, 33);
}

TEST(TargetSelect, ConfirmWaitsForReadyRowsAndAFreeSlot) {
    FieldUi waiting = select_ui(select_skill_action(150));
    // The rows are there, but until this flag is set they must not be aimed at, so the confirm
    // does nothing.
    waiting.targets_ready = 0;
    confirm_target_action(waiting, select_catalog());
    EXPECT_EQ(waiting.request.kind, UI_REQUEST_EMPTY);

    FieldUi busy = select_ui(select_skill_action(150));
    busy.request.kind = 2;  // another window's request is pending
    confirm_target_action(busy, select_catalog());
    // The windows share one request slot. Writing over it would lose the pending request, so the
    // confirm gives way and leaves kind 2 in place.
    EXPECT_EQ(busy.request.kind, 2);
    EXPECT_EQ(busy.dialog, -1);  // nothing sent, so nothing waits for an answer
}

TEST(TargetSelect, AShortcutThatCannotBeUsedClosesEverything) {
    FieldUi ui = select_ui(select_skill_action(150));
    ui.shortcut_label = "Skill 150";
    // These starting values differ from the closed ones checked below (0, 0 and 7), so the checks
    // cannot pass unless the window is really closed.
    ui.prompt_window.text_state = 2;
    ui.prompt_window.frame_state = 2;
    ui.prompt_window.close_request = 8;
    ui.inventory.emplace();  // no skill row for 150: not usable
    confirm_target_action(ui, select_catalog());
    EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
    EXPECT_EQ(ui.menu_mode, 0);
    EXPECT_EQ(ui.menu_mode_next, 1);
    EXPECT_FALSE(ui.shortcut_label);
    EXPECT_FALSE(ui.action.is_set());
    EXPECT_EQ(ui.prompt_window.text_state, 0);
    EXPECT_EQ(ui.prompt_window.frame_state, 0);
    EXPECT_EQ(ui.prompt_window.close_request, 7);
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);

    // With the skill learned the same shortcut goes through.
    FieldUi usable = select_ui(select_skill_action(150));
    usable.shortcut_label = "Skill 150";
    usable.inventory.emplace();
    usable.inventory->skill_rows.push_back(InventoryRow{.kind = InventoryRowKind::Skill, .id = 150});
    confirm_target_action(usable, select_catalog());
    EXPECT_EQ(usable.request.kind, 33);
}

TEST(TargetSelect, QuickPartyTargetPicksByDirection) {
    using Id = std::array<std::uint8_t, 16>;
    struct Case {
        const char* name;
        ActionSelection action;
        std::uint32_t held;
        std::optional<std::uint8_t> local;
        bool result;
        std::uint64_t index;
    };
    // With player 1 local, the others are members 2 and 3. Up takes member 2, whose slot holds
    // actor 22, found in row 2; down takes member 3, actor 23, in row 1. With the player unknown
    // nobody is left out, so the second member is roster index 1, actor 22, again row 2. Actions
    // not aimed at the party ignore the direction and leave the index at 0.
    const Case cases[] = {
        {"no direction confirms at once", select_skill_action(150), 0, 1, true, 0},
        {"up takes the first other member", select_skill_action(150), SELECT_PAD_UP, 1, true, 2},
        {"down takes the second", select_skill_action(150), SELECT_PAD_DOWN, 1, true, 1},
        {"down with the player unknown takes roster member 1", select_skill_action(150), SELECT_PAD_DOWN, std::nullopt, true, 2},
        {"a skill not aimed at the party", select_skill_action(10), SELECT_PAD_DOWN, 1, true, 0},
        {"a directly used item", select_item_action(10, 20), SELECT_PAD_UP, 1, true, 2},
        {"an item using a skill", select_item_action(10, 1), SELECT_PAD_UP, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows stand in another order than the roster, so the right index can come only from
        // matching actor numbers, not from reusing the roster position.
        FieldUi ui = select_ui(c.action, {{"Me", 0, 21, 0}, {"Birch", 0, 23, 0}, {"Ash", 0, 22, 0}});
        // Id{1} sets the first byte to 1 and the rest to zero, which is enough to keep the three
        // ids distinct.
        ui.party_roster = std::vector<RosterMember>{{.player_id = Id{1}}, {.player_id = Id{2}}, {.player_id = Id{3}}};
        ui.party_slots = {{{1, 21, 0}, {1, 22, 0}, {1, 23, 0}}};
        if (c.local) ui.local_identity = Id{*c.local};
        EXPECT_EQ(quick_party_target(ui, select_catalog(), c.held), c.result);
        EXPECT_EQ(ui.action.target_index, c.index);
    }
    // The chosen member's slot is not present, or no row names it: the caller closes the menu.
    FieldUi away = select_ui(select_skill_action(150), {{"Ash", 0, 22, 0}});
    away.party_roster = std::vector<RosterMember>{{.player_id = Id{1}}, {.player_id = Id{2}}, {.player_id = Id{3}}};
    away.local_identity = Id{1};
    away.party_slots = {{{1, 21, 0}, {1, 22, 0}, {0, 23, 0}}};
    // Down means member 3, whose slot is marked 0 for not present; no row names actor 23 either.
    EXPECT_FALSE(quick_party_target(away, select_catalog(), SELECT_PAD_DOWN));
    EXPECT_TRUE(quick_party_target(away, select_catalog(), SELECT_PAD_UP));
    // The actor number still matches but the row's kind is now 1, and a party pick needs a kind-0
    // row.
    away.target_rows = {{"Ash", 1, 22, 0}};
    EXPECT_FALSE(quick_party_target(away, select_catalog(), SELECT_PAD_UP));
}

const WindowSkins& select_skins() {
    // EXPECT is used because ASSERT cannot appear in a lambda that returns a value. The skins are
    // loaded once and then copied into each UI that draws.
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_select_skins", support::window_skin_members());
        auto made = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }();
    return skins;
}

TEST(TargetSelect, PromptNamesTheShortcutInThePromptWindow) {
    FieldUi ui = select_ui(select_skill_action(150));
    ui.window_skins = select_skins();
    desktop::Layers layers;
    draw_selected_name(ui, layers);  // neither a shortcut nor a list page: nothing
    EXPECT_EQ(ui.prompt_window.text_state, 0);

    ui.shortcut_label = "Heal";
    draw_selected_name(ui, layers);
    const std::string text = "Heal: Select target.";
    // The window keeps its lines as raw bytes, so the expected text is turned into a byte vector
    // before comparing.
    EXPECT_EQ(ui.prompt_window.lines[0], std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(ui.prompt_window.style, 256u);
    EXPECT_EQ(ui.prompt_window.x, cell_units(39));
    EXPECT_EQ(ui.prompt_window.y, cell_units(328));
    EXPECT_EQ(ui.prompt_window.close_request, 9);  // kept open by being drawn again next frame
    EXPECT_EQ(ui.prompt_window.kind, 5);

    // A list row past the rows shows nothing.
    FieldUi listed = select_ui(select_skill_action(150));
    listed.window_skins = select_skins();
    listed.personal_page = 3;
    listed.inventory.emplace();
    listed.list_cursor.index = 2;
    draw_selected_name(listed, layers);
    EXPECT_EQ(listed.prompt_window.text_state, 0);
}

}  // namespace
}  // namespace ostwend::fieldui
