/*
 * Draws the objects of a posed scene clip and works out texture offsets from a phase word. Both
 * present functions go through one routine, which poses the clip, adds any extra objects, settles
 * the texture offsets and switches once, then pushes one clump draw per linked object in ascending
 * id order. The projected variant also hands that routine a record of screen points, which reaches
 * just the draws whose clump id matches the model's. The two offset functions stand apart from the
 * posing: their maps can be passed in through SceneClipDraw to replace the clip's own offsets.
 * Nothing is kept between calls.
 */
#include "world/town/town_posing.hpp"

#include <algorithm>
#include <utility>

#include "data/core/invariant.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/clump_switches.hpp"
#include "world/model/pose.hpp"
#include "world/town/town_lights.hpp"

namespace ostwend::world {

namespace {

constexpr std::uint16_t TOWN_POSING_LIT_FLAG = 0x0001;
constexpr std::uint16_t TOWN_POSING_SCREEN_WIDTH = 512;
constexpr std::uint16_t TOWN_POSING_SCREEN_HEIGHT = 448;

// Ties a vertex record to a clump id, not to an object id, since an object may be drawn with
// another object's clump.
struct TownPosingAttachment {
    std::uint32_t clump_id = 0;
    std::shared_ptr<const draw::VertexOverrides> record;
};

void town_posing_draw(desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                      const data::SceneResource& scene, const ObjectPairMap& pairs, const ClipCursor& cursor,
                      const Matrix4& root, const SceneClipDraw& draw, const TownPosingAttachment* attachment) {
    // Must stay ahead of the switch lookup below, which indexes scene.clips with cursor.clip and
    // has no check of its own.
    if (cursor.clip >= scene.clips.size()) data::invariant_failure("town scene clip index out of range");
    ObjectTransformMap posed = index_pose_objects(evaluate_clip_pose(cursor, scene, root));
    if (!draw.extra_objects.empty())
        posed = pose_objects_into_map(cursor, scene, root, draw.extra_objects, std::move(posed));
    // Any supplied map, even an empty one, turns the clip's own offsets off. The local map has to
    // live to the end of the loop because offsets may point at it.
    const UvOffsetMap own = draw.texture_offsets == nullptr ? evaluate_clip_uv_animations(cursor, scene) : UvOffsetMap{};
    const UvOffsetMap* offsets = draw.texture_offsets == nullptr ? &own : draw.texture_offsets;
    // The division drops the low eight bits of sample_frame: 640 / 256 gives 2, so switches change
    // on whole frames.
    const std::vector<ClumpSwitch> switches =
        own_keyed_states(data::collect_keyed_states_at(scene.clips[cursor.clip].morphs, cursor.sample_frame / 256u));

    // Object-id order, never the map's order.
    std::vector<std::pair<std::uint32_t, Matrix4>> ordered(posed.begin(), posed.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [object, world] : ordered) {
        const auto model = scene.metadata.models.find(object);
        // An object with no entry in the models table uses its own id as the clump id. If that
        // clump has no model link either, the object is skipped although it was posed.
        const std::uint32_t clump = model == scene.metadata.models.end() ? object : model->second;
        const auto link = scene.model_links.find(clump);
        if (link == scene.model_links.end()) continue;
        ClumpDraw clump_draw{.world = world,
                             .objects = {},
                             .scene = &scene,
                             .texture_overrides = offsets,
                             .lights = std::nullopt,
                             .extra_bound_clumps = collect_switched_clumps(switches, pairs, clump),
                             .palette_bindings = {draw.palette_bindings.begin(), draw.palette_bindings.end()},
                             .clump_id = clump,
                             .opacity = draw.opacity};
        // The light set is asked for separately at each lit clump's world matrix. Unlit clumps
        // keep nullopt even when a provider is given.
        if (draw.lights != nullptr && (link->second.flags & TOWN_POSING_LIT_FLAG) != 0)
            clump_draw.lights = (*draw.lights)(world);
        std::shared_ptr<const draw::VertexOverrides> record;
        // Objects that share this clump all receive the same record, by shared ownership rather
        // than by copy.
        if (attachment != nullptr && attachment->clump_id == clump) record = attachment->record;
        push_clump_draw(layers, layer, view, std::move(clump_draw), std::move(record), draw.shading, {}, false, 0,
                        CLUMP_FAR, 1);
    }
}

}  // namespace

void present_scene_clip(desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                        const data::SceneResource& scene, const ObjectPairMap& pairs, const ClipCursor& cursor,
                        const Matrix4& root, const SceneClipDraw& draw) {
    town_posing_draw(layers, layer, view, scene, pairs, cursor, root, draw, nullptr);
}

std::shared_ptr<const draw::VertexOverrides> make_screen_point_record(const ProjectedModel& model) {
    auto record = std::make_shared<draw::VertexOverrides>();
    record->texture = draw::FrameRegionTexture{.x = 0, .y = 0, .width = TOWN_POSING_SCREEN_WIDTH,
                                               .height = TOWN_POSING_SCREEN_HEIGHT};
    record->frame_capture = true;
    // A model that was never projected still yields a record with the frame region and capture
    // flag set, only without points.
    if (model.projection) {
        record->packed_uvs.reserve(model.projection->size());
        for (std::size_t i = 0; i < model.projection->size(); ++i)
            record->packed_uvs.push_back(
                {.object = 0, .vertex = static_cast<std::uint32_t>(i), .packed = (*model.projection)[i]});
    }
    return record;
}

void present_scene_clip_projected(desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                                  const data::SceneResource& scene, const ObjectPairMap& pairs,
                                  const ClipCursor& cursor, const Matrix4& root, const ProjectedModel& model) {
    // The default SceneClipDraw leaves texture_offsets null, which is what selects the clip's own
    // offsets.
    const TownPosingAttachment attachment{.clump_id = model.group.object, .record = make_screen_point_record(model)};
    town_posing_draw(layers, layer, view, scene, pairs, cursor, root, SceneClipDraw{}, &attachment);
}

UvOffsetMap phase_uv_offsets(const data::SceneResource& scene, std::uint32_t layer, std::uint16_t phase) {
    UvOffsetMap out;
    for (const auto& [key, base] : scene.uv_bases) {
        if (layer == 1) {
            // The low byte holds U. The cast wraps the difference to 16 bits, so a phase behind
            // the base still works: 0x0010 - 0x0020 becomes 0xFFF0 and gives 0xFF.
            out[key] = static_cast<std::uint16_t>((static_cast<std::uint16_t>(phase - base.u) >> 4) & 0xFFu);
        } else {
            // The high byte holds V, in the same sixteenth steps as U: a difference of 0x0123
            // becomes 0x1230 and, masked, 0x1200.
            out[key] = static_cast<std::uint16_t>((static_cast<std::uint16_t>(phase - base.v) * 16u) & 0xFF00u);
        }
    }
    return out;
}

UvOffsetMap named_uv_offsets(const data::SceneResource& scene, std::string_view first, std::string_view second,
                             std::uint16_t phase) {
    UvOffsetMap out;
    // Gives nothing for a name the scene lacks or an object without a base, so such a material
    // gets no entry.
    const auto base_of = [&](std::string_view name) -> std::optional<std::pair<std::uint32_t, data::UvBase>> {
        const auto object = scene_object_index(scene, name);
        if (!object) return std::nullopt;
        const auto found = scene.uv_bases.find(*object);
        if (found == scene.uv_bases.end()) return std::nullopt;
        return std::pair{*object, found->second};
    };
    if (const auto entry = base_of(first))
        out[entry->first] = static_cast<std::uint16_t>((static_cast<std::uint16_t>(phase - entry->second.u) >> 4) & 0xFFu);
    // If both names resolve to the same object, this entry overwrites the first.
    if (const auto entry = base_of(second)) {
        const std::uint32_t u = (static_cast<std::uint16_t>(phase - entry->second.u) >> 4) & 0xFFu;
        const std::uint32_t v = static_cast<std::uint16_t>(phase - entry->second.v) >> 4;
        // The cast cuts V to eight bits: V 0x145 and U 0x12 combine to 0x14512 and are stored as
        // 0x4512.
        out[entry->first] = static_cast<std::uint16_t>(v << 8 | u);
    }
    return out;
}

}  // namespace ostwend::world
