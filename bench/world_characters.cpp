// A crowd step: 100 avatars of 30 objects (the walk and run states play a clip that keys all 30, the other states
// clips of their own) posed with pose_chara_motion in mixed motion states, and one step of the player's motion
// running along a floor toward a wall with the orbit camera following.

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <memory>
#include <string>
#include <vector>

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/animation_builder.hpp"
#include "support/hit_scene.hpp"
#include "world/character/avatar.hpp"
#include "world/character/player_camera.hpp"
#include "world/character/player_motion.hpp"
#include "world/collision/box_tree.hpp"
#include "world/collision/collision_world.hpp"
#include "world/collision/dynamic_colliders.hpp"

namespace ostwend::world {
namespace {

// Builds a crowd of avatars and one moving player from scenes made in memory, then times a step
// that poses the whole crowd and updates the player once. The scene source feeds the cache that
// build_avatar draws on, and the clip names tie the motion states to clips of the body scene. The
// clip position and the player's state carry over from one iteration to the next.
constexpr int CROWD_AVATARS = 100;
constexpr std::uint32_t CROWD_LIMBS = 27;  // with the torso and both hands: 30 objects

// The name picks the scene: "wpn" gives the weapon, and any other name a body with 26 motion
// clips, as many as crowd_clip_names lists.
SceneSource crowd_source() {
    return [](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        data::LoadProfile profile("scene-resource", name, false);
        if (name == "wpn") return data::build_scene_resource(name, support::weapon_scene().shared(), profile);
        const support::WbxBuilder scene = support::body_scene({.name = std::string{name},
                                                               .model_name = "CMP_trall",
                                                               .motion_clips = 26,
                                                               .motion_loop_mask = 1u << 0 | 1u << 2,
                                                               .loops = true,
                                                               .limbs = CROWD_LIMBS,
                                                               .still_left_hand = false});
        return data::build_scene_resource(name, scene.shared(), profile);
    };
}

// The index in the list is the motion state. 5 and 6 share "ANM_walk" and the others get a
// two-digit name such as "ANM_m07", so the 26 entries hold 25 different names.
std::vector<std::string> crowd_clip_names() {
    std::vector<std::string> names;
    for (int k = 0; k < 26; ++k)
        names.push_back(k == 5 || k == 6 ? std::string{"ANM_walk"} : fmt::format("ANM_m{:02}", k));
    return names;
}

// Two triangles make a floor at height 0 that reaches 8,192 units each way from the origin, and
// two more a wall at y = -6,000, 2,048 wide. The wall runs from -100 to 3,000 in height, so it
// starts below the floor and leaves no gap above it.
CollisionWorld crowd_world() {
    std::vector<std::vector<support::HitGroup>> meshes{
        {support::hit_scene_group(1, {{{{-8192, -8192, 0}, {8192, -8192, 0}, {-8192, 8192, 0}}},
                                      {{{8192, -8192, 0}, {8192, 8192, 0}, {-8192, 8192, 0}}}})},
        {support::hit_scene_group(5, {{{{-1024, -6000, -100}, {1024, -6000, 3000}, {1024, -6000, -100}}},
                                      {{{-1024, -6000, -100}, {-1024, -6000, 3000}, {1024, -6000, 3000}}}})}};
    auto parsed = support::load_hit_scene(support::hit_scene(meshes));
    if (!parsed) std::abort();
    std::vector<CollisionShape> shapes;
    for (std::size_t i = 0; i < parsed->size(); ++i)
        shapes.push_back(new_collision_mesh(static_cast<std::uint32_t>(i), std::move((*parsed)[i])));
    return build_collision_world(std::move(shapes), CollisionSettings{});
}

// NativeFloat is built from a bit pattern and not from a float, hence the bit_cast: 1.0f goes in
// as 0x3F800000.
data::NativeVec4 crowd_point(float x, float y, float z, float w) {
    return {data::NativeFloat{std::bit_cast<std::uint32_t>(x)}, data::NativeFloat{std::bit_cast<std::uint32_t>(y)},
            data::NativeFloat{std::bit_cast<std::uint32_t>(z)}, data::NativeFloat{std::bit_cast<std::uint32_t>(w)}};
}

void BM_CrowdStep(benchmark::State& state) {
    SceneResourceCache cache(crowd_source());
    const std::vector<std::string> names = crowd_clip_names();
    std::vector<Avatar> avatars;
    for (int i = 0; i < CROWD_AVATARS; ++i) {
        auto avatar = build_avatar(cache, "crowd", names, "wpn", static_cast<std::int16_t>(i % 4));
        if (!avatar) std::abort();
        avatars.push_back(std::move(*avatar));
    }
    // The avatars are all built from the same body and names, so the clips of the first serve the
    // player too. These are plain pointers, and the records behind them must outlive the loop.
    const std::vector<const data::AnimationClip*> clips = resolve_clip_records(avatars[0].clip_bindings, *avatars[0].scene);

    CollisionWorld world = crowd_world();
    PlayerMotion player = new_player_motion(crowd_point(0, 0, 0, 1), crowd_point(0, 0, 0, 0),
                                            data::NativeFloat{0x41DC0000u}, data::NativeFloat{0x42340000u},
                                            data::NativeFloat{0x43200000u});
    player.clock.state = player.clock.previous_state = 2;
    player.clock.clip = 2;
    player.clock.countdown = 0;
    player.seated_copy = 0;
    FollowCamera camera;
    reset_player_camera(camera, player.position, player.rotation, ORBIT_STEERED, {});
    insert_dynamic_collider(world, player.collider);
    // The bit patterns are pi for the left angle and 0.5 for the right; the same sample is used on
    // each step.
    const PadSample pad{.left_angle = data::NativeFloat{0x40490FDBu}, .right_angle = data::NativeFloat{0x3F000000u},
                        .left_magnitude = 255, .right_magnitude = 40};
    const MotionRandom random = [] { return 12345; };

    std::uint32_t clip_position = 0;
    std::size_t objects = 0;
    for (auto _ : state) {
        for (int i = 0; i < CROWD_AVATARS; ++i) {
            // 7 and 26 share no factor, so 26 avatars in a row cover all 26 states; avatar 4 gets
            // 28 % 26 = 2.
            const auto motion_state = static_cast<std::int16_t>((i * 7) % 26);
            // Rows of ten, 150 apart: avatar 37 stands at x = 1,050 and y = 450.
            const float x = static_cast<float>(i % 10) * 150.0f;
            const float y = static_cast<float>(i / 10) * 150.0f;
            // Neighbours are 64 apart in the clip, wrapped at 768: when clip_position is 0, avatar
            // 13 is at 832 - 768 = 64. With 32 added per step, an avatar is back at its first
            // position after 24 steps.
            const ObjectTransformMap posed = pose_chara_motion(avatars[static_cast<std::size_t>(i)], motion_state,
                                                               (clip_position + static_cast<std::uint32_t>(i) * 64u) % 768u,
                                                               {x, y, 0.0f}, {0.0f, 0.0f, 0.01f * static_cast<float>(i)});
            // With 30 objects in each pose the counter comes to 3,000 a step.
            objects += posed.size();
            benchmark::DoNotOptimize(posed);
        }
        update_player_motion(player, {.pad = pad, .camera = camera, .world = world, .clips = clips, .random = random});
        benchmark::DoNotOptimize(player.position);
        clip_position += 32;
    }
    state.counters["objects/step"] = benchmark::Counter(static_cast<double>(objects) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CrowdStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostwend::world
