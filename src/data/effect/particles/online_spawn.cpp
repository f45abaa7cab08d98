/*
 * Builds a new online particle from its definition word, its emitter's position and the emitter's
 * random stream. One draw gives radius, heading and spread, optional draws pick a resource variant
 * and a start pattern, and three more give direction with speed, then roll, then life.
 * speed_variation and life_variation choose a base, a variance and the bits, and vary_by_percent
 * turns these into the value. The stream is the only state changed, so adding, dropping or
 * reordering a draw changes the particles that later use it.
 */
#include "data/effect/particles/online_spawn.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_words.hpp"
#include "data/effect/particles/emitter_tables.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_vec3.hpp"

#include <array>
#include <bit>
#include <optional>

namespace ostwend::data {
namespace {

using namespace particle_words;

using namespace native_operators;



// The 12 vertices and 30 edge midpoints of an icosahedron at length √2, rounded to four places.
constexpr std::array<std::array<float, 3>, 42> DIRECTIONS{{
    {0, 0, -1.4142f},          {1.0233f, -0.7435f, -0.6325f}, {-0.3909f, -1.2030f, -0.6325f},
    {-1.2649f, 0, -0.6325f},   {-0.3909f, 1.2030f, -0.6325f}, {1.0233f, 0.7435f, -0.6325f},
    {0.3909f, -1.2030f, 0.6325f}, {-1.0233f, -0.7435f, 0.6325f}, {-1.0233f, 0.7435f, 0.6325f},
    {0.3909f, 1.2030f, 0.6325f},  {1.2649f, 0, 0.6325f},         {0, 0, 1.4142f},
    {0.6015f, -0.4370f, -1.2030f}, {-0.2297f, -0.7071f, -1.2030f}, {0.3718f, -1.1441f, -0.7435f},
    {0.6015f, 0.4370f, -1.2030f},  {1.2030f, 0, -0.7435f},         {-0.7435f, 0, -1.2030f},
    {-0.9732f, -0.7071f, -0.7435f}, {-0.2297f, 0.7071f, -1.2030f}, {-0.9732f, 0.7071f, -0.7435f},
    {0.3718f, 1.1441f, -0.7435f},  {1.3450f, 0.4370f, 0},          {1.3450f, -0.4370f, 0},
    {0.8313f, -1.1441f, 0},        {0, -1.4142f, 0},               {-0.8313f, -1.1441f, 0},
    {-1.3450f, -0.4370f, 0},       {-1.3450f, 0.4370f, 0},         {-0.8313f, 1.1441f, 0},
    {0, 1.4142f, 0},               {0.8313f, 1.1441f, 0},          {0.9732f, -0.7071f, 0.7435f},
    {-0.3718f, -1.1441f, 0.7435f}, {-1.2030f, 0, 0.7435f},         {-0.3718f, 1.1441f, 0.7435f},
    {0.9732f, 0.7071f, 0.7435f},   {0.7435f, 0, 1.2030f},          {0.2297f, -0.7071f, 1.2030f},
    {-0.6015f, -0.4370f, 1.2030f}, {-0.6015f, 0.4370f, 1.2030f},   {0.2297f, 0.7071f, 1.2030f},
}};


// Ids that take their heading from the spawn index instead of a random value. Without a record
// they also start with a zero direction.
constexpr bool circle_spaced(std::uint16_t id) { return id_in(id, 24, 26) || id_in(id, 28, 30); }

// Ids without a record whose particles start at the emitter's world position.
constexpr bool placed_absolutely(std::uint16_t id) {
    // A match also keeps `inward` false in the spawn, except for 65529 to 65531, which are tested
    // before it.
    return id_in(id, 85, 89) || id == 91 || id == 93 || id == 94 || id == 110 || id == 113 || id == 114 || id == 118 ||
           id == 119 || id_in(id, 144, 146) || id_in(id, 150, 156) || id_in(id, 185, 191) || id_in(id, 193, 196) ||
           id_in(id, 239, 243) || id == 65524 || id_in(id, 65529, 65531) || id == 65533 || id == 65534;
}

// Here the spread offset is left out of the position but can still feed the direction.
constexpr bool at_origin(std::uint16_t id) { return id == 1 || id_in(id, 65525, 65528); }

// Consulted only for ids without a record; the roll of the other such ids is reset to 0 after its
// draw.
constexpr bool keeps_roll(std::uint16_t id) {
    return id == 65 || id == 66 || id_in(id, 85, 88) || id == 110 || id == 113 || id == 114 || id == 144 || id == 145 ||
           id == 185 || id == 186 || id_in(id, 188, 191) || id_in(id, 193, 196) || id == 218 || id == 221 ||
           id_in(id, 65517, 65519) || id == 65534;
}

// Resources that get a random start pattern even when bit 40 of the definition word is clear.
constexpr bool pattern_resource(std::uint16_t r) { return r == 1 || r == 4 || id_in(r, 109, 117) || r == 132 || r == 133; }

// The top bit is cleared so that the result, 0 to 2^31 − 1, stays non-negative when cast to a
// signed 32-bit value.
constexpr std::uint32_t high_bits(std::uint64_t d) { return static_cast<std::uint32_t>(d >> 32) & 0x7FFFFFFFu; }

// Advances first and then returns the whole new state, so callers see the value after the step.
std::uint64_t next(LcgStream& stream) {
    lcg_next(stream);
    return stream.state;
}

/// (cos e × sin z, −(cos e × cos z), sin e) of two 16-bit angles.
NativeVec3 angled(std::int32_t e, std::int32_t z) {
    // With e = 0 and z = 0 this gives (0, −1, 0); a quarter turn of e, 0x4000, points along +z.
    const NativeSinCos se = angle16_sin_cos(e);
    const NativeSinCos sz = angle16_sin_cos(z);
    return {se.cos * sz.sin, -(se.cos * sz.cos), se.sin};
}

// Scales to length 1. Adding +0.0 turns a −0.0 component into +0.0 and leaves other values as they
// are. The input must not have zero length, as its inverse length is taken.
NativeVec3 unit_plus_zero(const NativeVec3& u) {
    const NativeFloat inv = NATIVE_ONE / native_sqrt(native_length_squared3(u));
    return {(u[0] * inv) + NATIVE_ZERO, (u[1] * inv) + NATIVE_ZERO, (u[2] * inv) + NATIVE_ZERO};
}

// The three arguments of one vary_by_percent call, returned together so that the choice of values
// stays apart from the arithmetic.
struct Variation {
    NativeFloat base;
    NativeFloat variance;
    // Comes from shifted high_bits values, so it is non-negative and its remainder by 101 lies in
    // 0 to 100.
    std::int32_t bits;
};

// Picks how the speed varies; an empty result means the descriptor's speed is used unvaried. The
// order decides: a variant without a record comes first, then the record, then the id lists.
std::optional<Variation> speed_variation(std::uint16_t id, const EmitterRecord* rec, bool variant,
                                         const EmitterDescriptor& d, std::uint32_t s) {
    // Both values come from the draw that also supplies the direction angles: `lo` keeps its upper
    // 28 bits, `hi` only the top 12.
    const auto lo = static_cast<std::int32_t>(s >> 3);
    const auto hi = static_cast<std::int32_t>(s >> 19);
    // The base here is 1.0, not the descriptor's speed; the three excluded ids go on to their own
    // cases below.
    if (rec == nullptr && variant && id != 65517 && id != 65518 && id != 65522) return Variation{NATIVE_ONE, F0_3, hi};
    if (rec != nullptr) return Variation{rec->speed, rec->speed_variance, rec->direction_mode() != 0 ? hi : lo};
    switch (id) {
    case 31: case 94: case 205: return Variation{d.speed, F0_3, lo};
    case 93: case 190: return Variation{d.speed, F0_3, hi};
    case 110: case 113: case 114: case 212: case 214: return Variation{d.speed, F0_7, hi};
    case 215: return Variation{d.speed, F0_2, lo};
    case 217: case 220: return Variation{d.speed, F0_7, lo};
    case 218: case 221: return Variation{d.speed, F0_3, lo};
    case 65517: case 65518: return Variation{d.speed, F0_8, lo};
    case 65522: return Variation{d.speed, NATIVE_ONE, hi};
    case 65533: return Variation{d.speed, NATIVE_HALF, lo};
    default: break;
    }
    if (id_in(id, 144, 146) || id_in(id, 150, 156)) return Variation{d.speed, NATIVE_HALF, hi};
    return std::nullopt;
}

// Picks how the life varies; an empty result keeps the descriptor's life. Unlike speed_variation,
// the id lists come before the record, so a listed id ignores its record's life variance.
std::optional<Variation> life_variation(std::uint16_t id, const EmitterRecord* rec, bool variant,
                                        const EmitterDescriptor& d, std::int32_t lb) {
    const NativeFloat own = native_i32_to_f32(d.life);
    // A variant without a record lives from a base of 24 frames, whatever life its descriptor
    // gives.
    if (rec == nullptr && variant) return Variation{nf(24), F0_3, lb};
    switch (id) {
    case 94: return Variation{nf(35), F0_1, lb};
    case 110: case 113: case 114: return Variation{nf(35), F0_7, lb};
    case 218: case 221: return Variation{nf(30), F0_3, lb};
    case 61: case 107: case 108: case 196: case 65533: return Variation{own, NATIVE_HALF, lb};
    case 87: case 93: case 95: case 97: case 99: case 101: case 103: case 105: case 118: case 119: case 185:
    case 188: case 190: case 191: case 193: case 194: case 195: case 65524:
        return Variation{own, F0_3, lb};
    default: break;
    }
    if (id_in(id, 144, 146) || id_in(id, 150, 156)) return Variation{own, NATIVE_HALF, lb};
    if (rec != nullptr) return Variation{own, rec->life_variance, lb};
    return std::nullopt;
}

}  // namespace

// With non-negative bits and value this only lowers the value, by at most value × variance. For
// value 10, variance 0.5 and bits 151, k is 50 and the result is 10 − 250 / 100 = 7.5.
NativeFloat vary_by_percent(NativeFloat value, NativeFloat variance, std::int32_t bits) {
    const NativeFloat k = native_i32_to_f32(bits % 101);
    return value - (k * (value * variance)) / HUNDRED;
}

NativeFloat native_length_squared3(const NativeVec3& v) { return native_dot3(v, v); }

OnlineParticle spawn_online_particle(std::uint64_t w, std::uint16_t patterns, std::uint16_t index,
                                     const NativeVec3& origin, LcgStream& stream) {
    // The pattern draw takes a remainder by this count, so 0 would divide by zero.
    if (patterns == 0) invariant_failure("assertion failed: patterns > 0");
    // The word holds the id in bits 0–15, the resource in bits 16–31 and the flags in bits 32–47,
    // whose low byte marks a variant.
    const auto id = static_cast<std::uint16_t>(w);
    const bool variant = ((w >> 32) & 0xFF) != 0;
    const EmitterRecord* rec = emitter_record_for(id);

    // This single draw feeds radius, heading, band elevation and direction index, so those values
    // are correlated.
    const std::uint64_t d0 = next(stream);
    const std::uint32_t b0 = high_bits(d0) >> 3;

    auto res = static_cast<std::uint16_t>(w >> 16);
    // Costs a draw only when the record has variants. Resource 10 with a variant count of 3
    // becomes 10, 11 or 12.
    if (rec != nullptr && rec->variant_count() != 0)
        res = static_cast<std::uint16_t>(res + high_bits(next(stream)) % rec->variant_count());

    std::int16_t pattern = 0;
    // Tests the resource after the variant was added, so the chosen variant can decide whether
    // this draw happens.
    if (((w >> 40) & 1) != 0 || pattern_resource(res))
        pattern = static_cast<std::int16_t>(high_bits(next(stream)) % patterns);

    const EmitterDescriptor d = particle_emitter_descriptor(w);
    const NativeFloat radius = vary_by_percent(d.radius, d.radius_variance, static_cast<std::int32_t>(b0));

    std::int32_t heading = 0;
    if (circle_spaced(id)) {
        const std::int32_t r = native_f32_to_i32(d.rate);
        // The index is a fraction of a full turn of 65536: index 3 at rate 8 gives 196608 / 8 =
        // 24576, three eighths of a turn.
        const auto numerator = static_cast<std::int32_t>(std::uint32_t{index} << 16);
        // Catches both undefined integer divisions: by zero, and INT32_MIN by −1, which index
        // 32768 can reach.
        if (r == 0 || (r == -1 && numerator == INT32_MIN))
            invariant_failure("circle-spaced particle with a rate that truncates to zero");
        heading = static_cast<std::int16_t>(numerator / r);
    } else {
        // Only the low byte of b0 survives the cast, giving 256 evenly spaced headings.
        heading = static_cast<std::int16_t>(b0 << 8);
    }
    const NativeSinCos a = angle16_sin_cos(heading);

    NativeVec3 o{};
    // A spread without a case leaves the offset at zero.
    switch (d.spread) {
    case SPREAD_CIRCLE: o = {radius * a.sin, -(radius * a.cos), NATIVE_ZERO}; break;
    case SPREAD_SPHERE_BAND: {
        // The elevation runs from −0x3000 to 0x3FFF, so the band reaches almost to the +z pole but
        // stops well short of the −z pole.
        const auto e = static_cast<std::int32_t>(b0 % 0x7000u) - 0x3000;
        const NativeSinCos se = angle16_sin_cos(e);
        const NativeFloat r = radius * se.cos;
        o = {r * a.sin, -(r * a.cos), radius * se.sin};
        break;
    }
    case SPREAD_DIRECTIONS: {
        // The table vectors have length √2, so these particles start at about 1.414 × radius from
        // the centre.
        const auto& t = DIRECTIONS[(high_bits(d0) >> 8) % DIRECTIONS.size()];
        o = {nf(t[0]) * radius, nf(t[1]) * radius, nf(t[2]) * radius};
        break;
    }
    default: break;
    }

    const bool listed_placement = rec == nullptr && (at_origin(id) || placed_absolutely(id));
    NativeVec3 p = o;
    // Particles that match neither branch keep a position relative to the emitter.
    if (rec == nullptr && at_origin(id)) p = origin;
    else if ((rec != nullptr && (rec->record_flags & RECORD_RELATIVE) == 0) || (rec == nullptr && placed_absolutely(id)))
        p = native_add_vec3(o, origin);

    bool inward = false;
    if (rec != nullptr) inward = rec->direction_mode() == 2;
    else if (id_in(id, 65529, 65531)) inward = true;
    else if (!listed_placement) inward = variant || id == 37 || id == 65519;
    // The direction is taken from this vector, so negating the offset makes the particle head back
    // to the centre.
    const NativeVec3 v = inward ? NativeVec3{-o[0], -o[1], -o[2]} : o;

    NativeVec3 dir{};
    if (rec == nullptr && (id == 1 || id_in(id, 15, 23) || id == 27)) {
        dir = {NATIVE_ZERO, NATIVE_MINUS_ONE, NATIVE_ZERO};
    } else if ((rec == nullptr && circle_spaced(id)) || d.spread == SPREAD_POINT) {
        // SPREAD_POINT must be caught here because its offset is zero and could not be normalised
        // below. Later branches may still replace this zero direction.
        dir = {};
    } else {
        const NativeFloat inv = NATIVE_ONE / native_sqrt(native_length_squared3(v));
        dir = {v[0] * inv, v[1] * inv, v[2] * inv};
    }

    // Drawn even when the direction is fixed, which keeps the number of draws independent of that
    // choice.
    const std::uint64_t d1 = next(stream);
    const std::uint32_t s = high_bits(d1);
    if (rec != nullptr) {
        if (rec->direction_mode() == 0) {
            const std::int32_t saz = rec->spreads[0];
            const std::int32_t sel = rec->spreads[1];
            // Spreads the angle evenly round its base: a spread of 1024 gives −512 for byte 0, 0
            // for byte 128 and +508 for byte 255.
            const auto el = static_cast<std::int16_t>(rec->base_angles[1] + (sel * static_cast<std::int32_t>((s >> 3) & 0xFF)) / 256 - sel / 2);
            const auto az = static_cast<std::int16_t>(rec->base_angles[0] + (saz * static_cast<std::int32_t>((s >> 15) & 0xFF)) / 256 - saz / 2);
            dir = unit_plus_zero(angled(el, az));
        }
    } else if (id == 31 || id == 205 || id == 65517 || id == 65518) {
        // Elevation covers −0x4000 to 0x3F00 and the second angle a full turn, both in steps of
        // 0x100.
        const auto e = static_cast<std::int32_t>((s >> 3) & 0x7F00) - 0x4000;
        const auto z = static_cast<std::int32_t>((d1 >> 40) & 0xFF00);
        dir = unit_plus_zero(angled(e, z));
    } else if (id == 65528) {
        const auto e = static_cast<std::int32_t>(((s >> 3) & 0xFF) * 64) + 8192;
        const auto z = 0x4000 - static_cast<std::int32_t>(((s >> 15) & 0xFF) * 128);
        dir = unit_plus_zero(angled(e, z));
    } else if (id_in(id, 65525, 65527)) {
        // The angle runs from 0x4000 down to −0x3F80 and x is zero, so the directions fan over a
        // half circle on the −y side.
        const NativeSinCos e = angle16_sin_cos(0x4000 - static_cast<std::int32_t>((s * 16) & 0x7F80));
        dir = unit_plus_zero({e.cos * NATIVE_ZERO, -(e.cos * NATIVE_ONE), e.sin});
    } else {
        // −1 means no fixed axis, which keeps the direction found above. 0xC000 points along −z, 0
        // along −y and 0x4000 along +z.
        std::int32_t axis = -1;
        if (id == 61 || id == 66 || id == 107 || id == 108 || id == 65533) axis = 0xC000;
        else if (id == 96 || id == 100 || id == 104) axis = 0;
        else if (id == 94 || id_in(id, 137, 141) || id == 211 || id == 215 || id == 217 || id == 218 || id == 220 ||
                 id == 221)
            axis = 0x4000;
        if (axis >= 0) {
            const NativeSinCos t = angle16_sin_cos(axis);
            dir = unit_plus_zero({NATIVE_ZERO, -t.cos, t.sin});
        }
    }

    const std::optional<Variation> sv = speed_variation(id, rec, variant, d, s);
    const NativeFloat speed = sv ? vary_by_percent(sv->base, sv->variance, sv->bits) : d.speed;
    // Velocity starts as direction × speed; the per-frame acceleration changes both by matching
    // amounts and relies on this.
    const NativeVec3 velocity{dir[0] * speed, dir[1] * speed, dir[2] * speed};

    // Both values are drawn whether or not roll and life use them, so the stream advances equally
    // for such ids.
    const std::uint64_t d2 = next(stream);
    const std::uint64_t d3 = next(stream);
    // A multiple of 16 from 0 to 65520.
    auto roll = static_cast<std::uint16_t>((d2 >> 35) & 0xFFF0);
    const auto lb = static_cast<std::int32_t>(high_bits(d3) >> 3);

    std::int16_t life = d.life;
    if (const std::optional<Variation> lv = life_variation(id, rec, variant, d, lb))
        life = static_cast<std::int16_t>(native_f32_to_i32(vary_by_percent(lv->base, lv->variance, lv->bits)));

    const bool random_roll = rec != nullptr ? (rec->record_flags & RECORD_RANDOM_ROLL) != 0 && !model_resource(res)
                                            : keeps_roll(id);
    if (!random_roll) roll = 0;

    OnlineParticle out{};
    // The per-frame step demands an animation for exactly this resource.
    out.animation_flag = res == 86 ? 1 : 0;
    out.position = p;
    out.direction = dir;
    out.velocity = velocity;
    out.speed = speed;
    out.scale = {NATIVE_ONE, NATIVE_ONE, NATIVE_ONE};
    out.alpha_factor = NATIVE_ONE;
    out.base_scale = NATIVE_ONE;
    out.origin = origin;
    out.particle = id;
    out.resource = res;
    // Keeps the variant byte and the pattern byte, which the step reads again.
    out.flags = static_cast<std::uint16_t>(w >> 32);
    // The per-id motion rules run only in state 2.
    out.state = 2;
    out.life = life;
    out.pattern_frame = pattern;
    out.roll = roll;
    out.pattern_count = patterns;
    out.alive = 1;
    // Switches on the first four tracks of a record, or the gated parts of a per-id rule.
    out.track_mask = 0x0F;
    out.fade_state = FADE_IN;
    return out;
}

}  // namespace ostwend::data
