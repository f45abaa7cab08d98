/*
 * Lays out and draws a player's Card in two forms: a panel for the player selected in the open
 * social list, and an editor for the player's own description. Both first build plain CardText
 * values at window positions and then draw them, so the layout can be computed without drawing.
 * The editor's two counters live in FieldUi and advance with each draw, before the view is built
 * from them. A description must pass the same printable check whether it is laid out or sent; on
 * submit it goes through the protocol reader and leaves as a UI request.
 */
#include "fieldui/social/card_view.hpp"

#include "data/core/invariant.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/hud/status_panels.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/state/field_ui.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace ostwend::fieldui {

namespace {

// With the 60-byte limit this gives at most three lines, which the editor's box and caret
// positions also count on.
constexpr std::size_t LINE_CHARACTERS = 20;
constexpr std::uint32_t PANEL_WHITE_WORD = 0x80808080u;
constexpr std::uint8_t NO_PORTRAIT = 255;  // past every portrait sheet: the panel draws none

// An empty text passes. Bytes above 0x7F fail whether char is signed (negative, below 0x20) or
// unsigned (above 0x7E).
bool printable(std::string_view text) {
    return text.size() <= protocol::CARD_DESCRIPTION_BYTES &&
           std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// A label and its value 7 units a character further right, one blank between.
void label_row(std::vector<CardText>& out, std::int32_t y, std::string_view label, std::string value,
               TextColour colour) {
    out.push_back({.x = 230, .y = y, .text = std::string(label), .colour = CARD_WHITE});
    // The value starts after the label plus one blank: "Level:" has 6 characters, so its value
    // sits at 230 + 7 * 7 = 279.
    out.push_back({.x = 230 + 7 * static_cast<std::int32_t>(label.size() + 1), .y = y, .text = std::move(value),
                   .colour = colour});
}

void draw_texts(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha,
                const std::vector<CardText>& texts) {
    for (const CardText& t : texts) draw_text_block(skins, layers, alpha, cell_units(t.x), cell_units(t.y), t.text, t.colour);
}

// Writes low byte first: -2 becomes 0xFFFE and is stored as FE, FF. The cast to unsigned comes
// first so that the shift brings in no sign bits. `at` may be 14 at most.
void put_i16(std::array<std::uint8_t, 16>& bytes, std::size_t at, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    bytes[at] = static_cast<std::uint8_t>(u);
    bytes[at + 1] = static_cast<std::uint8_t>(u >> 8);
}

std::optional<std::string_view> own_name(const FieldUi& ui) {
    if (!ui.player) return std::nullopt;
    return ui.player->name;
}

}  // namespace

// The view borrows from ui.class_names, so callers copy it into a string. An index past the table
// gives an empty name, which leaves a label with nothing after it.
std::string_view class_display_name(const FieldUi& ui, std::uint8_t class_index) {
    if (class_index >= ui.class_names.size()) return {};
    return ui.class_names[class_index];
}

std::vector<CardText> card_description_lines(std::int32_t x, std::int32_t y, std::string_view text) {
    if (!printable(text)) data::invariant_failure("CardDescription validates printable ASCII");
    std::vector<CardText> lines;
    // A text of 45 characters gives pieces of 20, 20 and 5 at y, y + 16 and y + 32. One of exactly
    // 60 ends after the third piece, with no empty fourth line.
    for (std::size_t at = 0, line = 0; at < text.size(); at += LINE_CHARACTERS, ++line) {
        lines.push_back({.x = x,
                         .y = y + 16 * static_cast<std::int32_t>(line),
                         .text = std::string(text.substr(at, LINE_CHARACTERS)),
                         .colour = CARD_WHITE});
    }
    return lines;
}

void draw_card_description(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, std::int32_t x,
                           std::int32_t y, std::string_view text) {
    draw_texts(skins, layers, alpha, card_description_lines(x, y, text));
}

// Builds the form the reader expects, a length byte followed by the text, and lets the reader make
// the description. The bytes after the text stay zero.
protocol::CardDescription card_description_from_text(std::string_view text) {
    // This check must come before the copy: it keeps the text within the array's 60 text bytes and
    // the length within one byte.
    if (!printable(text)) data::invariant_failure("CardDescription construction validates ASCII");
    // The one way to a description is the session's reader, so the rule lives in one place.
    std::array<std::uint8_t, 1 + protocol::CARD_DESCRIPTION_BYTES> wire{};
    wire[0] = static_cast<std::uint8_t>(text.size());
    std::ranges::copy(text, wire.begin() + 1);
    protocol::BodyReader reader(wire, 0);
    auto description = protocol::read_card_description(reader);
    // The reader has its own say, and the dereference below needs a value.
    if (!description) data::invariant_failure("CardDescription construction validates ASCII");
    return *description;
}

namespace {

// The list's selected player when the list shows a Card.
std::optional<SocialPlayer> panel_player(const FieldUi& ui) {
    // Lists other than these three have no Card to show, so the panel is left out for them.
    const SocialListKind list = ui.windows.social_list.kind;
    if (list != SocialListKind::MemberAddresses && list != SocialListKind::MemberActions &&
        list != SocialListKind::PartyRequests) {
        return std::nullopt;
    }
    return selected_social_player(ui);
}

// The player must carry both a Card and a member code, since both pointers are dereferenced
// unchecked; selected_social_player fills both whenever it returns a player.
std::vector<CardText> panel_texts(const FieldUi& ui, const SocialPlayer& player) {
    const CardProfile& card = *player.card;
    std::vector<CardText> texts;
    texts.push_back({.x = 230,
                     .y = 200,
                     .text = player.online != 0 ? "Online" : "Offline",
                     .colour = player.online != 0 ? CARD_GREEN : CARD_GREY});
    label_row(texts, 217, "ShortID:", protocol::format_member_code(*player.member_code), CARD_YELLOW);
    label_row(texts, 234, "Level:", fmt::format("{}", card.level), CARD_WHITE);
    // The class is read from the Card's first appearance byte, because SocialPlayer carries no
    // class index of its own.
    label_row(texts, 251, "Class:", std::string(class_display_name(ui, card.appearance[0])), CARD_WHITE);
    label_row(texts, 268, "Treasures:", fmt::format("{}", card.treasures), CARD_WHITE);
    texts.push_back({.x = 230, .y = 285, .text = "About me:", .colour = CARD_LABEL_BLUE});
    // Rows above are 17 units apart; the description starts two such steps below its label (285 +
    // 34 = 319), then goes on in steps of 16.
    for (CardText& line : card_description_lines(230, 319, protocol::card_description_as_str(card.description))) {
        texts.push_back(std::move(line));
    }
    return texts;
}

}  // namespace

std::optional<std::vector<CardText>> card_panel_texts(const FieldUi& ui) {
    const std::optional<SocialPlayer> player = panel_player(ui);
    if (!player) return std::nullopt;
    return panel_texts(ui, *player);
}

void draw_card_panel(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t window_alpha,
                     std::uint8_t text_alpha) {
    const std::optional<SocialPlayer> selected = panel_player(ui);
    if (!selected) return;
    const SocialPlayer& player = *selected;
    const std::vector<CardText> texts = panel_texts(ui, player);
    HudMember member{.name = std::string(player.name)};
    // The four status values fill bytes 0 to 7, two bytes each; the other eight keep what
    // HudMember starts with.
    for (std::size_t i = 0; i < 4; ++i) put_i16(member.status, 2 * i, player.card->status[i]);
    std::optional<SkinRecord> portrait;
    // Portraits are keyed by player id. Without an entry the optional stays empty, and the sheet
    // index passed below selects none either.
    if (const auto it = skins.member_portraits.find(player.player_id); it != skins.member_portraits.end()) {
        portrait = it->second;
    }
    draw_status_panel(skins, member, NO_PORTRAIT, 220.0f, 96.0f, layers, static_cast<std::int32_t>(window_alpha),
                      portrait, PANEL_WHITE_WORD, 0);

    CellBatch frame = new_cell_batch(0, 0, 128);
    frame.pen_x = cell_units(220);
    frame.pen_y = cell_units(192);
    frame.alpha = window_alpha;
    draw_box(frame, 11, 9, std::nullopt);
    present_batch_ref(skins, frame.items, layers);
    draw_texts(skins, layers, text_alpha, texts);
}

void step_card_editor(FieldUi& ui) {
    std::int32_t& c = ui.card_pulse;
    // The pulse jumps from 47 back to 96. From 96 the step is ((96 - 32) / 16) / 2 = 2, giving 94;
    // after that it is 1 a frame. The maximum is needed because the division gives 0 from 63 down,
    // where the pulse would otherwise stop.
    if (c < 48) c = 96;
    else c -= std::max(1, ((c - 47 + 15) / 16) / 2);
    // This is the chat's own caret counter, so the editor and the chat share one blink.
    std::int32_t& blink = ui.chat.caret_blink;
    blink = blink <= 1 ? 60 : blink - 1;
}

CardEditorView card_editor_view(const FieldUi& ui, std::uint32_t window_alpha) {
    CardEditorView view;
    const std::optional<std::string_view> name = own_name(ui);
    // One plate cell covers two characters, rounded up: a name of 7 needs 4 cells.
    view.name_plate_cells = name ? static_cast<std::int32_t>((name->size() + 1) / 2) : 0;
    view.texts.push_back({.x = 135, .y = 124, .text = "Class:", .colour = CARD_LABEL_BLUE});
    view.texts.push_back({.x = 114, .y = 164, .text = "About me:", .colour = CARD_LABEL_BLUE});
    // 255 means the class is not known yet; the member code is then held back too, even when it is
    // already there.
    if (ui.class_index != 255) {
        view.texts.push_back(
            {.x = 184, .y = 124, .text = std::string(class_display_name(ui, ui.class_index)), .colour = CARD_WHITE});
        if (ui.own_member_code) {
            view.texts.push_back({.x = 114, .y = 148, .text = "Code:", .colour = CARD_LABEL_BLUE});
            view.texts.push_back(
                {.x = 156, .y = 148, .text = protocol::format_member_code(*ui.own_member_code), .colour = CARD_YELLOW});
        }
    }
    if (name) view.texts.push_back({.x = 48, .y = 97, .text = std::string(*name), .colour = CARD_WHITE});
    for (CardText& line : card_description_lines(114, 180, ui.card_edit)) view.texts.push_back(std::move(line));

    // The pulse never exceeds the window's own alpha: with the pulse at 96 and the window at 40,
    // the frame gets 40.
    view.frame_alpha = std::min(ui.card_pulse, static_cast<std::int32_t>(window_alpha));
    const auto n = static_cast<std::int32_t>(ui.card_edit.size());
    const std::int32_t per_line = static_cast<std::int32_t>(LINE_CHARACTERS);
    // Of the 60 counter values, 60 to 30 show the caret and 29 to 1 hide it.
    view.caret_shown = ui.chat.caret_blink >= 30;
    // A full line keeps the caret at its end, 109 + 7 * 20 = 249, instead of moving it to the next
    // line. At 60 characters it thus stays on the third line, y = 212, not on a fourth. With 45
    // characters the other branch gives x = 144, y = 212.
    if (n > 0 && n % per_line == 0) {
        view.caret_x = 249;
        view.caret_y = 180 + 16 * (n / per_line - 1);
    } else {
        view.caret_x = 109 + 7 * (n % per_line);
        view.caret_y = 180 + 16 * (n / per_line);
    }
    return view;
}

void draw_card_editor(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t window_alpha,
                      std::uint8_t text_alpha) {
    // Stepping comes first so that the view uses this frame's counters. Drawing twice in a frame
    // would run the pulse and blink at double speed.
    step_card_editor(ui);
    const CardEditorView view = card_editor_view(ui, window_alpha);

    CellBatch frame = new_cell_batch(0, 0, 128);
    frame.pen_x = cell_units(30);
    frame.pen_y = cell_units(100);
    frame.alpha = window_alpha;
    draw_box(frame, 15, 7, std::nullopt);
    // The name plate joins the same batch as the box; only the pen moves.
    frame.pen_x = cell_units(23);
    frame.pen_y = cell_units(92);
    draw_full_cell_name(frame, view.name_plate_cells, false);
    present_batch_ref(skins, frame.items, layers);

    // The own Card portrait is the second portrait sheet.
    CellBatch portrait = new_cell_batch(12, 1, 1);
    portrait.grid = CellGrid{.unit_width = 96, .unit_height = 128, .origin_u = 0, .origin_v = 0, .columns = 1};
    portrait.cell_width = cell_units(60);
    portrait.cell_height = cell_units(80);
    portrait.pen_x = cell_units(44);
    portrait.pen_y = cell_units(132);
    portrait.alpha = window_alpha;
    push_cell(portrait, 0, cell_payload(), 0);
    present_batch_ref(skins, portrait.items, layers);

    draw_texts(skins, layers, text_alpha, view.texts);

    CellBatch box = new_cell_batch(0, 0, 9);
    box.pen_x = cell_units(114);
    box.pen_y = cell_units(180);
    // A negative alpha would turn into a huge value in the unsigned cast, so it is held at 0.
    box.alpha = static_cast<std::uint32_t>(std::max(view.frame_alpha, 0));
    // Encloses the text area of 20 characters by 7 units and 3 lines by 16, with one unit over
    // each way.
    draw_frame_box(box, 141.0f, 49.0f);
    present_batch_ref(skins, box.items, layers);

    // The caret has to stay the last thing drawn, as this return skips whatever follows.
    if (!view.caret_shown) return;
    CellBatch caret = new_cell_batch(0, 0, 1);
    caret.grid = CellGrid{.unit_width = 8, .unit_height = 16, .origin_u = 176 * 16, .origin_v = 120 * 16, .columns = 1};
    caret.cell_width = cell_units(14);
    caret.cell_height = cell_units(16);
    caret.pen_x = cell_units(view.caret_x);
    caret.pen_y = cell_units(view.caret_y);
    caret.alpha = window_alpha;
    caret.base_colour = {128, 128, 0};
    push_cell(caret, 0, cell_payload(), 0);
    present_batch_ref(skins, caret.items, layers);
}

void submit_card_edit(FieldUi& ui) {
    // The stored text is set from the buffer before the check, and both the check and the request
    // read the stored copy.
    ui.card_text = ui.card_edit;
    if (!printable(ui.card_text)) {
        data::invariant_failure("Edit Card accepts only the recovered 60-byte printable ASCII field");
    }
    UiRequest r;
    r.kind = 10;
    r.card = card_description_from_text(ui.card_text);
    set_ui_request(ui, UiRequestSetter::CardText, r);
    hide_message_at_once(ui.list_message);
    // Closing also resets the cursor and its trail, so the next list does not start from this
    // one's position.
    ui.windows.social_list = SocialList{};
    ui.social_cursor = 0;
    ui.social_cursor_trail = CursorTrail{};
    push_ui_event(ui, SOUND_CURSOR);
}

}  // namespace ostwend::fieldui
