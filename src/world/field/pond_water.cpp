/*
 * Builds an animated pond surface from a scene, steps it, and draws it as three passes over the
 * same model. A PondWater holds the scene, one clip cursor per pass, the morph records and a
 * scroll phase; building checks what the drawing later takes for granted. The phase becomes a
 * texture offset that differs by pass and by room or field water. One pass also replaces its
 * texture coordinates with the projected screen position of each vertex, so that it samples a copy
 * of the frame.
 */
#include "world/field/pond_water.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/core/invariant.hpp"
#include "data/field/field_torus.hpp"
#include "data/native/host_single.hpp"
#include "data/native/saturating_cast.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/morph_targets.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"
#include "world/field/field_clumps.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/clump_switches.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"

namespace ostwend::world {

namespace {

constexpr std::string_view POND_FIELD_SCENE = "field_eff";
constexpr std::string_view POND_FIELD_CLIP = "ANM_sfwat1_1a";
constexpr std::string_view POND_FIELD_OBJECT = "OBJ_water00";
// At 0.005 a step the phase takes about 200 steps to run from 0 to 1, and the scale of 4096 turns
// it into the integer scroll value.
constexpr data::NativeFloat POND_PHASE_STEP{0x3BA3D70Au};  // 0.005
constexpr data::NativeFloat POND_SCROLL_SCALE{0x45800000u};  // 4096.0
// The biased exponent of 1.0 in single precision; a positive number with at least this exponent is
// 1.0 or more.
constexpr std::uint32_t POND_EXPONENT_OF_ONE = 127;
constexpr std::int16_t POND_SCREEN_LAYER_DEPTH = 30;
constexpr std::uint16_t POND_FRAME_COPY_SIZE = 128;

// Times count in 256ths of a frame, as the division of reached by 256 in the draw shows, so a step
// of 256 is one whole frame.
PondCursor pond_cursor_at_start(std::uint64_t clip) { return {.clip = clip, .frame = 0, .reached = 0, .step = 256}; }

ClipCursor pond_pose_cursor(const PondCursor& c) {
    return {.clip = c.clip, .frame = c.frame, .sample_frame = c.frame, .step = c.step};
}

// The clip index is checked before it is used. The end-of-clip result of advance_field_clip is not
// needed here and is dropped.
void pond_step_cursors(PondWater& water) {
    const auto& clips = water.resource->clips;
    for (PondCursor& c : water.cursors) {
        if (c.clip >= clips.size()) data::invariant_failure("pond water clip outside its scene's clips");
        advance_field_clip(c.frame, c.reached, c.step, clips[c.clip]);
    }
}

// Field water wraps once the phase is above 1.0, room water as soon as it reaches 1.0, so they
// differ when it lands on 1.0 exactly. The wrap goes back to 0 and drops any excess.
void pond_step_phase(PondWater& water) {
    water.phase = data::native_plus(water.phase, POND_PHASE_STEP);
    const bool wrap = water.room_water == 0
                          ? data::native_less(data::NATIVE_ONE, water.phase)
                          : data::native_sign(water.phase) == 0 && data::native_exponent(water.phase) >= POND_EXPONENT_OF_ONE;
    if (wrap) water.phase = data::NATIVE_ZERO;
}

// Bits 4..11 of the 16-bit difference.
std::uint16_t pond_scroll_byte(std::int32_t t, std::uint16_t base) {
    // The difference wraps at 16 bits, so t 0 with base 16 gives 0xFFF0 and then 0xFF. With base
    // 0, t 2048 gives 128 and t 4096 gives 0 again, so the wrap of the phase shows no jump.
    return static_cast<std::uint16_t>((static_cast<std::uint16_t>(static_cast<std::uint32_t>(t) - base) >> 4) & 0xFFu);
}

// Packs the scroll with u in the low byte and v in the high byte. At t 2048 with both bases 0,
// pass 0 gets 0x0080 and pass 2 gets 0x8080 for a field or 0x8000 for a room. Room water keeps u
// still in passes 1 and 2.
std::uint16_t pond_layer_offset(std::size_t layer, bool room, std::int32_t t, const data::UvBase& base) {
    const std::uint16_t u = pond_scroll_byte(t, base.u);
    switch (layer) {
        case 0: return u;
        case 1: return room ? 0 : u;
        default: return static_cast<std::uint16_t>((room ? 0 : u) | pond_scroll_byte(t, base.v) << 8);
    }
}

// Fixed point with 256 as 1.0: 0.5 gives 128. The negated test sends NaN to 0 along with zero and
// negative values, and anything above 1.0 stops at 256.
std::uint32_t pond_coordinate_word(float value) {
    if (!(value > 0.0f)) return 0;
    if (value > 1.0f) return 256;
    return static_cast<std::uint32_t>(std::clamp(data::saturating_cast<std::int32_t>(value * 256.0f), 0, 65535));
}

std::string pond_text(std::string_view a, std::string_view b) { return std::string{a} + std::string{b}; }

}  // namespace

// Finds the clip and the water object, checks that the object can be drawn and scrolled, gathers
// the morph records it needs, and only then fills the result. An error therefore never leaves a
// partly built pond.
std::expected<PondWater, data::AssetError> build_pond_water(SharedScene resource, const Matrix4& placement,
                                                            std::string_view clip_name, std::string_view object_name,
                                                            std::uint8_t room_water) {
    const data::SceneResource& scene = *resource;
    const std::optional<std::uint32_t> clip = data::scene_animation_index(scene, clip_name);
    if (!clip) return std::unexpected(data::AssetError::not_found(std::string{clip_name}));
    const std::optional<std::uint32_t> object = scene_object_index(scene, object_name);
    if (!object) return std::unexpected(data::AssetError::not_found(std::string{object_name}));

    // The clip is posed at its start only to learn whether it places the water object, so the
    // identity matrix will do and the resulting transforms are not used.
    const std::vector<PosedObject> posed =
        evaluate_clip_pose(pond_pose_cursor(pond_cursor_at_start(*clip)), scene, IDENTITY_MATRIX);
    const auto instance = std::find_if(posed.begin(), posed.end(),
                                       [&](const PosedObject& p) { return p.object_id == *object; });
    if (instance == posed.end())
        return std::unexpected(data::AssetError::not_found(pond_text(clip_name, " water instance")));
    const data::SceneObjectModel model = data::scene_object_model(scene, instance->object_id);
    if (model.link == nullptr) return std::unexpected(data::AssetError::not_found(pond_text(object_name, " model")));
    // A model whose first mesh names no material, or whose material has no scroll bases, cannot scroll.
    const auto& materials = model.link->materials;
    // present_pond_water looks up this material's scroll bases and treats a missing entry as a
    // broken invariant, so the case has to be turned away here.
    if (materials.empty() || materials[0].binding != 1 || !scene.uv_bases.contains(materials[0].material))
        return std::unexpected(data::AssetError::not_found(pond_text(clip_name, " water material")));

    auto pairs = data::read_object_pair_map(scene.index);
    if (!pairs) return std::unexpected(std::move(pairs.error()));

    // Collects the water model and the targets its morph channels weight in this clip. Channels
    // that map to another model are skipped, and the set drops targets named by several keys.
    std::set<std::uint32_t> ids{model.id};
    for (const data::MorphChannel& channel : scene.clips[*clip].morphs) {
        const auto target = pairs->find(channel.object);
        if (target == pairs->end() || target->second != model.id) continue;
        for (const data::MorphKey& key : channel.keys)
            for (const data::MorphWeight& weight : key.weights) ids.insert(weight.target);
    }
    auto records = data::traverse_scene_records(scene.index);
    if (!records) return std::unexpected(std::move(records.error()));
    // Keeps only the wanted records, moved out of the traversal. Where two share an object number,
    // the later one replaces the earlier.
    std::unordered_map<std::uint32_t, data::WbxModel> targets;
    for (data::WbxModel& record : *records)
        if (ids.contains(record.object)) targets.insert_or_assign(record.object, std::move(record));
    // The screen coordinates read the water model's own first mesh.
    const auto own = targets.find(model.id);
    // The draw reads the first mesh of this record without a fallback. A missing target record, in
    // contrast, is no error here: the draw hands it to the blend as null.
    if (own == targets.end() || own->second.meshes.empty())
        return std::unexpected(data::AssetError::not_found(pond_text(object_name, " model")));

    PondWater water;
    water.morph_targets = std::move(targets);
    water.object_targets = std::move(*pairs);
    // The placement is split: its last row becomes the position, and the other three rows stay as
    // the orientation with a last row of 0, 0, 0, 1. The draw can then put the pond at a different
    // position without moving it twice.
    water.position = {data::native_word(placement[12]), data::native_word(placement[13]),
                      data::native_word(placement[14]), data::native_word(placement[15])};
    for (std::size_t i = 0; i < 12; ++i) water.orientation[i] = placement[i];
    water.orientation[12] = 0.0f;
    water.orientation[13] = 0.0f;
    water.orientation[14] = 0.0f;
    water.orientation[15] = 1.0f;
    // Moving the shared pointer does not move the scene, and the pond now keeps it alive, so the
    // material reference taken earlier can still be read below.
    water.resource = std::move(resource);
    water.cursors.fill(pond_cursor_at_start(*clip));
    water.material = materials[0].material;
    // The object number picks out the posed instance while drawing; the model number finds its
    // record among the morph targets.
    water.water_object = *object;
    water.water_model = model.id;
    water.phase = data::NATIVE_ZERO;
    water.room_water = room_water;
    return water;
}

std::expected<PondWater, data::AssetError> build_field_pond_water(const data::Archive& archive,
                                                                  const data::NativeVec4& position) {
    auto loaded = data::load_scene_resource(archive, POND_FIELD_SCENE);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    // A field pond is only moved, never turned, and is built as field water with room_water 0.
    const Matrix4 placement = host_translation(data::host_single(position[0]), data::host_single(position[1]),
                                               data::host_single(position[2]));
    return build_pond_water(std::move(scene), placement, POND_FIELD_CLIP, POND_FIELD_OBJECT, 0);
}

// Steps both the clips and the phase. present_field_pond_water does the same work when told to
// advance, so using both for one tick would step the pond twice.
void advance_pond_water(PondWater& water) {
    pond_step_cursors(water);
    pond_step_phase(water);
}

// Projects each vertex and uses its place on the screen as its texture coordinate into the frame
// copy. Output entries follow the order of the input vertices, and each vertex is given in packed
// and in float form.
std::shared_ptr<const draw::VertexOverrides> pond_screen_coordinates(
    const data::WbxModel& record, std::span<const std::array<std::int16_t, 3>> vertices, const Matrix4& posed,
    const Matrix4& view) {
    auto out = std::make_shared<draw::VertexOverrides>();
    out->texture = draw::FrameScaledTexture{.width = POND_FRAME_COPY_SIZE, .height = POND_FRAME_COPY_SIZE};
    out->frame_capture = true;
    out->packed_uvs.reserve(vertices.size());
    out->float_uvs.reserve(vertices.size());
    // The factor is 1/4096, so a stored 2048 in a model with vertex scale 2 comes out as 1.0.
    const float scale = data::host_single(record.vertex_scale) * 0.000244140625f;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const std::array<float, 3> local{static_cast<float>(vertices[i][0]) * scale,
                                         static_cast<float>(vertices[i][1]) * scale,
                                         static_cast<float>(vertices[i][2]) * scale};
        const std::array<float, 4> p = host_vector_mul(host_point_mul(local, posed), view);
        // Adding the offset before truncating makes the result round down for negative positions
        // too, as long as the sum stays positive: -3.5 becomes 1788.5, then 1788, then -4, where
        // plain truncation would give -3.
        const float sx = std::trunc(p[0] / p[3] + 1792.0f) - 1792.0f;
        const float sy = std::trunc(p[1] / p[3] + 1824.0f) - 1824.0f;
        // 512 units across and 448 down make 1.0, cut to steps of 1/256. An sx of 101 gives 50.5,
        // cut to 50, so s is 50/256.
        const float s = std::trunc(sx * 0.001953125f * 256.0f) / 256.0f;
        const float t = std::trunc(sy / 448.0f * 256.0f) / 256.0f;
        const auto vertex = static_cast<std::uint32_t>(i);
        // t goes in the upper half and s in the lower: s 0.5 and t 0.25 pack to 0x00400080. The
        // packed form is limited to 0..1, while the float form keeps values outside it.
        out->packed_uvs.push_back(
            {.object = 0, .vertex = vertex, .packed = pond_coordinate_word(t) * 65536u + pond_coordinate_word(s)});
        out->float_uvs.push_back({.object = 0, .vertex = vertex, .u = s, .v = t});
    }
    return out;
}

// Draws without changing the pond. The position comes from the caller, not from water.position, so
// that a wrapped position can be shown.
void present_pond_water(const PondWater& water, desktop::Layers& layers, const Matrix4& view,
                        const data::NativeVec4& position) {
    const data::SceneResource& scene = *water.resource;
    const std::int32_t t = data::native_f32_to_i32(data::native_mul(water.phase, POND_SCROLL_SCALE));
    const auto base = scene.uv_bases.find(water.material);
    if (base == scene.uv_bases.end()) data::invariant_failure("no entry found for key");
    // Orientation first, then translation; the other way round would swing the pond about the
    // origin.
    const Matrix4 model_matrix = host_mat4_mul(
        water.orientation, host_translation(data::host_single(position[0]), data::host_single(position[1]),
                                            data::host_single(position[2])));
    const bool room = water.room_water != 0;

    // Passes 0 and 2 go out first at depth 0, and pass 1, the one with screen coordinates, goes
    // last at its own depth of 30.
    for (const std::size_t layer : {std::size_t{0}, std::size_t{2}, std::size_t{1}}) {
        const PondCursor& cursor = water.cursors[layer];
        if (cursor.clip >= scene.clips.size()) data::invariant_failure("pond water clip outside its scene's clips");
        const ClipCursor at = pond_pose_cursor(cursor);
        UvOffsetMap offsets = evaluate_clip_uv_animations(at, scene);
        // Must follow the evaluation of the clip's own texture animation, so that the scroll
        // replaces whatever the clip gave for the water material while other materials keep
        // theirs.
        offsets.insert_or_assign(water.material, pond_layer_offset(layer, room, t, base->second));
        // The switches are taken at the whole frame of the reached time, whereas the pose uses the
        // cursor's current frame.
        const std::vector<ClumpSwitch> switches =
            own_keyed_states(data::collect_keyed_states_at(scene.clips[cursor.clip].morphs, cursor.reached / 256u));
        const std::int16_t depth = layer == 1 ? POND_SCREEN_LAYER_DEPTH : 0;

        // Everything the clip poses is drawn in each pass, not just the water; objects without a
        // model are skipped.
        for (const PosedObject& posed : evaluate_clip_pose(at, scene, model_matrix)) {
            const data::SceneObjectModel model = data::scene_object_model(scene, posed.object_id);
            if (model.link == nullptr) continue;
            std::vector<draw::WordPair> weights = collect_switched_clumps(switches, water.object_targets, model.id);
            std::shared_ptr<const draw::VertexOverrides> coordinates;
            // Only the water object in pass 1 gets screen coordinates. They must come from the
            // blended vertices, or the texture would not follow the moving surface.
            if (layer == 1 && posed.object_id == water.water_object) {
                const auto record = water.morph_targets.find(water.water_model);
                if (record == water.morph_targets.end() || record->second.meshes.empty())
                    data::invariant_failure("no entry found for key");
                // A weight whose target has no record leaves the base vertices, as any failed blend does.
                std::vector<data::MorphPair> pairs;
                pairs.reserve(weights.size());
                for (const draw::WordPair& w : weights) {
                    const auto target = water.morph_targets.find(w[0]);
                    // The first word of a pair names the target and the second holds the bits of
                    // its weight.
                    pairs.push_back({target == water.morph_targets.end() ? nullptr : &target->second,
                                     data::NativeFloat{w[1]}});
                }
                const auto blended = data::blend_morph_target(record->second, 0, pairs);
                coordinates = pond_screen_coordinates(
                    record->second, blended ? std::span{*blended} : std::span{record->second.meshes[0].positions},
                    posed.world, view);
            }
            // The weights are moved in here, after the blend has read them. The draw points at
            // offsets, which lasts only until this pass ends.
            ClumpDraw draw{.world = posed.world,
                           .objects = {},
                           .scene = &scene,
                           .texture_overrides = &offsets,
                           .lights = std::nullopt,
                           .extra_bound_clumps = std::move(weights),
                           .palette_bindings = {},
                           .clump_id = model.id,
                           .opacity = 1.0f};
            push_clump_draw(layers, depth, view, std::move(draw), std::move(coordinates), ClumpShading{}, {}, false, 0,
                            CLUMP_FAR, 1);
        }
    }
}

void present_field_pond_water(PondWater& water, desktop::Layers& layers, const Matrix4& view,
                              const data::NativeVec4& reference, bool advance) {
    // The cursors step before the draw and the phase after it, so a frame shows the new pose with
    // the scroll of the step before. Without advance the same state is drawn again.
    if (advance) pond_step_cursors(water);
    // Wraps the offset from the reference and turns it back into a position, so a pond across the
    // seam of the field ring appears beside the viewer. The stored position is not changed.
    const data::NativeVec4 shown = data::wrap_field_position(data::wrap_field_delta(water.position, reference), reference);
    present_pond_water(water, layers, view, shown);
    if (advance) pond_step_phase(water);
}

}  // namespace ostwend::world
