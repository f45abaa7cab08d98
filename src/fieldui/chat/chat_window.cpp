/*
 * Draws the chat window from a ChatLog and records its clickable regions on the way. draw_chat_log
 * first settles the fade, the opening of the input row and the position, then pushes text, popups,
 * tabs, history and fills in unscaled units, and at the end scales them together with the buttons
 * about one point. Text is built at the origin after taking a layer mark, so that whatever was
 * added since can be moved and clipped as one. The draw also writes state into the log, such as
 * window_rect and the animations, which the next draw reads back.
 */
#include "fieldui/chat/chat_window.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_types.hpp"
#include "fieldui/chat/chat_channels.hpp"
#include "fieldui/chat/chat_layer_walk.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/chat/chat_text.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/lists/list_operations.hpp"
#include "fieldui/lists/menu_entries.hpp"
#include "fieldui/state/field_ui.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::fieldui {

namespace {

// Doubles as the sign of a primitive without a clip of its own: placing text replaces it outright,
// and scaling leaves it untouched.
constexpr std::uint64_t CHAT_WINDOW_FULL_CLIP = draw::FULL_FRAME_SCISSOR;
constexpr double CHAT_WINDOW_INPUT_SECONDS = 0.18;
constexpr double CHAT_WINDOW_SCROLL_SECONDS = 0.16;

// Colour parts in the scale the primitives take, where 128 matches the 255 of a layout colour.
// chat_window_word packs them unconverted; Rgb8 colours have to go through chat_window_text_word
// instead.
struct ChatGs {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

constexpr ChatGs CHAT_GRIP{70, 160, 185};
constexpr ChatGs CHAT_GRIP_DRAGGED{130, 215, 230};
constexpr ChatGs CHAT_BEVEL_LIGHT{31, 78, 98};
constexpr ChatGs CHAT_BEVEL_DARK{4, 19, 30};
constexpr ChatGs CHAT_SEPARATOR{5, 24, 38};
constexpr ChatGs CHAT_HINT{69, 80, 85};
constexpr ChatGs CHAT_POPUP_HIGHLIGHTED{18, 76, 102};
constexpr ChatGs CHAT_POPUP_NORMAL{12, 44, 68};
constexpr ChatGs CHAT_TAB_CURRENT{128, 128, 128};
constexpr ChatGs CHAT_TAB_OTHER{75, 90, 98};
constexpr ChatGs CHAT_TAB_HIGHLIGHT{60, 110, 118};
constexpr ChatGs CHAT_TAB_BODY{20, 40, 51};
constexpr ChatGs CHAT_TAB_GRIP{55, 80, 88};
constexpr ChatGs CHAT_THUMB{22, 64, 80};
constexpr ChatGs CHAT_FRAME_EXPERIMENTAL{39, 66, 79};
constexpr ChatGs CHAT_FRAME_FOCUS{50, 155, 185};
constexpr ChatGs CHAT_FRAME_GRADIENT{50, 150, 180};
constexpr ChatGs CHAT_FRAME_PLAIN{35, 105, 135};
constexpr ChatGs CHAT_INPUT_FILL{6, 13, 21};
constexpr ChatGs CHAT_WINDOW_FILL{9, 20, 30};

// Rounds and clamps before narrowing, so half fade gives 0.5 * 128 = 64 and an overshoot stops at
// 255 rather than wrapping.
std::uint8_t chat_window_alpha(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// Red goes in the lowest byte and alpha in the highest. chat_window_rgba takes the word apart in
// the same order, so the two must change together.
std::uint32_t chat_window_word(ChatGs c, std::uint8_t alpha) {
    return std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16 | std::uint32_t{alpha} << 24;
}


std::array<std::uint8_t, 4> chat_window_rgba(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// No texture is set here, which is how place_chat_text_since tells these shapes from text.
draw::Prim chat_window_flat_prim(draw::PrimKind kind) {
    draw::Prim prim;
    prim.kind = kind;
    prim.state.depth = draw::Depth::NONE;
    prim.state.blend = draw::Blend::ALPHA;
    prim.state.scissor = CHAT_WINDOW_FULL_CLIP;
    return prim;
}

GradientStop chat_window_stop(float y, ChatGs c) { return GradientStop{y, {c.r, c.g, c.b}}; }

// A gradient's vertex list as bands: one shaded strip between each pair of stops that rises.
void chat_window_ramp(desktop::Layers& layers, std::span<const draw::Vertex> vertices) {
    std::vector<draw::Cmd> cmds;
    // Vertices come in pairs, left and right, one pair per stop, so a band uses two pairs and the
    // loop advances by one. Stops that coincide or run backwards, as they can in a very low box,
    // give no band.
    for (std::size_t i = 0; i + 3 < vertices.size(); i += 2) {
        if (!(vertices[i + 2].y > vertices[i].y)) continue;
        draw::Prim prim = chat_window_flat_prim(draw::PrimKind::TriangleStrip);
        prim.gouraud = true;
        prim.vertices = {vertices[i], vertices[i + 1], vertices[i + 2], vertices[i + 3]};
        cmds.push_back(std::move(prim));
    }
    desktop::push_layer_group(layers, CHAT_WINDOW_LAYER, std::move(cmds));
}

// The clamp comes before the cast because a negative double has no defined conversion to an
// unsigned integer, and a value too large for 16 bits would spill into the next field.
std::uint64_t chat_window_clip_field(double v, int shift) {
    return static_cast<std::uint64_t>(std::clamp(v, 0.0, 4095.0)) << shift;
}

// Edges are whole pixels with both ends included, packed from the lowest 16 bits up as x0, x1, y0,
// y1. Edges 10 and 19 therefore span ten pixels.
std::uint64_t chat_window_scissor(double x0, double y0, double x1, double y1) {
    return chat_window_clip_field(x0, 0) | chat_window_clip_field(x1, 16) | chat_window_clip_field(y0, 32) |
           chat_window_clip_field(y1, 48);
}

double chat_window_scissor_edge(std::uint64_t scissor, int shift) {
    return static_cast<double>((scissor >> shift) & 0xFFFFu);
}

void chat_window_button(ChatLog& log, float x0, float y0, float x1, float y1, std::uint8_t kind,
                        const std::array<std::uint8_t, 16>& payload = {}) {
    log.buttons.push_back({.x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1, .kind = kind, .payload = payload});
}

// The eased value towards `target`: a new target starts again from the value shown.
template <typename Curve>
float chat_window_ease(ChatAnimation& a, float target, double now, double seconds, Curve curve) {
    // The new target is noticed before the running check, so an input row that is half open when
    // told to close eases from 0.5 down to 0 without a jump.
    if (target != a.target) {
        a.from = a.displayed;
        a.target = target;
        a.start = now;
    }
    if (!a.start) {
        a.displayed = a.target;
        return a.displayed;
    }
    // With 0.18 seconds for the input row, 0.09 seconds in gives t = 0.5. The clamp keeps a long
    // gap between draws from carrying the value past its target.
    const double t = std::clamp((now - *a.start) / seconds, 0.0, 1.0);
    a.displayed = a.from + (a.target - a.from) * static_cast<float>(curve(t));
    // Lands exactly on the target, free of rounding, and drops the start so that later draws take
    // the short path above.
    if (t >= 1.0) {
        a.start.reset();
        a.displayed = a.target;
    }
    return a.displayed;
}

// Reaches from 10 units inside the bottom right corner to 3 units beyond it on both axes. A rect
// marked invalid by a hidden draw never matches.
bool chat_window_in_grip(const ChatRect& rect, bool present, float x, float y) {
    return present && rect.valid && x >= rect.x1 - 10.0f && x <= rect.x1 + 3.0f && y >= rect.y1 - 10.0f &&
           y <= rect.y1 + 3.0f;
}

// A row's pieces drawn at the origin one after another, then placed together.
void chat_window_history_row(const WindowSkins& skins, desktop::Layers& layers, const ChatLog& log,
                             const VisibleChatRow& row, float x, float y, float s, std::uint8_t alpha,
                             const ChatClip& clip) {
    const ChatLogLayout& layout = log.layout;
    const ChatLine& line = log.lines[row.line_index];
    // Taken before the first piece: a later mark would leave pieces at the origin, and an earlier
    // one would move text that is already in place.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    // Counts in unscaled units, since the final placement multiplies by `s`: a pen of 59.5 at s =
    // 0.5 ends up 29.75 to the right of `x`.
    float pen = 0.0f;
    const Rgb8 colour = line.kind == ChatLineKind::System ? layout.system_color
                                                          : chat_window_channel_colour(layout, line.target.channel);
    // Only the first row of a wrapped line carries the stamp and the name; continuation rows start
    // with their text at the left edge.
    if (row.row.start == 0) {
        if (layout.timestamps) {
            const std::string stamp = line.has_time ? fmt::format("{:02}:{:02}:{:02}", line.hour, line.minute,
                                                                  line.second)
                                                    : std::string("--:--:--");
            draw_chat_text(skins, layers, pen, 0.0f, stamp, chat_window_text_word(layout.timestamp_color, alpha),
                           layout, CHAT_WINDOW_LAYER);
            // Eight stamp characters at 7 units make 56, and 3.5 more leave a gap before what
            // follows. A missing time has the same eight characters, so names stay aligned.
            pen += 59.5f;
        }
        if (line.kind != ChatLineKind::System) {
            std::string name(chat_display_name(line, layout.condense_names));
            name += layout.experimental_window ? ": " : ":";
            draw_chat_text(skins, layers, pen, 0.0f, name, chat_window_text_word(colour, alpha), layout,
                           CHAT_WINDOW_LAYER);
            pen += 7.0f * static_cast<float>(name.size());
        }
    }
    const std::string_view text = std::string_view(line.text).substr(row.row.start, row.row.end - row.row.start);
    draw_chat_text(skins, layers, pen, 0.0f, text, chat_window_text_word(colour, alpha), layout, CHAT_WINDOW_LAYER);
    place_chat_text_since(layers, mark, x, y, s, clip);
}

// The view's rows counted line by line in one pass, so that the rows on screen are found without a second.
struct ChatWindowRows {
    std::vector<std::pair<std::size_t, std::uint64_t>> lines;  // each shown line and its row count
    std::uint64_t total = 0;
};

// Counts with log.wrap_layout rather than the active layout, as chat_window_visible_rows does when
// it wraps. If the two differed, row numbers would no longer point at the rows drawn.
ChatWindowRows chat_window_rows(const ChatLog& log) {
    ChatWindowRows rows;
    const ChatWrapMetrics metrics = chat_wrap_metrics(log.wrap_layout);
    rows.lines.reserve(log.lines.size());
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        const ChatLine& line = log.lines[i];
        // Skipped lines leave gaps in the indices, which is why each count is stored beside its
        // line index.
        if (!chat_line_shown(log, line)) continue;
        const std::uint64_t n = chat_line_row_count(line, metrics);
        rows.lines.emplace_back(i, n);
        rows.total += n;
    }
    return rows;
}

// The rows from `first` on, at most `count` of them.
std::vector<VisibleChatRow> chat_window_visible_rows(const ChatLog& log, const ChatWindowRows& rows,
                                                     std::uint64_t first, std::uint64_t count) {
    std::vector<VisibleChatRow> out;
    // With row counts 2, 3 and 1, first = 3 and count = 2, the first line is passed and leaves
    // skip = 1, the second line gives its rows 1 and 2, and the third is not reached. Only lines
    // that supply rows are wrapped.
    std::uint64_t skip = first;
    for (const auto& [index, n] : rows.lines) {
        if (out.size() == count) break;
        if (skip >= n) {
            skip -= n;
            continue;
        }
        const std::vector<ChatRow> wrapped = wrap_chat_line(log.lines[index], log.wrap_layout);
        for (std::size_t r = static_cast<std::size_t>(skip); r < wrapped.size() && out.size() < count; ++r)
            out.push_back(VisibleChatRow{index, wrapped[r]});
        // Only the first line reached can start part-way; the ones after it begin at their row 0.
        skip = 0;
    }
    return out;
}

}  // namespace

// Area has no colour of its own and shares the general one, while Tell uses a constant that the
// layout cannot change.
Rgb8 chat_window_channel_colour(const ChatLogLayout& layout, ChatChannel channel) {
    switch (channel) {
        case ChatChannel::Party: return layout.party_color;
        case ChatChannel::World: return layout.world_color;
        case ChatChannel::Tell: return CHAT_WINDOW_TELL_COLOUR;
        case ChatChannel::Area: break;
    }
    return layout.general_color;
}

// Brings 0 to 255 down to 0 to 128, rounded to nearest: 255 gives 32767 / 255 = 128 and 115 gives
// 14847 / 255 = 58. Alpha is passed through, so callers supply it in the final scale.
std::uint32_t chat_window_text_word(Rgb8 c, std::uint8_t alpha) {
    const auto gs = [](std::uint8_t v) { return static_cast<std::uint8_t>((std::uint32_t{v} * 128 + 127) / 255); };
    return std::uint32_t{gs(c.r)} | std::uint32_t{gs(c.g)} << 8 | std::uint32_t{gs(c.b)} << 16 |
           std::uint32_t{alpha} << 24;
}

// A sprite is given by two opposite corners, and both carry the same colour.
void push_chat_rect(desktop::Layers& layers, float x0, float y0, float x1, float y1, std::uint32_t colour) {
    draw::Prim prim = chat_window_flat_prim(draw::PrimKind::Sprites);
    const auto rgba = chat_window_rgba(colour);
    prim.vertices = {draw::Vertex{.x = x0, .y = y0, .rgba = rgba}, draw::Vertex{.x = x1, .y = y1, .rgba = rgba}};
    desktop::push_layer_group(layers, CHAT_WINDOW_LAYER, draw::Cmd{std::move(prim)});
}

void draw_chat_label(const WindowSkins& skins, desktop::Layers& layers, std::string_view text, float x, float y,
                     float size, std::uint32_t colour, const ChatLogLayout& layout, const ChatClip& clip) {
    // Returns when the clip covers no pixel. Otherwise a clip from 0 to 0 would give the edges 0
    // and -1, the -1 would be clamped to 0, and a strip one pixel wide would show.
    if (std::floor(clip.x0) > std::ceil(clip.x1) - 1.0f || std::floor(clip.y0) > std::ceil(clip.y1) - 1.0f) return;
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    draw_chat_text(skins, layers, 0.0f, 0.0f, text, colour, layout, CHAT_WINDOW_LAYER);
    place_chat_text_since(layers, mark, x, y, size, clip);
}

// Acts on what has been pushed since the mark, so it must follow the last push of the batch and
// run once, as a second call would multiply the factor again.
void scale_prims_about(desktop::Layers& layers, const desktop::LayerMark& mark, float origin_x, float origin_y,
                       float factor) {
    for_each_chat_prim_since(layers, mark, [&](draw::Prim& prim) {
        for (draw::Vertex& v : prim.vertices) {
            v.x = origin_x + (v.x - origin_x) * factor;
            v.y = origin_y + (v.y - origin_y) * factor;
        }
        // A full-frame clip limits nothing, and scaling it would turn it into an ordinary clip
        // that could cut the window off.
        if (prim.state.scissor == CHAT_WINDOW_FULL_CLIP) return;
        const std::uint64_t c = prim.state.scissor;
        const double ox = origin_x;
        const double oy = origin_y;
        const double f = factor;
        // The far edges are inclusive, so 1 is added before scaling and taken off afterwards.
        // About 0 with factor 2, edges 10 and 19 become 20 and 39, twenty pixels for ten; without
        // the step the far edge would be 38. Floor and ceil round outwards so that no part of a
        // pixel is lost.
        prim.state.scissor = chat_window_scissor(
            std::floor(ox + (chat_window_scissor_edge(c, 0) - ox) * f),
            std::floor(oy + (chat_window_scissor_edge(c, 32) - oy) * f),
            std::ceil(ox + (chat_window_scissor_edge(c, 16) + 1.0 - ox) * f) - 1.0,
            std::ceil(oy + (chat_window_scissor_edge(c, 48) + 1.0 - oy) * f) - 1.0);
    });
}

void place_chat_text_since(desktop::Layers& layers, const desktop::LayerMark& mark, float x, float y, float size,
                           const ChatClip& clip) {
    // Turns the clip into inclusive pixel edges, rounded outwards: 10.2 to 20.5 becomes 10 to 20.
    const double cx0 = std::floor(clip.x0);
    const double cy0 = std::floor(clip.y0);
    const double cx1 = std::ceil(clip.x1) - 1.0;
    const double cy1 = std::ceil(clip.y1) - 1.0;
    for_each_chat_prim_since(layers, mark, [&](draw::Prim& prim) {
        // Flat shapes are already in window coordinates, so only textured primitives are moved and
        // clipped.
        if (!prim.state.texture) return;
        for (draw::Vertex& v : prim.vertices) {
            v.x = v.x * size + x;
            v.y = v.y * size + y;
        }
        const std::uint64_t own = prim.state.scissor;
        if (own == CHAT_WINDOW_FULL_CLIP) {
            prim.state.scissor = chat_window_scissor(cx0, cy0, cx1, cy1);
            return;
        }
        // A primitive that brings its own clip keeps the overlap of both, so placing it never
        // widens what it may show.
        prim.state.scissor = chat_window_scissor(std::max(cx0, chat_window_scissor_edge(own, 0)),
                                                 std::max(cy0, chat_window_scissor_edge(own, 32)),
                                                 std::min(cx1, chat_window_scissor_edge(own, 16)),
                                                 std::min(cy1, chat_window_scissor_edge(own, 48)));
    });
}

// The border has left, top and right sides but no bottom, so the tab opens into the body below.
// The sides start one unit down because the top strip already covers the corners, and translucent
// colours would add up there.
void draw_chat_tab_frame(desktop::Layers& layers, float x0, float y0, float x1, float y1, bool selected,
                         bool gradient, std::uint8_t alpha) {
    const std::uint32_t border = chat_window_word(selected ? ChatGs{14, 43, 58} : ChatGs{8, 28, 40}, alpha);
    push_chat_rect(layers, x0, y0 + 1.0f, x0 + 1.0f, y1, border);
    push_chat_rect(layers, x0, y0, x1, y0 + 1.0f, border);
    push_chat_rect(layers, x1 - 1.0f, y0 + 1.0f, x1, y1, border);
    if (selected && gradient) {
        // The height is held at 1 or more for very low tabs. For a tab from 0 to 16, h is 15 and
        // the inner stops fall at 3.7 and 8.2.
        const float h = std::max(y1 - y0 - 1.0f, 1.0f);
        const float top = y0 + 1.0f;
        const std::array<GradientStop, 2> inner{chat_window_stop(top + 0.18f * h, {26, 109, 145}),
                                                chat_window_stop(top + 0.48f * h, {10, 60, 83})};
        chat_window_ramp(layers, tab_gradient_vertices(x0 + 1.0f, x1 - 1.0f, chat_window_stop(top, {10, 34, 55}),
                                                       inner, chat_window_stop(y1, {8, 34, 56}), alpha));
        return;
    }
    push_chat_rect(layers, x0 + 1.0f, y0 + 1.0f, x1 - 1.0f, y1,
                   chat_window_word(selected ? ChatGs{12, 44, 68} : ChatGs{5, 22, 36}, alpha));
}

// Fills the body in one flat colour, or with a gradient that is brightest near the top edge and
// just above the input row. `input_top` equals `bottom` while the input row is closed.
void draw_chat_body_fill(desktop::Layers& layers, float x0, float top, float x1, float bottom, float input_top,
                         std::uint8_t alpha, bool gradient) {
    if (!gradient) {
        push_chat_rect(layers, x0, top, x1, bottom, chat_window_word({12, 44, 68}, alpha));
        return;
    }
    const float band = input_top - top;
    // Each glow takes at most 0.4 of the band, so the two cannot meet in a low window. A band of
    // 20 gives e = 8, with the plain middle running from 8 to 12; from a band of 30 on, e stays at
    // 12.
    const float e = std::min(0.4f * band, 12.0f);
    std::vector<GradientStop> stops{chat_window_stop(top + 0.125f * e, {26, 109, 145}),
                                    chat_window_stop(top + 0.42f * e, {10, 60, 83}),
                                    chat_window_stop(top + e, {8, 34, 56}),
                                    chat_window_stop(input_top - e, {8, 34, 56}),
                                    chat_window_stop(input_top - 0.42f * e, {10, 60, 83}),
                                    chat_window_stop(input_top - 0.125f * e, {26, 109, 145})};
    // Closes the gradient at the input row. When that row is open the same stop becomes an inner
    // one, and a smaller pair of glows follows, each at most 3 units high.
    GradientStop tail = chat_window_stop(input_top, {9, 33, 54});
    if (bottom > input_top) {
        const float g = std::min(0.4f * (bottom - input_top), 3.0f);
        stops.push_back(tail);
        stops.push_back(chat_window_stop(input_top + 0.5f * g, {13, 58, 76}));
        stops.push_back(chat_window_stop(input_top + g, {8, 34, 53}));
        stops.push_back(chat_window_stop(bottom - g, {8, 34, 53}));
        stops.push_back(chat_window_stop(bottom - 0.5f * g, {13, 58, 76}));
        tail = chat_window_stop(bottom, {9, 33, 54});
    }
    chat_window_ramp(layers,
                     box_gradient_vertices(x0, x1, chat_window_stop(top, {9, 33, 54}), stops, tail, alpha));
}

void draw_chat_log(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers,
                   std::optional<std::array<float, 4>> party_panels) {
    ChatLog& log = ui.chat_log;
    const ChatLogLayout& layout = log.layout;
    // Cleared ahead of the early return below, so a hidden window leaves no clickable regions
    // behind.
    log.buttons.clear();
    const double now = chat_clock(log).monotonic_seconds();

    const bool pointer = log.pointer_present != 0;
    // Reads the rect left by the previous draw, because the new one is not known until the layout
    // is worked out.
    const bool hovering = chat_window_in_grip(log.window_rect, pointer, log.pointer_x, log.pointer_y);
    // Without a recorded activity the window never counts as idle. An open input line, focus, a
    // drag or the pointer on the grip each hold it visible.
    const bool idle_out = !ui.chat.line && layout.auto_hide && !log.focus && log.dragging == 0 &&
                          !log.scale_drag && !hovering && log.last_activity &&
                          std::floor(now - *log.last_activity) >= static_cast<double>(layout.auto_hide_seconds);
    // The first draw has nothing to measure from and leaves the fade where it is.
    const double dt = log.previous_draw ? now - *log.previous_draw : 0.0;
    log.previous_draw = now;
    // Fading out takes 1.5 seconds and fading in a quarter of a second, whatever the frame rate.
    log.fade = idle_out ? std::max(0.0f, log.fade - static_cast<float>(dt / 1.5))
                        : std::min(1.0f, log.fade + static_cast<float>(4.0 * dt));

    // The fade has been advanced by now, so it keeps time even while another condition hides the
    // window. Dropping the rect means that hovering cannot bring back a window that has faded out.
    if (!layout.enabled || log.fade <= 0.0f || !ui.local_identity || (layout.hide_in_menus && any_window_open(ui))) {
        log.window_rect.valid = false;
        return;
    }
    const float fade = log.fade;
    const std::uint8_t a = chat_window_alpha(fade * 128.0);
    // Marks everything this draw adds, the grip included; the later mark m2 leaves the grip out.
    const desktop::LayerMark m1 = desktop::layer_marks(layers);

    // The lowest bottom edge for the default position. A player status scale of 1 gives 448 - 132
    // - 1.5 = 314.5, and party panels starting at 300 lower it to 298.5.
    float limit = 448.0f - 132.0f * ui.hud_scales.player_status - 1.5f;
    if (party_panels) limit = std::min(limit, (*party_panels)[1] - 1.5f);

    const bool experimental = layout.experimental_window;
    // The experimental window has an input row even without direct input; any other layout leaves
    // the target at 0 and the row closed.
    const bool has_row = layout.direct_input || layout.experimental_window;
    const float target = has_row && (layout.always_show_input || ui.chat.line) ? 1.0f : 0.0f;
    float f = chat_window_ease(log.input_animation, target, now, CHAT_WINDOW_INPUT_SECONDS,
                               [](double t) { return t * t * (3.0 - 2.0 * t); });
    // Holds the row at the opening it had when the drag began, so the window's height changes
    // through the scale alone.
    if (log.scale_drag) f = log.scale_drag->input_factor;

    const ChatLogGeometry geo = chat_log_geometry(layout);
    const float scale = layout.scale;
    const float s = static_cast<float>(layout.font_size) / 16.0f;
    const float inset = experimental ? 4.0f : 1.5f;
    // At zero opacity the tabs are not drawn, so they take no height either.
    const float tab_bar = layout.opacity > 0.0f ? geo.row_height + geo.margin : 0.0f;
    const float tab_width = 49.0f * s + (experimental ? 8.0f : 10.0f);
    float x = layout.position == ChatPosition::Custom ? layout.x : 1.5f;
    // The default position is worked out from the bottom: the scaled box has to end at the limit.
    float y = layout.position == ChatPosition::Custom ? layout.y : limit - scale * geo.box_height;
    clamp_chat_log_position(layout, x, y);
    const float X = convert_chat_log_x(layout, x, ui.wide_marker != 0, false);

    // The input row grows upwards while the bottom edge stays put. With y = 100, a box height of
    // 120 and U = 10, the top is 90, the input row starts at 210 and the bottom is 220. History
    // keeps its height, as its top and bottom edges rise together.
    const float U = geo.input_height * f;
    const float T0 = y - U;
    const float Ti = y + geo.box_height - U;
    const float Yb = y + geo.box_height;
    const float Tb = T0 + tab_bar;
    const float Xr = X + geo.box_width;
    // Stored in scaled units, unlike the coordinates above, which stay unscaled until the end of
    // the draw. Its y0 is T0 scaled about y, just as the primitives will be.
    log.window_rect = {.valid = true, .x0 = X, .y0 = y - U * scale, .x1 = X + geo.box_width * scale,
                       .y1 = y + geo.box_height * scale};
    log.input_offset = U * scale;

    if (field_ui_idle(ui) && ui.menu_open_request == 0 &&
        (chat_window_in_grip(log.window_rect, pointer, log.pointer_x, log.pointer_y) || log.scale_drag)) {
        // Rounded to whole units so that the one-unit strokes of the corner mark stay even.
        const float rx = std::round(log.window_rect.x1);
        const float ry = std::round(log.window_rect.y1);
        const std::uint32_t grip = chat_window_word(log.scale_drag ? CHAT_GRIP_DRAGGED : CHAT_GRIP, a);
        push_chat_rect(layers, rx - 4.0f, ry - 1.0f, rx, ry, grip);
        push_chat_rect(layers, rx - 1.0f, ry - 4.0f, rx, ry - 1.0f, grip);
    }
    // Taken after the grip, which is already placed from the scaled rect and would otherwise be
    // scaled twice.
    const desktop::LayerMark m2 = desktop::layer_marks(layers);

    if (U > 0.0f) {
        // Both values follow the opening of the row. `ai` serves text that stays readable at low
        // window opacity, while `aio` also takes the opacity into account.
        const std::uint8_t ai = chat_window_alpha(fade * f * 128.0);
        const std::uint8_t aio = chat_window_alpha(fade * f * layout.opacity * 128.0);
        const float S = X + 49.0f * s + 2.0f * inset;
        const bool tell = log.tell_query || log.channel.channel == ChatChannel::Tell;
        const Rgb8 input_colour = tell ? CHAT_WINDOW_TELL_COLOUR : chat_window_channel_colour(layout, log.channel.channel);
        const std::string_view label = log.tell_query ? std::string_view("Tell") : chat_channel_label(log.channel.channel);
        // Centres the label in the box from X to S: at s = 1 a label of four characters is 28
        // wide, and half of what remains goes on its left. The offset then corrects for the font.
        const float label_x = X + (S - X - 7.0f * s * static_cast<float>(label.size())) / 2.0f +
                              chat_text_center_offset(label, layout.font) * s;
        const std::uint32_t label_colour = experimental ? chat_window_text_word(input_colour, ai)
                                                        : chat_window_text_word({240, 240, 240}, aio);
        // Text is pushed before the shape it stands on, here and in the rest of the draw, with the
        // window fill last. Keep to this order when adding a piece.
        draw_chat_label(skins, layers, label, label_x, Ti + inset, s, label_colour, layout,
                        {X + inset, Ti + inset, S - inset, Yb - inset});
        if (experimental) {
            push_chat_rect(layers, S - 1.0f, Ti, S, Yb, chat_window_word(CHAT_SEPARATOR, aio));
            // Kind 4 lies just past the channel values 0 to 3, which the channel menu's entries
            // use as their kinds.
            chat_window_button(log, X, Ti, S, Yb, 4);
            if (!ui.chat.line && !ui.chat.cancelled_line)
                draw_chat_label(skins, layers, "Press Enter to chat", S + 4.0f, Ti + inset, s,
                                chat_window_word(CHAT_HINT, ai), layout, {S + 4.0f, Ti + inset, Xr - 4.0f, Yb - inset});
        } else {
            // Strokes shrink to half the row's height while it opens, so top and bottom do not
            // overlap. Light and dark change places while the channel menu is open, which makes
            // the box look pressed.
            const float t = std::min((Yb - Ti) / 2.0f, 1.0f);
            const bool swap = log.channel_menu_open;
            const std::uint32_t light = chat_window_word(swap ? CHAT_BEVEL_DARK : CHAT_BEVEL_LIGHT, aio);
            const std::uint32_t dark = chat_window_word(swap ? CHAT_BEVEL_LIGHT : CHAT_BEVEL_DARK, aio);
            push_chat_rect(layers, X, Ti, S, Ti + t, light);
            push_chat_rect(layers, X, Ti + t, X + t, Yb - t, light);
            push_chat_rect(layers, X, Yb - t, S, Yb, dark);
            push_chat_rect(layers, S - t, Ti + t, S, Yb - t, dark);
            chat_window_button(log, X, Ti, S, Yb, 4);
        }

        const float V = S + inset;
        const float Q = Xr - inset;
        const std::string addressee = chat_input_prefix(log, layout.condense_names);
        const std::uint32_t input_word = chat_window_text_word(input_colour, ai);
        float start = V;
        std::string typed;
        // While a recipient is being searched for, the prefix itself is the text being edited, so
        // it takes the whole field.
        if (log.tell_query) {
            typed = addressee;
        } else {
            // The prefix may take up to half of the field; a longer one is clipped at the middle
            // so that typing still has room.
            if (!addressee.empty()) {
                const float edge =
                    std::min((V + Q) / 2.0f, V + 7.0f * s * static_cast<float>(addressee.size()) + inset);
                draw_chat_label(skins, layers, addressee, V, Ti + inset, s, input_word, layout,
                                {V, Ti + inset, edge, Yb - inset});
                start = edge;
            }
            typed = ui.chat.line ? *ui.chat.line : ui.chat.cancelled_line.value_or(std::string());
        }
        const float w = 7.0f * s * static_cast<float>(typed.size());
        // Shifts long text left so that its end and the caret stay in view. At s = 1, 20
        // characters are 140 wide; in a field of 100 the shift is 140 + 2.875 + 1 - 100 = 43.875.
        // Text that fits is not shifted.
        const float o = std::max(0.0f, w + 2.875f * s + 1.0f - (Q - start));
        const std::uint8_t typed_alpha = chat_window_alpha(ai * static_cast<double>(ui.chat.entry_fade) / 128.0);
        draw_chat_label(skins, layers, typed, start - o, Ti + inset, s, chat_window_text_word(input_colour, typed_alpha),
                        layout, {start, Ti + inset, Q, Yb - inset});
        if (ui.chat.line && ui.chat.caret_blink >= 30)
            push_chat_rect(layers, start - o + w, Ti + inset, start - o + w + 1.0f, Yb - inset, input_word);

        std::vector<ChatMenuEntry> entries;
        // Turned off for the "no match" entry, which is drawn like the others but must not become
        // clickable.
        bool real = true;
        float right = S;
        if (log.tell_query) {
            right = Xr;
            const auto candidates = find_tell_candidates(log, ui.member_addresses);
            // Integer division finds the first index of the current page of five. Index 7 gives 5,
            // so the entry with i = 2 is highlighted.
            const std::uint64_t first = log.candidate_index / 5 * 5;
            const auto page = collect_completion_rows(candidates, log.candidate_index);
            for (std::size_t i = 0; i < page.size(); ++i) {
                entries.push_back({tell_candidate_label(*page[i], ui.member_addresses),
                                   {static_cast<ChatChannel>(CHAT_ENTRY_TELL_CANDIDATE), page[i]->player_id},
                                   first + i == log.candidate_index});
            }
            if (entries.empty()) {
                entries.push_back({"No matching member address", {}, false});
                real = false;
            }
        } else if (log.channel_menu_open) {
            for (const ChatPickerRow& row : collect_channel_picker_rows(log))
                entries.push_back({std::string(row.label), row.target, row.selected});
        }
        // Entries stack upwards from the input row. With four entries of height 16 and Ti = 200
        // the tops are 136, 152, 168 and 184, and the last one ends at 200. No top goes above 0.
        const float entry_height = geo.margin + geo.row_height;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ChatMenuEntry& e = entries[i];
            const float top = std::max(0.0f, Ti - static_cast<float>(entries.size() - i) * entry_height);
            const float bottom = top + entry_height;
            draw_chat_label(skins, layers, e.label, X + inset, top + inset, s,
                            chat_window_text_word(e.highlighted ? Rgb8{255, 235, 100} : Rgb8{255, 255, 255}, ai),
                            layout, {X, top, right, bottom});
            push_chat_rect(layers, X, top, right, bottom,
                           chat_window_word(e.highlighted ? CHAT_POPUP_HIGHLIGHTED : CHAT_POPUP_NORMAL, 128));
            // The entry's channel becomes the button's kind and the player id its payload, so a
            // click can be resolved without the list.
            if (real)
                chat_window_button(log, X, top, right, bottom, static_cast<std::uint8_t>(e.target.channel),
                                   e.target.player_id);
        }
    }

    const std::uint8_t ab = chat_window_alpha(fade * layout.opacity * 128.0);
    if (layout.opacity > 0.0f) {
        if (experimental)
            for (int i = 0; i < 3; ++i)
                push_chat_rect(layers, Xr - 9.0f, T0 + 5.0f + 2.5f * static_cast<float>(i), Xr - 4.0f,
                               T0 + 6.0f + 2.5f * static_cast<float>(i), chat_window_word(CHAT_TAB_GRIP, ab));
        constexpr std::array<ChatTab, 5> all_tabs{ChatTab::All, ChatTab::Area, ChatTab::Party, ChatTab::World,
                                                  ChatTab::System};
        // Tabs are placed by their index in the filtered list, so a disabled one leaves no gap.
        const std::vector<ChatTab> tabs = collect_enabled_channels(layout, all_tabs);
        for (std::size_t k = 0; k < tabs.size(); ++k) {
            const float x0 = X + static_cast<float>(k) * tab_width;
            const float x1 = x0 + tab_width;
            const std::string_view label = chat_tab_label(tabs[k]);
            const bool current = tabs[k] == log.tab;
            // The experimental window keeps its tab labels at full strength; the other style dims
            // them with the window's opacity.
            const std::uint8_t label_alpha = experimental ? a : chat_window_alpha(layout.opacity * a);
            draw_chat_label(skins, layers, label,
                            x0 + (tab_width - 7.0f * s * static_cast<float>(label.size())) / 2.0f +
                                chat_text_center_offset(label, layout.font) * s,
                            T0 + inset, s, chat_window_word(current ? CHAT_TAB_CURRENT : CHAT_TAB_OTHER, label_alpha),
                            layout, {x0 + inset, T0 + inset, x1 - inset, Tb - inset});
            if (!experimental) {
                draw_chat_tab_frame(layers, x0, T0, x1, Tb, current, layout.gradient_window, ab);
            } else if (current) {
                push_chat_rect(layers, x0 + 3.0f, T0 + 1.0f, x1 - 3.0f, T0 + 2.0f, chat_window_word(CHAT_TAB_HIGHLIGHT, ab));
                push_chat_rect(layers, x0 + 1.0f, T0 + 2.0f, x1 - 1.0f, Tb, chat_window_word(CHAT_TAB_BODY, ab));
            }
        }
    }

    // Eases out over 0.16 seconds, fast at first: halfway through it has covered 1 - 0.125 = 0.875
    // of the way.
    const float displayed = chat_window_ease(log.scroll_animation, log.scroll, now, CHAT_WINDOW_SCROLL_SECONDS,
                                             [](double t) { return 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t); });
    const ChatWindowRows counted = chat_window_rows(log);
    const auto rows = static_cast<double>(counted.total);
    const auto page_rows = static_cast<double>(log.page_rows);
    // Limits the scroll for this draw only and leaves log.scroll as it is. This matters when a
    // change of tab or filter leaves fewer rows than the stored scroll expects.
    const double most = std::max(0.0, rows - page_rows);
    const double shown = std::min(std::max(0.0, static_cast<double>(displayed)), most);
    // A fractional row number. With 50 rows, a page of 9 and 2.5 rows scrolled, top is 38.5, so
    // rows 38 to 47 are drawn: ten rows, the outer two cut in half by the history clip.
    const double top = rows - page_rows - shown;
    const double first = std::max(0.0, std::floor(top));
    const double count = std::max(0.0, std::ceil(top + page_rows)) - first;
    const ChatClip history{X + inset, Tb + inset, Xr - inset, Ti - inset};
    if (count > 0.0) {
        const auto visible = chat_window_visible_rows(log, counted, static_cast<std::uint64_t>(first),
                                                      static_cast<std::uint64_t>(count));
        for (std::size_t j = 0; j < visible.size(); ++j) {
            // The first row may start above the area, at -0.5 of a row in the case above. With 3
            // rows on a page of 9, top is -6, so the first row lands six rows down and the lines
            // rest on the bottom.
            const float row_y = Tb + inset + static_cast<float>((first + static_cast<double>(j) - top)) * geo.row_pitch;
            chat_window_history_row(skins, layers, log, visible[j], X + inset, row_y, s, a, history);
        }
    }

    if (layout.opacity > 0.0f && (shown > 0.0 || log.focus)) {
        // The 10-unit thumb is at the bottom when nothing is scrolled and at the top when scrolled
        // all the way. The divisor is at least 1, since with no more rows than a page the
        // difference is zero or negative.
        const float ty = Tb + inset + (geo.box_height - tab_bar - 10.0f - 2.0f * inset) *
                                          static_cast<float>(1.0 - shown / std::max(rows - page_rows, 1.0));
        push_chat_rect(layers, Xr - 1.0f, ty, Xr, ty + 10.0f, chat_window_word(CHAT_THUMB, chat_window_alpha(fade * 96.0)));
    }

    ChatGs k = CHAT_FRAME_EXPERIMENTAL;
    std::uint8_t ak = ab;
    if (!experimental) {
        if (layout.opacity <= 0.0f) {
            ak = 0;
        } else if (log.focus) {
            // The focus frame takes its strength from the fade alone, so it stands out even when
            // the window is nearly clear.
            k = CHAT_FRAME_FOCUS;
            ak = chat_window_alpha(fade * 110.0 * (layout.gradient_window ? 0.65 : 1.0));
        } else if (layout.gradient_window) {
            k = CHAT_FRAME_GRADIENT;
            ak = chat_window_alpha(ab * 0.45);
        } else {
            k = CHAT_FRAME_PLAIN;
        }
    }
    const std::uint32_t frame = chat_window_word(k, ak);
    if (layout.opacity <= 0.0f) push_chat_rect(layers, X, T0, Xr, T0 + 1.0f, frame);
    const std::uint8_t an = chat_window_alpha(ab * 0.9);
    // Waits until the row is a full unit high, then strengthens with `f` so the line does not
    // appear at once.
    if (U >= 1.0f)
        push_chat_rect(layers, X, Ti - 1.0f, Xr, Ti, chat_window_word(CHAT_SEPARATOR, chat_window_alpha(an * f)));
    // While the input row shows, the bottom line matches the separator above it; otherwise it
    // belongs to the frame.
    push_chat_rect(layers, X, Yb - 1.0f, Xr, Yb, U > 0.0f ? chat_window_word(CHAT_SEPARATOR, an) : frame);
    if (experimental) {
        push_chat_rect(layers, X, Tb, X + 1.0f, Yb, frame);
        push_chat_rect(layers, Xr - 1.0f, T0, Xr, Yb, frame);
        push_chat_rect(layers, X, T0, Xr, T0 + 1.0f, frame);
        if (U > 0.0f) push_chat_rect(layers, X + 1.0f, Ti, Xr - 1.0f, Yb - 1.0f, chat_window_word(CHAT_INPUT_FILL, ab));
        // The full-size fill goes last, behind the frame and the input row's own fill.
        push_chat_rect(layers, X, T0, Xr, Yb, chat_window_word(CHAT_WINDOW_FILL, ab));
    } else {
        draw_chat_body_fill(layers, X, Tb, Xr, Yb, Ti, ab, layout.gradient_window);
    }

    if (scale != 1.0f) {
        // Must follow the last push. The buttons get the same origin and factor as the primitives,
        // or clicks would miss what is drawn.
        scale_prims_about(layers, m2, X, y, scale);
        for (ChatButton& b : log.buttons) {
            b.x0 = X + (b.x0 - X) * scale;
            b.y0 = y + (b.y0 - y) * scale;
            b.x1 = X + (b.x1 - X) * scale;
            b.y1 = y + (b.y1 - y) * scale;
        }
    }
    // Starts from m1 so that the grip gets the same left-hand scaling class as the window it
    // belongs to.
    desktop::set_scale_class_since(layers, m1, draw::ScaleClass::Left);
    desktop::flag_prims_since(layers, m1);
}

}  // namespace ostwend::fieldui
