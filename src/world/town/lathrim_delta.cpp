/*
 * Builds and presents a town whose drawn contents depend on where the eye stands. Each
 * presentation sorts the eye into zones, turns the model table and the nearby placements into an
 * ordered list of draw items, advances the gate ring and the water, and then draws the list from
 * front to back of the vector, followed by the merchants. The plan is a pure function of the
 * table, the eye and the placement lists, while the cursors, the water phase and the zone codes
 * persist in the town between calls. The build must have succeeded first, since presenting
 * dereferences the water scene.
 */
#include "world/town/lathrim_delta.hpp"

#include <bit>
#include <utility>

#include "data/core/invariant.hpp"
#include "data/native/native_float.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/pose.hpp"
#include "world/town/town_effects.hpp"
#include "world/town/town_posing.hpp"

namespace ostwend::world {

namespace {

using data::NativeFloat;
using data::NativeVec4;

// Copies the bit pattern without any conversion, so constants enter native arithmetic exactly as
// written.
constexpr NativeFloat delta_native(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

constexpr std::string_view DELTA_LIGHT_CLIP = "ANM_sr1town1a";
constexpr std::string_view DELTA_BACKGROUND = "CMP_sr1bac1";
constexpr std::string_view DELTA_WATER_MEMBER = "wat1";
constexpr std::string_view DELTA_WATER_CLIP = "ANM_sr1wat1_a";
constexpr std::string_view DELTA_WATER_MODEL = "MDL_wat00";
constexpr float DELTA_WATER_DISTANCE = 9000.0f;
constexpr float DELTA_BACKGROUND_FAR = 1000.0f;
constexpr std::int16_t DELTA_BACKGROUND_LAYER = -100;
constexpr std::int16_t DELTA_GATE_BASE_LAYER = 10;
constexpr NativeFloat DELTA_PHASE_STEP = delta_native(0.005f);

/// A set of row numbers below 64 as bits.
constexpr std::uint64_t delta_rows(std::initializer_list<unsigned> rows) {
    // Rows must be below 64, since a shift by 64 or more is undefined; the lookup below treats
    // larger rows as not in the set.
    std::uint64_t bits = 0;
    for (const unsigned r : rows) bits |= std::uint64_t{1} << r;
    return bits;
}
constexpr bool delta_has(std::uint64_t bits, std::uint64_t row) { return row < 64 && ((bits >> row) & 1u) != 0; }

// Both comparisons are strict, so a coordinate exactly on a zone's border lies outside that zone.
bool delta_below(NativeFloat a, float b) { return data::native_less(a, delta_native(b)); }
bool delta_above(NativeFloat a, float b) { return data::native_less(delta_native(b), a); }

data::NativeMat4 delta_identity_transform() {
    // Passes the identity through three zero rotations and a zero translation in native
    // arithmetic. The range test and the widescreen projection both use this matrix, so they agree
    // on the water's place.
    data::NativeMat4 m = data::vu_rotate_matrix(data::native_identity_matrix(), 2, data::NATIVE_ZERO);
    m = data::vu_rotate_matrix(m, 1, data::NATIVE_ZERO);
    m = data::vu_rotate_matrix(m, 0, data::NATIVE_ZERO);
    for (std::size_t c = 0; c < 3; ++c) m[3][c] = data::native_plus(m[3][c], data::NATIVE_ZERO);
    return m;
}

void delta_category_rows(std::vector<TownDrawItem>& items, const data::StaticModelTable& table,
                         std::uint8_t category, std::uint64_t kind, std::uint64_t excluded) {
    // Rows are appended in table order, which becomes their draw order within the category.
    for (std::uint64_t row = 0; row < table.entries.size(); ++row)
        if (table.entries[row].draw_kind == category && !delta_has(excluded, row)) items.push_back({kind, row});
}

}  // namespace

DeltaZones delta_town_zones(const NativeVec4& eye) {
    const NativeFloat x = eye[0];
    const NativeFloat y = eye[1];
    const NativeFloat ax = data::native_abs(x);
    // North, south and south-west exclude one another by their x and y ranges, but a point in the
    // north zone is also north of 1600 and of 2600. That is why the planner tests the narrow zones
    // first.
    return {.north = delta_below(ax, 600.0f) && delta_above(y, 4900.0f) && delta_below(y, 6900.0f),
            .south = delta_below(ax, 1200.0f) && delta_above(y, -6300.0f) && delta_below(y, -4600.0f),
            .north_of_1600 = delta_above(y, 1600.0f),
            .south_west = delta_below(x, -3000.0f) && delta_below(y, -3200.0f),
            .north_of_2600 = delta_above(y, 2600.0f)};
}

std::vector<TownDrawItem> plan_delta_town(const data::StaticModelTable& table, const NativeVec4& eye,
                                          std::span<const std::uint64_t> near_group0,
                                          std::span<const std::uint64_t> near_group3) {
    const DeltaZones z = delta_town_zones(eye);
    const NativeFloat y = eye[1];
    std::vector<TownDrawItem> items;
    // The order of the pushes below is the order of drawing, so moving a block changes what is
    // submitted before what.
    extend_slot_items(items, near_group0);
    items.push_back({DELTA_ITEM_BACKGROUND, 0});
    items.push_back({DELTA_ITEM_GATE, 0});

    std::uint64_t hidden3 = 0;
    if (z.north) hidden3 = delta_rows({18, 20, 21, 23, 25, 26});
    else if (z.south) hidden3 = delta_rows({18, 20, 21, 27, 28});
    else {
        if (z.north_of_2600) hidden3 |= delta_rows({12, 25, 26});
        if (z.south_west) hidden3 |= delta_rows({21, 25, 28});
    }
    delta_category_rows(items, table, 3, TOWN_ITEM_SLOT, hidden3);

    // Matches the presenting code, which does not collect group 3 in the south-west.
    if (!z.south_west) extend_slot_items(items, near_group3);

    const bool zone = z.north || z.south;
    // Distances along y past which rows 8 and 11 are swapped for rows 30 and 29.
    const float t1 = zone ? 2200.0f : 2400.0f;
    const float t2 = zone ? 2000.0f : 1600.0f;
    const NativeFloat ay = data::native_abs(y);
    std::uint64_t hidden2 = 0;
    bool both_signs = false;
    if (z.north) hidden2 = delta_rows({7, 9, 10, 12, 14, 15, 29, 30});
    else if (z.south) hidden2 = delta_rows({7, 9, 10, 16, 17, 29, 30}) | (z.north_of_1600 ? delta_rows({12}) : 0);
    else if (z.south_west || !delta_above(ay, 1600.0f)) hidden2 = delta_rows({29, 30});
    else {
        hidden2 = delta_rows({23, 29, 30});
        both_signs = true;
    }
    // A swap normally needs y at or above zero; the last case above lifts that condition. At y =
    // -2500 outside the zones both rows are swapped, while at y = -5000 in the south zone neither
    // is.
    const bool replace = both_signs || !data::native_less(y, data::NATIVE_ZERO);
    for (std::uint64_t row = 0; row < table.entries.size(); ++row) {
        if (table.entries[row].draw_kind != 2 || delta_has(hidden2, row)) continue;
        // The substitute takes the original's place in the order. Outside the zones at y = 2000,
        // row 11 becomes 29 because 2000 exceeds 1600, but row 8 stays until 2400.
        std::uint64_t drawn = row;
        if (replace && row == 8 && delta_above(ay, t1)) drawn = 30;
        if (replace && row == 11 && delta_above(ay, t2)) drawn = 29;
        items.push_back({TOWN_ITEM_SLOT, drawn});
    }

    // Layer 0, the one drawn with the projected water model, goes last of the three.
    for (const std::uint64_t layer : {2u, 1u, 0u}) items.push_back({DELTA_ITEM_WATER, layer});

    std::uint64_t hidden1 = 0;
    if (z.north) hidden1 = delta_rows({0, 2, 3, 5});
    else if (z.south) hidden1 = delta_rows({0, 2, 3});
    else if (z.north_of_1600) hidden1 = delta_rows({5});
    delta_category_rows(items, table, 1, DELTA_ITEM_SLOT_LATE, hidden1);
    delta_category_rows(items, table, 0, TOWN_ITEM_SLOT, 0);
    return items;
}

DeltaWaterPhase step_delta_water_phase(NativeFloat phase) {
    DeltaWaterPhase next;
    // The offset comes from the phase before the step: 0.25 gives 1024, and the stored phase
    // becomes 0.255.
    next.offset = static_cast<std::int16_t>(data::native_f32_to_i32(data::native_mul(phase, delta_native(4096.0f))));
    next.phase = data::native_plus(phase, DELTA_PHASE_STEP);
    // Subtracting one keeps the remainder, so 1.003 continues at 0.003. A phase of exactly one is
    // kept and gives an offset of 4096, which still fits 16 bits.
    if (data::native_less(data::NATIVE_ONE, next.phase)) next.phase = data::native_minus(next.phase, data::NATIVE_ONE);
    return next;
}

std::uint32_t DeltaTown::light_slot(std::uint64_t index) const {
    // The slots are the frames of the three water cursors, and an index past them is treated as a
    // broken invariant instead of being clamped.
    if (index >= water_cursors.size()) data::invariant_failure("light slot index out of range for length 3");
    return water_cursors[index].frame;
}

std::vector<TownEffectRequest> DeltaTown::present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                                  const TownView& town_view) {
    step_gate_ring(gate_ring, base.sound_cues);
    const NativeVec4& eye = town_view.eye;
    const DeltaZones z = delta_town_zones(eye);
    // The stored codes differ by zone: 1 for north, 2 for south and 0 for neither.
    zone_north = z.north ? 1 : 0;
    zone_south = z.south ? 2 : 0;
    north_of_1600 = z.north_of_1600 ? 1 : 0;

    // The placements' cursors advance as they are collected, so group 3 is left alone in the corner.
    const std::vector<std::uint64_t> near0 = collect_near_placements(base, 0, eye);
    std::vector<std::uint64_t> near3;
    if (!z.south_west) near3 = collect_near_placements(base, 3, eye);
    // Without a model table the plan still holds the background, gate, water and nearby
    // placements, but no table rows.
    static const data::StaticModelTable delta_no_models;
    const std::vector<TownDrawItem> plan =
        plan_delta_town(base.model_table ? *base.model_table : delta_no_models, eye, near0, near3);

    auto points = project_points_in_range(base.collision.settings.sqrt_mode, water_model, delta_identity_transform(),
                                          {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE},
                                          eye, delta_native(water_model.draw_distance), town_view);
    // When no points come back, the water model keeps the projection it already had.
    if (points) water_model.projection = std::move(*points);
    const DeltaWaterPhase phase = step_delta_water_phase(water_phase);
    water_offset = phase.offset;
    water_phase = phase.phase;

    // The plan lists each water layer once, so each cursor moves one step per presentation, before
    // anything is drawn with it.
    for (const TownDrawItem& item : plan)
        if (item.kind == DELTA_ITEM_WATER) advance_clip_cursor(water_cursors[item.value], *water_scene);
    items = plan;

    for (const TownDrawItem& item : items) {
        switch (item.kind) {
        case TOWN_ITEM_PLACEMENT: present_placement_row(base, layers, 0, view, item.value); break;
        case DELTA_ITEM_BACKGROUND:
            for (const std::uint32_t id : background_objects) {
                // Each background object gets a draw of its own on layer -100 with its own far
                // distance, whereas the models and the water use layer 0.
                ClumpDraw draw;
                draw.scene = base.scene.get();
                draw.clump_id = id;
                push_clump_draw(layers, DELTA_BACKGROUND_LAYER, view, std::move(draw), nullptr, ClumpShading{}, {},
                                false, 0, DELTA_BACKGROUND_FAR, 1);
            }
            break;
        case DELTA_ITEM_GATE:
            present_gate_ring_states(gate_ring, layers, DELTA_GATE_BASE_LAYER, view, base.light_rig);
            break;
        case TOWN_ITEM_SLOT:
        case DELTA_ITEM_SLOT_LATE: present_model_slot_in_range(base, layers, 0, view, item.value, eye); break;
        case DELTA_ITEM_WATER:
            if (item.value == 0) {
                // The mark has to be taken before the clip is pushed, so that the screen points
                // set afterwards reach this clip's draws and not earlier ones.
                const desktop::LayerMark mark = desktop::layer_marks(layers);
                present_scene_clip_projected(layers, 0, view, *water_scene, water_pairs, water_cursors[0],
                                             IDENTITY_MATRIX, water_model);
                if (layers.widescreen == 1 && water_model.projection) {
                    const auto screen =
                        project_model_to_screen(water_model.group, delta_identity_transform(), town_view.projection);
                    set_screen_points_since(layers, mark, screen);
                }
            } else {
                // Layers 1 and 2 scroll by the shared water offset. The draw holds just the
                // address of the map, so the map has to outlive the call.
                const UvOffsetMap offsets = phase_uv_offsets(*water_scene, static_cast<std::uint32_t>(item.value),
                                                             static_cast<std::uint16_t>(water_offset));
                const SceneClipDraw draw{.texture_offsets = &offsets};
                present_scene_clip(layers, 0, view, *water_scene, water_pairs, water_cursors[item.value],
                                   IDENTITY_MATRIX, draw);
            }
            break;
        default: break;
        }
    }

    // The merchants are not part of the plan, so no zone hides them. Each vendor sits beside its
    // shop data, hence a span of one at a time.
    for (DeltaMerchant& merchant : merchants)
        present_town_vendors(std::span<TownVendor>(&merchant.vendor, 1), layers, view, base.light_rig,
                             town_view.player_position, town_view.camera.eye, town_view.camera.target);
    return {};
}

std::expected<LoadedTown, data::AssetError> build_delta_town(const SceneSource& source, TownBase base,
                                                             std::span<const data::StaticLight> lights) {
    // The base is taken by value and handed back inside the result, so any failure below returns
    // an error and no half-built town.
    if (!base.scene) return std::unexpected(data::AssetError::format("first town without its scene"));
    const data::SceneResource& scene = *base.scene;
    const auto light_clip = find_animation_index(scene, DELTA_LIGHT_CLIP);
    if (!light_clip) return std::unexpected(data::AssetError::not_found(std::string{DELTA_LIGHT_CLIP}));
    auto rig = build_light_rig(scene, light_clip->clip, lights);
    if (!rig) return std::unexpected(std::move(rig.error()));
    base.light_rig = std::move(*rig);
    // Set after the rig is assigned, since the assignment would overwrite it. The values agree
    // with the range below: slope times 1000 plus offset is 255, and at 7500 it is 38.25, the 15
    // percent left by a maximum of 85. Change them together.
    base.light_rig.gs_fog = GsFog{
        .slope = -0.033346154f, .offset = 288.34616f, .min = 38.25f, .max = 255.0f, .colour = {112, 72, 20}};
    base.fog_range = FogRange{
        .near = 1000.0f, .far = 7500.0f, .min_percent = 0.0f, .max_percent = 85.0f, .colour = {112, 72, 20}};

    auto town = std::make_unique<DeltaTown>();
    town->background_objects = objects_under_name(scene, DELTA_BACKGROUND);
    if (town->background_objects.empty())
        return std::unexpected(data::AssetError::not_found(std::string{DELTA_BACKGROUND}));
    auto ring = build_gate_ring(source, scene);
    if (!ring) return std::unexpected(std::move(ring.error()));
    town->gate_ring = std::move(*ring);

    auto water = source(DELTA_WATER_MEMBER);
    if (!water) return std::unexpected(std::move(water.error()));
    town->water_scene = std::make_shared<const data::SceneResource>(std::move(*water));
    const data::SceneResource& water_scene = *town->water_scene;
    auto cursor = find_animation_index(water_scene, DELTA_WATER_CLIP);
    if (!cursor) return std::unexpected(data::AssetError::not_found(std::string{DELTA_WATER_CLIP}));
    // Advanced once before it is copied, so the three layers start on the same frame.
    advance_clip_cursor(*cursor, water_scene);
    town->water_cursors = {*cursor, *cursor, *cursor};
    // Copied into the town so that presenting can pass it along with the shared, constant water
    // scene.
    town->water_pairs = water_scene.object_pairs;
    auto model = find_scene_model(water_scene, DELTA_WATER_MODEL, DELTA_WATER_DISTANCE);
    if (!model) return std::unexpected(std::move(model.error()));
    town->water_model = std::move(*model);

    auto body = load_named_part(source, "ctr1", "CMP_trall");
    if (!body) return std::unexpected(std::move(body.error()));
    // One body is loaded and shared by all merchants; each gets its own vendor, placed by the name
    // its shop gives.
    const auto shared_body = std::make_shared<Body>(std::move(*body));
    for (const DeltaShop& shop : DELTA_SHOPS) {
        auto vendor = place_named_vendor(shop.dummy, shared_body, scene);
        if (!vendor) return std::unexpected(data::AssetError::not_found(std::move(vendor.error())));
        town->merchants.push_back({std::move(*vendor), shop});
    }
    return LoadedTown{.base = std::move(base), .town = std::move(town)};
}

}  // namespace ostwend::world
