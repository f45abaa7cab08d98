/*
 * Animates a text window, reads the player's answer to it and turns it into draw commands. The
 * openers and text setters fill a MessageWindow, which carries the state from step to step.
 * message_window_input changes it for confirmation and cursor, step_message_window for fades,
 * typewriter and marker. Both work through `response`: a confirm press counts as an answer only
 * once it is non-zero, and the step picks the marker or the highlighted row by it. The step
 * returns pieces closed by an EndPiece, which render_message_window draws without touching the
 * window.
 */
#include "desktop/message.hpp"

#include <algorithm>
#include <bit>

#include "data/core/invariant.hpp"
#include "data/view/gs_draw_items.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/sprite.hpp"
#include "desktop/sprite_prims.hpp"

namespace ostwend::desktop {
namespace {

using data::native_i32_to_f32;
using data::native_plus;

constexpr std::int16_t MESSAGE_LAYER = 242;
constexpr std::uint32_t MESSAGE_BATCH_SPRITES = 64;
constexpr std::uint64_t MESSAGE_SHEET_ROWS = 128;
// A panel line of this many half-width units or more is stored as missing, so 72 units is the
// longest that shows.
constexpr std::uint32_t MESSAGE_PANEL_MAX_UNITS = 73;
constexpr NativeFloat MESSAGE_SIX_SEVENTHS{0x3F5B6DB7u};  // the single nearest to 6/7

constexpr NativeFloat message_float(std::int32_t n) { return native_i32_to_f32(n); }

// Any state outside these three counts as hidden, so its pieces are not built.
bool message_visible(std::uint16_t state) {
    return state == WINDOW_FADING_IN || state == WINDOW_SHOWN || state == WINDOW_FADING_OUT;
}

std::int16_t message_sat16(std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Stores a line and its measure; returns whether it is present.
void message_store_line(MessageWindow& w, std::size_t i, const std::optional<std::vector<std::uint8_t>>& line,
                        const NameSubstitution& names) {
    if (!line) {
        // A missing line gets width 0, which the text pass skips and the typewriter passes in one
        // step.
        w.widths[i] = 0;
        w.lines[i].reset();
        return;
    }
    const std::uint64_t units = half_width_measure(*line, &names);
    // A measure too large for 32 signed bits is kept as -1. That is non-zero, so the line is still
    // drawn, and the typewriter's minimum turns it into -1, the mark of a line shown whole.
    w.widths[i] = units >= 0x7FFFFFFFu ? std::int16_t{-1} : static_cast<std::int16_t>(units);
    w.lines[i] = *line;
}

// Maps the low byte of the style to what the window waits with: 1 and 2 give the pulsing marker, 4
// the highlighted row of a two-row choice.
void message_set_response_from_style(MessageWindow& w) {
    switch (w.style & 0xFFu) {
        case 0: w.response = 2; break;
        case 1:
        case 2: w.response = 1; break;
        case 3: w.response = 4; break;
        default: break;  // keeps the response it has
    }
}

// The text always starts to fade out, but the frame only when it is up. The close request is reset
// together with the frame.
void message_start_closing(MessageWindow& w) {
    w.text_state = WINDOW_FADING_OUT;
    if (w.frame_state == WINDOW_FADING_IN || w.frame_state == WINDOW_SHOWN) {
        w.frame_state = WINDOW_FADING_OUT;
        w.close_request = CLOSE_IDLE;
    }
}

// Fading in by 24 up to 128, out by 28 down to 0.
void message_fade(std::uint16_t& state, std::int16_t& alpha) {
    // Opened at -24, alpha runs 0, 24, 48, 72, 96, 120 and then 144, which becomes 128 and shown
    // on the seventh step; opened at 0 it takes six. Fading out from 128 gives 100, 72, 44, 16 and
    // then -12, held at 0 and hidden on the fifth.
    if (state == WINDOW_FADING_IN) {
        alpha = message_sat16(alpha + 24);
        if (alpha > 127) {
            alpha = 128;
            state = WINDOW_SHOWN;
        }
    } else if (state == WINDOW_FADING_OUT) {
        alpha = message_sat16(alpha - 28);
        if (alpha <= 0) {
            alpha = 0;
            state = WINDOW_HIDDEN;
        }
    }
}

// Adds one horizontal strip as left edge, middle and right edge, with `cells` in that order. The
// widths 14 + 406 + 14 make 434, so a window at x 39 is centred on 256.
void message_row(std::vector<WindowPiece>& out, const MessageWindow& w, NativeFloat y, NativeFloat height,
                 const WindowAtlasBlock& block, std::array<std::uint8_t, 3> cells, std::uint8_t alpha) {
    const std::array<std::pair<std::int32_t, std::int32_t>, 3> spans{{{0, 14}, {14, 406}, {420, 14}}};
    for (std::size_t k = 0; k < 3; ++k)
        out.emplace_back(CellPiece{.x = native_plus(w.x, message_float(spans[k].first)),
                                   .y = y,
                                   .width = message_float(spans[k].second),
                                   .height = height,
                                   .block = block,
                                   .cell = cells[k],
                                   .alpha = alpha});
}

// Stacks top edge, body and bottom edge downwards from `top`. Three untitled lines give 16 + 56 +
// 16 = 88 units. A title replaces the top edge, and the body then starts 20 lower.
void message_frame_pieces(std::vector<WindowPiece>& out, const MessageWindow& w, NativeFloat top, bool panel) {
    const auto alpha = static_cast<std::uint8_t>(std::clamp<std::int32_t>(w.frame_alpha, 0, 255));
    const bool titled = panel && w.lines[0].has_value();
    const NativeFloat sixteen = message_float(16);
    NativeFloat y0 = titled ? native_plus(top, message_float(20)) : top;
    if (!titled) {
        message_row(out, w, y0, sixteen, WINDOW_MAIN_BLOCK, {2, 6, 3}, alpha);
        y0 = native_plus(y0, sixteen);
    }
    // A panel has a fixed number of rows, whatever its text; a message window grows with its
    // lines.
    const std::int32_t r = panel ? w.rows : w.line_count;
    if (r > 0) {
        const NativeFloat height = message_float(titled ? 16 + 20 * r : 16 + 20 * (r - 1));
        message_row(out, w, y0, height, WINDOW_MAIN_BLOCK, {8, 1, 9}, alpha);
        y0 = native_plus(y0, height);
    }
    message_row(out, w, y0, sixteen, WINDOW_MAIN_BLOCK, {4, 7, 5}, alpha);
    // The title's two strips cover top to top + 32 and so overlap the body, which starts at top +
    // 20. They are added after it for that reason.
    if (titled) {
        message_row(out, w, top, sixteen, WINDOW_TITLE_BLOCK, {1, 2, 3}, alpha);
        message_row(out, w, native_plus(top, sixteen), sixteen, WINDOW_TITLE_BLOCK, {4, 5, 6}, alpha);
    }
}

// The panel's typewriter: one half-width unit of the current line each step.
void message_typewriter(MessageWindow& w) {
    if (w.reveal_line > 3) {
        w.reveal_line = 4;
        return;
    }
    const std::size_t i = w.reveal_line;
    // A reveal of -1 marks a line shown whole: nothing is left to type, so this step only moves on
    // to the next line.
    if (w.reveal[i] == -1) {
        ++w.reveal_line;
        w.reveal_timer = 0;
        return;
    }
    ++w.reveal_timer;
    // Holding the count to the width makes a line of 5 units take five steps, the fifth also
    // moving on. An empty line takes one.
    w.reveal[i] = std::min<std::int16_t>(static_cast<std::int16_t>(w.reveal[i] + 1), w.widths[i]);
    if (w.reveal[i] >= w.widths[i]) ++w.reveal_line;
}

void message_text_pieces(std::vector<WindowPiece>& out, MessageWindow& w, std::uint64_t colours,
                         NativeFloat panel_x_offset, bool panel) {
    // The typewriter runs only from here, so it stands still while the text is hidden. Style bit
    // 0x100 turns it off.
    if (panel && (w.style & 0x100u) == 0) message_typewriter(w);
    const std::int32_t reveal_line = static_cast<std::int16_t>(w.reveal_line) < 0 ? -1 : w.reveal_line;
    // A panel looks at the lines up to and including the one being typed, so a negative reveal
    // line gives none. The limit of 4 is the number of lines a window holds.
    const std::int32_t considered = panel ? std::min(reveal_line + 1, 4) : std::min(w.line_count, 4);
    // The colours are packed in one word: bytes 0 to 2 are the normal colour, bytes 4 to 6 the
    // highlight. Bytes 3 and 7 are not read, since alpha comes from the fade.
    const std::array<std::uint8_t, 3> normal{static_cast<std::uint8_t>(colours), static_cast<std::uint8_t>(colours >> 8),
                                             static_cast<std::uint8_t>(colours >> 16)};
    const std::array<std::uint8_t, 3> highlight{static_cast<std::uint8_t>(colours >> 32),
                                                static_cast<std::uint8_t>(colours >> 40),
                                                static_cast<std::uint8_t>(colours >> 48)};
    for (std::int32_t i = 0; i < considered; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (w.text_alpha == 0 || w.widths[k] == 0 || !w.lines[k] || (panel && w.reveal[k] == 0)) continue;
        TextPiece piece;
        piece.bytes = *w.lines[k];
        piece.alpha = static_cast<std::uint8_t>(std::clamp<std::int32_t>(w.text_alpha, 0, 255));
        if (panel) {
            piece.x = native_plus(panel_x_offset, w.x);
            piece.y = native_plus(w.y, message_float(i == 0 ? 6 : 21 * i + 14));
            piece.column_limit = w.reveal[k];
            piece.centred = 0;
        } else {
            piece.x = message_float(256);
            // Lines are placed upwards from y so that the last stays near it: with y 240 and three
            // lines they lie at 160, 181 and 202.
            piece.y = message_float(data::native_f32_to_i32(w.y) - 20 + 21 * i - 20 * w.line_count);
            piece.column_limit = -1;
            piece.centred = 1;
        }
        piece.colour = panel && w.response == 4 && i == w.cursor + 2 ? highlight : normal;
        out.emplace_back(std::move(piece));
    }
}

void message_marker(std::vector<WindowPiece>& out, MessageWindow& w, std::uint32_t fields_per_step, bool panel) {
    if (w.response == 1 || w.response == 2) {
        // The marker outlives the text while the frame is still fading; the response ends only
        // when both are hidden.
        if (w.text_state == WINDOW_HIDDEN && w.frame_state == WINDOW_HIDDEN) {
            w.response = 0;
            return;
        }
        const std::int32_t p = w.marker_alpha + w.marker_step;
        w.marker_alpha = static_cast<std::int16_t>(std::clamp(p, 0, 128));
        // A step of two fields moves the pulse twice as far, which keeps its speed per field. At
        // one field it rises by 8 in 16 steps and falls by 4 in 32.
        const std::int16_t scale = fields_per_step == 2 ? 2 : 1;
        // The direction turns on the unclamped value, so a marker reset to alpha 0 and step 0
        // starts rising after its first step.
        if (p <= 0) w.marker_step = static_cast<std::int16_t>(8 * scale);
        else if (p >= 128) w.marker_step = static_cast<std::int16_t>(-4 * scale);
        const std::int32_t a = w.marker_alpha;
        // Size and drop follow the alpha: at 64 the marker is 10 wide, starts at x 251 and sits 3
        // lower; at 128 it is 20 wide, starts at 246 and sits 6 lower.
        const std::int32_t width = a * 20 / 128;
        const NativeFloat base = panel ? native_plus(message_float(92), w.y) : data::native_minus(w.y, message_float(20));
        out.emplace_back(CellPiece{.x = data::native_minus(message_float(256), data::native_div(message_float(width), data::NATIVE_TWO)),
                                   .y = native_plus(base, message_float(a * 6 / 128)),
                                   .width = message_float(width),
                                   .height = message_float(20),
                                   .block = WINDOW_MAIN_BLOCK,
                                   .cell = 24,
                                   .alpha = static_cast<std::uint8_t>(a)});
        return;
    }
    if (w.response == 3 || w.response == 4) return;
    w.marker_alpha = 0;
    w.marker_step = 0;
}

}  // namespace

void set_message_lines(MessageWindow& window, const MessageLines& lines, const NameSubstitution& names) {
    window.style = 0;
    // Past the last line, so input treats the text as fully shown at once.
    window.reveal_line = 4;
    window.line_count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        message_store_line(window, i, lines[i], names);
        if (lines[i]) window.line_count = static_cast<std::int32_t>(i + 1);
    }
}

// When a message frame is already up it stays as it is and only the text fades in anew, so
// messages in a row do not make the frame flicker.
void open_message_window(MessageWindow& window, const MessageLines& lines, const NameSubstitution& names) {
    const bool frame_up = window.kind == WINDOW_KIND_MESSAGE &&
                          (window.frame_state == WINDOW_FADING_IN || window.frame_state == WINDOW_SHOWN);
    if (!frame_up) {
        window.kind = WINDOW_KIND_MESSAGE;
        window.frame_state = WINDOW_FADING_IN;
        window.frame_alpha = -24;
    }
    window.text_state = WINDOW_FADING_IN;
    window.text_alpha = -24;
    window.delay = 10;
    window.confirm_delay = 0;
    window.x = message_float(39);
    window.y = message_float(240);
    set_message_lines(window, lines, names);
}

// Restarts both fades from 0 whatever was showing. Position, lines and style are left to the
// caller.
void start_window_fade(MessageWindow& window, std::uint16_t kind) {
    window.text_state = WINDOW_FADING_IN;
    window.frame_state = WINDOW_FADING_IN;
    window.close_request = CLOSE_IDLE;
    window.kind = kind;
    window.text_alpha = 0;
    window.frame_alpha = 0;
    window.delay = 10;
}

// Unlike open_message_window, this fades the frame in again even when one is already up.
void open_confirm_window(MessageWindow& window, const MessageLines& lines, const NameSubstitution& names) {
    start_window_fade(window, WINDOW_KIND_MESSAGE);
    window.confirm_delay = 0;
    window.x = message_float(39);
    window.y = message_float(240);
    set_message_lines(window, lines, names);
}

void set_message_text(MessageWindow& window, std::uint32_t style, const MessageLines& lines,
                      const NameSubstitution& names) {
    window.style = style;
    window.response = 0;
    window.reveal_timer = 0;
    const bool all_at_once = (style & 0xFF00u) != 0;
    window.reveal_line = (style & 0x100u) != 0 ? 4 : (lines[0] ? 1 : 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // With any bit of the style's second byte set, every present line is marked whole. Without
        // bit 0x100 the typewriter still runs, so such lines appear one per step.
        window.reveal[i] = lines[i] && (i == 0 || all_at_once) ? std::int16_t{-1} : std::int16_t{0};
        if (lines[i] && half_width_measure(*lines[i], &names) >= MESSAGE_PANEL_MAX_UNITS)
            message_store_line(window, i, std::nullopt, names);
        else
            message_store_line(window, i, lines[i], names);
    }
}

// Returns 0 while there is no answer, 1 for a plain confirmation or a window already hidden, and
// the chosen row, 1 or 2, for style 3.
std::uint32_t message_window_input(MessageWindow& w, std::uint32_t pressed, std::uint32_t held,
                                   std::uint32_t confirm_mask, std::vector<UiSound>& sounds) {
    if (w.text_state == WINDOW_HIDDEN && w.frame_state == WINDOW_HIDDEN) return 1;
    bool ready = true;
    if (w.delay != 0) {
        const std::int32_t d = w.delay - 1;
        w.delay = static_cast<std::int16_t>(std::clamp(d, 0, 10));
        // A delay of 10 lets input through on the tenth call, not the one after.
        ready = d <= 0;
    }
    // A press sets this to 2, so the answer comes on the second call after it. Each path here
    // returns, which keeps the cursor from moving in between. The -1 left behind is non-zero too,
    // so a further call enters this branch again until an opener sets it to 0.
    if (w.confirm_delay != 0) {
        const std::int32_t c = w.confirm_delay - 1;
        w.confirm_delay = static_cast<std::int16_t>(std::min(c, 2));
        if (c > 0) return 0;
        w.confirm_delay = -1;
        w.response = 0;
        const std::uint32_t style = w.style & 0xFFu;
        if (style > 3) return 0;
        sounds.push_back({0, 18});
        if (style == 3) {
            // The row is read before the cursor is reset for the next choice.
            const std::uint32_t row = static_cast<std::uint32_t>(w.cursor) + 1;
            message_start_closing(w);
            w.cursor = 0;
            return row;
        }
        // Styles 1 and 2 report the answer but leave the window up.
        if (style == 0) message_start_closing(w);
        return 1;
    }
    if (!ready) return 0;
    if ((pressed & confirm_mask) != 0) {
        if (w.response != 0) {
            w.confirm_delay = 2;
        } else {
            // A press before the text is done only hurries it: each line now counts as whole, and
            // the typewriter passes one per step. A second press is needed to answer.
            w.reveal.fill(-1);
            message_set_response_from_style(w);
        }
        return 0;
    }
    if (w.reveal_line > 3) {
        message_set_response_from_style(w);
        if ((w.style & 0xFFu) == 3) {
            // The two rows wrap into each other.
            if ((held & 0x1000u) != 0) {
                w.cursor = static_cast<std::int16_t>((w.cursor + 1) % 2);
                sounds.push_back({0, 17});
            }
            if ((held & 0x4000u) != 0) {
                w.cursor = static_cast<std::int16_t>((w.cursor + 1) % 2);
                sounds.push_back({0, 17});
            }
        }
    }
    return 0;
}

std::vector<WindowPiece> step_message_window(MessageWindow& w, std::uint32_t fields_per_step, std::uint64_t colours,
                                             NativeFloat panel_x_offset) {
    // A requested close waits one step: the first call only notes it, the next starts the fade.
    if (w.close_request == CLOSE_REQUESTED) {
        w.close_request = CLOSE_NEXT_STEP;
    } else if (w.close_request == CLOSE_NEXT_STEP) {
        message_start_closing(w);
    }
    if (w.text_state == WINDOW_SHOWN) w.text_alpha = static_cast<std::int16_t>(std::clamp(w.text_alpha + 24, 0, 128));
    message_fade(w.frame_state, w.frame_alpha);
    message_fade(w.text_state, w.text_alpha);

    const bool panel = w.kind == WINDOW_KIND_PANEL;
    // A panel without title starts 24 lower. A message's top rises with its lines: y 240 and three
    // lines give 148, and the frame's bottom stays at 236 for one line or more.
    const NativeFloat top = panel ? (w.lines[0] ? w.y : native_plus(w.y, message_float(24)))
                                  : data::native_minus(data::native_minus(w.y, message_float(32)),
                                                       message_float(20 * w.line_count));
    std::vector<WindowPiece> out;
    // Enough for the fullest window: 12 frame cells, 4 lines, the marker and the end make 18.
    out.reserve(24);
    if (message_visible(w.frame_state)) message_frame_pieces(out, w, top, panel);
    if (message_visible(w.text_state)) message_text_pieces(out, w, colours, panel_x_offset, panel);
    message_marker(out, w, fields_per_step, panel);
    // Added even when nothing shows, because the renderer pushes its collected cells only on this
    // piece.
    out.emplace_back(EndPiece{});
    return out;
}

void render_message_window(std::span<const WindowPiece> pieces, Layers& layers, const FontBundle& font,
                           const NameSubstitution& names, const std::optional<WindowAtlas>& atlas, FontKind kind) {
    const Scissor scissor = scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, message_float(512), message_float(384),
                                             data::NATIVE_ONE, MESSAGE_SIX_SEVENTHS);
    const data::NativeMat4 view = scissor_view_matrix(scissor);
    std::vector<GsSpritePacket> batch;
    SpriteCursor cursor;
    cursor.colour = {128, 128, 128, 128};
    cursor.fade = data::NATIVE_ONE;
    cursor.enabled = true;
    // Width of one half-width unit, used for centring: at kind 0 a line of 20 units is 140 wide
    // and starts at 256 - 70 = 186.
    const auto unit = static_cast<std::uint32_t>(7 + 3 * static_cast<std::uint32_t>(kind));
    KanjiText text = new_kanji_text(MESSAGE_SHEET_ROWS);

    for (const WindowPiece& piece : pieces) {
        if (const auto* t = std::get_if<TextPiece>(&piece)) {
            // The cap keeps half the width within the signed 32-bit subtraction below.
            const std::uint64_t width = std::min<std::uint64_t>(half_width_measure(t->bytes, &names) * unit, 0x7FFFFFFFu);
            const std::int32_t start = t->centred != 0
                                           ? data::native_f32_to_i32(t->x) - static_cast<std::int32_t>(width / 2)
                                           : 0;
            text.sprite_limit = 16;
            text.blend = 0;
            text.fade = data::NATIVE_ONE;
            text.colour = {t->colour[0], t->colour[1], t->colour[2], t->alpha};
            text.kind = kind;
            text.shadow = 1;
            text.x = t->centred != 0 ? message_float(start) : t->x;
            text.y = t->y;
            push_message_text(layers, font, text, MESSAGE_LAYER, scissor, t->bytes, names,
                              static_cast<std::uint32_t>(t->column_limit));
            continue;
        }
        // Without an atlas the frame and marker are left out, but text is still drawn.
        if (!atlas) continue;
        // A height of 0 has 32 trailing zero bits, which the mask below would turn into 0, the
        // value for height 1.
        if (atlas->height == 0) data::invariant_failure("message window atlas of height 0");
        // For a power of two the trailing zeros are its logarithm: height 256 puts 8 into bits 30
        // to 33.
        const std::uint64_t texture_word = std::uint64_t{static_cast<std::uint32_t>(std::countr_zero(atlas->height)) & 0xFu} << 30;
        if (const auto* c = std::get_if<CellPiece>(&piece)) {
            cursor.x = c->x;
            cursor.y = c->y;
            cursor.cell_width = c->width;
            cursor.cell_height = c->height;
            cursor.origin_u = c->block.origin_u;
            cursor.origin_v = c->block.origin_v;
            cursor.texel_width = c->block.texel_width;
            cursor.texel_height = c->block.texel_height;
            cursor.columns = c->block.columns;
            cursor.colour[3] = c->alpha;
            const std::array<std::uint8_t, 2> cells{c->cell, 0xFF};
            if (!emit_window_sprites(batch, cursor, cells, true, view, texture_word, MESSAGE_BATCH_SPRITES, true))
                data::invariant_failure("message window cells use an authenticated nonzero atlas width");
            continue;
        }
        // The cursor's count and bound flag go through the header and back, so that the state
        // packet's changes carry over to later cells.
        data::SpriteBatchHeader header{.pending_count = static_cast<std::int32_t>(cursor.count),
                                       .pending = static_cast<std::uint8_t>(cursor.enabled ? 1 : 0),
                                       .changed = static_cast<std::uint8_t>(cursor.bound ? 1 : 0)};
        (void)data::emit_texture_state_packet(header, texture_word, 0, 0);
        cursor.count = static_cast<std::uint32_t>(header.pending_count);
        cursor.bound = header.changed != 0;
        if (!batch.empty()) {
            std::vector<draw::Cmd> cmds;
            cmds.reserve(batch.size());
            window_sprite_prims(batch, atlas->texture, scissor.gs_register, cmds);
            // The cells become one group, pushed after the text. Inside a layer the newest group
            // is drawn first, so the frame comes before groups already there.
            push_layer_group(layers, MESSAGE_LAYER, std::move(cmds));
        }
        batch.clear();
    }
}

}  // namespace ostwend::desktop
