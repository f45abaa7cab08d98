#pragma once

// The boss that leaps up, circles its centre, jumps back and lands with a quake, and the ring emitter that
// starts delayed rings, sounds, lightning rings, charges and request bursts. Both hand the pass a list of
// requests that it carries out in order after the slot's own free.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "client/effects/slot_pass/effect_slot_pass.hpp"
#include "data/effect/particles/ring_programs.hpp"

namespace ostwend::client {

inline constexpr std::uint8_t BOSS_SOUND = 0;
inline constexpr std::uint8_t BOSS_SHAKE = 1;
inline constexpr std::uint8_t BOSS_TINT = 2;
inline constexpr std::uint8_t BOSS_ELEMENT_DEBRIS = 3;
inline constexpr std::uint8_t BOSS_SHARDS = 4;
inline constexpr std::uint8_t BOSS_RING_CHILD = 5;
inline constexpr std::uint8_t BOSS_RECORD_PARTICLE = 6;
inline constexpr std::uint8_t BOSS_SHADOW_NEAR = 7;
inline constexpr std::uint8_t BOSS_SHADOW_FAR = 8;
inline constexpr std::uint8_t BOSS_CLEAR_BINDING = 9;
inline constexpr std::uint8_t BOSS_ADVANCE_BINDING = 10;

/// A request of the boss; the fields its kind reads.
struct BossRequest {
    std::uint8_t kind = BOSS_SOUND;
    std::uint16_t word = 0;  // sound code, tint hold, shake shape or record particle
    std::uint8_t priority = 0;
    std::uint8_t mode = 0;
    std::uint8_t count = 0;
    std::uint8_t a = 0;  // the ring child's and shards' fixed byte; the binding index
    NativeFloat value{};  // debris value or shard speed
    std::uint32_t element = 0;
    NativeVec4 point{};
    NativeVec4 orientation{};
    friend constexpr bool operator==(const BossRequest&, const BossRequest&) = default;
};

/// The requests a boss keeps for the chained work, in order.
struct BossRequests {
    std::array<BossRequest, 12> items{};
    std::size_t count = 0;
    void push(const BossRequest& r) {
        if (count < items.size()) items[count++] = r;
    }
    std::span<const BossRequest> view() const { return {items.data(), count}; }
};

/// One step of the boss: finished once it is no longer active. Its draw entry is appended, its own requests
/// consumed, and the others kept.
bool step_boss_phase(SlotPassContext& context, BossPhaseSlot& boss, BossRequests& kept);

/// Carries out a boss's kept requests.
void run_boss_requests(SlotPassContext& context, std::span<const BossRequest> requests);

/// Carries out the events of the ring emitter in `emitter` at its point.
void run_emitter_events(SlotPassContext& context, std::size_t emitter, const NativeVec4& point,
                        std::span<const data::EmitterEvent> events);

/// Writes a ring child into the lowest free slot.
std::optional<ClaimedSlot> start_ring_child(FieldEffectState& state, const RingChild& child);

}  // namespace ostwend::client
