/*
 * Paints a text console, three quarters of the window's height, by writing filled rectangles and
 * tinted glyphs straight into one byte buffer. The main function checks the size, picks the pixel
 * scale k, counts wrapped output rows from the newest line backwards and then draws the visible
 * rows, the input line, the scrollbar and lastly the panel. Wrapping runs once to count and once
 * to draw, so both passes must use the same column count and line layout or rows land in the wrong
 * place. The panel is built as a plain list first; its visible entries are then drawn, and each
 * leaves a clickable region in the list that the scrollbar also uses. No state is kept between
 * calls: scroll positions come in, are clamped, and their limits go back with the image.
 */
#include "client/console/console_raster.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ostwend::client {

namespace {

// Both limits are needed: a window of 16,384 by 16,384 passes the side check, yet its image of
// 16,384 × 12,288 would be about 201 million pixels.
constexpr std::uint32_t CONSOLE_RASTER_MAX_SIDE = 16384;
constexpr std::uint64_t CONSOLE_RASTER_MAX_PIXELS = 33554432;
// Caps the wrapping work and the scroll range. Rows older than the newest 16,384 can't be scrolled
// to, because the range comes from the capped total.
constexpr std::size_t CONSOLE_RASTER_MAX_ROWS = 16384;

struct RasterColour {
    std::uint8_t r, g, b;
};
// The alpha is stored in the image as it stands, not blended with what was there.
struct RasterFill {
    std::uint8_t r, g, b, a;
};

constexpr RasterColour TITLE_COLOUR{100, 220, 235};
constexpr RasterColour ECHO_COLOUR{250, 215, 125};
constexpr RasterColour TEXT_COLOUR{224, 233, 240};
constexpr RasterColour INPUT_COLOUR{255, 255, 255};
constexpr RasterColour LABEL_COLOUR{228, 238, 246};
constexpr RasterFill BACKGROUND_FILL{10, 20, 30, 232};
constexpr RasterFill SEPARATOR_FILL{51, 114, 136, 255};
constexpr RasterFill CURSOR_FILL{100, 220, 235, 255};
constexpr RasterFill TRACK_FILL{23, 42, 57, 255};
constexpr RasterFill THUMB_FILL{69, 146, 167, 255};
constexpr RasterFill PANEL_FILL{17, 30, 43, 245};
constexpr RasterFill ENTRY_FILL{30, 55, 72, 255};
constexpr RasterFill SLIDER_TRACK_FILL{10, 21, 32, 255};
constexpr RasterFill SLIDER_FILL{62, 151, 178, 255};

// Layout differences go through this because a tiny window would wrap the unsigned result to a
// huge number. With an image 15 pixels high, 15 - 24 gives 0.
std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Halves round away from zero, so 2.5 gives 3. The negated test also sends NaN to 0, and large
// values stop at the maximum, since casting either directly would be undefined.
std::uint32_t round_to_u32(double v) {
    const double r = std::round(v);
    if (!(r >= 0.0)) return 0;
    if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

/// The image being drawn, with the font's glyphs looked up once.
struct RasterCanvas {
    // Not owned: points into the result's pixel vector, which must not be resized while the canvas
    // is in use. It must hold width * height * 4 bytes.
    std::uint8_t* pixels;
    std::uint32_t width;
    std::uint32_t height;
    // Whole-number scale: one glyph dot covers k × k pixels, so a character cell is 8k wide and
    // 16k high.
    std::uint32_t k;
    const GameFont* font;
    // Index 0 is character 0x20 and index 95 is 0x7F. An empty entry means the font has no such
    // glyph.
    std::array<std::optional<GlyphCells>, 96> glyphs;

    // Overwrites the rectangle, alpha included, after clipping it at the right and bottom edges.
    // The 64-bit sums keep x + w from overflowing for any 32-bit layout value.
    void fill(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h, RasterFill c) {
        const std::uint64_t x1 = std::min<std::uint64_t>(x + w, width);
        const std::uint64_t y1 = std::min<std::uint64_t>(y + h, height);
        // Covers an empty rectangle as well as one that starts outside the image.
        if (x >= x1 || y >= y1) return;
        const std::uint8_t px[4] = {c.r, c.g, c.b, c.a};
        for (std::uint64_t row = y; row < y1; ++row) {
            std::uint8_t* p = pixels + (row * width + x) * 4;
            for (std::uint64_t col = x; col < x1; ++col, p += 4) std::memcpy(p, px, 4);
        }
    }

    // Draws at most n bytes of s, one per column of 8k pixels. Callers use n to keep text out of
    // the margin, the scrollbar and the panel, as the canvas itself clips only at the image edge.
    void text(std::uint64_t x, std::uint64_t y, std::string_view s, std::uint64_t n, RasterColour colour) {
        // The palette tinted once per call: colour, source alpha.
        std::array<std::array<std::uint32_t, 4>, 16> tinted{};
        for (std::size_t i = 0; i < 16; ++i) {
            // A palette word holds red in its lowest byte, then green, blue and alpha in the
            // highest.
            const std::uint32_t word = font->palette[i];
            const std::uint32_t pr = word & 0xFF, pg = (word >> 8) & 0xFF, pb = (word >> 16) & 0xFF,
                                pa = word >> 24;
            // 128 counts as full strength here: a palette value of 128 gives exactly the requested
            // colour, and brighter entries are cut at 255. Alpha is stretched the same way, so 128
            // becomes 255 and 64 becomes 127.
            tinted[i] = {std::min<std::uint32_t>(255, pr * colour.r / 128),
                         std::min<std::uint32_t>(255, pg * colour.g / 128),
                         std::min<std::uint32_t>(255, pb * colour.b / 128), std::min<std::uint32_t>(255, pa * 255 / 128)};
        }
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, s.size()));
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t cell_x = x + i * 8 * k;
            if (cell_x >= width) break;
            const auto byte = static_cast<std::uint8_t>(s[i]);
            // A byte without a glyph leaves a gap. The next character keeps its column because the
            // position is computed from i, not added up.
            if (byte < 0x20 || byte > 0x7F || !glyphs[byte - 0x20]) continue;
            const GlyphCells& cells = *glyphs[byte - 0x20];
            for (std::uint32_t r = 0; r < 16; ++r)
                for (std::uint32_t c = 0; c < 8; ++c) {
                    const auto& t = tinted[cells[r][c] & 0xF];
                    if (t[3] == 0) continue;
                    blend_block(cell_x + c * k, y + r * k, t);
                }
        }
    }

    // Blends one glyph dot over the image. The caller must skip a source alpha of 0: over a fully
    // transparent pixel, sum would be 0 and the division below would fail.
    void blend_block(std::uint64_t x, std::uint64_t y, const std::array<std::uint32_t, 4>& t) {
        const std::uint64_t x1 = std::min<std::uint64_t>(x + k, width);
        const std::uint64_t y1 = std::min<std::uint64_t>(y + k, height);
        const std::uint32_t w = t[3];
        for (std::uint64_t row = y; row < y1; ++row) {
            std::uint8_t* p = pixels + (row * width + x) * 4;
            for (std::uint64_t col = x; col < x1; ++col, p += 4) {
                if (w == 255) {  // D is 0: the tinted colour, opaque
                    p[0] = static_cast<std::uint8_t>(t[0]);
                    p[1] = static_cast<std::uint8_t>(t[1]);
                    p[2] = static_cast<std::uint8_t>(t[2]);
                    p[3] = 255;
                    continue;
                }
                // Source-over blending with colours not multiplied by alpha; the weights are on a
                // scale of 255 × 255. For source alpha 127 over alpha 232, a is 32,385, d is
                // 29,696 and sum is 62,081. A channel of 200 over 10 then becomes 109, and the new
                // alpha is 243.
                const std::uint32_t a = 255 * w;
                const std::uint32_t d = (255 - w) * p[3];
                const std::uint32_t sum = a + d;
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = static_cast<std::uint8_t>((d * p[ch] + t[ch] * a + sum / 2) / sum);
                p[3] = static_cast<std::uint8_t>((sum + 127) / 255);
            }
        }
    }
};

/// Calls f(piece) for each wrapped piece of text at w columns.
template <typename F>
void console_wrap_each(std::string_view text, std::size_t w, F&& f) {
    // With 0 columns the loop would remove nothing and never end.
    w = std::max<std::size_t>(w, 1);
    // An empty text is passed on as one empty piece, so a blank output line still takes up a row.
    if (text.size() <= w) {
        f(text);
        return;
    }
    while (text.size() > w) {
        const std::string_view head = text.substr(0, w);
        // The space at the break is dropped. "hello big world" at 10 columns gives "hello big" and
        // "world". A space at index 0 doesn't count, as it would produce an empty piece.
        const auto space = head.rfind(' ');
        if (space != std::string_view::npos && space >= 1) {
            f(text.substr(0, space));
            text.remove_prefix(space + 1);
        } else {
            f(head);
            text.remove_prefix(w);
        }
    }
    if (!text.empty()) f(text);
}

/// A line's layout: plain, or a head at column 0 with the description hung at `indent`.
struct LineLayout {
    // Both views point into the line that was laid out and are valid only as long as it is.
    std::string_view head;
    std::string_view body;
    std::size_t indent = 0;
    bool hanging = false;
};

// Splits at the first double space, as in help output, when the head is short enough to leave at
// least half the columns for the description. A line that starts with two spaces, or has a long
// head, is wrapped as plain text.
LineLayout layout_console_line(std::string_view line, std::size_t cols) {
    const auto p = line.find("  ");
    if (p != std::string_view::npos && p > 0 && p + 4 < cols / 2) {
        std::string_view body = line.substr(p + 2);
        while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
        // The indent is at least 16, so that descriptions under short heads line up, but never
        // past half the columns. At 80 columns a head of 4 gives 16 and a head of 20 gives 22; at
        // 20 columns a head of 3 gives 10. The head always ends before the indent.
        return {line.substr(0, p), body, std::min(std::max<std::size_t>(p + 2, 16), cols / 2), true};
    }
    return {{}, line, 0, false};
}

// Counts rows by running the same wrap that draws them; the head needs no row of its own because
// it shares the first one. The result is at least 1.
std::size_t console_line_rows(const LineLayout& layout, std::size_t cols) {
    std::size_t n = 0;
    console_wrap_each(layout.body, layout.hanging ? cols - layout.indent : cols, [&](std::string_view) { ++n; });
    return n;
}

enum class PanelEntryKind : std::uint8_t { Button, Slider, FpsToggle };

struct PanelEntry {
    // Not null-terminated; read it together with label_size.
    std::array<char, 48> label{};
    std::size_t label_size = 0;
    PanelEntryKind kind = PanelEntryKind::Button;
    std::uint8_t slider = 0;
    // Slider position, meant as 0 to 1 but stored unclamped; drawing limits it.
    double position = 0.0;
    // Set for buttons only. Sliders are identified by their number and the FPS toggle by its kind.
    std::optional<ConsoleAction> action;
};

struct PanelEntries {
    // The fullest list has 28 entries: ten fixed buttons, the stress actors, the FPS toggle, eight
    // limits and eight sliders. Adding relies on this capacity, so enlarge it with the list, and
    // keep room in the hit regions for the scrollbar too.
    std::array<PanelEntry, 29> entries;
    std::size_t count = 0;

    template <typename... Args>
    PanelEntry& add(PanelEntryKind kind, fmt::format_string<Args...> format, Args&&... args) {
        PanelEntry& e = entries[count++];
        e = PanelEntry{};
        e.kind = kind;
        const auto out = fmt::format_to_n(e.label.data(), e.label.size(), format, std::forward<Args>(args)...);
        // format_to_n reports the length before cutting, which can exceed the 48 bytes stored.
        e.label_size = std::min(out.size, e.label.size());
        return e;
    }
};

std::string_view on_off(bool on) { return on ? "on" : "off"; }
// Any value other than 1 or 2 reads as original.
std::string_view aspect_word(std::uint8_t aspect) {
    return aspect == 1 ? "widescreen" : aspect == 2 ? "stretch" : "original";
}

constexpr std::array<ConsoleResolution, 6> OUTPUT_CYCLE{{{640, 480}, {960, 720}, {1280, 720}, {1280, 960},
                                                          {1920, 1080}, {2560, 1440}}};
constexpr std::array<std::uint32_t, 8> FPS_CHOICES{0, 30, 60, 90, 120, 144, 165, 240};

// Steps to the next size and wraps at the end: 1280×720 gives 1280×960, and 2560×1440 gives
// 640×480. A size not in the list, such as 800×600, starts over at 640×480.
ConsoleResolution next_output(std::uint32_t width, std::uint32_t height) {
    for (std::size_t i = 0; i < OUTPUT_CYCLE.size(); ++i)
        if (OUTPUT_CYCLE[i] == ConsoleResolution{width, height}) return OUTPUT_CYCLE[(i + 1) % OUTPUT_CYCLE.size()];
    return OUTPUT_CYCLE[0];
}

// Labels show the current value while actions carry the value to change to, so a click needs no
// further lookup. The receiver depends on both the kind number and the payload's type, so a
// changed type selects another variant alternative.
void build_panel_entries(PanelEntries& list, const ConsolePanelStatus& s, bool fps_list_open) {
    using K = PanelEntryKind;
    list.add(K::Button, "Graphics: {}", s.enhanced ? "enhanced" : "original").action =
        ConsoleAction{0, !s.enhanced};
    list.add(K::Button, "Filter: {}", s.linear_filter ? "linear" : "nearest").action =
        ConsoleAction{2, !s.linear_filter};
    list.add(K::Button, "Aspect: {}", aspect_word(s.aspect)).action =
        ConsoleAction{3, static_cast<std::uint8_t>(s.aspect == 0 ? 1 : s.aspect == 1 ? 2 : 0)};
    list.add(K::Button, "Anti-aliasing: {}", on_off(s.anti_aliasing)).action = ConsoleAction{4, !s.anti_aliasing};
    list.add(K::Button, "Tone mapping: {}", on_off(s.tone_mapping)).action = ConsoleAction{6, !s.tone_mapping};
    list.add(K::Button, "Fullscreen: {}", on_off(s.fullscreen)).action = ConsoleAction{11, !s.fullscreen};
    list.add(K::Button, "VSync: {}", on_off(s.vsync)).action = ConsoleAction{12, !s.vsync};
    list.add(K::Button, "FPS counter: {}", on_off(s.fps_counter)).action = ConsoleAction{14, !s.fps_counter};
    list.add(K::Button, "Output: {}x{}", s.output_width, s.output_height).action =
        ConsoleAction{10, next_output(s.output_width, s.output_height)};
    list.add(K::Button, "Animation LOD: {}", on_off(s.animation_lod)).action = ConsoleAction{17, !s.animation_lod};
    if (s.stress_actors)
        list.add(K::Button, "Stress actors: {}", *s.stress_actors).action =
            ConsoleAction{18, std::uint64_t{*s.stress_actors == 0 ? 50u : 0u}};
    // The toggle opens or closes the list of limits through fps_list_open, which the caller holds.
    if (s.fps_limit == 0) {
        list.add(K::FpsToggle, "FPS limit: none");
    } else {
        list.add(K::FpsToggle, "FPS limit: {}", s.fps_limit);
    }
    // The limits go in ahead of the sliders, so opening the list moves every slider down by eight
    // entries.
    if (fps_list_open)
        for (const std::uint32_t v : FPS_CHOICES) list.add(K::Button, "  Set limit: {}", v).action = ConsoleAction{13, v};
    const auto slider = [&](std::uint8_t index, double position, PanelEntry& e) {
        e.slider = index;
        e.position = position;
    };
    // Each slider maps its range onto 0 to 1. Render scale runs from 1 to 8, so 4 gives 3/7;
    // exposure from 0.5 to 2, so 1 gives 1/3; UI scale from 0.5 to 1, so 0.75 gives 0.5.
    slider(0, (static_cast<double>(s.render_scale) - 1.0) / 7.0, list.add(K::Slider, "Render {}x", s.render_scale));
    slider(1, s.bloom, list.add(K::Slider, "Bloom {:.2f}", s.bloom));
    slider(2, (static_cast<double>(s.exposure) - 0.5) / 1.5, list.add(K::Slider, "Exposure {:.2f}", s.exposure));
    slider(3, s.ambient_occlusion, list.add(K::Slider, "SSAO {:.2f}", s.ambient_occlusion));
    slider(4, (static_cast<double>(s.ui_scale) - 0.5) * 2.0, list.add(K::Slider, "UI {:.2f}", s.ui_scale));
    slider(5, (static_cast<double>(s.draw_distance) - 250.0) / 23750.0,
           list.add(K::Slider, "Draw {:.0f}", s.draw_distance));
    slider(6, static_cast<double>(s.shadow_distance) / 24000.0,
           list.add(K::Slider, "Shadow {:.0f}", s.shadow_distance));
    if (s.route_npcs)
        slider(7, static_cast<double>(*s.route_npcs) / 16.0, list.add(K::Slider, "Route NPCs {}", *s.route_npcs));
}

// Fills the area right of text_w and draws one page of entries. Only drawn entries get a hit
// region, so entries scrolled out of sight can't be clicked.
void draw_console_panel(RasterCanvas& canvas, ConsoleRaster& out, const ConsolePanelStatus& status,
                        std::uint32_t text_w, std::uint64_t panel_scroll, bool fps_list_open) {
    const std::uint64_t k = canvas.k, W = canvas.width, Hc = canvas.height;
    const std::uint64_t pw = W - text_w;
    canvas.fill(text_w, 0, pw, Hc, PANEL_FILL);
    canvas.text(text_w + 8 * k, 4 * k, "GRAPHICS / TEST TOOLS", sat_sub(pw / (8 * k), 2), TITLE_COLOUR);

    PanelEntries list;
    build_panel_entries(list, status, fps_list_open);
    const std::uint64_t count = list.count;
    // Entries start 28k down and take 22k each. An image 810 high at k = 2 has 754 pixels left,
    // which is 17 entries.
    const std::uint64_t avail_h = sat_sub(Hc, 28 * k);
    const std::uint64_t visible = avail_h / (22 * k);
    const std::uint64_t max_scroll = sat_sub(count, visible);
    // A scroll position past the end shows the last page.
    const std::uint64_t first = std::min(panel_scroll, max_scroll);
    const std::uint64_t row_x = text_w + 8 * k;
    const std::uint64_t inner = sat_sub(pw, 16 * k);
    for (std::uint64_t j = 0; j < visible && first + j < count; ++j) {
        const PanelEntry& e = list.entries[first + j];
        const std::uint64_t y = 28 * k + 22 * k * j;
        canvas.fill(row_x, y, inner, 20 * k, ENTRY_FILL);
        const bool is_slider = e.kind == PanelEntryKind::Slider;
        // A slider gives three fifths of its row to the label. With an inner width of 496 at k = 1
        // the label gets 297 pixels and the track 196.
        const std::uint64_t label_w = is_slider ? inner * 3 / 5 : inner;
        canvas.text(row_x + 3 * k, y + 2 * k, {e.label.data(), e.label_size}, sat_sub(label_w / (8 * k), 1),
                    LABEL_COLOUR);
        ConsoleHitRegion& hit = out.hits.regions[out.hits.count++];
        hit = ConsoleHitRegion{};
        hit.kind = is_slider ? ConsoleHitKind::Slider
                   : e.kind == PanelEntryKind::FpsToggle ? ConsoleHitKind::FpsListToggle
                                                         : ConsoleHitKind::Button;
        hit.slider = e.slider;
        hit.action = e.action;
        if (is_slider) {
            const std::uint64_t track_x = row_x + inner * 3 / 5;
            const std::uint64_t track_w = sat_sub(inner, 3 * k + inner * 3 / 5);
            canvas.fill(track_x, y + 5 * k, track_w, 10 * k, SLIDER_TRACK_FILL);
            // A value outside the range pins the bar at an end; NaN draws it empty.
            const double position = std::clamp(std::isnan(e.position) ? 0.0 : e.position, 0.0, 1.0);
            canvas.fill(track_x, y + 5 * k, round_to_u32(static_cast<double>(track_w) * position), 10 * k,
                        SLIDER_FILL);
            // Only the track is clickable, over the full row height, so a pointer's x within the
            // rectangle maps directly to a position.
            hit.rect = {static_cast<std::uint32_t>(track_x), static_cast<std::uint32_t>(y),
                        static_cast<std::uint32_t>(track_w), static_cast<std::uint32_t>(20 * k)};
        } else {
            hit.rect = {static_cast<std::uint32_t>(row_x), static_cast<std::uint32_t>(y),
                        static_cast<std::uint32_t>(inner), static_cast<std::uint32_t>(20 * k)};
        }
    }
    if (avail_h >= 22 * k && count > visible) {
        const std::uint64_t track_y1 = std::min(28 * k + avail_h, Hc);
        canvas.fill(W - 5 * k, 28 * k, 3 * k, track_y1 - 28 * k, SLIDER_TRACK_FILL);
        // Having more entries than fit makes count and max_scroll non-zero, so both divisions
        // hold. With 17 of 18 entries visible in 754 pixels the thumb is 712 high, and at the last
        // scroll step it ends exactly at the bottom.
        const std::uint64_t thumb_h = visible * avail_h / count;
        const std::uint64_t thumb_y = 28 * k + first * (avail_h - thumb_h) / max_scroll;
        canvas.fill(W - 5 * k, thumb_y, 3 * k, thumb_h, SLIDER_FILL);
    }
    out.panel_max_scroll = max_scroll;
    out.panel = {true, {text_w, 0, static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(Hc)}};
}

}  // namespace

std::vector<std::string_view> wrap_console_line(std::string_view text, std::size_t w) {
    std::vector<std::string_view> pieces;
    console_wrap_each(text, w, [&](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

std::optional<ConsoleRaster> rasterize_console(const GameFont& font, std::uint32_t width, std::uint32_t height,
                                               const ConsoleModel& model,
                                               const std::optional<ConsolePanelStatus>& status,
                                               std::uint64_t panel_scroll, bool fps_list_open) {
    if (width == 0 || height == 0 || width > CONSOLE_RASTER_MAX_SIDE || height > CONSOLE_RASTER_MAX_SIDE)
        return std::nullopt;
    // Integer division would give 0 for a window one pixel high.
    const std::uint64_t Hc = std::max<std::uint64_t>(1, std::uint64_t{3} * height / 4);
    if (std::uint64_t{width} * Hc > CONSOLE_RASTER_MAX_PIXELS) return std::nullopt;
    // Doubles the scale from a height of 1,067 on, if the window is also at least 1,280 wide.
    const std::uint64_t k = (std::uint64_t{3} * height > 3199 && width >= 1280) ? 2 : 1;
    const bool panel = width >= 640 && status.has_value();
    const std::uint64_t text_w = panel ? std::uint64_t{width} * 3 / 5 : width;

    ConsoleRaster out;
    out.width = width;
    out.height = static_cast<std::uint32_t>(Hc);
    out.pixels.resize(std::uint64_t{width} * Hc * 4);

    RasterCanvas canvas{out.pixels.data(), width, static_cast<std::uint32_t>(Hc), static_cast<std::uint32_t>(k),
                        &font, {}};
    for (std::uint8_t c = 0x20; c <= 0x7F; ++c) canvas.glyphs[c - 0x20] = font_glyph_cells(font, c);

    canvas.fill(0, 0, width, Hc, BACKGROUND_FILL);
    canvas.text(8 * k, 4 * k, "DEVELOPER CONSOLE", text_w / (8 * k), TITLE_COLOUR);

    // Output rows, counted from the newest line back, at most 16,384 of them.
    const std::size_t cols = std::max<std::uint64_t>(1, sat_sub(text_w, 36 * k) / (8 * k));
    std::size_t total = 0;
    for (auto it = model.output.rbegin(); it != model.output.rend() && total < CONSOLE_RASTER_MAX_ROWS; ++it)
        total += console_line_rows(layout_console_line(*it, cols), cols);
    // The oldest line counted may have pushed the total past the cap.
    total = std::min(total, CONSOLE_RASTER_MAX_ROWS);

    const std::uint64_t input_y = sat_sub(Hc, 24 * k);
    // The output starts 28k down and stops 4k above the input line. A window 720 high gives an
    // image of 540, an input line at 516 and 484 pixels of output, which is 26 rows of 18.
    const std::uint64_t out_h = sat_sub(input_y, 32 * k);
    const std::uint64_t rows_visible = out_h / (18 * k);
    const std::uint64_t max_scroll = sat_sub(total, rows_visible);
    // Scroll counts rows up from the newest. With 100 rows, 26 visible and a scroll of 10, rows 64
    // to 89 are shown.
    const std::uint64_t scroll = std::min(model.scroll, max_scroll);
    const std::uint64_t first = sat_sub(total, scroll + rows_visible);
    const std::uint64_t end = total - scroll;

    const auto draw_segment = [&](std::uint64_t row, std::size_t column, std::string_view text) {
        if (row < first || row >= end) return;
        const RasterColour colour = text.starts_with("> ") ? ECHO_COLOUR : TEXT_COLOUR;
        canvas.text((column + 1) * 8 * k, 28 * k + 18 * k * (row - first), text, sat_sub(cols, column), colour);
    };
    // Walk back again, giving each row its index from the oldest collected row.
    std::uint64_t after = 0;  // rows newer than the current line
    // Stops once the lines already passed reach the top of the view, as older ones lie above it.
    for (auto it = model.output.rbegin(); it != model.output.rend() && after < total && after < scroll + rows_visible;
         ++it) {
        const LineLayout layout = layout_console_line(*it, cols);
        const std::size_t n = console_line_rows(layout, cols);
        // The line's first row has index total − after − n (it may lie before the collected rows).
        const std::int64_t first_row = static_cast<std::int64_t>(total - after) - static_cast<std::int64_t>(n);
        // Signed, because the cap can cut a line: with total 16,384, after 16,380 and n 10 it
        // starts at -6, and its first six pieces are skipped.
        std::int64_t row = first_row;
        console_wrap_each(layout.body, layout.hanging ? cols - layout.indent : cols, [&](std::string_view piece) {
            if (row >= 0) {
                if (layout.hanging && row == first_row) draw_segment(static_cast<std::uint64_t>(row), 0, layout.head);
                draw_segment(static_cast<std::uint64_t>(row), layout.indent, piece);
            }
            ++row;
        });
        after += n;
    }

    // Input line.
    canvas.fill(0, sat_sub(input_y, 3 * k), text_w, k, SEPARATOR_FILL);
    canvas.text(8 * k, input_y, "> ", 2, TITLE_COLOUR);
    const std::uint64_t cols_in = std::max<std::uint64_t>(1, sat_sub(cols, 2));
    const std::uint64_t cursor = std::min<std::uint64_t>(model.cursor, model.input.size());
    // Shifts a long input left just enough to keep the cursor in the last column. With 89 columns
    // and the cursor at 120, the text starts at character 32.
    const std::uint64_t start = sat_sub(cursor, cols_in - 1);
    canvas.text(24 * k, input_y, std::string_view(model.input).substr(static_cast<std::size_t>(start)), cols_in,
                INPUT_COLOUR);
    // The 3 is one column of margin plus the two of the prompt, which matches the input text
    // starting at 24k.
    canvas.fill((cursor - start + 3) * 8 * k, input_y + 16 * k, 8 * k, k, CURSOR_FILL);

    // Output scrollbar.
    if (32 * k < input_y && rows_visible < total) {
        // More rows than fit means that total and max_scroll are both at least 1, so they can be
        // divided by.
        const std::uint64_t track_x = sat_sub(text_w, 12 * k);
        canvas.fill(track_x, 28 * k, 8 * k, out_h, TRACK_FILL);
        // At least 12k high so that it can be grabbed, but never taller than the track.
        const std::uint64_t thumb_h = std::min(out_h, std::max(12 * k, out_h * rows_visible / total));
        // Scroll 0 is the newest output and puts the thumb at the bottom. With a scroll of 10 out
        // of 74 and 359 pixels of free track, it sits 310 pixels down.
        const double fraction = 1.0 - static_cast<double>(scroll) / static_cast<double>(max_scroll);
        const std::uint64_t thumb_y =
            28 * k + round_to_u32(fraction * static_cast<double>(out_h - thumb_h));
        canvas.fill(track_x, thumb_y, 8 * k, thumb_h, THUMB_FILL);
        ConsoleHitRegion& hit = out.hits.regions[out.hits.count++];
        hit = ConsoleHitRegion{};
        hit.kind = ConsoleHitKind::OutputScrollbar;
        hit.rect = {static_cast<std::uint32_t>(track_x), static_cast<std::uint32_t>(28 * k),
                    static_cast<std::uint32_t>(8 * k), static_cast<std::uint32_t>(out_h)};
        hit.max_scroll = max_scroll;
        hit.rows_per_page = rows_visible;
        hit.thumb = {static_cast<std::uint32_t>(track_x), static_cast<std::uint32_t>(thumb_y),
                     static_cast<std::uint32_t>(8 * k), static_cast<std::uint32_t>(thumb_h)};
    }

    if (panel) draw_console_panel(canvas, out, *status, static_cast<std::uint32_t>(text_w), panel_scroll, fps_list_open);

    // The model is not changed here, so the caller needs these limits to bring its own scroll
    // value back into range.
    out.rows_per_page = rows_visible;
    out.max_scroll = max_scroll;
    return out;
}

}  // namespace ostwend::client
