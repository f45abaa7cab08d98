/*
 * Builds a dungeon room as a tree of nodes, steps its clips and turns it into draws.
 * build_room_scene makes the root through build_room_node, then hangs doors, lighting, wall
 * children and an optional backdrop on it; the first failing step ends the build with its error.
 * From then on the cursor in a node is its only clock: advance_room_clips moves it through the
 * whole tree, and present_room_node reads it without changing it. Lighting and fog are resolved on
 * the way down, so a node without its own takes what its parent was drawn with.
 */
#include "world/dungeon/room_scene.hpp"

#include <fmt/format.h>

#include <utility>

#include "data/core/invariant.hpp"
#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/dungeon/walls.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/dungeon/room_door_actors.hpp"
#include "world/field/field_clumps.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/clump_switches.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_lights.hpp"

namespace ostwend::world {

namespace {

constexpr std::string_view ROOM_FOUNTAIN_OBJECT = "OBJ_0paf0_";
constexpr std::string_view ROOM_WATER_CLIP = "ANM_sd4af0_a";
constexpr std::string_view ROOM_WATER_OBJECT = "OBJ_f_8s40_";

// The pose time and the sample time are both `frame`. `reached` has no place in the result, so
// whoever draws must pass it on separately.
ClipCursor room_pose_cursor(const RoomCursor& c) {
    return {.clip = c.clip, .frame = c.frame, .sample_frame = c.frame, .step = c.step};
}

bool room_has_fountain(std::string_view resource_name) { return resource_name == "sd4" || resource_name == "sd9"; }

// A clip index outside the scene is a broken invariant and not an input error, because
// build_room_node takes the index from a lookup in this same scene.
const data::AnimationClip& room_clip(const RoomNode& node) {
    const auto& clips = node.resource->clips;
    if (node.cursor.clip >= clips.size()) data::invariant_failure("room clip outside its scene's clips");
    return clips[node.cursor.clip];
}

}  // namespace

std::expected<RoomNode, data::AssetError> build_room_node(SceneResourceCache& cache, std::string_view resource_name,
                                                          std::string_view clump_name, const data::NativeVec4& position,
                                                          const data::NativeVec3& angles) {
    auto resource = cached_scene_resource(cache, resource_name);
    if (!resource) return std::unexpected(std::move(resource.error()));
    // This reference points into what `resource` holds, so `resource` is moved into the node only
    // after the last use of `scene`.
    const data::SceneResource& scene = **resource;
    const auto clip = data::scene_animation_index(scene, clump_name);
    if (!clip)
        return std::unexpected(data::AssetError::format(fmt::format("missing Lathrim {}:{}", resource_name, clump_name)));
    auto targets = data::read_object_pair_map(scene.index);
    if (!targets) return std::unexpected(std::move(targets.error()));

    RoomNode node;
    // Clip time counts 256 units to a frame, so a step of 256 moves the clip by one whole frame
    // per advance.
    node.cursor = {.clip = *clip, .frame = 0, .reached = 0, .step = 256};
    node.object_targets = std::move(*targets);
    node.placement = host_matrix_of(vu_placement(position, angles));
    if (room_has_fountain(resource_name)) {
        // The water goes where the clip's first pose puts the basin object. The cursor and the
        // placement must therefore be set before this point, and a later change of the placement
        // does not move the water.
        for (const PosedObject& posed : evaluate_clip_pose(room_pose_cursor(node.cursor), scene, node.placement)) {
            // An object id past the scene's object list is skipped like any other non-basin
            // object. The first match ends the search, so a node has one water at most.
            if (posed.object_id >= scene.index.objects.size() ||
                scene.index.objects[posed.object_id].name != ROOM_FOUNTAIN_OBJECT)
                continue;
            auto water = build_pond_water(*resource, posed.world, ROOM_WATER_CLIP, ROOM_WATER_OBJECT, 1);
            if (!water) return std::unexpected(std::move(water.error()));
            node.water = std::move(*water);
            break;
        }
    }
    node.position = position;
    node.resource = std::move(*resource);
    node.resource_name = std::string{resource_name};
    node.clump_name = std::string{clump_name};
    return node;
}

std::expected<RoomNode, data::AssetError> build_room_scene(SceneResourceCache& cache,
                                                           const data::DungeonRoomResources& resources,
                                                           std::uint8_t style, const data::FloorRoom& room,
                                                           std::uint8_t size_class, const RoomPresentation& presentation,
                                                           bool doors_open) {
    // The room record names its container by the style's member and its clip by the room's name.
    const data::NativeVec3 angles{data::NATIVE_ZERO, data::NATIVE_ZERO, data::NativeFloat{room.rotation}};
    auto root = build_room_node(cache, room.style_name, room.resource_name, room.centre, angles);
    if (!root) return std::unexpected(std::move(root.error()));
    // The root is already built here, so a missing container or clip is reported ahead of a
    // mismatch.
    if (presentation.resource_name != room.style_name)
        return std::unexpected(data::AssetError::format("Lathrim room/presentation resource mismatch"));

    // Only the door state is filled; `shown_doors` stays empty until the state is first copied
    // into it.
    auto doors = data::build_room_doors(resources, style, room, doors_open ? 1u : 0u);
    if (!doors) return std::unexpected(std::move(doors.error()));
    root->doors = std::move(*doors);
    auto lighting = build_room_lighting(*root->resource, presentation.settings);
    if (!lighting) return std::unexpected(std::move(lighting.error()));
    root->lighting = std::move(*lighting);

    auto walls = data::build_room_walls_in_set(resources, style, room);
    if (!walls) return std::unexpected(std::move(walls.error()));
    const data::NativeVec4 origin{data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    for (const data::WallPiece& piece : *walls) {
        // A wall piece brings its own finished matrix. The child is built at the origin without
        // rotation and its placement is then replaced, so the child's `position` stays at the
        // origin and only `placement` tells where the wall stands.
        auto child = build_room_node(cache, room.style_name, piece.clip, origin, {});
        if (!child) return std::unexpected(std::move(child.error()));
        child->placement = host_matrix_of(piece.placed);
        // The child gets lighting of its own from the same settings, because texture swaps are not
        // inherited when drawing: with only the parent's lighting the wall would lose them.
        auto child_lighting = build_room_lighting(*child->resource, presentation.settings);
        if (!child_lighting) return std::unexpected(std::move(child_lighting.error()));
        child->lighting = std::move(*child_lighting);
        // Walls take their first step during the build while the root's cursor still stands at 0.
        // In a clip of ten frames a wall starts at time 256, one frame ahead of the root, and
        // later steps keep that lead until a clip ends or loops.
        advance_room_clips(*child);
        root->children.push_back(std::move(*child));
    }

    if (presentation.background) {
        auto background = build_jungle_background(root->resource, *presentation.background, room.centre, size_class);
        if (!background) return std::unexpected(std::move(background.error()));
        root->background = std::move(*background);
    }
    return root;
}

void advance_room_clips(RoomNode& node) {
    RoomCursor& c = node.cursor;
    // Both times are updated in place. When a looping clip comes to its last frame, `frame` goes
    // back to 0 while `reached` keeps the last frame; the returned end flag is not used here.
    advance_field_clip(c.frame, c.reached, c.step, room_clip(node));
    if (node.water) advance_pond_water(*node.water);
    for (RoomNode& child : node.children) advance_room_clips(child);
}

void share_background_counter(RoomNode& node, PhaseCell cell) {
    if (node.background) node.background->shared_phase = std::move(cell);
}

ClumpShading depth_fog_shading(float slope, float offset, float min, float max, std::array<std::uint8_t, 3> colour) {
    // Red goes into the lowest byte: the colour {16, 32, 48} becomes 0x302010.
    return {.tag = SHADING_FOG,
            .colour = {},
            .slope = slope,
            .offset = offset,
            .min = min,
            .max = max,
            .fog_colour = std::uint32_t{colour[0]} | std::uint32_t{colour[1]} << 8 | std::uint32_t{colour[2]} << 16};
}

ClumpShading room_fog_shading(const RoomLighting& lighting) {
    const RoomFogCopy& fog = lighting.fog;
    return depth_fog_shading(fog.slope, fog.offset, fog.min, fog.max, {fog.colours[0], fog.colours[1], fog.colours[2]});
}

void present_room_clip(desktop::Layers& layers, std::int16_t depth, const Matrix4& view, const RoomClipDraw& d) {
    const UvOffsetMap offsets = evaluate_clip_uv_animations(d.cursor, d.scene);
    // Object states are read at the reached frame and not at the pose frame, so the states keyed
    // on a loop's last frame still show: with ten frames, `reached` is 2304 and gives frame 9
    // while the pose is already back at 0.
    const std::vector<ClumpSwitch> switches =
        own_keyed_states(data::collect_keyed_states_at(d.clip.morphs, d.reached / 256u));
    for (const PosedObject& posed : evaluate_clip_pose(d.cursor, d.scene, d.root)) {
        const data::SceneObjectModel model = data::scene_object_model(d.scene, posed.object_id);
        if (model.link == nullptr) continue;
        ClumpDraw draw{.world = posed.world,
                       .scene = &d.scene,
                       .texture_overrides = &offsets,
                       .extra_bound_clumps = collect_switched_clumps(switches, d.object_targets, model.id),
                       .palette_bindings = {d.swaps.begin(), d.swaps.end()},
                       .clump_id = model.id};
        // Bit 0 of the model link's flags selects the models that take lights. They are gathered
        // for each object at its posed matrix, so two objects of one clip can be lit differently.
        if (d.lighting != nullptr && (model.link->flags & 1u) != 0)
            draw.lights = gather_scene_lights(d.lighting->rig, posed.world, 0);
        push_clump_draw(layers, depth, view, std::move(draw), nullptr, d.fog, {}, false, 0, CLUMP_FAR, 1);
    }
}

void present_room_node(const RoomNode& node, desktop::Layers& layers, std::int16_t depth, const Matrix4& view,
                       const RoomLighting* parent_lighting, const ClumpShading& parent_fog) {
    if (node.background) present_jungle_background(*node.background, layers, view);
    // Lighting and fog are chosen by the same test, so they come from the same node and cannot be
    // mixed between parent and child.
    const RoomLighting* lighting = node.lighting ? &*node.lighting : parent_lighting;
    const ClumpShading fog = node.lighting ? room_fog_shading(*node.lighting) : parent_fog;
    // A named empty vector lets the reference below bind without copying the node's swaps.
    const std::vector<draw::WordPair> no_swaps;
    const std::vector<draw::WordPair>& swaps = node.lighting ? node.lighting->palette_bindings : no_swaps;
    if (node.water) present_pond_water(*node.water, layers, view, node.water->position);

    present_room_clip(layers, depth, view,
                      {.scene = *node.resource,
                       .clip = room_clip(node),
                       .cursor = room_pose_cursor(node.cursor),
                       .reached = node.cursor.reached,
                       .root = node.placement,
                       .object_targets = node.object_targets,
                       .swaps = swaps,
                       .lighting = lighting,
                       .fog = fog});
    // Children get the lighting and fog resolved here and not the ones passed in, which carries
    // them down through any number of levels.
    for (const RoomNode& child : node.children) present_room_node(child, layers, depth, view, lighting, fog);
    present_door_actors(node, layers, depth, view, lighting, fog);
}

}  // namespace ostwend::world
