/*
 * Supplies separate helpers for effect programs: random scaling, an event timetable, sound
 * requests that fade with distance, points on cubic curves, emitter set-up and owner registration.
 * The timetable works on a schedule the caller keeps: kind0_tick moves it on and returns the
 * events due, built by the push, mark and advance functions. register_wood_owner changes the world
 * it is handed, while the other helpers work from their arguments alone. An empty optional or a
 * false flag means that nothing was made.
 */
#include "data/effect/cinematic_steps/tracks.hpp"
#include "data/native/native_vec3.hpp"

#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/native/native_narrow.hpp"

#include <algorithm>

namespace ostwend::data {

namespace {

// There is no bounds check: a tick has room for three events, which a mark plus an advance fills
// exactly.
void tracks_push(Kind0Tick& out, std::uint8_t kind, std::uint8_t value) {
    out.events[out.count++] = Kind0Event{kind, value};
}

// A mark (kind 0) is followed by its running number (kind 2) without advancing it.
void tracks_mark(Kind0Tick& out, Kind0Schedule& schedule, std::uint8_t mark) {
    tracks_push(out, 0, mark);
    tracks_push(out, 2, schedule.running);
}

// The event carries the number from before the increment, so a mark on the same tick has to come
// first to show the same number.
void tracks_advance(Kind0Tick& out, Kind0Schedule& schedule) {
    tracks_push(out, 1, schedule.running);
    ++schedule.running;
}

}  // namespace

// For r from 0 to 2^31 - 1 the result stays below a positive range, because truncation cannot
// round up to it; r = 2^30 with range 550 gives 275.
NativeFloat scale_random(NativeFloat range, std::int32_t r) {
    return native_narrow_toward_zero(static_cast<double>(r) * native_widen_flushed(range) * 0x1p-31);
}

Kind0Tick kind0_tick(Kind0Schedule& schedule, Kind0Source source, const NativeVec4& position) {
    Kind0Tick out;
    if (source == Kind0Source::Final) {
        schedule.position = position;
        schedule.finished = 1;
        return out;
    }
    if (source == Kind0Source::Moving) schedule.position = position;
    const std::uint16_t t = ++schedule.tick;
    const bool tier3 = schedule.tier == 3;
    if (tier3) {
        // With running at 0, tick 20 emits (0,0) and (2,0), while tick 30 emits (0,2), (2,0) and
        // (1,0) and leaves running at 1.
        if (t == 20 || t == 25 || t == 30) tracks_mark(out, schedule, static_cast<std::uint8_t>((t - 20) / 5));
        if (t == 30 || t == 35 || t == 40) tracks_advance(out, schedule);
    } else {
        if (t == 35) tracks_mark(out, schedule, 3);
        if (t == 30 || t == 35 || t == 40 || (t == 45 && schedule.tier == 4)) tracks_advance(out, schedule);
    }
    // Worked out afresh on each call that is not Final, so calling again after Final can clear the
    // flag.
    schedule.finished = t > (tier3 ? 80 : 90) ? 1 : 0;
    // For tier 3 this can hold at ticks 40, 45 and so on to 80, for other tiers at 50 to 90.
    out.secondary = source == Kind0Source::Moving && schedule.finished == 0 && t >= (tier3 ? 40 : 50) && t % 5 == 0;
    return out;
}

NativeFloat vec3_length(const NativeVec3& v) {
    return native_sqrt(native_dot3(v, v));
}

std::optional<std::array<std::uint8_t, 6>> burst_sound_request(std::uint64_t descriptor, std::uint8_t byte,
                                                               const NativeVec3& position,
                                                               const std::optional<NativeVec3>& listener) {
    const auto descriptor_byte = [descriptor](int k) { return static_cast<std::uint8_t>(descriptor >> (8 * k)); };
    if (((descriptor_byte(0) | byte) & 0x80u) != 0) return std::nullopt;
    const auto base = static_cast<std::int8_t>(descriptor_byte(4));
    std::int32_t attenuated = 127;
    if (listener) {
        const NativeFloat d = vec3_length(native_sub_vec3(position, *listener));
        // A range of 192 gives a reach of 192 × 5500 / 256 = 4125; at distance 3625 the 500 left
        // over turns a base of 96 into about 48.
        const auto range = static_cast<std::int16_t>(descriptor >> 48);
        NativeFloat reach = native_mul(native_i32_to_f32(range), NativeFloat{0x45ABE000u});  // × 5500
        // Divided by 256 through the exponent; a small one gives 0.
        reach = native_exponent(reach) <= 8 ? NATIVE_ZERO : NativeFloat{reach.bits - (8u << 23)};
        NativeFloat f = native_minus(reach, d);
        if (native_less(f, NATIVE_ZERO)) f = NATIVE_ZERO;
        const NativeFloat v = native_div(native_mul(native_i32_to_f32(base), native_div(f, NativeFloat{0x41200000u})),
                                         NativeFloat{0x42C80000u});  // (base × (f / 10)) / 100
        const std::int32_t e = native_f32_to_i32(v);
        // The -1 makes the test below drop a request that has faded out; with no listener, a base
        // of 0 still passes with volume 0.
        attenuated = e <= 0 ? -1 : std::min(e, 127);
    }
    const std::int32_t volume = std::min<std::int32_t>(base, attenuated);
    if (volume < 0) return std::nullopt;
    return std::array<std::uint8_t, 6>{0xFD, 0x10, descriptor_byte(2), byte, 0, static_cast<std::uint8_t>(volume)};
}

NativeVec4 bezier_point(NativeFloat t, const std::array<NativeVec4, 4>& controls) {
    constexpr NativeFloat three{0x40400000u};
    const NativeFloat c = native_minus(NATIVE_ONE, t);
    const NativeFloat c2 = native_mul(c, c);
    const NativeFloat t2 = native_mul(t, t);
    // The cubic Bernstein weights, 1/8, 3/8, 3/8 and 1/8 at t = 0.5. Keep the grouping, since
    // regrouped products can round differently.
    const NativeVec4 weights{native_mul(c, c2), native_mul(t, native_mul(three, c2)),
                             native_mul(native_mul(three, c), t2), native_mul(t, t2)};
    NativeMat4 rows{};
    for (std::size_t r = 0; r < 4; ++r) rows[r] = controls[r];
    NativeVec4 point = native_vec4_mul_mat4(rows, weights);
    point[3] = NATIVE_ONE;
    return point;
}

std::optional<CinematicEmitter> new_cinematic_track(const NativeVec4& origin, const NativeVec4& params,
                                                    const NativeVec4& first, const NativeVec4& second,
                                                    const NativeVec4& third, std::uint32_t value) {
    const std::int32_t count = native_f32_to_i32(params[2]);
    // Has to come before the resize, where a negative count would turn into a huge size.
    if (count < 0 || count > CINEMATIC_TRACK_MOST || native_exponent(params[3]) != 0) return std::nullopt;
    CinematicEmitter emitter;
    emitter.elements.resize(static_cast<std::size_t>(count));
    emitter.centre = {origin[0], origin[1], origin[2], NATIVE_ZERO};
    emitter.base_speed = first[0];
    emitter.acceleration = first[1];
    emitter.max_speed = first[2];
    emitter.speed_spread = first[3];
    emitter.radius = second[0];
    emitter.radius_growth = second[1];
    emitter.radius_limit = second[2];
    emitter.radius_spread = second[3];
    emitter.fade_in = third[0];
    emitter.hold = third[1];
    emitter.fade_out = third[2];
    emitter.duration_spread = third[3];
    emitter.remaining = static_cast<std::int32_t>(value);
    emitter.per_step = native_f32_to_i32(params[0]);
    emitter.per_step_change = native_f32_to_i32(params[1]);
    return emitter;
}

std::pair<bool, std::uint64_t> register_wood_owner(CinematicWorld& world, WoodOwner owner) {
    std::uint64_t key = 0;
    // Relies on ascending keys: with 0, 1 and 3 in use, the walk stops at 3 and yields 2.
    for (const auto& entry : world.wood_owners) {
        if (entry.first != key) break;
        ++key;
    }
    // The object goes in first, so a full world leaves the owner records untouched.
    if (!insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<4>{key})) return {false, key};
    ++owner.live_objects;
    world.wood_owners.emplace(key, std::move(owner));
    return {true, key};
}

}  // namespace ostwend::data
