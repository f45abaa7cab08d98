/*
 * Turns keys, pointer moves and wheel turns into changes to the console's model and view, and
 * hands submitted lines and chosen actions back to the caller to carry out. Changes that affect
 * the picture raise the model's generation, which is part of the cache key, so the next overlay
 * request draws a new image. Each new image also replaces the stored layout, and hit tests and
 * scrolling read that layout, so input acts on the picture last drawn. For headless captures the
 * same image can be added to a frame as a sprite.
 */
#include "client/console/console.hpp"

#include "draw/draw_list.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace ostwend::client {

namespace {

// The comparison is made against max - b, which cannot wrap, whereas testing a + b afterwards
// would be too late.
std::uint64_t console_saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

/// The output scroll moved by `delta` rows, held to 0..maximum.
void scroll_console_output(ConsoleModel& model, std::int64_t delta, std::uint64_t maximum) {
    // Scroll counts rows back from the newest output, so a positive delta moves towards older
    // lines and 0 is the bottom.
    std::uint64_t scroll = model.scroll;
    if (delta >= 0) {
        scroll = console_saturating_add(scroll, static_cast<std::uint64_t>(delta));
    } else {
        // Negating the lowest 64-bit value directly would overflow. Adding 1 first and giving it
        // back as unsigned yields 2^63 for it, and 3 for -3.
        const std::uint64_t back = static_cast<std::uint64_t>(-(delta + 1)) + 1;
        scroll = scroll > back ? scroll - back : 0;
    }
    model.scroll = std::min(scroll, maximum);
}

std::int64_t console_page(const ConsoleLayout& layout) {
    // The layout holds 0 rows until an image has been drawn, so a page is at least one row. The
    // upper cap lets the caller negate the result.
    const std::uint64_t page = std::max<std::uint64_t>(1, layout.rows_per_page);
    return static_cast<std::int64_t>(std::min<std::uint64_t>(page, std::numeric_limits<std::int64_t>::max()));
}

std::uint64_t console_round_u64(double v) {
    // Written as a negated test so that NaN gives 0 along with zero and negative values.
    if (!(v > 0.0)) return 0;
    const double r = std::round(v);
    // As a double this constant is 2^64, the first value that no longer fits, so the cast below
    // stays defined.
    if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

// Skips the spaces before the cursor, then the word before them. In "foo bar " the cursor goes
// from 8 over the space to 7 and stops at 4, on the b.
void console_word_left(ConsoleModel& m) {
    if (m.cursor == 0) return;
    std::size_t c = m.cursor;
    while (c > 0 && m.input[c - 1] == ' ') --c;
    while (c > 0 && m.input[c - 1] != ' ') --c;
    m.cursor = c;
}

// Skips the rest of the word, then the spaces after it, so the cursor lands on the start of the
// next word: in "foo bar" from 0 to 4.
void console_word_right(ConsoleModel& m) {
    std::size_t c = m.cursor;
    while (c < m.input.size() && m.input[c] != ' ') ++c;
    while (c < m.input.size() && m.input[c] == ' ') ++c;
    m.cursor = c;
}

void close_console(DeveloperConsole& console) {
    console.view.open = false;
    console.view.drag = ConsoleDrag::None;
}

// The left and top edges are inside, the right and bottom ones outside, so x 10 with width 5
// covers 10 up to but not including 15, and an empty rectangle contains nothing. The sums are made
// in double so that a far edge cannot wrap.
bool region_contains(const ConsoleRect& r, double x, double y) {
    return static_cast<double>(r.x) <= x && x < static_cast<double>(r.x) + r.width && static_cast<double>(r.y) <= y &&
           y < static_cast<double>(r.y) + r.height;
}

}  // namespace

bool set_console_open(DeveloperConsole& console, bool open, std::string_view help_text) {
    console.view.drag = ConsoleDrag::None;
    if (!open) {
        console.view.open = false;
        return true;
    }
    if (!console.model.font) return false;
    console.view.open = true;
    set_console_completions(console.model, help_text);
    // The words and the state may differ from when the last image was made, so a new generation
    // keeps the cached one from being shown again.
    ++console.model.generation;
    return true;
}

std::optional<std::string> console_key_input(DeveloperConsole& console, std::uint32_t key,
                                             std::optional<std::string_view> text, bool control) {
    if (!console.view.open) return std::nullopt;
    ConsoleModel& m = console.model;
    // Raised for every key that arrives while open, before the key is looked at, so the branches
    // below need not each mark the image as stale.
    ++m.generation;
    const auto insert = [&] {
        if (text) console_insert_text(m, *text);
    };
    switch (static_cast<ConsoleKey>(key)) {
    // Returns without inserting, so the key that closes the console leaves no character in the
    // input line.
    case ConsoleKey::Backquote:
    case ConsoleKey::Escape:
        close_console(console);
        return std::nullopt;
    case ConsoleKey::Enter:
    case ConsoleKey::NumpadEnter: {
        auto submitted = console_submit(m);
        if (!submitted) return std::nullopt;
        // The line is echoed before it is moved out to the caller below. A history error does not
        // stop the line from being returned.
        push_console_lines(m, "> " + submitted->line);
        ++m.generation;
        if (submitted->history_error) console_queue_text(m, *submitted->history_error);
        return std::move(submitted->line);
    }
    case ConsoleKey::Tab: {
        const std::vector<std::string> words = console_complete(m);
        // Candidates are listed only when there are at least two, joined by two spaces on one
        // line.
        if (words.size() >= 2) {
            std::string joined;
            for (const std::string& w : words) {
                if (!joined.empty()) joined += "  ";
                joined += w;
            }
            console_queue_text(m, joined);
        }
        return std::nullopt;
    }
    // With control held this is the same call as Ctrl+W.
    case ConsoleKey::Backspace: console_delete(m, true, control); return std::nullopt;
    case ConsoleKey::Delete: console_delete(m, false, false); return std::nullopt;
    case ConsoleKey::Home: m.cursor = 0; return std::nullopt;
    case ConsoleKey::End: m.cursor = m.input.size(); return std::nullopt;
    case ConsoleKey::ArrowLeft:
        if (control) {
            console_word_left(m);
        } else if (m.cursor > 0) {
            --m.cursor;
        }
        return std::nullopt;
    case ConsoleKey::ArrowRight:
        if (control) {
            console_word_right(m);
        } else if (m.cursor < m.input.size()) {
            ++m.cursor;
        }
        return std::nullopt;
    case ConsoleKey::ArrowUp: console_history_step(m, true); return std::nullopt;
    case ConsoleKey::ArrowDown: console_history_step(m, false); return std::nullopt;
    case ConsoleKey::PageUp:
        // Page size and limit come from the last drawn image. Page Up adds rows because scroll
        // counts back from the newest line.
        scroll_console_output(m, console_page(console.view.layout), console.view.layout.max_scroll);
        return std::nullopt;
    case ConsoleKey::PageDown:
        scroll_console_output(m, -console_page(console.view.layout), console.view.layout.max_scroll);
        return std::nullopt;
    case ConsoleKey::KeyA:
        if (control) m.cursor = 0; else insert();
        return std::nullopt;
    case ConsoleKey::KeyE:
        if (control) m.cursor = m.input.size(); else insert();
        return std::nullopt;
    case ConsoleKey::KeyK:
        // The cursor must stay within 0 to the input's length, since erase throws for a position
        // past the end. The arrow keys keep to these bounds.
        if (control) m.input.erase(m.cursor); else insert();
        return std::nullopt;
    case ConsoleKey::KeyL:
        if (control) {
            m.output.clear();
            // With no output left there is nothing to scroll back to. The input line is untouched.
            m.scroll = 0;
        } else {
            insert();
        }
        return std::nullopt;
    case ConsoleKey::KeyU:
        if (control) {
            m.input.erase(0, m.cursor);
            // The text after the cursor now starts at 0, so the cursor moves there with it.
            m.cursor = 0;
        } else {
            insert();
        }
        return std::nullopt;
    case ConsoleKey::KeyW:
        if (control) console_delete(m, true, true); else insert();
        return std::nullopt;
    }
    // Keys without a case of their own insert their text, and control combinations among them are
    // swallowed.
    if (!control) insert();
    return std::nullopt;
}

// The pointer's place on the track becomes a fraction from 0 to 1, which is then scaled to the
// slider's range. On a track at x 100 with width 200, x 150 gives 0.25: slider 0 yields 2.75,
// rounded to 3, and slider 2 yields 0.875. Dragging past an end holds the end value, and a zero
// width is taken as 1 to avoid dividing by zero.
ConsoleAction console_slider_action(std::uint8_t slider, double x, const ConsoleRect& track) {
    double td = (x - static_cast<double>(track.x)) / static_cast<double>(std::max<std::uint32_t>(track.width, 1));
    td = std::isnan(td) ? 0.0 : std::clamp(td, 0.0, 1.0);
    const float t = static_cast<float>(td);
    switch (slider) {
    case 0: return {1, static_cast<std::uint32_t>(std::round(7.0f * t + 1.0f))};
    case 1: return {5, t};
    case 2: return {7, 0.5f + 1.5f * t};
    case 3: return {8, t};
    case 4: return {9, 0.5f + 0.5f * t};
    case 5: return {15, 250.0f + 23750.0f * t};
    case 6: return {16, 24000.0f * t};
    default: return {19, static_cast<std::uint64_t>(std::round(16.0f * t))};
    }
}

std::optional<ConsoleAction> console_pointer_hit(DeveloperConsole& console, double x, double y) {
    ConsoleView& v = console.view;
    // Stored even when the press is then ignored, because the wheel handler has no position of its
    // own and reads this one.
    v.pointer_x = x;
    v.pointer_y = y;
    if (!std::isfinite(x) || !std::isfinite(y) || !v.open) return std::nullopt;
    const auto hits = v.layout.hits.view();
    // Searched from the back, so where regions overlap the one listed last wins.
    const auto found = std::find_if(hits.rbegin(), hits.rend(),
                                    [&](const ConsoleHitRegion& r) { return region_contains(r.rect, x, y); });
    if (found == hits.rend()) return std::nullopt;
    const ConsoleHitRegion& region = *found;
    ++console.model.generation;
    switch (region.kind) {
    case ConsoleHitKind::Slider:
        v.drag = ConsoleDrag::Slider;
        v.dragged_slider = region.slider;
        // The track is copied because a redraw during the drag replaces the layout. The press
        // itself already returns an action, so a click without any movement sets the slider.
        v.drag_track = region.rect;
        return console_slider_action(region.slider, x, region.rect);
    case ConsoleHitKind::FpsListToggle:
        v.fps_list_open = !v.fps_list_open;
        return std::nullopt;
    case ConsoleHitKind::OutputScrollbar:
        if (region_contains(region.thumb, x, y)) {
            v.drag = ConsoleDrag::Thumb;
            v.thumb_height = region.thumb.height;
            // Remembers where on the thumb it was grabbed, so that it does not jump under the
            // pointer. A press at y 130 on a thumb at 120 keeps 10.
            v.grab_offset = y - static_cast<double>(region.thumb.y);
            v.drag_max = region.max_scroll;
            v.drag_track = region.rect;
        } else {
            const auto page = static_cast<std::int64_t>(
                std::min<std::uint64_t>(region.rows_per_page, std::numeric_limits<std::int64_t>::max()));
            // A press above the thumb goes one page towards older output, one below it towards
            // newer.
            scroll_console_output(console.model, y < static_cast<double>(region.thumb.y) ? page : -page,
                                  region.max_scroll);
        }
        return std::nullopt;
    case ConsoleHitKind::Button: break;
    }
    // Pressing a button also folds the frame rate list, which sliders and the scrollbar leave as
    // it is.
    v.fps_list_open = false;
    return region.action;
}

std::optional<ConsoleAction> console_pointer_drag(DeveloperConsole& console, double x, double y) {
    ConsoleView& v = console.view;
    v.pointer_x = x;
    v.pointer_y = y;
    if (!v.open || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    switch (v.drag) {
    case ConsoleDrag::Slider: return console_slider_action(v.dragged_slider, x, v.drag_track);
    case ConsoleDrag::Thumb: {
        // The distance the thumb's top can travel. A thumb that fills the track would give 0, or
        // wrap in unsigned arithmetic, so 1 is used instead.
        const double span = v.drag_track.height > v.thumb_height
                                ? static_cast<double>(v.drag_track.height - v.thumb_height)
                                : 1.0;
        const double t = std::max(0.0, (y - v.grab_offset - static_cast<double>(v.drag_track.y)) / span);
        // The top of the track is the oldest output, hence 1 - t. With a track at 100 of height
        // 200, a thumb of 50, a grab offset of 10 and a maximum of 40, y 185 gives 75 / 150 = 0.5
        // and scroll 20.
        console.model.scroll = console_round_u64(static_cast<double>(v.drag_max) * (1.0 - std::min(t, 1.0)));
        ++console.model.generation;
        return std::nullopt;
    }
    case ConsoleDrag::None: break;
    }
    return std::nullopt;
}

void console_pointer_release(DeveloperConsole& console) { console.view.drag = ConsoleDrag::None; }

void console_mouse_wheel(DeveloperConsole& console, float delta) {
    if (!std::isfinite(delta) || !console.view.open) return;
    // Three rows for each line of wheel travel, rounded, so half a line gives 1.5 and moves 2.
    const double rounded = std::round(3.0 * static_cast<double>(delta));
    // 9.2e18 lies just under 2^63, so whatever reaches the cast fits in 64 bits.
    const std::int64_t n = rounded >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                           : rounded <= -9.2e18 ? std::numeric_limits<std::int64_t>::min()
                                                : static_cast<std::int64_t>(rounded);
    ConsoleView& v = console.view;
    const ConsolePanelRect& panel = v.layout.panel;
    if (panel.present && region_contains(panel.rect, v.pointer_x, v.pointer_y)) {
        std::uint64_t scroll = v.panel_scroll;
        if (n >= 0) {
            const auto up = static_cast<std::uint64_t>(n);
            // The panel's scroll counts down from its top, the reverse of the output's, so turning
            // the wheel up subtracts here.
            scroll = scroll > up ? scroll - up : 0;
        } else {
            scroll = console_saturating_add(scroll, static_cast<std::uint64_t>(-(n + 1)) + 1);
        }
        v.panel_scroll = std::min(scroll, v.layout.panel_max_scroll);
    } else {
        scroll_console_output(console.model, n, v.layout.max_scroll);
    }
    ++console.model.generation;
}

std::shared_ptr<const ConsoleOverlay> console_overlay_texture(DeveloperConsole& console, std::uint32_t width,
                                                              std::uint32_t height,
                                                              const std::optional<ConsolePanelStatus>& status) {
    ConsoleView& v = console.view;
    if (!v.open || !console.model.font) return nullptr;
    ConsoleCacheKey key{status, width, height, console.model.generation};
    if (v.cache && v.cache_key == key) return v.cache;
    auto raster = rasterize_console(*console.model.font, width, height, console.model, status, v.panel_scroll,
                                    v.fps_list_open);
    // When no image can be made, the previous cache, key and layout stay as they were.
    if (!raster) return nullptr;
    ++v.raster_generation;
    // Replaced together with the image, so hit regions and scroll limits match what is shown.
    v.layout = {raster->hits, raster->rows_per_page, raster->max_scroll, raster->panel_max_scroll, raster->panel};
    // A new object is made rather than the old one changed, so a holder of the earlier image keeps
    // it intact.
    v.cache = std::make_shared<const ConsoleOverlay>(
        ConsoleOverlay{std::move(raster->pixels), raster->width, raster->height, v.raster_generation});
    v.cache_key = std::move(key);
    return v.cache;
}

void composite_console_overlay(DeveloperConsole& console, draw::DrawList& frame) {
    const std::uint16_t width = frame.frame_rect.width;
    const std::uint16_t height = frame.frame_rect.height;
    const auto overlay = console_overlay_texture(console, width, height, std::nullopt);
    if (!overlay) return;
    // A copy, since the cached image is shared and the alpha is about to be rescaled.
    std::vector<std::uint8_t> pixels = overlay->pixels;
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = static_cast<std::uint8_t>((128u * pixels[i] + 127u) / 255u);
    std::unordered_set<std::uint32_t> used;
    for (const draw::DrawTexture& t : frame.textures) used.insert(t.id);
    // Looks downwards from the highest id for one the frame does not use, so the sprite cannot
    // pick up another texture. If 0xFFFFFFFF is taken, 0xFFFFFFFE is tried.
    std::uint32_t id = 0xFFFFFFFFu;
    while (used.contains(id)) --id;
    frame.textures.push_back(draw::DrawTexture{.id = id,
                                               .width = static_cast<std::uint16_t>(overlay->width),
                                               .height = static_cast<std::uint16_t>(overlay->height),
                                               .format = draw::DrawTextureFormat::Direct32,
                                               .pixels = std::move(pixels),
                                               .palette = {}});
    draw::Prim sprite;
    sprite.kind = draw::PrimKind::Sprites;
    sprite.state.texture = draw::TextureRef{draw::GeneratedTexture{id}};
    sprite.state.tcc = true;
    sprite.state.blend = draw::Blend::ALPHA;
    // On the GS 128 is the neutral factor when a texture is multiplied by the vertex colour, so
    // the image's colours and alpha pass through unchanged.
    const std::array<std::uint8_t, 4> grey{128, 128, 128, 128};
    const auto w = static_cast<float>(overlay->width), h = static_cast<float>(overlay->height);
    // Two opposite corners describe the sprite. Texture coordinates equal positions, which maps
    // one texel to one pixel.
    sprite.vertices = {draw::Vertex{0.0f, 0.0f, 0, 0.0f, 0.0f, grey}, draw::Vertex{w, h, 0, w, h, grey}};
    frame.cmds.emplace_back(std::move(sprite));
}

}  // namespace ostwend::client
