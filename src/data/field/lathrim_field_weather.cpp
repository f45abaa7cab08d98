/*
 * Advances a field's weather one step at a time: rain streaks, lightning and rumble countdowns,
 * drifting particles and ground drops. Random values come from the generator passed in, so the
 * number and order of draws are part of the result, and an added or skipped draw changes what
 * follows. init_rain_streaks and weather_kind_params create records that their step functions then
 * advance. Particles and drops are kept round the context's centre on the torus and take their
 * heights from the field's ground.
 */
#include "data/field/lathrim_field_weather.hpp"

#include "data/core/invariant.hpp"
#include "data/field/field_ground_height.hpp"
#include "data/field/field_torus.hpp"
#include "data/native/native_operators.hpp"
#include "data/tables/lathrim_rng.hpp"

namespace ostwend::data {

namespace {

constexpr NativeFloat RAIN_FLASH_BASE{0xC63B8000u};      // -12000.0
constexpr NativeFloat RAIN_FLASH_HEIGHT{0x44610000u};    // 900.0
constexpr NativeFloat RAIN_ANGLE_SCALE{0x42C80000u};     // 100.0
constexpr NativeFloat RAIN_QUARTER_TURN{0x3F490FDBu};    // 0.7853982
constexpr NativeFloat RAIN_HEADING_LIMIT{0x4048F5C3u};   // 3.14
constexpr NativeFloat RAIN_INTENSITY_FADE{0x3BA3D70Au};  // 0.005
constexpr NativeFloat WEATHER_OFFSET_SCALE{0x41200000u}; // 10.0
constexpr std::int32_t RAIN_DROP_BOTTOM = 512;
constexpr std::int32_t RAIN_DROP_LEFT = -512;
constexpr std::int32_t RAIN_DROP_RIGHT = 384;

// Gives 150 to 449 steps, for the dry wait and the shower alike.
std::uint32_t rain_countdown(LathrimRng& rng) { return lathrim_rng_next(rng) % 300u + 150u; }

RainDrop rain_drop(LathrimRng& rng) {
    RainDrop d;
    // Separate statements fix the order of the four draws.
    d.v = -static_cast<std::int32_t>(lathrim_rng_next(rng) & 511u);
    d.h = static_cast<std::int32_t>(lathrim_rng_next(rng) % 384u);
    d.v_speed = static_cast<std::int32_t>(lathrim_rng_next(rng) % 20u) + 20;
    d.h_drift = static_cast<std::int32_t>(lathrim_rng_next(rng) % 20u) - 10;
    return d;
}

}  // namespace

RainStreaks init_rain_streaks(LathrimRng& rng) {
    RainStreaks s;
    s.wait = rain_countdown(rng);
    // Five drops of four draws each, after the one for the wait.
    for (RainDrop& d : s.drops) d = rain_drop(rng);
    return s;
}

void step_rain_streaks(RainStreaks& s, LathrimRng& rng) {
    s.drawn.clear();
    if (s.wait > 0) {
        // The old value 1 marks the last dry step. The shower is set up here, but its drops are
        // first drawn on the next step.
        if (s.wait-- == 1) {
            s.shower = rain_countdown(rng);
            s.intensity = 1;
            // One to four of the five drops take part in a shower.
            s.active = (lathrim_rng_next(rng) & 3u) + 1u;
        }
        return;
    }
    if (s.shower > 0) {
        --s.shower;
    } else {
        // The conversion truncates: 1.0 - 0.005 = 0.995 becomes 0, so the next wait is drawn in
        // this same step, while the drops below are still drawn and moved once more.
        if (s.intensity != 0) s.intensity = native_f32_to_i32(native_minus(s.intensity_float, RAIN_INTENSITY_FADE));
        if (s.intensity == 0) s.wait = rain_countdown(rng);
    }
    s.intensity_float = native_i32_to_f32(s.intensity);
    const std::size_t count = s.active < RAIN_DROPS ? s.active : RAIN_DROPS;
    for (std::size_t i = 0; i < count; ++i) {
        RainDrop& d = s.drops[i];
        s.drawn.push_back({d.v, d.h});
        d.v += d.v_speed;
        d.h += d.h_drift;
        // Values exactly on a limit stay. A replaced drop costs four draws, so the stream depends
        // on where the drops are.
        if (d.v > RAIN_DROP_BOTTOM || d.h < RAIN_DROP_LEFT || d.h > RAIN_DROP_RIGHT) d = rain_drop(rng);
    }
}

RainVisitStep step_rain_visit(RainVisit& visit, LathrimRng& rng, NativeFloat heading) {
    RainVisitStep out;
    // The old values are kept so that an event fires when its countdown goes from 1 to 0. The
    // counters are unsigned and 0 would wrap to the largest value, so both need a nonzero start.
    const std::uint32_t flash_was = visit.flash_countdown--;
    const std::uint32_t rumble_was = visit.rumble_countdown--;
    if (flash_was == 1) {
        visit.flash_variant = static_cast<std::uint8_t>((lathrim_rng_next(rng) % 4000u) / 1000u);
        const auto l = static_cast<std::int32_t>(lathrim_rng_next(rng) % 6000u);
        // l - 3000 runs from -3000 to 2999, which puts the distance between -15000 and -9001.
        const NativeFloat distance = native_plus(RAIN_FLASH_BASE, native_i32_to_f32(l - 3000));
        const auto steps = static_cast<std::int32_t>(lathrim_rng_next(rng) % 157u);
        // Steps 0 to 156 give about -0.785 to 0.775 radians, a quarter turn in all.
        const NativeFloat offset = native_minus(native_div(native_i32_to_f32(steps), RAIN_ANGLE_SCALE), RAIN_QUARTER_TURN);
        NativeFloat base = heading;
        // Keeps the angle near the half-turn limit: heading 3.0 with offset 0.5 would give 3.5, so
        // the base becomes -3.0 and the angle -2.5.
        if (native_less(RAIN_HEADING_LIMIT, native_abs(native_plus(heading, offset)))) base = native_negate(heading);
        const NativeFloat angle = native_plus(base, offset);
        NativeMat4 m = native_identity_matrix();
        m = vu_rotate_matrix(m, 2, angle);
        m = vu_rotate_matrix(m, 1, NATIVE_ZERO);
        m = vu_rotate_matrix(m, 0, NATIVE_ZERO);
        visit.flash_point = native_vec4_mul_mat4(m, {NATIVE_ZERO, distance, RAIN_FLASH_HEIGHT, NATIVE_ONE});
        visit.flash_frames = 4;
        // Must replace the 0 left by the decrement above, or the next step would wrap it.
        visit.flash_countdown = lathrim_rng_next(rng) % 30u + 30u;
    }
    if (rumble_was == 1) {
        out.rumble_countdown_expired = true;
        visit.rumble_countdown = lathrim_rng_next(rng) % 600u + 900u;
        // The delay starts counting on the next step, so 29 makes the rumble due 29 steps from
        // now. At most 48, it runs out before the next countdown of at least 900.
        visit.rumble_delay = lathrim_rng_next(rng) % 20u + 29u;
        visit.rumble_pending = 1;
    } else if (visit.rumble_pending != 0) {
        if (visit.rumble_delay-- == 1) {
            visit.rumble_pending = 0;
            out.rumble_due = true;
        }
    }
    // Set before the frame count drops, so a count of 4 flashes for four steps, this one included.
    visit.flashing = visit.flash_frames > 0 ? 1 : 0;
    if (visit.flash_frames > 0) --visit.flash_frames;
    return out;
}

void random_weather_offsets(WeatherParticle& particle, LathrimRng& rng) {
    std::uint32_t m = 15;
    NativeFloat half{0x40F00000u};  // 7.5
    if (particle.kind == 0) {
        m = 50;
        half = NativeFloat{0x41C80000u};  // 25.0
    } else if (particle.kind == 1) {
        m = 200;
        half = NativeFloat{0x42C80000u};  // 100.0
    }
    // Kind 0 drifts by -2.5 to 2.4 a step, kind 1 by -10.0 to 9.9 and the rest by -0.75 to 0.65.
    for (NativeFloat& offset : particle.drift) {
        const auto x = static_cast<std::int32_t>(lathrim_rng_next(rng) % m);
        offset = native_div(native_minus(native_i32_to_f32(x), half), WEATHER_OFFSET_SCALE);
    }
}

namespace {

constexpr NativeFloat WEATHER_BOX_HALF{0x44A28000u};   // 1300.0
constexpr NativeFloat WEATHER_BOX{0x45228000u};        // 2600.0
constexpr NativeFloat WEATHER_FALL_START{0x44480000u};  // 800.0
constexpr NativeFloat WEATHER_PROBE_HOLE{0xC3FA0000u};  // -500.0

std::uint32_t weather_draw(LathrimRng& rng, std::uint32_t n) { return lathrim_rng_next(rng) % n; }

NativeFloat weather_float(std::uint32_t v) { return native_i32_to_f32(static_cast<std::int32_t>(v)); }

NativeFloat weather_ground(const WeatherContext& context, NativeFloat x, NativeFloat y) {
    return field_ground_height(context.map, context.holes, x, y);
}

/// Steps one axis of the offset from the centre back into the box, at most once each way.
void fold_weather_axis(WeatherParticle& p, NativeVec4& d, std::size_t axis, const NativeVec4& centre) {
    using namespace native_operators;
    if (native_less(WEATHER_BOX_HALF, d[axis])) {
        // An offset of 1400 becomes -1200, on the opposite side. The offset is changed in place so
        // that the other axis and the drawn position build on the folded value.
        d[axis] = d[axis] - WEATHER_BOX;
        p.position = wrap_field_position(d, centre);
        ++p.wrap_count;
    }
    if (native_less(d[axis], native_negate(WEATHER_BOX_HALF))) {
        d[axis] = d[axis] + WEATHER_BOX;
        p.position = wrap_field_position(d, centre);
        ++p.wrap_count;
    }
}

// Falls 10 to 49 a step.
void redraw_fall_speed(WeatherParticle& p, LathrimRng& rng) {
    p.vertical_speed = native_negate(weather_float(weather_draw(rng, 40) + 10));
}

}  // namespace

void spawn_weather_particle(WeatherParticle& p, LathrimRng& rng, const WeatherContext& context) {
    using namespace native_operators;
    const NativeFloat x = context.centre[0] + (weather_float(weather_draw(rng, 2600)) - WEATHER_BOX_HALF);
    const NativeFloat y = context.centre[1] + (weather_float(weather_draw(rng, 2600)) - WEATHER_BOX_HALF);
    NativeFloat g = weather_ground(context, x, y);
    NativeFloat z = g;
    if (p.kind != 2) {
        // Over a hole or off the ground the fall starts from height 0.
        if (native_sign(g) != 0 && native_exponent(g) != 0) g = NATIVE_ZERO;
        z = g + WEATHER_FALL_START;
    }
    p.position = {x, y, z, NATIVE_ONE};
    random_weather_offsets(p, rng);
    if (p.kind == 2) {
        p.vertical_speed = weather_float(weather_draw(rng, 3) + 2);
    } else {
        const NativeFloat pace = p.kind == 0 ? NATIVE_TWO : NativeFloat{0x40800000u};  // 2 or 4 a step
        // Kind 0 falls 2 to 10 a step. The 4 to 20 of kind 1 is replaced by its callers through
        // redraw_fall_speed, but this draw still advances the stream.
        p.vertical_speed = native_negate(weather_float(weather_draw(rng, 5) + 1)) * pace;
    }
    p.constant = NATIVE_ONE;
    // Respawns are counted along with folds.
    ++p.wrap_count;
}

WeatherParticle weather_kind_params(std::uint8_t kind, LathrimRng& rng, const WeatherContext& context) {
    using namespace native_operators;
    if (kind > 2) invariant_failure("assertion failed: kind <= 2");
    WeatherParticle p{};
    p.kind = kind;
    if (kind == 2) {
        p.turn = static_cast<std::int32_t>(weather_draw(rng, 10) + 3);
        p.life = weather_draw(rng, 50) + 10;
        spawn_weather_particle(p, rng, context);
    } else {
        p.variant = static_cast<std::uint8_t>(weather_draw(rng, 100) / 25);
        spawn_weather_particle(p, rng, context);
        // Replaces the spawn height of 800 so that new particles start spread over 0 to 799 and do
        // not come down as one layer.
        p.position[2] = weather_float(weather_draw(rng, 800));
        // The game probes the ground at (x, 1.0), not at the particle's y, and compares the word with +0.0.
        const NativeFloat probe_y = p.position[1] == WEATHER_PROBE_HOLE ? NATIVE_ZERO : NATIVE_ONE;
        if (weather_ground(context, p.position[0], probe_y) != NATIVE_ZERO)
            p.position[2] = p.position[2] + weather_ground(context, p.position[0], p.position[1]);
        if (kind == 1) redraw_fall_speed(p, rng);
    }
    p.drawn = p.position;
    p.wrap_count_copy = p.wrap_count;
    return p;
}

void step_weather_particle(WeatherParticle& p, LathrimRng& rng, const WeatherContext& context) {
    using namespace native_operators;
    p.position[0] = p.position[0] + p.drift[0];
    p.position[1] = p.position[1] + p.drift[1];
    p.position[2] = p.position[2] + p.vertical_speed;
    p.position[3] = NATIVE_ONE;
    NativeVec4 d = wrap_field_delta(p.position, context.centre);
    fold_weather_axis(p, d, 0, context.centre);
    fold_weather_axis(p, d, 1, context.centre);
    // position is rewritten only by a fold or a respawn, so the drawn position is wrapped anew on
    // each step.
    p.drawn = wrap_field_position(d, context.centre);
    // Copied before any respawn below, which therefore leaves the copy one behind until the next
    // step.
    p.wrap_count_copy = p.wrap_count;
    if (p.kind == 2) {
        --p.life;
        --p.turn;
        // If turn and life run out together, the drift is drawn here and again by the spawn; both
        // sets of draws count.
        if (p.turn == 0) {
            p.turn = static_cast<std::int32_t>(weather_draw(rng, 10) + 3);
            random_weather_offsets(p, rng);
        }
        if (p.life == 0) {
            spawn_weather_particle(p, rng, context);
            // The spawn position is not wrapped, so drawn is redone here. The falling kinds below
            // keep the drawn position from before their respawn.
            p.drawn = wrap_field_position(wrap_field_delta(p.position, context.centre), context.centre);
            p.life = weather_draw(rng, 60) + 20;
        }
        return;
    }
    // True for a height below 0, not on meeting the ground; minus zero has a zero exponent and
    // does not count.
    if (native_exponent(p.position[2]) != 0 && native_sign(p.position[2]) != 0) {
        spawn_weather_particle(p, rng, context);
        if (p.kind == 1) redraw_fall_speed(p, rng);
    }
}

void step_weather_drop(WeatherDrop& drop, LathrimRng& rng, const WeatherContext& context, NativeFloat reference_x,
                       NativeFloat reference_y) {
    using namespace native_operators;
    const auto offset = [&] {
        // The cast to signed comes before the subtraction, so draws below 1500 give negative
        // offsets instead of wrapping.
        return native_i32_to_f32(static_cast<std::int32_t>(weather_draw(rng, 3000)) - 1500);
    };
    const NativeFloat x = reference_x + offset();
    const NativeFloat y = reference_y + offset();
    NativeVec4 p = wrap_field_position(wrap_field_delta({x, y, NATIVE_ZERO, NATIVE_ONE}, context.centre),
                                       context.centre);
    // The height is looked up at the wrapped point, so it belongs to the place where the drop is
    // shown.
    p[2] = weather_ground(context, p[0], p[1]);
    drop.position = p;

    drop.previous_cycle = drop.cycle;
    ++drop.cycle;
    // This step shows frame 0 and the next 14 show frames 1 to 14; the drop is then hidden for
    // five steps until the cycle reaches 20 again.
    if (drop.cycle == 20) {
        drop.cycle = 0;
        drop.frame_counter = 1;
        drop.animating = 1;
        drop.shown = 1;
        drop.frame = 0;
        return;
    }
    // Taken before the counter moves, so frame 14 is still shown in the step that ends the
    // animation.
    drop.shown = drop.animating;
    drop.frame = drop.frame_counter;
    if (drop.animating != 0) {
        ++drop.frame_counter;
        if (drop.frame_counter >= 15) drop.animating = 0;
    }
}

}  // namespace ostwend::data
