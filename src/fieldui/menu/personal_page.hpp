#pragma once

// The open page of the personal menu: the list pages, the Status page with its face panel, and the pages other
// windows draw, chosen by the open page index.

#include "fieldui/menu/equipment_page.hpp"

#include <array>
#include <cstdint>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// One of the character's status records as the Status page shows it.
struct CharacterStatus {
    std::array<std::int16_t, 8> parameters{};  // physical and magical Atk, Def, Acc, Eva
    std::uint64_t experience = 0;
    std::uint64_t money = 0;
    std::uint32_t next_level_experience = 0;  // 0 at the highest level
    std::array<std::int16_t, 8> further_parameters{};
    std::uint16_t level = 0;  // shown as signed
    friend bool operator==(const CharacterStatus&, const CharacterStatus&) = default;
};

/// Where the Status page's parts stand. The window, the vertical rule's place, the face panel, the identity
/// rows' owner, the Equipment heading and the worn cursor are the values the game's own code holds.
struct StatusLayout {
    std::int16_t window_x = 39;
    std::int16_t window_y = 22;
    std::uint8_t window_width = 29;
    std::uint8_t window_rows = 16;
    RulePlace vertical_rule{214, 38, 15};
    std::array<RulePlace, 3> horizontal_rules{{{46, 152, 12}, {46, 266, 27}, {222, 196, 15}}};
    std::int16_t info_label_x = 40;
    std::int16_t info_value_x = 96;
    std::int16_t first_info_row_y = 86;
    std::int16_t info_row_step = 17;
    std::int16_t parameters_x = 40;
    std::int16_t parameters_y = 276;
    std::int16_t equipment_heading_x = 50;
    std::int16_t equipment_heading_y = 168;
    std::int16_t equipment_icon_x = 50;
    std::int16_t equipment_name_x = 68;
    std::int16_t first_equipment_row_y = 186;
    std::int16_t equipment_row_step = 17;
    std::int16_t skills_heading_x = 230;
    std::int16_t skills_heading_y = 36;
    std::int16_t first_skill_row_y = 54;
    std::int16_t bonus_row_base_y = 220;
    float face_panel_x = 39.0f;
    float face_panel_y = 6.0f;
    friend bool operator==(const StatusLayout&, const StatusLayout&) = default;
};

/// The parameters of a status record with the worn rows' bonuses added lane by lane (saturating at the
/// signed 16-bit limits), and the largest value of each bonus effect among them.
EffectRecord worn_status_totals(const CharacterStatus& status, const FieldUi& ui, bool inspected);

/// Draws the open page `page` (2..9) at the menu alpha; any other page draws nothing.
void draw_personal_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha,
                        std::uint8_t page);

/// The equipment detail view of `selected_item_row` beside its worn counterpart, in the personal menu's place of
/// the compare window; nothing without a catalogue.
void draw_equipment_detail(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha);

/// The face panel of the character shown (the inspected member's, or the player's) and, with two or more party
/// members, the member-switch markers.
void draw_status_face_panel(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha);

}  // namespace ostwend::fieldui
