#pragma once

// The step programs of the special ring's pieces: the sprite and clump children, the spray growth, the ring
// emitter's event script and the requests of a ring record. Each step is the only code that changes its
// state, and does nothing once the state has ended.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ostwend::data {

struct RingSpriteChild {
    NativeFloat size;
    NativeFloat alpha;
    std::uint16_t piece = 0;  // effect piece 166 or 167
    std::uint16_t sprite_frame = 0;
    std::uint16_t charge = 0;
    std::uint8_t end = 0;
    friend constexpr bool operator==(const RingSpriteChild&, const RingSpriteChild&) = default;
};

struct RingClumpChild {
    NativeFloat size;
    NativeFloat target;
    NativeFloat alpha;
    std::uint16_t step_count = 0;
    std::uint16_t duration = 0;
    std::uint8_t end = 0;
    friend constexpr bool operator==(const RingClumpChild&, const RingClumpChild&) = default;
};

struct SprayGrowth {
    NativeFloat size;
    NativeFloat alpha;
    std::uint32_t variant = 0;  // read by the drawing side alone
    std::uint16_t step_count = 0;
    std::uint8_t end = 0;
    std::uint8_t marker = 0;
    friend constexpr bool operator==(const SprayGrowth&, const SprayGrowth&) = default;
};

struct RingEmitter {
    std::uint32_t pulse_count = 0;
    std::uint16_t frame = 0;
    std::uint8_t end = 0;
    friend constexpr bool operator==(const RingEmitter&, const RingEmitter&) = default;
};

struct EmitterEvent {
    std::uint8_t kind = 0;
    std::uint8_t level = 0;
    std::uint16_t effect = 0;
    friend constexpr bool operator==(const EmitterEvent&, const EmitterEvent&) = default;
};

/// A request of a ring record: kind, a, b, then the bytes from offset 4 on (points and floats little-endian).
struct EmitterRequest {
    std::uint8_t kind = 0;
    std::uint8_t a = 0;
    std::uint16_t b = 0;
    std::array<std::uint8_t, 40> body{};  // bytes 4..43
    friend constexpr bool operator==(const EmitterRequest&, const EmitterRequest&) = default;
};

/// One step of a kind-1 child (pieces 166 and 167): its size, alpha and charge by the sprite frame.
void step_ring_sprite_child(RingSpriteChild& child);
/// One step of a kind-2 child: the size eases toward the target and the alpha fades over the last six steps.
void step_ring_clump_child(RingClumpChild& child);
/// One step of a spray's growth: size 1 + n × (F − 0.03n), the alpha fading over the last ten steps.
void ground_spray_growth(SprayGrowth& growth);
/// One step of the ring emitter; its events go into `events` (emptied first).
void step_ring_emitter(RingEmitter& emitter, std::vector<EmitterEvent>& events);
/// The requests of a ring record at P: six, or seven when `reach` is set.
std::vector<EmitterRequest> emit_record_requests(const NativeVec4& point, bool reach);

}  // namespace ostwend::data
