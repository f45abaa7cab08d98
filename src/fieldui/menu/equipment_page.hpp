#pragma once

// The Equipment page of the personal menu (one slot a tab: the worn piece, the pieces in the bag that fit, and a
// preview of what the selected piece changes), its input, the cursor of the equipment detail view, and the
// blocks the Status page, the Equipment page and the detail view share: the Parameters block with its
// comparison colours, and the granted skills and added effects.

#include "data/native/native_float.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/items/equipment.hpp"
#include "fieldui/items/item_window_types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// The 16 parameters: physical Atk, Def, Acc, Eva, magical Atk, Def, Acc, Eva, then eight shown by icons.
using ParameterRecord = std::array<std::int16_t, 16>;

/// The parameters and the five added effects (Life Drain, Spirit Drain, Critical Strike, Death Touch, Null
/// Damage; non-zero = present).
struct EffectRecord {
    ParameterRecord parameters{};
    std::array<std::int16_t, 5> effects{};
    friend bool operator==(const EffectRecord&, const EffectRecord&) = default;
};

inline constexpr std::uint32_t COLOUR_UNCHANGED = 7;
inline constexpr std::uint32_t COLOUR_GAIN = 20;
inline constexpr std::uint32_t COLOUR_LOSS = 23;
inline constexpr std::int16_t COMPARISON_CAP = 990;

/// The colour index of a shown value against the compared one (both capped at 990), 7 without one.
std::uint32_t parameter_colour(std::int16_t shown, std::optional<std::int16_t> compared);

/// A value in signed decimal ending at column x + 36, one line below y's text row.
void draw_parameter_value(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float column_x,
                          float y, std::int16_t value, std::uint32_t colour_index);

/// The Parameters block at (x, y), each value coloured against the compared record when there is one.
void draw_equipment_compare(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float x, float y,
                            const ParameterRecord& shown, const std::optional<ParameterRecord>& compared);

/// Where the three blocks of `draw_equipment_skills` stand.
struct EquipmentBlocks {
    std::array<float, 2> skills{};
    std::array<float, 2> effects{};
    std::array<float, 2> parameters{};
};

/// The skills (16 in columns of 8 when wide, else 6 in columns of 3; each in its colour index), the added
/// effects (coloured by which record has them when compared) and the Parameters block. A colour index above 23
/// stops the program ("validated Lathrim equipment skill colour").
void draw_equipment_skills(const WindowSkins& skins, desktop::Layers& layers, const data::Catalog& catalog,
                           std::uint8_t alpha, const EffectRecord& shown, std::span<const std::int16_t> skill_ids,
                           std::span<const std::uint8_t> colours, const std::optional<EffectRecord>& compared,
                           bool wide, const EquipmentBlocks& at);

/// The parameters (combat values, affinities, tolerances) and added effects of an equipment stats block.
EffectRecord effect_record_of(const EquipmentStats& stats);

/// The compare window's stats and skills block through `draw_equipment_skills` (narrow): the row's seven skills
/// in their colours, its effects and parameters against the compared piece; `areas` holds the skills, effects
/// and parameters positions.
void draw_compare_skills(const WindowSkins& skins, desktop::Layers& layers, const data::Catalog& catalog,
                         std::uint8_t alpha, const EquipmentStats& main, std::span<const RowSkill> skills,
                         const EquipmentStats* compared, const std::array<std::int16_t, 6>& areas);

struct RulePlace {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t length = 0;
    friend bool operator==(const RulePlace&, const RulePlace&) = default;
};

struct CellBatch;

/// A page's window box at (x, y), `width` by `rows` cells, with its vertical and horizontal rules, into the batch.
void draw_ruled_window(CellBatch& frame, std::int16_t x, std::int16_t y, std::uint8_t width, std::uint8_t rows,
                       const RulePlace& vertical, std::span<const RulePlace> horizontal);

/// A pad symbol drawn at a place.
struct MarkerPlace {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t symbol = 0;  // 0 Circle, 1 Triangle, 2 Square, 3 Cross, 4 L1, 5 L2, 6 R1, 7 R2
    friend bool operator==(const MarkerPlace&, const MarkerPlace&) = default;
};

/// Where the Equipment page's parts and the personal menu's equipment detail view stand. The window, the two
/// headings, the worn piece's icon and name, the equipped cursor, the three preview blocks' owners and the
/// detail view's frame and rules are the values the game's own code holds; the rest are ours.
struct EquipmentLayout {
    std::int16_t window_x = 39;
    std::int16_t window_y = 22;
    std::uint8_t window_width = 29;
    std::uint8_t window_rows = 16;
    RulePlace vertical_rule{214, 38, 15};
    std::array<RulePlace, 3> horizontal_rules{{{46, 80, 12}, {46, 266, 27}, {222, 196, 15}}};
    std::array<MarkerPlace, 4> tab_markers{{{34, 44, 4}, {200, 44, 6}, {34, 100, 0}, {200, 100, 1}}};
    std::int16_t equipped_heading_x = 50;
    std::int16_t equipped_heading_y = 36;
    std::int16_t available_heading_x = 50;
    std::int16_t available_heading_y = 92;
    std::int16_t worn_icon_x = 50;
    std::int16_t worn_icon_y = 56;
    std::int16_t item_name_x = 64;
    std::int16_t first_available_row_y = 110;
    std::int16_t available_row_step = 17;
    std::int16_t list_cursor_x = 40;
    float equipped_cursor_x = 40.0f;
    float equipped_cursor_y = 56.0f;
    std::uint8_t equipped_cursor_width = 10;
    std::int16_t equipped_cursor_row = 99;
    std::int16_t page_indicator_x = 396;
    std::int16_t page_indicator_y = 36;
    std::int16_t previous_page_x = 382;
    std::int16_t previous_page_y = 44;
    std::int16_t next_page_x = 446;
    std::int16_t next_page_y = 44;
    // The preview blocks' owners; the skills and effects texts stand 10 to the right of theirs, as the
    // Parameters block's heading does of its own.
    float preview_x = 220.0f;
    float preview_y = 36.0f;
    float effects_x = 220.0f;
    float effects_y = 202.0f;
    float parameters_x = 40.0f;
    float parameters_y = 276.0f;
    // The equipment detail view: its frame, the lower rule and the effects rule as dividers.
    ItemWindowLayout detail{.frame_x = 39, .frame_y = 58, .frame_width = 29, .body_rows = 12,
                            .row_bar = {46, 112, 0}, .dividers = {{{46, 217, 28}, {228, 139, 15}}}, .name_x = 68,
                            .section_divider_x = 46, .section_divider_width = 12};
    friend bool operator==(const EquipmentLayout&, const EquipmentLayout&) = default;
};

/// The Equipment page's own state beside the tab (`list_tab`), the list cursor and top (`list_cursor`), the
/// focus and its entered-from-the-list byte (`windows.equipment_focus`, `windows.equipment_from_list`): the
/// preview page, the preview grid cursor, the page cursor's trail, and whether the equipment detail view is
/// open (its cursor is `windows.equipment_detail_cursor`, its comparison flag `show_equipped`).
struct EquipmentPageState {
    std::uint64_t preview_page = 0;  // 0 or 1
    GridCursor grid;
    CursorTrail trail;
    bool detail_open = false;
    friend bool operator==(const EquipmentPageState&, const EquipmentPageState&) = default;
};

inline constexpr std::uint8_t EQUIPMENT_FOCUS_WORN = 0;
inline constexpr std::uint8_t EQUIPMENT_FOCUS_LIST = 1;
inline constexpr std::uint8_t EQUIPMENT_FOCUS_GRID = 2;
inline constexpr std::uint8_t EQUIP_REQUEST_KIND = 32;
inline constexpr std::int32_t EQUIP_REQUEST_FORM = 9;

/// The available row's text for a list `columns` characters wide: the name and the quantity after one space,
/// a name too long for the columns left cut to three fewer characters and "..." (characters, not bytes).
std::string fit_equipment_name(std::string_view name, std::size_t columns, std::uint8_t quantity);

/// The page cursor on the preview grid (column, row): its place, width in cells and row id 200 + 10c + r.
struct EquipmentCursorPlace {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::int32_t row = 0;
    friend bool operator==(const EquipmentCursorPlace&, const EquipmentCursorPlace&) = default;
};
EquipmentCursorPlace equipment_grid_place(GridCursor cursor);

/// Draws the Equipment page of the tab's slot at the menu alpha.
void draw_equipment_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha);

/// The Equipment page's input of one step: the equip request, the preview pages, the tabs and the page cursor.
void update_equipment_page(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat);

/// Moves the equipment detail view's cursor by the pad bits (the first of Right, Left, Up, Down deciding),
/// sets its comparison flag, and returns the worn counterpart of the row the view shows.
const InventoryRow* move_equipment_cursor(FieldUi& ui, const data::Catalog& catalog, std::uint32_t pad);

}  // namespace ostwend::fieldui
