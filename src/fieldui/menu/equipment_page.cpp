#include "fieldui/menu/equipment_page.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/items/descriptions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace ostwend::fieldui {

namespace {

constexpr TextColour HEADING{48, 80, 128};
constexpr TextColour PLAIN{128, 128, 128};
constexpr std::array<std::string_view, 4> PARAMETER_LABELS{"Atk", "Def", "Acc", "Eva"};
// The parameter icons: the window sheet's icon block below the item icons, 9 cells to a row.
constexpr CellGrid PARAMETER_ICON_GRID{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 5120,
                                       .columns = 9};

data::NativeFloat at(float v) { return data::native_word(v); }

TextColour colour_of(std::uint32_t index) {
    if (index > 23) data::invariant_failure("validated Lathrim equipment skill colour");
    const std::array<std::uint8_t, 4> c = ui_colour(index);
    return {c[0], c[1], c[2]};
}

}  // namespace

std::uint32_t parameter_colour(std::int16_t shown, std::optional<std::int16_t> compared) {
    if (!compared) return COLOUR_UNCHANGED;
    const std::int16_t a = std::min(shown, COMPARISON_CAP);
    const std::int16_t b = std::min(*compared, COMPARISON_CAP);
    if (a > b) return COLOUR_GAIN;
    return a == b ? COLOUR_UNCHANGED : COLOUR_LOSS;
}

void draw_parameter_value(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float column_x,
                          float y, std::int16_t value, std::uint32_t colour_index) {
    const std::string text = fmt::format("{}", value);
    const float x = column_x + 36.0f - 7.0f * static_cast<float>(text.size());
    draw_text_block(skins, layers, alpha, at(x), at(y + 1.0f), text, colour_of(colour_index));
}

void draw_equipment_compare(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float x, float y,
                            const ParameterRecord& shown, const std::optional<ParameterRecord>& compared) {
    const auto value = [&](std::size_t i, float column_x, float row_y) {
        const std::optional<std::int16_t> other = compared ? std::optional((*compared)[i]) : std::nullopt;
        draw_parameter_value(skins, layers, alpha, column_x, row_y, shown[i], parameter_colour(shown[i], other));
    };
    draw_text_block(skins, layers, alpha, at(x + 10.0f), at(y), "Parameters:", HEADING);
    draw_text_block(skins, layers, alpha, at(x + 10.0f), at(y + 18.0f), "P.", PLAIN);
    draw_text_block(skins, layers, alpha, at(x + 138.0f), at(y + 18.0f), "M.", PLAIN);
    CellBatch icons = new_cell_batch(14, 0, 8);
    icons.alpha = alpha;
    icons.grid = PARAMETER_ICON_GRID;
    icons.cell_width = cell_units(14);
    icons.cell_height = cell_units(16);
    for (std::size_t r = 0; r < 4; ++r) {
        const float row_y = y + 18.0f + 17.0f * static_cast<float>(r);
        draw_text_block(skins, layers, alpha, at(x + 31.0f), at(row_y), PARAMETER_LABELS[r], PLAIN);
        draw_text_block(skins, layers, alpha, at(x + 159.0f), at(row_y), PARAMETER_LABELS[r], PLAIN);
        value(r, x + 58.0f, row_y);
        value(4 + r, x + 186.0f, row_y);
        icons.pen_x = at(x + 270.0f);
        icons.pen_y = at(row_y);
        push_cell(icons, static_cast<std::uint8_t>(r), cell_payload(), 0);
        value(8 + r, x + 280.0f, row_y);
        icons.pen_x = at(x + 360.0f);
        push_cell(icons, static_cast<std::uint8_t>(4 + r), cell_payload(), 0);
        value(12 + r, x + 370.0f, row_y);
    }
    render_batch_with_skin(icons.items, skins, layers, 1.0f, sheet_scissor(0));
}

void draw_equipment_skills(const WindowSkins& skins, desktop::Layers& layers, const data::Catalog& catalog,
                           std::uint8_t alpha, const EffectRecord& shown, std::span<const std::int16_t> skill_ids,
                           std::span<const std::uint8_t> colours, const std::optional<EffectRecord>& compared,
                           bool wide, const EquipmentBlocks& blocks) {
    const std::size_t limit = wide ? 16 : 6;
    const std::size_t per_column = wide ? 8 : 3;
    const auto [sx, sy] = blocks.skills;
    draw_text_block(skins, layers, alpha, at(sx), at(sy), "Skills:", HEADING);
    std::size_t taken = 0;
    for (std::size_t k = 0; k < skill_ids.size() && taken < limit; ++k) {
        if (skill_ids[k] < 0) continue;
        const std::size_t i = taken++;
        const data::Skill* skill = data::catalog_skill(catalog, "normal", static_cast<std::uint16_t>(skill_ids[k]));
        if (skill == nullptr) continue;
        const TextColour colour = colour_of(k < colours.size() ? colours[k] : COLOUR_UNCHANGED);
        draw_text_block(skins, layers, alpha, at(sx + 126.0f * static_cast<float>(i / per_column)),
                        at(sy + 18.0f + 17.0f * static_cast<float>(i % per_column)), skill->english_name, colour);
    }
    const auto [ex, ey] = blocks.effects;
    draw_text_block(skins, layers, alpha, at(ex), at(ey), "Added Effects:", HEADING);
    std::size_t n = 0;
    for (std::size_t e = 0; e < shown.effects.size(); ++e) {
        const bool here = shown.effects[e] != 0;
        const bool there = compared && compared->effects[e] != 0;
        if (!here && !there) continue;
        const std::uint32_t index = !compared ? COLOUR_UNCHANGED : !there ? COLOUR_GAIN : here ? COLOUR_UNCHANGED : COLOUR_LOSS;
        draw_text_block(skins, layers, alpha, at(ex + 126.0f * static_cast<float>(n / 3)),
                        at(ey + 18.0f + 17.0f * static_cast<float>(n % 3)), BONUS_EFFECT_TEXTS[e].title,
                        colour_of(index));
        ++n;
    }
    const std::optional<ParameterRecord> other = compared ? std::optional(compared->parameters) : std::nullopt;
    draw_equipment_compare(skins, layers, alpha, blocks.parameters[0], blocks.parameters[1], shown.parameters, other);
}

}  // namespace ostwend::fieldui
