#pragma once

// The warp-gate ring of a town: the "chgate" scene at the town's "DMY_gate", a base clip that always plays
// and a second clip that opens, loops and closes with the gate window, with a sound at opening and closing.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"
#include "world/town/town_posing.hpp"
#include "world/town/town_types.hpp"

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

inline constexpr std::uint32_t GATE_IDLE = 0;
inline constexpr std::uint32_t GATE_OPEN_REQUESTED = 1;
inline constexpr std::uint32_t GATE_OPENING = 2;
inline constexpr std::uint32_t GATE_LOOP_REQUESTED = 3;
inline constexpr std::uint32_t GATE_LOOPING = 4;
inline constexpr std::uint32_t GATE_CLOSE_REQUESTED = 5;
inline constexpr std::uint32_t GATE_CLOSING = 6;

inline constexpr std::int16_t GATE_EVENT_CLOSE = 0;
inline constexpr std::int16_t GATE_EVENT_OPEN = 11;
inline constexpr std::int32_t GATE_SOUND_OPEN = 71;
inline constexpr std::int32_t GATE_SOUND_CLOSE = 72;

/// The `finished` value of a town that keeps its ring optional and has none.
inline constexpr std::uint8_t GATE_RING_ABSENT = 2;

struct GateRing {
    ObjectPairMap object_pairs;
    data::NativeVec4 position{};
    data::NativeMat4 transform{};
    SharedScene scene;
    ClipCursor base_cursor;
    ClipCursor state_cursor;
    std::uint32_t state = GATE_IDLE;
    std::uint32_t opening_steps = 0;
    std::uint8_t finished = 0;  // the last state advance finished its clip
};

/// The ring of the town scene; the "chgate" load error or "not found: {name}" for "DMY_gate", the ring's
/// two clumps or its four clips.
std::expected<GateRing, data::AssetError> build_gate_ring(const SceneSource& source,
                                                          const data::SceneResource& town_scene);

/// One step of the ring's state machine and both cursors; queues the opening and closing sounds.
void step_gate_ring(GateRing& ring, std::vector<TownSoundCue>& cues);

/// Draws the gate scene posed at the cursor (one of the ring's two), lit by the rig.
void present_gate_ring(const GateRing& ring, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                       const LightRig& rig, const ClipCursor& cursor);

/// The whole ring: its base cursor at `base_layer` and, while the gate is not idle, its state cursor at layer 0.
void present_gate_ring_states(const GateRing& ring, desktop::Layers& layers, std::int16_t base_layer,
                              const Matrix4& view, const LightRig& rig);

/// The gate window's event: 0 closes, 11 opens an idle ring or returns any other to the loop; an absent ring
/// ignores every event.
void gate_ring_event(GateRing& ring, std::int16_t event);

/// The ring's position, none when the ring is absent.
std::optional<data::NativeVec4> gate_ring_position(const GateRing& ring);

}  // namespace ostwend::world
