/*
 * Runs a three-row menu on one nearby player (Card, party, trade) and draws labels for players and
 * other targets. open_player_interaction stores the player's id and a fresh menu,
 * step_interaction_menu rechecks the conditions and moves the row, and a confirm goes through
 * decide, which either fills ui.request or hands over to the party call. Rows are not kept:
 * interaction_option works them out anew for drawing and for deciding, so text and effect follow
 * the current state.
 */
#include "fieldui/social/player_interaction.hpp"

#include "desktop/kanji.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/text_canvas.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/hud/party_slots.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/social/party_call.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr TextColour ROW_CHOOSABLE{0x80, 0x80, 0x80};
constexpr TextColour ROW_NOT_CHOOSABLE{0x48, 0x48, 0x48};
constexpr std::int16_t LABEL_TEXT_LAYER = 242;
constexpr std::int32_t GAUGE_UNITS = 56;


const PlayerCard* find_card(const std::vector<PlayerCard>& cards, const PlayerId& id) {
    const auto it = std::ranges::find(cards, id, &PlayerCard::player_id);
    return it == cards.end() ? nullptr : &*it;
}

// The faced player as the nearby list has them, online.
const PlayerCard* nearby_online(const FieldUi& ui, const PlayerId& id) {
    const PlayerCard* p = find_card(ui.social.players, id);
    return p && p->online == 1 ? p : nullptr;
}

// Shared by all three rows: no row can be chosen unless the player is nearby and online,
// interaction is allowed and engaged_count is zero.
bool interactable(const FieldUi& ui, const PlayerId& id) {
    return nearby_online(ui, id) && ui.interaction_allowed && ui.windows.engaged_count == 0;
}

bool in_party(const FieldUi& ui, const PlayerId& id) { return ui.social.party && find_card(*ui.social.party, id); }

UiRequest player_request(std::uint8_t kind, const PlayerId& id, std::uint8_t value) {
    UiRequest r;
    r.kind = kind;
    r.player = id;
    r.value = value;
    return r;
}

// The trade's ask carries the id as two little-endian 64-bit halves.
UiRequest trade_ask(const PlayerId& id) {
    UiRequest r;
    r.kind = 2;
    r.trade.type = TRADE_ASK;
    for (std::size_t i = 0; i < 8; ++i) {
        // Byte 0 lands in the lowest bits: id bytes 0x01, 0x02 followed by zeros give a first half
        // of 0x0201. Each byte is widened before the shift, since shifts reach 56 bits.
        r.trade.first |= std::uint64_t{id[i]} << (8 * i);
        r.trade.second |= std::uint64_t{id[8 + i]} << (8 * i);
    }
    return r;
}

// The request is attached only when choosable. Otherwise the kind stays at its default, and
// UI_REQUEST_EMPTY as kind is what dims the row and has decide refuse it.
InteractionRow row_of(std::string label, bool choosable, const UiRequest& request) {
    InteractionRow row{.label = std::move(label)};
    if (choosable) {
        row.kind = request.kind;
        row.request = request;
    }
    return row;
}

bool blocking(const FieldUi& ui) { return ui.windows.departure_waiting || ui.gate_busy.any(); }

void close_menu(FieldUi& ui, bool hud_back) {
    // The old state is read before clearing, so closing an already closed menu does not restart
    // the HUD fade; step_interaction_menu calls this on every step while engaged_count is nonzero.
    const bool was_open = ui.windows.interaction_menu;
    ui.windows.interaction_menu = false;
    if (hud_back && was_open) ui.hud_fade = 1;
}

// A quick question needs the asker's name from the nearby list; without it the question is not started.
void quick_question(FieldUi& ui, std::uint8_t kind, const PlayerId& id) {
    close_menu(ui, false);
    const PlayerCard* asker = find_card(ui.social.players, id);
    if (!asker) {
        push_ui_event(ui, SOUND_REFUSED);
        return;
    }
    push_ui_event(ui, SOUND_DECIDE);
    start_party_question(ui, kind, id, asker->name);
    // Has to follow start_party_question, which clears this flag while hiding the menu, and
    // applies only if the question was not refused and a call now stands.
    if (ui.windows.party_call) ui.windows.party_call_quick_confirm = true;
}

void send(FieldUi& ui, const InteractionRow& row) {
    ui.request = row.request;
    close_menu(ui, true);
    push_ui_event(ui, SOUND_DECIDE);
}

// Accepting a Card or an invitation asks again through a quick question, and the request comes
// from that answer, not from the row. Sending a Card, inviting with a role and trading go out at
// once.
void decide(FieldUi& ui, const PlayerId& id, const InteractionRow& row) {
    switch (row.kind) {
        case UI_REQUEST_EMPTY: push_ui_event(ui, SOUND_REFUSED); return;
        case 11:
            ui.social.sent_card_ids.push_back(id);
            send(ui, row);
            return;
        case 12: quick_question(ui, QUESTION_CARD, id); return;
        case 13:
            // With a role the row's request already carries the rule. Without one the rule is
            // chosen first, and the call notes the invitation itself; position 0 goes unused there
            // because a direct call returns to no list.
            if (ui.social.role != PARTY_ROLE_NONE) {
                ui.social.invited_ids.push_back(id);
                send(ui, row);
                return;
            }
            close_menu(ui, false);
            choose_loot_rules(ui, id, 0, true);
            push_ui_event(ui, SOUND_DECIDE);
            return;
        case 14: quick_question(ui, QUESTION_JOIN, id); return;
        default: send(ui, row); return;
    }
}

CellGrid grid(std::int32_t w, std::int32_t h, std::int32_t u, std::int32_t v, std::int32_t columns) {
    return {.unit_width = w, .unit_height = h, .origin_u = u * 16, .origin_v = v * 16, .columns = columns};
}

// Position and size are set anew for each push, so one batch can mix sizes; grid and colour stay
// whatever the caller set last.
void push_sized(CellBatch& batch, std::uint8_t cell, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    batch.pen_x = cell_units(x);
    batch.pen_y = cell_units(y);
    batch.cell_width = cell_units(w);
    batch.cell_height = cell_units(h);
    push_cell(batch, cell, cell_payload(), 0);
}

void label_text(const WindowSkins& skins, desktop::Layers& layers, const desktop::FontBundle& font,
                std::string_view text, std::int32_t x, std::int32_t y, std::int32_t alpha) {
    desktop::KanjiText canvas = desktop::new_kanji_text(128);
    canvas.sprite_limit = 128;
    canvas.x = cell_units(x);
    canvas.y = cell_units(y);
    canvas.colour = {0x80, 0x80, 0x80, static_cast<std::uint8_t>(alpha)};
    const desktop::Scissor scissor = desktop::scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, cell_units(512),
                                                               cell_units(384), data::NATIVE_ONE, SIX_SEVENTHS);
    desktop::push_text(layers, font, canvas, LABEL_TEXT_LAYER, scissor, text_bytes(text), skins.name_substitution);
}

// A gauge's fill and its empty rest, 56 units long and 8 high.
void draw_gauge(CellBatch& batch, std::int32_t current, std::int32_t maximum, std::int32_t y, CellRgb fill) {
    // A maximum of 0 or less counts as 1, which keeps the division valid, and current is held
    // between 0 and that. 50 of 200 fills 50 * 56 / 200 = 14 units and leaves 42; the 64-bit
    // product cannot overflow.
    const std::int32_t m = std::max(maximum, 1);
    const std::int32_t c = std::clamp(current, 0, m);
    const std::int32_t filled = static_cast<std::int32_t>(std::int64_t{c} * GAUGE_UNITS / m);
    batch.grid = grid(8, 8, 84, 128, 1);
    batch.base_colour = fill;
    if (filled > 0) push_sized(batch, 0, 85, y, filled, 8);
    if (filled < GAUGE_UNITS) {
        batch.base_colour = {0x80, 0x38, 0x38};
        push_sized(batch, 0, 85 + filled, y, GAUGE_UNITS - filled, 8);
    }
}

// Two digits at least: 99 gives 2, 100 gives 3, 1000 and beyond give 4.
std::int32_t digit_count(std::int32_t maximum) { return maximum <= 99 ? 2 : maximum <= 999 ? 3 : 4; }

void push_glyphs(CellBatch& batch, const std::array<std::uint8_t, 4>& glyphs) {
    push_cell(batch, 0, text_payload(std::string_view(reinterpret_cast<const char*>(glyphs.data()), glyphs.size())),
              4);
}

// When held, current is limited to 0 through the maximum, as done for HP; SP goes in raw. The
// start moves left 10 per digit to keep the slash at 95 whatever the count: a maximum of 300 gives
// three digits starting at 65.
void draw_numbers(CellBatch& batch, std::int32_t current, std::int32_t maximum, std::int32_t y, bool held) {
    const std::int32_t m = held ? std::max(maximum, 1) : maximum;
    const std::int32_t c = held ? std::clamp(current, 0, m) : current;
    const std::int32_t d = digit_count(maximum);
    batch.pen_x = cell_units(95 - 10 * d);
    batch.pen_y = cell_units(y);
    if (held && maximum > 9999) {
        // digit_glyphs yields the last four digits, so 12345 shows the digits 2345 here.
        push_glyphs(batch, digit_glyphs(NUMBER_SHEET_DIGITS, static_cast<std::uint32_t>(c)));
        push_cell(batch, 0, text_payload("/"), 1);
        push_glyphs(batch, digit_glyphs(NUMBER_SHEET_DIGITS, static_cast<std::uint32_t>(m)));
        return;
    }
    // A raw negative SP shows as 0, as its gauge does.
    draw_number(batch, d, static_cast<std::uint32_t>(std::max(c, 0)));
    push_cell(batch, 0, text_payload("/"), 1);
    draw_number(batch, d, static_cast<std::uint32_t>(std::max(m, 0)));
}

std::uint32_t decide_symbol(bool swapped) { return swapped ? 3 : 0; }

}  // namespace

// Gauges and numbers come back as separate lists with their own grids, and draw_target_label puts
// the name text between them. The second gauge repeats the first 22 lower: plate 120 and 142, fill
// 124 and 146, numbers 132 and 154.
TargetLabelCells target_label_cells(const TargetLabel& label, std::int32_t alpha_in) {
    const auto alpha = static_cast<std::uint32_t>(std::clamp(alpha_in, 0, 128));
    CellBatch gauges = new_cell_batch(1, 0, 16);
    gauges.alpha = alpha;
    gauges.grid = grid(84, 16, 0, 128, 1);
    push_sized(gauges, 0, 59, 120, 84, 16);
    if (label.second_gauge) push_sized(gauges, 0, 59, 142, 84, 16);
    draw_gauge(gauges, label.hp, label.hp_max, 124, {0x30, 0x80, 0x50});
    if (label.second_gauge) draw_gauge(gauges, label.sp, label.sp_max, 146, {0x30, 0x50, 0x80});

    CellBatch numbers = new_cell_batch(10, 0, 20);
    numbers.grid = grid(10, 12, 128, 96, 12);
    numbers.cell_width = cell_units(10);
    numbers.cell_height = cell_units(12);
    numbers.base_colour = {0x80, 0x80, 0x48};
    numbers.alpha = alpha;
    draw_numbers(numbers, label.hp, label.hp_max, 132, true);
    if (label.second_gauge) draw_numbers(numbers, label.sp, label.sp_max, 154, false);
    return {std::move(gauges.items), std::move(numbers.items)};
}

// The first matching state decides the label, so order matters: a Card waiting from the player
// outranks an exchanged one, and that outranks one merely sent. Any row other than 0 and 1 is the
// trade.
InteractionRow interaction_option(const FieldUi& ui, const PlayerId& id, std::uint8_t row) {
    const SocialState& s = ui.social;
    const bool can = interactable(ui, id);
    if (row == 0) {
        if (find_card(s.card_requests, id)) return row_of("Receive Card", can, player_request(12, id, 1));
        if (find_member_address(ui, id)) return row_of("Card Exchanged", false, {});
        if (holds_id(s.sent_card_ids, id)) return row_of("Card Sent", false, {});
        return row_of("Send Card", can, player_request(11, id, 0));
    }
    if (row == 1) {
        if (find_card(s.party_requests, id)) {
            // Only someone without a role can accept; an existing role or the party lock leaves
            // the row dim.
            return row_of("Accept Invite", can && !s.party_lock && s.role == PARTY_ROLE_NONE,
                          player_request(14, id, 1));
        }
        if (in_party(ui, id)) return row_of("In Party", false, {});
        if (holds_id(s.invited_ids, id)) return row_of("Invite Sent", false, {});
        const bool room = !s.party || s.party->size() < 3;
        const bool choosable =
            find_member_address(ui, id) && can && !s.party_lock && s.role != PARTY_ROLE_MEMBER && room;
        return row_of("Party Invite", choosable, player_request(13, id, s.party ? s.loot_rule : 2));
    }
    // Only the low 16 bits of the status word count: 0x00010000 blocks the trade, 0x00000001 does
    // not, and neither does having no word at all.
    const bool trade_ok = can && !ui.windows.trade && (!ui.own_status_word || (*ui.own_status_word & 0xFFFFu) != 0);
    return row_of("Trade", trade_ok, trade_ask(id));
}

// Refusing leaves the state untouched. The id is stored twice, in the menu and as the investigated
// player, because step_interaction_menu closes the menu once the two differ.
bool open_player_interaction(FieldUi& ui, const PlayerId& id) {
    const bool at_rest = ui.windows.engaged_count == 0 && ui.interaction_allowed && field_ui_idle(ui) &&
                         !ui.chat.line && ui.notices.receipts.items.empty() && ui.notices.receipts.state == 0 &&
                         !ui.windows.receipts_queued && !ui.notification_menu_open;
    if (!at_rest || !nearby_online(ui, id)) return false;
    ui.windows.interaction_menu = true;
    ui.interaction = InteractionMenu{.player = id};
    ui.windows.investigated_player = true;
    ui.investigated_id = id;
    ui.hud_fade = 3;
    hide_message_at_once(ui.list_message);
    push_ui_event(ui, SOUND_WINDOW_OPEN);
    return true;
}

// The order matters: the engaged test runs even with the menu closed, so that the investigated
// player is dropped as well; only then come the tests for an open menu.
void step_interaction_menu(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat) {
    UiWindowStates& w = ui.windows;
    if (w.engaged_count != 0 || !ui.interaction_allowed) {
        close_menu(ui, true);
        w.investigated_player = false;
        return;
    }
    if (!w.interaction_menu) return;
    InteractionMenu& menu = ui.interaction;
    const PlayerId id = menu.player;
    if (!w.investigated_player || ui.investigated_id != id || !nearby_online(ui, id) || blocking(ui)) {
        close_menu(ui, true);
        return;
    }
    const std::int32_t old_alpha = menu.alpha;
    // Steps of 24 with the last snapping to 128: 96 goes to 120, and 120 to 128.
    menu.alpha = old_alpha >= 104 ? 128 : old_alpha + 24;
    if ((pressed & PAD_CROSS) != 0) {
        close_menu(ui, true);
        push_ui_event(ui, SOUND_BACK);
        return;
    }
    if ((repeat & PAD_UP) != 0) {
        menu.row = static_cast<std::uint8_t>((menu.row + 2) % 3);
        push_ui_event(ui, SOUND_CURSOR);
    } else if ((repeat & PAD_DOWN) != 0) {
        menu.row = static_cast<std::uint8_t>((menu.row + 1) % 3);
        push_ui_event(ui, SOUND_CURSOR);
    }
    // Uses the alpha from before this step, so a confirm counts only when the menu was already
    // nearly opaque. The request slot must be free, because decide may overwrite it. The row is
    // worked out afresh, so a row that has since become unavailable is refused.
    if ((pressed & PAD_CIRCLE) != 0 && old_alpha >= 104 && ui.request.kind == UI_REQUEST_EMPTY) {
        decide(ui, id, interaction_option(ui, id, menu.row));
    }
}

// The first four status values are read in the order HP, maximum HP, SP, maximum SP.
TargetLabel player_target_label(const PlayerCard& player) {
    const auto& s = player.card.status;
    return {.name = player.name,
            .status_cells = player.card.value,
            .hp = s[0],
            .hp_max = s[1],
            .second_gauge = true,
            .sp = s[2],
            .sp_max = s[3]};
}

TargetLabel target_record_label(const TargetMarker& target) {
    return TargetLabel{.name = target.name,
                       .status_cells = target.status_cells,
                       .hp = target.hp,
                       .hp_max = target.hp_max,
                       .class_icon = target.class_icon != 0,
                       .class_index = target.class_index,
                       .investigate = target.friendly_kind != 0 || target.object != 0,
                       .pulse = target.timer};
}

void draw_target_label(const WindowSkins& skins, const TargetLabel& label, desktop::Layers& layers,
                       std::int32_t alpha_in, const desktop::FontBundle& font, bool swap_confirm_cancel) {
    const std::int32_t alpha = std::clamp(alpha_in, 0, 128);
    if (label.class_icon && label.class_index < 6) {
        CellBatch icon = new_cell_batch(14, 0, 1);
        icon.grid = grid(18, 20, 0, 0, 4);
        icon.alpha = static_cast<std::uint32_t>(alpha);
        push_sized(icon, label.class_index, 37, 122, 18, 20);
        present_batch_ref(skins, icon.items, layers);
    }
    CellBatch status = draw_status_icons(label.status_cells, 39.0f, 63.0f, alpha);
    present_batch_ref(skins, status.items, layers);

    // The measured width is halved and rounded up to full cells, 11 becoming 6, and capped at 127.
    const std::uint64_t width = desktop::half_width_measure(text_bytes(label.name), nullptr);
    CellBatch plate = new_cell_batch(0, 0, 16);
    plate.alpha = static_cast<std::uint32_t>(alpha);
    plate.pen_x = cell_units(35);
    plate.pen_y = cell_units(96);
    draw_full_cell_name(plate, static_cast<std::int32_t>(std::min<std::uint64_t>((width + 1) / 2, 127)), false);
    present_batch_ref(skins, plate.items, layers);

    if (label.investigate) {
        CellBatch hint = new_cell_batch(0, 0, 4);
        hint.alpha = static_cast<std::uint32_t>(alpha);
        hint.pen_x = cell_units(47);
        hint.pen_y = cell_units(132);
        draw_pulsing_cursor(hint, decide_symbol(swap_confirm_cancel), label.pulse, 2);
        present_batch_ref(skins, hint.items, layers);
        label_text(skins, layers, font, label.name, 60, 101, alpha);
        label_text(skins, layers, font, ": Investigate", 59, 126, alpha);
        return;
    }

    const TargetLabelCells cells = target_label_cells(label, alpha);
    present_batch_ref(skins, cells.gauges, layers);
    label_text(skins, layers, font, label.name, 60, 101, alpha);
    present_batch_ref(skins, cells.numbers, layers);
}

void draw_target_label_layer(const WindowSkins& skins, const TargetLabel& label, desktop::Layers& layers,
                             std::int32_t alpha, float scale, bool swap_confirm_cancel) {
    // The mark is taken before drawing so that scaling, scale class and flags reach only what this
    // call added to the layers. A scale of 1 skips the scaling but not the class.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    draw_target_label(skins, label, layers, alpha, skins.area_server_font, swap_confirm_cancel);
    if (scale != 1.0f) desktop::scale_layer_about(layers, mark, scale, 256.0f, 224.0f);
    desktop::set_scale_class_since(layers, mark, draw::ScaleClass{2});
    desktop::flag_prims_since(layers, mark);
}

// Shows one of two things: with the menu closed a pulsing "Interact" hint, with it open the rows,
// hand, label and box. False comes back after the hint too, so the result tells whether the menu
// itself was drawn.
bool draw_interaction_menu(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const UiWindowStates& w = ui.windows;
    if (w.engaged_count != 0 || !ui.interaction_allowed || !w.investigated_player) return false;
    const PlayerCard* player = nearby_online(ui, ui.investigated_id);
    if (!player) return false;
    const bool swapped = ui.swap_confirm_cancel;
    const TargetLabel label = player_target_label(*player);
    if (!w.interaction_menu) {
        const bool quiet = field_ui_idle(ui) && ui.notices.receipts.items.empty() && !w.receipts_queued;
        if (!quiet) return false;
        const desktop::LayerMark mark = desktop::layer_marks(layers);
        CellBatch hint = new_cell_batch(0, 0, 4);
        hint.pen_x = cell_units(47);
        hint.pen_y = cell_units(176);
        draw_pulsing_cursor(hint, decide_symbol(swapped), ui.frame_counter, 2);
        present_batch_ref(skins, hint.items, layers);
        draw_text_block(skins, layers, 128, cell_units(59), cell_units(168), ": Interact", ROW_CHOOSABLE);
        if (ui.in_field == 0) draw_target_label(skins, label, layers, 128, skins.area_server_font, swapped);
        const float scale = ui.hud_scales.interaction_labels;
        if (scale != 1.0f) desktop::scale_layer_about(layers, mark, scale, 256.0f, 224.0f);
        desktop::set_scale_class_since(layers, mark, draw::ScaleClass{2});
        desktop::flag_prims_since(layers, mark);
        return false;
    }
    InteractionMenu& menu = ui.interaction;
    const std::int32_t alpha = std::clamp(menu.alpha, 0, 128);
    // Rows use the same check as deciding, so a bright row is one that is choosable in the current
    // state.
    for (std::uint8_t row = 0; row < 3; ++row) {
        const InteractionRow option = interaction_option(ui, menu.player, row);
        draw_text_block(skins, layers, static_cast<std::uint8_t>(alpha), cell_units(53), cell_units(169 + 20 * row),
                        option.label, option.kind == UI_REQUEST_EMPTY ? ROW_NOT_CHOOSABLE : ROW_CHOOSABLE);
    }
    CellBatch hand = new_cell_batch(0, 0, 16);
    // The hand uses the same 169 plus 20 per row as the text: row 2 lies at 209.
    draw_cursor(menu.trail, hand, cell_units(39), cell_units(169 + 20 * menu.row), 9, menu.row, alpha, 3, 2,
                0x808080);
    // The label stays at full alpha while the rows, hand and box fade in.
    draw_target_label(skins, label, layers, 128, skins.area_server_font, swapped);
    CellBatch frame = new_cell_batch(0, 0, 64);
    frame.pen_x = cell_units(39);
    frame.pen_y = cell_units(129);
    frame.alpha = static_cast<std::uint32_t>(alpha);
    draw_box(frame, 9, 4, std::nullopt);
    present_batch_ref(skins, hand.items, layers);
    present_batch_ref(skins, frame.items, layers);
    return true;
}

// Leading zeros are kept and digits above the thousands dropped: 7 picks entries 0, 0, 0, 7 and
// 12345 picks 2, 3, 4, 5.
std::array<std::uint8_t, 4> digit_glyphs(std::span<const std::uint8_t, 10> table, std::uint32_t number) {
    constexpr std::array<std::uint32_t, 4> DIVISORS{1000, 100, 10, 1};
    std::array<std::uint8_t, 4> glyphs{};
    for (std::size_t i = 0; i < DIVISORS.size(); ++i) glyphs[i] = table[(number / DIVISORS[i]) % 10];
    return glyphs;
}

}  // namespace ostwend::fieldui
