/*
 * Builds a field of 40 by 40 cells from archives, tables and a placement, and draws the part of it
 * around the camera. The builder resolves table names to scene objects, reads the distant light
 * early because ground, covers and lit clumps are coloured with it, and then adds background, fog,
 * clumps, pond and collision. The resulting scene holds both the fixed data and the values that
 * change per frame. Presenting it is not read-only: it replaces the collision shapes with those of
 * the selected clumps and, when stepping, advances the background's angles and scroll. Cells and
 * positions wrap at the field's edges, so the view continues across them.
 */
#include "world/field/lathrim_field.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "data/core/invariant.hpp"
#include "data/core/load_profile.hpp"
#include "data/field/background_scroll.hpp"
#include "data/field/field_torus.hpp"
#include "data/field/ground_chips.hpp"
#include "data/field/lathrim_field_collision.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/tables/field_resources.hpp"
#include "data/tables/offline_tables.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "world/field/field_helpers.hpp"
#include "world/field/vertex_overrides.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/pose.hpp"
#include "world/model/posed_matrices.hpp"

namespace ostwend::world {

namespace {

using data::AssetError;
using data::NativeFloat;
using data::NativeVec4;

// The index is added to 0x31 to make one byte of the archive name. 0x31 + 206 is 255, the largest
// value that byte can hold.
constexpr std::uint32_t LATHRIM_FIELD_BACKGROUND_INDEX_MAX = 206;
// In radians, about a tenth of a degree, so a full turn takes about 3600 steps.
constexpr NativeFloat LATHRIM_FIELD_TURN = data::native_word(0.0017453114f);
// At this step the scroll value crosses its 0 to 1 range in about 333 steps.
constexpr NativeFloat LATHRIM_FIELD_SCROLL_STEP = data::native_word(0.003f);
constexpr NativeFloat LATHRIM_FIELD_COVER_FAR{0x45E10000u};   // 7200
constexpr NativeFloat LATHRIM_FIELD_COVER_NEAR{0x45D16000u};  // 6700
// Must stay equal to the far distance minus the near one, 7200 - 6700. Otherwise the fade would
// jump where the ramp meets full opacity.
constexpr NativeFloat LATHRIM_FIELD_COVER_RAMP{0x43FA0000u};  // 500
constexpr std::uint8_t LATHRIM_FIELD_BLEND_MODE = 4;
// A mask of two bits; a model with either one set is a candidate for group matrices.
constexpr std::uint16_t LATHRIM_FIELD_SKINNED_FLAGS = 0x0006;

// Gives the checked text for error messages and archive names, or an error that carries the label.
// Object lookups take the raw bytes from the next function instead.
std::expected<std::string, AssetError> lathrim_field_name(const data::TableText& text, std::string_view label) {
    return checked_name(std::span<const std::uint8_t>{text.data(), text.size()}, label);
}

// A view without a copy, so the table text must outlive every use of the result.
std::span<const std::uint8_t> lathrim_field_bytes(const data::TableText& text) { return {text.data(), text.size()}; }

// The first scene record of the named object of the archive: NotFound "{archive}:{name}" for no such object,
// "{archive}:{name} model" for no record.
std::expected<const data::WbxModel*, AssetError> lathrim_field_mesh(const data::SceneResource& archive,
                                                                    std::span<const data::WbxModel> records,
                                                                    const data::TableText& text,
                                                                    std::string_view name) {
    // The lookup yields the object's position in the archive index, which is the number the
    // records store in their object field.
    const data::WbxObjectLookup found = data::find_wbx_object(archive.index, lathrim_field_bytes(text));
    if (!found.found) return std::unexpected(AssetError::not_found(fmt::format("{}:{}", archive.member_name, name)));
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const data::WbxModel& m) { return m.object == found.position; });
    if (record == records.end())
        return std::unexpected(AssetError::not_found(fmt::format("{}:{} model", archive.member_name, name)));
    // Points into the caller's record list, which must stay alive and unchanged while the pointer
    // is in use.
    return &*record;
}

// A chip's heights and packed colours (id in bits 0..7, channels above) as overrides of mesh 0.
std::shared_ptr<const draw::VertexOverrides> lathrim_field_chip_overrides(std::span<const data::ChipVertex> heights,
                                                                          std::span<const std::uint32_t> colours) {
    auto out = std::make_shared<draw::VertexOverrides>();
    out->position_z.reserve(heights.size());
    for (const data::ChipVertex& v : heights) out->position_z.push_back({.object = 0, .vertex = v.id, .z = v.height});
    out->colours.reserve(colours.size());
    // For 0x80402005 the vertex is 5 and the colour is (0x20, 0x40, 0x80). With eight bits for the
    // id, a colour can address vertices 0 to 255.
    for (const std::uint32_t c : colours)
        out->colours.push_back({.object = 0,
                                .vertex = c & 0xFFu,
                                .rgb = {static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16),
                                        static_cast<std::uint8_t>(c >> 24)}});
    return out;
}

// The field's two horizontal coordinates go into x and y. Height stays 0, since the chips carry
// their heights as vertex overrides.
NativeVec4 lathrim_field_point(NativeFloat x, NativeFloat y) { return {x, y, data::NATIVE_ZERO, data::NATIVE_ONE}; }

// The object ids of the named clump of the scene, or none when the name is no clump object there.
const std::vector<std::uint32_t>* lathrim_field_clump_members(const data::SceneResource& scene,
                                                              std::span<const std::uint8_t> name) {
    // An unknown name and an object that is no clump both give null, which callers treat as
    // nothing to do. A found list belongs to the scene's metadata.
    const data::WbxObjectLookup found = data::find_wbx_object(scene.index, name);
    if (!found.found) return nullptr;
    const auto& clumps = scene.metadata.clumps;
    const auto entry =
        std::find_if(clumps.begin(), clumps.end(), [&](const auto& c) { return c.first == found.position; });
    return entry == clumps.end() ? nullptr : &entry->second;
}

// Relights every rigid or bound mesh of the records whose model belongs to the clump; the other meshes keep
// their place in the numbering with no values.
std::expected<void, AssetError> lathrim_field_light_clump(
    NormalFieldScene& scene, std::span<const data::WbxModel> records, const std::vector<std::uint32_t>& members) {
    const data::SceneResource& archive = *scene.field_archive;
    // Clump members are scene objects, while records are keyed by model, so each member is first
    // resolved to its model id.
    std::vector<std::uint32_t> models;
    models.reserve(members.size());
    for (const std::uint32_t m : members) models.push_back(data::scene_object_model(archive, m).id);
    LitVertexLists source;
    std::vector<std::uint32_t> objects;
    std::vector<std::array<std::int8_t, 4>> normals;
    std::vector<std::uint32_t> colours;
    for (const data::WbxModel& record : records) {
        if (std::find(models.begin(), models.end(), record.object) == models.end()) continue;
        // Sized for every mesh up front, so that a skipped mesh leaves an empty list and later
        // meshes keep their index.
        std::vector<std::vector<LitVertexValue>> meshes(record.meshes.size());
        for (std::size_t mesh = 0; mesh < record.meshes.size(); ++mesh) {
            const data::ModelMesh& part = record.meshes[mesh];
            if (part.kind != data::MeshKind::Rigid && part.kind != data::MeshKind::Bound) continue;
            // The two buffers are shared by all meshes to save allocations and have to be emptied
            // for each one.
            normals.clear();
            colours.clear();
            // The relighting takes four components per normal; the added fourth is 0.
            for (const auto& n : part.normals) normals.push_back({n[0], n[1], n[2], 0});
            for (const auto& c : part.colours)
                colours.push_back(std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 |
                                  std::uint32_t{c[3]} << 24);
            auto lit = data::relight_object_colours(scene.distant_light, normals, colours);
            if (!lit) return std::unexpected(std::move(lit.error()));
            meshes[mesh].reserve(lit->size());
            // Each result word is split into its low 16 bits and the byte above them, and the top
            // byte is dropped. 0x00332211 becomes value 0x2211 and byte 0x33.
            for (const std::uint32_t w : *lit)
                meshes[mesh].push_back({.value = static_cast<std::uint16_t>(w), .byte = static_cast<std::uint8_t>(w >> 16)});
        }
        source.insert_or_assign(record.object, std::move(meshes));
        objects.push_back(record.object);
    }
    // Runs after all records have been relit, so an error above leaves lit_colours as it was
    // before this call. The clump drawing later looks the result up by model id.
    collect_vertex_overrides(scene.lit_colours, objects, source);
    return {};
}

// Fits a line that gives 255 at `near` and the percentage's value at `far`. With near 1000, far
// 5000 and 60 percent, far_value is 40 * 2.55 = 102, the slope -153 / 4000 = -0.03825 and the
// intercept 293.25, which gives 255 at 1000 and 102 at 5000. The two distances must differ, as
// their difference is the divisor.
FieldFog lathrim_field_fog(const std::array<float, 3>& channels, float near, float far, float percentage) {
    FieldFog fog;
    fog.far_value = (100.0f - percentage) * 2.55f;
    fog.slope = (fog.far_value - 255.0f) / (far - near);
    fog.intercept = 255.0f - near * (fog.far_value - 255.0f) / (far - near);
    fog.near_value = 255.0f;
    const std::uint32_t packed = pack_bytes_and_short(data::native_word(channels[0]), data::native_word(channels[1]),
                                                      data::native_word(channels[2]));
    // The packed word has the first channel in bits 0 to 7 and the second in bits 8 to 15, so one
    // 16-bit half carries both. The third starts at bit 16, and its low byte alone is kept.
    fog.red_green = static_cast<std::uint16_t>(packed);
    fog.blue = static_cast<std::uint8_t>(packed >> 16);
    return fog;
}

// Uses x, y and z of the point as the translation row and ignores its fourth component.
Matrix4 lathrim_field_translation(const NativeVec4& p) {
    Matrix4 m = IDENTITY_MATRIX;
    m[12] = data::host_single(p[0]);
    m[13] = data::host_single(p[1]);
    m[14] = data::host_single(p[2]);
    return m;
}

// The background turn by an angle about the vertical, at the camera's horizontal position.
Matrix4 lathrim_field_turn(float angle, const NativeVec4& camera) {
    // With the translation in the last row, a quarter turn takes the point (1, 0) to (0, 1) before
    // the camera position is added.
    const float s = std::sin(angle), c = std::cos(angle);
    return {c, s, 0.0f, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
            data::host_single(camera[0]), data::host_single(camera[1]), 0.0f, 1.0f};
}

// Moves with the camera horizontally but keeps height 0 and does not turn, so the camera cannot
// walk away from the background.
Matrix4 lathrim_field_level(const NativeVec4& camera) {
    Matrix4 m = IDENTITY_MATRIX;
    m[12] = data::host_single(camera[0]);
    m[13] = data::host_single(camera[1]);
    return m;
}

// Holds references to the presenter's arguments, so it must not outlive the call that made it.
struct LathrimFieldDraw {
    desktop::Layers& layers;
    const Matrix4& view;
    ClumpShading fog;
};

// The common path for every clump draw of the field. An unfogged draw gets default shading instead
// of the field's fog. The offsets and object matrices are passed by address or view, so callers
// keep them alive until the call returns.
void lathrim_field_push(LathrimFieldDraw& d, std::int16_t depth, const data::SceneResource& scene,
                        std::uint32_t model, const Matrix4& world, float opacity,
                        std::shared_ptr<const draw::VertexOverrides> colours, const TextureOverrides* offsets,
                        bool fogged, std::span<const Matrix4> objects = {}) {
    ClumpDraw clump{.world = world, .scene = &scene, .texture_overrides = offsets, .clump_id = model,
                    .opacity = opacity};
    // Empty for models that draw with the world matrix alone, and filled with one matrix per group
    // object for skinned ones.
    clump.objects = objects;
    push_clump_draw(d.layers, depth, d.view, std::move(clump), std::move(colours), fogged ? d.fog : ClumpShading{},
                    {}, false, LATHRIM_FIELD_BLEND_MODE, CLUMP_FAR, 1);
}

void lathrim_field_clumps(NormalFieldScene& scene, LathrimFieldDraw& d, const NativeVec4& camera) {
    const data::SceneResource& archive = *scene.field_archive;
    std::vector<CollisionShape> shapes;
    // Choosing the clumps to draw also fills the shape list, which then replaces the collision
    // world's shapes. Collision therefore follows the camera on each present call, even one that
    // does not step.
    const std::vector<FieldClumpDraw> draws = select_field_clumps(scene.clumps, archive.clips, camera, shapes);
    set_collision_shapes(scene.collision, std::move(shapes));
    for (const FieldClumpDraw& entry : draws) {
        const FieldClump& clump = scene.clumps.clumps[entry.clump];
        // The first pass draws at depth 0 and any other at -10.
        const auto depth = static_cast<std::int16_t>(entry.pass == 0 ? 0 : -10);
        const float fade = data::host_single(clump.fade);
        const Matrix4 root = lathrim_field_translation(clump.shown);
        // Clumps with a clip are posed and take their object list from the pose. The others draw
        // their stored object ids at the clump's own position, with relit colours where there are
        // any.
        if (clump.has_clip != 0) {
            if (clump.clip >= archive.clips.size()) data::invariant_failure("field clump clip index out of range");
            // The clump's time serves as both frame and sample frame, so pose and UV offsets below
            // belong to the same moment.
            const ClipCursor cursor{.clip = clump.clip, .frame = clump.time, .sample_frame = clump.time,
                                    .step = clump.step};
            const UvOffsetMap offsets = evaluate_uv_animations(archive.clips[clump.clip].uv_scrolls, archive, cursor);
            const std::vector<PosedObject> pose = evaluate_clip_pose(cursor, archive, root);
            std::optional<ObjectTransformMap> pose_index;  // made for the first grouped object
            for (const PosedObject& posed : pose) {
                const data::SceneObjectModel model = data::scene_object_model(archive, posed.object_id);
                if (model.link == nullptr) continue;
                // A skinned model in an id group draws with its group's matrices, in group order.
                std::vector<Matrix4> skin;
                // Both conditions are needed: one of the skinning flags on the model and a group
                // that contains the object. Without either, the model draws rigidly with its posed
                // world matrix.
                const std::vector<std::uint32_t>* group =
                    (model.link->flags & LATHRIM_FIELD_SKINNED_FLAGS) != 0
                        ? data::find_group_containing(archive.id_groups, posed.object_id)
                        : nullptr;
                if (group != nullptr) {
                    // The index covers the whole pose, so it is built at most once per clump and
                    // reused for every further group.
                    if (!pose_index) pose_index = index_pose_object_slice(pose);
                    const ObjectTransformMap map = pose_objects_into_map(cursor, archive, root, *group, *pose_index);
                    posed_matrices_into(*group, map, IDENTITY_MATRIX, skin);
                }
                // The pose's own scalar and the clump's fade multiply, so an object at 0.5 in a
                // clump faded to 0.5 draws at 0.25.
                lathrim_field_push(d, depth, archive, model.id, posed.world, posed.scalar * fade, nullptr, &offsets,
                                   true, skin);
            }
            continue;
        }
        for (const std::uint32_t object : clump.object_ids) {
            const data::SceneObjectModel model = data::scene_object_model(archive, object);
            if (model.link == nullptr) continue;
            std::shared_ptr<const draw::VertexOverrides> lit;
            // Keyed by model id, as lathrim_field_light_clump stored it. A model without an entry
            // passes null and draws without colour overrides.
            if (const auto it = scene.lit_colours.find(model.id); it != scene.lit_colours.end()) lit = it->second;
            lathrim_field_push(d, depth, archive, model.id, root, fade, std::move(lit), nullptr, true);
        }
    }
}

// A window index moved once into 0..39; none when one move is not enough (a saturated camera cell).
std::optional<std::uint32_t> lathrim_field_wrap_cell(std::int64_t k) {
    // For example -3 becomes 37 and 42 becomes 2, while 95 becomes 55 and is rejected.
    if (k < 0) k += 40;
    else if (k >= 40) k -= 40;
    if (k < 0 || k >= 40) return std::nullopt;
    return static_cast<std::uint32_t>(k);
}

// Calls visit(column, row) for every cell from `before` below to `after` above the camera cell on both axes,
// columns outer; an index one wrap cannot bring into 0..39 (a saturated camera cell) is left out.
template <class Visit>
void lathrim_field_window(std::array<std::int32_t, 2> cell, std::int64_t before, std::int64_t after, Visit&& visit) {
    // The sums use 64 bits, so a camera cell at the limit of its 32-bit type cannot overflow. With
    // 9 before and 8 after, cell 3 covers -6 to 11, which wraps to 34 to 39 and then 0 to 11.
    for (std::int64_t k = std::int64_t{cell[0]} - before; k <= std::int64_t{cell[0]} + after; ++k) {
        const auto column = lathrim_field_wrap_cell(k);
        if (!column) continue;
        for (std::int64_t r = std::int64_t{cell[1]} - before; r <= std::int64_t{cell[1]} + after; ++r)
            if (const auto row = lathrim_field_wrap_cell(r)) visit(*column, *row);
    }
}

void lathrim_field_tiles(const NormalFieldScene& scene, LathrimFieldDraw& d, const NativeVec4& camera,
                         std::array<std::int32_t, 2> cell) {
    if (scene.tiles.size() != FIELD_TILE_COUNT) data::invariant_failure("field scene without its 1600 tiles");
    const data::SceneResource& archive = *scene.field_archive;
    // Visits 18 by 18 cells. As that is fewer than 40 on each axis, no tile comes up twice.
    lathrim_field_window(cell, 9, 8, [&](std::uint32_t column, std::uint32_t row) {
        // Column-major, matching the loop order in build_field_scene: column 2, row 5 is tile 85.
        // Both places must change together.
        const FieldTile& tile = scene.tiles[column * 40 + row];
        if (tile.present == 0) return;
        // Distance and drawn position both come from the same wrapped delta, so a tile beyond the
        // field's edge fades and appears in the same place relative to the camera.
        const NativeVec4 delta = data::wrap_field_delta(tile.position, camera);
        const float fade = field_tile_fade(data::field_planar_distance(delta));
        // Tiles at 9600 units or more have faded out completely and are not pushed at all.
        if (fade == 0.0f) return;
        lathrim_field_push(d, -20, archive, tile.model_object,
                           lathrim_field_translation(data::wrap_field_position(delta, camera)), fade, tile.colours,
                           nullptr, true);
    });
}

void lathrim_field_covers(const NormalFieldScene& scene, LathrimFieldDraw& d, const NativeVec4& camera,
                          std::array<std::int32_t, 2> cell) {
    const data::SceneResource& archive = *scene.field_archive;
    // A window of 12 by 12 cells, smaller than the one for tiles, as covers vanish at a shorter
    // distance.
    lathrim_field_window(cell, 6, 5, [&](std::uint32_t column, std::uint32_t row) {
        // The map has entries just for cells with covers, so a missing key is the normal case. One
        // cell may hold several.
        const auto found = scene.cover_cells.find(field_clump_cell_key(column, row));
        if (found == scene.cover_cells.end()) return;
        for (const std::uint32_t index : found->second) {
            const FieldCover& cover = scene.covers[index];
            const NativeVec4 delta = data::wrap_field_delta(cover.position, camera);
            const auto fade = field_cover_fade(data::field_planar_distance(delta));
            // No value means beyond the far distance. A cover at exactly that distance still
            // passes, with fade 0.
            if (!fade) continue;
            lathrim_field_push(d, -20, archive, cover.model_object,
                               lathrim_field_translation(data::wrap_field_position(delta, camera)),
                               data::host_single(*fade), cover.colours, nullptr, true);
        }
    });
}

void lathrim_field_background_clump(LathrimFieldDraw& d, const data::SceneResource& scene,
                                    const BackgroundClump& clump, const Matrix4& world,
                                    const TextureOverrides& offsets) {
    // Background models draw unfogged and at full opacity, at the depth stored in their clump.
    for (const std::uint32_t object : clump.object_ids) {
        const data::SceneObjectModel model = data::scene_object_model(scene, object);
        if (model.link == nullptr) continue;
        lathrim_field_push(d, clump.depth, scene, model.id, world, 1.0f, nullptr, &offsets, false);
    }
}

void lathrim_field_background(NormalFieldScene& scene, LathrimFieldDraw& d, const NativeVec4& camera, bool step) {
    using data::native_less;
    // The two angles turn in opposite directions and change before drawing, so this frame already
    // shows them. Passing pi sets an angle to the opposite end of the range and drops the small
    // excess.
    if (step && scene.alternate) {
        scene.angle_a = data::native_plus(scene.angle_a, LATHRIM_FIELD_TURN);
        if (native_less(data::NATIVE_PI, scene.angle_a)) scene.angle_a = data::native_negate(data::NATIVE_PI);
        scene.angle_b = data::native_minus(scene.angle_b, LATHRIM_FIELD_TURN);
        if (native_less(scene.angle_b, data::native_negate(data::NATIVE_PI))) scene.angle_b = data::NATIVE_PI;
    }
    const data::SceneResource& background = *scene.background_archive;
    const std::int32_t scroll_units = data::background_scroll_value(scene.scroll, 0);
    TextureOverrides offsets;
    // The subtraction is made in sixteenths and the mask keeps the upper byte of a 16-bit value,
    // so the offset moves in jumps of 16 units. With 105 units and a base of 20, 85 * 16 is 0x550,
    // which becomes 0x500. Without a base for the material, the map stays empty and nothing
    // scrolls.
    if (const auto base = background.uv_bases.find(scene.background_material); base != background.uv_bases.end())
        offsets.insert_or_assign(scene.background_material,
                                 static_cast<std::uint16_t>((scroll_units * 16 - std::int32_t{base->second.v} * 16) &
                                                            0xFF00));

    const Matrix4 level = lathrim_field_level(camera);
    const Matrix4 turn_a = lathrim_field_turn(data::host_single(scene.angle_a), camera);
    const Matrix4 turn_b = lathrim_field_turn(data::host_single(scene.angle_b), camera);
    const auto& clumps = scene.background_clumps;
    // The fifth clump is pushed ahead of the other four and stays level. It needs both the
    // alternate setting and a list of exactly five.
    if (scene.alternate && clumps.size() == 5) lathrim_field_background_clump(d, background, clumps[4], level, offsets);
    // Stops at four even when a fifth clump exists, since that one is handled above or left out.
    for (std::size_t b = 0; b < std::min<std::size_t>(clumps.size(), 4); ++b) {
        // The third clump turns with the first angle and the fourth with the second; the first two
        // just follow the camera.
        const Matrix4& world = b == 2 ? turn_a : b == 3 ? turn_b : level;
        lathrim_field_background_clump(d, background, clumps[b], world, offsets);
        // The aurora goes in straight after the third clump but turns with the fourth's angle. Its
        // scroll map covers all materials with a base in the background archive, not just the one
        // background material.
        if (b == 2 && scene.aurora) {
            const UvOffsetMap aurora =
                uniform_uv_scroll_map(background.uv_bases, static_cast<std::uint16_t>(scroll_units));
            lathrim_field_background_clump(d, background, *scene.aurora, turn_b, aurora);
        }
    }

    // The scroll advances after drawing, so a new value first shows in the next frame, unlike the
    // angles above.
    if (!step) return;
    if (scene.alternate) {
        // The alternate background scrolls downwards and the normal one upwards. Adding or
        // subtracting 1 at the ends keeps the fraction, so the motion has no jump.
        scene.scroll = data::native_minus(scene.scroll, LATHRIM_FIELD_SCROLL_STEP);
        if (native_less(scene.scroll, data::NATIVE_ZERO)) scene.scroll = data::native_plus(scene.scroll, data::NATIVE_ONE);
    } else {
        scene.scroll = data::native_plus(scene.scroll, LATHRIM_FIELD_SCROLL_STEP);
        if (native_less(data::NATIVE_ONE, scene.scroll)) scene.scroll = data::native_minus(scene.scroll, data::NATIVE_ONE);
    }
}

}  // namespace

// The far value becomes the lower limit and the near value the upper one, because the fog number
// falls with distance. The colour is put back together as red, green and blue from the low byte
// up.
ClumpShading field_fog_shading(const FieldFog& fog) {
    return {.tag = SHADING_FOG,
            .colour = {},
            .slope = fog.slope,
            .offset = fog.intercept,
            .min = fog.far_value,
            .max = fog.near_value,
            .fog_colour = std::uint32_t{fog.red_green} | std::uint32_t{fog.blue} << 16};
}

std::expected<std::string, AssetError> archive_stem(std::span<const std::uint8_t> bytes, std::string_view label) {
    auto name = checked_name(bytes, label);
    if (!name) return name;
    // Removes an upper-case ".WBX" ending, so "ABC.WBX" gives "ABC". A name without that exact
    // ending is returned whole.
    if (name->ends_with(".WBX")) name->resize(name->size() - 4);
    return name;
}

std::expected<BackgroundClump, AssetError> background_clump(const data::SceneResource& scene,
                                                            std::span<const std::uint8_t> name, std::int16_t depth) {
    auto text = checked_name(name, "background clump");
    if (!text) return std::unexpected(std::move(text.error()));
    BackgroundClump clump{.name = std::move(*text), .object_ids = {}, .depth = depth};
    // A valid name that is no clump in the scene gives a clump without objects, which draws
    // nothing. Just a name that fails the text check is an error.
    if (const auto* members = lathrim_field_clump_members(scene, name)) clump.object_ids = *members;
    return clump;
}

NativeFloat LathrimFieldHeightSource::height(NativeFloat x, NativeFloat y) const { return heights_.height(x, y); }

std::expected<CollisionWorld, AssetError> build_field_collision(
    std::shared_ptr<const data::LathrimFieldPlacement> placement, std::uint32_t field_type) {
    // Also guards the surface table below, which is indexed by the field type without a further
    // test.
    if (auto checked = check_field_type(field_type); !checked) return std::unexpected(std::move(checked.error()));
    CollisionWorld world = build_collision_world({}, CollisionSettings{});
    // Read here because the placement is moved into the height source just after.
    world.origin = {placement->start_world[0], placement->start_world[1]};
    // The height source takes over this reference to the placement, so the collision world keeps
    // the terrain data alive by itself. The world starts without shapes and answers from these
    // heights until set_collision_shapes adds some.
    world.fallback_source =
        std::make_shared<const LathrimFieldHeightSource>(data::LathrimFieldHeights{std::move(placement)});
    world.fallback_enabled = 1;
    world.generated_bounds = GENERATED_FIELD_BOUNDS;
    world.fallback_attribute = FIELD_FALLBACK_SURFACES[field_type];
    return world;
}

std::expected<NormalFieldScene, AssetError> build_field_scene(
    const data::Archive& archive, const data::OfflineTables& tables,
    std::shared_ptr<const data::LathrimFieldPlacement> placement_in, std::uint32_t background_index,
    std::int32_t quil, std::uint8_t save_byte) {
    // The placement is released on every path with this reference.
    const std::shared_ptr<const data::LathrimFieldPlacement> placement = std::move(placement_in);
    // A missing placement is a caller's mistake and therefore fatal, while bad table or archive
    // data comes back as an error.
    if (!placement) data::invariant_failure("field scene built without a placement");
    const std::uint32_t field_type = placement->terrain.params.field_type;
    if (auto checked = check_field_type(field_type); !checked) return std::unexpected(std::move(checked.error()));
    const data::AreaDirectories& directories = tables.area_directories;
    const auto selection = data::field_resource_row(directories, field_type, background_index, quil, save_byte);
    if (!selection)
        return std::unexpected(AssetError::not_found(fmt::format("Lathrim presentation type {}, background {}, quil {}, save+7a72 {}",
                                                                 field_type, background_index, quil, save_byte)));
    // Two rows are in play: the background row supplies light, animation and clump names, the
    // variant row the fog values.
    const data::BackgroundEntry& background_row = *selection->background;
    const data::BackgroundEntry& presentation_row = *selection->variant_background;

    NormalFieldScene scene;
    scene.placement = placement;
    scene.alternate = selection->alternate;

    auto field_name = archive_stem(lathrim_field_bytes(selection->field_row->first_name), "field archive");
    if (!field_name) return std::unexpected(std::move(field_name.error()));
    data::LoadProfile profile("field-scene", *field_name);
    auto field = data::load_scene_resource(archive, *field_name);
    if (!field) return std::unexpected(std::move(field.error()));
    scene.field_archive = std::make_shared<const data::SceneResource>(std::move(*field));
    data::record_load_stage(profile, "field archive");

    // A copy, because the '?' in it is overwritten below while the tables stay constant.
    data::TableText background_bytes = selection->background_row->second_name;
    const auto mark = std::find(background_bytes.begin(), background_bytes.end(), std::uint8_t{'?'});
    // Both tests come before the write through `mark`, which needs a found '?' and a sum that fits
    // in a byte. Index 0 turns the '?' into '1' and index 1 into '2'.
    if (background_index > LATHRIM_FIELD_BACKGROUND_INDEX_MAX || mark == background_bytes.end())
        return std::unexpected(AssetError::format(
            fmt::format("Lathrim background index {} cannot mutate its archive name", background_index)));
    *mark = static_cast<std::uint8_t>(0x31 + background_index);
    auto background_name = archive_stem(lathrim_field_bytes(background_bytes), "background archive");
    if (!background_name) return std::unexpected(std::move(background_name.error()));
    auto background = data::load_scene_resource(archive, *background_name);
    if (!background) return std::unexpected(std::move(background.error()));
    scene.background_archive = std::make_shared<const data::SceneResource>(std::move(*background));
    const data::SceneResource& bg = *scene.background_archive;
    data::record_load_stage(profile, "background archive");

    auto material_name = lathrim_field_name(*selection->material_name, "background material");
    if (!material_name) return std::unexpected(std::move(material_name.error()));
    const data::WbxObjectLookup material = data::find_wbx_object(bg.index, lathrim_field_bytes(*selection->material_name));
    // Finding an object by that name is not enough; it must also have a material record, as its id
    // later serves as a key for scroll offsets.
    if (!material.found || !bg.metadata.material_records.contains(material.position))
        return std::unexpected(
            AssetError::not_found(fmt::format("{}:{} material", *background_name, *material_name)));
    scene.background_material = material.position;
    data::record_load_stage(profile, "background material");

    // The row's first text names the distant light, its second the animation that carries it.
    auto animation_name = lathrim_field_name(background_row.t2, "background animation");
    if (!animation_name) return std::unexpected(std::move(animation_name.error()));
    data::record_load_stage(profile, "background animation");
    auto light_name = lathrim_field_name(background_row.t1, "background distant light");
    if (!light_name) return std::unexpected(std::move(light_name.error()));
    const data::WbxSection bg_section = data::parse_record_section(bg.index);
    auto light = data::extract_field_light(bg.index, bg_section.records, lathrim_field_bytes(background_row.t2),
                                           lathrim_field_bytes(background_row.t1));
    if (!light) return std::unexpected(std::move(light.error()));
    // Has to be set before the ground colours, the lit clumps and the scene light further down,
    // all of which read it.
    scene.distant_light = *light;
    data::record_load_stage(profile, "background distant light");

    // Computed once for the whole terrain and shared by every tile and cover piece.
    const data::GroundColours ground = data::build_ground_colours(placement->terrain, scene.distant_light);
    // Base and cover meshes are pointers into this list, so it must not change until the covers
    // are built.
    auto records = data::traverse_scene_records(scene.field_archive->index);
    if (!records) return std::unexpected(std::move(records.error()));
    const data::SceneResource& fa = *scene.field_archive;

    const auto& base_names = directories.base_mesh_names.lists[field_type];
    // A field type may list several base meshes, but the first one serves all 1600 tiles. An empty
    // list is an error because front() needs an element.
    if (base_names.empty())
        return std::unexpected(AssetError::not_found(fmt::format("Lathrim field type {} has no base mesh", field_type)));
    auto base_name = lathrim_field_name(base_names.front(), "base mesh");
    if (!base_name) return std::unexpected(std::move(base_name.error()));
    auto base_mesh = lathrim_field_mesh(fa, *records, base_names.front(), *base_name);
    if (!base_mesh) return std::unexpected(std::move(base_mesh.error()));
    scene.tiles.reserve(FIELD_TILE_COUNT);
    // Columns are the outer loop, which fixes a tile's index at column * 40 + row, as the drawing
    // code expects.
    for (std::uint32_t column = 0; column < 40; ++column) {
        for (std::uint32_t row = 0; row < 40; ++row) {
            auto chip = data::build_ground_chip(*placement, column, row, (*base_mesh)->vertex_scale, &ground);
            if (!chip) return std::unexpected(std::move(chip.error()));
            // Every tile shares one model and differs in its height and colour overrides. A chip
            // that is not solid is still stored, marked as not present, so that the indexes keep
            // their meaning.
            scene.tiles.push_back({.colours = lathrim_field_chip_overrides(chip->heights, chip->colours),
                                   .column = column,
                                   .row = row,
                                   .position = lathrim_field_point(chip->centre_x, chip->centre_z),
                                   .model_object = (*base_mesh)->object,
                                   .present = static_cast<std::uint8_t>(chip->solid ? 1 : 0)});
        }
    }
    data::record_load_stage(profile, "base mesh");

    const auto& cover_names = directories.cover_mesh_names.lists[field_type];
    for (const data::FieldPlacementRecord& record : placement->records) {
        const auto* cover = std::get_if<data::FieldCoverRecord>(&record);
        if (cover == nullptr) continue;
        // The mesh index comes from the placement, so it is checked against this field type's name
        // list before use.
        if (cover->mesh_index >= cover_names.size())
            return std::unexpected(AssetError::not_found(
                fmt::format("Lathrim cover mesh {} for field type {}", cover->mesh_index, field_type)));
        const data::TableText& text = cover_names[cover->mesh_index];
        auto name = lathrim_field_name(text, "cover mesh");
        if (!name) return std::unexpected(std::move(name.error()));
        auto mesh = lathrim_field_mesh(fa, *records, text, *name);
        if (!mesh) return std::unexpected(std::move(mesh.error()));
        auto piece = data::build_cover_piece(*placement, cover->mesh_index, cover->x, cover->y, cover->quadrant,
                                             (*mesh)->vertex_scale, &ground);
        if (!piece) return std::unexpected(std::move(piece.error()));
        // The current size is the index the next piece will get, so this must run before the push
        // below.
        scene.cover_cells[field_clump_cell_key(cover->x, cover->y)].push_back(
            static_cast<std::uint32_t>(scene.covers.size()));
        scene.covers.push_back({.colours = lathrim_field_chip_overrides(piece->heights, piece->colours),
                                .column = cover->x,
                                .row = cover->y,
                                .position = lathrim_field_point(piece->centre_x, piece->centre_z),
                                .mesh_index = cover->mesh_index,
                                .quadrant = cover->quadrant,
                                .model_object = (*mesh)->object});
    }
    data::record_load_stage(profile, "cover mesh");

    // Field types without a lit list skip the step, and their clumps draw without colour
    // overrides.
    if (const auto names = data::lit_clump_names(directories, field_type)) {
        for (const data::TableText* text : *names) {
            auto name = lathrim_field_name(*text, "lit clump");
            if (!name) return std::unexpected(std::move(name.error()));
            const auto* members = lathrim_field_clump_members(fa, lathrim_field_bytes(*text));
            // A listed clump the archive does not hold is passed over, whereas a name that fails
            // the text check ends the build.
            if (members == nullptr) continue;
            auto lit = lathrim_field_light_clump(scene, *records, *members);
            if (!lit) return std::unexpected(std::move(lit.error()));
        }
    }
    data::record_load_stage(profile, "lit clump");

    for (std::size_t b = 0; b < background_row.names.size(); ++b) {
        // Depths rise by 10 from -100, so the third clump lies at -80 and a fifth at -60.
        auto clump = background_clump(bg, lathrim_field_bytes(background_row.names[b]),
                                      static_cast<std::int16_t>(static_cast<std::int32_t>(b) * 10 - 100));
        if (!clump) return std::unexpected(std::move(clump.error()));
        scene.background_clumps.push_back(std::move(*clump));
    }
    // Field type 6 alone has an aurora. Its depth of -80 equals that of the third background
    // clump, right after which it is pushed.
    if (field_type == 6) {
        if (background_index >= directories.type6_backgrounds.size())
            return std::unexpected(
                AssetError::not_found(fmt::format("Lathrim type-6 aurora for background {}", background_index)));
        auto aurora = background_clump(bg, lathrim_field_bytes(directories.type6_backgrounds[background_index]), -80);
        if (!aurora) return std::unexpected(std::move(aurora.error()));
        scene.aurora = std::move(*aurora);
    }

    // The row stores floats as raw 32-bit words, so they are reinterpreted and not converted.
    // Words 0 to 2 are the colour channels, followed by near, far and percentage.
    for (std::size_t k = 0; k < 3; ++k) scene.fog_channels[k] = std::bit_cast<float>(presentation_row.z[k]);
    scene.fog_near = std::bit_cast<float>(presentation_row.z[3]);
    scene.fog_far = std::bit_cast<float>(presentation_row.z[4]);
    scene.fog_percentage = std::bit_cast<float>(presentation_row.z[5]);
    scene.fog = lathrim_field_fog(scene.fog_channels, scene.fog_near, scene.fog_far, scene.fog_percentage);
    const NativeVec4 direction = data::field_light_direction(scene.distant_light);
    const data::NativeVec3 colour = data::unit_colour_by_reciprocal(scene.distant_light);
    const data::NativeVec3 ambient = data::unit_colour_by_division(scene.distant_light);
    // One directional entry stands for the distant light. Its colour and the ambient term come
    // from the same light but through different conversions, so the two are kept apart.
    scene.scene_light = {LightEntry{
        .direction = {data::host_single(direction[0]), data::host_single(direction[1]), data::host_single(direction[2])},
        .colour = {data::host_single(colour[0]), data::host_single(colour[1]), data::host_single(colour[2])},
        .intensity = 1.0f,
        .kind = 1,
        .priority = static_cast<std::int8_t>(-1)}};
    scene.ambient = {data::host_single(ambient[0]), data::host_single(ambient[1]), data::host_single(ambient[2])};

    auto clumps = build_field_clumps(fa, tables, placement->records, field_type);
    if (!clumps) return std::unexpected(std::move(clumps.error()));
    scene.clumps = std::move(*clumps);

    // Water is built for the first lake in clump order, at that clump's home position. A field
    // without a lake leaves the pond unset, and presenting skips it.
    const auto lake = std::find_if(scene.clumps.clumps.begin(), scene.clumps.clumps.end(),
                                   [](const FieldClump& c) { return c.kind == data::FieldObjectKind::Lake; });
    if (lake != scene.clumps.clumps.end()) {
        auto pond = build_field_pond_water(archive, lake->home);
        if (!pond) return std::unexpected(std::move(pond.error()));
        scene.pond = std::move(*pond);
    }

    auto collision = build_field_collision(placement, field_type);
    if (!collision) return std::unexpected(std::move(collision.error()));
    scene.collision = std::move(*collision);
    // Fills in the clumps' shapes now, so that collision works before the first frame is
    // presented; from then on lathrim_field_clumps replaces them.
    std::vector<CollisionShape> shapes;
    refresh_collision_shapes(scene.clumps, shapes);
    set_collision_shapes(scene.collision, std::move(shapes));
    return scene;
}

std::expected<FieldEntrances, AssetError> locate_field_entrances(const NormalFieldScene& scene) {
    return locate_field_entrances(scene.clumps, *scene.field_archive);
}

float field_tile_fade(NativeFloat distance) {
    float t = (9600.0f - data::host_single(distance)) / 2900.0f;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return (3.0f - (t + t)) * (t * t);
}

// Linear between the two distances: 6950 gives 250 / 500 = 0.5. Exactly 7200 gives 0 and still
// counts as visible, and exactly 6700 gives 1 through the division, so the pieces join without a
// jump.
std::optional<NativeFloat> field_cover_fade(NativeFloat distance) {
    if (data::native_less(LATHRIM_FIELD_COVER_FAR, distance)) return std::nullopt;
    if (data::native_less(distance, LATHRIM_FIELD_COVER_NEAR)) return data::NATIVE_ONE;
    return data::native_div(data::native_minus(LATHRIM_FIELD_COVER_FAR, distance), LATHRIM_FIELD_COVER_RAMP);
}

void present_field(NormalFieldScene& scene, desktop::Layers& layers, const Matrix4& view, const NativeVec4& camera,
                   bool step) {
    const desktop::Scissor scissor =
        desktop::scissor_clip_rect(draw::FULL_FRAME_SCISSOR, data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ZERO,
                                   data::NATIVE_ZERO);
    // The two full-screen quads go into layer 0 ahead of everything else this call pushes.
    for (draw::Prim& quad : quad_items_from_descriptors(FIELD_QUAD_DESCRIPTORS, scissor))
        desktop::push_layer_group(layers, 0, draw::Cmd{std::move(quad)});
    // lathrim_field_fog does not touch this flag, so a built scene relies on the default in
    // FieldFog being nonzero.
    if (scene.fog.enabled == 0) data::invariant_failure("Lathrim field presentation always installs depth fog");
    LathrimFieldDraw d{.layers = layers, .view = view, .fog = field_fog_shading(scene.fog)};
    if (scene.pond) present_field_pond_water(*scene.pond, layers, view, camera, step);

    lathrim_field_clumps(scene, d, camera);
    // Tiles and covers share this one cell, which keeps both windows centred on the same place.
    const std::array<std::int32_t, 2> cell = data::field_cell_of(camera[0], camera[1]);
    lathrim_field_tiles(scene, d, camera, cell);
    lathrim_field_covers(scene, d, camera, cell);
    // Of the calls in this function, this one and the pond receive `step`; clumps, tiles and
    // covers draw the state they find.
    lathrim_field_background(scene, d, camera, step);
}

}  // namespace ostwend::world
