/*
 * Builds number texts as glyph codes and animates them in a 16-slot ring. A push writes the newest
 * slot and gives the slot before it enough pending rise to clear the new text; each step then
 * feeds pending rises into real ones, ages the slots and recomputes their alpha. Since a slot's
 * height is the sum of its own rise and those of all newer slots, one push lifts the whole stack.
 * The live count is trimmed from the oldest end.
 */
#include "client/effects/overlays/fly_font.hpp"

#include <algorithm>
#include <bit>

namespace ostwend::client {

namespace {

// Cell width and height are in texels, the origins in sixteenths of a texel: 0x800 is texel 128.
struct FlyFont {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t origin_u;
    std::uint32_t origin_v;
    std::uint32_t columns;
};

constexpr std::array<FlyFont, 4> FLY_FONTS{{
    {8, 12, 0x800, 0xA80, 16},
    {12, 16, 0, 0, 16},
    {10, 12, 0x800, 0x600, 12},
    {14, 16, 0xC00, 0, 4},
}};

constexpr data::NativeFloat f32(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

}  // namespace

// A default ring has `enabled` 0 and is skipped when drawn, so a usable one starts here. Its first
// push lands in slot 1.
FlyFontRing new_fly_font_ring() {
    FlyFontRing ring;
    ring.enabled = 1;
    return ring;
}

FlyText format_fly_number(std::int32_t style, std::int32_t value, std::int32_t flag, std::int32_t element) {
    // The low three bits of the element word choose which pair of styles is remapped; other styles
    // pass through unchanged.
    if (flag == 1) {
        if ((element & 7) != 0) {
            if (style == 18) style = 10;
            else if (style == 19) style = 11;
        } else {
            if (style == 20) style = 12;
            else if (style == 21) style = 13;
        }
    }
    FlyText out;
    out.style = style;
    if (value == -1) {
        out.glyphs = {43, 44, 45, 45};
        out.style = 0;
        return out;
    }
    // Magnitude in 64 bits: the most negative value has none in 32.
    std::int64_t rest = value;
    if (value < 0) {
        out.glyphs.push_back(FLY_MINUS);
        rest = -rest;
    }
    bool started = false;
    // Leading zeros are dropped but the units digit is always written: 305 gives 36, 33, 38, while
    // 0 gives the single code 33.
    for (const std::int64_t position : {10000, 1000, 100, 10, 1}) {
        const std::int64_t q = rest / position;
        rest -= q * position;
        if (q != 0) started = true;
        if (started || position == 1) out.glyphs.push_back(static_cast<std::uint8_t>(FLY_DIGIT_ZERO + q));
    }
    // Compares the signed value, so negative numbers keep normal size.
    if (value >= 1000) out.scale = {f32(1.6f), f32(1.6f)};
    else if (value >= 100) out.scale = {f32(1.3f), f32(1.3f)};
    return out;
}

void load_fly_font(desktop::SpriteCursor& pen, std::uint16_t style) {
    const unsigned n = style & 0xFu;
    if (n > 3) return;
    const FlyFont& f = FLY_FONTS[n];
    pen.cell_width = data::native_i32_to_f32(static_cast<std::int32_t>(f.width));
    pen.cell_height = data::native_i32_to_f32(static_cast<std::int32_t>(f.height));
    pen.texel_width = f.width;
    pen.texel_height = f.height;
    pen.origin_u = f.origin_u;
    pen.origin_v = f.origin_v;
    pen.columns = f.columns;
}

std::expected<void, std::string> fly_font_ring_slot(FlyFontRing& ring, std::span<const std::uint8_t> text,
                                                    std::int32_t colour_index, std::uint16_t style,
                                                    std::uint64_t scale, desktop::SpriteCursor& pen) {
    if (ring.newest > 15) return std::unexpected(std::string("unbound Lathrim fly-font ring index"));
    const std::uint16_t previous = ring.newest;
    ring.newest = static_cast<std::uint16_t>((ring.newest + 1) & 15);
    // Counts up to 16 and stays there; from then on a push overwrites the oldest slot.
    ring.live = ring.live < 15 ? static_cast<std::uint16_t>(ring.live + 1) : 16;
    // At most 15 codes are taken, which leaves the terminator that drawing requires.
    std::size_t len = 0;
    while (len < text.size() && len < 15 && text[len] != 0) ++len;
    FlyFontSlot& slot = ring.slots[ring.newest];
    slot.text.fill(0);
    std::copy_n(text.begin(), len, slot.text.begin());
    slot.life = 24;
    slot.alpha = 128;
    slot.colour_index = colour_index;
    slot.style = style;
    slot.rise = 0;
    slot.scale_x = data::NativeFloat{static_cast<std::uint32_t>(scale)};
    slot.scale_y = data::NativeFloat{static_cast<std::uint32_t>(scale >> 32)};
    load_fly_font(pen, style);
    const std::int32_t advance = data::native_f32_to_i32(
        data::native_mul(data::native_i32_to_f32(static_cast<std::int32_t>(pen.texel_width * 16)), slot.scale_x));
    const std::int32_t height = data::native_f32_to_i32(
        data::native_mul(data::native_i32_to_f32(static_cast<std::int32_t>(pen.texel_height * 16)), slot.scale_y));
    // Half the text width to the left, in sixteenths: two glyphs of a 12-texel font at scale 1
    // give −(2 · 192) / 2 = −192, or 12 pixels.
    slot.x_offset = static_cast<std::int16_t>(-(static_cast<std::int32_t>(len) * advance) / 2);
    FlyFontSlot& before = ring.slots[previous];
    // The older text must end up one text height plus one pixel above the new one. For a 16-pixel
    // height that is 272, so a rise of 100 leaves 172 pending.
    if (before.rise < height + 16) before.pending_rise = static_cast<std::uint16_t>(height + 16 - before.rise);
    slot.pending_rise = 288;
    return {};
}

void step_fly_font_ring(FlyFontRing& ring) {
    // The count is unsigned here; a count read back as negative is treated as empty.
    if (static_cast<std::int16_t>(ring.live) <= 0) {
        ring.live = 0;
        return;
    }
    std::int32_t sum = 0;
    std::uint16_t last_live = 0;
    std::uint16_t index = ring.newest & 15;
    for (std::uint16_t position = 1; position <= ring.live; ++position) {
        FlyFontSlot& s = ring.slots[index];
        index = static_cast<std::uint16_t>((index + 15) & 15);
        if (s.pending_rise > 0) {
            // Moves a quarter of what is left, so 288 goes by 72, then 54. The minimum of 1 lets
            // the last few sixteenths finish.
            const std::uint16_t d = std::max<std::uint16_t>(static_cast<std::uint16_t>(s.pending_rise >> 2), 1);
            s.pending_rise = static_cast<std::uint16_t>(s.pending_rise - d);
            s.rise = static_cast<std::int16_t>(s.rise + d);
        }
        s.life -= 1;
        const bool alive = s.life >= -8;
        std::uint16_t alpha = 0;
        // Full alpha lasts until life 0, then drops by 16 a step: 112 at −1 and 0 at −8.
        if (alive) alpha = s.life >= 0 ? 128 : static_cast<std::uint16_t>(128 + 16 * s.life);
        sum += s.rise;
        // Past 160 pixels of total rise this slot and all older ones fall out of the live count.
        if (sum > 2560) break;
        std::int32_t shown = alpha;
        bool faded_in = false;  // still shown after the distance fade
        if (sum > 1280) {
            // Fades linearly between 80 and 160 pixels: a sum of 2080 gives 6400 / 80 = 80, taking
            // alpha 128 down to 48.
            const auto cut = static_cast<std::uint16_t>(sum * 8 - 10240);
            shown -= cut / 80;
            faded_in = shown >= 0;
            shown = std::max(shown, 0);
        }
        s.alpha = static_cast<std::uint16_t>(shown);
        // Keeps the position of the oldest slot still shown, so newer slots before it stay counted
        // whatever their state.
        if (alive || faded_in) last_live = position;
    }
    ring.live = last_live;
}

}  // namespace ostwend::client
