/*
 * Loads what the towns have in common and offers the drawing helpers they share. load_town_base
 * reads the scene, matches the static tables against it to get model slots and animated
 * placements, and builds the collision world from its hit meshes. Later calls name things by table
 * row: the category and distance helpers choose rows, and the present helpers look them up again
 * and draw them. A row with nothing in the scene is skipped at drawing time, so callers may pass
 * any row.
 */
#include "world/town/town_base.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "data/core/invariant.hpp"
#include "data/core/load_profile.hpp"
#include "data/native/native_angle.hpp"
#include "data/scene/lathrim_hit.hpp"
#include "data/scene/named_record.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "world/collision/box_tree.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "world/town/town_lights.hpp"

namespace ostwend::world {

namespace {

constexpr std::uint64_t TOWN_BASE_LIGHT_SLOTS = 3;
constexpr std::uint64_t TOWN_BASE_LAST_INDEX = 5;
constexpr float TOWN_BASE_WIDE_MARGIN = 85.333336f;  // GS pixels beyond each side of a 16:9 frame

// Kind 0 means no placement, so its object name is ignored even if one is set.
std::optional<std::string_view> town_base_placement_name(const data::Placement& placement) {
    if (placement.kind == 0) return std::nullopt;
    return placement.native_object;
}

// The result has one entry per table row, so a row number indexes it directly. A row whose model
// is not in the scene keeps an empty entry.
std::vector<std::optional<ModelSlot>> town_base_slots(const data::SceneResource& scene,
                                                      const data::StaticModelTable& table) {
    std::vector<std::optional<ModelSlot>> slots(table.entries.size());
    for (std::size_t row = 0; row < table.entries.size(); ++row) {
        const data::StaticModel& model = table.entries[row];
        const auto object = scene_object_index(scene, model.name);
        if (!object) continue;
        const auto record = data::lookup_named_record(town_base_placement_name(model.placement), scene.index,
                                                      scene.metadata.dummies);
        // A model whose placement record is not found still gets a slot, at the origin.
        slots[row] = ModelSlot{.row = row, .object = *object, .position = record ? record->position : data::NativeVec3{}};
    }
    return slots;
}

// Unlike the slots, this list leaves out rows without a clip. A position in it is therefore not a
// row number, and each entry carries its own row.
std::vector<TownPlacement> town_base_placements(const data::SceneResource& scene,
                                                std::span<const data::StaticObject> objects) {
    std::vector<TownPlacement> out;
    for (std::size_t row = 0; row < objects.size(); ++row) {
        const data::StaticObject& object = objects[row];
        // The object's model name names its animation.
        if (!object.model_name || scene.clips.empty()) continue;
        const auto clip = scene.clip_by_name.find(*object.model_name);
        if (clip == scene.clip_by_name.end()) continue;
        const auto record = data::lookup_named_record(town_base_placement_name(object.placement), scene.index,
                                                      scene.metadata.dummies);
        const data::NativeVec3 position = record ? record->position : data::NativeVec3{};
        data::NativeVec3 angles{};
        // Only kind 2 takes its rotation from the record; other kinds keep zero angles and get
        // just the position.
        if (object.placement.kind == 2 && record) angles = data::native_degrees_to_radians3(record->angles_degrees);
        data::NativeMat4 m = data::native_identity_matrix();
        // Rotations do not commute, so the order 2, 1, 0 is part of the result. The position is
        // added afterwards, straight into row 3, so that the rotations do not turn it.
        m = data::vu_rotate_matrix(m, 2, angles[2]);
        m = data::vu_rotate_matrix(m, 1, angles[1]);
        m = data::vu_rotate_matrix(m, 0, angles[0]);
        for (std::size_t c = 0; c < 3; ++c) m[3][c] = data::native_plus(m[3][c], position[c]);
        out.push_back({.row = row,
                       .cursor = {.clip = clip->second, .frame = 0, .sample_frame = 0, .step = 256},
                       .transform = m,
                       .position = position,
                       .found = record ? data::NATIVE_ONE : data::NATIVE_ZERO,
                       .radius = object.radius,
                       .group = object.draw_kind});
    }
    return out;
}

// A slot holds no angles, so its model is drawn unrotated whatever the kind of its placement.
Matrix4 town_base_slot_transform(const ModelSlot& slot) {
    return host_translation(data::host_single(slot.position[0]), data::host_single(slot.position[1]),
                            data::host_single(slot.position[2]));
}

}  // namespace

std::uint32_t TownScene::light_slot(std::uint64_t index) const {
    // The index is checked even though the answer is 0 for 0, 1 and 2, so a wrong index is caught
    // in towns without water as well.
    if (index >= TOWN_BASE_LIGHT_SLOTS) data::invariant_failure("town light slot index out of range for length 3");
    return 0;
}

std::expected<std::optional<std::string>, data::AssetError> town_base_member(std::uint64_t town_index) {
    // The index comes with the server's admission, so a bad one fails the load instead of stopping the program.
    if (town_index > TOWN_BASE_LAST_INDEX)
        return std::unexpected(data::AssetError::format(fmt::format("Lathrim town index {} is outside 0..5", town_index)));
    if (town_index == TOWN_INDEX_CAIRNHOLD) return std::nullopt;
    // Index 4 has no member, so the indexes above it move down by one. Index 3 gives "town04" and
    // index 5 is capped to 4 and gives "town05".
    return fmt::format("town{:02}", std::min<std::uint64_t>(town_index, TOWN_INDEX_CAIRNHOLD) + 1);
}

// The model table must not be null, since it is dereferenced without a check. The light rig and
// the fog keep their defaults here.
std::expected<TownBase, data::AssetError> load_town_base(const SceneSource& source, std::string_view member,
                                                         std::shared_ptr<const data::StaticModelTable> model_table,
                                                         std::span<const data::StaticObject> object_table,
                                                         const CollisionSettings& settings) {
    data::LoadProfile profile("town-base", member);
    auto loaded = source(member);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    SharedScene scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    data::record_load_stage(profile, "scene-resource");

    TownBase base;
    // Slots and placements are made while the local scene and table pointers are still held; both
    // are moved into the base at the end.
    base.model_slots = town_base_slots(*scene, *model_table);
    base.placements = town_base_placements(*scene, object_table);
    data::record_load_stage(profile, "placements");

    auto meshes = data::parse_hit_mesh(scene->index);
    if (!meshes) return std::unexpected(std::move(meshes.error()));
    std::vector<CollisionShape> shapes;
    shapes.reserve(meshes->size());
    for (std::size_t i = 0; i < meshes->size(); ++i)
        shapes.push_back(new_collision_mesh(static_cast<std::uint32_t>(i), std::move((*meshes)[i])));
    base.collision = build_collision_world(std::move(shapes), settings);
    data::record_load_stage(profile, "collision");

    // A truncated pair record leaves the scene without pairs, which the loader already reads as empty.
    base.object_pairs = scene->object_pairs;
    base.scene = std::move(scene);
    base.model_table = std::move(model_table);
    return base;
}

// Turns fog percentages into a line over distance, where 0 percent is 255 and 100 percent is 0.
// near and far must differ, because their difference is the divisor. With 0 and 75 percent at 1500
// and 10000, d0 is 255, d1 is 63.75, the slope is -191.25 / 8500 = -0.0225 and the offset is 255 +
// 33.75 = 288.75.
ClumpShading town_fog_shading(const FogRange& fog) {
    const float d0 = (100.0f - fog.min_percent) * 2.55f;
    const float d1 = (100.0f - fog.max_percent) * 2.55f;
    const float slope = (d1 - d0) / (fog.far - fog.near);
    // d1 serves as the minimum, so max_percent must not be below min_percent. The colour is packed
    // with its first byte lowest: {128, 192, 240} becomes 0xF0C080.
    return {.tag = SHADING_FOG,
            .colour = {},
            .slope = slope,
            .offset = d0 - fog.near * ((d1 - d0) / (fog.far - fog.near)),
            .min = d1,
            .max = d0,
            .fog_colour = std::uint32_t{fog.colour[0]} | std::uint32_t{fog.colour[1]} << 8 |
                          std::uint32_t{fog.colour[2]} << 16};
}

void present_model_slot(const TownBase& base, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                        std::uint64_t row, const ClumpShading& fog) {
    if (row >= base.model_slots.size() || !base.model_slots[row]) return;
    const ModelSlot& slot = *base.model_slots[row];
    ClumpDraw draw;
    draw.world = town_base_slot_transform(slot);
    // This is a plain pointer without ownership, so the base has to keep its scene for as long as
    // the draw is used.
    draw.scene = base.scene.get();
    draw.clump_id = slot.object;
    push_clump_draw(layers, layer, view, std::move(draw), nullptr, fog, {}, false, 0, CLUMP_FAR, 1);
}

void present_model_slot_in_range(const TownBase& base, desktop::Layers& layers, std::int16_t layer,
                                 const Matrix4& view, std::uint64_t row, const data::NativeVec4& viewer) {
    // The table is checked along with the slot because the draw distance is read from the table's
    // entry for the same row.
    if (row >= base.model_slots.size() || !base.model_slots[row] || base.model_table == nullptr ||
        row >= base.model_table->entries.size())
        return;
    const ModelSlot& slot = *base.model_slots[row];
    const data::NativeFloat draw_distance = base.model_table->entries[row].radius;
    // A distance of exactly zero bits means no limit, and the model skips the distance test.
    if (draw_distance.bits != 0) {
        const data::NativeFloat d =
            town_planar_distance(base.collision.settings.sqrt_mode, viewer, slot.position[0], slot.position[1]);
        // The test is strict and uses only the first two coordinates, so a viewer exactly at the
        // draw distance does not see the model, and height plays no part.
        if (!data::native_less(d, draw_distance)) return;
    }
    // An object without a model link has no bounds to test and is drawn without the screen check.
    // Widescreen widens the bounds test, so that models in the side strips are kept.
    if (const auto link = base.scene->model_links.find(slot.object); link != base.scene->model_links.end()) {
        ClumpBounds bounds{.projection = view, .margin = layers.widescreen != 0 ? TOWN_BASE_WIDE_MARGIN : 0.0f};
        accumulate_clump_bounds(bounds, link->second, town_base_slot_transform(slot), {}, std::nullopt);
        if (clump_bounds_off_screen(bounds)) return;
    }
    present_model_slot(base, layers, layer, view, row, town_fog_shading(base.fog_range));
}

void present_placement_row(const TownBase& base, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                           std::uint64_t row) {
    // Placements have to be searched by row because rows without a clip have no entry.
    const auto placement = std::find_if(base.placements.begin(), base.placements.end(),
                                        [&](const TownPlacement& p) { return p.row == row; });
    if (placement == base.placements.end()) return;
    SceneClipDraw draw;
    draw.shading = town_fog_shading(base.fog_range);
    // The cursor is only read here. Drawing a row twice shows the same pose;
    // collect_near_placements is what moves it on.
    present_scene_clip(layers, layer, view, *base.scene, base.object_pairs, placement->cursor,
                       host_matrix_of(placement->transform), draw);
}

// Also advances animation time, so call it once per step for each group. A second call would make
// that group's clips run faster.
std::vector<std::uint64_t> collect_near_placements(TownBase& base, std::uint8_t group, const data::NativeVec4& viewer) {
    std::vector<std::uint64_t> rows;
    for (TownPlacement& p : base.placements) {
        if (p.group != group) continue;
        if (data::native_exponent(p.radius) != 0) {  // a zero or denormal radius is always near
            const data::NativeFloat d =
                town_planar_distance(base.collision.settings.sqrt_mode, viewer, p.position[0], p.position[1]);
            if (!data::native_less(d, p.radius)) continue;
        }
        // This comes after the distance test, so the animation of a placement out of range stands
        // still and goes on from the same frame when the viewer returns.
        advance_clip_cursor(p.cursor, *base.scene);
        rows.push_back(p.row);
    }
    return rows;
}

// Takes object-table rows, the numbers collect_near_placements returns, and keeps their order
// after the items already in the list.
void extend_slot_items(std::vector<TownDrawItem>& items, std::span<const std::uint64_t> rows) {
    for (const std::uint64_t row : rows) items.push_back({.kind = TOWN_ITEM_PLACEMENT, .value = row});
}

// Rows are chosen by the table alone, so a row with an empty slot gets an item too;
// present_model_slot returns early for it.
void extend_category_items(std::vector<TownDrawItem>& items, const data::StaticModelTable& table,
                           std::uint8_t category, std::uint64_t kind) {
    for (std::size_t row = 0; row < table.entries.size(); ++row)
        if (table.entries[row].draw_kind == category) items.push_back({.kind = kind, .value = row});
}

}  // namespace ostwend::world
