/*
 * Builds a field's base heights from one seeded random stream and stamps hills over them.
 * Parameters and hill sizes are checked first; then a table-driven number of draws is discarded,
 * 6400 low heights are drawn, and the larger hills are placed before the smaller ones. Each hill
 * comes from running the same spline along five rows of control points and then across those rows.
 * Since everything shares the stream, adding, dropping or reordering a draw shifts all that
 * follow.
 */
#include "data/field/field_terrain.hpp"

#include "data/native/native_operators.hpp"

#include <fmt/format.h>

namespace ostwend::data {

namespace {

constexpr NativeFloat TERRAIN_MINUS_THREE{0xC0400000u};
constexpr NativeFloat TERRAIN_THREE{0x40400000u};
constexpr NativeFloat TERRAIN_TEN{0x41200000u};

NativeFloat terrain_i2f(std::uint32_t n) { return native_i32_to_f32(static_cast<std::int32_t>(n)); }

}  // namespace

HillSpline prepare_hill_spline(const std::array<NativeFloat, 5>& q4, std::uint32_t f) {
    using namespace native_operators;
    HillSpline s;
    const std::int32_t n = static_cast<std::int32_t>(f);
    const std::int32_t d = n / 4;
    s.knots = {0, d, 2 * d, 3 * d, n};
    // The fourth length takes the remainder: f = 10 gives d = 2, knots 0, 2, 4, 6, 10 and lengths
    // 2, 2, 2, 4. The fifth length, 10, still weights the slope at the last knot, here 10·(q4 −
    // q3)/14.
    s.lengths = {terrain_i2f(d), terrain_i2f(d), terrain_i2f(d), native_i32_to_f32(n - 3 * d), TERRAIN_TEN};
    const std::array<NativeFloat, 6> q{q4[0], q4[1], q4[2], q4[3], q4[4], q4[4]};
    const auto& h = s.lengths;
    std::array<NativeFloat, 6> t{};
    t[0] = q[1] - q[0];
    for (std::size_t k = 1; k <= 4; ++k)
        t[k] = (h[k] * (q[k] - q[k - 1]) + h[k - 1] * (q[k + 1] - q[k])) / (h[k - 1] + h[k]);
    t[5] = q[4] - q[4];
    for (std::size_t k = 0; k < 5; ++k) {
        // With these terms a segment reaches q[k + 1] with slope t[k + 1] at u = 1. Keep the
        // grouping, since float rounding depends on it.
        const NativeFloat a2 = ((q[k] * TERRAIN_MINUS_THREE + q[k + 1] * TERRAIN_THREE) - t[k] * NATIVE_TWO) - t[k + 1];
        const NativeFloat a3 = t[k + 1] + (t[k] + (q[k] * NATIVE_TWO - q[k + 1] * NATIVE_TWO));
        s.coefficients[k] = {q[k], t[k], a2, a3};
    }
    return s;
}

NativeFloat next_hill_spline_sample(HillSpline& s) {
    using namespace native_operators;
    // Counting before evaluating means that the curve's start at position 0 is not returned. A
    // sample equal to a segment's end opens the next one: with d = 2, sample 2 is segment 1 at u =
    // 0 and yields q[1].
    ++s.sample;
    if (s.segment < 4 &&
        !native_less(native_i32_to_f32(s.sample), native_i32_to_f32(s.knots[s.segment]) + s.lengths[s.segment]))
        ++s.segment;
    const auto& [a0, a1, a2, a3] = s.coefficients[s.segment];
    const NativeFloat u = native_i32_to_f32(s.sample - s.knots[s.segment]) / s.lengths[s.segment];
    const NativeFloat u2 = u * u;
    const NativeFloat u3 = u2 * u;
    return a0 + ((u3 * a3 + u2 * a2) + u * a1);
}

std::vector<NativeFloat> build_hill_patch(LathrimRng& rng, std::uint32_t f) {
    std::array<std::vector<NativeFloat>, 5> rows;
    for (std::size_t i = 0; i < 5; ++i) {
        // Outer rows and columns draw 0..127 and the nine inner control points 0..767, so a hill
        // is low at its rim and can be high in the middle.
        const std::uint32_t m = (i == 0 || i == 4) ? 128 : 768;
        std::array<NativeFloat, 5> c{};
        for (std::size_t k = 0; k < 5; ++k) {
            const std::uint32_t r = lathrim_rng_next(rng);
            c[k] = terrain_i2f((k == 0 || k == 4) ? (r & 127u) : (r % m));
        }
        HillSpline spline = prepare_hill_spline(c, f);
        rows[i].resize(f);
        for (std::uint32_t b = 0; b < f; ++b) rows[i][b] = next_hill_spline_sample(spline);
    }
    std::vector<NativeFloat> patch(std::size_t{f} * f);
    for (std::uint32_t b = 0; b < f; ++b) {
        HillSpline spline = prepare_hill_spline({rows[0][b], rows[1][b], rows[2][b], rows[3][b], rows[4][b]}, f);
        for (std::uint32_t a = 0; a < f; ++a) {
            const NativeFloat v = next_hill_spline_sample(spline);
            // The cubic can undershoot its control points, so negative heights become zero.
            patch[std::size_t{a} * f + b] = (native_sign(v) && native_exponent(v) != 0) ? NATIVE_ZERO : v;
        }
    }
    return patch;
}

std::uint16_t field_terrain_initial_draws(const FieldGenerationConstants& constants, std::uint8_t field_type,
                                          std::uint8_t weather) {
    // Two 16-bit counts share a word, even index in the low half: type 1 with weather 3 gives
    // index 13, the high half of word 14.
    const std::size_t h = std::size_t{field_type} * 10 + weather;
    return static_cast<std::uint16_t>(constants[8 + h / 2] >> (16 * (h % 2)));
}

std::expected<LathrimFieldTerrain, AssetError> generate_field_terrain(const LathrimFieldTerrainParams& params,
                                                                      const FieldGenerationConstants& constants) {
    if (params.field_type >= 12)
        return std::unexpected(AssetError::format(fmt::format("Lathrim field type {} is outside 0..11", params.field_type)));
    if (params.weather >= 10)
        return std::unexpected(AssetError::format(fmt::format("Lathrim field weather {} is outside 0..9", params.weather)));
    if (params.ground >= 3)
        return std::unexpected(AssetError::format(fmt::format("Lathrim field ground {} is outside 0..2", params.ground)));

    // Large class first, then small: (count, base size, size range).
    const std::array<std::array<std::uint32_t, 3>, 2> classes{{
        {constants[69 + 2 * params.ground], constants[75], constants[77]},
        {constants[68 + 2 * params.ground], constants[74], constants[76]},
    }};
    for (const auto& [count, base, range] : classes) {
        // Summed in 64 bits so that it cannot wrap. A largest size of 79 keeps 80 − f at least 1,
        // which the corner draws need as their modulus.
        const std::uint64_t largest = std::uint64_t{base} + range - 1;
        if (count != 0 && (range == 0 || base == 0 || largest >= FIELD_HEIGHT_SIDE))
            return std::unexpected(
                AssetError::format(fmt::format("Lathrim hill sizes {}..{} are outside 1..79", base, largest)));
    }

    LathrimFieldTerrain terrain;
    terrain.params = params;
    terrain.init_draws = params.skip_init ? 0 : field_terrain_initial_draws(constants, params.field_type, params.weather);
    LathrimRng rng{.seed = params.seed, .count = 0};
    for (std::uint32_t k = 0; k < terrain.init_draws; ++k) lathrim_rng_next(rng);
    for (NativeFloat& h : terrain.map) h = terrain_i2f(lathrim_rng_next(rng) & 63u);

    for (const auto& [count, base, range] : classes) {
        std::uint32_t remaining = count;
        std::uint32_t draws = 0;
        while (remaining > 0) {
            // A hill that finds no room in 100 attempts is dropped and drawn again with a new size
            // and shape; the cap counts placed and dropped hills alike, per class.
            if (draws == FIELD_HILL_DRAW_CAP)
                return std::unexpected(AssetError::format(
                    fmt::format("Lathrim field hills could not be placed after {} hill draws", FIELD_HILL_DRAW_CAP)));
            ++draws;
            const std::uint32_t f = base + lathrim_rng_next(rng) % range;
            const std::vector<NativeFloat> patch = build_hill_patch(rng, f);
            for (std::uint32_t attempt = 0; attempt < FIELD_PLACEMENT_ATTEMPTS; ++attempt) {
                const std::uint32_t x = lathrim_rng_next(rng) % (80 - f);
                const std::uint32_t y = lathrim_rng_next(rng) % (80 - f);
                // The corner is rounded down to an even cell to line up with the coarse grid: x =
                // 7 gives ci = 3 and x0 = 6, while the hill record keeps 7.
                const std::uint32_t ci = x / 2, cj = y / 2, half = f / 2;
                bool free = true;
                for (std::uint32_t i = ci; i < ci + half && free; ++i)
                    for (std::uint32_t j = cj; j < cj + half; ++j)
                        if (terrain.mount[i * 40 + j] == 1) {
                            free = false;
                            break;
                        }
                if (!free) continue;
                const std::uint32_t x0 = 2 * ci, y0 = 2 * cj;
                for (std::uint32_t a = 0; a < f; ++a)
                    for (std::uint32_t b = 0; b < f; ++b) {
                        // The patch replaces the base heights and is not added to them.
                        terrain.map[(x0 + a) * 80 + (y0 + b)] = patch[std::size_t{a} * f + b];
                        terrain.mount[(ci + a / 2) * 40 + (cj + b / 2)] = 1;
                    }
                terrain.hills.push_back({.size = f, .x = x, .y = y});
                --remaining;
                break;
            }
        }
    }
    terrain.rng = rng;
    return terrain;
}

}  // namespace ostwend::data
