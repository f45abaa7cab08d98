#pragma once

// Enemy breath: while a breathing enemy plays its breath animation, particles are launched from one of its
// bones (two necks, alternating frame by frame, or its head), fly along their own axes and are drawn as EFF
// sprites. Each emitter keeps 64 fixed particle slots; the particles' flight is step_breath_particle's.

#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/motion/breath_step.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/native_matrix.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::world {
struct GroundScene;
}

namespace ostwend::client {

struct ParticleFx;

/// One emitter of an enemy kind.
struct BreathDefinition {
    std::string_view bone;
    std::string_view effect;
    std::optional<std::string_view> palette;
    std::uint32_t orientation = 0;  // 1: the bone's axes as they are; 0: a fixed turn first
    std::uint16_t hit_particle = 0;
    friend constexpr bool operator==(const BreathDefinition&, const BreathDefinition&) = default;
};

/// The emitters of an enemy kind, in order; empty for a kind that does not breathe.
std::span<const BreathDefinition> breath_definitions(std::uint32_t kind);

/// A launch program; its eight flight coefficients are breath_kind_params of the same index.
struct BreathProgram {
    data::NativeVec3 launch_velocity{};
    data::NativeFloat start_size;
    std::uint16_t life = 0;  // frames
    std::uint16_t first = 0;  // the emission window of the animation frame, inclusive
    std::uint16_t last = 0;
    std::uint16_t mask = 0;  // frame & mask must be 0
    friend constexpr bool operator==(const BreathProgram&, const BreathProgram&) = default;
};

inline constexpr std::size_t BREATH_PROGRAMS = 4;
/// Program 0..3; any other index is an invariant.
const BreathProgram& breath_program(std::uint64_t index);

inline constexpr std::size_t BREATH_SLOTS = 64;

struct BreathSlot {
    std::uint64_t program = 0;
    BreathParticle particle{.hit = BREATH_FREE};
    friend constexpr bool operator==(const BreathSlot&, const BreathSlot&) = default;
};

struct BreathEmitter {
    EffSprite sprites;
    std::vector<BreathParticle> snapshots;  // the live particles of the last update, drawn by draw_breath_sprites
    std::array<BreathSlot, BREATH_SLOTS> slots{};
    BreathDefinition definition{};
    std::uint32_t bone = 0;  // the bone's object id in the body
};

struct BreathState {
    std::vector<BreathEmitter> emitters;  // in definition order
    std::uint32_t kind = 0;
    bool missing_pose_logged = false;
};

/// The breath of an enemy kind on its body (object ids in list order and the body's container): none for a kind
/// without breath. Messages: "Lathrim enemy {kind}: missing breath bone {bone}" and load_eff_resource's.
std::expected<std::optional<BreathState>, std::string> build_breath_state(std::uint32_t kind,
                                                                          std::span<const std::uint32_t> objects,
                                                                          const data::WbxIndex& body);

/// What one update reads of the enemy and the field.
struct BreathFrame {
    data::NativeFloat origin_x;  // the field ring's reference point
    data::NativeFloat origin_y;
    const world::GroundScene* ground = nullptr;
    bool ring = false;  // on the field ring: positions are unwrapped round the origin and put back into 0..48000
    const world::ObjectTransformMap* poses = nullptr;  // the body's posed objects
    bool spawn = false;  // the enemy is in state 1
    std::uint8_t animation = 0;
    std::uint16_t frame = 0;  // the animation frame (the 24.8 time shifted right by 8)
    data::NativeFloat fade;
};

/// Steps every live particle (snapshotting it for the draw) and launches at most one new one; the particle
/// requests of the flights are appended to `requests`. A bone without a pose skips the launch (logged once per
/// state).
void update_breath_effects(BreathState& state, const BreathFrame& frame, std::vector<BreathPuff>& requests);

/// The puff of a breath particle as one resource particle scattered round its position, flying by its half move
/// at its size.
void emit_breath_particle(ParticleFx& fx, const BreathPuff& puff, data::LcgStream& stream);

/// Draws every emitter's snapshots as sprites of its EFF resource into the resource's layer, by depth.
void draw_breath_sprites(const BreathState& state, desktop::Layers& layers, const data::CameraRotation& camera,
                         const data::NativeMat4& view);

/// The rotations about x, y and z that point a particle along a bone's matrix (changed in place); with
/// orientation 0 the bone's axes are first turned by a quarter about y and about x.
data::NativeVec3 bone_breath_angles(data::NativeMat4& matrix, std::uint32_t orientation);

/// The launch progress of the live-th particle of the window: live / ((last − first) / (mask + 1)).
data::NativeFloat breath_progress(const BreathProgram& program, std::uint64_t live);

}  // namespace ostwend::client
