/*
 * Turns the cursor of the open social list into the rows to show, the player behind a row, and the
 * action that choosing it starts. Rows, selection and choice each derive their order from FieldUi
 * afresh, so a change to one order must be made in the others or the cursor will point at the
 * wrong player. A choice opens the next list, keeps a request in a confirmation, raises one at
 * once or starts a party call. Opening and closing a list both reset the cursor and its trail.
 * Pointers and views handed out point into FieldUi's vectors and hold only until those change.
 */
#include "fieldui/social/member_addresses.hpp"

#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/social/party_call.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {


bool card_from(const std::vector<PlayerCard>& cards, const PlayerId& id) {
    return std::ranges::any_of(cards, [&](const PlayerCard& c) { return c.player_id == id; });
}

// The placeholder is text only and has no player behind it. The row still counts as cursor
// position 0, so code that acts on a row must check the cursor against the real entries.
std::vector<std::string> names_or(const std::vector<std::string>& names, const char* placeholder) {
    if (names.empty()) return {placeholder};
    return names;
}

template <typename Card>
SocialPlayer social_player(const Card& c) {
    // Nothing is copied but the id and the online byte: the name, member code and Card refer to
    // `c`, which must outlive the result. It serves both MemberAddress and PlayerCard, as they
    // share these field names.
    return {.name = c.name, .player_id = c.player_id, .online = c.online, .member_code = &c.member_code,
            .card = &c.card};
}

bool social_in_battle(const FieldUi& ui) { return ui.windows.engaged_count != 0; }

// The cursor-th entry of a list, or none past its end (a placeholder row).
template <typename T>
const T* at_cursor(const std::vector<T>& rows, std::uint64_t cursor) {
    // The bound check covers both an empty list, where cursor 0 rests on the placeholder, and a
    // list that shrank under the cursor.
    return cursor < rows.size() ? &rows[cursor] : nullptr;
}

void close_social_list(FieldUi& ui) {
    ui.windows.social_list = SocialList{};
    ui.social_cursor = 0;
    ui.social_cursor_trail = CursorTrail{};
}

// The request is only stored in the list here, not raised; it waits for the answer. The cursor
// starts at 0, the "Yes" row, unless the caller moves it afterwards.
void open_confirm(FieldUi& ui, std::string message, const UiRequest& request, bool from_actions = false) {
    open_social_list(ui, SocialList{.kind = SocialListKind::Confirm,
                                    .member = request.player,
                                    .message = std::move(message),
                                    .request = request,
                                    .from_member_actions = from_actions});
}

UiRequest request_for(std::uint8_t kind, const PlayerId& player, std::uint8_t value = 0) {
    UiRequest r;
    r.kind = kind;
    r.player = player;
    r.value = value;
    return r;
}

// The cursor values 0, 1 and 2 follow the "Invite", "Remove" and "Favorite" rows of
// social_list_rows; the two must change together.
void choose_member_action(FieldUi& ui, const PlayerId& id) {
    const MemberAddress* a = find_member_address(ui, id);
    // The address can leave the book while its action menu is open. The choice then goes back to
    // the book without a cue.
    if (!a) {
        show_address_in_book(ui, id);
        return;
    }
    switch (ui.social_cursor) {
        case 0: {
            const std::string name = a->name;
            // Three outcomes: a member who can be invited gets the party question. Otherwise an
            // online member, a battle or a busy party call means refusal. What is left is a member
            // who is not online while nothing blocks, and that starts an offline call.
            if (can_invite_member(ui, id)) {
                push_ui_event(ui, SOUND_DECIDE);
                show_address_in_book(ui, id);
                start_party_question(ui, QUESTION_INVITE, id, name);
            } else if (a->online == 1 || social_in_battle(ui) || ui.social.party_lock) {
                push_ui_event(ui, SOUND_REFUSED);
            } else {
                push_ui_event(ui, SOUND_DECIDE);
                show_address_in_book(ui, id);
                start_offline_call(ui, id);
            }
            return;
        }
        case 1:
            // The "Remove" row is listed even when removal is barred, so the test is made here and
            // answered with the refusal cue.
            if (!can_remove_address(ui, id)) {
                push_ui_event(ui, SOUND_REFUSED);
                return;
            }
            open_confirm(ui, "Remove " + escape_outside_text(a->name) + " from both address lists?",
                         request_for(21, id), true);
            // This must follow open_confirm, which resets the cursor to 0. It puts the cursor on
            // "No", unlike the other confirmations, which start on "Yes".
            ui.social_cursor = 1;
            push_ui_event(ui, SOUND_DECIDE);
            return;
        case 2:
            // Asks for the opposite flag: 1 sends 0, any other value sends 1. The entry in the
            // book is not changed here.
            set_ui_request(ui, UiRequestSetter::FavouriteFlag, request_for(20, id, a->favourite == 1 ? 0 : 1));
            push_ui_event(ui, SOUND_DECIDE);
            show_address_in_book(ui, id);
            return;
        default: return;
    }
}

}  // namespace

std::vector<std::string> player_names(const std::vector<PlayerCard>& players) {
    std::vector<std::string> names;
    names.reserve(players.size());
    for (const PlayerCard& c : players) names.push_back(c.name);
    return names;
}

// Uses the display order, not the stored one, because selected_social_player looks the cursor up
// in that same order.
std::vector<std::string> member_address_names(const FieldUi& ui) {
    std::vector<std::string> names;
    names.reserve(ui.member_addresses.size());
    for (const MemberAddress* a : addresses_in_display_order(ui)) names.push_back(a->name);
    return names;
}

std::vector<std::string> party_removal_rows(const FieldUi& ui) {
    std::vector<std::string> names;
    if (ui.social.role == PARTY_ROLE_NONE || !ui.social.party) return names;
    // Starting at 1 leaves out the leader, so row 0 is party member 1; choose_social_row adds the
    // 1 back. An empty party simply gives no rows.
    for (std::size_t i = 1; i < ui.social.party->size(); ++i) names.push_back((*ui.social.party)[i].name);
    return names;
}

// The row number is itself the rule value that choose_social_row sends, so these names cannot be
// reordered on their own.
std::vector<std::string> loot_rule_rows() { return {"Round Robin", "Random", "Each Take"}; }

std::optional<SocialPlayer> selected_social_player(const FieldUi& ui) {
    const SocialList& list = ui.windows.social_list;
    switch (list.kind) {
        case SocialListKind::MemberAddresses: {
            const std::vector<const MemberAddress*> order = addresses_in_display_order(ui);
            if (ui.social_cursor >= order.size()) return std::nullopt;
            return social_player(*order[ui.social_cursor]);
        }
        case SocialListKind::MemberActions: {
            // Here the cursor runs over the actions, not over players, so the player is found by
            // the id stored when the menu opened.
            const MemberAddress* a = find_member_address(ui, list.member);
            if (!a) return std::nullopt;
            return social_player(*a);
        }
        case SocialListKind::PartyRequests: {
            const PlayerCard* p = at_cursor(ui.social.party_requests, ui.social_cursor);
            if (!p) return std::nullopt;
            return social_player(*p);
        }
        default: return std::nullopt;
    }
}

void choose_social_row(FieldUi& ui) {
    const SocialList& list = ui.windows.social_list;
    // Copied because opening another list resets ui.social_cursor, whereas `list` refers to the
    // open list itself and changes with it.
    const std::uint64_t cursor = ui.social_cursor;
    switch (list.kind) {
        case SocialListKind::SendCard: {
            // Recomputed at the moment of choice, so a player who has since gone offline or
            // received a Card is no longer offered. If that leaves the cursor past the end,
            // nothing happens.
            const std::vector<const PlayerCard*> recipients = card_recipients(ui);
            if (cursor >= recipients.size()) return;
            push_ui_event(ui, SOUND_DECIDE);
            const PlayerCard& p = *recipients[cursor];
            open_confirm(ui, "Give " + escape_outside_text(p.name) + " your Card?", request_for(11, p.player_id));
            return;
        }
        case SocialListKind::EditCard:
            push_ui_event(ui, SOUND_DECIDE);
            // Keeps the edited text and closes the list without raising a request;
            // submit_card_edit is the path that sends it.
            ui.card_text = ui.card_edit;
            hide_message_at_once(ui.list_message);
            close_social_list(ui);
            return;
        case SocialListKind::CardRequests: {
            // In battle the rows still show, but choosing one does nothing and queues no cue.
            const PlayerCard* p = social_in_battle(ui) ? nullptr : at_cursor(ui.social.card_requests, cursor);
            if (!p) return;
            push_ui_event(ui, SOUND_DECIDE);
            open_confirm(ui, "Accept " + escape_outside_text(p->name) + "'s Card?", request_for(12, p->player_id, 1));
            return;
        }
        case SocialListKind::MemberAddresses: {
            const std::optional<SocialPlayer> p = selected_social_player(ui);
            if (!p) return;
            push_ui_event(ui, SOUND_DECIDE);
            // Only the id is handed on, not the entry, so the action menu can look the address up
            // again each time.
            open_social_list(ui, SocialList{.kind = SocialListKind::MemberActions, .member = p->player_id});
            return;
        }
        case SocialListKind::MemberActions: choose_member_action(ui, list.member); return;
        case SocialListKind::PartyRequests: {
            // A busy party call blocks joining just as a battle does, since accepting would start
            // another party question.
            const bool locked = social_in_battle(ui) || ui.social.party_lock;
            const PlayerCard* p = locked ? nullptr : at_cursor(ui.social.party_requests, cursor);
            if (!p) return;
            push_ui_event(ui, SOUND_DECIDE);
            start_party_question(ui, QUESTION_JOIN, p->player_id, p->name);
            return;
        }
        case SocialListKind::PartyRemoval: {
            if (ui.social.role == PARTY_ROLE_NONE || !ui.social.party) return;
            const auto& party = *ui.social.party;
            // With a party of 3, cursors 0 and 1 reach members 1 and 2, and cursor 2 is rejected.
            // Adding to the cursor, not subtracting from the size, avoids wrap-around on an empty
            // party.
            if (cursor + 1 >= party.size()) return;
            push_ui_event(ui, SOUND_DECIDE);
            const PlayerCard& member = party[cursor + 1];
            open_confirm(ui, "Remove " + escape_outside_text(member.name) + " from the party?",
                         request_for(15, member.player_id));
            return;
        }
        case SocialListKind::LootSettings: {
            // Only the leader may set the rule, and the cursor bound keeps the value within 0 to
            // 2. The request goes out at once, with no confirmation.
            if (ui.social.role != PARTY_ROLE_LEADER || cursor > 2) return;
            push_ui_event(ui, SOUND_DECIDE);
            UiRequest r;
            r.kind = 16;
            r.value = static_cast<std::uint8_t>(cursor);
            set_ui_request(ui, UiRequestSetter::LootRule, r);
            close_social_list(ui);
            return;
        }
        case SocialListKind::None:
        case SocialListKind::Confirm: return;
    }
}

std::strong_ordering member_address_order(const MemberAddress& a, const MemberAddress& b) {
    // Only the value 1 counts as set, here and for online below.
    const bool fa = a.favourite == 1;
    const bool fb = b.favourite == 1;
    if (fa != fb) return fa ? std::strong_ordering::less : std::strong_ordering::greater;
    if (!fa) {
        const bool oa = a.online == 1;
        const bool ob = b.online == 1;
        if (oa != ob) return oa ? std::strong_ordering::less : std::strong_ordering::greater;
        // Names are not compared among non-favourites: "Zoe" stays ahead of "Amy" if the book
        // holds them so and both are online.
        return std::strong_ordering::equal;
    }
    // Being online plays no part between favourites. Lowering puts "adam" before "Bob", which
    // plain byte order would reverse; the id settles equal names, so the order does not hang on
    // the book.
    if (const auto by_name = lower_ascii(a.name) <=> lower_ascii(b.name); by_name != 0) return by_name;
    return a.player_id <=> b.player_id;
}

std::vector<const MemberAddress*> addresses_in_display_order(const FieldUi& ui) {
    std::vector<const MemberAddress*> order;
    order.reserve(ui.member_addresses.size());
    for (const MemberAddress& a : ui.member_addresses) order.push_back(&a);
    // The sort has to be stable, because the comparison calls many non-favourites equal and rows
    // would otherwise be free to change places between calls.
    std::ranges::stable_sort(order, [](const MemberAddress* a, const MemberAddress* b) {
        return member_address_order(*a, *b) < 0;
    });
    return order;
}

void open_social_list(FieldUi& ui, SocialList list) {
    // Clears just the unseen marks; the requests themselves stay in their lists.
    if (list.kind == SocialListKind::PartyRequests) ui.social.unseen_party_requests.clear();
    if (list.kind == SocialListKind::CardRequests) ui.social.unseen_card_requests.clear();
    ui.windows.social_list = std::move(list);
    ui.social_cursor = 0;
    ui.social_cursor_trail = CursorTrail{};
}

std::vector<const PlayerCard*> card_recipients(const FieldUi& ui) {
    std::vector<const PlayerCard*> out;
    if (ui.windows.engaged_count != 0) return out;
    for (const PlayerCard& p : ui.social.players) {
        // The remaining tests drop players whose Card exchange is done or under way: already in
        // the book, already sent a Card, or waiting with a Card request of their own.
        if (p.online != 1) continue;
        if (find_member_address(ui, p.player_id) || holds_id(ui.social.sent_card_ids, p.player_id) ||
            card_from(ui.social.card_requests, p.player_id)) {
            continue;
        }
        out.push_back(&p);
    }
    return out;
}

std::vector<std::string> social_list_rows(const FieldUi& ui) {
    const SocialList& list = ui.windows.social_list;
    switch (list.kind) {
        case SocialListKind::None:
        case SocialListKind::EditCard: return {};
        case SocialListKind::SendCard: {
            std::vector<std::string> names;
            for (const PlayerCard* p : card_recipients(ui)) names.push_back(p->name);
            return names_or(names, "No players available");
        }
        case SocialListKind::CardRequests: return names_or(player_names(ui.social.card_requests), "No Card Requests");
        case SocialListKind::MemberAddresses: return names_or(member_address_names(ui), "No Member Addresses");
        case SocialListKind::MemberActions: {
            // The address may be gone by now; the label then falls back to the "Add" form, and
            // choose_member_action deals with the missing entry.
            const MemberAddress* a = find_member_address(ui, list.member);
            return {"Invite", "Remove", a && a->favourite == 1 ? "Favorite (Remove)" : "Favorite (Add)"};
        }
        case SocialListKind::PartyRequests:
            return names_or(player_names(ui.social.party_requests), "No Party Requests");
        case SocialListKind::PartyRemoval: return names_or(party_removal_rows(ui), "No players available");
        case SocialListKind::LootSettings: return loot_rule_rows();
        case SocialListKind::Confirm: return {"Yes", "No"};
    }
    return {};
}

bool can_remove_address(const FieldUi& ui, const PlayerId& id) {
    // The role test does not look at `id`: being in a party bars the removal of every address, not
    // just those of its members.
    return ui.social.role == PARTY_ROLE_NONE && !holds_id(ui.social.invited_ids, id) &&
           !card_from(ui.social.party_requests, id);
}

const MemberAddress* find_member_address(const FieldUi& ui, const PlayerId& id) {
    // A linear search that returns the first match. The pointer refers into the book, so it must
    // not be kept across a change to it.
    const auto it = std::ranges::find(ui.member_addresses, id, &MemberAddress::player_id);
    return it == ui.member_addresses.end() ? nullptr : &*it;
}

}  // namespace ostwend::fieldui
