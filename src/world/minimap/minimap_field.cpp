/*
 * Plans the wrapping field's minimap as layers and hands them to the draw builder.
 * plan_field_minimap works out the player's grid once, then sends terrain, landmark, lake, actors
 * and frame through the flat list of plan 0 and the arrow through the rotated list of plan 1.
 * field_minimap_sprite rewrites plan.current, which lives on between steps, so it must run before
 * the push that uses it. plan_field_markers places other players on the same grid through a plan
 * of its own. emit_field_minimap_layers comes last and registers the terrain picture whose id
 * layer 0 is bound to.
 */
#include "world/minimap/minimap_field.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/tables/table_rows.hpp"
#include "desktop/layers.hpp"
#include "world/minimap/minimap_cells.hpp"
#include "world/minimap/minimap_layers.hpp"
#include "world/minimap/minimap_textures.hpp"

namespace ostwend::world {
namespace {

using data::native_i32_to_f32;
using data::native_word;

// The unshifted tile stays first, because a copy count of 1 uses entry 0 alone. The others lie one
// drawn field away: 80 cells at 2 pixels each make 160.
constexpr std::array<std::array<std::int32_t, 2>, 9> FIELD_MINIMAP_TILES{{
    {0, 0}, {-160, 0}, {160, 0}, {0, -160}, {0, 160}, {-160, -160}, {160, -160}, {-160, 160}, {160, 160}}};

// The grid of the local map: the player's 300-unit cell and the pens of the four terrain quadrants.
struct FieldMinimapGrid {
    std::int32_t ix = 0;
    std::int32_t iy = 0;
    std::array<std::int32_t, 2> column{};  // x of quadrant column 0 and 1
    std::array<std::int32_t, 2> row{};     // y of quadrant row 0 and 1
};

// Chooses where two 160-pixel quadrants go so that they cover the 160-pixel window even near a
// field edge, where one of them has to wrap round. With ix 30 the value is 60 and the pair {240,
// 80}, and the columns become 140 and -20: quadrant 1 covers -20 to 140 and quadrant 0 continues
// from there.
std::array<std::int32_t, 2> field_minimap_pair(std::int32_t value, bool vertical) {
    if (value <= 80) return vertical ? std::array{-80, -240} : std::array{240, 80};
    if (value >= 240) return vertical ? std::array{240, 80} : std::array{-80, -240};
    return {-80, 80};
}

FieldMinimapGrid field_minimap_grid(const std::array<NativeFloat, 4>& player) {
    FieldMinimapGrid g;
    std::tie(g.ix, g.iy) = player_cell_300(player[0], player[1]);
    const auto xs = field_minimap_pair(2 * g.ix, false);
    const auto ys = field_minimap_pair(2 * g.iy, true);
    for (std::size_t k = 0; k < 2; ++k) {
        // Column and row take the player's cell with opposite signs because the map mirrors x:
        // with ix and iy both 50 the columns are -140 and 20, the rows -20 and 140.
        g.column[k] = xs[k] + 2 * g.ix - 160;
        g.row[k] = ys[k] + 160 - 2 * g.iy;
    }
    return g;
}

// Turns a 600-unit cell into a pixel, with x mirrored. For ix and iy 50, cell (25, 25) gives (80,
// 80) on the whole map, where 2 * cx matches the 300-unit steps of ix. Locally k is 54, in
// quadrant 1, so x is 20 + 4 * 14 = 76 and y is -20 + 4 * 25 = 80.
std::array<std::int32_t, 2> field_minimap_pixel(const FieldMinimapGrid& g, bool whole, std::int32_t cx, std::int32_t cy) {
    if (whole) return {g.ix + 80 - 2 * cx, 2 * cy - g.iy + 80};
    const std::int32_t k = 79 - cx;
    const std::int32_t q = k >= 40 ? 1 : 0;
    const std::int32_t r = cy >= 40 ? 1 : 0;
    return {g.column[q] + 4 * (k - 40 * q), g.row[r] + 4 * (cy - 40 * r)};
}

// Sets up a sprite drawn at its own texel size; a caller that wants it stretched overwrites size
// afterwards. The origin is in sixteenths of a texel, hence the factors of 16 at the calls.
void field_minimap_sprite(MinimapRequest& r, std::uint32_t w, std::uint32_t h, std::uint32_t u, std::uint32_t v,
                          std::uint8_t alpha) {
    r.size = {native_i32_to_f32(static_cast<std::int32_t>(w)), native_i32_to_f32(static_cast<std::int32_t>(h))};
    r.cell_size = {w, h};
    r.origin = {u, v};
    r.colour[3] = alpha;
}

// Pushes the sprite at the pen once, or at the nine tile copies on the whole map.
void field_minimap_push_copies(MinimapPlan& plan, bool whole, std::int32_t x, std::int32_t y) {
    const std::size_t copies = whole ? FIELD_MINIMAP_TILES.size() : 1;
    for (std::size_t t = 0; t < copies; ++t) {
        push_flat_minimap_request_at(plan, 0, {native_i32_to_f32(x + FIELD_MINIMAP_TILES[t][0]),
                                               native_i32_to_f32(y + FIELD_MINIMAP_TILES[t][1])});
    }
}

std::int32_t field_minimap_cell300(NativeFloat v) {
    return data::native_f32_to_i32(data::native_div(v, native_word(300.0f)));
}

}  // namespace

std::vector<MinimapLayer> plan_field_minimap(FieldMinimap& field, const FieldMinimapStep& step) {
    // Returning here leaves the blink phase and the actors' fades as they were, so neither
    // advances while no map is planned.
    if (step.mode == 2) return {};
    const bool whole = step.mode == 1;
    std::vector<MinimapLayer> out;
    const std::string& title = whole ? field.whole_title : field.local_title;
    out.emplace_back(MinimapLabel{.text = {title.begin(), title.end()}, .x = native_word(4.0f), .y = native_word(4.0f),
                                  .rgba = 0x80808080u, .fade = step.fade, .anchor = 2});
    const std::uint8_t arrow_alpha = advance_minimap_blink(field.blink_phase);
    for (MinimapPlan& plan : field.plans) plan.current.fade = step.fade;
    const FieldMinimapGrid g = field_minimap_grid(step.player);
    MinimapPlan& map = field.plans[0];
    map.current.offset = {};

    if (whole) {
        field_minimap_sprite(map.current, 80, 80, 0, 0, 78);
        map.current.size = {native_word(160.0f), native_word(160.0f)};
        field_minimap_push_copies(map, true, g.ix - 80, 80 - g.iy);
    } else {
        // Bit 0 of i is the column and bit 1 the row. Each quadrant is 40 texels stretched to 160
        // pixels, and the grid has already placed the wrapped ones, so no tile copies are pushed.
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t q = i & 1;
            const std::uint32_t r = i >> 1;
            field_minimap_sprite(map.current, 40, 40, 640 * q, 640 * r, 78);
            map.current.size = {native_word(160.0f), native_word(160.0f)};
            field_minimap_push_copies(map, false, g.column[q], g.row[r]);
        }
    }

    const std::array<std::int32_t, 2> hotspot =
        whole ? std::array<std::int32_t, 2>{9, 9}
              : std::array{static_cast<std::int32_t>(field.landmark_hotspot[0]),
                           static_cast<std::int32_t>(field.landmark_hotspot[1])};
    const auto landmark = field_minimap_pixel(g, whole, field.landmark_cell[0], field.landmark_cell[1]);
    const std::int32_t lx = landmark[0] - hotspot[0];
    const std::int32_t ly = landmark[1] - hotspot[1];
    const std::size_t copies = whole ? FIELD_MINIMAP_TILES.size() : 1;
    // The tile shift is added here and the pushes get whole = false, so each landmark copy is
    // directly followed by its 13 by 16 companion. Passing whole would shift twice and push 81 of
    // each.
    for (std::size_t t = 0; t < copies; ++t) {
        const std::int32_t x = lx + FIELD_MINIMAP_TILES[t][0];
        const std::int32_t y = ly + FIELD_MINIMAP_TILES[t][1];
        const auto& s = field.landmark_sprite;
        field_minimap_sprite(map.current, s[2], s[3], s[0] * 16, s[1] * 16, 128);
        field_minimap_push_copies(map, false, x, y);
        field_minimap_sprite(map.current, 13, 16, 80 * 16, 64 * 16, 128);
        field_minimap_push_copies(map, false, x + 3, y - 8);
    }

    if (step.lake != 0) {
        if (field.lake_index >= field.icons.size()) data::invariant_failure("Lathrim fountain lake index");
        const FieldMinimapIcon& lake = field.icons[field.lake_index];
        std::array<std::int32_t, 2> at =
            whole ? std::array{g.ix - field_minimap_cell300(lake.ground_x) + 80, field_minimap_cell300(lake.ground_y) - g.iy + 80}
                  : field_minimap_pixel(g, false, lake.cell_x, lake.cell_y);
        field_minimap_sprite(map.current, 19, 19, 186 * 16, 12 * 16, 128);
        field_minimap_push_copies(map, whole, at[0] - 9, at[1] - 9);
    }

    if (field.actor_icons != 0) {
        for (FieldMinimapActor& actor : step.actors) {
            const auto at = field_minimap_pixel(g, whole, actor.cell_x, actor.cell_y);
            if (whole)
                field_minimap_sprite(map.current, 4, 4, 88 * 16, 8 * 16, 128);
            else
                field_minimap_sprite(map.current, 16, 16, 80 * 16, 0, 128);
            const std::int32_t back = whole ? 1 : 8;
            for (std::size_t t = 0; t < copies; ++t) {
                if (actor.flag == 1) {
                    // The fade drops inside the copy loop and is stored in the caller's actor. On
                    // the whole map an actor at 100 gets alphas 99 down to 91 and starts the next
                    // step from 91; locally it loses one. It stops at 0.
                    actor.fade = std::max(actor.fade - 1, 0);
                    map.current.colour[3] = static_cast<std::uint8_t>(actor.fade);
                }
                push_flat_minimap_request_at(map, 0, {native_i32_to_f32(at[0] - back + FIELD_MINIMAP_TILES[t][0]),
                                                      native_i32_to_f32(at[1] - back + FIELD_MINIMAP_TILES[t][1])});
            }
        }
    }

    MinimapPlan& arrow = field.plans[1];
    arrow.current.pen = {native_word(80.0f), native_word(80.0f)};
    arrow.current.offset = {native_word(-8.0f), native_word(-4.0f)};
    field_minimap_sprite(arrow.current, 16, 16, 0, 1280, arrow_alpha);
    arrow.current.angle = step.second[2];
    // The flip is for this push alone, so the lasting flags are saved and put back afterwards.
    const std::uint32_t flags = arrow.current.flags;
    arrow.current.flags |= MINIMAP_FLIP_FLAG;
    push_minimap_request(arrow, 0);
    arrow.current.flags = flags;

    field_minimap_sprite(map.current, 160, 160, 1536, 1536, 112);
    field_minimap_push_copies(map, false, 0, 0);

    collect_minimap_plan(field.plans[1], out);
    collect_minimap_plan(field.plans[0], out);
    return out;
}

std::vector<MinimapRequest> plan_field_markers(std::uint32_t mode, NativeFloat fade,
                                               const std::array<NativeFloat, 4>& player,
                                               std::span<const MinimapMarker> markers) {
    if (mode == 2) return {};
    const bool whole = mode == 1;
    MinimapPlan plan;
    plan.rotated_limit = markers.size() * (whole ? FIELD_MINIMAP_TILES.size() : 1);
    plan.rotated.reserve(plan.rotated_limit);
    plan.current.fade = fade;
    plan.current.offset = {native_word(-8.0f), native_word(-4.0f)};
    field_minimap_sprite(plan.current, 16, 16, 0, 1280, 0x80);
    plan.current.columns = 1;
    plan.current.flags = MINIMAP_FLIP_FLAG;
    plan.current.layer = 1;
    const FieldMinimapGrid g = field_minimap_grid(player);
    const NativeFloat eighty = native_word(80.0f);
    const NativeFloat cell = native_word(300.0f);
    for (const MinimapMarker& m : markers) {
        plan.current.colour = MINIMAP_MARKER_COLOURS[m.highlight != 0 ? MINIMAP_MARKER_HIGHLIGHT : MINIMAP_MARKER_PLAIN];
        plan.current.angle = m.heading;
        if (whole) {
            using data::native_div;
            using data::native_minus;
            // Each difference becomes an integer on its own before the sum. Player x 15000 and
            // marker x 18000 give 80 + 20 - 30 = 70, so ten 300-unit cells further along x is 10
            // pixels to the left. For y the signs are reversed and the same numbers give 90.
            const std::int32_t x = 80 + data::native_f32_to_i32(native_minus(eighty, native_div(m.x, cell))) +
                                   data::native_f32_to_i32(native_minus(native_div(player[0], cell), eighty));
            const std::int32_t y = 80 + data::native_f32_to_i32(native_minus(native_div(m.y, cell), eighty)) +
                                   data::native_f32_to_i32(native_minus(eighty, native_div(player[1], cell)));
            for (const auto& tile : FIELD_MINIMAP_TILES)
                push_minimap_request_at(plan, 0, {native_i32_to_f32(x + tile[0]), native_i32_to_f32(y + tile[1])});
            continue;
        }
        const NativeFloat big = native_word(600.0f);
        const std::int32_t d = data::native_f32_to_i32(data::native_div(m.x, big));
        const std::int32_t k = data::native_f32_to_i32(data::native_div(m.y, big));
        // Uses 80 where field_minimap_pixel has 79, which puts a marker 4 pixels right of a cell
        // icon. With ix 50 and m.x 15000, d is 25 and v is 55, so x is 20 + 4 * 15 = 80, the pen
        // of the player's arrow.
        const std::int32_t v = 80 - d;
        const std::int32_t x = v < 40 ? g.column[0] + 4 * v : g.column[1] + 4 * (v - 40);
        const std::int32_t y = k < 40 ? g.row[0] + 4 * k : g.row[1] + 4 * (k - 40);
        plan.current.pen = {native_i32_to_f32(x), native_i32_to_f32(y)};
        push_minimap_request(plan, 0);
    }
    // plan.rotated is a member, so a plain return would copy the list.
    return std::move(plan.rotated);
}

void emit_field_minimap_layers(const FieldMinimap& field, std::span<const MinimapLayer> layers,
                               const desktop::FontBundle* font, desktop::Layers& out, MinimapCellCache* cache) {
    if (layers.empty()) return;
    if (field.bindings.empty()) data::invariant_failure("index out of bounds");
    const std::uint32_t id = register_minimap_picture(out, field.pixels, field.palette);
    emit_minimap_layers(layers, minimap_entry_at(field.bindings, id), minimap_fixed_entry(field.bindings[0].scissor),
                        font, out, cache);
}

// Works on a copy of the entry, so putting the texture id on layer 0 leaves the stored binding as
// it was.
MinimapBindingFn minimap_entry_at(std::span<const MinimapLayerBinding> entries, std::uint32_t source) {
    return [entries, source](std::uint8_t layer) -> std::optional<MinimapLayerBinding> {
        if (layer >= entries.size()) return std::nullopt;
        MinimapLayerBinding b = entries[layer];
        if (layer == 0) b.texture = draw::GeneratedTexture{source};
        return b;
    };
}

MinimapLabelFn minimap_fixed_entry(const desktop::Scissor& scissor) {
    return [scissor](std::uint8_t) -> std::optional<MinimapLabelPlacement> {
        return MinimapLabelPlacement{.key = 50, .scissor = scissor};
    };
}

// Stops at the first record that does not fit and returns no partial list. Base 0x100 with index 2
// is reported as 0x134; without a computed offset the message spells out the sum instead.
std::expected<std::vector<std::array<std::uint16_t, 3>>, data::AssetError> read_u16_triples(std::string_view item,
                                                                                          data::Bytes data,
                                                                                          std::uint64_t base,
                                                                                          std::uint64_t count) {
    std::vector<std::array<std::uint16_t, 3>> out;
    for (std::uint64_t i = 0; i < count; ++i) {
        auto triple = data::read_u16_triple(data, base, i);
        if (!triple) {
            const auto at = data::u16_triple_offset(base, i);
            return std::unexpected(data::AssetError::format(
                at ? fmt::format("{} read at 0x{:x} runs past the WBX data", item, *at)
                   : fmt::format("{} read at 0x{:x} + 8 x 0x{:x} + 36 runs past the WBX data", item, base, i)));
        }
        out.push_back(*triple);
    }
    return out;
}

NativeFloat scale_i16_sample(std::int16_t value, NativeFloat scale) {
    return data::native_mul(native_i32_to_f32(value), scale);
}

}  // namespace ostwend::world
