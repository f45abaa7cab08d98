/*
 * Declares the value types that the snapshot decoders fill and the functions that fill them. The
 * types are plain data with defaulted equality and enforce nothing themselves: the ranges noted
 * beside the fields are checked by the decoders and the is_valid functions, so code that builds a
 * record by hand must keep them itself. SessionSnapshot gathers the records, and the limits
 * declared here bound its counted lists. Some records, such as Holdings and MemberCard, appear in
 * several places, with extra rules depending on where they are used.
 */
#pragma once

// The player's personal state carried by the town and field state answers, and the records it is built from:
// member cards, holdings, shortcut slots, chat entries, notices, the trade state and the request outcome.

#include "protocol/admission/appearance.hpp"
#include "protocol/admission/message.hpp"
#include "protocol/chat.hpp"
#include "protocol/identity/member_code.hpp"
#include "protocol/shortcut.hpp"
#include "protocol/social.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ostwend::protocol {

// The defaults already satisfy the decoder's pair rules: each maximum is at least 1 and each
// current value lies between 0 and its maximum.
struct MemberCard {
    Identity identity{};
    MemberCode code;
    std::string name;
    Appearance appearance;
    // Unsigned in type, but the decoder also tests the pair as signed, so decoded values don't go
    // above 32767.
    std::uint16_t pair_a_current = 0;
    std::uint16_t pair_a_max = 1;
    std::int16_t pair_b_current = 0;
    std::int16_t pair_b_max = 1;
    std::uint64_t value64 = 0;  // below 2^35
    std::int16_t value16 = 0;
    std::uint32_t treasures = 0;
    CardDescription description;
    bool flag = false;
    friend bool operator==(const MemberCard&, const MemberCard&) = default;
};

// Within decoded Holdings no two items share a slot, and no two share both category and id. Counts
// are 1 to 99.
struct HoldingsItem {
    std::uint8_t slot = 0;  // below 40; category 14 sits at id + 40
    std::uint8_t category = 0;
    std::uint16_t id = 0;
    std::uint8_t count = 1;
    friend bool operator==(const HoldingsItem&, const HoldingsItem&) = default;
};
/// A slot, an item and its count: the holdings' store and the account storage.
struct StoredItem {
    // The range depends on the owner: up to 98 in the holdings' store, up to 29 in the account
    // storage.
    std::uint8_t slot = 0;
    ItemRef item;
    std::uint8_t count = 1;
    friend bool operator==(const StoredItem&, const StoredItem&) = default;
};
// Decoded entries have a position of 0 to 4 and an item category of at most 9.
struct EquipmentEntry {
    std::uint8_t position = 0;
    ItemRef item;
    friend bool operator==(const EquipmentEntry&, const EquipmentEntry&) = default;
};

// The sum of 40 shared slots and the 62 fixed slots of category 14, whose ids run from 0 to 61.
inline constexpr std::size_t HOLDINGS_ITEM_LIMIT = 102;
// One entry for each of the slots 0 to 98.
inline constexpr std::size_t HOLDINGS_STORE_LIMIT = 99;
inline constexpr std::size_t HOLDINGS_EQUIPMENT_LIMIT = 5;
inline constexpr std::size_t HOLDINGS_VALUE_LIMIT = 40;

// Used by the status, where items and store must be empty, and by the trade tail, where they may
// be filled.
struct Holdings {
    Identity identity{};
    std::uint64_t value = 0;
    std::vector<HoldingsItem> items;
    std::vector<StoredItem> store;
    std::vector<EquipmentEntry> equipment;
    std::vector<std::uint16_t> values;
    friend bool operator==(const Holdings&, const Holdings&) = default;
};

// Has to stay the first alternative of ShortcutSlot, because a default-built variant takes its
// first alternative and the decoder relies on that for kind 255.
struct ShortcutEmpty {
    friend bool operator==(const ShortcutEmpty&, const ShortcutEmpty&) = default;
};
struct ShortcutLabel {
    ShortcutText text;
    friend bool operator==(const ShortcutLabel&, const ShortcutLabel&) = default;
};
/// Kinds 1..4; the index is used by kinds 2 and 4 only and is below 15.
struct ShortcutAction {
    std::uint8_t kind = 1;
    std::uint8_t index = 0;
    std::uint16_t value = 0;
    friend bool operator==(const ShortcutAction&, const ShortcutAction&) = default;
};
using ShortcutSlot = std::variant<ShortcutEmpty, ShortcutLabel, ShortcutAction>;

inline constexpr std::size_t SHORTCUT_SLOT_BYTES = 24;
// With 24 bytes for each slot, the snapshot's shortcut block is 384 bytes.
inline constexpr std::size_t SHORTCUT_SLOT_COUNT = 16;

/// Channels 0..3; only a Tell (3) names its receiver.
struct ChatTarget {
    std::uint8_t channel = 0;
    Identity tell{};  // zero unless channel 3
    friend bool operator==(const ChatTarget&, const ChatTarget&) = default;
};
// Also serves as the upper bound in read_chat_target, so a channel above it would be refused.
inline constexpr std::uint8_t CHAT_CHANNEL_TELL = 3;

struct ChatEntry {
    ChatTarget target;
    Identity sender{};
    std::string sender_name;
    ChatText text;
    friend bool operator==(const ChatEntry&, const ChatEntry&) = default;
};

struct NoticeState {
    std::uint8_t state = 0;  // 0..2
    friend bool operator==(const NoticeState&, const NoticeState&) = default;
};
// Carries wire tag 1 of a notice; NoticeState carries tag 0.
struct NoticeItem {
    Identity identity{};
    std::string name;
    ItemRef item;
    std::uint8_t kind = 0;  // 0..4
    friend bool operator==(const NoticeItem&, const NoticeItem&) = default;
};
using Notice = std::variant<NoticeState, NoticeItem>;

struct TradeItem {
    std::uint8_t category = 0;
    std::uint16_t id = 0;
    std::uint8_t count = 1;
    friend bool operator==(const TradeItem&, const TradeItem&) = default;
};
// The place of an item matters: empty places may stand before filled ones and are kept that way.
// No two places may hold the same category and id.
struct TradeOffer {
    std::uint32_t gp = 0;
    std::array<std::optional<TradeItem>, 3> items{};
    friend bool operator==(const TradeOffer&, const TradeOffer&) = default;
};
// Inclusive: an offer of exactly this much is valid.
inline constexpr std::uint32_t TRADE_GP_LIMIT = 9'999'999;

struct TradeTail {
    std::uint64_t value = 0;
    Holdings holdings;
    friend bool operator==(const TradeTail&, const TradeTail&) = default;
};
// Present only when the trade's tag is set. Both offers have passed is_valid_trade_offer by the
// time the decoder returns the state.
struct TradeState {
    std::uint64_t trade_value = 0;
    Identity other{};
    bool flag = false;
    std::uint8_t stage = 0;  // 0..4
    std::uint64_t value2 = 0;
    TradeOffer offer_a;
    TradeOffer offer_b;
    std::array<bool, 4> flags{};
    std::uint8_t extra = 0;  // kept as sent
    std::optional<TradeTail> tail;
    friend bool operator==(const TradeState&, const TradeState&) = default;
};

/// Outcome 4's payload.
struct RequestOutcomePayload {
    std::uint16_t value = 0;
    std::array<std::uint32_t, 3> numbers{};
    bool flag = false;
    friend bool operator==(const RequestOutcomePayload&, const RequestOutcomePayload&) = default;
};
// The outcome is optional because 0 is a real outcome, sent as wire code 23, and so can't stand
// for none.
struct RequestOutcome {
    std::optional<std::uint8_t> outcome;           // none for wire code 0
    std::uint8_t sub_code = 0;                     // outcome 24 only
    std::optional<RequestOutcomePayload> payload;  // outcome 4 only
    friend bool operator==(const RequestOutcome&, const RequestOutcome&) = default;
};

struct SnapshotStatus {
    std::uint16_t level = 1;  // 1..99
    std::uint64_t value_a = 0;
    std::uint32_t value_b = 0;
    std::uint64_t value_c = 0;
    std::array<std::uint16_t, 14> numbers{};
    std::uint32_t value_d = 0;
    Holdings holdings;  // items and store empty
    friend bool operator==(const SnapshotStatus&, const SnapshotStatus&) = default;
};

using WordTriple = std::array<std::uint16_t, 3>;
struct AreaWords {
    std::uint16_t server = 1;        // 1..6
    std::vector<WordTriple> list_a;  // at most 64
    std::vector<WordTriple> list_b;  // at most 20
    friend bool operator==(const AreaWords&, const AreaWords&) = default;
};
// Exactly the largest pair of lists: a count byte and 64 triples of 6 bytes make 385, a count byte
// and 20 triples make 121, together 506.
inline constexpr std::size_t AREA_WORDS_FIELD_LIMIT = 506;
// Exclusive, and shared by the area word lists and the known words, so a change here affects both.
inline constexpr std::uint16_t AREA_WORD_LIMIT = 480;

// 300 bytes that are carried through without being interpreted.
struct RawBlock {
    std::uint8_t first = 0;
    std::array<std::uint8_t, 299> bytes{};
    friend bool operator==(const RawBlock&, const RawBlock&) = default;
};

struct KnownWord {
    std::uint8_t category = 0;  // 0..4
    std::uint16_t word = 0;     // below 480
    friend bool operator==(const KnownWord&, const KnownWord&) = default;
};

struct AddressEntry {
    MemberCard card;
    std::uint8_t group = 0;  // 0..8
    bool online = false;
    friend bool operator==(const AddressEntry&, const AddressEntry&) = default;
};

struct SnapshotParty {
    std::uint8_t mode = 0;            // 0..2
    std::vector<MemberCard> members;  // at most 3
    friend bool operator==(const SnapshotParty&, const SnapshotParty&) = default;
};

// The same fields as RequestOutcomePayload without its flag, but read from a separate place in the
// snapshot under its own tag.
struct ExtraValues {
    std::uint16_t value = 0;
    std::array<std::uint32_t, 3> numbers{};
    friend bool operator==(const ExtraValues&, const ExtraValues&) = default;
};

// Decoded entries pass is_valid_storage, so their slots and items are unique.
struct AccountStorage {
    std::uint64_t storage_value = 0;
    std::vector<StoredItem> entries;  // at most 30
    friend bool operator==(const AccountStorage&, const AccountStorage&) = default;
};
inline constexpr std::size_t STORAGE_ENTRY_LIMIT = 30;

// The members stand in the order in which they are read. An empty optional means that its tag was
// not set, while an empty list means a count of 0.
struct SessionSnapshot {
    std::optional<SnapshotStatus> status;
    std::uint32_t area_value = 0;
    std::optional<AreaWords> area_words;
    std::optional<RawBlock> raw_block;
    std::vector<KnownWord> known_words;
    std::vector<MemberCard> cards_a;
    std::vector<Identity> identities;
    std::vector<AddressEntry> addresses;
    std::vector<MemberCard> cards_b;
    std::vector<MemberCard> cards_c;
    std::array<std::vector<Identity>, 2> lists_d;
    std::optional<SnapshotParty> party;
    // Independent of party; each has its own tag.
    std::optional<std::uint16_t> party_value;
    std::optional<ExtraValues> extra_values;
    // Always 16 slots, which start out as ShortcutEmpty.
    std::array<ShortcutSlot, SHORTCUT_SLOT_COUNT> shortcuts{};
    std::vector<ChatEntry> chat;
    std::vector<Notice> notices;
    std::optional<TradeState> trade;
    RequestOutcome outcome;
    std::optional<AccountStorage> storage;
    friend bool operator==(const SessionSnapshot&, const SessionSnapshot&) = default;
};

inline constexpr std::size_t SNAPSHOT_CARDS_A_LIMIT = 32;
inline constexpr std::size_t SNAPSHOT_IDENTITY_LIMIT = 99;
inline constexpr std::size_t SNAPSHOT_ADDRESS_LIMIT = 99;
// Shared by cards_b, cards_c and both identity lists of lists_d.
inline constexpr std::size_t SNAPSHOT_CARD_LIST_LIMIT = 8;
inline constexpr std::size_t SNAPSHOT_PARTY_LIMIT = 3;
inline constexpr std::size_t SNAPSHOT_KNOWN_WORD_LIMIT = 64;
inline constexpr std::size_t SNAPSHOT_CHAT_LIMIT = 8;
inline constexpr std::size_t SNAPSHOT_NOTICE_LIMIT = 64;

/// The fields in wire order; Truncated, Oversized and InvalidText from the readers, InvalidValue from every rule.
std::expected<SessionSnapshot, MessageError> decode_session_snapshot(BodyReader& reader);
// Accepts filled items and store; a caller that needs them empty must check that afterwards, as
// the status does.
std::expected<Holdings, MessageError> decode_holdings(BodyReader& reader);
std::expected<MemberCard, MessageError> decode_member_card(BodyReader& reader);
/// A count byte of at most max, then the cards.
std::expected<std::vector<MemberCard>, MessageError> read_card_list(BodyReader& reader, std::size_t max);
/// The optional trade state: its tag, then the state.
std::expected<std::optional<TradeState>, MessageError> decode_trade_state(BodyReader& reader);
// Reads gp and the three places, then applies is_valid_trade_offer, so a returned offer keeps its
// rules.
std::expected<TradeOffer, MessageError> decode_trade_offer(BodyReader& reader);
// Needs no reader, so an offer built in code can be held to the same rules as a decoded one.
bool is_valid_trade_offer(const TradeOffer& offer);
// Takes SHORTCUT_SLOT_BYTES bytes whatever the kind, and refuses non-zero bytes that the kind
// doesn't use.
std::expected<ShortcutSlot, MessageError> decode_shortcut_slot(BodyReader& reader);
std::expected<ChatTarget, MessageError> read_chat_target(BodyReader& reader);
// Takes one byte, except for wire code 18, which is followed by its payload.
std::expected<RequestOutcome, MessageError> decode_request_outcome(BodyReader& reader);
/// The two triple lists of the byte field; every failure, a short field included, is InvalidValue.
std::expected<AreaWords, MessageError> decode_area_words(std::uint16_t server, std::span<const std::uint8_t> field);
// Size, ranges and uniqueness of a whole storage list; the order of the entries doesn't matter.
bool is_valid_storage(std::span<const StoredItem> entries);

}  // namespace ostwend::protocol
