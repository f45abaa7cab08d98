/*
 * Plays a scripted breakdown of the field screen: bursts of noise bands, an enlarged ghost of the
 * frame, white flashes and a picture shrinking to a line, then a point. The script queues small
 * commands per step, and apply_static_commands runs them in order on the DefeatStatic state, which
 * holds the countdowns, the current rect and two primitive lists. A live overlay advances one step
 * per call on the field's random stream; a replay catches up to a frame number with a generator of
 * its own for the script. The noise from new_defeat_static must exist before bands are placed, and
 * the order of random draws decides what follows.
 */
#include "client/effects/overlays/defeat_overlay.hpp"

#include <algorithm>
#include <bit>
#include <utility>
#include <cstdlib>

#include "client/effects/overlays/defeat_strips.hpp"
#include "data/core/invariant.hpp"
#include "data/view/gs_draw_items.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/sprite_prims.hpp"

namespace ostwend::client {
namespace {

using data::NativeFloat;

constexpr NativeFloat DEFEAT_F32{0x42000000u};          // 32
constexpr NativeFloat DEFEAT_F24{0x41C00000u};          // 24
constexpr NativeFloat DEFEAT_F384{0x43C00000u};         // 384
constexpr NativeFloat DEFEAT_F512{0x44000000u};         // 512
constexpr NativeFloat DEFEAT_GHOST_SCALE{0x3F839581u};  // 1.028
// Equals 384 / 448, the lines of the full rect against the lines of the frame.
constexpr NativeFloat DEFEAT_SIX_SEVENTHS{0x3F5B6DB7u};
// Matches both the height cap in regenerate_static_bands and DEFEAT_BAND_SOURCE_LINES; raising one
// alone would let a band outgrow its noise or the region it reads.
constexpr std::int32_t DEFEAT_MAX_NOISE = 32;
constexpr std::int32_t DEFEAT_SCREEN_LINES = 448;
constexpr std::int32_t DEFEAT_BAND_SOURCE_LINES = 32;
constexpr std::uint32_t DEFEAT_GHOST_DEPTH = 0x7FFFFFFFu;
// Alpha sits in the top byte: 0x50 is 80, the same value the fade in render_static starts from.
constexpr std::uint32_t DEFEAT_GHOST_COLOUR = 0x50808080u;
constexpr std::uint32_t DEFEAT_FLASH_DEPTH = 0xFFFFFFFFu;
constexpr std::uint16_t DEFEAT_DOOR_PING = 15;
constexpr std::uint16_t DEFEAT_STOP_MUSIC = 4;
constexpr std::uint16_t DEFEAT_SYSTEM_SOUND = 2;

constexpr StaticRect DEFEAT_FULL_RECT{.x = data::NATIVE_ZERO,
                                      .y = data::NATIVE_ZERO,
                                      .width = DEFEAT_F512,
                                      .height = DEFEAT_F384,
                                      .centre_x = NativeFloat{0x43800000u},
                                      .centre_y = NativeFloat{0x43400000u},
                                      .scale_x = data::NATIVE_ONE,
                                      .scale_y = data::NATIVE_ONE};

// The rect's centre takes no part here, so changing it moves neither the scissor nor the scale.
desktop::Scissor defeat_scissor(const StaticRect& r) {
    return desktop::scissor_for_rect(r.x, r.y, r.width, r.height, r.scale_x, r.scale_y);
}

std::int32_t defeat_trunc_product(std::int32_t n, NativeFloat factor) {
    return data::native_f32_to_i32(data::native_mul(data::native_i32_to_f32(n), factor));
}

// Splits lowest byte first, so alpha comes last: 0x80FFFFFF gives {255, 255, 255, 128}.
std::array<std::uint8_t, 4> defeat_rgba(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)};
}

// Places the eight bands anew but keeps their noise. The scale comes from the current rect, so
// bands close up as the collapse shrinks it. Needs noise already filled by new_defeat_static.
void regenerate_static_bands(DefeatStatic& overlay, data::LcgStream& rng) {
    const NativeFloat v = defeat_scissor(overlay.rect).scale_y;
    for (std::int32_t k = 0; k < 8; ++k) {
        StaticBand& band = overlay.bands[static_cast<std::size_t>(k)];
        // Three draws per band, 24 per call, taken in this order whatever the results; reordering
        // them would change the picture for a given stream.
        const std::uint32_t a = data::lcg_next(rng);
        const std::uint32_t b = data::lcg_next(rng);
        const std::uint32_t c = data::lcg_next(rng);
        band.shift = static_cast<std::int32_t>(c & 31u) - 16;
        // Band k starts 0 to 49 lines below 48 * k, which spreads the eight over the 384 lines and
        // lets neighbours touch or overlap. The product with v is in 1/16 pixel, hence the shift
        // by 4: with v = 16, k = 2 and a % 50 = 10, phase is 106 and top is 1696 >> 4 = 106.
        band.phase = 48 * k + static_cast<std::int32_t>(a % 50u);
        band.top = defeat_trunc_product(band.phase, v) >> 4;
        const std::int32_t u = defeat_trunc_product(static_cast<std::int32_t>(b % 11u) + 2, v);
        // Two to twelve lines before scaling. 512 >> 4 is 32, so the test caps the height at 32
        // lines.
        band.height = u > 511 ? 32 : u >> 4;
        if (band.top + band.height > DEFEAT_SCREEN_LINES) band.top = DEFEAT_SCREEN_LINES - band.height;
        // fill_static_band_prim reads one noise value per row, so a band taller than its noise
        // would read past the end; this stops before that.
        if (static_cast<std::int64_t>(band.noise.size()) < band.height)
            data::invariant_failure("native raster reads initialized constructor offsets");
    }
}

void fill_static_band_prim(const StaticBand& band, const desktop::Scissor& s, const data::ScreenRect& screen,
                           draw::Prim& prim) {
    // The scissor register holds inclusive column bounds, the left in bits 0 to 10 and the right
    // in bits 16 to 26, which is why the width adds 1.
    const auto scax0 = static_cast<std::uint16_t>(s.gs_register & 0x7FFu);
    const auto scax1 = static_cast<std::uint16_t>((s.gs_register >> 16) & 0x7FFu);
    const auto columns = static_cast<std::uint16_t>(scax1 - scax0 + 1);
    // Bands near the bottom read the 32 lines above their top line.
    const std::int32_t source_top =
        band.top + band.height >= 416 ? band.top - DEFEAT_BAND_SOURCE_LINES : band.top;
    // Rows are placed from source_top, and noise_first_row says how far below it the band begins:
    // 0 normally, 32 near the bottom. A band at 410 with 10 lines ends at 420, past 416, so it
    // reads from 378. That keeps the 32-line source region inside the 448-line frame.
    draw_defeat_static({.leading = {},
                        .first_row = 0,
                        .end_row = band.height,
                        .noise = std::span<const std::int16_t>(band.noise),
                        .noise_first_row = band.top - source_top,
                        .left_x = std::bit_cast<float>(screen.left.bits),
                        .left_y = 1824.0f + static_cast<float>(source_top),
                        .right_x = std::bit_cast<float>(screen.right.bits),
                        .texture_width = columns,
                        .trailing = {}},
                       prim.vertices);
    prim.state.texture = draw::FrameRegionTexture{.x = scax0,
                                                  .y = static_cast<std::uint16_t>(source_top),
                                                  .width = columns,
                                                  .height = DEFEAT_BAND_SOURCE_LINES};
    prim.state.wrap = draw::Wrap{.mode = draw::WrapMode::Clamp};
    prim.state.scissor = s.gs_register;
    prim.kind = draw::PrimKind::Sprites;
}

// The list's n-th primitive reset to a new one's state but keeping its vertex storage, so that a steady overlay
// rebuilds its lists without allocating; the list grows by one when n is its size.
draw::Prim& defeat_reused_prim(std::vector<draw::Prim>& list, std::size_t n) {
    // n may not exceed the list's size. Growing the list can move its items, so a returned
    // reference must be filled before the next one is requested.
    if (n == list.size()) return list.emplace_back();
    draw::Prim& prim = list[n];
    draw::VertexList kept = std::move(prim.vertices);
    kept.clear();
    prim = draw::Prim{};
    prim.vertices = std::move(kept);
    return prim;
}

// A sprite needs two opposite corners. The rect arrives in the hardware's drawing space, where the
// frame's top left is (1792, 1824), so that origin is taken off.
void fill_flash_prim(const data::ScreenRect& screen, std::uint64_t scissor, draw::Prim& prim) {
    const auto rgba = defeat_rgba(0x80FFFFFFu);
    const auto px = [](NativeFloat f, float origin) { return std::bit_cast<float>(f.bits) - origin; };
    prim.vertices.push_back({.x = px(screen.left, 1792.0f), .y = px(screen.top, 1824.0f), .z = DEFEAT_FLASH_DEPTH,
                             .u = 0.0f, .v = 0.0f, .rgba = rgba});
    prim.vertices.push_back({.x = px(screen.right, 1792.0f), .y = px(screen.bottom, 1824.0f),
                             .z = DEFEAT_FLASH_DEPTH, .u = 512.0f, .v = 448.0f, .rgba = rgba});
    prim.state.scissor = scissor;
    prim.kind = draw::PrimKind::Sprites;
}

// Rebuilds the overlay's first items, newest last in the list; returns how many there are.
std::size_t render_static(DefeatStatic& overlay) {
    const desktop::Scissor s = defeat_scissor(overlay.rect);
    const data::ScreenRect screen =
        data::gs_rect_to_screen(overlay.rect.x, overlay.rect.y, overlay.rect.width, overlay.rect.height);
    std::vector<draw::Prim>& items = overlay.overlay_items;
    std::size_t n = 0;
    // The three countdowns in this function tick once per render, not per step of the script, so
    // an effect pauses while nothing is rendered.
    if (overlay.static_steps > 0) {
        --overlay.static_steps;
        for (const StaticBand& band : overlay.bands)
            if (band.height > 0) fill_static_band_prim(band, s, screen, defeat_reused_prim(items, n++));
    }
    bool ghost = false;
    if (overlay.ghost_hold > 0) {
        --overlay.ghost_hold;
        ghost = true;
    } else if (overlay.ghost_fade > 0) {
        // The fade follows once the hold is used up. Dividing after multiplying keeps the integer
        // alpha steps even: 6 down to 1 gives 80, 66, 53, 40, 26, 13.
        overlay.ghost_colour = (static_cast<std::uint32_t>(overlay.ghost_fade * 80 / 6) << 24) | 0x808080u;
        --overlay.ghost_fade;
        ghost = true;
    }
    if (ghost) {
        const data::PackedQuad corners =
            data::rotated_quad_corners(DEFEAT_GHOST_SCALE, data::NATIVE_ZERO, screen, s.gs_register);
        // Copied, not moved, so that the slot keeps its vertex storage.
        const draw::Prim ghost_prim = desktop::gs_vertices_draw_item(corners, DEFEAT_GHOST_DEPTH, overlay.ghost_colour,
                                                                     s.gs_register, draw::FrameTexture{});
        defeat_reused_prim(items, n++) = ghost_prim;
    }
    if (overlay.flash_steps > 0) {
        --overlay.flash_steps;
        fill_flash_prim(screen, s.gs_register, defeat_reused_prim(items, n++));
    }
    // Built as bands, ghost, flash and then turned round, so the flash leads. Just the n items of
    // this render are reversed; leftovers from a longer earlier render stay behind them until
    // apply_static_commands trims the list.
    std::reverse(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

// Takes the first idle channel and fades white from alpha 128 to 0 over 6 steps. When no channel
// is idle the request is dropped.
void start_white_channel(data::ScreenEffect& tint) {
    for (data::ScreenEffectChannel& c : tint.channels) {
        if (c.flags != 0) continue;
        c = data::ScreenEffectChannel{.rect = {data::NATIVE_ZERO, data::NATIVE_ZERO, DEFEAT_F512, DEFEAT_F384},
                                      .start_colour = 0x80FFFFFFu,
                                      .target_colour = 0x00FFFFFFu,
                                      .flags = data::TINT_ACTIVE | data::TINT_LAST_PHASE,
                                      .counter = 0,
                                      .duration = 6};
        return;
    }
}

// Appends the tint channels' rectangles after the first `tinted` items; returns the new count.
std::size_t append_tints(DefeatStatic& overlay, std::size_t tinted) {
    // Tints are laid out with the full rect rather than the overlay's current one, so they cover
    // the whole screen even while the picture collapses.
    const desktop::Scissor s0 = defeat_scissor(DEFEAT_FULL_RECT);
    thread_local std::vector<data::ScreenTintEntry> entries;
    entries.clear();
    data::interpolate_screen_effect(overlay.tint_channels, 0, 1, entries);
    const auto gs_x = [&](NativeFloat x) {
        const std::int32_t g = data::native_f32_to_i32(data::native_plus(data::native_mul(x, s0.scale_x), s0.origin_x));
        // From 1/16 pixel to pixels, less the frame origin: 0x7000 is 1792 * 16, and 0x7200 below
        // is 1824 * 16. A value of 0x8000 becomes x = 256.
        return static_cast<float>(g - 0x7000) / 16.0f;
    };
    const auto gs_y = [&](NativeFloat y) {
        const std::int32_t g = data::native_f32_to_i32(data::native_plus(data::native_mul(y, s0.scale_y), s0.origin_y));
        return static_cast<float>(g - 0x7200) / 16.0f;
    };
    for (const data::ScreenTintEntry& e : entries) {
        const float x0 = gs_x(e.rect[0]);
        const float x1 = gs_x(data::native_plus(e.rect[0], e.rect[2]));
        const float y0 = gs_y(e.rect[1]);
        const float y1 = gs_y(data::native_plus(e.rect[1], e.rect[3]));
        const auto rgba = defeat_rgba(e.colour);
        draw::Prim& prim = defeat_reused_prim(overlay.tint_items, tinted++);
        // Strip order, left pair then right pair; going round the rectangle instead would leave
        // part of it uncovered.
        const std::array<std::pair<float, float>, 4> corners{{{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}}};
        for (const auto& [x, y] : corners)
            prim.vertices.push_back({.x = x, .y = y, .z = 0, .u = 0.0f, .v = 0.0f, .rgba = rgba});
        prim.state.scissor = draw::FULL_FRAME_SCISSOR;
        prim.state.blend = draw::Blend::ALPHA;
        prim.kind = draw::PrimKind::TriangleStrip;
    }
    return tinted;
}

// Read as signed so that apply_static_commands can tell negative values, which it ignores.
std::int32_t command_value(const StaticCommand& c) { return static_cast<std::int32_t>(c.words[0]); }

// The script's draws: the field's stream, or the replay's twister read as signed words.
class DefeatDraws {
public:
    explicit DefeatDraws(data::LcgStream& lcg) : lcg_(&lcg) {}
    explicit DefeatDraws(data::Mt19937& mt) : mt_(&mt) {}

    // Gives 0 to n - 1 and costs one draw; n must be positive. The remainder is taken before abs
    // because the lowest 32-bit integer has no positive counterpart.
    std::int32_t rand(std::int32_t n) {
        if (lcg_) return static_cast<std::int32_t>(data::lcg_next(*lcg_) % static_cast<std::uint32_t>(n));
        return std::abs(signed_word() % n);
    }
    // One chance in two on either generator: bit 2 clear, or a remainder size of 0 to 3 out of 0
    // to 7. The two pick different outcomes from the same word, so they are not interchangeable.
    bool half() {
        if (lcg_) return (data::lcg_next(*lcg_) & 4u) == 0;
        return std::abs(signed_word() % 8) <= 3;
    }
    // One chance in four: bits 1 and 2 both clear, or a remainder size of 0 or 1 out of 0 to 7.
    bool quarter() {
        if (lcg_) return (data::lcg_next(*lcg_) & 6u) == 0;
        return std::abs(signed_word() % 8) <= 1;
    }

private:
    std::int32_t signed_word() { return static_cast<std::int32_t>(data::mt19937_next_u32(*mt_)); }

    data::LcgStream* lcg_ = nullptr;
    data::Mt19937* mt_ = nullptr;
};

StaticCommand value_command(std::uint16_t kind, std::int32_t value) {
    return StaticCommand{.kind = kind, .words = {static_cast<std::uint32_t>(value)}};
}

// Carries the rect as raw float bits, in the order the STATIC_RECT case of apply_static_commands
// reads them back.
StaticCommand rect_command(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                           NativeFloat vertical) {
    const NativeFloat w = data::native_i32_to_f32(width);
    const NativeFloat h = data::native_i32_to_f32(height);
    const StaticRect r{.x = data::native_i32_to_f32(left),
                       .y = data::native_i32_to_f32(top),
                       .width = w,
                       .height = h,
                       .centre_x = data::native_mul(w, data::NATIVE_HALF),
                       .centre_y = data::native_mul(h, data::NATIVE_HALF),
                       .scale_x = data::NATIVE_ONE,
                       .scale_y = vertical};
    return StaticCommand{.kind = STATIC_RECT,
                         .words = {r.x.bits, r.y.bits, r.width.bits, r.height.bits, r.centre_x.bits, r.centre_y.bits,
                                   r.scale_x.bits, r.scale_y.bits}};
}

// Phase 1 squeezes the height to one line, phases 2 to 4 wait a step each, phase 5 squeezes the
// width to one column, and phase 6 ends the collapse and hands over to script mode 4. Its rect is
// queued after the step's render, so it first shows in the next one.
void step_defeat_collapse(DefeatScript& s, std::vector<StaticCommand>& out) {
    switch (s.collapse_phase) {
    case 1: {
        // Halves down to 3 and then steps by 1, so it lands exactly on 1: from 384 it goes 192,
        // 96, 48, 24, 12, 6, 3, 2, 1, nine steps.
        s.height -= s.height >= 4 ? s.height >> 1 : 1;
        if (s.height == 1) {
            s.collapse_phase = 2;
            s.flash_pending = 1;
            out.push_back({.kind = STATIC_SOUND, .argument = 90});
        }
        s.top = (384 - s.height) / 2;
        s.vertical_scale = data::native_div(data::native_i32_to_f32(s.height), DEFEAT_F384);
        s.vertical_scale_six_sevenths = data::native_mul(s.vertical_scale, DEFEAT_SIX_SEVENTHS);
        // Must follow the block above: on the step that reaches height 1, flash_pending has just
        // been set and the scale is 1/384, so the white channel starts at once. At height 192 the
        // scale is exactly one half and does not pass.
        if (s.flash_pending != 0 && data::native_less(s.vertical_scale, data::NATIVE_HALF)) {
            out.push_back({.kind = STATIC_WHITE_CHANNEL});
            s.flash_pending = 0;
        }
        out.push_back({.kind = STATIC_TINT});
        out.push_back(rect_command(0, s.top, 512, s.height, s.vertical_scale));
        break;
    }
    case 5:
        // Loses a quarter while at least 8 wide, then 1 at a time, because a quarter of less than
        // 4 would round to 0 and stall. From 512 this takes 22 steps.
        s.width -= s.width >= 8 ? s.width >> 2 : 1;
        if (s.width == 1) {
            s.collapse_phase = 6;
            s.left = 255;
        } else {
            s.left = (512 - s.width) / 2;
        }
        s.vertical_scale = data::native_div(data::native_i32_to_f32(s.width), DEFEAT_F512);
        // The horizontal collapse puts its factor in the vertical slot.
        out.push_back(rect_command(s.left, s.top, s.width, s.height, s.vertical_scale));
        break;
    case 6:
        s.collapse_enabled = 0;
        s.script_mode = 4;
        break;
    case 2:
    case 3:
    case 4:
        ++s.collapse_phase;
        break;
    default:
        break;
    }
}

// Modes 1 and 2 start random bursts, mode 3 starts the collapse with one long burst, mode 0 lets
// both run, and mode 4 adds ghost bursts afterwards. Script choices use draws while band placement
// uses band_rng; draws can be passed by value because it just points at its generator.
void step_defeat_script(DefeatScript& s, DefeatDraws draws, DefeatStatic& overlay, data::LcgStream& band_rng,
                        std::vector<SoundRequest>& sounds) {
    thread_local std::vector<StaticCommand> commands;
    commands.clear();
    switch (s.script_mode) {
    case 1:
    case 2: {
        // The coin is tossed only between bursts, so a running burst takes nothing from the stream
        // here. A length of 0 is possible; it clears the hold and the next step tosses again.
        if (s.burst_steps == 0 && draws.half()) {
            s.burst_steps = draws.rand(10);
            if (s.script_mode == 2) commands.push_back(value_command(STATIC_FLASH, s.burst_steps));
            commands.push_back(value_command(STATIC_GHOST, s.burst_steps));
            s.burst_started = 1;
        }
        // The old count is compared, so from 0 mode 1 lasts 51 steps and mode 2 lasts 41.
        const std::int32_t before = s.mode_steps++;
        if (before == (s.script_mode == 1 ? 50 : 40)) {
            ++s.script_mode;
            s.mode_steps = 0;
        }
        break;
    }
    case 3:
        commands.push_back({.kind = STATIC_END});
        // Replaces a burst still running with one of 30 to 149 steps. Setting collapse_phase here
        // makes the collapse begin in this same step if it is enabled.
        s.burst_steps = draws.rand(120) + 30;
        commands.push_back(value_command(STATIC_FLASH, s.burst_steps));
        commands.push_back(value_command(STATIC_GHOST, s.burst_steps));
        s.burst_started = 1;
        s.collapse_phase = 1;
        s.script_mode = 0;
        s.mode_steps = 0;
        break;
    case 4:
        if (s.burst_steps == 0 && draws.quarter()) {
            s.burst_steps = draws.rand(10) + 20;
            commands.push_back(value_command(STATIC_GHOST, s.burst_steps));
            s.burst_started = 1;
        }
        break;
    default:
        break;
    }
    if (s.burst_steps > 0) {
        // Before the collapse bursts are at most 9 steps long, so this sounds once, on a burst's
        // last step.
        if (s.burst_steps % 10 == 1 && s.collapse_phase == 0)
            commands.push_back({.kind = STATIC_SOUND, .argument = 94});
        // The countdowns only keep the stream in step.
        for (std::int32_t& countdown : s.countdowns)
            if (countdown <= 0) countdown = draws.rand(50);
        // Noise has to come before the render: it places fresh bands and arms them for one render,
        // so they jump on each step of a burst.
        commands.push_back(value_command(STATIC_NOISE, 1));
        commands.push_back({.kind = STATIC_RENDER});
        --s.burst_steps;
        --s.countdowns[0];
        --s.countdowns[1];
    }
    if (s.collapse_enabled != 0) step_defeat_collapse(s, commands);
    // Sounds leave through the caller's list here; apply_static_commands passes over them.
    for (const StaticCommand& c : commands)
        if (c.kind == STATIC_SOUND) sounds.push_back(SoundRequest{.kind = DEFEAT_SYSTEM_SOUND, .a = c.argument});
    apply_static_commands(overlay, commands, band_rng);
}

}  // namespace

// Values run from -amplitude to amplitude - 1: with 512, from -512 to 511. An empty range draws
// nothing; otherwise amplitude must be positive, as twice its value is the divisor.
std::vector<std::int16_t> fill_static_noise(data::LcgStream& rng, std::int32_t amplitude, std::int32_t start,
                                            std::int32_t end) {
    std::vector<std::int16_t> values;
    if (end <= start) return values;
    values.reserve(static_cast<std::size_t>(end - start));
    const auto span = static_cast<std::uint32_t>(2 * amplitude);
    for (std::int32_t i = start; i < end; ++i)
        values.push_back(static_cast<std::int16_t>(static_cast<std::int32_t>(data::lcg_next(rng) % span) - amplitude));
    return values;
}

DefeatStatic new_defeat_static(data::LcgStream& rng) {
    const desktop::Scissor s = defeat_scissor(DEFEAT_FULL_RECT);
    const std::int32_t amplitude = data::native_f32_to_i32(data::native_mul(s.scale_x, DEFEAT_F32));
    // Sized for 24 scaled lines, twice the 12 a band can ask for before scaling, and held to 32.
    const std::int32_t length =
        std::min(data::native_f32_to_i32(data::native_mul(s.scale_y, DEFEAT_F24)) >> 4, DEFEAT_MAX_NOISE);
    DefeatStatic overlay;
    for (StaticBand& band : overlay.bands) band.noise = fill_static_noise(rng, amplitude, 0, length);
    overlay.rect = DEFEAT_FULL_RECT;
    return overlay;
}

void apply_static_commands(DefeatStatic& overlay, const std::vector<StaticCommand>& commands, data::LcgStream& rng) {
    // Both lists are rebuilt in place and cut to what this call drew.
    std::size_t drawn = 0;
    std::size_t tinted = 0;
    for (const StaticCommand& c : commands) {
        // An unknown kind ends the whole list, so commands after it are not run either.
        if (c.kind > STATIC_RECT) break;
        const std::int32_t v = command_value(c);
        switch (c.kind) {
        case STATIC_GHOST:
            // A positive value restarts hold and fade together. Zero ends the hold but leaves the
            // fade count alone, and a negative value changes nothing.
            if (v > 0) {
                overlay.ghost_hold = v;
                overlay.ghost_fade = 6;
                overlay.ghost_colour = DEFEAT_GHOST_COLOUR;
            } else if (v == 0) {
                overlay.ghost_hold = 0;
            }
            break;
        case STATIC_FLASH:
            if (v >= 0) overlay.flash_steps = v;
            break;
        case STATIC_NOISE:
            if (v >= 0) {
                overlay.static_steps = v;
                if (v != 0) regenerate_static_bands(overlay, rng);
            }
            break;
        case STATIC_RENDER:
            // A second render in one list starts again from item 0 and replaces the first, whereas
            // tints add up.
            drawn = render_static(overlay);
            break;
        case STATIC_END:
            overlay.end = 1;
            break;
        case STATIC_SOUND:
            break;
        case STATIC_WHITE_CHANNEL:
            start_white_channel(overlay.tint_channels);
            break;
        case STATIC_TINT:
            tinted = append_tints(overlay, tinted);
            break;
        case STATIC_RECT:
            overlay.rect = StaticRect{.x = {c.words[0]},
                                      .y = {c.words[1]},
                                      .width = {c.words[2]},
                                      .height = {c.words[3]},
                                      .centre_x = {c.words[4]},
                                      .centre_y = {c.words[5]},
                                      .scale_x = {c.words[6]},
                                      .scale_y = {c.words[7]}};
            break;
        default:
            break;
        }
    }
    // Without a render or tint command the matching count is 0 and its list ends up empty, so an
    // old picture does not linger between bursts.
    overlay.overlay_items.resize(drawn);
    overlay.tint_items.resize(tinted);
}

// The first 90 calls just wait, with a sound on the first. The next 60 run the script, and the
// 150th call returns true.
bool step_defeat_overlay(DefeatOverlay& overlay, data::LcgStream& rng, std::vector<SoundRequest>& sounds) {
    if (overlay.steps < 90) {
        if (overlay.steps == 0) sounds.push_back(SoundRequest{.kind = DEFEAT_DOOR_PING});
        ++overlay.steps;
        return false;
    }
    step_defeat_script(overlay.script, DefeatDraws(rng), overlay.overlay, rng, sounds);
    DefeatDraws centre(rng);
    // Jitters the centre around (256, 192): 254 to 258 across and 190 to 194 down. The two draws
    // come after the script's and the bands', and they overwrite any centre a rect command set.
    overlay.overlay.rect.centre_x = NativeFloat{std::bit_cast<std::uint32_t>(static_cast<float>(254 + centre.rand(5)))};
    overlay.overlay.rect.centre_y = NativeFloat{std::bit_cast<std::uint32_t>(static_cast<float>(190 + centre.rand(5)))};
    ++overlay.steps;
    return overlay.steps >= 150;
}

DefeatReplay new_defeat_replay(const DefeatStamp& stamp, data::LcgStream& rng) {
    DefeatReplay replay;
    // The seed is drawn before the noise; swapping the two would change both for the same field
    // stream.
    replay.stream = data::mt19937_seed(data::lcg_next(rng));
    replay.overlay = new_defeat_static(rng);
    replay.stamp = stamp;
    return replay;
}

// Runs the steps between the last index and this frame, so skipped frames are made up: starting at
// 1000 with last index 9, frame 1013 runs 10 to 13. Sounds from all of them are queued, but just
// the last step's primitives remain. A repeated or earlier frame runs nothing. Returns true on the
// call that covers index 0.
bool advance_defeat_replay(DefeatReplay& replay, std::uint64_t frame, data::LcgStream& rng,
                           std::vector<SoundRequest>& sounds) {
    const std::uint64_t start_frame = replay.stamp[0];
    if (frame < start_frame) return false;
    const std::uint64_t n = std::min<std::uint64_t>(frame - start_frame, 262);
    // run tells a fresh replay from one whose last index is 0; without it index 0 would be skipped
    // or run twice.
    const std::uint64_t first = replay.run != 0 ? replay.last_index + 1 : 0;
    bool index_zero = false;
    for (std::uint64_t i = first; i <= n; ++i) {
        if (i == 0) index_zero = true;
        if (i == 75) sounds.push_back(SoundRequest{.kind = DEFEAT_STOP_MUSIC});
        // These 127 steps fit the whole script. Starting in mode 1 from 512 by 384 with the
        // collapse enabled, modes 1 and 2 end at 166, the height closes over 167 to 175, the wait
        // ends at 178, the width closes by 200, and phase 6 runs at 201. Later indexes leave the
        // lists as they are.
        if (i >= 75 && i <= 201) step_defeat_script(replay.script, DefeatDraws(replay.stream), replay.overlay, rng, sounds);
    }
    replay.run = 1;
    replay.last_index = std::max(replay.last_index, n);
    return index_zero;
}

}  // namespace ostwend::client
