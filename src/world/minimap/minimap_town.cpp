/*
 * Plans a town minimap as lists of sprite requests, keeping what lasts between calls in the
 * TownMinimap it is given. The player's ground position is projected onto the picture, its
 * vertical part is split into scroll and arrow movement, and requests for picture, arrow, places
 * and indicators follow. A planner's `current` request is reused between pushes, so a field set
 * for one sprite stays until it is overwritten. At the end the filled lists are handed out as
 * layers.
 */
#include "world/minimap/minimap_town.hpp"

#include <algorithm>

#include "data/native/host_single.hpp"
#include "world/minimap/minimap_layers.hpp"
#include "world/minimap/minimap_textures.hpp"

namespace ostwend::world {
namespace {

using data::native_i32_to_f32;
using data::native_plus;
using data::native_word;

void town_minimap_quad(MinimapRequest& r, float w, float h) {
    r.size = {native_word(w), native_word(h)};
    r.cell_size = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    r.columns = 1;
}

NativeFloat town_minimap_int(std::int32_t v) { return native_i32_to_f32(v); }

// Edges count from the plate's top-left corner. The top is not stored: plan_town_minimap starts
// the box 10 below the plate's top for each kind that has one.
struct TownHighlightBox {
    bool enabled = false;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

TownHighlightBox town_highlight_box(std::uint32_t kind) {
    switch (kind) {
        case 1: return {true, 0, 54, 49};
        case 3:
        case 4: return {true, 8, 46, 45};
        default: return {};
    }
}

}  // namespace

std::array<NativeFloat, 2> town_minimap_point(const TownMinimap& town, NativeFloat x, NativeFloat y) {
    const NativeFloat hundred = native_word(100.0f);
    NativeFloat px = data::native_mul(data::native_div(x, hundred), town.scale_x);
    if (town.offset_x != 0) px = native_plus(px, town_minimap_int(town.offset_x));
    NativeFloat py = data::native_mul(data::native_div(data::native_negate(y), hundred), town.scale_y);
    if (town.offset_y != 0) py = native_plus(py, town_minimap_int(town.offset_y));
    return {px, py};
}

// The window shows 160 rows. With 256 map rows d is 48: a projected y of 10 gives y 0, scroll 10
// and first row 58, so the picture moves and the arrow stays. A projected y of 60 gives scroll 48,
// first row 96 and y 12, so the arrow moves once the picture is at its end.
TownMinimapScroll town_minimap_scroll(const TownMinimap& town, NativeFloat projected_y) {
    const std::int32_t span = town.map_rows - 160;
    const std::int32_t d = std::max(span / 2, 0);
    if (span < 2) return {projected_y, 0, d};
    const std::int32_t b = data::native_f32_to_i32(projected_y);
    NativeFloat y{};
    if (b > d)
        y = data::native_minus(projected_y, town_minimap_int(d));
    else if (b < -d)
        y = native_plus(projected_y, town_minimap_int(d));
    const std::int32_t c = std::clamp(b, -d, d);
    return {y, c, d + c};
}

std::vector<MinimapLayer> plan_town_minimap(TownMinimap& town, const std::array<NativeFloat, 4>& player,
                                            const std::array<NativeFloat, 4>& second, std::uint32_t town_mode,
                                            NativeFloat fade) {
    if (town_mode == 1) return {};
    const auto [px, projected_y] = town_minimap_point(town, player[0], player[1]);
    const TownMinimapScroll scroll = town_minimap_scroll(town, projected_y);
    const NativeFloat py = scroll.y;
    const std::int32_t a = scroll.first_row;
    const std::int32_t d = std::max((town.map_rows - 160) / 2, 0);
    const std::uint8_t arrow_alpha = advance_minimap_blink(town.blink_phase);
    const bool kind0 = town.town_kind == 0;
    // Kind 0 leaves the fourth plan alone, as collect_town_minimap_layers does not hand it out for
    // that kind.
    for (std::size_t p = 0; p < (kind0 ? 3u : 4u); ++p) town.plans[p].current.fade = fade;

    MinimapPlan& map = town.plans[0];
    // The indicators pushed last leave their offset and pen in this plan, so both are cleared
    // before the picture is set up.
    map.current.offset = {};
    map.current.pen = {};
    town_minimap_quad(map.current, 140, 160);
    map.current.origin = {0, static_cast<std::uint32_t>(a * 16)};
    map.current.colour[3] = 128;
    push_flat_minimap_request(map, 0);

    MinimapPlan& arrow = town.plans[2];
    const NativeFloat arrow_y = native_plus(py, town.arrow_centre[1]);
    arrow.current.pen = {native_plus(px, town.arrow_centre[0]),
                         native_plus(arrow_y, native_word(kind0 ? 4.0f : -14.0f))};
    // The pen is the turning point, so the arrow turns about the spot 8 across and 10 down in its
    // cell.
    arrow.current.offset = {native_word(-8.0f), native_word(-10.0f)};
    town_minimap_quad(arrow.current, 16, 16);
    arrow.current.origin = {};
    arrow.current.angle = second[2];
    arrow.current.colour[3] = arrow_alpha;
    push_minimap_request(arrow, 0);

    const std::int32_t hx = data::native_f32_to_i32(native_plus(native_plus(px, native_word(340.0f)), town.arrow_centre[0]));
    const std::int32_t hy = data::native_f32_to_i32(
        native_plus(native_plus(py, native_plus(town.arrow_centre[1], native_word(36.0f))), native_word(-14.0f)));
    const TownHighlightBox box = town_highlight_box(town.town_kind);

    MinimapPlan& icons = town.plans[1];
    // Counts down once per icon, skipped ones included, and so is 0 at the third.
    std::int32_t counter = 2;
    for (TownMinimapIcon& icon : town.icons) {
        const std::int32_t x = icon[4];
        const std::int32_t y = icon[5];
        const bool visible = y > a && (town.town_kind != 4 || y < a + 160);
        const bool left = x <= town.map_width / 2;
        std::uint8_t alpha = static_cast<std::uint8_t>(icon[8]);
        if (visible) {
            // With x 60, y 100 and first row 58 on a 140-wide map, the icon lies on the left half:
            // n is 12, the plate goes to (352, 19) and the icon to (367, 33).
            const std::int32_t n = left ? x - 48 : x;
            icon[0] = n + 340;
            icon[1] = y - a - 23;
            icon[2] = n + 355;
            icon[3] = y - a - 9;
            if (box.enabled && hy >= y - a - 13 && hy <= y - a - 23 + box.bottom && hx >= icon[0] + box.left &&
                hx <= icon[0] + box.right)
                alpha = 64;
        } else if (icon[8] == 0 || icon[0] == -1) {
            // Already faded out, or never placed and so without a position to fade at.
            icon[8] = 0;
            --counter;
            continue;
        }
        const bool special = town.town_kind == 2 && counter == 0 && visible;
        if (left || special) icons.current.flags |= MINIMAP_MIRROR_FLAG;
        if (special) icons.current.flags |= MINIMAP_FLIP_FLAG;
        icons.current.pen = {town_minimap_int(icon[0]), town_minimap_int(icon[1])};
        town_minimap_quad(icons.current, 54, 59);
        icons.current.origin = {2624, 0};
        icons.current.colour[3] = alpha;
        push_flat_minimap_request(icons, 0);
        // Drops mirror and flip so that they reach neither the icon nor the next plate; the shadow
        // bit stays.
        icons.current.flags &= MINIMAP_SHADOW_FLAG;
        icons.current.pen = {town_minimap_int(icon[2]), town_minimap_int(icon[3] + (special && left ? 6 : 0))};
        town_minimap_quad(icons.current, 25, 24);
        icons.current.origin = {static_cast<std::uint32_t>(icon[6]) * 16, static_cast<std::uint32_t>(icon[7]) * 16};
        push_flat_minimap_request(icons, 0);
        // Steps after the pushes, so the new fade shows on the next call. From 0 it takes 32
        // visible calls to reach 128.
        if (visible)
            icon[8] = icon[8] >= 124 ? 128 : icon[8] + 4;
        else
            icon[8] = icon[8] <= 4 ? 0 : icon[8] - 4;
        --counter;
    }

    map.current.offset = {native_word(-12.0f), native_word(-70.0f)};
    town_minimap_quad(map.current, 24, 140);
    map.current.origin = {2240, 0};
    map.current.pen = {native_word(71.0f), native_word(12.0f)};
    map.current.angle = native_word(-1.5707964f);
    map.current.colour[3] = static_cast<std::uint8_t>(a > 9 ? 128 : a * 128 / 10);
    push_minimap_request(map, 0);
    map.current.pen = {native_word(71.0f), native_word(148.0f)};
    map.current.angle = native_word(1.5707964f);
    // With 256 rows d is 48, so the lower indicator fades over the last rows: scroll 43 gives 64
    // and 48 gives 0.
    map.current.colour[3] = static_cast<std::uint8_t>(scroll.scroll < 39 ? 128 : (d - scroll.scroll) * 128 / 10);
    push_minimap_request(map, 0);
    return collect_town_minimap_layers(town);
}

std::vector<MinimapLayer> collect_town_minimap_layers(TownMinimap& town) {
    std::vector<MinimapLayer> out;
    // Index 4 is past the end of the plans and stops the loop, so kind 0 hands out three.
    const std::array<std::size_t, 4> order = town.town_kind == 0 ? std::array<std::size_t, 4>{2, 0, 1, 4}
                                                                 : std::array<std::size_t, 4>{2, 3, 0, 1};
    for (const std::size_t p : order) {
        if (p >= town.plans.size()) break;
        collect_minimap_plan(town.plans[p], out);
    }
    return out;
}

}  // namespace ostwend::world
