/*
 * Draws the open page of the personal menu. draw_personal_page picks the drawing by page number,
 * and the shared detail_open flag puts the detail view in place of the item, discard, status and
 * equipment pages. The Status page shows the player or an inspected party member, as
 * viewing_member says; lists, class, status and portrait follow that choice through lookups that
 * may come back empty, and then that part is left out. Its frame, icon and cursor cells are
 * gathered in batches and submitted after the page's texts.
 */
#include "fieldui/menu/personal_page.hpp"

#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/gate/keyword_panel.hpp"
#include "fieldui/hud/status_panels.hpp"
#include "fieldui/items/descriptions.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/item_compare.hpp"
#include "fieldui/menu/list_pages.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/action_availability.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace ostwend::fieldui {

namespace {

constexpr TextColour STATUS_WHITE{128, 128, 128};
// The index is the line on the page and the value is the slot given to worn_row, so slot 4 fills
// the first line.
constexpr std::array<std::uint8_t, 5> STATUS_SLOT_ORDER{4, 0, 1, 2, 3};  // weapon, head, body, hand, feet
constexpr std::size_t STATUS_SKILLS_SHOWN = 16;
constexpr CellGrid STATUS_ICON_GRID{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 4608,
                                    .columns = 9};

data::NativeFloat at(std::int32_t v) { return cell_units(v); }

// Adds in 32 bits and then clamps, so 32000 + 1000 gives 32767 instead of wrapping to a negative
// number.
std::int16_t saturating_add(std::int16_t a, std::int16_t b) {
    const std::int32_t sum = std::int32_t{a} + b;
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(sum, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

// Points into the lists held by ui, or is null when that set is absent. An inspected member never
// falls back to the player's lists.
const InventoryLists* shown_lists(const FieldUi& ui, bool inspected) {
    if (inspected) return ui.inspected_inventory ? &*ui.inspected_inventory : nullptr;
    return ui.inventory ? &*ui.inventory : nullptr;
}

// The party row of the inspected member, or none.
std::optional<std::size_t> inspected_party_index(const FieldUi& ui) {
    // The face panel also uses this index on hud_members, so it relies on both lists having the
    // same order.
    if (!ui.social.party || !ui.windows.viewed_member) return std::nullopt;
    const auto& party = *ui.social.party;
    const auto it = std::ranges::find_if(party, [&](const PlayerCard& p) { return p.player_id == *ui.windows.viewed_member; });
    if (it == party.end()) return std::nullopt;
    return static_cast<std::size_t>(it - party.begin());
}

// Gives NO_CLASS for an inspected member who isn't found in the party. The player's class falls
// back to the first identity byte while class_index is NO_CLASS.
std::uint8_t shown_class(const FieldUi& ui, bool inspected) {
    if (inspected) {
        const std::optional<std::size_t> i = inspected_party_index(ui);
        return i ? (*ui.social.party)[*i].class_index : NO_CLASS;
    }
    return ui.class_index != NO_CLASS ? ui.class_index : ui.identity_bytes[0];
}

const InventoryRow* worn_row(const InventoryLists& lists, std::uint8_t slot) {
    for (const InventoryRow& row : lists.equipment_rows) {
        if (row.kind == InventoryRowKind::Worn && row.slot == slot) return &row;
    }
    return nullptr;
}

// The status cursor's place, width and row identity on the page.
struct StatusCursorPlace {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::int32_t row = 0;
};

// Rows fall into bands: rows 0 to 4 of column 0 are equipment; from column 1 on, rows 0 to 7 are
// skills and 8 to 10 bonus effects; rows from 11 on have fixed places that ignore the layout. With
// the default layout, column 2, row 3 gives x 126 * 2 + 95 = 347 and y 54 + 51 = 105, which is 9
// units left of the twelfth skill's name.
StatusCursorPlace status_cursor_place(const StatusLayout& l, std::int16_t c, std::int16_t r) {
    // The row identity is set first and handed back in each branch, because assigning a braced
    // list replaces the whole struct.
    StatusCursorPlace p{.row = 10 * c + r};
    if (c == 0 && r < 5) {
        p = {40, l.first_equipment_row_y + r * l.equipment_row_step, 10, p.row};
    } else if (c >= 1 && r < 8) {
        p = {126 * c + 95, l.first_skill_row_y + 17 * r, 7, p.row};
    } else if (c >= 1 && r < 11) {
        // The 136 is 8 rows of 17, so row 8 lands on bonus_row_base_y and row 9 on 220 + 153 - 136
        // = 237.
        p = {126 * c + 95, l.bonus_row_base_y + 17 * r - 136, 7, p.row};
    } else if (r >= 11 && c < 2) {
        p = {126 * c + 40, 17 * r + 107, 6, p.row};
    } else {
        p = {90 * c + 112, 17 * r + 107, 4, p.row};
    }
    return p;
}

void draw_status_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha) {
    const StatusLayout& l = ui.status_layout;
    // Limited before narrowing to a byte; an alpha of 256 would otherwise turn into 0.
    const auto alpha = static_cast<std::uint8_t>(std::min<std::uint32_t>(menu_alpha, 128));
    CellBatch frame = new_cell_batch(0, 0, 128);
    frame.alpha = menu_alpha;
    draw_ruled_window(frame, l.window_x, l.window_y, l.window_width, l.window_rows, l.vertical_rule,
                      l.horizontal_rules);
    // The frame is built first but submitted last. An early return has to call this too, or the
    // window would be missing its frame.
    const auto submit_frame = [&] { render_batch_with_skin(frame.items, skins, layers, 1.0f, sheet_scissor(0)); };

    const bool inspected = ui.windows.viewing_member;
    if (inspected && !ui.inspected_status) {
        draw_text_block(skins, layers, alpha, at(230), at(54), "Loading status...", STATUS_WHITE);
        draw_status_face_panel(ui, skins, layers, menu_alpha);
        submit_frame();
        return;
    }
    // Needed even when a member is inspected: without the player's slot, just the frame is
    // submitted.
    if (!ui.player_slot) {
        submit_frame();
        return;
    }
    const std::optional<CharacterStatus>& status = inspected ? ui.inspected_status : ui.character_status;
    if (status) {
        // A next-level value of 0 means there is no further level: 1200 experience shows as "1200
        // / MAX", and with 2000 for the next level as "1200/2000". A class index outside
        // class_names gives an empty text.
        const std::array<std::string, 4> values{
            fmt::format("{}", static_cast<std::int16_t>(status->level)),
            status->next_level_experience != 0
                ? fmt::format("{}/{}", status->experience, status->next_level_experience)
                : fmt::format("{} / MAX", status->experience),
            fmt::format("{}GP", status->money),
            std::string(shown_class(ui, inspected) < ui.class_names.size() ? ui.class_names[shown_class(ui, inspected)]
                                                                            : std::string()),
        };
        constexpr std::array<std::string_view, 4> LABELS{"Level:", "Exp:", "Money:", "Class:"};
        for (std::int32_t i = 0; i < 4; ++i) {
            const std::int32_t y = l.first_info_row_y + i * l.info_row_step;
            draw_text_block(skins, layers, alpha, at(l.info_label_x), at(y), LABELS[i], STATUS_WHITE);
            draw_text_block(skins, layers, alpha, at(l.info_value_x), at(y), values[i], STATUS_WHITE);
        }
        const EffectRecord totals = worn_status_totals(*status, ui, inspected);
        draw_equipment_compare(skins, layers, alpha, l.parameters_x, l.parameters_y, totals.parameters, std::nullopt);
        draw_text_block(skins, layers, alpha, at(230), at(202), "Bonus Effect:", STATUS_WHITE);
        // Counts the effects drawn, not those examined, so zero ones leave no gap. Three fill a
        // column: the fourth has n = 3 and goes to x 356, y 220. The 220 has to agree with
        // bonus_row_base_y, which places the cursor on these rows.
        std::int32_t n = 0;
        for (std::size_t e = 0; e < totals.effects.size(); ++e) {
            if (totals.effects[e] == 0) continue;
            draw_text_block(skins, layers, alpha, at(230 + 126 * (n / 3)), at(220 + 17 * (n % 3)),
                            BONUS_EFFECT_TEXTS[e].title, STATUS_WHITE);
            ++n;
        }
    }

    draw_text_block(skins, layers, alpha, at(l.equipment_heading_x), at(l.equipment_heading_y), "Equipment:",
                    STATUS_WHITE);
    CellBatch icons = new_cell_batch(14, 0, 8);
    icons.alpha = menu_alpha;
    icons.grid = STATUS_ICON_GRID;
    icons.cell_width = cell_units(14);
    icons.cell_height = cell_units(16);
    const InventoryLists* lists = shown_lists(ui, inspected);
    if (lists) {
        for (std::int32_t j = 0; j < 5; ++j) {
            const InventoryRow* row = worn_row(*lists, STATUS_SLOT_ORDER[static_cast<std::size_t>(j)]);
            // An empty slot leaves its line blank instead of moving later ones up, which keeps the
            // lines matched to the cursor's rows.
            if (!row) continue;
            const std::int32_t y = l.first_equipment_row_y + j * l.equipment_row_step;
            // An icon of 255 means none; the name is still drawn.
            if (row->icon != 255) {
                icons.pen_x = at(l.equipment_icon_x);
                icons.pen_y = at(y);
                push_cell(icons, row->icon, cell_payload(), 0);
            }
            draw_text_block(skins, layers, alpha, at(l.equipment_name_x), at(y), row->name, STATUS_WHITE);
        }
        draw_text_block(skins, layers, alpha, at(l.skills_heading_x), at(l.skills_heading_y), "Skills:",
                        STATUS_WHITE);
        // Stops at two columns of 8. The ninth skill has k = 8 and starts the second column, at x
        // 356, y 54 with the default layout.
        const std::size_t shown = std::min(lists->skill_rows.size(), STATUS_SKILLS_SHOWN);
        for (std::size_t i = 0; i < shown; ++i) {
            const auto k = static_cast<std::int32_t>(i);
            draw_text_block(skins, layers, alpha, at(l.skills_heading_x + 126 * (k / 8)),
                            at(l.first_skill_row_y + 17 * (k % 8)), lists->skill_rows[i].name, STATUS_WHITE);
        }
    }

    CellBatch hand = new_cell_batch(0, 0, 32);
    const StatusCursorPlace place = status_cursor_place(l, ui.status_cursor.column, ui.status_cursor.row);
    draw_cursor(ui.status_cursor_trail, hand, at(place.x), at(place.y), place.width, place.row,
                static_cast<std::int32_t>(menu_alpha), 3, 2, 0x808080);
    draw_status_face_panel(ui, skins, layers, menu_alpha);
    present_cell_batch(hand.items, skins, layers, 1.0f);
    present_cell_batch(icons.items, skins, layers, 1.0f);
    submit_frame();
}

}  // namespace

// Without inventory lists the record's own values come back with no bonuses added.
EffectRecord worn_status_totals(const CharacterStatus& status, const FieldUi& ui, bool inspected) {
    EffectRecord totals;
    std::copy(status.parameters.begin(), status.parameters.end(), totals.parameters.begin());
    // Lanes 0 to 7 hold the parameters and 8 to 15 the further ones. The bonus array below has to
    // use the same lanes for the sums to line up.
    std::copy(status.further_parameters.begin(), status.further_parameters.end(), totals.parameters.begin() + 8);
    const InventoryLists* lists = shown_lists(ui, inspected);
    if (!lists) return totals;
    for (const InventoryRow& row : lists->equipment_rows) {
        if (row.kind != InventoryRowKind::Worn || !row.stats) continue;
        const EquipmentStats& s = *row.stats;
        std::array<std::int16_t, 16> bonus{};
        std::copy(s.combat_stats.begin(), s.combat_stats.end(), bonus.begin());
        // Affinities start at lane 8 and tolerances at 14, so they add to the further parameters.
        std::copy(s.affinities.begin(), s.affinities.end(), bonus.begin() + 8);
        std::copy(s.tolerances.begin(), s.tolerances.end(), bonus.begin() + 14);
        for (std::size_t i = 0; i < bonus.size(); ++i) totals.parameters[i] = saturating_add(totals.parameters[i], bonus[i]);
        for (std::size_t e = 0; e < totals.effects.size(); ++e) {
            // Effects don't stack: two worn pieces with 5 and 8 give 8, not 13.
            totals.effects[e] = std::max(totals.effects[e], s.battle_effects[e]);
        }
    }
    return totals;
}

void draw_personal_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha,
                        std::uint8_t page) {
    // One flag serves the four pages that can show the detail view; skills, key items, shortcuts
    // and page 9 ignore it.
    const bool detail = ui.equipment_page.detail_open;
    switch (page) {
        case PAGE_SKILLS: draw_item_list(ui, skins, layers, menu_alpha, ui.skill_list_geometry, page); return;
        case PAGE_ITEMS:
        case PAGE_DISCARD:
            if (detail) draw_equipment_detail(ui, skins, layers, menu_alpha);
            else draw_item_list(ui, skins, layers, menu_alpha, ui.item_list_geometry, page);
            return;
        case PAGE_KEY_ITEMS: draw_item_list(ui, skins, layers, menu_alpha, ui.item_list_geometry, page); return;
        case 6:
            if (detail) draw_equipment_detail(ui, skins, layers, menu_alpha);
            else draw_status_page(ui, skins, layers, menu_alpha);
            return;
        case PAGE_EQUIPMENT:
            if (detail) draw_equipment_detail(ui, skins, layers, menu_alpha);
            else draw_equipment_page(ui, skins, layers, menu_alpha);
            return;
        case 9: draw_gate_word_panel(ui, skins, layers); return;
        case PAGE_SHORTCUTS: draw_shortcuts_page(ui, skins, layers, menu_alpha); return;
        default: return;
    }
}

void draw_equipment_detail(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha) {
    if (ui.catalog == nullptr) return;
    // Sets shared state that must be in place before the window is drawn; nothing here puts the
    // former layout back.
    ui.item_window_layout = ui.equipment_layout.detail;
    draw_item_compare_window(ui, skins, layers, static_cast<std::uint8_t>(std::min<std::uint32_t>(menu_alpha, 128)),
                             *ui.catalog, selected_item_row(ui), draw_compare_skills);
}

void draw_status_face_panel(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha) {
    const StatusLayout& l = ui.status_layout;
    const auto alpha = static_cast<std::int32_t>(menu_alpha);
    if (ui.windows.viewing_member) {
        const std::optional<std::size_t> i = inspected_party_index(ui);
        // A member without a party row or a HUD entry at that index gets no panel, but the markers
        // below are still drawn for a party of two or more.
        if (i && *i < ui.hud_members.size()) {
            const HudMember& member = ui.hud_members[*i];
            draw_status_panel(skins, member, member.portrait, l.face_panel_x, l.face_panel_y, layers, alpha,
                              std::nullopt, 0x80808080u, 0);
        }
    } else if (ui.player_slot) {
        draw_status_panel(skins, *ui.player_slot, ui.player_slot->portrait, l.face_panel_x, l.face_panel_y, layers,
                          alpha, std::nullopt, 0x80808080u, 0);
    }
    if (!ui.social.party || ui.social.party->size() < 2) return;
    CellBatch markers = new_cell_batch(0, 0, 8);
    markers.alpha = menu_alpha;
    markers.pen_x = at(20);
    markers.pen_y = at(32);
    draw_pulsing_cursor(markers, 4, 12, 2);
    // The same batch carries both markers: moving the pen from x 20 to 492 places the second at
    // the same height.
    markers.pen_x = at(492);
    draw_pulsing_cursor(markers, 6, 12, 2);
    render_batch_with_skin(markers.items, skins, layers, 1.0f, sheet_scissor(0));
}

}  // namespace ostwend::fieldui
