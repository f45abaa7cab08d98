/*
 * Tests how a cinematic effect is built from the random values that arrive with its event, then
 * registered and run to its end. CinematicValues hands the values out in order, and each
 * constructor must take an exact number in a fixed sequence, so most tests feed values equal to
 * their own index and read the draw order back from the result. Positions are checked with a plain
 * anchor and with one beyond the seam of the ring-shaped field. The end-to-end tests register the
 * built owners in a world and step it until its object pool is empty.
 */
#include "client/effects/cinematic/cinematic_constructors.hpp"

#include "client/effects/cinematic/cinematic_registrations.hpp"
#include "data/effect/coordinate_space.hpp"
#include "support/cinematic_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <vector>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeVec4;

// Reads the stored bits as a host float; nothing is rounded or converted.
float construct_t_host(NativeFloat v) { return std::bit_cast<float>(v.bits); }

// Takes host floats and keeps their exact bits; w defaults to 1, which the positions in these
// tests use.
NativeVec4 construct_t_quad(float x, float y, float z, float w = 1.0f) {
    return {NativeFloat{std::bit_cast<std::uint32_t>(x)}, NativeFloat{std::bit_cast<std::uint32_t>(y)},
            NativeFloat{std::bit_cast<std::uint32_t>(z)}, NativeFloat{std::bit_cast<std::uint32_t>(w)}};
}

// Parts whose values are their own indices: part p carries 2p (low half) and 2p + 1 (high half).
std::vector<std::optional<std::uint64_t>> construct_t_indexed(std::size_t parts) {
    // The k-th value drawn is therefore k itself, so an expected number also names the draw it
    // must have come from.
    std::vector<std::optional<std::uint64_t>> out;
    for (std::uint64_t p = 0; p < parts; ++p) out.push_back((2 * p) | ((2 * p + 1) << 32));
    return out;
}

// Parts that carry the listed values in order.
std::vector<std::optional<std::uint64_t>> construct_t_listed(const std::vector<std::uint32_t>& values) {
    std::vector<std::optional<std::uint64_t>> out;
    // Two values fill one part, the first in the low half; with an odd count the last high half is
    // padded with 0.
    for (std::size_t i = 0; i < values.size(); i += 2)
        out.push_back(std::uint64_t{values[i]} | (std::uint64_t{i + 1 < values.size() ? values[i + 1] : 0u} << 32));
    return out;
}

// Without an origin, positions stay as they are. With the origin at x 47900 below, the anchor at x
// 100 is carried round to 48100, next to the origin, which shows a ring 48000 long.
const CinematicAnchor CONSTRUCT_T_PLAIN{construct_t_quad(100, 200, 30), std::nullopt};
// The anchor lies just past the ring's seam from the event's origin.
const CinematicAnchor CONSTRUCT_T_SEAM{construct_t_quad(100, 200, 30), construct_t_quad(47900, 200, 0)};

TEST(CinematicValues, TakesEachPartsLowHalfFirstAndStopsPastTheEndOrAtAMissingPart) {
    // The first part holds 1 in its low half and 2 in its high half; the second holds 0x80000000
    // and then 0xFFFFFFFF.
    const std::vector<std::optional<std::uint64_t>> parts{0x0000000200000001u, 0xFFFFFFFF80000000u};
    CinematicValues values(parts);
    EXPECT_EQ(values.next(), 1);
    EXPECT_EQ(values.next(), 2);
    EXPECT_EQ(values.next(), INT32_MIN);  // values are signed
    EXPECT_EQ(values.next(), -1);
    EXPECT_EQ(values.left(), 0u);
    EXPECT_DEATH(values.next(), "more values than its group carries");
    // The first part still yields two values, 1 and then 0 from its empty high half, so the
    // missing part is reached only by the third call.
    const std::vector<std::optional<std::uint64_t>> gap{1u, std::nullopt};
    CinematicValues holed(gap);
    holed.next();
    holed.next();
    EXPECT_DEATH(holed.next(), "a part that never came");
}

TEST(CinematicConversions, ScaleTowardZeroAndReadTheRingOffsetSigned) {
    // 0x7FFFFFFF × 500 × 2^-31 is 499.99999977: toward zero 499.99997, where the nearest single is 500.0.
    EXPECT_EQ(cinematic_scaled(INT32_MAX, NativeFloat{0x43FA0000u}).bits, 0x43F9FFFFu);
    // The lowest value is exactly −1 after scaling, so this gives exactly −500 with no rounding
    // involved.
    EXPECT_EQ(cinematic_scaled(INT32_MIN, NativeFloat{0x43FA0000u}).bits, 0xC3FA0000u);
    EXPECT_EQ(cinematic_angle(INT32_MIN).bits, 0xC0490FDBu);  // −π of the single π
    // Clearing the sign bit alone would leave 0x00000001; the expected 0 shows that a denormal is
    // flushed to zero as well.
    EXPECT_EQ(cinematic_magnitude(NativeFloat{0x80000001u}).bits, 0u);
    EXPECT_EQ(cinematic_magnitude(NativeFloat{0xBF800000u}).bits, 0x3F800000u);
    // The radius is the value times 100 × 2^-31, cut to a whole number toward zero. The highest
    // value gives 99.99999995 and so 99, while the lowest gives exactly −100, so the range is not
    // symmetric.
    const struct {
        const char* name;
        std::uint32_t radius;
        float x;
    } cases[] = {
        {"zero", 0, 0},
        {"a half", 0x40000000u, 50},
        {"the highest truncates to 99", 0x7FFFFFFFu, 99},
        {"the lowest is −100", 0x80000000u, -100},
        {"a small negative truncates to 0", 0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second value is the angle; at 0 the whole radius falls on x and y stays 0.
        const auto parts = construct_t_listed({c.radius, 0});
        CinematicValues values(parts);
        const NativeVec4 offset = random_ring_offset(values);
        EXPECT_EQ(construct_t_host(offset[0]), c.x);
        EXPECT_EQ(construct_t_host(offset[1]), 0.0f);
        EXPECT_EQ(construct_t_host(offset[3]), 1.0f);
        EXPECT_EQ(values.taken(), 2u);
    }
}

// One row per delayed constructor, brought to a common signature. The sizes count parts of two
// values each at tiers 3 and 4, and the variant is expected both as the owner's number and as the
// index of its state alternative.
struct ConstructTFamily {
    const char* name;
    std::function<std::optional<DelayedProgram>(std::uint8_t, const CinematicAnchor&, CinematicValues&)> build;
    std::size_t parts3;
    std::size_t parts4;
    std::uint8_t variant;
};

// The sizes follow from the draws. At tier 3, x102 takes 16 × 6 = 96 values or 48 parts, the track
// 4 × 5 = 20 or 10 parts, the ring 6 × 4 + 8 × 2 = 40 or 20 parts, and x406 8 × 2 = 16 or 8 parts.
// At tier 4, x406 takes 32 spark values, 32 models and 32 × 4 petal values, 192 in all or 96
// parts.
const ConstructTFamily CONSTRUCT_T_FAMILIES[] = {
    {"x102", spawn_x102_cinematic, 48, 96, 3},
    {"track", build_track_cinematic, 10, 40, 5},
    {"ring", build_ring_cinematic, 20, 28, 0},
    {"x406",
     [](std::uint8_t tier, const CinematicAnchor& anchor, CinematicValues& values) {
         // The optional target is left empty, so the spell falls back on the anchor.
         return spawn_x406_cinematic(tier, anchor, std::nullopt, values);
     },
     8, 96, 1},
};

TEST(CinematicConstructors, EachFamilyTakesExactlyItsGroupsValues) {
    for (const ConstructTFamily& family : CONSTRUCT_T_FAMILIES)
        for (const std::uint8_t tier : {3, 4}) {
            SCOPED_TRACE(std::string(family.name) + " tier " + std::to_string(tier));
            const auto parts = construct_t_indexed(tier == 3 ? family.parts3 : family.parts4);
            CinematicValues values(parts);
            const std::optional<DelayedProgram> program = family.build(tier, CONSTRUCT_T_PLAIN, values);
            ASSERT_TRUE(program.has_value());
            // Zero left shows that nothing was skipped; a draw too many would already have ended
            // the process.
            EXPECT_EQ(values.left(), 0u);
            EXPECT_EQ(program->owner.variant, family.variant);
            EXPECT_EQ(program->owner.tier, tier);
            // The number and the order of the state alternatives must agree, so reordering the
            // alternatives means renumbering the families.
            EXPECT_EQ(program->owner.state.index(), family.variant);
            // The trigger stands 10.0 above the anchor.
            EXPECT_EQ(construct_t_host(program->owner.trigger.position[2]), 40.0f);
        }
    for (const ConstructTFamily& family : CONSTRUCT_T_FAMILIES) {
        const auto parts = construct_t_indexed(family.parts4);
        CinematicValues values(parts);
        EXPECT_FALSE(family.build(5, CONSTRUCT_T_PLAIN, values).has_value()) << family.name;
        // A tier that is refused must be refused before the first draw, leaving the group unread.
        EXPECT_EQ(values.taken(), 0u) << family.name;
    }
}

TEST(CinematicConstructors, TheX102ShotsTakeTheirModelsFirstThenFiveValuesEach) {
    for (const std::uint8_t tier : {3, 4}) {
        SCOPED_TRACE(static_cast<int>(tier));
        const std::size_t pieces = tier == 3 ? 16 : 32;
        for (const bool seam : {false, true}) {
            SCOPED_TRACE(seam);
            // Six values a piece: one for its model and five for its flight and spark.
            const auto parts = construct_t_indexed(3 * pieces);
            CinematicValues values(parts);
            const DelayedProgram program = *spawn_x102_cinematic(tier, seam ? CONSTRUCT_T_SEAM : CONSTRUCT_T_PLAIN, values);
            const auto& shots = std::get<data::DelayedShots>(program.owner.state);
            ASSERT_EQ(shots.shots.size(), pieces);
            ASSERT_EQ(program.sparks.size(), pieces);
            // B is W raised by 180.0, turned back: next to the origin beyond the seam.
            const float b_x = seam ? 48100.0f : 100.0f;
            for (std::size_t i = 0; i < pieces; ++i) {
                SCOPED_TRACE(i);
                const data::DelayedShot& shot = shots.shots[i];
                // The model comes from the low two bits of its value, and value i belongs to piece
                // i, so piece 5 takes CMP_x102b.
                EXPECT_EQ(shot.asset, (std::array<std::string_view, 4>{"CMP_x102a", "CMP_x102b", "CMP_x102c",
                                                                       "CMP_x102d"}[i & 3]));
                // The division comes first, so shots leave in pairs: 0 and 1 at once, 2 and 3
                // after 5, 30 and 31 after 75.
                EXPECT_EQ(shot.delay, static_cast<std::int32_t>(i / 2 * 5));
                // Values this small give the 1000.0 of the nearest distance and turns of almost nothing.
                EXPECT_FLOAT_EQ(construct_t_host(shot.position[0]), b_x + 1000.0f);
                // The anchor's height of 30 plus the 180 raise.
                EXPECT_FLOAT_EQ(construct_t_host(shot.position[2]), 210.0f);
                EXPECT_EQ(shot.further, shot.position);
                EXPECT_EQ(construct_t_host(shot.target[0]), b_x);
                EXPECT_EQ(construct_t_host(shot.target[2]), 210.0f);
                EXPECT_EQ(construct_t_host(shot.speed), 50.0f);
                // The piece's values are pieces + 5 i .. + 4; its spark takes the last two.
                const auto d = static_cast<std::int32_t>(pieces + 5 * i + 3);
                EXPECT_EQ(program.sparks[i],
                          (data::CinematicSpark{0, 167, shot.target, cinematic_angle(d), cinematic_angle(d + 1)}));
            }
            // The sound stays at the anchor as it was sent, neither raised nor carried across the
            // seam.
            EXPECT_EQ(shots.sound_position, CONSTRUCT_T_PLAIN.anchor);
        }
    }
}

TEST(CinematicConstructors, TheTrackPointsWaitByIndexAndCarryTheirSparks) {
    for (const std::uint8_t tier : {3, 4}) {
        SCOPED_TRACE(static_cast<int>(tier));
        const std::size_t pieces = tier == 3 ? 4 : 16;
        // Five values a point: 4 × 5 = 20 fill 10 parts, and 16 × 5 = 80 fill 40.
        const auto parts = construct_t_indexed(tier == 3 ? 10 : 40);
        CinematicValues values(parts);
        const DelayedProgram program = *build_track_cinematic(tier, CONSTRUCT_T_SEAM, values);
        const auto& points = std::get<data::DelayedPoints>(program.owner.state);
        ASSERT_EQ(points.points.size(), pieces);
        EXPECT_EQ(program.owner.clocks.size(), pieces);
        for (std::size_t i = 0; i < pieces; ++i) {
            SCOPED_TRACE(i);
            // Here the multiplication comes first, unlike the x102 delays, so the points start one
            // by one at 1, 3, 6, 8 and so on.
            EXPECT_EQ(points.points[i].countdown, static_cast<std::int32_t>(i * 5 / 2 + 1));
            EXPECT_FLOAT_EQ(construct_t_host(points.points[i].position[0]), 48100.0f + 100.0f);
            // The anchor's height of 30 plus 280.
            EXPECT_FLOAT_EQ(construct_t_host(points.points[i].position[2]), 310.0f);
            // The fourth and fifth of the point's own five values, so point 2 gives its spark
            // values 13 and 14.
            const auto d = static_cast<std::int32_t>(5 * i + 3);
            EXPECT_EQ(program.sparks[i], (data::CinematicSpark{0, 162, points.points[i].position, cinematic_angle(d),
                                                               cinematic_angle(d + 1)}));
        }
    }
}

TEST(CinematicConstructors, TheRingFallsFromHighAboveOntoRingPointsRoundTheAnchor) {
    // Fall k's offsets: a radius of 50 at angle 0 for its top, a radius of −100 for its end; then the sparks.
    std::vector<std::uint32_t> listed;
    // Each fall draws radius and angle for its top, then radius and angle for its end. Half range
    // gives radius 50 and the lowest value gives −100, both at angle 0 and so along x.
    for (int k = 0; k < 6; ++k) listed.insert(listed.end(), {0x40000000u, 0, 0x80000000u, 0});
    // Starting at 1000 keeps the spark values apart from those of the falls, so a draw out of
    // order would show.
    for (std::uint32_t s = 0; s < 16; ++s) listed.push_back(1000 + s);
    for (const bool seam : {false, true}) {
        SCOPED_TRACE(seam);
        const auto parts = construct_t_listed(listed);
        CinematicValues values(parts);
        const DelayedProgram program = *build_ring_cinematic(3, seam ? CONSTRUCT_T_SEAM : CONSTRUCT_T_PLAIN, values);
        // Six falls of four values and eight sparks of two.
        EXPECT_EQ(values.taken(), 40u);
        const auto& thunder = std::get<data::DelayedThunder>(program.owner.state);
        const float x = seam ? 48100.0f : 100.0f;
        for (const data::FallingThunder& fall : thunder.falls) {
            EXPECT_EQ(construct_t_host(fall.start[0]), x + 50.0f);
            EXPECT_EQ(construct_t_host(fall.start[2]), 30.0f + 280.0f + 2000.0f);
            EXPECT_EQ(construct_t_host(fall.end[0]), x - 100.0f);
            EXPECT_EQ(construct_t_host(fall.end[2]), 30.0f);
            EXPECT_EQ(fall.fade, data::NATIVE_ONE);
        }
        ASSERT_EQ(thunder.sparks.size(), 8u);
        // The last spark takes the last two of the sixteen values, 1000 + 14 and 1000 + 15.
        EXPECT_EQ(thunder.sparks[7], (data::CinematicSpark{0, 163, thunder.anchor, cinematic_angle(1014),
                                                           cinematic_angle(1015)}));
        EXPECT_EQ(construct_t_host(thunder.anchor[2]), 310.0f);
        // Only the thunder's own anchor is raised; its target keeps the position the event sent.
        EXPECT_EQ(thunder.target, CONSTRUCT_T_PLAIN.anchor);
    }
}

// The wood spell: its sparks at the target first, then (tier 4) the 32 petal models, then four values a petal.
// With values this small each petal rises 500.0 above the core, stands almost 1000.0 from it and lives
// (v % 15) + 15 steps; its curve runs from where it stands over its top and the point 90.0 above the anchor onto
// the target.
TEST(CinematicConstructors, TheX406PetalsTakeTheirModelsThenFourValuesEach) {
    for (const bool seam : {false, true}) {
        SCOPED_TRACE(seam);
        const CinematicAnchor& anchor = seam ? CONSTRUCT_T_SEAM : CONSTRUCT_T_PLAIN;
        // In the seam case positions are compared as offsets from the origin, so two points on
        // opposite sides of the seam do not appear a whole ring apart.
        const auto near = [&](const NativeVec4& p) { return seam ? data::field_ring_delta(*anchor.origin, p) : p; };
        const auto parts = construct_t_indexed(96);
        CinematicValues values(parts);
        const DelayedProgram program = *spawn_x406_cinematic(4, anchor, std::nullopt, values);
        EXPECT_EQ(values.left(), 0u);
        const auto& wood = std::get<data::DelayedWood>(program.owner.state);
        ASSERT_EQ(program.sparks.size(), 16u);
        // The sparks are drawn before the petals and use values 0 to 31.
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(program.sparks[i], (data::CinematicSpark{2, 164, anchor.anchor, cinematic_angle(static_cast<std::int32_t>(2 * i)),
                                                                cinematic_angle(static_cast<std::int32_t>(2 * i + 1))}));
        // The anchor's height of 30 plus 500; the centre below is the same height plus 90.
        EXPECT_EQ(construct_t_host(wood.core_position[2]), 530.0f);
        EXPECT_EQ(construct_t_host(wood.centre[2]), 120.0f);
        EXPECT_FLOAT_EQ(construct_t_host(near(wood.core_position)[0]), construct_t_host(near(anchor.anchor)[0]));
        ASSERT_EQ(wood.petals.size(), 32u);
        for (std::size_t k = 0; k < 32; ++k) {
            SCOPED_TRACE(k);
            const data::WoodPetal& petal = wood.petals[k];
            // The models use values 32 to 63, and 32 is a multiple of four, so petal k's low two
            // bits are those of k. The fourth name ends in e, not d.
            EXPECT_EQ(petal.asset, (std::array<std::string_view, 4>{"CMP_x406a", "CMP_x406b", "CMP_x406c", "CMP_x406e"}[k & 3]));
            // The petals' own values start at 64, after 32 for the sparks and 32 for the models,
            // and the fourth of each sets the wait. Petal 0 has 67, and 67 % 15 + 15 = 22; petal 2
            // has 75 and gets the shortest wait of 15.
            EXPECT_EQ(petal.countdown, static_cast<std::int32_t>((64 + 4 * k + 3) % 15 + 15));
            EXPECT_EQ(petal.phase, data::PETAL_WAITING);
            // The four curve points start at c, where the petal stands, and end at d, the target,
            // with a and b in between.
            EXPECT_EQ(petal.c, petal.position);
            // The core's height of 530 plus another 500.
            EXPECT_FLOAT_EQ(construct_t_host(petal.a[2]), 1030.0f);
            EXPECT_EQ(construct_t_host(petal.position[2]), 530.0f);
            EXPECT_EQ(petal.b, wood.centre);
            EXPECT_EQ(petal.d, anchor.anchor);
            // Turns of almost nothing: the petal stands almost 1000.0 along x from the core.
            EXPECT_NEAR(construct_t_host(near(petal.position)[0]) - construct_t_host(near(wood.core_position)[0]), 1000.0f, 0.01f);
            EXPECT_EQ(petal.scale, wood.core);
        }
        // Eight models 100.0 round the target, the first along x, the third along y.
        EXPECT_NEAR(construct_t_host(near(wood.points[0])[0]), construct_t_host(near(anchor.anchor)[0]) + 100.0f, 0.01f);
        // The points lie an eighth of a turn apart, so index 2 is a quarter turn round and index 4
        // is opposite index 0.
        EXPECT_NEAR(construct_t_host(near(wood.points[2])[1]), construct_t_host(near(anchor.anchor)[1]) + 100.0f, 0.01f);
        EXPECT_NEAR(construct_t_host(near(wood.points[4])[0]), construct_t_host(near(anchor.anchor)[0]) - 100.0f, 0.01f);
    }
    // Tier 3 has no petals; a target the event carries takes the sparks and the ring.
    const auto parts = construct_t_indexed(8);
    CinematicValues values(parts);
    // Chosen away from the anchor, so anything still placed around the anchor would show in the
    // checks below.
    const NativeVec4 target = construct_t_quad(700, 800, 10);
    const DelayedProgram program = *spawn_x406_cinematic(3, CONSTRUCT_T_PLAIN, target, values);
    EXPECT_EQ(values.left(), 0u);
    const auto& wood = std::get<data::DelayedWood>(program.owner.state);
    EXPECT_TRUE(wood.petals.empty());
    EXPECT_EQ(program.sparks.size(), 8u);
    EXPECT_EQ(program.sparks[7].point, target);
    // The target's x of 700 plus the ring's radius of 100.
    EXPECT_NEAR(construct_t_host(wood.points[0][0]), 800.0f, 0.01f);
}

// Each water piece takes a pitch and a turn; at tier 4 the main piece comes first and the pieces stand on a
// circle of 150.0 a quarter turn on from their own turn.
TEST(CinematicConstructors, TheWaterBurstPitchesAndTurnsEachPieceFromTwoValues) {
    for (const bool seam : {false, true})
        for (const std::uint8_t tier : {3, 4}) {
            SCOPED_TRACE(std::to_string(tier) + (seam ? " beside the seam" : " plain"));
            const CinematicAnchor& anchor = seam ? CONSTRUCT_T_SEAM : CONSTRUCT_T_PLAIN;
            const auto near = [&](const NativeVec4& p) { return seam ? data::field_ring_delta(*anchor.origin, p) : p; };
            // Each piece takes two values, which is one part, so the same number serves as piece
            // count and part count. The main piece of tier 4 draws nothing.
            const std::size_t count = tier == 3 ? 32 : 128;
            const auto parts = construct_t_indexed(count);
            CinematicValues values(parts);
            const data::WaterOwner burst = *spawn_x203_cinematic(tier, anchor, values);
            EXPECT_EQ(values.left(), 0u);
            EXPECT_EQ(burst.tier, tier);
            EXPECT_EQ(burst.splash_position, anchor.anchor);
            ASSERT_EQ(burst.pieces.size(), count);
            ASSERT_EQ(burst.main_piece.has_value(), tier == 4);
            if (burst.main_piece) {
                EXPECT_TRUE(burst.main_piece->active);
                EXPECT_EQ(burst.main_piece->asset, "CMP_x203a");
                EXPECT_EQ(burst.main_piece->position, anchor.anchor);
                EXPECT_FLOAT_EQ(construct_t_host(burst.main_piece->value_step), 1.0f / 15.0f);
            }
            for (std::size_t i = 0; i < count; ++i) {
                SCOPED_TRACE(i);
                const data::WaterPiece& piece = burst.pieces[i];
                // Piece i takes value 2i for its pitch and 2i + 1 for its turn.
                const auto a = static_cast<std::int32_t>(2 * i);
                const NativeFloat turn = cinematic_angle(a + 1);
                EXPECT_EQ(piece.asset, tier == 3 ? "CMP_x202c" : "CMP_x203a");
                // The pieces start switched off, while the main piece of tier 4 is already on.
                EXPECT_FALSE(piece.active);
                EXPECT_EQ(piece.rotation[2], turn);
                // Values this small pitch by almost nothing: 0 at tier 3, −π/2 at tier 4 (exactly, for value 0).
                EXPECT_NEAR(construct_t_host(piece.rotation[1]), tier == 3 ? 0.0f : -1.5707964f, 1e-5f);
                EXPECT_FLOAT_EQ(construct_t_host(piece.value_step), tier == 3 ? 0.2f : 0.5f);
                EXPECT_EQ(construct_t_host(piece.velocity[2]), 2.0f);
                // Compared as a difference, so the check does not depend on the height of the
                // anchor.
                EXPECT_EQ(construct_t_host(piece.target[2]) - construct_t_host(piece.position[2]), 8.0f);
                if (tier == 3) {
                    EXPECT_EQ(piece.position, anchor.anchor);
                } else {
                    // The turn itself is almost 0, so a quarter turn on puts the piece 150 along y
                    // and leaves its x at the anchor's.
                    EXPECT_NEAR(construct_t_host(near(piece.position)[1]), construct_t_host(near(anchor.anchor)[1]) + 150.0f, 0.01f);
                    EXPECT_NEAR(construct_t_host(near(piece.position)[0]), construct_t_host(near(anchor.anchor)[0]), 0.01f);
                }
            }
            // Piece 0 draws pitch value 0, so the result is exact to the bit: plain zero at tier 3
            // and −π/2 as a single at tier 4.
            EXPECT_EQ(burst.pieces[0].rotation[1].bits, tier == 3 ? 0u : 0xBFC90FDBu);
        }
    // The widest pitch: |scaled(v, 0.9424779)| − π/2 at tier 4, |angle| at tier 3.
    for (const std::uint8_t tier : {3, 4}) {
        std::vector<std::uint32_t> listed(tier == 3 ? 64 : 256, 0);
        // The lowest value scales to exactly −1, so its magnitude is the full range: π at tier 3,
        // and 0.9424779 − 1.5707964, about −0.628, at tier 4.
        listed[0] = 0x80000000u;
        const auto parts = construct_t_listed(listed);
        CinematicValues values(parts);
        const data::WaterOwner burst = *spawn_x203_cinematic(tier, CONSTRUCT_T_PLAIN, values);
        EXPECT_NEAR(construct_t_host(burst.pieces[0].rotation[1]), tier == 3 ? 3.1415927f : 0.9424779f - 1.5707964f, 1e-6f);
    }
    const auto parts = construct_t_indexed(128);
    CinematicValues values(parts);
    EXPECT_FALSE(spawn_x203_cinematic(5, CONSTRUCT_T_PLAIN, values).has_value());
    EXPECT_EQ(values.taken(), 0u);
}

// Tier 3 takes no value (all 32 go to the registration); tier 4 takes one per circling orb, the other 32 go to
// the registration, which keeps them as the program's value list.
TEST(CinematicConstructors, ThePointListTakesOneValuePerCirclingOrbAndLeavesTheRest) {
    for (const std::uint8_t tier : {3, 4}) {
        SCOPED_TRACE(tier);
        // The group holds 32 values at tier 3 and 36 at tier 4, where the four orbs take the first
        // four.
        const auto parts = construct_t_indexed(tier == 3 ? 16 : 18);
        CinematicValues values(parts);
        const NativeVec4 target = construct_t_quad(700, 800, 10);
        std::optional<PointListProgram> program = build_point_list_cinematic(tier, CONSTRUCT_T_PLAIN, target, values);
        ASSERT_TRUE(program.has_value());
        // The remaining 32 must still be unread here, because the registration below takes them
        // from the same cursor.
        EXPECT_EQ(values.taken(), tier == 3 ? 0u : 4u);
        EXPECT_EQ(values.left(), 32u);
        EXPECT_EQ(program->owner.variant, 2);
        const auto& dark = std::get<data::DelayedDark>(program->owner.state);
        EXPECT_EQ(dark.tier, tier);
        EXPECT_EQ(construct_t_host(dark.centre[2]), 610.0f);
        EXPECT_EQ(dark.target, target);
        ASSERT_EQ(dark.orbs.size(), tier == 3 ? 32u : 4u);
        // One clock per orb, as the track has one per point.
        EXPECT_EQ(program->owner.clocks.size(), dark.orbs.size());
        for (std::size_t i = 0; i < dark.orbs.size(); ++i) {
            const data::DarkOrb& orb = dark.orbs[i];
            EXPECT_EQ(orb.variant, tier == 3 ? 0u : data::DARK_ORB_CIRCLING);
            EXPECT_EQ(orb.position, dark.centre);
            // A circling orb's step is 0.04 plus its own value scaled by 0.01, so values over the
            // full range keep it between 0.03 and 0.05. Orb i holds value i here, which hardly
            // moves it from 0.04.
            if (tier == 4)
                EXPECT_EQ(orb.dt, data::native_plus(NativeFloat{0x3D23D70Au},
                                                    cinematic_scaled(static_cast<std::int32_t>(i), NativeFloat{0x3C23D70Au})));
        }
        std::vector<std::uint64_t> keys;
        for (const PointListEmitter& e : program->emitters) {
            EXPECT_EQ(e.particle, 262);
            EXPECT_EQ(e.point, dark.centre);
            keys.push_back(e.key);
        }
        // The keys run from 0 without gaps, two emitters at tier 3 and six at tier 4, in the order
        // they were made.
        EXPECT_EQ(keys, tier == 3 ? (std::vector<std::uint64_t>{0, 1}) : (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));

        data::CinematicWorld world;
        // The owner is moved into the world, so the later checks read it back under its id, 9.
        ASSERT_TRUE(register_point_list_cinematic(world, 9, std::move(program->owner), values, {},
                                                  std::make_shared<const data::CinematicClip>(data::CinematicClip{4, false})));
        EXPECT_EQ(values.left(), 0u);
        // Values equal their own index, so the list kept must read 0 to 31 at tier 3 and 4 to 35
        // at tier 4; a wrong start or order would show.
        std::vector<std::uint32_t> rest;
        for (std::uint32_t v = tier == 3 ? 0 : 4; v < (tier == 3 ? 32u : 36u); ++v) rest.push_back(v);
        EXPECT_EQ(std::get<data::DelayedDark>(world.delayed_owners.at(9).state).values, rest);
    }
    const auto parts = construct_t_indexed(18);
    CinematicValues values(parts);
    EXPECT_FALSE(build_point_list_cinematic(2, CONSTRUCT_T_PLAIN, std::nullopt, values).has_value());
}

TEST(SparkFromValues, TakesTwoValuesForParticle161) {
    // Half the range and minus half the range, which as angles are π/2 and −π/2.
    const auto parts = construct_t_listed({0x40000000u, 0xC0000000u});
    CinematicValues values(parts);
    const NativeVec4 at = construct_t_quad(1, 2, 3);
    EXPECT_EQ(spark_from_values(at, values), (data::CinematicSpark{0, 161, at, NativeFloat{0x3FC90FDBu},
                                                                   NativeFloat{0xBFC90FDBu}}));
}

// Every delayed family built from a complete group, registered into the world and stepped until the world is
// empty: its objects are listed meanwhile, and every slot is free after.
// Steps the world until every slot is free: it must take fewer than 2,000 frames, show outputs and hold at least
// `objects` objects at once, and leave no owner behind.
void construct_t_run_to_end(data::CinematicWorld& world, std::size_t objects) {
    support::ScriptedCinematicRandom random;
    data::ViewRecord view;
    view.eye = construct_t_quad(20000, 0, 0);
    view.look_at = construct_t_quad(30000, 0, 0);
    // Lives outside the loop, like the random source and the view, so that all frames of the run
    // share it.
    data::ReturnAddressStore store;
    std::size_t frames = 0;
    std::size_t most_objects = 0;
    std::size_t outputs = 0;
    const auto busy = [&] {
        // An entry of 0 marks a free slot; all others belong to objects still in the world.
        return static_cast<std::size_t>(std::ranges::count_if(world.pool, [](std::uint32_t e) { return e != 0; }));
    };
    // The limit makes an effect that does not end fail the test and not hang it. A world that is
    // empty from the start skips the loop and fails on the output count.
    while (busy() != 0 && frames < 2000) {
        const support::CinematicFrameResult frame = support::drive_cinematic_frame(world, random, view, store);
        outputs += frame.outputs.size();
        // Counted after the frame, so objects that come and go within one frame are not seen.
        most_objects = std::max(most_objects, busy());
        ++frames;
    }
    EXPECT_LT(frames, 2000u);
    EXPECT_GE(most_objects, objects);
    EXPECT_GT(outputs, 0u);
    // Free slots alone do not prove a clean end, so owners, bolts and globals are checked
    // separately for leftovers.
    EXPECT_TRUE(world.delayed_owners.empty());
    EXPECT_TRUE(world.water_owners.empty());
    EXPECT_TRUE(world.thunder_bolts.empty());
    EXPECT_TRUE(std::ranges::none_of(world.globals, [](const auto& g) { return g.has_value(); }));
}

TEST(CinematicConstructorsEndToEnd, EachDelayedFamilyRunsToItsEndInTheWorld) {
    for (const ConstructTFamily& family : CONSTRUCT_T_FAMILIES)
        for (const std::uint8_t tier : {3, 4}) {
            SCOPED_TRACE(std::string(family.name) + " tier " + std::to_string(tier));
            data::CinematicWorld world;
            // Set before the program is registered; the point list further down receives its clip
            // as an argument of the registration instead.
            world.clip = std::make_shared<const data::CinematicClip>(data::CinematicClip{4, false});
            const auto parts = construct_t_indexed(tier == 3 ? family.parts3 : family.parts4);
            CinematicValues values(parts);
            std::optional<DelayedProgram> program = family.build(tier, CONSTRUCT_T_PLAIN, values);
            ASSERT_TRUE(program.has_value());
            // All four families go through this one registration, since each builds the same kind
            // of delayed owner.
            ASSERT_TRUE(register_x102_cinematic(world, 21, std::move(program->owner), SteeringInput{}));
            // Id 21 is already in use, so the second call is refused, and the run that follows
            // must still end cleanly.
            EXPECT_FALSE(register_x102_cinematic(world, 21, std::move(program->owner), SteeringInput{}));
            construct_t_run_to_end(world, 3);
        }
}

// The water burst switches its rings on, splashes and is released; the dark point list flies its orbs out.
TEST(CinematicConstructorsEndToEnd, TheWaterBurstAndThePointListRunToTheirEndsInTheWorld) {
    for (const std::uint8_t tier : {3, 4}) {
        SCOPED_TRACE(tier);
        data::CinematicWorld water;
        const auto water_parts = construct_t_indexed(tier == 3 ? 32 : 128);
        CinematicValues water_values(water_parts);
        ASSERT_TRUE(register_x203_cinematic(water, 21, *spawn_x203_cinematic(tier, CONSTRUCT_T_SEAM, water_values), {}));
        // The burst needs to hold only one object at a time, against three for the delayed
        // families.
        construct_t_run_to_end(water, 1);

        // A world of its own, so that each effect's end is judged by its own pool.
        data::CinematicWorld dark;
        const auto dark_parts = construct_t_indexed(tier == 3 ? 16 : 18);
        CinematicValues dark_values(dark_parts);
        // No target is passed, so this run also covers the point list without one, on an anchor
        // beyond the seam.
        std::optional<PointListProgram> list = build_point_list_cinematic(tier, CONSTRUCT_T_SEAM, std::nullopt, dark_values);
        ASSERT_TRUE(list.has_value());
        ASSERT_TRUE(register_point_list_cinematic(dark, 21, std::move(list->owner), dark_values, {},
                                                  std::make_shared<const data::CinematicClip>(data::CinematicClip{4, false})));
        construct_t_run_to_end(dark, 3);
    }
}

}  // namespace
}  // namespace ostwend::client
