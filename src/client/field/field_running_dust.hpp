#pragma once

// The running dust of the field's characters: each body posed in the running motion at its clip time, the ground
// under its lower foot, and the dust that ground raises in the field's particle pool, drawn from `rng_state`.

#include "client/field/remote_players.hpp"
#include "client/field/running_dust.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::world {
struct Avatar;
struct GroundScene;
}  // namespace ostwend::world

namespace ostwend::client {

struct FieldScene;
struct FieldRemotePlayer;
struct ParticleFx;

/// The dust height the field's characters run with.
inline constexpr float FIELD_DUST_HEIGHT = REMOTE_DUST_HEIGHT;

/// A character's body placed at its position and facing angles.
class AvatarDustBody final : public RunningDustBody {
public:
    AvatarDustBody(const world::Avatar& avatar, const std::array<float, 3>& position,
                   const std::array<float, 3>& angles)
        : avatar_(avatar), position_(position), angles_(angles) {}
    std::optional<RunningFeet> running_foot_positions(std::uint32_t motion_frame) override;

private:
    const world::Avatar& avatar_;
    std::array<float, 3> position_;
    std::array<float, 3> angles_;
};

/// Dust into the particle pool. The sink's height and dust height go where the pool's spawner takes its heading
/// and speed; without particles nothing is spawned and nothing drawn.
class ParticleDustSink final : public GroundDustSink {
public:
    explicit ParticleDustSink(ParticleFx* fx) : fx_(fx) {}
    void spawn_ground_dust(const data::NativeVec4& foot, data::NativeFloat z, data::NativeFloat dust_height,
                           std::uint32_t attribute, data::LcgStream& stream) override;

private:
    ParticleFx* fx_;
};

/// The ground the field's effects query: the area's collision world and, on a generated surface, its terrain.
world::GroundScene field_ground_scene(FieldScene& scene);

/// The local character's dust of the step: its motion's state and clip time, its position and facing.
void step_local_running_dust(FieldScene& scene, std::uint32_t ground_contacts, RunningDustLatch& latch);

/// The other players' dust over the scene's particles, ground and `rng_state`; each player keeps its own latch.
class FieldRemoteRunningDust final : public RemoteRunningDust {
public:
    explicit FieldRemoteRunningDust(FieldScene& scene) : scene_(scene) {}
    void running_dust(FieldRemotePlayer& player, std::uint32_t act, std::uint32_t clip_time,
                      const std::array<float, 3>& position, float dust_height, std::uint32_t contacts) override;

private:
    FieldScene& scene_;
};

}  // namespace ostwend::client
