/*
 * Turns queued impact requests into shards stored in the field's effect slots, and hands back a
 * particle follow-up with the shards of some kinds. The request's kind picks the path: a water
 * burst leaves early, kinds 0 and 1 first need parameters for their element, and the others differ
 * in the random values they take and the transform that builds the shard. All requests share one
 * random stream and one slot table, so the order of requests, draws and slot claims decides the
 * result.
 */
#include "client/effects/slot_pass/impact_spawner.hpp"

#include "client/effects/cinematic/water_burst_fx.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/pieces/shards.hpp"
#include "data/native/native_angle.hpp"
#include "platform/logging.hpp"

#include <bit>

namespace ostwend::client {
namespace {

constexpr NativeFloat IMPACT_HALF{0x3F000000u};  // 0.5

const platform::Logger& impact_log() {
    static const platform::Logger log{"ostwend::client::impact_spawner"};
    return log;
}

data::NativeVec3 impact_orientation(const NativeVec4& b) { return {b[0], b[1], b[2]}; }

/// The piece parameters of an element impact, none for a mask that is not one bit among 4..128.
std::optional<data::ShardParams> impact_element_params(std::uint8_t kind, std::uint32_t element, std::uint32_t r) {
    // The base depends on the kind, except for element 4, which uses particles 134 to 137 either
    // way. For kind 0, element 16 and r = 13 the particle is 155 + 4 = 159 and the variant is 13 &
    // 7 = 5.
    const std::uint16_t base = kind == 0 ? 155 : 114;
    switch (element) {
    case 4: return data::ShardParams{IMPACT_HALF, static_cast<std::uint16_t>(134 + (r & 3)), 0, kind};
    case 8: return data::ShardParams{IMPACT_HALF, static_cast<std::uint16_t>(base + (r & 3)), 0, kind};
    case 16: return data::ShardParams{data::NATIVE_ONE, static_cast<std::uint16_t>(base + 4), static_cast<std::uint16_t>(r & 7), kind};
    case 32: return data::ShardParams{data::NATIVE_ONE, static_cast<std::uint16_t>(base + 5), static_cast<std::uint16_t>(r & 3), kind};
    case 64: return data::ShardParams{data::NATIVE_ONE, static_cast<std::uint16_t>(base + 6), static_cast<std::uint16_t>(r & 7), kind};
    case 128: return data::ShardParams{data::NATIVE_ONE, static_cast<std::uint16_t>(base + 7), static_cast<std::uint16_t>(r & 3), kind};
    default: return std::nullopt;
    }
}

void impact_water_burst(FieldEffectState& state, data::LcgStream& rng, const ImpactRequest& request) {
    // The request's words as the water burst reads them: flash and burst bytes, the position, a three-word point.
    data::command::Burst2 burst{.flash = static_cast<std::uint8_t>(request.count & 0xFF),
                                .burst = static_cast<std::uint8_t>((request.count >> 8) & 0xFF),
                                .position = request.a,
                                .second = {request.b[0].bits, request.b[1].bits, request.b[2].bits},
                                .value = request.value,
                                .rest = {}};
    // For this kind the count is two packed bytes, not a number of pieces: 0x0300 means flash 0
    // and burst 3. Only a flash byte of exactly 1 is turned away, before the stream is handed on.
    if (burst.flash == 1) {
        impact_log().warn("water burst request with its flash byte set dropped");
        return;
    }
    spawn_water_burst(burst, rng, state);
}

void impact_request(FieldEffectState& state, data::LcgStream& rng, const ImpactRequest& request,
                    std::vector<EffectFollowUp>& out) {
    const std::uint8_t kind = request.kind;
    if (kind == IMPACT_WATER_BURST) return impact_water_burst(state, rng, request);
    // The water burst's kind is 255, so it has to branch off before this check.
    if (kind > 9) data::invariant_failure("impact request kind outside its families");
    const data::NativeVec3 orientation = impact_orientation(request.b);
    // The value word holds the bit pattern of the speed, not an integer to convert.
    const NativeFloat speed{request.value};
    std::optional<data::ShardParams> element_params;
    if (kind <= 1) {
        // Drawn once per request, so all pieces of an element impact share one particle and
        // variant. The bits come from the advanced state, from bit 35 up, not from the returned
        // number.
        data::lcg_next(rng);
        element_params = impact_element_params(kind, request.element, static_cast<std::uint32_t>(rng.state >> 35));
        if (!element_params) {
            impact_log().warn("element impact of kind {} with element mask {:#x} dropped", kind, request.element);
            return;
        }
    }
    for (std::uint64_t n = 0; n < request.count; ++n) {
        const std::uint32_t u = data::lcg_next(rng);
        std::optional<std::uint32_t> f;
        // Kinds 6 and 8 take their second draw before the slot is claimed, kinds 7 and 9 only
        // after. With no slot free, a piece of kind 6 therefore uses two draws and one of kind 7
        // only one.
        if (kind == 6 || kind == 8) f = data::lcg_next(rng);
        const std::optional<ClaimedSlot> slot = claim_free_slot(state);
        // Moves on to the next piece instead of leaving the loop, so the remaining pieces still
        // make their draws.
        if (!slot) continue;
        data::ShardRecord shard;
        const auto su = static_cast<std::int32_t>(u);
        if (kind == 8 || kind == 9) {
            if (!f) f = data::lcg_next(rng);
            std::int32_t angle = 0;
            if (kind == 8) {
                data::lcg_next(rng);
                // Keeps the top five bits of a 16-bit angle, giving 32 headings in steps of 0x800
                // from 0 to 0xF800.
                angle = static_cast<std::int32_t>((rng.state >> 35) & 0xF800);
            }
            shard = data::burst_shard_transform(data::SHARD_BURST_DUST, request.a, orientation, su,
                                                static_cast<std::int32_t>(*f), slot->serial);
            // Both kinds share the dust transform, so particle and mode are set afterwards; only
            // kind 8 also replaces the yaw.
            shard.particle = kind == 8 ? 50 : 54;
            shard.mode = kind;
            if (kind == 8) shard.yaw = data::angle16_to_radians(angle);
        } else if (kind == 6 || kind == 7) {
            if (!f) f = data::lcg_next(rng);
            shard = data::burst_shard_transform(kind, request.a, orientation, su, static_cast<std::int32_t>(*f),
                                                slot->serial);
        } else if (kind <= 1) {
            // The parameters are present here, because a request of kind 0 or 1 without them has
            // already returned.
            shard = data::impact_shard_transform(*element_params, request.a, orientation, speed, su, slot->serial);
        } else {
            // Kinds 2 to 5 end here. The follow-up carries the serial of the shard built next,
            // which ties the particle to it.
            out.emplace_back(AttachedParticleFollowUp{.sub_kind = ATTACHED_SINGLE, .serial = slot->serial,
                                                      .point = request.a});
            shard = plain_impact_shard(request.a, orientation, speed, u, slot->serial);
            shard.size_factor = data::NATIVE_ONE;
        }
        state.slots[slot->index] = ImpactShardSlot{shard};
    }
}

}  // namespace

data::ShardRecord plain_impact_shard(const NativeVec4& point, const data::NativeVec3& orientation, NativeFloat speed,
                                     std::uint32_t u, std::uint32_t serial) {
    // Bits 3 to 6 of u choose the particle: u = 40 gives 5, 5 % 3 = 2, so particle 11. The whole
    // of u also goes on to the transform.
    const data::ShardParams params{data::NATIVE_ONE, static_cast<std::uint16_t>(9 + (((u >> 3) & 15) % 3)), 0, 2};
    return data::impact_shard_transform(params, point, orientation, speed, static_cast<std::int32_t>(u), serial);
}

// Requests are served in queue order, so an earlier one can use up the free slots and leave a
// later one with draws but no shards.
void spawn_impacts(FieldEffectState& state, data::LcgStream& rng, std::vector<EffectFollowUp>& out) {
    // Nothing below queues impacts, so the list is walked in place and then emptied (its storage kept for the
    // next frame).
    for (std::size_t i = 0; i < state.impacts.size(); ++i) impact_request(state, rng, state.impacts[i], out);
    state.impacts.clear();
}

}  // namespace ostwend::client
