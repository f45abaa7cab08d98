#pragma once

// The impact spawner: every queued impact request becomes shards in free slots, drawn from the field's stream
// in the console's order (draws made for a piece that finds no slot stay consumed). Also the follow-up record
// the combat spawners hand back to the combat effect frame.

#include <cstdint>
#include <variant>
#include <vector>

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/particle_requests.hpp"
#include "data/effect/random_streams.hpp"

namespace ostwend::client {

// The sub-kinds are the particle requests' own (`ATTACHED_SINGLE`: particle 189 at the point, attached to the
// serial; `ATTACHED_GROUP`: the set chosen by the selector; `ATTACHED_ELEMENT`: the element particle of the mask;
// `ATTACHED_MOVE`: the serial's particles moved to the point).
struct AttachedParticleFollowUp {
    std::uint8_t sub_kind = ATTACHED_SINGLE;
    std::uint8_t selector = 0;
    std::uint32_t serial = 0;
    std::uint32_t element = 0;  // sub-kind 2 only
    NativeVec4 point{};
    friend constexpr bool operator==(const AttachedParticleFollowUp&, const AttachedParticleFollowUp&) = default;
};
struct TintFollowUp {
    std::uint16_t hold = 0;  // 0 clears the tint
    friend constexpr bool operator==(const TintFollowUp&, const TintFollowUp&) = default;
};
struct ShakeNoticeFollowUp {
    std::uint8_t priority = 0;
    std::uint16_t shape = 0;  // frequency in the low byte, length in the high byte
    std::uint8_t mode = 0;
    friend constexpr bool operator==(const ShakeNoticeFollowUp&, const ShakeNoticeFollowUp&) = default;
};
struct RecordParticleFollowUp {
    std::uint16_t particle = 0;
    NativeVec4 point{};
    friend constexpr bool operator==(const RecordParticleFollowUp&, const RecordParticleFollowUp&) = default;
};
struct AbortFollowUp {
    std::uint64_t slot = 0;
    friend constexpr bool operator==(const AbortFollowUp&, const AbortFollowUp&) = default;
};

/// A follow-up for the combat effect frame; its kind is the alternative's index (0..4).
using EffectFollowUp =
    std::variant<AttachedParticleFollowUp, TintFollowUp, ShakeNoticeFollowUp, RecordParticleFollowUp, AbortFollowUp>;

inline constexpr std::uint8_t IMPACT_WATER_BURST = 255;

/// Starts every queued impact request's pieces and appends their follow-ups to `out`, in order; the request
/// list is empty afterwards. An element impact whose mask is not one bit among 4..128 is dropped (and logged)
/// after its first draw.
void spawn_impacts(FieldEffectState& state, data::LcgStream& rng, std::vector<EffectFollowUp>& out);

/// The plain shard of every impact family: size 1.0, particle 9..11 from u, variant 0, mode 2.
data::ShardRecord plain_impact_shard(const NativeVec4& point, const data::NativeVec3& orientation, NativeFloat speed,
                                     std::uint32_t u, std::uint32_t serial);

}  // namespace ostwend::client
