#pragma once

// The players behind the personal menu's social pages as the field UI keeps them, the open list's rows, and the
// display order of the member address book.

#include "fieldui/lists/menu_entries.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::fieldui {

struct FieldUi;
struct SocialList;

/// One player as the session reports them, as far as the social lists read them.
struct PlayerCard {
    std::string name;
    PlayerId player_id{};
    std::uint8_t online = 1;  // 1 = online
    std::uint8_t class_index = 255;  // 255 = not known
    protocol::MemberCode member_code;
    CardProfile card;
    friend bool operator==(const PlayerCard&, const PlayerCard&) = default;
};

/// Whether `ids` holds `id`.
inline bool holds_id(const std::vector<PlayerId>& ids, const PlayerId& id) {
    for (const PlayerId& held : ids)
        if (held == id) return true;
    return false;
}

inline constexpr std::uint8_t PARTY_ROLE_NONE = 0;
inline constexpr std::uint8_t PARTY_ROLE_LEADER = 1;
inline constexpr std::uint8_t PARTY_ROLE_MEMBER = 2;

/// The session's social lists the pages read; the book itself is `FieldUi::member_addresses`.
struct SocialState {
    std::vector<PlayerCard> players;  // around the player
    std::vector<PlayerCard> card_requests;
    std::vector<PlayerCard> party_requests;
    std::vector<PlayerId> sent_card_ids;
    std::vector<PlayerId> invited_ids;
    std::vector<PlayerId> reachable_ids;
    std::optional<std::vector<PlayerCard>> party;  // the leader first
    std::uint8_t loot_rule = 2;  // 0 Round Robin, 1 Random, 2 Each Take
    std::uint8_t role = PARTY_ROLE_NONE;
    bool party_lock = false;  // the party call is busy
    bool busy = false;        // greys Party and Party Request
    std::set<PlayerId> unseen_card_requests;
    std::set<PlayerId> unseen_party_requests;
    // The requests of the last snapshot: an id not among them is new.
    std::set<PlayerId> previous_card_requests;
    std::set<PlayerId> previous_party_requests;
    friend bool operator==(const SocialState&, const SocialState&) = default;
};

inline constexpr std::size_t ADDRESS_PAGE_ROWS = 10;

/// The display order: favourites first; non-favourites online before offline; two favourites by their names
/// lowered in ASCII, then by id; anything else equal (a stable sort keeps the book's order).
std::strong_ordering member_address_order(const MemberAddress& a, const MemberAddress& b);

/// The book in display order (a stable sort).
std::vector<const MemberAddress*> addresses_in_display_order(const FieldUi& ui);

/// Opens `list` in place of the open one: list cursor 0, the cursor trail reset. Opening `PartyRequests` or
/// `CardRequests` marks their requests seen.
void open_social_list(FieldUi& ui, SocialList list);

/// The players `SendCard` offers: none in battle; else the online players around who are in none of the book,
/// the sent Card ids and the Card requests, in their order.
std::vector<const PlayerCard*> card_recipients(const FieldUi& ui);

/// The rows of the open list (a placeholder when it has none); empty with no list and on `EditCard`.
std::vector<std::string> social_list_rows(const FieldUi& ui);

/// The names of the players, in order (`CardRequests`, `PartyRequests`).
std::vector<std::string> player_names(const std::vector<PlayerCard>& players);
/// The book's names in display order.
std::vector<std::string> member_address_names(const FieldUi& ui);
/// The party members after the leader while in a party; none otherwise.
std::vector<std::string> party_removal_rows(const FieldUi& ui);
/// "Round Robin", "Random", "Each Take": rules 0, 1 and 2.
std::vector<std::string> loot_rule_rows();

/// The player a list shows a Card of, as the Card panel reads them.
struct SocialPlayer {
    std::string_view name;
    PlayerId player_id{};
    std::uint8_t online = 0;
    const protocol::MemberCode* member_code = nullptr;
    const CardProfile* card = nullptr;
};

/// On `MemberAddresses` the address at the cursor in display order, on `MemberActions` the address of its id,
/// on `PartyRequests` the request at the cursor; none otherwise and on a placeholder.
std::optional<SocialPlayer> selected_social_player(const FieldUi& ui);

/// The decide button on the open list (any list but `Confirm`, whose answer the input driver takes): opens the
/// next list or confirmation, sets the favourite, loot-rule request, or starts the party call; a row with no
/// player does nothing and a refused action queues cue 20.
void choose_social_row(FieldUi& ui);

/// Whether the address may be removed: in no party, not invited, no party request from them.
bool can_remove_address(const FieldUi& ui, const PlayerId& id);

/// The address with that id in the book, or none.
const MemberAddress* find_member_address(const FieldUi& ui, const PlayerId& id);

}  // namespace ostwend::fieldui
