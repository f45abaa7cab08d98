#pragma once

// The account session's snapshots of the player's social state as the field UI installs them: the party and
// member-address portraits, the answer to the last request, and the update that brings every window, list and
// pending request in line with the new state before the snapshot is kept as the current one.

#include "protocol/admission/session_snapshot.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {
class Archive;
}

namespace ostwend::fieldui {

struct FieldUi;
struct MemberAddress;
struct PlayerCard;

using SessionPlayerId = std::array<std::uint8_t, 16>;

/// The snapshot's fields under the names the field UI gives them; it refers into the snapshot.
struct SessionFields {
    const std::vector<protocol::KnownWord>& new_keywords;  // (server 0..4, word id)
    const std::vector<protocol::ChatEntry>& chat_lines;
    const std::vector<protocol::MemberCard>& players;  // around the player
    const std::vector<protocol::Identity>& reachable_ids;
    const std::vector<protocol::AddressEntry>& addresses;
    const std::vector<protocol::MemberCard>& card_requests;
    const std::vector<protocol::MemberCard>& party_requests;
    const std::vector<protocol::Identity>& sent_card_ids;
    const std::vector<protocol::Identity>& invited_ids;
    const std::vector<protocol::Notice>& party_events;
    const std::optional<protocol::SnapshotStatus>& character;
    const std::optional<protocol::AccountStorage>& storage;
    const std::optional<protocol::AreaWords>& word_list;
    const std::vector<protocol::MemberCard>* party;  // none: not in a party; the leader first
    std::uint8_t party_loot_rule = 0;
    const std::optional<protocol::TradeState>& trade;
    std::uint8_t result_code = 255;  // 255 none
    std::uint8_t result_detail = 0;
    const std::optional<protocol::RequestOutcomePayload>& checked_words;
    std::uint32_t generation = 0;
    const std::optional<protocol::RawBlock>& known_keywords;
};
SessionFields session_fields(const protocol::SessionSnapshot& snapshot);

/// A member card as the social lists hold it; `online` is the card's flag.
PlayerCard player_card_of(const protocol::MemberCard& card);
MemberAddress member_address_of(const protocol::AddressEntry& entry);

/// Installs the snapshot: the portraits of a changed party and book, the request result, then the update. A
/// portrait that cannot be built is left out (its text logged once) and the rest applies; the snapshot itself
/// is never refused, the error branch is kept for the callers.
std::expected<void, std::string> apply_session_snapshot(FieldUi& ui, const data::Archive* resources,
                                                        const SessionPlayerId& player_id,
                                                        protocol::SessionSnapshot snapshot);

/// The update's steps in order; the stored snapshot is the previous one until `keep_session_snapshot`.
void apply_session_update(FieldUi& ui, const SessionPlayerId& player_id, protocol::SessionSnapshot snapshot);

// The snapshot's own steps.
void refresh_party_portraits(FieldUi& ui, const data::Archive* resources, const SessionFields& next);
void refresh_member_portraits(FieldUi& ui, const data::Archive* resources, const SessionFields& next);
/// The party roster in the session's order (the leader first), each member with its id and online byte;
/// none outside a party.
void install_party_roster(FieldUi& ui, const SessionFields& next);
void apply_request_result(FieldUi& ui, const SessionFields& next);

/// Whether two address lists are the same record by record.
bool same_member_addresses(std::span<const protocol::AddressEntry> a, std::span<const protocol::AddressEntry> b);

/// Closes the gate window: its state and word state cleared, its cursor trail reset, the HUD fading in.
void close_gate_window(FieldUi& ui);
/// On the shown party page with no social list: the list message window hidden, the picker and refusal
/// cleared, the menu fading out and the HUD in.
void close_party_page(FieldUi& ui);

// The update's steps.
void update_session_identity(FieldUi& ui, const SessionPlayerId& player_id);
void update_account_storage(FieldUi& ui, const SessionFields& next);
void update_word_list(FieldUi& ui, const SessionFields& next);
void update_known_keywords(FieldUi& ui, const SessionFields& next);
void queue_new_keywords(FieldUi& ui, const SessionFields& next);
void update_word_check(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next);
void update_chat_state(FieldUi& ui, const SessionPlayerId& player_id);
void update_chat_result(FieldUi& ui, const SessionFields& next);
void append_chat_lines(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next);
void update_new_requests(FieldUi& ui, const SessionFields& next);
void update_party_role(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next);
void route_party_events(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next);
/// Keeps the snapshot whole and installs what the windows read of it: the social lists, the book and the
/// shortcut table.
void keep_session_snapshot(FieldUi& ui, protocol::SessionSnapshot snapshot);
/// The selected party member's lists, dropped once the member leaves the party, rebuilt from the character
/// record when it is that member's.
void update_selected_member(FieldUi& ui);
/// The status record and the character's level for the gate's server list, from the player's own character
/// record.
void update_own_character(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next);
void update_party_page(FieldUi& ui, bool had_party);
void update_social_lists(FieldUi& ui, const std::optional<SessionPlayerId>& selected_before);
void update_trade_state(FieldUi& ui);
void clamp_menu_cursor(FieldUi& ui);

/// The shortcut table of the snapshot, entry by entry.
void install_session_shortcuts(FieldUi& ui, const protocol::SessionSnapshot& snapshot);

}  // namespace ostwend::fieldui
