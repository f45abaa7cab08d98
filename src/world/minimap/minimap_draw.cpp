/*
 * Draws the town, field and dungeon minimaps into the desktop layers. Each draw plans its request
 * layers into the view, merges marker requests into them, takes a mark, emits the layers and then
 * finishes what was added since the mark. Town and dungeon markers are built here and borrow fade
 * and alpha from a rotated layer already in the plan, so without such a layer they are left out.
 * Field markers are planned elsewhere.
 */
#include "world/minimap/minimap_draw.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "world/minimap/minimap_dungeon.hpp"
#include "world/minimap/minimap_field.hpp"
#include "world/minimap/minimap_layers.hpp"
#include "world/minimap/minimap_textures.hpp"
#include "world/minimap/minimap_town.hpp"

namespace ostwend::world {
namespace {

using data::native_word;

// The first rotated, non-empty request list of the layer id.
const std::vector<MinimapRequest>* minimap_marker_layer(const std::vector<MinimapLayer>& layers, std::uint8_t id) {
    // The result points into `layers`, so it must not be used after that list is changed.
    for (const MinimapLayer& layer : layers) {
        const auto* r = std::get_if<MinimapRequestLayer>(&layer);
        if (r && r->rotated == 1 && !r->requests.empty() && r->layer == id) return &r->requests;
    }
    return nullptr;
}

// Makes a plan whose current request is a template: size, offset, layer and flags stay fixed,
// while the caller sets pen, colour and angle for each marker before pushing. The limit equals the
// marker count, so there is room for one request a marker.
MinimapPlan minimap_marker_plan(std::size_t count, NativeFloat fade, std::array<float, 2> offset, std::uint8_t layer,
                                std::uint32_t flags) {
    MinimapPlan plan;
    plan.rotated_limit = count;
    plan.rotated.reserve(count);
    MinimapRequest& r = plan.current;
    r.fade = fade;
    r.offset = {native_word(offset[0]), native_word(offset[1])};
    r.size = {native_word(16.0f), native_word(16.0f)};
    r.cell_size = {16, 16};
    r.columns = 1;
    r.flags = flags;
    r.layer = layer;
    return plan;
}

void minimap_marker_colour(MinimapRequest& r, const MinimapMarker& m, std::uint8_t alpha) {
    // The table entry replaces all four colour bytes, so the alpha must be written after it.
    r.colour = MINIMAP_MARKER_COLOURS[m.highlight != 0 ? MINIMAP_MARKER_HIGHLIGHT : MINIMAP_MARKER_PLAIN];
    r.colour[3] = alpha;
    r.angle = m.heading;
}

// Works on the items added since the mark, which must therefore be taken before the layers are
// emitted. A scale of exactly 1 skips the scaling step.
void minimap_finish_draw(const MinimapView& view, const desktop::LayerMark& mark, desktop::Layers& layers) {
    desktop::set_scale_class_since(layers, mark, draw::ScaleClass::Right);
    desktop::flag_prims_since(layers, mark);
    if (!(view.scale == 1.0f)) scale_minimap_since(layers, mark, view.scale);
}

}  // namespace

void draw_town_minimap(TownMinimap& town, MinimapView& view, const std::array<NativeFloat, 4>& player,
                       const std::array<NativeFloat, 4>& second, std::span<const MinimapMarker> markers,
                       desktop::Layers& layers) {
    view.layers = plan_town_minimap(town, player, second, view.town_mode, view.fade);
    if (const auto* marker_layer = minimap_marker_layer(view.layers, 2)) {
        // `t` refers into `view.layers`, so its fade and alpha are read before the merge below
        // changes those layers.
        const MinimapRequest& t = marker_layer->front();
        MinimapPlan plan = minimap_marker_plan(markers.size(), t.fade, {-8, -10}, 2, 0);
        // The scroll comes from the player's map point, not the marker's, so that markers shift
        // together with the map.
        const std::int32_t scroll = town_minimap_scroll(town, town_minimap_point(town, player[0], player[1])[1]).scroll;
        const NativeFloat lift = native_word(town.town_kind == 0 ? 4.0f : -14.0f);
        for (const MinimapMarker& m : markers) {
            minimap_marker_colour(plan.current, m, t.colour[3]);
            const auto [x, y] = town_minimap_point(town, m.x, m.y);
            const NativeFloat scrolled = data::native_minus(y, data::native_i32_to_f32(scroll));
            // A marker at map y 120 with a scroll of 20, a centre y of 50 and a lift of 4 gets the
            // pen y 120 - 20 + 50 + 4 = 154.
            plan.current.pen = {data::native_plus(x, town.arrow_centre[0]),
                                data::native_plus(data::native_plus(scrolled, town.arrow_centre[1]), lift)};
            push_minimap_request(plan, 0);
        }
        merge_marker_requests(view.layers, 2, std::move(plan.rotated));
    }
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    emit_minimap_layers(
        view.layers,
        [&town](std::uint8_t id) -> std::optional<MinimapLayerBinding> {
            // An id past the town's bindings yields no binding instead of reading beyond the
            // array.
            if (id >= town.bindings.size()) return std::nullopt;
            return town.bindings[id];
        },
        [](std::uint8_t) { return std::optional<MinimapLabelPlacement>{}; }, nullptr, layers, &town.cells);
    minimap_finish_draw(view, mark, layers);
}

void draw_field_minimap(FieldMinimap& field, MinimapView& view, const std::array<NativeFloat, 4>& player,
                        const std::array<NativeFloat, 4>& second, std::span<FieldMinimapActor> actors,
                        std::uint8_t lake, std::span<const MinimapMarker> markers, const desktop::FontBundle* font,
                        desktop::Layers& layers) {
    const FieldMinimapStep step{.actors = actors, .player = player, .second = second, .mode = view.field_mode,
                                .fade = view.fade, .spare = {}, .lake = lake};
    view.layers = plan_field_minimap(field, step);
    // Mode 2 gets no markers.
    if (view.field_mode != 2)
        merge_marker_requests(view.layers, 1, plan_field_markers(view.field_mode, view.fade, player, markers));
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    emit_field_minimap_layers(field, view.layers, font, layers, &field.cells);
    minimap_finish_draw(view, mark, layers);
}

std::expected<void, std::string> draw_dungeon_minimap(DungeonMap& map, MinimapView& view, DungeonMapRoom room,
                                                      std::span<const MinimapMarker> markers,
                                                      const desktop::FontBundle* font, desktop::Layers& layers) {
    // `room` is a copy, so the view's mode and fade replace its own without reaching the caller.
    room.dungeon_mode = view.dungeon_mode;
    room.fade = view.fade;
    auto planned = plan_dungeon_minimap(map, room);
    if (!planned) {
        // Clearing drops the layers of the previous draw, so a failed plan leaves none behind for
        // the view's later readers. Nothing is emitted.
        view.layers.clear();
        return std::unexpected(std::move(planned.error()));
    }
    view.layers = std::move(*planned);
    if (const auto* marker_layer = minimap_marker_layer(view.layers, 3)) {
        const MinimapRequest& t = marker_layer->back();
        MinimapPlan plan = minimap_marker_plan(markers.size(), t.fade, {-8, -4}, 3, MINIMAP_FLIP_FLAG);
        const NativeFloat cell = native_word(300.0f);
        const auto grid = [cell](NativeFloat v) { return data::native_f32_to_i32(data::native_div(v, cell)); };
        for (const MinimapMarker& m : markers) {
            minimap_marker_colour(plan.current, m, t.colour[3]);
            // Positions become 300-unit cells before they are subtracted, so markers move in steps
            // of 2 around (80, 80). The x difference is player minus marker and the y difference
            // marker minus player. With the player at (650, 650) and a marker at (1550, 1550),
            // cells 2 and 5, the pen is (80 - 6, 80 + 6) = (74, 86).
            plan.current.pen = {data::native_i32_to_f32(80 + 2 * (grid(room.player[0]) - grid(m.x))),
                                data::native_i32_to_f32(80 + 2 * (grid(m.y) - grid(room.player[1])))};
            push_minimap_request(plan, 0);
        }
        merge_marker_requests(view.layers, 3, std::move(plan.rotated));
    }
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    emit_dungeon_minimap_layers(map, view.layers, font, layers, &map.cells);
    minimap_finish_draw(view, mark, layers);
    return {};
}

}  // namespace ostwend::world
