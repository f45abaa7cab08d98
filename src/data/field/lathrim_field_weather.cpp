#include "data/field/lathrim_field_weather.hpp"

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

std::uint32_t rain_countdown(LathrimRng& rng) { return lathrim_rng_next(rng) % 300u + 150u; }

RainDrop rain_drop(LathrimRng& rng) {
    RainDrop d;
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
    for (RainDrop& d : s.drops) d = rain_drop(rng);
    return s;
}

void step_rain_streaks(RainStreaks& s, LathrimRng& rng) {
    s.drawn.clear();
    if (s.wait > 0) {
        if (s.wait-- == 1) {
            s.shower = rain_countdown(rng);
            s.intensity = 1;
            s.active = (lathrim_rng_next(rng) & 3u) + 1u;
        }
        return;
    }
    if (s.shower > 0) {
        --s.shower;
    } else {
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
        if (d.v > RAIN_DROP_BOTTOM || d.h < RAIN_DROP_LEFT || d.h > RAIN_DROP_RIGHT) d = rain_drop(rng);
    }
}

RainVisitStep step_rain_visit(RainVisit& visit, LathrimRng& rng, NativeFloat heading) {
    RainVisitStep out;
    const std::uint32_t flash_was = visit.flash_countdown--;
    const std::uint32_t rumble_was = visit.rumble_countdown--;
    if (flash_was == 1) {
        visit.flash_variant = static_cast<std::uint8_t>((lathrim_rng_next(rng) % 4000u) / 1000u);
        const auto l = static_cast<std::int32_t>(lathrim_rng_next(rng) % 6000u);
        const NativeFloat distance = native_plus(RAIN_FLASH_BASE, native_i32_to_f32(l - 3000));
        const auto steps = static_cast<std::int32_t>(lathrim_rng_next(rng) % 157u);
        const NativeFloat offset = native_minus(native_div(native_i32_to_f32(steps), RAIN_ANGLE_SCALE), RAIN_QUARTER_TURN);
        NativeFloat base = heading;
        if (native_less(RAIN_HEADING_LIMIT, native_abs(native_plus(heading, offset)))) base = native_negate(heading);
        const NativeFloat angle = native_plus(base, offset);
        NativeMat4 m = native_identity_matrix();
        m = vu_rotate_matrix(m, 2, angle);
        m = vu_rotate_matrix(m, 1, NATIVE_ZERO);
        m = vu_rotate_matrix(m, 0, NATIVE_ZERO);
        visit.flash_point = native_vec4_mul_mat4(m, {NATIVE_ZERO, distance, RAIN_FLASH_HEIGHT, NATIVE_ONE});
        visit.flash_frames = 4;
        visit.flash_countdown = lathrim_rng_next(rng) % 30u + 30u;
    }
    if (rumble_was == 1) {
        out.rumble_countdown_expired = true;
        visit.rumble_countdown = lathrim_rng_next(rng) % 600u + 900u;
        visit.rumble_delay = lathrim_rng_next(rng) % 20u + 29u;
        visit.rumble_pending = 1;
    } else if (visit.rumble_pending != 0) {
        if (visit.rumble_delay-- == 1) {
            visit.rumble_pending = 0;
            out.rumble_due = true;
        }
    }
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
    for (NativeFloat& offset : particle.offsets) {
        const auto x = static_cast<std::int32_t>(lathrim_rng_next(rng) % m);
        offset = native_div(native_minus(native_i32_to_f32(x), half), WEATHER_OFFSET_SCALE);
    }
}

}  // namespace ostwend::data
