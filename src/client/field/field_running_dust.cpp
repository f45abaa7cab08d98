/*
 * Raises dust under running characters, local and remote, through one shared routine. For each
 * character a body supplies the foot positions, the area supplies the ground to query, and a sink
 * passes the resulting dust to the scene's particles. Both paths draw from the scene's random
 * state and write it back, so the order in which characters are stepped affects the numbers each
 * one gets.
 */
#include "client/field/field_running_dust.hpp"

#include "client/effects/common/running_feet.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/direct_particles.hpp"
#include "client/field/dungeon_admission.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/normal_field_disc.hpp"

#include "data/native/host_single.hpp"
#include "world/character/avatar.hpp"
#include "world/effect/ground_queries.hpp"

namespace ostwend::client {

namespace {

std::array<float, 3> fielddust_host3(const data::NativeVec4& p) {
    return {data::host_single(p[0]), data::host_single(p[1]), data::host_single(p[2])};
}

data::NativeVec4 fielddust_point(const std::array<float, 3>& p) {
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::NATIVE_ONE};
}

// Null when the scene has no particle state; the sink accepts that and drops the dust.
ParticleFx* fielddust_particles(FieldScene& scene) {
    FieldParticleState* state = field_particle_state(scene);
    return state != nullptr ? &state->fx : nullptr;
}

}  // namespace

// No value means the avatar gave no feet for this frame, which keeps the caller from using
// meaningless positions.
std::optional<RunningFeet> AvatarDustBody::running_foot_positions(std::uint32_t motion_frame) {
    const FeetPositions feet = running_feet_positions(avatar_, motion_frame, position_, angles_);
    if (!feet.present) return std::nullopt;
    return RunningFeet{.left = feet.left, .right = feet.right};
}

void ParticleDustSink::spawn_ground_dust(const data::NativeVec4& foot, data::NativeFloat z,
                                         data::NativeFloat dust_height, std::uint32_t attribute,
                                         data::LcgStream& stream) {
    if (fx_ == nullptr) return;
    spawn_running_dust(*fx_, foot, z, dust_height, attribute, stream);
}

// The result points into the scene's current area, so it must be fetched again after the area
// changes. An area kind whose object is absent falls through to the empty ground at the end.
world::GroundScene field_ground_scene(FieldScene& scene) {
    if (scene.area_kind == AREA_DUNGEON_ROOM && scene.room)
        return {.meshes = &scene.room->collision, .terrain = nullptr};
    if (scene.area_kind == AREA_DOZE_RIVERO && scene.holy_ground)
        return {.meshes = &scene.holy_ground->collision, .terrain = nullptr};
    if (scene.area_kind == AREA_SURFACE) {
        // The cast gives null both for no surface and for an environment of another type, and
        // either ends in the empty ground.
        if (auto* surface = dynamic_cast<DiscFieldEnvironment*>(scene.surface_area.get()))
            return {.meshes = &surface->scene.collision, .terrain = surface->scene.placement.get()};
    }
    return {};
}

void step_local_running_dust(FieldScene& scene, std::uint32_t ground_contacts, RunningDustLatch& latch) {
    const world::PlayerMotion& motion = scene.motion;
    const auto state = static_cast<std::int16_t>(motion.clock.state);
    // Leaving here touches neither the latch nor the random state, so a character standing still
    // or off the ground uses up no random numbers.
    if (state != MOTION_RUNNING || ground_contacts == 0) return;
    AvatarDustBody body(scene.avatar, fielddust_host3(motion.position),
                        {0.0f, 0.0f, data::host_single(motion.rotation[2])});
    ParticleDustSink sink(fielddust_particles(scene));
    const world::GroundScene ground = field_ground_scene(scene);
    data::LcgStream stream{scene.rng_state};
    update_running_dust(body, latch, state, motion.clock.frame, motion.position, data::native_word(FIELD_DUST_HEIGHT),
                        ground_contacts, ground, sink, stream);
    // The stream worked on a copy. Without this write the next user of the scene's random state
    // would draw the same numbers again.
    scene.rng_state = stream.state;
}

void FieldRemoteRunningDust::running_dust(FieldRemotePlayer& player, std::uint32_t act, std::uint32_t clip_time,
                                          const std::array<float, 3>& position, float dust_height,
                                          std::uint32_t contacts) {
    // The act is cut to its low 16 bits before the comparison, as the local character's state is.
    const auto state = static_cast<std::int16_t>(act);
    if (state != MOTION_RUNNING || contacts == 0) return;
    AvatarDustBody body(player.body.avatar, position, {0.0f, 0.0f, player.facing});
    ParticleDustSink sink(fielddust_particles(scene_));
    const world::GroundScene ground = field_ground_scene(scene_);
    data::LcgStream stream{scene_.rng_state};
    // The latch lives in the player, so one runner's steps do not disturb another's.
    update_running_dust(body, player.dust_latch, state, clip_time, fielddust_point(position),
                        data::native_word(dust_height), contacts, ground, sink, stream);
    scene_.rng_state = stream.state;
}

}  // namespace ostwend::client
