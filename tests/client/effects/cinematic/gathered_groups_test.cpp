/*
 * Tests how a gathered group collects its parts and turns into a delayed cinematic once the last
 * one is there. A group waits in fx.gathered_groups under its owner's number; start_gathered_group
 * is called after each change, leaves an incomplete group in place, and otherwise registers the
 * owner, adds flash objects and a sound cue, and removes the group. A burst needs value parts
 * only, while a track also needs its geometry parts. The tests work out the expected positions
 * with the same native arithmetic, so they can compare exactly.
 */
#include "client/effects/cinematic/gathered_groups.hpp"

#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "data/effect/coordinate_space.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using data::NativeVec4;
using support::f;

NativeVec4 gathered_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

HomingCinematicFx gathered_state() {
    HomingCinematicFx fx;
    fx.world = data::new_cinematic_world(std::make_shared<const data::CinematicClip>());
    return fx;
}

// Value part k carries (k * 0x01010101 + 1, its complement): spread over the whole signed range.
std::vector<GatheredSlot> gathered_slots(std::size_t count) {
    std::vector<GatheredSlot> slots(count);
    for (std::size_t k = 0; k < count; ++k) {
        // For k = 1 this is 0x03030303 + 1 = 0x03030304, with 0xFCFCFCFB as its complement. Up to
        // k = 40 the first value stays below 0x80000000, so read as signed numbers each slot holds
        // one value that is not negative and one that is.
        const auto low = static_cast<std::uint32_t>(k * 0x01010101u * 3 + 1);
        slots[k] = {true, {low, ~low}};
    }
    return slots;
}

// Counts the objects of kind 13, the ground fades that serve as flashes; empty slots are passed
// over.
std::size_t gathered_flashes(const data::CinematicWorld& world) {
    std::size_t n = 0;
    for (const auto& object : world.globals)
        if (object && data::cinematic_kind(*object) == 13) ++n;
    return n;
}

TEST(GatheredGroups, ABurstWaitsForAllFortyPartsAndThenStarts) {
    HomingCinematicFx fx = gathered_state();
    std::vector<FieldSoundCue> cues;
    GatheredGroup group{.anchor = gathered_at(100, 200, 10), .effect = GATHERED_BURST_EFFECT};
    fx.gathered_groups[5] = group;
    // The slots are not set at all here, which must count as waiting and not as a group that needs
    // no values.
    start_gathered_group(fx, 5, cues);  // no value part yet
    EXPECT_TRUE(fx.gathered_groups.contains(5));

    group.slots = gathered_slots(40);
    (*group.slots)[39].present = false;
    fx.gathered_groups[5] = group;
    start_gathered_group(fx, 5, cues);  // 39 of 40
    EXPECT_TRUE(fx.gathered_groups.contains(5));
    EXPECT_TRUE(cues.empty());
    // Waiting must leave no owner behind, or the later start would find this one already
    // registered.
    EXPECT_FALSE(data::cinematic_owner_registered(fx.world, 5));

    (*fx.gathered_groups[5].slots)[39].present = true;
    start_gathered_group(fx, 5, cues);
    // A started group leaves the map, so a further call for 5 would stop on the missing key, as
    // the death test below shows.
    EXPECT_FALSE(fx.gathered_groups.contains(5));
    ASSERT_TRUE(fx.world.delayed_owners.contains(5));
    const data::DelayedOwner& owner = fx.world.delayed_owners.at(5);
    EXPECT_EQ(owner.variant, 5);
    EXPECT_EQ(owner.tier, 4);
    const auto& points = std::get<data::DelayedPoints>(owner.state).points;
    ASSERT_EQ(points.size(), 16u);
    EXPECT_EQ(points[0].countdown, 1);
    EXPECT_EQ(points[1].countdown, 3);
    EXPECT_EQ(points[15].countdown, 38);
    EXPECT_EQ(gathered_flashes(fx.world), 16u);
    ASSERT_EQ(cues.size(), 1u);
    // The cue sounds at the anchor itself, height 10, and not at the raised centre, height 290.
    EXPECT_EQ(cues[0], (FieldSoundCue{.sound = 56, .position = gathered_at(100, 200, 10), .option_tag = 1,
                                      .option_value = 0x48, .emitter_mode = 0}));

    // The pieces: radius = scaled(v1, 500) + 100 (signed), turned by v2 about y and v3 about z, round the centre
    // 280 above the anchor.
    std::vector<std::optional<std::uint64_t>> parts;
    // The first value goes into the low 32 bits and the second into the high ones, so they are
    // drawn in the order they have in the slot.
    for (const GatheredSlot& s : gathered_slots(40)) parts.emplace_back(s.values[0] | std::uint64_t{s.values[1]} << 32);
    CinematicValues values{parts};
    const NativeVec4 centre = {f(100), f(200), f(290), f(1)};
    for (std::size_t k = 0; k < 16; ++k) {
        // The same native operations in the same order as expected of the code: the turn about y
        // comes before the one about z, and swapping them would move the piece.
        const data::NativeFloat r = data::native_plus(cinematic_scaled(values.next(), f(500)), f(100));
        data::NativeMat4 m = data::vu_rotate_matrix(data::native_identity_matrix(), 1, cinematic_angle(values.next()));
        m = data::vu_rotate_matrix(m, 2, cinematic_angle(values.next()));
        const NativeVec4 o = data::native_vec4_mul_mat4(m, {r, f(0), f(0), f(1)});
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(points[k].position[i], data::native_plus(centre[i], o[i])) << k;
        // Each piece takes five values, and these last two do not affect its position. They must
        // still be drawn, or the next piece would start at the wrong value: 16 pieces * 5 = 80 =
        // 40 slots * 2.
        values.next();
        values.next();
    }
}

TEST(GatheredGroups, ATrackWaitsForItsGeometryParts) {
    HomingCinematicFx fx = gathered_state();
    std::vector<FieldSoundCue> cues;
    GatheredGroup group{.anchor = gathered_at(0, 0), .effect = GATHERED_TRACK_EFFECT};
    // Each part gets its own place and delay, so a mix-up in the order would show in the points.
    for (std::size_t p = 0; p < GATHERED_TRACK_PARTS; ++p)
        group.parts[p] = {.state = 0, .position = gathered_at(static_cast<float>(p), 1), .delay = static_cast<std::int32_t>(p)};
    group.parts[14].state = GATHERED_PART_MISSING;
    fx.gathered_groups[9] = group;
    start_gathered_group(fx, 9, cues);  // a geometry part came before any value part
    EXPECT_TRUE(fx.gathered_groups.contains(9));

    fx.gathered_groups[9].slots = gathered_slots(4);
    start_gathered_group(fx, 9, cues);  // every value part, but part 14 is missing
    EXPECT_TRUE(fx.gathered_groups.contains(9));

    fx.gathered_groups[9].parts[14].state = 0;
    start_gathered_group(fx, 9, cues);
    EXPECT_FALSE(fx.gathered_groups.contains(9));
    ASSERT_TRUE(fx.world.delayed_owners.contains(9));
    const data::DelayedOwner& owner = fx.world.delayed_owners.at(9);
    EXPECT_EQ(owner.tier, 3);
    const auto& points = std::get<data::DelayedPoints>(owner.state).points;
    ASSERT_EQ(points.size(), 15u);
    // A track takes its places and delays from the parts as they are: part 14 at (14, 1) with
    // delay 14 becomes point 14 with countdown 14.
    EXPECT_EQ(points[14].position, gathered_at(14, 1));
    EXPECT_EQ(points[14].countdown, 14);
    // The flashes don't follow the number of points: fifteen points come with four flashes.
    EXPECT_EQ(gathered_flashes(fx.world), 4u);
    EXPECT_EQ(cues.size(), 1u);
}

TEST(GatheredGroups, OnTheRingTheCentreAndPiecesTurnBackNearTheReference) {
    HomingCinematicFx fx = gathered_state();
    std::vector<FieldSoundCue> cues;
    // The ring is 48,000 long, so the anchor at 200 lies 200 - 47900 + 48000 = 300 east of this
    // reference, across the edge.
    const NativeVec4 reference = gathered_at(47900, 100);
    GatheredGroup group{.slots = gathered_slots(40), .anchor = gathered_at(200, 100), .reference = reference,
                        .effect = GATHERED_BURST_EFFECT};
    // The most negative value converts to exactly -500: radius -400.
    (*group.slots)[0].values[0] = 0x80000000u;
    (*group.slots)[0].values[1] = 0;
    (*group.slots)[1].values[0] = 0;
    fx.gathered_groups[1] = group;
    start_gathered_group(fx, 1, cues);
    const auto& owner = fx.world.delayed_owners.at(1);
    EXPECT_EQ(owner.ring.mode, data::COORDINATE_FIELD_RING);
    const auto& first = std::get<data::DelayedPoints>(owner.state).points[0].position;
    // The centre is seen 300 east of the reference; the first piece lies 400 back along x from it.
    const NativeVec4 seen = data::field_ring_delta(reference, gathered_at(200, 100));
    EXPECT_EQ(seen[0], f(300));
    // The anchor has height 0, so the raised centre is at 280.
    const NativeVec4 centre{seen[0], seen[1], f(280), f(1)};
    data::NativeMat4 m = data::vu_rotate_matrix(data::native_identity_matrix(), 1, f(0));
    m = data::vu_rotate_matrix(m, 2, f(0));
    const NativeVec4 o = data::native_vec4_mul_mat4(m, {f(-400), f(0), f(0), f(1)});
    NativeVec4 piece{};
    for (std::size_t i = 0; i < 4; ++i) piece[i] = data::native_plus(centre[i], o[i]);
    EXPECT_EQ(first, data::field_ring_offset(reference, piece));
    // The piece stands at 300 - 400 = -100 as seen from the reference, and 47900 - 100 = 47800
    // needs no wrap.
    EXPECT_EQ(first[0], f(47800)) << "near the reference, across the ring's edge";
    // Every flash stands at the centre turned back onto the field.
    for (const auto& object : fx.world.globals) {
        if (!object || data::cinematic_kind(*object) != 13) continue;
        const auto& flash = std::get<data::GroundFadeObject>(*object);
        EXPECT_EQ(flash.code, 161u);
        EXPECT_EQ(flash.first, data::field_ring_offset(reference, centre));
    }
}

TEST(GatheredGroupsDeathTest, AMissingGroupStops) {
    HomingCinematicFx fx = gathered_state();
    std::vector<FieldSoundCue> cues;
    EXPECT_DEATH(start_gathered_group(fx, 3, cues), "no entry found for key");
    // 41 slots hold 82 values, but the 16 pieces use 80. The two left over must stop the program
    // and not be dropped.
    fx.gathered_groups[3] = GatheredGroup{.slots = gathered_slots(41), .effect = GATHERED_BURST_EFFECT};
    EXPECT_DEATH(start_gathered_group(fx, 3, cues), "randoms.next\\(\\).is_none\\(\\)");
}

}  // namespace
}  // namespace ostwend::client
