/*
 * Lets the player fill sixteen shortcut slots, shows them on a palette and uses them. The editor
 * goes from a button chord through choice boxes and a message or list row to
 * request_shortcut_change, which sets the change as a UI request. A use runs from
 * use_shortcut_slot or use_list_row into use_shortcut_row, which refuses it, opens a dialog, sets
 * a request or passes it on as a list picker. Editor and palette live in FieldUi, shared by the
 * input, step and draw functions, and the editor's step decides which input counts and which
 * panels show.
 */
#include "fieldui/menu/shortcuts.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/menu/return_dialog.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/state/presence_types.hpp"

#include <algorithm>
#include <variant>

namespace ostwend::fieldui {

namespace {

constexpr TextColour SHORTCUT_WHITE{128, 128, 128};
constexpr TextColour SHORTCUT_DIM{112, 64, 64};
constexpr TextColour SHORTCUT_SHADOW{0, 0, 0};

// Indexed by the editor's step, so the order must follow steps 0 to 5: the fourth text belongs to
// the message step, the last to targeting.
constexpr std::array<std::string_view, 6> SHORTCUT_PROMPTS{
    "Select a Button Combination", "Select a Shortcut Type.", "Select a Shortcut Type.",
    "Enter a message (Up to 20 Characters)", "Select a Shortcut Type.", "Select a Targeting Mode."};

// Whether an item shortcut could be used now. The item must be in stock, and outside a field no
// item passes. Items 12:1 and 12:2 are settled by their area and block flags before the catalog's
// effect test, and 12:0 passes without an effect.
bool shortcut_item_usable(const FieldUi& ui, const data::Catalog& catalog, const ShortcutEntry& e, bool in_field) {
    const auto& rows = ui.inventory->item_rows;
    const bool held = std::ranges::any_of(rows, [&](const InventoryRow& r) {
        return r.category == e.category && r.id == e.id && r.quantity.value_or(0) != 0;
    });
    if (!held) return false;
    if (e.category == 12 && e.id == 1) {
        return in_field && ui.area_kind && *ui.area_kind != 8 && *ui.area_kind != 9 && ui.item_blocks[0] == 0 &&
               ui.item_blocks[1] == 0;
    }
    if (e.category == 12 && e.id == 2) return in_field && ui.item_blocks[2] == 0;
    const bool usable_kind = e.category == 10 || e.category == 11 || e.category == 12 ||
                             (e.category == 14 && (e.id == 42 || e.id == 44 || e.id == 45));
    if (!usable_kind) return false;
    return in_field && ((e.category == 12 && e.id == 0) || data::item_has_use_effect(catalog, e.category, e.id));
}

// Whether a skill shortcut could be used now: the skill must be among the player's rows and usable
// in the catalog, and the SP left must cover its cost, an exact match being enough.
bool shortcut_skill_usable(const FieldUi& ui, const data::Catalog& catalog, const ShortcutEntry& e, bool in_field) {
    const auto& rows = ui.inventory->skill_rows;
    if (std::ranges::none_of(rows, [&](const InventoryRow& r) { return r.id == e.id; })) return false;
    if (!in_field || !ui.player_slot) return false;
    const data::Skill* skill = data::usable_normal_skill(catalog, e.id);
    return skill != nullptr && status_sp(ui.player_slot->status) >= skill->sp_cost;
}

// Types 2 and 3 are the active skill and item, 4 and 5 the selectable ones; 1 is a message and 0
// an empty slot.
bool shortcut_is_item(std::uint8_t type) { return type == 3 || type == 5; }
bool shortcut_is_skill(std::uint8_t type) { return type == 2 || type == 4; }

// The row a skill or item shortcut stands for: a skill row of its id, or an item row of its category and id
// that still holds some.
const InventoryRow* shortcut_find_row(const InventoryLists& lists, const ShortcutEntry& e) {
    if (shortcut_is_skill(e.type)) {
        const auto it = std::ranges::find(lists.skill_rows, e.id, &InventoryRow::id);
        return it == lists.skill_rows.end() ? nullptr : &*it;
    }
    const auto it = std::ranges::find_if(lists.item_rows, [&](const InventoryRow& r) {
        return r.category == e.category && r.id == e.id && r.quantity.value_or(0) != 0;
    });
    return it == lists.item_rows.end() ? nullptr : &*it;
}

// Callers must test ui.shortcut_editor first, since reading an empty optional is undefined. The
// slot check protects the palette entries that ed.slot indexes.
ShortcutEditor& shortcut_editor_of(FieldUi& ui) {
    if (ui.shortcut_editor->slot >= 16) data::invariant_failure("shortcut editor slot index below 16");
    return *ui.shortcut_editor;
}

// Step changes go through here so that the fields depending on the step follow it. choice_kind
// moves only on steps with a choice box: going from step 1 to the message leaves it at 1, so the
// box fades out with its old entries.
void shortcut_set_step(FieldUi& ui, std::uint8_t step) {
    ShortcutEditor& ed = *ui.shortcut_editor;
    ed.step = step;
    if (step == 1 || step == 2 || step == SHORTCUT_STEP_TARGETING) ed.choice_kind = step;
    ui.shortcut_palette.editor_open = step == SHORTCUT_STEP_LIST;
}

void shortcut_reset_trail(CursorTrail& trail) {
    trail = CursorTrail{};
    trail.last_row = CURSOR_NO_ROW;
}

// Opens list page 3 for items or 2 for skills; use_list_row takes the chosen row while the editor
// is in its list step.
void shortcut_open_list(FieldUi& ui, bool items) {
    open_list_picker(ui, ListPicker{.kind = PICKER_OPEN_PAGE, .list = static_cast<std::uint8_t>(items ? 3 : 2)});
}

// An occupied slot gets a third choice in step 1, which deletes it. These counts must match the
// entries draw_shortcuts_page lists, or the cursor could reach a line that is not drawn.
std::uint64_t shortcut_choice_entries(const FieldUi& ui, const ShortcutEditor& ed) {
    if (ed.step == 1) return ui.shortcut_palette.entries[ed.slot].type != 0 ? 3 : 2;
    return 2;
}

// Acts on the chosen line. Step 1 leads to the type box, the message or a deletion, step 2 opens a
// list, and step 5 turns the pending row into an entry and asks for the change.
void shortcut_choose(FieldUi& ui, ShortcutEditor& ed) {
    switch (ed.step) {
        case 1:
            if (ed.choice_cursor == 0) {
                shortcut_set_step(ui, 2);
                ed.choice_cursor = 0;
            } else if (ed.choice_cursor == 1) {
                const ShortcutEntry& held = ui.shortcut_palette.entries[ed.slot];
                // A message already in the slot is offered for editing; a skill or item there
                // starts with an empty text.
                ed.text = held.type == 1 ? std::string(protocol::shortcut_text_as_str(held.text)) : std::string();
                shortcut_set_step(ui, SHORTCUT_STEP_MESSAGE);
            } else {
                request_shortcut_change(ui, ShortcutEntry{});
            }
            break;
        case 2:
            shortcut_set_step(ui, SHORTCUT_STEP_LIST);
            shortcut_open_list(ui, ed.choice_cursor == 1);
            break;
        default: {
            if (!ed.pending) data::invariant_failure("selected shortcut row");
            ShortcutEntry entry = *ed.pending;
            const bool selectable = ed.choice_cursor != 0;
            // The pending row comes in as type 2 or 3, and Selectable raises it by two: skill 2
            // becomes 4, item 3 becomes 5.
            entry.type = static_cast<std::uint8_t>(shortcut_is_item(entry.type) ? (selectable ? 5 : 3)
                                                                                 : (selectable ? 4 : 2));
            request_shortcut_change(ui, entry);
            break;
        }
    }
    push_ui_event(ui, SOUND_DECIDE);
    shortcut_reset_trail(ed.choice_trail);
}

void shortcut_back(FieldUi& ui, ShortcutEditor& ed) {
    switch (ed.step) {
        case SHORTCUT_STEP_TARGETING: {
            // Read before pending is reset, since it decides which of the two lists opens again.
            const bool items = ed.pending && shortcut_is_item(ed.pending->type);
            ed.pending.reset();
            shortcut_set_step(ui, SHORTCUT_STEP_LIST);
            shortcut_open_list(ui, items);
            break;
        }
        case 2:
        case SHORTCUT_STEP_MESSAGE:
            ed.choice_cursor = ed.step == SHORTCUT_STEP_MESSAGE ? 1 : 0;
            shortcut_set_step(ui, 1);
            break;
        case 1: shortcut_set_step(ui, 0); break;
        default: return;
    }
    push_ui_event(ui, SOUND_BACK);
}

// Moves one panel a step along its fade. Fading out takes five steps from 128 (100, 72, 44, 16,
// 0), fading in six from 0 (24 up to 120, then capped at 128). A fade settles only when both
// alphas have arrived.
void shortcut_step_panel(ShortcutPanel& p) {
    switch (p.fade) {
        case 1:
            p.alpha = std::max(p.alpha - 28, 0);
            p.text_alpha = std::max(p.text_alpha - 28, 0);
            if (p.alpha == 0 && p.text_alpha == 0) p.fade = 0;
            break;
        case 2:
            p.alpha = 128;
            p.text_alpha = std::min(p.text_alpha + 24, 128);
            break;
        case 3:
            p.alpha = std::min(p.alpha + 24, 128);
            p.text_alpha = std::min(p.text_alpha + 24, 128);
            if (p.alpha == 128 && p.text_alpha == 128) p.fade = 2;
            break;
        default:
            p.alpha = 0;
            p.text_alpha = 0;
            break;
    }
}

std::uint8_t shortcut_alpha(std::int32_t a, std::int32_t b) { return alpha_byte(std::min(a, b)); }

// Keeps the text within 24 bytes: 24 pass unchanged, while 25 become the first 21 and three dots.
std::string shortcut_cut_text(std::string text) {
    if (text.size() > 24) text = text.substr(0, 21) + "...";
    return text;
}

data::NativeFloat shortcut_units(float v) { return data::native_word(v); }

}  // namespace

// Builds the message from typed characters: those outside printable ASCII are skipped, those
// beyond the buffer dropped, and unused bytes stay zero. A text the wire check rejects becomes a
// default one.
protocol::ShortcutText shortcut_text_from(std::string_view text) {
    std::array<std::uint8_t, protocol::SHORTCUT_TEXT_BYTES> wire{};
    std::size_t n = 0;
    for (const char c : text) {
        if (c < 32 || c > 126) continue;
        if (n == wire.size()) break;
        wire[n++] = static_cast<std::uint8_t>(c);
    }
    return protocol::shortcut_text_from_wire(wire).value_or(protocol::ShortcutText{});
}

// Packs an entry with its type in byte 0. A message follows from byte 1; a skill or item has its
// id in bytes 2 and 3, low byte first, so id 300 gives 44 and 1, and an item adds its category in
// byte 4. A type above 5 is written as all zeros.
std::array<std::uint8_t, SHORTCUT_ENTRY_BYTES> shortcut_entry_bytes(const ShortcutEntry& e) {
    std::array<std::uint8_t, SHORTCUT_ENTRY_BYTES> out{};
    out[0] = e.type;
    if (e.type == 1) {
        std::ranges::copy(e.text.bytes(), out.begin() + 1);
    } else if (e.type >= 2 && e.type <= 5) {
        out[2] = static_cast<std::uint8_t>(e.id);
        out[3] = static_cast<std::uint8_t>(e.id >> 8);
        if (shortcut_is_item(e.type)) out[4] = e.category;
    } else {
        out[0] = 0;
    }
    return out;
}

// Action kinds 1 to 4 are entry types 2 to 5, so one is added here and shortcut_slot_from_entry
// takes it off again. index is read only for items, as their category.
ShortcutEntry shortcut_entry_from_slot(const protocol::ShortcutSlot& slot) {
    if (const auto* label = std::get_if<protocol::ShortcutLabel>(&slot)) return {.type = 1, .text = label->text};
    if (const auto* action = std::get_if<protocol::ShortcutAction>(&slot)) {
        ShortcutEntry e{.type = static_cast<std::uint8_t>(action->kind + 1), .id = action->value};
        if (shortcut_is_item(e.type)) e.category = action->index;
        return e;
    }
    return {};
}

// Reverses shortcut_entry_from_slot for types 0 to 5; a higher type becomes an empty slot, and a
// skill carries index 0.
protocol::ShortcutSlot shortcut_slot_from_entry(const ShortcutEntry& e) {
    if (e.type == 1) return protocol::ShortcutLabel{e.text};
    if (e.type >= 2 && e.type <= 5) {
        return protocol::ShortcutAction{.kind = static_cast<std::uint8_t>(e.type - 1),
                                        .index = shortcut_is_item(e.type) ? e.category : std::uint8_t{0},
                                        .value = e.id};
    }
    return protocol::ShortcutEmpty{};
}

// Turns one held shoulder button and one newly pressed face button into a slot, four to each
// shoulder button: R1 (1) with square (2) is 4 * 1 + 2 = 6, and R2 with cross is 15. Two of either
// kind give nothing. Without a shoulder button only cross counts, as the cancel.
std::optional<std::uint8_t> shortcut_slot_chord(std::uint32_t held, std::uint32_t pressed) {
    constexpr std::array<std::uint32_t, 4> groups{PAD_L1, PAD_R1, PAD_L2, PAD_R2};
    constexpr std::array<std::uint32_t, 4> faces{PAD_CIRCLE, PAD_TRIANGLE, PAD_SQUARE, PAD_CROSS};
    std::optional<std::uint8_t> group;
    std::optional<std::uint8_t> face;
    for (std::uint8_t i = 0; i < 4; ++i) {
        if ((held & groups[i]) != 0) {
            if (group) return std::nullopt;
            group = i;
        }
        if ((pressed & faces[i]) != 0) {
            if (face) return std::nullopt;
            face = i;
        }
    }
    if (!face) return std::nullopt;
    if (!group) return *face == 3 ? std::optional<std::uint8_t>(SHORTCUT_CANCEL_CHORD) : std::nullopt;
    return static_cast<std::uint8_t>(4 * *group + *face);
}

// Gives an empty string for an empty slot, an entry the catalog lacks and skill ids 304 to 339, so
// callers need no test of their own.
std::string shortcut_row_text(const data::Catalog& catalog, const ShortcutEntry& e) {
    if (e.type == 1) return std::string(protocol::shortcut_text_as_str(e.text));
    if (shortcut_is_item(e.type)) {
        const data::Item* item = data::catalog_item(catalog, e.category, e.id);
        return item ? item->english_name : std::string();
    }
    if (shortcut_is_skill(e.type)) {
        if (e.id >= 304 && e.id <= 339) return {};
        const data::Skill* skill = data::catalog_skill(catalog, "normal", e.id);
        return skill ? skill->english_name : std::string();
    }
    return {};
}

// Tests run from broad to narrow. Status conditions come first because some stop even a message; a
// message then passes before the inventory, action and target tests, and outside a field it is the
// only type that can pass.
bool shortcut_usable(const FieldUi& ui, const data::Catalog& catalog, const ShortcutEntry& e) {
    if (e.type == 0) return false;
    const bool in_field = ui.in_field == 1;
    if (in_field && ui.player_slot) {
        const std::uint64_t conditions = status_conditions(ui.player_slot->status);
        if ((conditions & 0x38) != 0) return false;
        if (e.type == 1) return true;
        if ((conditions & 0x02) != 0 && (e.type == 2 || e.type == 4)) return false;
    } else if (e.type == 1) {
        return true;
    }
    // Higher types must stop here, since the choice below treats whatever is not an item as a
    // skill.
    if (e.type > 5) return false;
    if (!ui.inventory) return false;
    if (in_field && !(ui.can_act == 1 && (!ui.player_slot || status_hp(ui.player_slot->status) >= 1))) return false;
    const bool usable = e.type == 3 || e.type == 5 ? shortcut_item_usable(ui, catalog, e, in_field)
                                                   : shortcut_skill_usable(ui, catalog, e, in_field);
    if (!usable) return false;
    // An action that aims at a target needs one at hand.
    if (shortcut_action_target(catalog, e)) return ui.targets_ready == 1 && !ui.target_rows.empty();
    return true;
}

// Uses what a slot holds. An empty slot stays silent, while a request already set, a busy action
// or an unusable entry gives the refusal sound.
void use_shortcut_slot(FieldUi& ui, const data::Catalog& catalog, std::uint8_t slot) {
    if (slot >= 16) data::invariant_failure("shortcut slot index below 16");
    const ShortcutEntry entry = ui.shortcut_palette.entries[slot];
    if (entry.type == 0) return;
    if (ui.request.kind != UI_REQUEST_EMPTY || ui.windows.action_busy || !shortcut_usable(ui, catalog, entry)) {
        push_ui_event(ui, SOUND_REFUSED);
        return;
    }
    if (entry.type == 1) {
        UiRequest request;
        request.kind = 8;
        request.value = slot;
        set_ui_request(ui, UiRequestSetter::MessageShortcut, request);
        return;
    }
    if (!ui.inventory) return;
    const InventoryRow* found = shortcut_find_row(*ui.inventory, entry);
    if (!found) return;
    // Copied because use_shortcut_row changes ui, which owns the row that found points to.
    const InventoryRow row = *found;
    ui.shortcut_label = shortcut_row_text(catalog, entry);
    // 1 for the selectable types 4 and 5, 0 for the active 2 and 3; set with the label before the
    // use begins.
    ui.shortcut_suspended = entry.type == 4 || entry.type == 5 ? 1 : 0;
    use_shortcut_row(ui, catalog, row);
    // Nothing took the use up: the menu closes behind it without a refusal.
    if (ui.list_page == 255 && ui.overlay == 255 && ui.dialog == -1 && ui.request.kind != 32 &&
        !ui.windows.return_dialog) {
        close_personal_menu(ui, false);
    }
}

// Starts the use of one inventory row, for a slot or for a list. Items 12:1 and 12:2 leave early,
// by a dialog and by a direct request; other rows that pass the checks go on as a list picker.
// Rows of an unsuitable kind return silently.
void use_shortcut_row(FieldUi& ui, const data::Catalog& catalog, const InventoryRow& row) {
    const bool in_field = ui.in_field == 1;
    const bool was_pending = ui.action.is_set();
    // With no action set, a refusal opens overlay 0 with the reason as its argument; with one set,
    // the menu closes with the refusal sound. Reason 0 is a skill outside a field, 1 too little SP
    // or no player slot, 2 an item outside a field.
    const auto refuse = [&](std::uint8_t reason) {
        if (!was_pending) {
            ui.overlay = 0;
            ui.overlay_arg = reason;
            ui.menu_mode = 3;
        } else {
            close_personal_menu(ui, true);
        }
    };
    const bool skill = row.kind == InventoryRowKind::Skill;
    if (!skill) {
        if (row.kind != InventoryRowKind::Item) return;
        const std::uint8_t c = row.category;
        if ((c == 10 || c == 11) && !in_field) return refuse(2);
        if (c == 12) {
            // Item 12:1 asks first; its action carries the inventory stamp and the row's slot, as 12:2's does.
            if (row.id == 1) {
                if (!ui.inventory) return;
                protocol::ItemUseRequest action{.form = 10, .id = ui.inventory->stamp};
                action.bytes[0] = row.slot;
                open_return_dialog(ui, action);
                return;
            }
            if (row.id == 2) {
                if (!in_field || ui.item_blocks[2] != 0 || !ui.inventory) return;
                UiRequest request;
                request.kind = 32;
                request.action = protocol::ItemUseRequest{.form = 10, .id = ui.inventory->stamp};
                request.action.bytes[0] = row.slot;
                // Busy only once the request is taken, because use_shortcut_slot refuses further
                // uses while the flag stands; a request that was not taken leaves the way open for
                // another try.
                if (set_ui_request(ui, UiRequestSetter::Window, request)) ui.windows.action_busy = true;
                return;
            }
            if (row.id == 0 && !in_field) return refuse(2);
        } else if (c == 14) {
            if (row.id != 42 && row.id != 44 && row.id != 45) return;
        } else if (c != 10 && c != 11) {
            return;
        }
        // Item 12:0 and items 10:18 to 10:22 go on without a catalog effect; other items that get
        // this far need one.
        const bool passes = (c == 12 && row.id == 0) || (c == 10 && row.id >= 18 && row.id <= 22) ||
                            data::item_has_use_effect(catalog, c, row.id);
        if (!passes) return;
    } else {
        if (!in_field) return refuse(0);
        if (ui.player_slot && (status_conditions(ui.player_slot->status) & 0x22) != 0) {
            push_ui_event(ui, SOUND_REFUSED);
            return;
        }
        const data::Skill* cost = data::catalog_skill(catalog, "normal", row.id);
        // A skill missing from the catalog is not refused for its cost; the id test below decides
        // on it.
        if (!ui.player_slot || (cost && cost->sp_cost > status_sp(ui.player_slot->status))) return refuse(1);
        const std::uint16_t id = row.id;
        const bool listed = (id >= 6 && id <= 192) || id == 289 || (id >= 296 && id <= 303);
        // Skills outside the listed ids go on only if they are conditional and the catalog finds
        // them usable.
        if (!listed && !(data::is_conditional_skill_id(id) && data::usable_normal_skill(catalog, id))) return;
    }
    // The action waits as a list picker for the menu to fade out (saving the open item page's cursor), and
    // becomes the pending action that the target selection aims.
    ListPicker picker{.kind = static_cast<std::uint8_t>(skill ? 1 : 0)};
    const std::uint64_t stamp = ui.inventory ? ui.inventory->stamp : 0;
    // The context holds the 64-bit stamp in bytes 0 to 7, low byte first, then the slot, two id
    // bytes and the category. Whoever reads the picker must use the same order: id 300 is 44 in
    // byte 9 and 1 in byte 10.
    for (std::size_t i = 0; i < 8; ++i) picker.context[i] = static_cast<std::uint8_t>(stamp >> (8 * i));
    picker.context[8] = row.slot;
    picker.context[9] = static_cast<std::uint8_t>(row.id);
    picker.context[10] = static_cast<std::uint8_t>(row.id >> 8);
    picker.context[11] = row.category;
    open_list_picker(ui, picker);
}

// Takes the row under the list cursor. In the editor's list step it becomes the pending entry and
// is not used; otherwise it goes to use_shortcut_row. Pages other than 2 to 4 and a cursor past
// the last row do nothing.
void use_list_row(FieldUi& ui, const data::Catalog& catalog, std::uint8_t page) {
    if (!ui.inventory || page < 2 || page > 4) return;
    const RowRefs rows =
        collect_list_rows(&*ui.inventory, ui.inventory_preferences, page, ui.list_tab, ui.class_index);
    if (ui.list_cursor.index >= rows.size()) return;
    const InventoryRow row = *rows[ui.list_cursor.index];
    const bool skill = row.kind == InventoryRowKind::Skill;
    // The same kinds that shortcut_item_usable accepts; the two lists must change together, or the
    // editor would store items no shortcut can use.
    const bool item = row.kind == InventoryRowKind::Item &&
                      (row.category == 10 || row.category == 11 || row.category == 12 ||
                       (row.category == 14 && (row.id == 42 || row.id == 44 || row.id == 45)));
    if (ui.shortcut_editor && ui.shortcut_editor->step == SHORTCUT_STEP_LIST) {
        if (!skill && !item) {
            push_ui_event(ui, SOUND_BACK);
            return;
        }
        push_ui_event(ui, SOUND_DECIDE);
        ShortcutEditor& ed = *ui.shortcut_editor;
        // Pending starts as the active type; the targeting box may still raise it to the
        // selectable one.
        ed.pending = skill ? ShortcutEntry{.type = 2, .id = row.id}
                           : ShortcutEntry{.type = 3, .id = row.id, .category = row.category};
        shortcut_set_step(ui, SHORTCUT_STEP_TARGETING);
        ed.choice_cursor = 0;
        open_list_picker(ui, ListPicker{.kind = PICKER_OPEN_PAGE, .list = PAGE_SHORTCUTS});
        return;
    }
    if (!skill && !item) return;
    push_ui_event(ui, SOUND_DECIDE);
    use_shortcut_row(ui, catalog, row);
}

// Closes the windows, sets menu mode 0 and asks both message windows to close; refused adds only
// the sound.
void close_personal_menu(FieldUi& ui, bool refused) {
    if (refused) push_ui_event(ui, SOUND_REFUSED);
    close_open_windows(ui);
    ui.menu_mode = 0;
    ask_message_close(ui.windows.menu_message);
    ask_message_close(ui.list_message);
}

// Replaces any earlier editor with a fresh one at step 0. Its panel_mode of 255 matches no step,
// so step_shortcut_panels starts the fades as soon as the page is ready.
void open_shortcut_editor(FieldUi& ui) {
    ui.shortcut_editor = ShortcutEditor{};
    shortcut_reset_trail(ui.shortcut_editor->choice_trail);
    ui.shortcut_palette.editor_open = false;
}

// Routes one step of input, ignoring it outside menu mode 2 and while a change is waiting. Cross
// is handled before the choice box test, so it also leaves the message step and works while the
// box is still fading in.
void update_shortcut_editor(FieldUi& ui, std::uint32_t held, std::uint32_t pressed, std::uint32_t repeat) {
    if (ui.menu_mode != 2 || !ui.shortcut_editor || ui.windows.shortcut_change_waiting) return;
    ShortcutEditor& ed = shortcut_editor_of(ui);
    if (ed.step == 0) {
        const std::optional<std::uint8_t> chord = shortcut_slot_chord(held, pressed);
        if (!chord) return;
        if (*chord == SHORTCUT_CANCEL_CHORD) {
            push_ui_event(ui, SOUND_BACK);
            // The step stays 0 while the page closes, so step_shortcut_panels sees no change to
            // act on; these fades must be started by hand.
            ed.panels[SHORTCUT_GROUP_PANEL].fade = 1;
            ed.panels[SHORTCUT_CHOICE_PANEL].fade = 1;
            open_list_picker(ui, ListPicker{.kind = PICKER_CLOSE});
            return;
        }
        ed.slot = *chord;
        ed.choice_cursor = 0;
        shortcut_set_step(ui, 1);
        push_ui_event(ui, SOUND_DECIDE);
        return;
    }
    if ((pressed & PAD_CROSS) != 0) {
        shortcut_back(ui, ed);
        return;
    }
    const bool choosing = ed.step == 1 || ed.step == 2 || ed.step == SHORTCUT_STEP_TARGETING;
    // The cursor and circle wait until the box is fully shown, so no line is chosen before it can
    // be read.
    if (!choosing || ed.panels[SHORTCUT_CHOICE_PANEL].fade != 2) return;
    const std::uint64_t n = shortcut_choice_entries(ui, ed);
    if ((repeat & (PAD_UP | PAD_DOWN)) != 0) {
        // Clamped first, in case the cursor lies past the last line, then wrapped: with three
        // lines, up from 0 gives (0 + 3 - 1) % 3 = 2. Up wins if both directions come at once.
        const std::uint64_t at = std::min(ed.choice_cursor, n - 1);
        ed.choice_cursor = (repeat & PAD_UP) != 0 ? (at + n - 1) % n : (at + 1) % n;
        push_ui_event(ui, SOUND_CURSOR);
        return;
    }
    if ((pressed & PAD_CIRCLE) != 0) shortcut_choose(ui, ed);
}

// Sets a request for the selected slot's new content and returns the editor to step 0; the palette
// entry itself is not touched here. On false the editor keeps its step, so the choice can be made
// again.
bool request_shortcut_change(FieldUi& ui, const ShortcutEntry& entry) {
    if (!ui.shortcut_editor || ui.request.kind != UI_REQUEST_EMPTY || ui.windows.shortcut_change_waiting) return false;
    ShortcutEditor& ed = shortcut_editor_of(ui);
    UiRequest request;
    request.kind = 7;
    request.value = ed.slot;
    request.shortcut = shortcut_slot_from_entry(entry);
    if (!set_ui_request(ui, UiRequestSetter::ShortcutChange, request)) return false;
    shortcut_set_step(ui, 0);
    shortcut_reset_trail(ed.choice_trail);
    if (ui.personal_page != PAGE_SHORTCUTS) open_list_picker(ui, ListPicker{.kind = PICKER_OPEN_PAGE, .list = PAGE_SHORTCUTS});
    return true;
}

// Starts fades when the step has changed, then moves each panel on. A change made while a list or
// another page is open is not lost: panel_mode keeps the old step until the page is back.
void step_shortcut_panels(FieldUi& ui) {
    if (!ui.shortcut_editor) return;
    ShortcutEditor& ed = *ui.shortcut_editor;
    if (ui.personal_page == PAGE_SHORTCUTS && ui.list_page == 255 && ui.menu_mode != 3 && ed.step != ed.panel_mode) {
        std::array<bool, 3> shown{};
        switch (ed.step) {
            // In order: group windows, choice box, help line. The steps with a choice box share
            // the default row, and the list step hides all three.
            case 0: shown = {true, false, true}; break;
            case SHORTCUT_STEP_MESSAGE: shown = {false, false, true}; break;
            case SHORTCUT_STEP_LIST: break;
            default: shown = {false, true, true}; break;
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            ShortcutPanel& p = ed.panels[i];
            // A panel caught halfway turns round from its present alpha, without a jump.
            if (shown[i] && p.fade != 2) p.fade = 3;
            if (!shown[i] && p.fade != 0) p.fade = 1;
        }
        ed.panel_mode = ed.step;
    }
    for (ShortcutPanel& p : ed.panels) shortcut_step_panel(p);
}

// Opens the palette while exactly one shoulder button is held, menu mode is 0 and there is no chat
// line. Press counts fall first, so a press made in this step keeps its full 4.
void step_shortcut_palette(FieldUi& ui, std::uint32_t held, std::uint32_t pressed) {
    ShortcutPalette& palette = ui.shortcut_palette;
    for (std::uint8_t& c : palette.press_counts) c = c > 0 ? static_cast<std::uint8_t>(c - 1) : 0;
    constexpr std::array<std::uint32_t, 4> groups{PAD_L1, PAD_R1, PAD_L2, PAD_R2};
    std::optional<std::uint8_t> group;
    std::size_t held_groups = 0;
    for (std::uint8_t i = 0; i < 4; ++i) {
        if ((held & groups[i]) == 0) continue;
        ++held_groups;
        group = i;
    }
    const bool open = held_groups == 1 && ui.menu_mode == 0 && !ui.chat.line;
    if (open) {
        // A change of group restarts the fade, and so does reopening during the close, because
        // open is already false then.
        if (!palette.open || palette.page != *group) palette.fade = 0;
        palette.open = true;
        palette.closing = false;
        palette.page = *group;
        constexpr std::array<std::uint32_t, 4> faces{PAD_CIRCLE, PAD_TRIANGLE, PAD_SQUARE, PAD_CROSS};
        for (std::size_t b = 0; b < faces.size(); ++b) {
            if ((pressed & faces[b]) != 0) palette.press_counts[b] = 4;
        }
        // Reaches 256 on the sixth step, 5 * 48 being 240. draw_shortcut_palette reads fade only
        // while the palette closes.
        palette.fade = std::min(palette.fade + 48, 256);
        return;
    }
    if (palette.open) {
        palette.open = false;
        palette.closing = true;
        // Starts from full whatever the opening had reached, and falls in this same step: 200,
        // 144, 88, 32, and then -24 ends it.
        palette.fade = 256;
    }
    if (palette.closing) {
        palette.fade -= 56;
        if (palette.fade <= 1) {
            palette.closing = false;
            palette.fade = 0;
        }
    }
}

// Gives the label and whether it is drawn bright. Skills need a row and enough SP, items only some
// stock, with no test of status, area or target as in shortcut_usable; a message does ask
// shortcut_usable. Without a catalog, skills and items get no text.
ShortcutPaletteText shortcut_palette_text(const FieldUi& ui, const ShortcutEntry& e) {
    ShortcutPaletteText out;
    if (ui.catalog && shortcut_is_skill(e.type)) {
        const data::Skill* skill = data::catalog_skill(*ui.catalog, "normal", e.id);
        if (skill) out.text = "SP" + std::to_string(skill->sp_cost) + ": " + shortcut_row_text(*ui.catalog, e);
        const bool has_row = ui.inventory && shortcut_find_row(*ui.inventory, e);
        out.usable = has_row && skill && ui.player_slot && skill->sp_cost <= status_sp(ui.player_slot->status);
    } else if (ui.catalog && shortcut_is_item(e.type)) {
        std::uint32_t total = 0;
        if (ui.inventory) {
            for (const InventoryRow& r : ui.inventory->item_rows) {
                // Adds up the item's rows, so stacks of 3 and 4 show as 7x.
                if (r.category == e.category && r.id == e.id) total += r.quantity.value_or(0);
            }
        }
        out.text = std::to_string(total) + "x " + shortcut_row_text(*ui.catalog, e);
        out.usable = total != 0;
    } else if (e.type == 1) {
        out.text = std::string(protocol::shortcut_text_as_str(e.text));
        out.usable = ui.catalog && shortcut_usable(ui, *ui.catalog, e);
    }
    out.text = shortcut_cut_text(std::move(out.text));
    return out;
}

// Draws the four symbols of the current group in a cross with their labels around them. While
// closing, alpha is half of fade: 100, 72, 44, 16.
void draw_shortcut_palette(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const ShortcutPalette& palette = ui.shortcut_palette;
    if (!palette.open && !palette.closing) return;
    std::int32_t alpha = 128;
    if (!palette.open) {
        if (palette.fade >= -1 && palette.fade <= 1) return;
        alpha = palette.fade / 2;
    }
    // Must be taken before the first draw, because the scaling, scale class and flag at the end
    // apply to what was added after this mark.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    const std::uint8_t a = alpha_byte(alpha);
    const bool swap = ui.swap_confirm_cancel;
    const std::uint8_t group = std::min<std::uint8_t>(palette.page, 3);

    CellBatch symbols = new_cell_batch(0, 0, 12);
    symbols.alpha = a;
    symbols.pen_x = cell_units(300);
    symbols.pen_y = cell_units(314);
    constexpr std::array<std::uint32_t, 4> group_symbols{4, 6, 5, 7};
    draw_pulsing_cursor(symbols, group_symbols[group], 12, 2);  // frame 12 at rate 2 draws the symbol unscaled

    constexpr std::array<std::array<std::int32_t, 2>, 4> places{{{320, 386}, {300, 366}, {280, 386}, {300, 406}}};
    struct PaletteText {
        std::string text;
        float x;
        float y;
        TextColour colour;
    };
    std::vector<PaletteText> texts;
    for (std::size_t k = 0; k < places.size(); ++k) {
        // With confirm and cancel swapped, the right and bottom places trade entries and press
        // counts but keep their symbols: place 0 shows entry 3, place 3 entry 0.
        const std::size_t b = swap && k == 0 ? 3 : swap && k == 3 ? 0 : k;
        const float x = static_cast<float>(places[k][0]);
        const float y = static_cast<float>(places[k][1]);
        const std::uint8_t count = palette.press_counts[b];
        // A fresh press (count 4) shrinks the symbol to 1 - 0.04 * 4 = 0.84 and lowers it by 2
        // units; both ease back as the count falls. The offset of half the scaled cell keeps the
        // symbol centred.
        const float s = 1.0f - 0.04f * static_cast<float>(std::min<std::uint8_t>(count, 4));
        symbols.grid = CellGrid{.unit_width = 16, .unit_height = 16, .origin_u = 0, .origin_v = 768, .columns = 16};
        symbols.cell_width = shortcut_units(16.0f * s);
        symbols.cell_height = shortcut_units(16.0f * s);
        symbols.pen_x = shortcut_units(x);
        symbols.pen_y = shortcut_units(y + 0.5f * static_cast<float>(count));
        symbols.offset_x = shortcut_units(-8.0f * s);
        symbols.offset_y = shortcut_units(-8.0f * s);
        push_cell(symbols, static_cast<std::uint8_t>(16 + k), cell_payload(), 0);

        const ShortcutPaletteText label = shortcut_palette_text(ui, palette.entries[4 * group + b]);
        std::string text = label.text;
        const TextColour colour = label.usable ? SHORTCUT_WHITE : SHORTCUT_DIM;
        if (text.empty()) continue;
        // A character counts as 7 units. The left label must end 12 units before its place, so ten
        // characters at x 280 start at 280 - 12 - 70 = 198.
        const float w = 7.0f * static_cast<float>(text.size());
        switch (k) {
            case 0: texts.push_back({text, x + 12.0f, y - 8.0f, colour}); break;
            case 1: texts.push_back({text, x - w / 2.0f, y - 28.0f, colour}); break;
            case 2: texts.push_back({text, x - 12.0f - w, y - 8.0f, colour}); break;
            default: texts.push_back({text, x - w / 2.0f, y + 12.0f, colour}); break;
        }
    }
    symbols.offset_x = data::NATIVE_ZERO;
    symbols.offset_y = data::NATIVE_ZERO;
    render_batch_with_skin(symbols.items, skins, layers, 1.0f, sheet_scissor(0));
    for (const PaletteText& t : texts) {
        draw_text_block(skins, layers, a, shortcut_units(t.x), shortcut_units(t.y), t.text, t.colour);
        draw_text_block(skins, layers, a, shortcut_units(t.x + 1.0f), shortcut_units(t.y + 1.0f), t.text,
                        SHORTCUT_SHADOW);
    }
    const float scale = ui.hud_scales.shortcut;
    if (scale != 1.0f) desktop::scale_layer_about(layers, mark, scale, 256.0f, 224.0f);
    desktop::set_scale_class_since(layers, mark, draw::ScaleClass{3});
    desktop::flag_prims_since(layers, mark);
}

// Draws the editor for its current step. A panel's alpha is capped by the menu's, so a fading menu
// takes the panels with it. Boxes and symbols gather in frame, the cursor in hand and the words in
// texts, and they are drawn in that order so that words come after their boxes.
void draw_shortcuts_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha) {
    if (!ui.shortcut_editor) return;
    ShortcutEditor& ed = shortcut_editor_of(ui);
    const auto menu = static_cast<std::int32_t>(menu_alpha);
    const bool swap = ui.swap_confirm_cancel;
    CellBatch frame = new_cell_batch(0, 0, 180);
    const ShortcutPanel& groups = ed.panels[SHORTCUT_GROUP_PANEL];
    struct PageText {
        std::string text;
        std::int32_t x;
        std::int32_t y;
        std::uint8_t alpha;
    };
    std::vector<PageText> texts;
    if (std::min(groups.alpha, menu) >= 1) {
        frame.alpha = shortcut_alpha(groups.alpha, menu);
        constexpr std::array<std::array<std::int32_t, 2>, 4> corners{{{40, 80}, {270, 80}, {40, 230}, {270, 230}}};
        constexpr std::array<std::uint32_t, 4> group_symbols{4, 6, 5, 7};
        for (std::size_t j = 0; j < corners.size(); ++j) {
            const auto [x, y] = corners[j];
            frame.pen_x = cell_units(x);
            frame.pen_y = cell_units(y);
            draw_box(frame, 12, 4, std::nullopt);
            frame.pen_x = cell_units(x);
            frame.pen_y = cell_units(y - 16);
            draw_pulsing_cursor(frame, group_symbols[j], ui.frame_counter, 2);
            for (std::uint32_t k = 0; k < 4; ++k) {
                // Here the entry keeps its row and the symbol changes, which yields the palette's
                // pairs: when swapped, entry 0 stands beside symbol 3.
                const std::uint32_t symbol = swap && k == 0 ? 3 : swap && k == 3 ? 0 : k;
                frame.pen_x = cell_units(x + 18);
                frame.pen_y = cell_units(y + 23 + 20 * static_cast<std::int32_t>(k));
                draw_pulsing_cursor(frame, symbol, 12, 2);
                std::string label =
                    ui.catalog ? shortcut_row_text(*ui.catalog, ui.shortcut_palette.entries[4 * j + k]) : std::string();
                if (label.size() > 20) label.resize(20);
                texts.push_back({"  : " + label, x + 14, y + 16 + 20 * static_cast<std::int32_t>(k),
                                 shortcut_alpha(groups.text_alpha, menu)});
            }
        }
    }
    if (ed.step == SHORTCUT_STEP_MESSAGE) {
        frame.alpha = alpha_byte(menu);
        frame.pen_x = cell_units(110);
        frame.pen_y = cell_units(192);
        draw_box(frame, 19, 2, std::nullopt);
        texts.push_back({ed.text, 124, 208, alpha_byte(menu)});
    }
    const ShortcutPanel& choice = ed.panels[SHORTCUT_CHOICE_PANEL];
    CellBatch hand = new_cell_batch(0, 0, 16);
    if (std::min(choice.alpha, menu) >= 1) {
        std::vector<std::string_view> entries;
        std::int32_t x = 207;
        std::int32_t width = 5;
        const bool occupied = ui.shortcut_palette.entries[ed.slot].type != 0;
        if (ed.choice_kind == SHORTCUT_STEP_TARGETING) {
            x = 183, width = 8, entries = {"Active", "Selectable"};
        } else if (ed.choice_kind == 1 && occupied) {
            x = 167, width = 10, entries = {"Actions", "Message", "Delete Shortcut"};
        } else if (ed.choice_kind == 1) {
            entries = {"Actions", "Message"};
        } else {
            entries = {"Skills", "Items"};
        }
        frame.alpha = shortcut_alpha(choice.alpha, menu);
        frame.pen_x = cell_units(x);
        frame.pen_y = cell_units(192);
        draw_box(frame, width, static_cast<std::uint32_t>(entries.size()), "SELECT");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            texts.push_back({std::string(entries[i]), x + 14, 208 + 20 * static_cast<std::int32_t>(i),
                             shortcut_alpha(choice.text_alpha, menu)});
        }
        const auto c = static_cast<std::int32_t>(std::min<std::uint64_t>(entries.size() - 1, ed.choice_cursor));
        draw_cursor(ed.choice_trail, hand, cell_units(x), cell_units(208 + 20 * c), static_cast<std::uint32_t>(width), c,
                    std::min(choice.alpha, menu), 3, 2, 0x808080);
    }
    const ShortcutPanel& help = ed.panels[SHORTCUT_HELP_PANEL];
    if (std::min(help.alpha, menu) >= 1) {
        frame.alpha = shortcut_alpha(help.alpha, menu);
        frame.pen_x = cell_units(40);
        frame.pen_y = cell_units(380);
        draw_box(frame, 29, 1, std::nullopt);
    }
    // Added even when the help panel is hidden; its text alpha is then 0, and the loop below skips
    // it.
    texts.push_back({std::string(SHORTCUT_PROMPTS[std::min<std::size_t>(ed.step, 5)]), 54, 396,
                     shortcut_alpha(help.text_alpha, menu)});

    present_batch_ref(skins, frame.items, layers);
    present_batch_ref(skins, hand.items, layers);
    for (const PageText& t : texts) {
        if (t.alpha == 0) continue;
        draw_text_block(skins, layers, t.alpha, cell_units(t.x), cell_units(t.y), t.text, SHORTCUT_WHITE);
    }
    // The caret blinks, shown for 30 of every 60 frames, and follows the text at 7 units a
    // character: after three characters it stands at 7 * 3 + 119 = 140.
    if (ed.step == SHORTCUT_STEP_MESSAGE && ui.frame_counter % 60 < 30) {
        CellBatch caret = new_cell_batch(0, 0, 1);
        caret.grid = CellGrid{.unit_width = 8, .unit_height = 16, .origin_u = 2816, .origin_v = 1920, .columns = 1};
        caret.cell_width = cell_units(14);
        caret.cell_height = cell_units(16);
        caret.pen_x = cell_units(7 * static_cast<std::int32_t>(ed.text.size()) + 119);
        caret.pen_y = cell_units(208);
        caret.alpha = alpha_byte(menu);
        caret.base_colour = {128, 128, 0};
        push_cell(caret, 0, cell_payload(), 0);
        present_batch_ref(skins, caret.items, layers);
    }
}

}  // namespace ostwend::fieldui
