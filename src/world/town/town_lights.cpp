/*
 * Turns scene data into what the towns light and draw: light rigs, lists of drawable objects,
 * single models and vertices as packed screen points. Names are first resolved to an object
 * number, which is then matched against clip channels, clumps or model records. A name the scene
 * lacks is an error for a rig or a model, but gives an empty list for a group. A model found here
 * can be handed with a transform and a view to the projection, which gives nothing when the model
 * is too far away. No state is kept between calls.
 */
#include "world/town/town_lights.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "data/native/host_single.hpp"
#include "data/scene/scene_lighting.hpp"
#include "data/scene/animation_lighting.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/tables/town_static_types.hpp"
#include "world/model/body.hpp"
#include "world/model/presentation.hpp"
#include "world/town/town_types.hpp"

namespace ostwend::world {

namespace {

// Times are counted in 256ths of a frame, so this samples the clip at frame 1, not at its start.
constexpr std::uint32_t TOWN_LIGHT_SAMPLE_TIME = 256;  // one frame in
constexpr std::uint16_t TOWN_LIGHT_DIRECTIONAL = 1;
constexpr std::uint16_t TOWN_DRAWABLE_HIDDEN_FLAG = 0x0008;
constexpr data::NativeFloat TOWN_POINT_SCALE{0x43800000u};   // 256.0
constexpr data::NativeFloat TOWN_WINDOW_X{0x44E00000u};      // 1792.0, the GS drawing window's left edge
constexpr data::NativeFloat TOWN_WINDOW_Y{0x44E40000u};      // 1824.0
constexpr data::NativeFloat TOWN_SCREEN_WIDTH{0x44000000u};  // 512.0
constexpr data::NativeFloat TOWN_SCREEN_HEIGHT{0x43E00000u}; // 448.0

// The model scale divided by 4096 by lowering the exponent; too small an exponent leaves a signed zero.
data::NativeFloat town_lights_unit_scale(data::NativeFloat scale) {
    // Taking 12 from an exponent of 12 or less would leave zero or borrow from the sign bit, so
    // such scales become zero with their sign kept. Otherwise 1.0, 0x3F800000, becomes 0x39800000,
    // which is 1/4096.
    if (data::native_exponent(scale) < 13) return {scale.bits & data::NATIVE_SIGN_BIT};
    return {scale.bits - (12u << 23)};
}

// Fixed point with 8 fraction bits: 0.5 gives 128 and 1.0 gives 256. Points left of or above the
// window clamp to 0, and the upper clamp keeps the result within the 16 bits it is packed into.
std::uint32_t town_lights_screen_unit(data::NativeFloat value) {
    const std::int32_t n = data::native_f32_to_i32(data::native_mul(value, TOWN_POINT_SCALE));
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(n, 0, 0xFFFF));
}

}  // namespace

std::expected<LightRig, data::AssetError> build_light_rig(const data::SceneResource& scene, std::uint64_t index,
                                                          std::span<const data::StaticLight> names) {
    // Checked first, because the clip's record offset is read by this index just below.
    if (index >= scene.clips.size())
        return std::unexpected(data::AssetError::format("light animation index outside scene"));
    auto lighting = data::decode_lighting_animation(scene.index, scene.clips[index].record_offset);
    if (!lighting) return std::unexpected(std::move(lighting.error()));
    LightRig rig;
    for (const data::StaticLight& light : names) {
        const auto object = scene_object_index(scene, light.name);
        // A name the scene does not know fails the whole rig, unlike a known light without a
        // channel, which is only skipped. The rig can therefore be shorter than names, and an
        // entry's place in it need not match the name's place.
        if (!object) return std::unexpected(data::AssetError::not_found(light.name));
        const auto channel = std::find_if(lighting->lights.begin(), lighting->lights.end(),
                                          [&](const data::LightChannel& c) { return c.object == *object; });
        if (channel == lighting->lights.end()) continue;  // a light the clip does not animate
        const data::LightSample s = data::sample_light_channel(*channel, TOWN_LIGHT_SAMPLE_TIME);
        LightEntry entry;
        // Extras are the distance fade (start, range) then the radial fade (start, range).
        entry.range_start = data::host_single(s.extras[0]);
        entry.range = data::host_single(s.extras[1]);
        entry.radial_start = data::host_single(s.extras[2]);
        entry.radial_range = data::host_single(s.extras[3]);
        for (std::size_t c = 0; c < 3; ++c) {
            entry.position[c] = data::host_single(s.matrix[3][c]);
            // The light shines along the negated third row of its matrix.
            entry.direction[c] = data::host_single(data::native_negate(s.matrix[2][c]));
            entry.colour[c] = data::host_single(s.colour[c]);
        }
        entry.intensity = data::host_single(s.intensity);
        entry.kind = static_cast<std::int16_t>(s.light_type);
        // Directional lights get -1 and other kinds 0, so the two can be told apart by priority as
        // well as by kind.
        entry.priority = s.light_type == TOWN_LIGHT_DIRECTIONAL ? std::int8_t{-1} : std::int8_t{0};
        rig.lights.push_back(entry);
    }
    // Without an ambient track the rig keeps the ambient it was constructed with.
    if (lighting->ambient)
        for (std::size_t c = 0; c < 3; ++c) rig.ambient[c] = data::host_single((*lighting->ambient)[c]);
    return rig;
}

// Height is ignored and the difference is not folded over the plane's seam: x 23000 and x -23000
// count as 46000 apart.
data::NativeFloat town_planar_distance(std::uint8_t sqrt_mode, const data::NativeVec4& viewer, data::NativeFloat x,
                                       data::NativeFloat y) {
    const data::NativeFloat dx = data::native_minus(viewer[0], x);
    const data::NativeFloat dy = data::native_minus(viewer[1], y);
    const data::NativeFloat sum = data::native_plus(data::native_mul(dx, dx), data::native_mul(dy, dy));
    if (sqrt_mode > 1) return data::native_sqrt(sum);
    return data::native_word(std::sqrt(data::host_single(sum)));
}

std::optional<std::vector<std::uint32_t>> project_points_in_range(std::uint8_t sqrt_mode, const ProjectedModel& model,
                                                                  const data::NativeMat4& transform,
                                                                  const data::NativeVec4& model_position,
                                                                  const data::NativeVec4& viewer,
                                                                  data::NativeFloat draw_distance,
                                                                  const TownView& view) {
    const data::NativeFloat d = town_planar_distance(sqrt_mode, viewer, model_position[0], model_position[1]);
    // A model exactly at the draw distance is still projected. The limit is the argument, not the
    // draw_distance stored in the model.
    if (data::native_less(draw_distance, d)) return std::nullopt;
    const data::NativeFloat s = town_lights_unit_scale(model.group.vertex_scale);
    // No meshes gives no value, while meshes without vertices give an empty list; callers can tell
    // the two apart.
    if (model.group.meshes.empty()) return std::nullopt;
    std::vector<std::uint32_t> points;
    for (const data::ModelMesh& mesh : model.group.meshes)
        for (const auto& v : mesh.positions) {
            const data::NativeVec4 local{data::native_mul(data::native_i32_to_f32(v[0]), s),
                                         data::native_mul(data::native_i32_to_f32(v[1]), s),
                                         data::native_mul(data::native_i32_to_f32(v[2]), s), data::NATIVE_ONE};
            const auto gs = project_point_gs(view.projection, data::native_vec4_mul_mat4(transform, local));
            // Dividing by 16 drops the part below a pixel before the window's edge is taken off.
            const data::NativeFloat sx = data::native_i32_to_f32(gs[0] / 16);
            const data::NativeFloat sy = data::native_i32_to_f32(gs[1] / 16);
            const data::NativeFloat u = data::native_div(data::native_minus(sx, TOWN_WINDOW_X), TOWN_SCREEN_WIDTH);
            const data::NativeFloat w = data::native_div(data::native_minus(sy, TOWN_WINDOW_Y), TOWN_SCREEN_HEIGHT);
            // x goes in the low half and y in the high half. A vertex at GS 32768 in both axes is
            // at pixel 2048, thus 256 / 512 and 224 / 448, both 0.5, and packs to 0x00800080.
            points.push_back(town_lights_screen_unit(u) | town_lights_screen_unit(w) << 16);
        }
    return points;
}

// Drops ids with no model link as well as those whose link has the hidden flag; the others keep
// their order.
void retain_drawable_objects(std::vector<std::uint32_t>& ids, const data::SceneResource& scene) {
    std::erase_if(ids, [&](std::uint32_t id) {
        const auto link = scene.model_links.find(id);
        return link == scene.model_links.end() || (link->second.flags & TOWN_DRAWABLE_HIDDEN_FLAG) != 0;
    });
}

// Goes from the name to its clump, from the clump to its members, and then collects the models
// those members own. An unknown name, a name without a clump and a clump with nothing drawable all
// give an empty list.
std::vector<std::uint32_t> objects_under_name(const data::SceneResource& scene, std::string_view name) {
    const auto group = scene_object_index(scene, name);
    if (!group) return {};
    const auto record = std::find_if(scene.metadata.clumps.begin(), scene.metadata.clumps.end(),
                                     [&](const auto& c) { return c.first == *group; });
    if (record == scene.metadata.clumps.end()) return {};
    const std::vector<std::uint32_t>& members = record->second;
    std::vector<std::uint32_t> ids;
    for (const auto& [model, owner] : scene.metadata.model_owners)
        if (std::find(members.begin(), members.end(), owner) != members.end()) ids.push_back(model);
    // Filtering before the sort leaves fewer ids to order; the result is the same either way.
    retain_drawable_objects(ids, scene);
    std::sort(ids.begin(), ids.end());  // the map's order is no draw order
    return ids;
}

std::expected<ProjectedModel, data::AssetError> find_scene_model(const data::SceneResource& scene,
                                                                 std::string_view name, float draw_distance) {
    const auto object = scene_object_index(scene, name);
    if (!object) return std::unexpected(data::AssetError::not_found(std::string{name}));
    auto records = data::traverse_scene_records(scene.index);
    if (!records) return std::unexpected(std::move(records.error()));
    // The first record for the object wins. It is moved out, which is allowed because the records
    // belong to this call and are dropped on return.
    for (data::WbxModel& group : *records)
        if (group.object == *object)
            return ProjectedModel{.group = std::move(group), .projection = std::nullopt, .draw_distance = draw_distance};
    // The name exists in the scene but no model record belongs to it; callers get the same kind of
    // error as for an unknown name.
    return std::unexpected(data::AssetError::not_found(std::string{name}));
}

}  // namespace ostwend::world
