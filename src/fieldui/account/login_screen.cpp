/*
 * Turns typed characters into a login submission and draws the account screens as draw lists.
 * Typing passes through the two push filters into a LoginForm. submit_login takes the password out
 * and sets busy, and set_status_text or mark_connected clears busy again. The three screen
 * functions start from account_layers, add text, cells and windows, and return what finish_layers
 * builds. Text is reduced to printable ASCII and laid out by laid_out_text, which also registers
 * the texture its sprites refer to. State between frames stays with the caller, in the form, the
 * skins and the message panel.
 */
#include "fieldui/account/login_screen.hpp"

#include "fieldui/cells/text_canvas.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "data/core/utf8.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "desktop/sprite_prims.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/hud/hud_drawings.hpp"

namespace ostwend::fieldui {
namespace {

using data::native_word;

constexpr std::uint32_t ACCOUNT_GREY = 0x808080;
// Colour words carry red in the low byte, then green, then blue, so 0x008080 is red 128, green
// 128, blue 0.
constexpr std::uint32_t STATUS_YELLOW = 0x008080;
constexpr std::uint32_t DIALOG_GREY = 0x606060;
// With glyphs 7 pixels apart, 25 of them span 175 pixels from x 198 to 373, inside the input box
// that ends at 390. The caret then starts at 193 + 175 = 368 and, 14 wide, ends at 382.
constexpr std::size_t VALUE_SHOWN = 25;

// Lays the text out and registers its canvas; the sprites, or none when nothing shows.
std::vector<desktop::GsSprite> laid_out_text(desktop::Layers& layers, const desktop::FontBundle& font,
                                             std::string_view text, float x, float y, std::uint32_t colour,
                                             std::uint32_t alpha, const desktop::Scissor& scissor, std::uint32_t& id) {
    desktop::KanjiText canvas = desktop::new_kanji_text(TEXT_CANVAS_ROWS);
    canvas.sprite_limit = TEXT_SPRITE_LIMIT;
    canvas.x = native_word(x);
    canvas.y = native_word(y);
    // Alpha is capped before it is narrowed to a byte, since 256 would otherwise wrap to 0 and
    // make the text vanish.
    canvas.colour = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                     static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(std::min<std::uint32_t>(alpha, 255))};
    std::vector<desktop::GsSprite> sprites = desktop::ascii_text_cells(canvas, font, text_bytes(text), scissor);
    if (sprites.empty()) return sprites;
    // The id is the index the run is about to get, so it must be read before the push_back. When
    // there are no sprites the function has already returned, with no texture added and id left as
    // the caller set it.
    id = static_cast<std::uint32_t>(layers.textures.size());
    layers.textures.push_back(desktop::new_text_run(canvas, id, font));
    return sprites;
}

// The caret is optional: without the keyboard sheet the row is drawn without one. Its x follows
// the number of characters shown, not the length of the value, so it stops moving once the value
// is longer than the visible tail.
void push_row_caret(const AccountSkins& skins, desktop::Layers& layers, std::size_t shown, float y, std::uint32_t alpha) {
    if (!skins.keyboard_sheet) return;
    CellBatch caret = new_cell_batch(0, 0, 1);
    caret.grid = CellGrid{.unit_width = 8, .unit_height = 16, .origin_u = 176 * 16, .origin_v = 120 * 16, .columns = 1};
    caret.cell_width = cell_units(14);
    caret.cell_height = cell_units(16);
    caret.alpha = alpha;
    caret.pen_x = cell_units(193 + 7 * static_cast<std::int32_t>(shown));
    caret.pen_y = native_word(y);
    push_cell(caret, 0, cell_payload(), 1);
    render_cell_batch(caret.items, *skins.keyboard_sheet, layers, 1.0f, sheet_scissor(0), 242);
}

// The box starts 6 pixels above the text line and is 198 by 28. For the row at y 252 it covers x
// 192 to 390 and y 246 to 274, the same rectangle login_row_at tests, so a change here must be
// made there too.
void push_input_box(const AccountSkins& skins, desktop::Layers& layers, float y, std::uint32_t alpha) {
    CellBatch box = new_cell_batch(0, 0, 9);
    box.alpha = alpha;
    box.pen_x = cell_units(192);
    box.pen_y = native_word(y - 6.0f);
    draw_frame_box(box, 198.0f, 28.0f);
    render_batch_with_skin(box.items, skins, layers, 1.0f, sheet_scissor(0));
}

// A framed window of the window sheet at the pen, with an optional caption.
void push_account_window(const SkinSheets& skins, desktop::Layers& layers, std::size_t capacity, std::int32_t x,
                         std::int32_t y, std::uint32_t alpha, std::uint8_t width, std::uint32_t body_rows,
                         std::string_view caption) {
    CellBatch window = new_cell_batch(0, 0, capacity);
    window.alpha = alpha;
    draw_framed_window(window, x, y, width, body_rows, caption);
    render_batch_with_skin(window.items, skins, layers, 1.0f, sheet_scissor(0));
}

}  // namespace

// The limit counts characters appended by this call, not the length of target, so a caller with a
// total cap passes the room that is left. Skipped characters use none of it: "a b" with limit 2
// appends "ab".
void push_printable_ascii(std::string& target, std::string_view source, std::size_t limit) {
    std::size_t appended = 0;
    for (const char ch : source) {
        if (appended >= limit) break;
        const auto c = static_cast<unsigned char>(ch);
        if (c < 33 || c > 126) continue;
        target.push_back(ch);
        ++appended;
    }
}

// Unlike the username filter this one accepts the space, 32. Input after the first character the
// password refuses is dropped.
void push_password_ascii(protocol::SecretString& password, std::string_view typed) {
    for (const char ch : typed) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c > 126) continue;
        if (!password.push_back(c)) break;
    }
}

// The checks come before anything is changed, so a refused call leaves the form intact. The
// username is copied and stays visible while the password is taken out. Setting busy makes a
// second submission fail until a result arrives.
std::expected<LoginSubmission, std::string> submit_login(LoginForm& form) {
    if (form.username.empty() || form.password.empty() || form.busy)
        return std::unexpected(std::string("login handle and password are required"));
    LoginSubmission out{.username = form.username, .password = form.password.take()};
    form.busy = true;
    form.status = "Connecting...";
    return out;
}

// The username is kept, so a retry needs only the password typed again. The message is stored cut
// but otherwise unfiltered; unprintable bytes are replaced when it is drawn.
void set_status_text(LoginForm& form, std::string_view message) {
    form.password.clear();
    form.busy = false;
    form.status = data::truncate_chars(message, STATUS_LIMIT);
}

// The busy test keeps a late progress message from overwriting a result that set_status_text or
// mark_connected has already put up.
void update_status_text(LoginForm& form, std::string_view message) {
    if (form.busy) form.status = data::truncate_chars(message, STATUS_LIMIT);
}

void mark_connected(LoginForm& form) {
    form.password.clear();
    form.busy = false;
    form.status = "Connected";
}

std::uint8_t login_row_at(float x, float y) {
    const desktop::Scissor scissor = text_scissor();
    const auto frame = [&scissor](std::int32_t dx, std::int32_t dy) {
        // A corner goes through the text scissor's offset to GS coordinates, then back to frame
        // pixels by removing the GS origin and dividing by 16. A GS x of 31744 gives (31744 −
        // 28672) / 16 = 192.
        const auto [gx, gy] = desktop::offset_clip_rect(scissor, cell_units(dx), cell_units(dy));
        return std::array<float, 2>{static_cast<float>(gx - 0x7000) / 16.0f, static_cast<float>(gy - 0x7200) / 16.0f};
    };
    // Left, top, right and bottom of the two input boxes as push_input_box draws them. Right and
    // bottom edges are exclusive, and the gap from 274 to 290 belongs to neither row.
    constexpr std::array<std::array<std::int32_t, 4>, 2> BOXES{{{192, 246, 390, 274}, {192, 290, 390, 318}}};
    for (std::uint8_t row = 0; row < 2; ++row) {
        const auto& b = BOXES[row];
        const auto top_left = frame(b[0], b[1]);
        const auto bottom_right = frame(b[2], b[3]);
        if (top_left[0] <= x && x < bottom_right[0] && top_left[1] <= y && y < bottom_right[1]) return row;
    }
    return LOGIN_ROW_NONE;
}

desktop::Layers account_layers() {
    desktop::Layers layers;
    layers.scene_view = desktop::default_scene_view();
    return layers;
}

std::string printable_text(std::string_view text, std::size_t max_chars) {
    std::string out = data::truncate_chars(text, max_chars);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c > 126) ch = '?';
    }
    return out;
}

void draw_form_text(std::uint32_t alpha, const desktop::FontBundle& font, const desktop::Scissor& scissor,
                    desktop::Layers& layers, std::string_view text, float x, float y, std::uint32_t colour) {
    // A text never has more characters than bytes, so this limit cuts nothing and only the
    // replacement takes effect.
    const std::string shown = printable_text(text, text.size());
    std::uint32_t id = 0;
    std::vector<desktop::GsSprite> sprites = laid_out_text(layers, font, shown, x, y, colour, alpha, scissor, id);
    if (sprites.empty()) return;
    desktop::push_layer_group(layers, 242, glyph_sprites_plain(sprites, scissor.gs_register, id));
}

void draw_ascii_text(const desktop::FontBundle& font, desktop::Layers& layers, std::string_view text,
                     std::size_t max_length, float x, float y, std::uint32_t alpha, std::int16_t layer,
                     const desktop::Scissor& scissor) {
    std::string shown = printable_text(text, max_length);
    // The second cut is in bytes: four two-byte characters with max_length 4 survive the first cut
    // and become eight question marks, of which four are kept.
    if (shown.size() > max_length) shown.resize(max_length);
    std::uint32_t id = 0;
    const std::vector<desktop::GsSprite> sprites = laid_out_text(layers, font, shown, x, y, ACCOUNT_GREY, alpha, scissor, id);
    if (sprites.empty()) return;
    std::vector<draw::Cmd> cmds;
    cmds.reserve(sprites.size());
    desktop::plain_span_sprites(sprites, scissor.gs_register, id, cmds);
    desktop::push_layer_group(layers, layer, std::move(cmds));
}

draw::DrawList draw_login_screen(const AccountSkins& skins, const LoginForm& form, std::uint8_t focused_row,
                                 std::uint32_t alpha, bool reset, bool confirm) {
    desktop::Layers layers = account_layers();
    if (alpha == 0) return desktop::finish_layers(std::move(layers));
    const desktop::Scissor scissor = text_scissor();
    // One star per password byte, so the drawing code handles only the length. The string must
    // outlive the views in values.
    const std::string stars(form.password.size(), '*');
    const std::array<std::string_view, 2> values{form.username, stars};
    const std::array<std::string_view, 2> labels{"Username:", reset ? "New pass:" : confirm ? "Confirm:" : "Password:"};
    constexpr std::array<float, 2> ROW_Y{252.0f, 296.0f};
    for (std::uint8_t row = 0; row < 2; ++row) {
        const float y = ROW_Y[row];
        draw_form_text(alpha, skins.font, scissor, layers, labels[row], 122.0f, y, ACCOUNT_GREY);
        const std::string_view value = values[row];
        // Keeps the tail, so the end being typed stays visible: a value of 30 characters starts at
        // index 5, one of 10 at index 0.
        const std::string_view shown = value.substr(value.size() - std::min(value.size(), VALUE_SHOWN));
        draw_form_text(alpha, skins.font, scissor, layers, shown, 198.0f, y, ACCOUNT_GREY);
        const bool active = row == focused_row && !form.busy;
        if (active) push_row_caret(skins, layers, shown.size(), y, alpha);
        // The box of a row without focus is drawn at half alpha, 64 for 128. While the form is
        // busy neither row is active, so both boxes dim and no caret shows.
        push_input_box(skins, layers, y, active ? alpha : alpha >> 1);
    }
    const std::string players = form.players_online ? fmt::format("Players Online: {}", *form.players_online)
                                                    : std::string("Players Online: --");
    // Centres the line on x 256 at 7 pixels a character: the 18 characters of "Players Online: --"
    // start at 256 − 63 = 193.
    draw_form_text(alpha, skins.font, scissor, layers, players, 256.0f - 3.5f * static_cast<float>(players.size()), 224.0f,
                   ACCOUNT_GREY);
    if (!form.status.empty()) draw_form_text(alpha, skins.font, scissor, layers, form.status, 122.0f, 329.0f, STATUS_YELLOW);
    push_account_window(skins, layers, 256, 95, 208, alpha, 21, 6, reset ? "RESET PASSWORD" : "LOGIN");
    return desktop::finish_layers(std::move(layers));
}

draw::DrawList draw_ok_cancel_dialog(AccountSkins& skins, std::uint8_t selected_row) {
    desktop::Layers layers = account_layers();
    const desktop::Scissor scissor = text_scissor();
    draw_form_text(128, skins.font, scissor, layers, "OK", 214.0f, 264.0f, DIALOG_GREY);
    draw_form_text(128, skins.font, scissor, layers, "Cancel", 214.0f, 284.0f, DIALOG_GREY);
    CellBatch cursor = new_cell_batch(0, 0, 64);
    // Rows are 20 pixels apart to match the two texts above: row 0 puts the cursor at y 264 and
    // row 1 at 284.
    draw_cursor(skins.cursor, cursor, cell_units(200), cell_units(264 + 20 * std::int32_t{selected_row}), 6, selected_row,
                128, CURSOR_HAND | CURSOR_BARS, 2, ACCOUNT_GREY);
    render_batch_with_skin(cursor.items, skins, layers, 1.0f, sheet_scissor(0));
    push_account_window(skins, layers, 64, 200, 248, 128, 6, 2, {});
    return desktop::finish_layers(std::move(layers));
}

draw::DrawList draw_account_message(MessagePanel& panel, bool highlight) {
    desktop::Layers layers = account_layers();
    // Each call steps the panel's window, so drawing the same panel twice in a frame would step it
    // twice.
    std::vector<desktop::WindowPiece> pieces =
        desktop::step_message_window(panel.window, 2, 0x8060606080606060ull, data::NATIVE_ZERO);
    if (highlight)
        for (desktop::WindowPiece& piece : pieces)
            if (auto* text = std::get_if<desktop::TextPiece>(&piece); text && !text->bytes.empty())
                text->colour = {128, 128, 0};
    const desktop::WindowAtlas atlas{.texture = panel.sheet.texture, .height = panel.sheet.height};
    desktop::render_message_window(pieces, layers, panel.font, panel.names, atlas, desktop::FontKind::LathrimSmallFixed);
    return desktop::finish_layers(std::move(layers));
}

std::expected<AccountSkins, std::string> load_account_skins(const data::Archive& archive, desktop::FontBundle font) {
    static constexpr std::array<SkinSlot, 3> SLOTS{{
        {"xskeybo0", "TEX_xskeybo0", &SkinSheets::keyboard_sheet},
        {"xwindow", "TEX_xwindo00", &SkinSheets::window_sheet},
        {"xasc00", "TEX_xasc00", &SkinSheets::ascii_sheet},
    }};
    AccountSkins skins;
    // The slots point at members of the SkinSheets base, which the loader fills inside skins. A
    // null result means that all three sheets loaded; otherwise it points to the slot named in the
    // error.
    if (const SkinSlot* failed = load_skin_slots(archive, SLOTS, skins))
        return std::unexpected(
            fmt::format("Lathrim account UI resource {}::{} is missing or invalid", failed->member, failed->object));
    skins.font = std::move(font);
    return skins;
}

std::expected<MessagePanel, std::string> new_message_panel(const data::Archive& archive, desktop::NameSubstitution names,
                                                           desktop::FontBundle font) {
    auto sheet = load_skin(archive, "xwindow", "TEX_xwindo00");
    if (!sheet) return std::unexpected(std::string("Lathrim disconnect UI resource xwindow::TEX_xwindo00 is missing or invalid"));
    return MessagePanel{.sheet = std::move(*sheet), .names = std::move(names), .font = std::move(font), .window = {}};
}

}  // namespace ostwend::fieldui
