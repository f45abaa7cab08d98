/*
 * Fills effect slots and lightning strike entries on behalf of effects that have just launched,
 * landed, burst or fired. The common path is to draw from the shared generator, claim a free slot,
 * build the piece from the drawn bits and the slot's serial, and write it into the slot. A value
 * drawn before a claim is used up even when the claim fails, so the order of draws and claims
 * decides what later effects look like. Bolts use the separate generator context.mt and the strike
 * table instead. Sounds, attached particles and notices are queued on the context.
 */
#include "client/effects/slot_pass/chained_starts.hpp"

#include "data/effect/camera_shake.hpp"
#include "data/effect/pieces/spray_params.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"

namespace ostwend::client {
namespace {

// The one rotation handed to the shard transforms in this file: a quarter turn back in pitch, no
// roll or yaw.
constexpr data::NativeVec3 CHAINED_R{CHAINED_RING_PITCH, data::NATIVE_ZERO, data::NATIVE_ZERO};
constexpr NativeFloat CHAINED_20{0x41A00000u};        // 20.0
constexpr NativeFloat CHAINED_45{0x42340000u};        // 45.0
constexpr NativeFloat CHAINED_TENTH{0x3DCCCCCDu};     // 0.1
constexpr NativeFloat CHAINED_FOUR{0x40800000u};      // 4.0
constexpr NativeFloat CHAINED_250{0x437A0000u};       // 250.0
constexpr NativeFloat CHAINED_SHOT_SPEED{0xC2200000u};  // −40.0
constexpr NativeFloat CHAINED_SHOT_SINK{0xC0800000u};   // −4.0
// Turns a burst's element_index into the element value that start_element_debris tests. Index 0
// gives 4 and index 5 gives 128; index 6 gives 0, which takes none of that function's extra draws.
constexpr std::array<std::uint32_t, 7> CHAINED_ELEMENTS{4, 8, 16, 32, 64, 128, 0};

// Element 128 has no case of its own and takes the default, 69.
std::uint64_t chained_strike_sound(std::uint32_t element) {
    switch (element) {
    case 4: return 65;
    case 16: return 35;
    case 64: return 68;
    default: return 69;
    }
}

// The result becomes the variant of the SprayGrowthSlot that a landing starts; element 128 falls
// to the default, 4.
std::uint32_t chained_growth_variant(std::uint32_t element) {
    switch (element) {
    case 4: return 6;
    case 16: return 1;
    case 64: return 2;
    default: return 4;
    }
}

}  // namespace

// The number of draws depends on the element and on the pool. For element 32 a shard that gets a
// slot uses three draws (u, c, d) and one that doesn't uses two; element 16 uses one either way.
void start_element_debris(SlotPassContext& context, std::uint32_t e, const NativeVec4& point, std::uint32_t n) {
    for (std::uint32_t k = 0; k < n; ++k) {
        const auto u = static_cast<std::int32_t>(data::lcg_next(context.rng));
        const std::int32_t c = (e == 4 || e == 8 || e == 32) ? static_cast<std::int32_t>(data::lcg_next(context.rng)) : 0;
        const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
        // Goes on instead of leaving the loop, so a full pool still uses up the u and c draws of
        // the remaining shards.
        if (!slot) continue;
        const std::int32_t d = e == 32 ? static_cast<std::int32_t>(data::lcg_next(context.rng)) : 0;
        context.state.slots[slot->index] =
            ImpactShardSlot{data::element_burst_shard_transform(e, point, CHAINED_R, u, c, d, slot->serial)};
    }
}

// Uses one draw per shard whether or not a slot is free. The follow-up carries the slot's serial,
// the same key under which pass_impact_shard later reports moves.
void start_plain_shards(SlotPassContext& context, std::uint32_t count, NativeFloat speed, const NativeVec4& point,
                        const NativeVec4& orientation) {
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t u = data::lcg_next(context.rng);
        const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
        if (!slot) continue;
        context.state.slots[slot->index] = ImpactShardSlot{
            plain_impact_shard(point, {orientation[0], orientation[1], orientation[2]}, speed, u, slot->serial)};
        context.out.emplace_back(
            AttachedParticleFollowUp{.sub_kind = ATTACHED_SINGLE, .serial = slot->serial, .point = point});
    }
}

// Only STRIKE_FREE entries are taken. An entry marked STRIKE_RETIRED still counts as occupied
// until pass_strikes frees it, so a bolt can be dropped although an older one has already ended.
void store_lightning_strike(FieldEffectState& state, const data::LightningRays& rays) {
    for (LightningStrike& strike : state.strikes) {
        if (strike.marker != STRIKE_FREE) continue;
        // Assigns a whole new entry, so fields not named here, such as the ended flag, go back to
        // their defaults.
        strike = {.marker = STRIKE_HELD, .rays = rays};
        return;
    }
}

// Claims first and builds the shot only with a slot in hand. Of the volley only the hit counter is
// used: the shot shares it, so a hit counted in pass_shot is seen by pass_volley.
void start_homing_shot(SlotPassContext& context, const HomingLaunch& launch, const HomingVolleySlot& volley) {
    FieldEffectState& state = context.state;
    const std::optional<ClaimedSlot> slot = claim_free_slot(state);
    if (!slot) return;
    const data::HomingSpawn spawn =
        data::homing_spawn_point(launch.element, launch.frame, launch.centre, launch.r1, launch.r2);
    // The kind of the spawn, not the launch, decides whether the shot plays a clip. The spawn's
    // half_level becomes the delay, and the start velocity has only a z part, −4.
    HomingShotSlot shot{.clip_present = spawn.kind == 111,
                        .piece = {.position = spawn.position,
                                  .target = launch.target,
                                  .velocity = {data::NATIVE_ZERO, data::NATIVE_ZERO, CHAINED_SHOT_SINK},
                                  .speed = CHAINED_SHOT_SPEED,
                                  .delay = static_cast<std::int16_t>(spawn.half_level)},
                        .hits = volley.hits,
                        .spawn = spawn};
    // Each clip shot gets its own copy of the template cursor, so shots of one volley advance
    // their clips separately.
    if (shot.clip_present) shot.cursor = state.homing_clip_template;
    state.slots[slot->index] = std::move(shot);
}

void start_impact_ring(SlotPassContext& context, const NativeVec4& centre, std::uint8_t a) {
    for (int k = 0; k < 9; ++k) {
        const std::uint32_t u = data::lcg_next(context.rng);
        // Bits 3 to 6 of u pick particle 9, 10 or 11: a value of 14 leaves 2 and gives 11. As
        // 0..15 holds six multiples of three, particle 9 is slightly more frequent.
        const auto particle = static_cast<std::uint16_t>(a == 1 ? 0xFFF1 : 9 + (((u >> 3) & 15) % 3));
        const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
        if (!slot) continue;
        data::ShardRecord shard = data::impact_shard_transform(
            {data::NATIVE_ONE, particle, 0, static_cast<std::uint8_t>(2 + a)}, centre, CHAINED_R, CHAINED_45,
            static_cast<std::int32_t>(u), slot->serial);
        // Set after the transform so that these values replace whatever it put in the record.
        shard.size_factor = data::NATIVE_ONE;
        shard.lifetime = a == 1 ? 60 : 90;
        context.state.slots[slot->index] = ImpactShardSlot{shard};
        context.out.emplace_back(
            AttachedParticleFollowUp{.sub_kind = ATTACHED_GROUP, .selector = a, .serial = slot->serial, .point = centre});
    }
}

// Runs while the strike's own slot is still taken, so neither the ring nor the growth can land in
// it. Sounds, ring and growth start at any distance; the shake, its notice and the record
// particles need the point to be within reach.
void land_element_strike(SlotPassContext& context, std::uint32_t element, const NativeVec4& point, NativeFloat floor) {
    using namespace data::native_operators;
    // Element 64 leaves a bolt and an extra sound here and gets no shard ring below.
    if (element == 64) {
        store_lightning_strike(context.state, data::decode_lightning_rays(point, 1, data::NATIVE_ONE, context.mt));
        context.sounds.push_back({.sound = 41, .position = point});
    }
    context.sounds.push_back({.sound = chained_strike_sound(element), .position = point});
    // Reach is measured at floor height, not at the height the piece had when it landed.
    const bool reach = data::within_arc_and_reach(context.view, {point[0], point[1], floor, point[3]});
    if (reach) {
        data::start_camera_shake(context.state.camera_shake, 0, 1, 10, 0, context.rng);
        context.out.emplace_back(ShakeNoticeFollowUp{0, 0x0A01, 0});
    }
    const NativeFloat raised = floor + CHAINED_20;
    if (element != 64)
        start_impact_ring(context, {point[0], point[1], floor, data::NATIVE_ONE}, element == 128 ? 1 : 0);
    const NativeFloat scale = element == 64 ? NativeFloat{0x40000000u} : data::NATIVE_ONE;
    // The fourth component carries a scale, 2 for element 64 and 1 otherwise. Code that needs a
    // true point has to replace it, as slot_in_view does.
    const NativeVec4 at{point[0], point[1], raised, scale};
    if (const std::optional<ClaimedSlot> slot = claim_free_slot(context.state))
        context.state.slots[slot->index] =
            SprayGrowthSlot{.point = at,
                            .variant = chained_growth_variant(element),
                            .growth = {.size = data::NATIVE_ONE, .alpha = data::NATIVE_ONE, .step_count = 1,
                                       .marker = 1}};
    if (!reach) return;
    if (element == 16) {
        context.out.emplace_back(RecordParticleFollowUp{91, at});
        context.out.emplace_back(RecordParticleFollowUp{93, at});
    } else if (element == 64) {
        context.out.emplace_back(RecordParticleFollowUp{190, at});
        context.out.emplace_back(RecordParticleFollowUp{191, at});
    }
}

// Groups clumps in fours: 29..32 give m = 0, 33..36 give 1, 37..40 give 2 and 41..44 give 3. Clump
// 28 gives 1023 >> 2 = 255 and returns before anything is drawn.
void start_material_debris(SlotPassContext& context, std::uint32_t clump, const NativeVec4& point) {
    const std::uint32_t m = ((clump + 995) >> 2) & 0xFF;
    if (m >= 4) return;
    for (int k = 0; k < 6; ++k) {
        const auto u = static_cast<std::int32_t>(data::lcg_next(context.rng));
        // Drawn before the claim, so a full pool still uses u and f here. Group 3 has a single
        // particle and skips the draw.
        const std::uint32_t f = m != 3 ? data::lcg_next(context.rng) : 0;
        const std::uint16_t particle = m == 0 ? static_cast<std::uint16_t>(42 + ((f >> 3) & 3))
                                       : m == 1 ? static_cast<std::uint16_t>(46 + ((f >> 3) & 3))
                                       : m == 2 ? std::uint16_t{50}
                                                : std::uint16_t{51};
        const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
        if (!slot) continue;
        data::ShardRecord shard;
        if (m <= 1) {
            shard = data::burst_shard_transform(data::SHARD_BURST_STONE, point, CHAINED_R, u,
                                                static_cast<std::int32_t>(f), slot->serial);
        } else if (m == 2) {
            // The returned value is dropped on purpose: the yaw below is read from the generator's
            // advanced state. The mask 0xF800 leaves 32 possible angles, 2048 units apart.
            data::lcg_next(context.rng);
            shard = data::burst_shard_transform(data::SHARD_BURST_DUST, point, CHAINED_R, u,
                                                static_cast<std::int32_t>(f), slot->serial);
            shard.mode = 8;
            shard.yaw = data::angle16_to_radians(static_cast<std::int32_t>((context.rng.state >> 35) & 0xF800));
        } else {
            shard = data::burst_shard_transform(data::SHARD_BURST_DUST, point, CHAINED_R, u, 0, slot->serial);
            shard.mode = 10;
            shard.extra = 17;
        }
        shard.particle = particle;
        context.state.slots[slot->index] = ImpactShardSlot{shard};
    }
    // The second pass adds dust with one particle per group, 52 to 55. Here f is drawn after the
    // claim, so a full pool uses only u per piece, unlike the first pass.
    for (int k = 0; k < 6; ++k) {
        const auto u = static_cast<std::int32_t>(data::lcg_next(context.rng));
        const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
        if (!slot) continue;
        const auto f = static_cast<std::int32_t>(data::lcg_next(context.rng));
        data::ShardRecord shard = data::burst_shard_transform(data::SHARD_BURST_DUST, point, CHAINED_R, u, f, slot->serial);
        shard.particle = static_cast<std::uint16_t>(52 + m);
        context.state.slots[slot->index] = ImpactShardSlot{shard};
    }
}

// Works on the copy made before the burst's step, so state is the value the step started from. The
// four followers get phases 1 to 4 in zero_a, which keeps them from starting followers themselves.
void start_element_burst_chain(SlotPassContext& context, const ElementBurstSlot& burst) {
    if (burst.zero_a != 0) return;  // only the first burst hands on
    if (burst.state == 12) {
        for (std::uint64_t phase = 1; phase <= 4; ++phase)
            if (const std::optional<ClaimedSlot> slot = claim_free_slot(context.state))
                context.state.slots[slot->index] = ElementBurstSlot{.position = burst.position,
                                                                    .element_index = burst.element_index,
                                                                    .zero_a = phase,
                                                                    .special = burst.special};
        return;
    }
    if (burst.state != 22 || burst.value != 0) return;
    // Special 0 gives 6 shards and special 3 gives 12. The sum is cut to 16 bits, so the zero test
    // below matters only if it wraps.
    const auto n = static_cast<std::uint16_t>(2 * burst.special + 6);
    if (n == 0 || burst.element_index >= CHAINED_ELEMENTS.size()) return;
    start_element_debris(context, CHAINED_ELEMENTS[burst.element_index], burst.position, n);
}

// An unknown element or a tier without parameters returns before any draw, leaving the generator
// untouched.
void start_tiered_spray_pieces(SlotPassContext& context, const TieredSpraySlot& spray, std::int32_t count) {
    using namespace data::native_operators;
    const std::uint32_t e = spray.element;
    if (e != 4 && e != 8 && e != 16 && e != 32) return;
    // Reads the tier straight out of the packed word, so this shift has to match pass_rate_word.
    const auto tier = static_cast<std::uint8_t>((spray.tier_word >> 48) & 0xFF);
    const std::optional<std::array<NativeFloat, 4>> params = data::tiered_spray_params(tier);
    if (!params) return;
    for (std::int32_t piece = 0; piece < count; ++piece) {
        const std::uint32_t u = data::lcg_next(context.rng);
        const std::optional<ClaimedSlot> slot = claim_free_slot(context.state);
        if (!slot) continue;
        // Gives 0.3 to 0.9 in steps of a tenth. The switch then halves it for element 4 (0.15 to
        // 0.45), multiplies it by four for element 16 (1.2 to 3.6) and replaces it with 1 for
        // element 32.
        NativeFloat a = data::native_i32_to_f32(static_cast<std::int32_t>(((u >> 5) % 7) + 3)) * CHAINED_TENTH;
        std::uint16_t particle = 0;
        switch (e) {
        case 4: particle = static_cast<std::uint16_t>(92 + ((u >> 3) & 3)); a = a * data::NATIVE_HALF; break;
        case 8: particle = static_cast<std::uint16_t>(96 + ((u >> 3) & 3)); break;
        case 16: particle = 100; a = a * CHAINED_FOUR; break;
        default: particle = 101; a = data::NATIVE_ONE; break;
        }
        const auto& [angle, second, third, fourth] = *params;
        // One to seven tenths of the fourth parameter. With u = 0x80 the masked value is 16, 16 %
        // 7 = 2, and the radius is 0.3 times the parameter.
        const NativeFloat radius =
            (fourth * CHAINED_TENTH) * data::native_i32_to_f32(static_cast<std::int32_t>((((u >> 3) & 0xFF0) % 7) + 1));
        std::uint16_t frame = 0;
        std::int16_t tilt = 0;
        // Only elements 16 and 32 reach particles 100 and 101. They use one more draw per placed
        // piece, and the tilt comes from the generator's state after it.
        if (particle >= 100) {
            frame = static_cast<std::uint16_t>((u >> 3) & 3);
            data::lcg_next(context.rng);
            tilt = static_cast<std::int16_t>((context.rng.state >> 35) & 0xF100);
        }
        // The total is one of sixteen steps of 4096 held in a signed 16-bit field: step 3 is
        // 12288, while step 8 wraps to −32768 and step 15 to −4096.
        context.state.slots[slot->index] = SprayPieceSlot{{.yaw = a,
                                                           .radius = radius,
                                                           .alpha = data::NATIVE_ONE,
                                                           .centre = spray.position,
                                                           .offset_x = spray.second[0],
                                                           .offset_y = spray.second[1],
                                                           .height = spray.second[2],
                                                           .fourth_step = spray.second[3],
                                                           .angular_a = angle,
                                                           .radius_step = second,
                                                           .height_step = third,
                                                           .angular_b = fourth,
                                                           .frame_kind = particle,
                                                           .tilt = tilt,
                                                           .frame = frame,
                                                           .total = static_cast<std::int16_t>(((u >> 15) & 15) * 4096)}};
    }
}

void start_ray_strike(SlotPassContext& context, const LightningSpraySlot& storm) {
    const NativeVec4 point = data::offset_in_space(storm.position, storm.second, context.space);
    // The ray count is drawn before the rays are decoded from the same generator. Both happen even
    // when no strike entry is free, because the bolt is dropped only when it is stored.
    const auto rays = static_cast<std::uint8_t>((data::mt19937_next_u32(context.mt) & 7) + 1);
    store_lightning_strike(context.state, data::decode_lightning_rays(point, rays, CHAINED_250, context.mt));
}

}  // namespace ostwend::client
