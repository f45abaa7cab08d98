#pragma once

// The water figure of a field's spring: idle, it breathes, sparkles every fourth step and keeps its two pond
// emitters; once the server drives it, every snapshot mirrors its state, plays its clip on and runs its events
// (system sounds, white tints, emitters, particles, sparkle bursts). In view it is drawn and lends two lights.

#include "data/effect/coordinate_space.hpp"
#include "data/effect/random_streams.hpp"
#include "data/effect/screen_effect.hpp"
#include "data/native/native_matrix.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::data {
struct AnimationClip;
}

namespace ostwend::client {

struct ParticleFx;

inline constexpr std::size_t POND_SNAPSHOT_BYTES = 272;
inline constexpr std::size_t POND_EVENTS = 8;
inline constexpr std::uint8_t POND_STATE_IDLE = 0;
inline constexpr std::uint8_t POND_STATE_GONE = 11;
inline constexpr std::uint8_t POND_EVENT_EMPTY = 255;

/// One event of a snapshot or of an idle step: a kind, a code, two words or a position.
struct PondEvent {
    std::uint8_t kind = POND_EVENT_EMPTY;
    std::uint8_t code = 0;
    std::uint16_t word_a = 0;
    std::uint16_t word_b = 0;
    data::NativeVec4 position{};
    friend constexpr bool operator==(const PondEvent&, const PondEvent&) = default;
};

/// Client event kinds, as `run_pond_events` carries them out; a kind above the last ends the walk.
inline constexpr std::uint8_t POND_SOUND = 0;
inline constexpr std::uint8_t POND_TINT = 1;
inline constexpr std::uint8_t POND_EMITTER = 2;
inline constexpr std::uint8_t POND_PARTICLE = 3;
inline constexpr std::uint8_t POND_SPARKLE = 4;

inline constexpr std::uint32_t POND_SHOWN = 1u << 0;
inline constexpr std::uint32_t POND_ACTIVE = 1u << 1;
inline constexpr std::uint32_t POND_EMITTERS_WANTED = 1u << 2;

/// The server's record of the figure at one moment, its events still in server form.
struct PondSnapshot {
    std::array<PondEvent, POND_EVENTS> events{};
    std::uint64_t sequence = 0;
    std::uint8_t state = 0;
    std::uint32_t counter = 0;
    data::NativeVec4 position{};
    data::NativeVec4 rotation{};
    data::NativeVec4 scale{};
    data::NativeFloat fade;
    std::uint32_t flags = 0;
    data::NativeFloat sway;
    std::uint32_t clip_steps = 0;  // every clip step the server has played
    std::uint32_t player = 0;      // who works the pond
    friend constexpr bool operator==(const PondSnapshot&, const PondSnapshot&) = default;
};

/// The 272-byte record; a shorter one is a format error.
std::expected<PondSnapshot, data::AssetError> read_pond_snapshot(std::span<const std::uint8_t> bytes);

/// The snapshot's events in client form, in order: server kinds 0 and (for the interacting player) 1 as sounds,
/// 3 (same) as tints, 4, 5 and 6 as emitters, particles and sparkles; the others are skipped.
std::vector<PondEvent> client_pond_events(const PondSnapshot& snapshot, bool own);

struct PondFigure {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> emitters;  // particles 120 and 121
    std::optional<std::pair<std::uint64_t, std::uint64_t>> ids;       // the two lights' ids while in view
    std::optional<data::NativeFloat> sway;
    world::SharedScene scene;
    std::shared_ptr<world::ModelInstance> instance;
    world::ClipCursor cursor;
    data::NativeVec4 pond_position{};
    std::uint64_t sequence = 0;
    data::NativeVec4 position{};
    data::NativeVec4 rotation{};  // component 2 the yaw
    data::NativeVec4 scale{};
    data::NativeVec4 base_position{};
    data::NativeVec4 wobble_scale{};
    std::array<std::uint16_t, 4> phases{};
    std::uint32_t counter = 0;
    data::NativeFloat fade;
    data::NativeFloat height;
    data::NativeFloat bob;
    std::uint8_t state = POND_STATE_IDLE;
    std::uint8_t shown = 0;
    std::uint8_t active = 1;
    std::uint8_t emitters_wanted = 1;
    std::uint32_t steps_done = 0;
    std::uint16_t jitter = 0;
    std::uint8_t large = 0;
    std::uint8_t remote_driven = 0;
    std::uint8_t in_view = 0;
};

/// What a figure's step takes from the field: the space and view its tests use, the points distances are
/// measured against, the particle state, the four tint channels, the id counter and the field's stream.
struct PondContext {
    data::ViewFrame view;
    std::span<const data::NativeVec4> points;
    ParticleFx& fx;
    data::ScreenEffect& flashes;
    std::uint64_t& ids;
    data::LcgStream& random;
};

/// One step of the 16-bit jitter generator: rotate left by 2 of ((g xor 0x1100) + 0x9AAD).
constexpr std::uint16_t pond_jitter_next(std::uint16_t g) {
    const auto t = static_cast<std::uint16_t>((g ^ 0x1100u) + 0x9AADu);
    return static_cast<std::uint16_t>((t << 2) | (t >> 14));
}

/// The figure of "xgwater0" at the position: above size 16 "CMP_trall2" with "ANM_xgwater2a", else "CMP_trall1"
/// with "ANM_xgwater1a". The loader's texts, or "Lathrim pond animation {} missing".
std::expected<PondFigure, std::string> load_field_water_models(world::SceneResourceCache& cache,
                                                               const data::NativeVec4& position, std::int32_t size);

/// Back to its first idle state (to the gone state when finished), its emitters finishing.
void reset_pond_figure(PondFigure& pond, bool finished, ParticleFx& fx);

/// The idle step; the system sound codes of its events. Once remote-driven it only tests the view.
std::vector<std::uint32_t> update_pond_particles(PondFigure& pond, const PondContext& context);

/// Mirrors a snapshot; `own` when its player is the local one. The system sound codes of its events.
std::vector<std::uint32_t> apply_pond_snapshot(PondFigure& pond, const PondSnapshot& snapshot, bool own,
                                               const PondContext& context);

/// Carries out the events in order up to the first kind above the last; the sound codes, in order. A tint whose
/// channel would count 0 steps is refused (logged) and takes no channel.
std::vector<std::uint32_t> run_pond_events(std::span<const PondEvent> events, const PondContext& context);

/// The cursor after `count` advances, worked out without stepping each one; equal to that many single advances.
void advance_clip_cursor_times(world::ClipCursor& cursor, const data::AnimationClip& clip, std::uint64_t count);

/// The figure's two point lights (below and above it), none unless in view with its ids.
struct PondLight {
    std::uint64_t id = 0;
    data::NativeVec3 position{};
    data::NativeVec3 colour{};
    data::NativeFloat intensity;
    data::NativeFloat range;
    std::uint16_t kind = 4;
    std::uint8_t enabled = 1;
    friend constexpr bool operator==(const PondLight&, const PondLight&) = default;
};
std::vector<PondLight> pond_figure_lights(const PondFigure& pond, const data::CoordinateSpace& space);

/// The light as an entry of the field's light list.
world::LightEntry pond_light_entry(const PondLight& light);

/// The figure's model on layer 30 at its pose and fade, presented for re-posing; nothing unless in view.
void present_pond_figure(PondFigure& pond, desktop::Layers& layers, const world::Matrix4& view,
                         const data::CoordinateSpace& space, const world::LightRig& rig);

}  // namespace ostwend::client
