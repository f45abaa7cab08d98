/*
 * Turns a spell's anchor, and for many spells a stream of random values drawn elsewhere, into a
 * ready program record of pieces, delays, rotations and sparks. The value-driven builders first
 * reject tiers other than 3 and 4, then work out points round the anchor in working coordinates
 * and turn them back onto the field before storing them. They share one cursor, CinematicValues,
 * so the order of the draws is part of the result: swapping two draws changes what each later one
 * means. The remaining builders take no values and fill their records straight from their
 * arguments, without checking the tier.
 */
#include "client/effects/cinematic/cinematic_constructors.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/delayed_owners.hpp"
#include "data/effect/cinematic/water_burst.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_narrow.hpp"
#include "data/native/native_trig.hpp"

#include <array>
#include <string_view>

namespace ostwend::client {

namespace {

using data::NATIVE_ONE;
using data::NATIVE_ZERO;
using data::NativeFloat;
using data::NativeVec4;

// NativeFloat constants are given as 32-bit patterns, so the exact bits take part in the
// arithmetic and the decimal beside them is only a reading aid.
constexpr NativeFloat CONSTRUCT_TRACK_HEIGHT{0x438C0000u};  // 280.0
constexpr NativeFloat CONSTRUCT_X102_HEIGHT{0x43340000u};   // 180.0
constexpr NativeFloat CONSTRUCT_FALL_HEIGHT{0x44FA0000u};   // 2000.0 above B
constexpr NativeFloat CONSTRUCT_RING_RADIUS{0x42C80000u};   // 100.0
constexpr NativeFloat CONSTRUCT_REACH{0x43FA0000u};         // 500.0
constexpr NativeFloat CONSTRUCT_SHOT_SPEED{0x42480000u};    // 50.0
constexpr std::uint32_t CONSTRUCT_SPARK_RING = 163;
constexpr std::uint32_t CONSTRUCT_SPARK_TRACK = 162;
constexpr std::uint32_t CONSTRUCT_SPARK_X102 = 167;
constexpr std::uint32_t CONSTRUCT_SPARK_VALUES = 161;
// There must be exactly four names, because the choice is value & 3. The mask gives 0 to 3 for
// negative values too: -1 & 3 is 3.
constexpr std::array<std::string_view, 4> CONSTRUCT_X102_MODELS{"CMP_x102a", "CMP_x102b", "CMP_x102c", "CMP_x102d"};
// Zero in x, y and z with w at 1. It serves as an unturned rotation, as a scale of nothing and as
// a resting velocity.
constexpr NativeVec4 CONSTRUCT_UPRIGHT{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
// The last bit is cut off rather than rounded up, so fifteen thirds come to just under 5.0.
constexpr NativeFloat CONSTRUCT_THIRD{0x3EAAAAAAu};  // 0.33333331
constexpr std::int32_t CONSTRUCT_WAVE_STAGGER = 5;
constexpr std::uint32_t CONSTRUCT_SPARK_X406 = 164;
constexpr std::uint8_t CONSTRUCT_SPARK_X406_TAG = 2;
constexpr std::array<std::string_view, 4> CONSTRUCT_X406_MODELS{"CMP_x406a", "CMP_x406b", "CMP_x406c", "CMP_x406e"};
constexpr NativeFloat CONSTRUCT_X406_CORE_HEIGHT{0x43FA0000u};  // 500.0
constexpr NativeFloat CONSTRUCT_X406_LOW_HEIGHT{0x42B40000u};   // 90.0
constexpr NativeFloat CONSTRUCT_HALF{0x3F000000u};
constexpr NativeFloat CONSTRUCT_THOUSAND{0x447A0000u};
constexpr NativeFloat CONSTRUCT_QUARTER_PI{0x3F490FDBu};
// A scale-fade as the delayed spells' markers run theirs: grown from nothing to 5.0 by a third a step while
// fading in by a fifteenth.
constexpr NativeFloat CONSTRUCT_FIVE{0x40A00000u};
constexpr NativeFloat CONSTRUCT_FIFTEENTH{0x3D888888u};

// w is summed like the other components, so the w of 1 that construct_offset puts in is added to
// the base point's own w.
NativeVec4 construct_sum(const NativeVec4& a, const NativeVec4& b) {
    NativeVec4 s{};
    for (std::size_t k = 0; k < 4; ++k) s[k] = data::native_plus(a[k], b[k]);
    return s;
}

// The point is taken by value, so raising it leaves the caller's copy as it was.
NativeVec4 construct_raised(NativeVec4 p, NativeFloat height) {
    p[2] = data::native_plus(p[2], height);
    return p;
}

// single(base + |scaled(v, 500.0)|): the sum in double, rounded toward zero.
NativeFloat construct_distance(double base, std::int32_t v) {
    // The magnitude keeps the result from falling below the base. With base 1000.0, v = 2^30 and v
    // = -2^30 both give 250.0 and so 1250.0; the lowest v gives 1500.0.
    const NativeFloat spread = cinematic_magnitude(cinematic_scaled(v, CONSTRUCT_REACH));
    return data::native_narrow_toward_zero(base + data::native_widen_flushed(spread));
}

// The distance is laid along x and then turned, so the matrix alone decides the direction.
NativeVec4 construct_offset(NativeFloat distance, const data::NativeMat4& turn) {
    return data::native_vec4_mul_mat4(turn, {distance, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
}

// Takes exactly two values. Separate statements make the order plain: the first value is the first
// angle, the second value the second.
data::CinematicSpark construct_spark(std::uint32_t particle, const NativeVec4& point, CinematicValues& values) {
    const std::int32_t a = values.next();
    const std::int32_t b = values.next();
    return {0, particle, point, cinematic_angle(a), cinematic_angle(b)};
}

// In plain coordinates the ring's origin keeps its default, so the mode has to be read before the
// origin is used.
data::DelayedAnchor construct_delayed_anchor(const CinematicAnchor& anchor) {
    data::DelayedAnchor delayed;
    delayed.ring.mode = anchor.origin ? data::COORDINATE_FIELD_RING : data::COORDINATE_PLAIN;
    if (anchor.origin) delayed.ring.origin = *anchor.origin;
    delayed.moved_position = anchor.anchor;
    return delayed;
}

}  // namespace

// The cursor counts halves, not parts: with five taken, the next one is the high half of part 2.
// It moves on only after both checks have passed.
std::int32_t CinematicValues::next() {
    const std::size_t part = taken_ / 2;
    if (part >= parts_.size())
        data::invariant_failure("assertion failed: a cinematic constructor took more values than its group carries");
    if (!parts_[part])
        data::invariant_failure("assertion failed: a cinematic constructor met a part that never came");
    const std::uint64_t value = *parts_[part];
    // The cast to 32 bits drops the upper half, so the low half needs no mask. A part of
    // 0x0000000200000001 gives 1 and then 2.
    const auto half = static_cast<std::uint32_t>(taken_ % 2 == 0 ? value : value >> 32);
    ++taken_;
    return static_cast<std::int32_t>(half);
}

// The value goes in as its unsigned bit pattern but still counts as signed: with c = 500.0, 2^30
// gives 250.0 and -2^30 gives -250.0.
NativeFloat cinematic_scaled(std::int32_t v, NativeFloat c) { return data::random_fraction(c, static_cast<std::uint32_t>(v)); }

// The result covers -π up to just under π; 2^30 gives π/2.
NativeFloat cinematic_angle(std::int32_t v) { return data::random_angle(static_cast<std::uint32_t>(v)); }

NativeFloat cinematic_magnitude(NativeFloat x) { return data::native_exponent(x) == 0 ? NATIVE_ZERO : data::native_abs(x); }

// The height is added before the point is turned back, so both members describe the same raised
// point. Offsets must be added to the working one, and only finished points compared with the
// absolute one.
AnchorFrame cinematic_anchor_frame(const CinematicAnchor& anchor, NativeFloat height) {
    NativeVec4 w = anchor.origin ? data::field_ring_delta(*anchor.origin, anchor.anchor) : anchor.anchor;
    w = construct_raised(w, height);
    return {w, cinematic_turned_back(anchor, w)};
}

// A point built from the working anchor has to pass through here before it is stored. On the ring
// it would otherwise stay relative to the origin.
NativeVec4 cinematic_turned_back(const CinematicAnchor& anchor, const NativeVec4& working) {
    return anchor.origin ? data::field_ring_offset(*anchor.origin, working) : working;
}

// The first value sets the radius and the second the direction. No magnitude is taken, so a
// negative first value points the opposite way: -2^30 gives a radius of -50.0. Truncation goes
// through an integer, so a scaled 62.5 becomes 62.0.
NativeVec4 random_ring_offset(CinematicValues& values) {
    const std::int32_t r1 = values.next();
    const std::int32_t r2 = values.next();
    const NativeFloat radius =
        data::native_i32_to_f32(data::native_f32_to_i32(cinematic_scaled(r1, CONSTRUCT_RING_RADIUS)));
    const data::NativeMat4 turn = data::vu_rotate_matrix(data::native_identity_matrix(), 2, cinematic_angle(r2));
    return construct_offset(radius, turn);
}

data::CinematicSpark spark_from_values(const NativeVec4& point, CinematicValues& values) {
    return construct_spark(CONSTRUCT_SPARK_VALUES, point, values);
}

std::optional<DelayedProgram> spawn_x102_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                   CinematicValues& values) {
    // The tier is checked before the first draw, so a rejected tier leaves the cursor where it
    // was.
    if (tier != 3 && tier != 4) return std::nullopt;
    const std::size_t count = tier == 3 ? 16 : 32;
    data::DelayedShots shots;
    shots.tier = tier;
    shots.sound_position = anchor.anchor;
    shots.shots.resize(count);
    // All the models are drawn before any piece is placed. Tier 3 takes 16 values here and 5 for
    // each of its 16 pieces below, 96 in all; joining the two loops would hand every later draw
    // the wrong value.
    for (data::DelayedShot& shot : shots.shots) shot.asset = CONSTRUCT_X102_MODELS[values.next() & 3];
    const AnchorFrame frame = cinematic_anchor_frame(anchor, CONSTRUCT_X102_HEIGHT);
    DelayedProgram program;
    for (std::size_t i = 0; i < count; ++i) {
        const NativeFloat distance = construct_distance(1000.0, values.next());
        // The negated magnitude keeps the pitch between -π and 0, so the pieces all tilt to the
        // same side; 2^30 and -2^30 both give -π/2.
        const NativeFloat pitch = data::native_negate(cinematic_magnitude(cinematic_angle(values.next())));
        data::NativeMat4 turn = data::vu_rotate_matrix(data::native_identity_matrix(), 1, pitch);
        // This second turn is applied on top of the pitch, about axis 2, and spreads the pieces
        // round the anchor.
        turn = data::vu_rotate_matrix(turn, 2, cinematic_angle(values.next()));
        const NativeVec4 position =
            cinematic_turned_back(anchor, construct_sum(frame.working, construct_offset(distance, turn)));
        data::DelayedShot& shot = shots.shots[i];
        shot.position = shot.further = position;
        shot.rotation = CONSTRUCT_UPRIGHT;
        shot.target = frame.absolute;
        shot.speed = CONSTRUCT_SHOT_SPEED;
        // Integer division pairs the pieces: 0 and 1 start at once, 2 and 3 after 5 steps, and
        // piece 31 after 31 / 2 × 5 = 75.
        shot.delay = static_cast<std::int32_t>(i / 2 * 5);
        // The sparks all stand at the raised anchor, not at their pieces. Their two draws must
        // stay last in each pass, since the next piece's distance follows them.
        program.sparks.push_back(construct_spark(CONSTRUCT_SPARK_X102, frame.absolute, values));
    }
    const data::DelayedAnchor delayed = construct_delayed_anchor(anchor);
    program.owner = data::tier_delayed_owner(3, tier, delayed, anchor.anchor, false);
    // The state is set after the owner has been built, because the assignment above replaces the
    // whole owner. The shots are moved out and must not be read afterwards.
    program.owner.state = std::move(shots);
    return program;
}

std::optional<DelayedProgram> build_track_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                    CinematicValues& values) {
    if (tier != 3 && tier != 4) return std::nullopt;
    const std::size_t count = tier == 3 ? 4 : 16;
    const AnchorFrame frame = cinematic_anchor_frame(anchor, CONSTRUCT_TRACK_HEIGHT);
    data::DelayedPoints points;
    points.near_position = anchor.anchor;
    DelayedProgram program;
    for (std::size_t i = 0; i < count; ++i) {
        const NativeFloat distance = construct_distance(100.0, values.next());
        // Unlike in spawn_x102_cinematic, the pitch keeps its sign, so points may lie to either
        // side of the raised anchor.
        data::NativeMat4 turn = data::vu_rotate_matrix(data::native_identity_matrix(), 1, cinematic_angle(values.next()));
        turn = data::vu_rotate_matrix(turn, 2, cinematic_angle(values.next()));
        const NativeVec4 position =
            cinematic_turned_back(anchor, construct_sum(frame.working, construct_offset(distance, turn)));
        // Multiplying before dividing makes the gaps alternate between 2 and 3 steps: points 0 to
        // 3 wait 1, 3, 6 and 8 steps. The added 1 keeps the first wait above zero.
        points.points.push_back({position, static_cast<std::int32_t>(i * 5 / 2 + 1), false});
        program.sparks.push_back(construct_spark(CONSTRUCT_SPARK_TRACK, position, values));
    }
    const data::DelayedAnchor delayed = construct_delayed_anchor(anchor);
    // The dereference relies on build_track_program giving an owner for tiers 3 and 4, the only
    // ones that get past the check at the top.
    program.owner = *data::build_track_program(tier, delayed, anchor.anchor, std::move(points));
    return program;
}

std::optional<DelayedProgram> build_ring_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                   CinematicValues& values) {
    if (tier != 3 && tier != 4) return std::nullopt;
    const AnchorFrame frame = cinematic_anchor_frame(anchor, CONSTRUCT_TRACK_HEIGHT);
    // This is the anchor in working coordinates without the height, so the falls end at the
    // anchor's own level.
    const NativeVec4 ground = anchor.origin ? data::field_ring_delta(*anchor.origin, anchor.anchor) : anchor.anchor;
    data::DelayedThunder thunder;
    thunder.tier = tier;
    thunder.anchor = frame.absolute;
    thunder.target = anchor.anchor;
    for (data::FallingThunder& fall : thunder.falls) {
        // Both offsets are drawn before either is used, the top's pair first. Each fall therefore
        // takes four values in a fixed order, ahead of the sparks' draws.
        const NativeVec4 top = random_ring_offset(values);
        const NativeVec4 end = random_ring_offset(values);
        // The rise adds to the frame's own height, so a fall starts 280.0 + 2000.0 = 2280.0 above
        // the anchor.
        fall.start = cinematic_turned_back(anchor, construct_sum(construct_raised(frame.working, CONSTRUCT_FALL_HEIGHT), top));
        fall.end = cinematic_turned_back(anchor, construct_sum(ground, end));
        fall.fade = NATIVE_ONE;
    }
    const std::size_t sparks = tier == 3 ? 8 : 16;
    for (std::size_t i = 0; i < sparks; ++i)
        thunder.sparks.push_back(construct_spark(CONSTRUCT_SPARK_RING, frame.absolute, values));
    DelayedProgram program;
    // The sparks are copied, as both the program and its state hold them. This has to come before
    // thunder is moved into the state.
    program.sparks = thunder.sparks;
    program.owner = data::tier_delayed_owner(0, tier, construct_delayed_anchor(anchor), anchor.anchor, false);
    program.owner.state = std::move(thunder);
    return program;
}

namespace {

// Growth and fade are matched: 5.0 at a third a step and 1 at a fifteenth a step both take about
// 15 steps. The step's w is zero, so the scale's w stays at its limit of 1.
data::ScaleFade construct_scale_fade() {
    data::ScaleFade record;
    record.scale = CONSTRUCT_UPRIGHT;
    record.limit = {CONSTRUCT_FIVE, CONSTRUCT_FIVE, CONSTRUCT_FIVE, NATIVE_ONE};
    record.step = {CONSTRUCT_THIRD, CONSTRUCT_THIRD, CONSTRUCT_THIRD, NATIVE_ZERO};
    record.fade = record.fade_start = NATIVE_ZERO;
    record.fade_target = NATIVE_ONE;
    record.fade_delta = CONSTRUCT_FIFTEENTH;
    record.fading = 1;
    record.growing = 1;
    return record;
}

}  // namespace

std::optional<DelayedProgram> spawn_x406_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                   const std::optional<NativeVec4>& target, CinematicValues& values) {
    if (tier != 3 && tier != 4) return std::nullopt;
    const AnchorFrame core = cinematic_anchor_frame(anchor, CONSTRUCT_X406_CORE_HEIGHT);
    const AnchorFrame low = cinematic_anchor_frame(anchor, CONSTRUCT_X406_LOW_HEIGHT);
    // A given target is in working coordinates and has to be turned back, while the anchor is
    // already on the field and is used as it stands.
    const NativeVec4 aim = target ? cinematic_turned_back(anchor, *target) : anchor.anchor;
    DelayedProgram program;
    const std::size_t sparks = tier == 3 ? 8 : 16;
    // The sparks draw first. Tier 3 ends after these 16 values; tier 4 takes 32 here, then 32
    // model choices and 4 values for each of 32 petals, 192 in all.
    for (std::size_t i = 0; i < sparks; ++i) {
        data::CinematicSpark spark = construct_spark(CONSTRUCT_SPARK_X406, aim, values);
        spark.tag = CONSTRUCT_SPARK_X406_TAG;
        program.sparks.push_back(spark);
    }
    data::DelayedWood wood;
    wood.tier = tier;
    wood.core_position = core.absolute;
    wood.centre = low.absolute;
    wood.core = construct_scale_fade();
    if (tier == 4) {
        wood.petals.resize(32);
        for (data::WoodPetal& petal : wood.petals) petal.asset = CONSTRUCT_X406_MODELS[values.next() & 3];
        for (data::WoodPetal& petal : wood.petals) {
            const NativeFloat rise = construct_distance(500.0, values.next());
            // The scaled half is at most 0.5 in size, so the factor runs from 1.0 down to 0.5 and
            // the radius from 1000.0 to 500.0. For v = 2^30 it is 1 - 0.25 = 0.75, giving 750.0.
            const double shrink = 1.0 - data::native_widen_flushed(cinematic_magnitude(cinematic_scaled(values.next(), CONSTRUCT_HALF)));
            const NativeFloat radius =
                data::native_narrow_toward_zero(shrink * data::native_widen_flushed(CONSTRUCT_THOUSAND));
            const data::NativeMat4 turn = data::vu_rotate_matrix(data::native_identity_matrix(), 2, cinematic_angle(values.next()));
            const std::int32_t v = values.next();
            NativeVec4 top = construct_raised(core.working, rise);
            // Adding 1 to w keeps top in step with start, whose offset brings in a w of 1.
            top[3] = data::native_plus(top[3], NATIVE_ONE);
            const NativeVec4 start = construct_sum(core.working, construct_offset(radius, turn));
            // Both points are still in working coordinates. The top lies straight above the core,
            // so the petal's radius and turn have no part in its rotation.
            petal.rotation = data::aim_angles_towards(core.working, top);
            petal.position = petal.c = cinematic_turned_back(anchor, start);
            petal.a = cinematic_turned_back(anchor, top);
            petal.b = low.absolute;
            petal.d = aim;
            // The remainder takes the sign of v, so it runs from -14 to 14, and adding 15 keeps
            // the countdown between 1 and 29: v = -31 gives -1 + 15 = 14.
            petal.countdown = v % 15 + 15;
            petal.scale = construct_scale_fade();
        }
    }
    // Eight models round the target, a quarter turn apart.
    const NativeVec4 ring_centre = anchor.origin ? data::field_ring_delta(*anchor.origin, aim) : aim;
    // The angle grows by π/4 a point, so eight points close the circle. They are laid out in
    // working coordinates round the aim and turned back one by one.
    NativeFloat angle = NATIVE_ZERO;
    for (NativeVec4& point : wood.points) {
        const data::NativeSinCos sc = data::native_sin_cos(angle);
        NativeVec4 p = ring_centre;
        p[0] = data::native_plus(p[0], data::native_mul(CONSTRUCT_RING_RADIUS, sc.cos));
        p[1] = data::native_plus(p[1], data::native_mul(CONSTRUCT_RING_RADIUS, sc.sin));
        point = cinematic_turned_back(anchor, p);
        angle = data::native_plus(angle, CONSTRUCT_QUARTER_PI);
        // Keeps the angle from passing π: 5π/4 becomes -3π/4, the same direction.
        if (data::native_less(data::NATIVE_PI, angle)) angle = data::native_minus(angle, data::NATIVE_TWO_PI);
    }
    program.owner = data::tier_delayed_owner(1, tier, construct_delayed_anchor(anchor), anchor.anchor, false);
    program.owner.state = std::move(wood);
    return program;
}

namespace {

constexpr NativeFloat CONSTRUCT_X203_PITCH_4{0x3F71463Bu};  // 0.9424779
constexpr NativeFloat CONSTRUCT_X203_REACH{0x43160000u};    // 150.0
// The fade constants are numbers of steps, not rates, so a larger one means a slower fade.
constexpr NativeFloat CONSTRUCT_X203_FADE_3{0x40A00000u};   // 5.0
constexpr NativeFloat CONSTRUCT_X203_FADE_4{0x40000000u};   // 2.0
constexpr NativeFloat CONSTRUCT_X203_FADE_MAIN{0x41700000u};  // 15.0
constexpr NativeFloat CONSTRUCT_X203_RISE{0x41000000u};     // 8.0
constexpr NativeFloat CONSTRUCT_X203_RISE_STEPS{0x40800000u};  // 4.0
constexpr std::string_view CONSTRUCT_X203_MODEL_3 = "CMP_x202c";
constexpr std::string_view CONSTRUCT_X203_MODEL_4 = "CMP_x203a";

// Every water piece rises by the same offset; it is the fade-in that differs by tier.
data::WaterPiece construct_water_piece(const NativeVec4& at, std::string_view model, NativeFloat fade_steps) {
    static constexpr NativeVec4 rest{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO};
    static constexpr NativeVec4 risen{NATIVE_ZERO, NATIVE_ZERO, CONSTRUCT_X203_RISE, NATIVE_ZERO};
    return data::new_model_piece(at, model, rest, risen, CONSTRUCT_X203_RISE_STEPS, fade_steps);
}

// The pitch of a tier's piece, its exponent-0 scaled value read as 0, narrowed toward zero.
NativeFloat construct_x203_pitch(std::uint8_t tier, std::int32_t v) {
    // Tier 3 pitches lie between 0 and π. The other branch always stays negative, from -π/2 to
    // about -0.628: v = 2^30 gives 0.471 - 1.571 = -1.100.
    if (tier == 3) return cinematic_magnitude(cinematic_angle(v));
    const double tilt = data::native_widen_flushed(cinematic_magnitude(cinematic_scaled(v, CONSTRUCT_X203_PITCH_4)));
    return data::native_narrow_toward_zero(tilt - data::native_widen_flushed(data::NATIVE_HALF_PI));
}

}  // namespace

std::optional<data::WaterOwner> spawn_x203_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                     CinematicValues& values) {
    if (tier != 3 && tier != 4) return std::nullopt;
    data::WaterOwner burst;
    burst.tier = tier;
    burst.ring = cinematic_ring(anchor);
    burst.splash_position = burst.sound_position = anchor.anchor;
    const bool four = tier == 4;
    const std::string_view model = four ? CONSTRUCT_X203_MODEL_4 : CONSTRUCT_X203_MODEL_3;
    // The main piece takes no value, so the group's first value still belongs to piece 0 of the
    // loop. It is marked active before being copied into the burst.
    if (four) {
        data::WaterPiece main = construct_water_piece(anchor.anchor, model, CONSTRUCT_X203_FADE_MAIN);
        main.active = true;
        burst.main_piece = main;
    }
    const AnchorFrame frame = cinematic_anchor_frame(anchor, NATIVE_ZERO);
    burst.pieces.reserve(four ? 128 : 32);
    for (std::size_t i = 0; i < (four ? 128u : 32u); ++i) {
        // Both values are drawn at either tier, pitch first, which makes 64 values at tier 3 and
        // 256 at tier 4.
        const NativeFloat pitch = construct_x203_pitch(tier, values.next());
        const NativeFloat turn = cinematic_angle(values.next());
        NativeVec4 at = anchor.anchor;
        if (four) {
            // The turn lies between -π and π, so the sum can pass π but never falls below -π/2,
            // and one subtraction is enough: 3π/4 + π/2 = 5π/4 becomes -3π/4.
            NativeFloat around = data::native_plus(turn, data::NATIVE_HALF_PI);
            if (data::native_less(data::NATIVE_PI, around)) around = data::native_minus(around, data::NATIVE_TWO_PI);
            const data::NativeSinCos sc = data::native_sin_cos(around);
            NativeVec4 w = frame.working;
            w[0] = data::native_plus(w[0], data::native_mul(CONSTRUCT_X203_REACH, sc.cos));
            w[1] = data::native_plus(w[1], data::native_mul(CONSTRUCT_X203_REACH, sc.sin));
            at = cinematic_turned_back(anchor, w);
        }
        data::WaterPiece piece = construct_water_piece(at, model, four ? CONSTRUCT_X203_FADE_4 : CONSTRUCT_X203_FADE_3);
        // The rotation keeps the drawn turn itself; the quarter turn added above only decides
        // where the piece stands.
        piece.rotation = {NATIVE_ZERO, pitch, turn, NATIVE_ONE};
        burst.pieces.push_back(piece);
    }
    return burst;
}

namespace {

constexpr NativeFloat CONSTRUCT_POINT_LIST_HEIGHT{0x44110000u};  // 580.0
constexpr NativeFloat CONSTRUCT_POINT_LIST_RATE{0x3D23D70Au};    // 0.04
constexpr NativeFloat CONSTRUCT_POINT_LIST_SPREAD{0x3C23D70Au};  // 0.01
constexpr std::uint16_t CONSTRUCT_POINT_LIST_PARTICLE = 262;

}  // namespace

std::optional<PointListProgram> build_point_list_cinematic(std::uint8_t tier, const CinematicAnchor& anchor,
                                                           const std::optional<NativeVec4>& target,
                                                           CinematicValues& values) {
    if (tier != 3 && tier != 4) return std::nullopt;
    const AnchorFrame frame = cinematic_anchor_frame(anchor, CONSTRUCT_POINT_LIST_HEIGHT);
    data::DelayedDark dark;
    dark.tier = tier;
    dark.centre = frame.absolute;
    dark.target = target ? cinematic_turned_back(anchor, *target) : anchor.anchor;
    dark.sound_position = anchor.anchor;
    const bool four = tier == 4;
    dark.orbs.resize(four ? 4 : 32);
    for (data::DarkOrb& orb : dark.orbs) {
        orb.position = orb.start_copy = frame.absolute;
        // Tier 3 orbs keep their default variant and step and leave the cursor untouched.
        if (!four) continue;
        orb.variant = data::DARK_ORB_CIRCLING;
        // The scaled part is signed, so the step lies between 0.03 and 0.05; 2^30 gives 0.045.
        orb.dt = data::native_plus(CONSTRUCT_POINT_LIST_RATE, cinematic_scaled(values.next(), CONSTRUCT_POINT_LIST_SPREAD));
    }
    PointListProgram program;
    // Tier 4 makes 2 + 4 = 6 emitters with keys 0 to 5, tier 3 only keys 0 and 1.
    for (std::uint64_t key = 0; key < (four ? 2 + dark.orbs.size() : 2); ++key)
        program.emitters.push_back({key, CONSTRUCT_POINT_LIST_PARTICLE, frame.absolute});
    program.owner = data::tier_delayed_owner(2, tier, construct_delayed_anchor(anchor), anchor.anchor, false);
    // One clock for each orb. The count is read from dark, so this must come before dark is moved
    // into the state.
    program.owner.clocks.assign(dark.orbs.size(), data::AnimationClock{});
    program.owner.state = std::move(dark);
    return program;
}

data::RingReference cinematic_ring(const CinematicAnchor& anchor) {
    if (!anchor.origin) return {data::COORDINATE_PLAIN, {}};
    return {data::COORDINATE_FIELD_RING, *anchor.origin};
}

data::WoodOwner build_x403_program(std::uint8_t tier, const CinematicAnchor& anchor) {
    const bool four = tier == 4;
    data::WoodOwner program;
    program.ring = cinematic_ring(anchor);
    data::WoodBurst& burst = program.burst;
    burst.origin = anchor.anchor;
    burst.centre = anchor.anchor;
    burst.rings = tier;
    // The centre model (drawn at four rings only) stands at the anchor and grows from nothing while it rises.
    burst.core.position = four ? anchor.anchor : CONSTRUCT_UPRIGHT;
    // Only tier 4 starts the core at zero size with growth switched on. Any other tier gets full
    // size, zero fade and both flags off, so the growth record is idle.
    const NativeFloat side = four ? NATIVE_ZERO : NATIVE_ONE;
    data::GrowFade& growth = burst.core.growth;
    growth.fade = four ? NATIVE_ONE : NATIVE_ZERO;
    growth.scale = {side, side, side, NATIVE_ONE};
    growth.rate = {CONSTRUCT_THIRD, CONSTRUCT_THIRD, CONSTRUCT_THIRD, NATIVE_ZERO};
    growth.growing = four ? 1 : 0;
    growth.fading = four ? 1 : 0;
    return program;
}

data::BurstOwner build_x605_program(std::uint8_t tier, std::uint32_t element, const CinematicAnchor& anchor) {
    data::BurstOwner program;
    program.ring = cinematic_ring(anchor);
    program.burst.origin = anchor.anchor;
    program.burst.centre = anchor.anchor;
    program.burst.element = element;
    program.burst.rings = tier;
    return program;
}

data::FallingThunder wave_bolt(const NativeVec4& anchor, const NativeVec4& part_position, std::uint32_t segment_count,
                               std::uint32_t state, std::uint16_t part_index) {
    data::FallingThunder bolt;
    bolt.start = anchor;
    bolt.end = part_position;
    bolt.segment_count = segment_count;
    bolt.state = state;
    bolt.fade = NATIVE_ONE;
    // The index is widened to 32 bits before the multiplication, so even 65535 × 5 = 327675 fits.
    // Part 3 waits 15 steps.
    bolt.delay = std::int32_t{part_index} * CONSTRUCT_WAVE_STAGGER;
    return bolt;
}

data::ThunderOwner build_wave_program(std::uint8_t tier, const CinematicAnchor& anchor,
                                      std::span<const data::FallingThunder> bolts) {
    data::ThunderOwner program;
    program.ring = cinematic_ring(anchor);
    program.group.centre = anchor.anchor;
    program.group.tier = tier;
    // Bolts beyond the group's capacity are dropped, and places without a bolt keep their
    // defaults.
    for (std::size_t i = 0; i < bolts.size() && i < data::THUNDER_GROUP_BOLTS; ++i) program.group.bolts[i] = bolts[i];
    return program;
}

data::FallingOwner build_falling_program(std::uint32_t element, const CinematicAnchor& anchor,
                                         std::span<const data::FallingPiece> pieces,
                                         std::shared_ptr<const data::CinematicClip> clip) {
    data::FallingOwner program;
    program.ring = cinematic_ring(anchor);
    program.falling.element = element;
    // The loop runs over the record's places, not the given pieces, so each place is either filled
    // or marked as finished. With 10 pieces for 15 places, the last 5 are marked.
    for (std::size_t i = 0; i < data::FALLING_PIECES; ++i) {
        data::FallingPiece& piece = program.falling.pieces[i];
        if (i < pieces.size()) {
            piece = pieces[i];
        } else {
            piece.started = true;
            piece.landed = true;
        }
    }
    program.clip = std::move(clip);
    return program;
}

bool clump_asset_known(std::uint8_t asset_kind, std::uint8_t asset_index) {
    // Kind 2 with index 3 is known and with index 4 is not; kinds 1, 3 and 4 accept any index, and
    // a kind above 4 is refused.
    switch (asset_kind) {
        case 0:
        case 2: return asset_index < 4;
        case 1:
        case 3:
        case 4: return true;
        default: return false;
    }
}

data::HomingProjectile clump_projectile(const CinematicAnchor& anchor, const NativeVec4& part_position,
                                        std::uint8_t asset_kind, std::uint8_t asset_index, NativeFloat scale,
                                        std::uint16_t part_index) {
    data::HomingProjectile p;
    p.space = anchor.origin ? data::CoordinateSpace{data::COORDINATE_FIELD_RING, *anchor.origin}
                            : data::CoordinateSpace{data::COORDINATE_PLAIN, {}};
    // On the ring both points are taken relative to the origin first, so that the differences
    // below give the direction in one common frame.
    const auto near = [&](const NativeVec4& q) { return anchor.origin ? data::field_ring_delta(*anchor.origin, q) : q; };
    // Facing back towards the centre, as a thrown child does.
    const NativeVec4 c = near(anchor.anchor);
    const NativeVec4 a = near(part_position);
    const NativeFloat dx = data::native_minus(c[0], a[0]);
    const NativeFloat dy = data::native_minus(c[1], a[1]);
    const NativeFloat h = data::native_sqrt(data::native_plus(data::native_mul(dx, dx), data::native_mul(dy, dy)));
    // The quarter turn can push the angle past π, hence the normalizing. A centre straight along
    // +x from the part gives 0 + π/2.
    const NativeFloat yaw = data::normalize_yaw(data::native_plus(data::NATIVE_HALF_PI, data::native_atan2(dy, dx)));
    // The height difference runs from centre to part, the reverse of dx and dy, so a part above
    // the centre gets a positive pitch: 100.0 up and 100.0 away gives π/4.
    const NativeFloat pitch = data::native_atan2(data::native_minus(part_position[2], anchor.anchor[2]), h);
    // The division comes first, so parts go in pairs: 0 and 1 wait 0 steps, 2 and 3 wait 5, and
    // part 5 waits 10.
    p.delay = std::int32_t{part_index} / 2 * CONSTRUCT_WAVE_STAGGER;
    // Position, start and target coincide and the velocity is zero, so the projectile is set up at
    // rest where the part stands.
    p.position = p.start = p.target = part_position;
    p.rotation = {NATIVE_ZERO, pitch, yaw, NATIVE_ONE};
    p.scale = {scale, scale, scale, NATIVE_ONE};
    p.velocity = {};
    p.acceleration = p.start_velocity = p.target_velocity = CONSTRUCT_UPRIGHT;
    p.growing = false;  // the size is the server's
    // The kind and index are stored as given. clump_asset_known tests the same pair, but it is not
    // called here.
    p.element_index = asset_kind;
    p.tag = asset_index;
    return p;
}

data::HomingRecord build_clump_program(std::uint8_t tier, std::uint32_t element, const CinematicAnchor& anchor,
                                       std::span<const data::HomingProjectile> projectiles) {
    data::HomingRecord program;
    program.ring = cinematic_ring(anchor);
    program.element = element;
    program.centre = anchor.anchor;
    program.variant = tier;
    // Projectiles past the record's capacity are left out, and unfilled places keep their
    // defaults.
    for (std::size_t i = 0; i < projectiles.size() && i < data::HOMING_PROJECTILES; ++i)
        program.projectiles[i] = projectiles[i];
    return program;
}

}  // namespace ostwend::client
