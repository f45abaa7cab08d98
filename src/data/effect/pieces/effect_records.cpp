/*
 * Builds the records of several combat effects and advances the pieces of a physical wave. A wave
 * is laid out once as five active pieces, and each piece is then stepped on its own until it turns
 * inactive. Scale and alpha follow from a piece's age, but yaw and the rise of one piece add to
 * their previous values, so they depend on every earlier step having run. The burst piece, the id
 * lookup and the weather sheet are computed from their arguments alone and keep nothing between
 * calls.
 */
#include "data/effect/pieces/effect_records.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"

#include <algorithm>
#include <bit>

namespace ostwend::data {
namespace {

constexpr NativeFloat er(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

struct WaveLook {
    std::int16_t value;
    std::uint16_t a, b, c;  // the first ids of the pieces of kind 81, 80 and 79
};
// By element index (bit number - 2), then the default; the second ids are shared.
constexpr std::array<WaveLook, 7> WAVE_LOOKS{{
    {1, 212, 219, 167}, {0, 0, 0, 0}, {1, 211, 218, 162}, {1, 213, 220, 164},
    {1, 212, 219, 163}, {1, 214, 221, 165}, {1, 215, 222, 166},
}};
constexpr std::uint16_t WAVE_SECOND_A = 210, WAVE_SECOND_B = 217, WAVE_SECOND_C = 161;

// sx and sz are the scales reached when age equals the duration, starting from 1.0. turn is added
// to the yaw on every step; its sign differs within each kind, so the two pieces rotate in
// opposite directions.
struct WaveGrowth {
    float sx, sz;
    std::int32_t turn;
};
// Kinds 80 and 81, indices 0 and 1.
constexpr std::array<WaveGrowth, 4> WAVE_GROWTH{{{2.8f, 2.1f, -2184}, {3.6f, 2.3f, 2184}, {3.0f, 5.3f, -1092}, {2.0f, 8.9f, 1092}}};

constexpr std::uint32_t wave_ids(std::uint16_t first, std::uint16_t second) {
    return std::uint32_t{first} | std::uint32_t{second} << 16;
}

const WaveLook& wave_look(std::uint32_t element) {
    // Bits 2 to 7 map to entries 0 to 5, so element 16 reads entry 2. Zero, several bits or a bit
    // outside that range falls back to the last entry.
    if (std::has_single_bit(element) && element >= 4 && element <= 128)
        return WAVE_LOOKS[static_cast<std::size_t>(std::countr_zero(element) - 2)];
    return WAVE_LOOKS[6];
}

}  // namespace

PhysicalWave new_physical_wave(const NativeVec4& position, std::uint32_t element) {
    const WaveLook& look = wave_look(element);
    // One row for each element of PhysicalWave::pieces, in the same order; the loop below indexes
    // it by the size of that array, so the two counts must stay equal.
    const struct {
        std::uint16_t kind;
        std::uint8_t index;
        std::uint16_t duration;
        std::uint32_t ids;
    } layout[] = {
        {79, 0, 15, wave_ids(look.c, WAVE_SECOND_C)}, {80, 0, 15, wave_ids(look.b, WAVE_SECOND_B)},
        {80, 1, 15, wave_ids(look.b, WAVE_SECOND_B)}, {81, 0, 20, wave_ids(look.a, WAVE_SECOND_A)},
        {81, 1, 20, wave_ids(look.a, WAVE_SECOND_A)},
    };
    PhysicalWave wave;
    for (std::size_t i = 0; i < wave.pieces.size(); ++i)
        wave.pieces[i] = WavePiece{.position = position, .yaw = NATIVE_ZERO, .scale = {NATIVE_ONE, NATIVE_ONE, NATIVE_ONE},
                                   .alpha = NATIVE_ONE, .kind = layout[i].kind, .duration = layout[i].duration,
                                   .wave_value = look.value, .wave_ids = layout[i].ids, .index = layout[i].index,
                                   .active = true};
    return wave;
}

std::optional<NativeVec4> step_physical_wave_piece(WavePiece& p) {
    using namespace native_operators;
    if (!p.active) return std::nullopt;
    // A finished piece stays active until the call after the one that set done. With duration 15
    // the calls at ages 0 to 16 update it, the last of them setting done, and the eighteenth call
    // only clears active.
    if (p.done) {
        p.active = false;
        return std::nullopt;
    }
    const NativeFloat a = native_i32_to_f32(p.age);
    const NativeFloat c = native_i32_to_f32(p.duration);
    std::int32_t turn = 1092;
    if (p.kind == 79) {
        p.scale[0] = er(0.5f) + a * (er(1.15f) / c);
        p.scale[2] = er(0.5f) + a * (NATIVE_ONE / c);
    } else {
        if (p.index > 1) invariant_failure("physical wave piece index must be 0 or 1");
        // Kind 80 uses rows 0 and 1, kind 81 rows 2 and 3. Kind 81, index 1 at age 10 of 20 has x
        // scale 1 + 10 × (1.0 / 20) = 1.5 and z scale 1 + 10 × (7.9 / 20) = 4.95.
        const WaveGrowth& g = WAVE_GROWTH[(p.kind == 81 ? 2u : 0u) + p.index];
        p.scale[0] = NATIVE_ONE + a * ((er(g.sx) - NATIVE_ONE) / c);
        p.scale[2] = NATIVE_ONE + a * ((er(g.sz) - NATIVE_ONE) / c);
        turn = g.turn;
        if (p.kind == 80 && p.index == 1) p.position[2] = p.position[2] + er(12.6f);
    }
    p.scale[1] = p.scale[0];
    p.scale_word = 0;
    p.yaw = angle16_to_radians(radians_to_angle16(p.yaw) + turn);
    // For duration 15 alpha rises from 0 to 1 over ages 0 to 5, holds to age 10, is 0.2 at 14 and
    // 0 from 15. The duration must be at least 5, or this unsigned value wraps.
    const std::uint16_t fade_from = static_cast<std::uint16_t>(p.duration - 5);
    if (p.age <= 5) p.alpha = native_i32_to_f32(p.age) / er(5.0f);
    else if (p.age < fade_from) p.alpha = NATIVE_ONE;
    else if (p.age >= p.duration) p.alpha = NATIVE_ZERO;
    else p.alpha = native_i32_to_f32(p.duration - p.age) / er(5.0f);
    p.done = p.duration < p.age;
    ++p.age;
    // The last two values repeat the sx of the two kind 80 rows in WAVE_GROWTH and have to be
    // changed with them.
    if (p.kind == 80) return NativeVec4{NATIVE_ONE, NATIVE_ONE, er(2.8f), er(3.6f)};
    return std::nullopt;
}

BurstPiece burst_piece(std::uint16_t skill_id, std::uint16_t index, const NativeVec3& centre) {
    using namespace native_operators;
    std::uint32_t element = 0;
    switch (skill_id) {
    case 201: case 202: element = 4; break;
    case 217: case 218: element = 8; break;
    case 249: case 250: element = 32; break;
    case 281: case 282: element = 128; break;
    default: return {};
    }
    std::uint32_t slot = 0;
    // Indices 35, 37, 39, 41 become slots 0 to 3 at radius 150 for every listed skill. Even skill
    // ids also have 55, 57, 59, 61 as slots 4 to 7 at radius 200.
    if (index == 35 || index == 37 || index == 39 || index == 41) slot = (index - 35u) / 2u;
    else if (skill_id % 2 == 0 && (index == 55 || index == 57 || index == 59 || index == 61)) slot = 4u + (index - 55u) / 2u;
    else return {};
    constexpr std::array<std::int32_t, 8> angles{0x0000, 0x8000, 0x4000, 0xC000, 0x6000, 0xE000, 0x2000, 0xA000};
    const NativeFloat radius = slot < 4 ? er(150.0f) : er(200.0f);
    const NativeSinCos sc = angle16_sin_cos(angles[slot]);
    BurstPiece piece;
    piece.valid = true;
    piece.position = {centre[0] + sc.cos * radius, centre[1] + sc.sin * radius, centre[2]};
    piece.yaw = angle16_to_radians(radians_to_angle16(angle16_to_radians(angles[slot])) - 0x4000);
    // Rotates the kinds by one place: slots 0, 1, 2, 3 give 1, 2, 3, 0, so element 4 yields kinds
    // 30, 31, 32, 29. Slots 4 to 7 repeat this, and element 128 ignores it.
    const std::uint16_t step = static_cast<std::uint16_t>((slot + 1) & 3);
    switch (element) {
    case 4: piece.kind = static_cast<std::uint16_t>(29 + step); break;
    case 8: piece.kind = static_cast<std::uint16_t>(33 + step); break;
    case 32: piece.kind = static_cast<std::uint16_t>(37 + step); break;
    default: piece.kind = 41; break;
    }
    return piece;
}

std::optional<std::size_t> id_group_index(const IdGroups& groups, std::int32_t id) {
    // The binary search relies on ascending lists; in an unsorted one it could miss an id that is
    // there.
    for (std::size_t i = 0; i < groups.lists.size(); ++i)
        if (std::binary_search(groups.lists[i].begin(), groups.lists[i].end(), id)) return i;
    return std::nullopt;
}

WeatherSheet weather_sheet_sprites(const WeatherSheetLayer& layer, std::uint64_t texture) {
    constexpr NativeFloat weather_sheet_96{0x42C00000u};
    constexpr NativeFloat weather_sheet_18_67{0x41955555u};  // 16 × 7/6
    constexpr std::int32_t weather_sheet_w = 8192;            // 512 × 16
    constexpr std::int32_t weather_sheet_h = 9557;            // 512 × 18.666666, truncated
    NativeMat4 screen{};
    screen[0][0] = NativeFloat{0x41800000u};
    screen[1][1] = weather_sheet_18_67;
    screen[2][2] = NATIVE_ONE;
    screen[3][0] = NativeFloat{0x46E00100u};  // 28672.5
    screen[3][1] = NativeFloat{0x46E40100u};  // 29184.5
    screen[3][3] = NATIVE_ONE;

    WeatherSheet sheet;
    const std::int32_t value = native_f32_to_i32(native_mul(layer.layer, weather_sheet_96));
    // Bits 30 to 33 of a GS TEX0 word hold the base-2 logarithm of the texture height. For 512
    // texels this is 16 × 512 − 1 = 8191, and the sprite runs from there back to 6143, so v
    // decreases down the screen.
    const std::int32_t v_top = (16 << ((texture >> 30) & 0xFu)) - 1;
    for (const auto& [tx, ty] : layer.tiles) {
        // The cap counts sprites kept, so tiles skipped as off screen do not use it up.
        if (sheet.sprites.size() >= WEATHER_SHEET_SPRITE_CAP) break;
        const auto gs = native_vec4_to_int(
            native_vec4_mul_mat4(screen, {native_i32_to_f32(tx), native_i32_to_f32(ty), NATIVE_ZERO, NATIVE_ONE}));
        // Widened to 64 bits so that adding the sprite size to a far-off corner cannot overflow
        // before the tile is rejected.
        const std::int64_t x = gs[0];
        const std::int64_t y = gs[1];
        if (y > 0x8E00 || x > 0x9000 || x + weather_sheet_w < 0x7000 || y + weather_sheet_h < 0x7200) continue;
        sheet.sprites.push_back(WeatherSprite{
            .texture = texture,
            .layer = value,
            .uv0 = {0, v_top, 0, 0},
            .xy0 = {gs[0], gs[1], 0, 0},
            .uv1 = {2048, v_top - 2048, 0, 0},
            .xy1 = {static_cast<std::int32_t>(x + weather_sheet_w), static_cast<std::int32_t>(y + weather_sheet_h), 0, 0},
        });
    }
    // A fresh batch of these sprites, closed as the other sprite drawers close theirs: no TEX1 filtering
    // bits and a ZBUF base of 0.
    SpriteBatchHeader header{.pending_count = static_cast<std::int32_t>(sheet.sprites.size()), .pending = 1, .changed = 1};
    sheet.state = emit_texture_state_packet(header, texture, 0, 0);
    return sheet;
}

}  // namespace ostwend::data
