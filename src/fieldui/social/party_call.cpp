/*
 * Steps and draws one modal dialog for party invitations, join questions and Card questions, held
 * as a single variant in ui.windows.party_call. An opener hides the menu and fills that slot;
 * update_party_call then advances whichever state it holds, and a branch moves on by replacing or
 * resetting the slot. A question goes from pending to shown to answered, and its effect waits
 * until the box has faded. Outcomes leave as ui.request, as a return to the list the call came
 * from, or as the HUD coming back. Drawing reads the same slot and never advances it.
 */
#include "fieldui/social/party_call.hpp"

#include "desktop/message.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::fieldui {

namespace {

// Added per step up to 128, so the box is full after six steps: 24, 48, 72, 96, 120, 128.
constexpr std::int32_t PARTY_CALL_FADE_IN = 24;
constexpr std::int32_t PARTY_CALL_FADE_OUT = 28;
// The countdown starts here and drops while above 1, so 89 steps lower it and the 90th brings up
// the no-response message.
constexpr std::uint8_t OFFLINE_CALL_STEPS = 90;
constexpr TextColour BOX_TEXT{128, 128, 128};
constexpr std::array<std::uint8_t, 3> ROW_RULES{0, 1, 2};  // the loot-rule choice's row to rule

// Texts fill the lines from index 0 and the rest keep their defaults. A list must fit within
// MessageLines; callers here pass one or two texts.
desktop::MessageLines lines_of(std::initializer_list<std::string_view> texts) {
    desktop::MessageLines lines;
    std::size_t i = 0;
    for (const std::string_view t : texts) lines[i++] = message_bytes(t);
    return lines;
}

// For windows whose pad input does not go through run_message: the choice states read the pad
// themselves and the offline call just counts down.
void open_as_confirmation(FieldUi& ui, std::initializer_list<std::string_view> texts) {
    desktop::open_confirm_window(ui.windows.menu_message, lines_of(texts), player_name_pair(ui));
}

void open_with_fade(FieldUi& ui, std::initializer_list<std::string_view> texts) {
    desktop::open_message_window(ui.windows.menu_message, lines_of(texts), player_name_pair(ui));
}

// What every opener does before the personal menu hides.
void hide_for_call(FieldUi& ui) {
    // Cleared here, so a caller wanting quick confirmation must set the flag after the opener
    // returns, as quick_question does.
    ui.windows.party_call_quick_confirm = false;
    ui.party_window_alpha = 0;
    hide_message_at_once(ui.windows.menu_message);
    hide_message_at_once(ui.list_message);
    ui.field_notices.showing = false;
    // The pending states wait for this to come back to 0 before they open their window.
    ui.menu_mode = 3;
    ui.hud_fade = 3;
}

void reset_party_trail(FieldUi& ui) { ui.party_window_trail = CursorTrail{}; }

// Destroys the state in the slot. A caller that still needs the player or position must hold its
// own copy first.
void end_call(FieldUi& ui) { ui.windows.party_call.reset(); }

void hud_back(FieldUi& ui) {
    ui.hud_fade = 1;
    ui.hud_alpha = 0;
}

bool message_at_rest(const FieldUi& ui) { return menu_message_at_rest(ui.windows.menu_message); }

// The message window with the pad and a confirm mask; its cues join the queue. True once it is done.
bool run_message(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat, std::uint32_t mask) {
    std::vector<desktop::UiSound> sounds;
    const std::uint32_t done = desktop::message_window_input(ui.windows.menu_message, pressed, repeat, mask, sounds);
    for (const desktop::UiSound& sound : sounds) push_ui_event(ui, sound.number);
    return done != 0;
}

void set_request(FieldUi& ui, std::uint8_t kind, const PlayerId& player, std::uint8_t value) {
    UiRequest r;
    r.kind = kind;
    r.player = player;
    r.value = value;
    ui.request = r;
}

// interaction_option looks ids up in this list to show "Invite Sent" in place of "Party Invite".
void note_invited(FieldUi& ui, const PlayerId& player) { ui.social.invited_ids.push_back(player); }

void forget_request(std::set<PlayerId>& unseen, const PlayerId& player) { unseen.erase(player); }

// Works on a copy of the state, so ending the call does not take the player and position away.
// Cancelling is tested first and wins over a confirm in the same step; it also happens unasked
// when the player can no longer be invited.
void step_choose_loot_rule(FieldUi& ui, ChooseLootRule call, std::uint32_t pressed, std::uint32_t repeat) {
    ui.party_window_alpha = std::min(ui.party_window_alpha + PARTY_CALL_FADE_IN, 128);
    if ((pressed & PAD_CROSS) != 0 || !can_invite_member(ui, call.player)) {
        end_call(ui);
        hide_message_at_once(ui.windows.menu_message);
        push_ui_event(ui, SOUND_BACK);
        if (call.direct) {
            ui.menu_mode = 0;
            ui.hud_fade = 1;
        } else {
            return_to_member_list(ui, QUESTION_INVITE, call.player, call.position);
        }
        return;
    }
    if ((repeat & (PAD_UP | PAD_DOWN)) != 0) {
        // Adding 2 modulo 3 moves up without going negative: row 0 goes to 2, row 2 to 1. Down
        // wins when both bits are set.
        call.cursor = static_cast<std::uint8_t>((repeat & PAD_DOWN) != 0 ? (call.cursor + 1) % 3 : (call.cursor + 2) % 3);
        push_ui_event(ui, SOUND_CURSOR);
    }
    if ((pressed & PAD_CIRCLE) == 0) {
        ui.windows.party_call = call;
        return;
    }
    push_ui_event(ui, SOUND_DECIDE);
    hide_message_at_once(ui.windows.menu_message);
    const std::uint8_t rule = ROW_RULES[call.cursor];
    // From the list, sending swaps this state for Calling and its message. The direct path sets
    // the same request but closes at once without a message.
    if (!call.direct) {
        send_party_invite(ui, call.player, rule);
        return;
    }
    set_request(ui, 13, call.player, rule);
    note_invited(ui, call.player);
    end_call(ui);
    ui.menu_mode = 0;
    ui.hud_fade = 1;
}

// Row 0 is OK and row 1 Cancel. The cursor moves before the buttons are read, so a move and a
// confirm in one step answer with the new row; Cross means no wherever the cursor stands.
void step_question_shown(FieldUi& ui, QuestionShown call, std::uint32_t pressed, std::uint32_t repeat) {
    ui.party_window_alpha = std::min(ui.party_window_alpha + PARTY_CALL_FADE_IN, 128);
    if ((repeat & (PAD_UP | PAD_DOWN)) != 0) {
        push_ui_event(ui, SOUND_CURSOR);
        call.cursor = call.cursor == 0 ? 1 : 0;
    }
    std::optional<bool> answer;
    if ((pressed & PAD_CROSS) != 0) {
        answer = false;
        push_ui_event(ui, SOUND_BACK);
    } else if ((pressed & PAD_CIRCLE) != 0) {
        answer = call.cursor == 0;
        push_ui_event(ui, SOUND_DECIDE);
    }
    if (!answer) {
        ui.windows.party_call = std::move(call);
        return;
    }
    // The answer is only recorded here. The cursor goes along because the box is still drawn with
    // its hand while it fades out.
    ask_message_close(ui.windows.menu_message);
    ui.windows.party_call = QuestionAnswered{
        .player = call.player, .position = call.position, .cursor = call.cursor, .kind = call.kind, .yes = *answer};
}

// Quick questions settle first: for join and Card both yes and no are sent as a request, with
// value 1 or 0. From a list, a no sends nothing and leads back to that list.
void act_on_answer(FieldUi& ui, const QuestionAnswered& call) {
    if (ui.windows.party_call_quick_confirm) {
        const std::uint8_t answer = call.yes ? 1 : 0;
        if (call.kind == QUESTION_JOIN) {
            forget_request(ui.social.unseen_party_requests, call.player);
            set_request(ui, 14, call.player, answer);
        } else if (call.kind == QUESTION_CARD) {
            forget_request(ui.social.unseen_card_requests, call.player);
            set_request(ui, 12, call.player, answer);
        }
        ui.windows.party_call_quick_confirm = false;
        end_call(ui);
        ui.menu_mode = 0;
        hud_back(ui);
        return;
    }
    if (!call.yes) {
        end_call(ui);
        return_to_member_list(ui, call.kind, call.player, call.position);
        return;
    }
    if (call.kind == QUESTION_INVITE) {
        // Someone already holding a role invites under the current rule; without a role a loot
        // rule has to be chosen first, so the invite waits for that box.
        if (ui.social.role != PARTY_ROLE_NONE) {
            send_party_invite(ui, call.player, ui.social.party ? ui.social.loot_rule : 2);
        } else {
            choose_loot_rules(ui, call.player, call.position, false);
        }
        return;
    }
    if (call.kind == QUESTION_JOIN) {
        forget_request(ui.social.unseen_party_requests, call.player);
        set_request(ui, 14, call.player, 1);
    }
    end_call(ui);
    hud_back(ui);
}

// Takes the call by value: acting on it replaces the state it came from.
void step_question_answered(FieldUi& ui, const QuestionAnswered call) {
    // The box must reach alpha 0 and the message must be at rest; until both hold, the state stays
    // and this step repeats.
    ui.party_window_alpha = std::max(ui.party_window_alpha - PARTY_CALL_FADE_OUT, 0);
    if (ui.party_window_alpha > 0 || !message_at_rest(ui)) return;
    act_on_answer(ui, call);
}

std::size_t list_rows(const FieldUi& ui, std::uint8_t kind) {
    switch (kind) {
        case QUESTION_INVITE: return ui.member_addresses.size();
        case QUESTION_JOIN: return ui.social.party_requests.size();
        default: return ui.social.card_requests.size();
    }
}

}  // namespace

// The name goes in unchanged, so a caller showing the line in a message window escapes it
// beforehand. A kind other than invite or join gives the Card line.
std::string party_question_line(std::uint8_t kind, std::string_view name) {
    switch (kind) {
        case QUESTION_INVITE: return std::string(name) + ": Add this PC to your party?";
        case QUESTION_JOIN: return "Join " + std::string(name) + "'s party?";
        default: return "Accept " + std::string(name) + "'s Card?";
    }
}

void choose_loot_rules(FieldUi& ui, const PlayerId& player, std::uint64_t position, bool direct) {
    // Hiding must come first, because it also clears the message window that the question then
    // opens in.
    hide_for_call(ui);
    ui.windows.social_list = SocialList{};
    open_as_confirmation(ui, {"Choose loot rules for the new party."});
    reset_party_trail(ui);
    ui.windows.party_call = ChooseLootRule{.player = player, .position = position, .cursor = 0, .direct = direct};
}

// Does no hiding of its own: the callers here have already been through an opener. The state it
// stores replaces the caller's.
void send_party_invite(FieldUi& ui, const PlayerId& player, std::uint8_t rule) {
    note_invited(ui, player);
    set_request(ui, 13, player, rule);
    open_with_fade(ui, {"Calling party member.", "Please stand by."});
    ui.windows.party_call = Calling{.waiting = true};
}

void start_party_question(FieldUi& ui, std::uint8_t kind, const PlayerId& player, std::string name) {
    // The lock does not hold back Card questions. A refusal returns before the slot is touched,
    // and quick_question tells it by the slot being empty.
    if (kind != QUESTION_CARD && ui.social.party_lock) {
        push_ui_event(ui, SOUND_REFUSED);
        return;
    }
    ui.windows.party_call =
        QuestionPending{.name = std::move(name), .player = player, .position = ui.social_cursor, .kind = kind};
    hide_for_call(ui);
}

void start_offline_call(FieldUi& ui, const PlayerId& player) {
    ui.windows.party_call = OfflineCallPending{.player = player, .position = ui.social_cursor};
    hide_for_call(ui);
}

// Callers end the call first and pass a player held outside the slot, since this takes it by
// reference.
void return_to_member_list(FieldUi& ui, std::uint8_t kind, const PlayerId& player, std::uint64_t position) {
    hide_message_at_once(ui.windows.menu_message);
    switch (kind) {
        case QUESTION_INVITE:
            ui.windows.menu_page = MENU_MEMBER_ADDRESS;
            open_social_list(ui, SocialList{.kind = SocialListKind::MemberAddresses});
            break;
        case QUESTION_JOIN:
            ui.windows.menu_page = MENU_SOCIAL;
            open_social_list(ui, SocialList{.kind = SocialListKind::PartyRequests});
            break;
        default:
            ui.windows.menu_page = MENU_CARD;
            open_social_list(ui, SocialList{.kind = SocialListKind::CardRequests});
            break;
    }
    const std::size_t rows = list_rows(ui, kind);
    // The empty list is split off because rows - 1 would wrap around for zero. Position 5 in a
    // list of 3 rows becomes 2.
    ui.social_cursor = rows == 0 ? 0 : std::min<std::uint64_t>(position, rows - 1);
    // For the address book the player's own row in display order replaces the held position; if
    // the player is no longer listed, the held position stands.
    if (kind == QUESTION_INVITE) {
        const std::vector<const MemberAddress*> order = addresses_in_display_order(ui);
        const auto it = std::ranges::find_if(order, [&](const MemberAddress* a) { return a->player_id == player; });
        if (it != order.end()) ui.social_cursor = static_cast<std::uint64_t>(it - order.begin());
    }
    ui.menu_mode = 1;
    ui.hud_fade = 3;
    ui.menu_alpha = {0, 0};
    ui.menu_cursor_trail = CursorTrail{};
}

// One branch runs per call, so a new state is first handled on the next call. The reference taken
// below points into the slot, so branches copy or move out what they need before replacing it.
void update_party_call(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat) {
    std::optional<PartyCall>& slot = ui.windows.party_call;
    if (!slot) return;
    PartyCall& call = *slot;
    if (auto* c = std::get_if<ChooseLootRule>(&call)) {
        step_choose_loot_rule(ui, *c, pressed, repeat);
    } else if (auto* q = std::get_if<QuestionPending>(&call)) {
        if (ui.menu_mode != 0) return;
        QuestionPending pending = std::move(*q);
        ui.windows.social_list = SocialList{};
        // The name is plain text: a '#' in it draws itself.
        const std::string line = party_question_line(pending.kind, escape_outside_text(pending.name));
        open_as_confirmation(ui, {line});
        ui.party_window_alpha = 0;
        reset_party_trail(ui);
        slot = QuestionShown{.name = std::move(pending.name),
                             .player = pending.player,
                             .position = pending.position,
                             .cursor = 0,
                             .kind = pending.kind};
    } else if (auto* s = std::get_if<QuestionShown>(&call)) {
        step_question_shown(ui, std::move(*s), pressed, repeat);
    } else if (auto* a = std::get_if<QuestionAnswered>(&call)) {
        step_question_answered(ui, *a);
    } else if (auto* calling = std::get_if<Calling>(&call)) {
        // Two phases: the message takes the pad until it is done, then the state lingers until the
        // window is at rest before the HUD returns.
        if (calling->waiting) {
            if (run_message(ui, pressed, repeat, PAD_CIRCLE)) calling->waiting = false;
            return;
        }
        if (!message_at_rest(ui)) return;
        end_call(ui);
        hud_back(ui);
    } else if (auto* o = std::get_if<OfflineCallPending>(&call)) {
        if (ui.menu_mode != 0) return;
        const OfflineCallPending pending = *o;
        ui.windows.social_list = SocialList{};
        open_as_confirmation(ui, {"Calling party member.", "Please stand by."});
        slot = OfflineCalling{.player = pending.player, .position = pending.position, .countdown = OFFLINE_CALL_STEPS};
    } else if (auto* oc = std::get_if<OfflineCalling>(&call)) {
        if (oc->countdown > 1) {
            --oc->countdown;
            return;
        }
        const OfflineCalling done = *oc;
        open_with_fade(ui, {"No response.", "They seem to be offline."});
        slot = NoResponse{.player = done.player, .position = done.position, .waiting = true};
    } else if (auto* n = std::get_if<NoResponse>(&call)) {
        if (n->waiting) {
            if (run_message(ui, pressed, repeat, PAD_CIRCLE | PAD_CROSS)) n->waiting = false;
            return;
        }
        if (!message_at_rest(ui)) return;
        const NoResponse done = *n;
        end_call(ui);
        return_to_member_list(ui, QUESTION_INVITE, done.player, done.position);
    } else if (std::holds_alternative<Closing>(call)) {
        ui.party_window_alpha = std::max(ui.party_window_alpha - PARTY_CALL_FADE_OUT, 0);
        if (ui.party_window_alpha == 0 && message_at_rest(ui)) end_call(ui);
    }
}

// The states with choices are drawn, QuestionAnswered among them so that the box stays visible
// while fading; other states return false without drawing.
bool draw_loot_rule_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (!ui.windows.party_call) return false;
    const PartyCall& call = *ui.windows.party_call;
    std::int32_t x = 200;
    std::int32_t width = 6;
    std::uint8_t cursor = 0;
    std::span<const std::string_view> rows;
    static constexpr std::array<std::string_view, 3> RULES{"Round Robin", "Random", "Each Take"};
    static constexpr std::array<std::string_view, 2> ANSWERS{"OK", "Cancel"};
    if (const auto* c = std::get_if<ChooseLootRule>(&call)) {
        x = 165;
        width = 11;
        cursor = c->cursor;
        rows = RULES;
    } else if (const auto* s = std::get_if<QuestionShown>(&call)) {
        cursor = s->cursor;
        rows = ANSWERS;
    } else if (const auto* a = std::get_if<QuestionAnswered>(&call)) {
        cursor = a->cursor;
        rows = ANSWERS;
    } else {
        return false;
    }
    if (ui.party_window_alpha <= 0) return false;
    const std::int32_t alpha = std::min(ui.party_window_alpha, 128);

    CellBatch frame = new_cell_batch(0, 0, 32);
    frame.pen_x = cell_units(x);
    frame.pen_y = cell_units(248);
    frame.alpha = static_cast<std::uint32_t>(alpha);
    draw_box(frame, width, static_cast<std::uint32_t>(rows.size()), std::nullopt);

    CellBatch hand = new_cell_batch(0, 0, 16);
    // Hand and text share the same row formula, 264 plus 20 per row, so row 2 sits at 304 for
    // both; change them together.
    draw_cursor(ui.party_window_trail, hand, cell_units(x), cell_units(264 + 20 * cursor),
                static_cast<std::uint32_t>(width), cursor, alpha, 3, 2, 0x808080);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        draw_text_block(skins, layers, static_cast<std::uint8_t>(alpha), cell_units(x + 14),
                        cell_units(264 + 20 * static_cast<std::int32_t>(r)), rows[r], BOX_TEXT);
    }
    present_batch_ref(skins, hand.items, layers);
    present_batch_ref(skins, frame.items, layers);
    return true;
}

}  // namespace ostwend::fieldui
