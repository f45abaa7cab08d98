/*
 * Decodes the player's snapshot from a message body through one BodyReader that moves forward
 * field by field, so the order of the reads is the wire format. decode_session_snapshot drives the
 * work and hands nested records to smaller decoders, which share the count, optional and repeat
 * helpers of the unnamed namespace. The first failing read or rule ends decoding with its error,
 * and the half-built local record is dropped. Nothing here rewinds the reader after an error. The
 * area words are the exception to the single reader: they come from a byte field that gets a
 * reader of its own.
 */
#include "protocol/admission/session_snapshot.hpp"
#include "protocol/expected_try.hpp"

#include <algorithm>

namespace ostwend::protocol {

namespace {

// 2^35 is 34,359,738,368, so 34,359,738,367 is the largest value64 a card may carry. The ull
// suffix is needed, because shifting a 32-bit 1 by 35 is undefined.
constexpr std::uint64_t SNAPSHOT_VALUE64_LIMIT = 1ull << 35;

// Wraps a condition in an expected so that the long checks in decode_holdings leave through the
// same macro as the reads.
std::expected<void, MessageError> snapshot_require(bool ok) {
    if (!ok) return std::unexpected(MessageError::InvalidValue);
    return {};
}

// Rejects a count above max before the caller reserves or loops, so a body can't ask for more
// entries than its list allows. Zero passes and gives an empty list.
std::expected<std::uint8_t, MessageError> snapshot_count(BodyReader& in, std::size_t max) {
    OSTWEND_PROTOCOL_TRY(count, in.read_u8());
    if (*count > max) return std::unexpected(MessageError::InvalidValue);
    return *count;
}

std::expected<Identity, MessageError> snapshot_identity(BodyReader& in) { return in.read_array<16>(); }

std::expected<Appearance, MessageError> snapshot_appearance(BodyReader& in) {
    // Asks for no more than is left, so the read stays inside the body and its result is
    // dereferenced unchecked. With 2 bytes left, read_wire_appearance gets those 2 and judges the
    // shortage itself.
    const auto head = *in.read_raw(std::min<std::size_t>(in.remaining(), 4));
    const auto appearance = read_wire_appearance(head);
    // Keeps Truncated apart from the other appearance faults, which all become InvalidValue.
    if (!appearance)
        return std::unexpected(appearance.error() == AppearanceFault::Truncated ? MessageError::Truncated
                                                                                : MessageError::InvalidValue);
    return *appearance;
}

// A count byte, then 16 bytes for each identity: a count of 3 takes 49 bytes in all.
std::expected<std::vector<Identity>, MessageError> snapshot_identities(BodyReader& in, std::size_t max) {
    OSTWEND_PROTOCOL_TRY(count, snapshot_count(in, max));
    std::vector<Identity> out;
    out.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        OSTWEND_PROTOCOL_TRY(identity, snapshot_identity(in));
        out.push_back(*identity);
    }
    return out;
}

// Compares the key of next with the key of each entry already accepted. Callers must ask before
// they push next, or it would match itself. The scan is linear, over 102 entries at most.
template <typename T, typename Key>
bool snapshot_repeats(const std::vector<T>& seen, const T& next, Key key) {
    return std::ranges::any_of(seen, [&](const T& e) { return key(e) == key(next); });
}

// Chat lines and shortcut labels share the text rule; the label is the first 20 bytes of its slot.
std::expected<ShortcutSlot, MessageError> snapshot_slot_from(std::span<const std::uint8_t> b) {
    // The span must hold SHORTCUT_SLOT_BYTES bytes, as the indexing below doesn't test its length;
    // both callers cut exactly that many.
    const std::uint8_t kind = b[0];
    if (kind > 4 && kind != 255) return std::unexpected(MessageError::InvalidValue);
    ShortcutSlot slot;
    // Rebuilds the bytes the slot should have from its parsed values, starting from zeroes.
    // Whatever the kind doesn't use stays zero, so the comparison at the end rejects stray bytes
    // without a test for each one.
    std::array<std::uint8_t, SHORTCUT_SLOT_BYTES> canonical{};
    canonical[0] = kind;
    // The label text starts at byte 4, and bytes 1 to 3 have to be zero because canonical never
    // sets them for this kind.
    if (kind == 0) {
        const auto label = shortcut_text_from_wire(b.subspan<4, SHORTCUT_TEXT_BYTES>());
        if (!label) return std::unexpected(MessageError::InvalidValue);
        std::ranges::copy(label->bytes(), canonical.begin() + 4);
        slot = ShortcutLabel{*label};
    } else if (kind != 255) {
        // The value is big-endian: bytes 0x01 and 0x2C give 300.
        ShortcutAction action{.kind = kind, .index = 0, .value = static_cast<std::uint16_t>((b[2] << 8) | b[3])};
        // Kinds 1 and 3 have no index. Theirs stays 0, so a non-zero byte 1 fails the comparison
        // below instead of being silently dropped.
        if (kind == 2 || kind == 4) {
            if (b[1] >= 15) return std::unexpected(MessageError::InvalidValue);
            action.index = b[1];
        }
        canonical[1] = action.index;
        canonical[2] = static_cast<std::uint8_t>(action.value >> 8);
        canonical[3] = static_cast<std::uint8_t>(action.value);
        slot = action;
    }
    // Kind 255 arrives here with the variant's default, ShortcutEmpty, and needs 23 zero bytes
    // after the kind. Since the bytes must equal the rebuilt ones, each decoded slot has exactly
    // one accepted byte form.
    if (!std::ranges::equal(canonical, b)) return std::unexpected(MessageError::InvalidValue);
    return slot;
}

std::expected<ChatEntry, MessageError> snapshot_chat_entry(BodyReader& in) {
    ChatEntry e;
    OSTWEND_PROTOCOL_TRY(target, read_chat_target(in));
    e.target = *target;
    OSTWEND_PROTOCOL_TRY(sender, snapshot_identity(in));
    e.sender = *sender;
    OSTWEND_PROTOCOL_TRY(name, read_text(in, 48));
    e.sender_name = std::move(*name);
    // The text is a fixed field, consumed whole however short the line in it is. Having asked for
    // exactly CHAT_TEXT_BYTES, the code may then take a span with that size in its type.
    OSTWEND_PROTOCOL_TRY(wire, in.read_raw(CHAT_TEXT_BYTES));
    const auto text = chat_text_from_wire(wire->first<CHAT_TEXT_BYTES>());
    if (!text) return std::unexpected(MessageError::InvalidValue);
    e.text = *text;
    return e;
}

// The tag picks the alternative: 0 is followed by one state byte, 1 by an item notice. Another tag
// is refused at once, since nothing tells how many bytes would belong to it.
std::expected<Notice, MessageError> snapshot_notice(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(tag, in.read_u8());
    if (*tag == 0) {
        OSTWEND_PROTOCOL_TRY(state, in.read_u8());
        if (*state > 2) return std::unexpected(MessageError::InvalidValue);
        return NoticeState{*state};
    }
    if (*tag != 1) return std::unexpected(MessageError::InvalidValue);
    NoticeItem n;
    OSTWEND_PROTOCOL_TRY(identity, snapshot_identity(in));
    n.identity = *identity;
    OSTWEND_PROTOCOL_TRY(name, read_text(in, 48));
    n.name = std::move(*name);
    OSTWEND_PROTOCOL_TRY(item, read_item_ref(in));
    n.item = *item;
    OSTWEND_PROTOCOL_TRY(kind, in.read_u8());
    if (*kind > 4) return std::unexpected(MessageError::InvalidValue);
    n.kind = *kind;
    return n;
}

std::expected<SnapshotStatus, MessageError> snapshot_status(BodyReader& in) {
    SnapshotStatus s;
    OSTWEND_PROTOCOL_TRY(level, in.read_u16());
    // Level 0 and levels from 100 up are refused before the rest of the status is read.
    if (*level < 1 || *level > 99) return std::unexpected(MessageError::InvalidValue);
    s.level = *level;
    OSTWEND_PROTOCOL_TRY(value_a, in.read_u64());
    s.value_a = *value_a;
    OSTWEND_PROTOCOL_TRY(value_b, in.read_u32());
    s.value_b = *value_b;
    OSTWEND_PROTOCOL_TRY(value_c, in.read_u64());
    s.value_c = *value_c;
    for (auto& n : s.numbers) {
        OSTWEND_PROTOCOL_TRY(v, in.read_u16());
        n = *v;
    }
    OSTWEND_PROTOCOL_TRY(value_d, in.read_u32());
    s.value_d = *value_d;
    OSTWEND_PROTOCOL_TRY(holdings, decode_holdings(in));
    // The status uses the holdings record for its identity, value, equipment and values only.
    // decode_holdings accepts items and store entries, so the rule that both are empty has to be
    // applied here.
    if (!holdings->items.empty() || !holdings->store.empty()) return std::unexpected(MessageError::InvalidValue);
    s.holdings = std::move(*holdings);
    return s;
}

// Each triple takes 6 bytes. Only the count is checked here; snapshot_words_valid judges the words
// and repeats once both lists are read.
std::expected<std::vector<WordTriple>, MessageError> snapshot_word_list(BodyReader& in, std::size_t max) {
    OSTWEND_PROTOCOL_TRY(count, snapshot_count(in, max));
    std::vector<WordTriple> out;
    out.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        WordTriple t{};
        for (auto& v : t) {
            OSTWEND_PROTOCOL_TRY(word, in.read_u16());
            v = *word;
        }
        out.push_back(t);
    }
    return out;
}

// Each word must be below 480 and no triple may occur twice in the list. Order within a triple
// counts, so {1, 2, 3} and {3, 2, 1} are different. An empty list is valid.
bool snapshot_words_valid(const std::vector<WordTriple>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (std::ranges::any_of(list[i], [](std::uint16_t v) { return v >= AREA_WORD_LIMIT; })) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (list[j] == list[i]) return false;
    }
    return true;
}

// Reads the presence tag and calls read only when it is set, so an absent value takes no bytes
// beyond its tag. Callers must name T, since it can't be deduced from the arguments.
template <typename T, typename Read>
std::expected<std::optional<T>, MessageError> snapshot_optional(BodyReader& in, Read read) {
    OSTWEND_PROTOCOL_TRY(present, in.read_tag());
    if (!*present) return std::nullopt;
    OSTWEND_PROTOCOL_TRY(value, read(in));
    return std::optional<T>{std::move(*value)};
}

// Checks no ranges because its two users differ: the holdings' store takes slots up to 98, the
// account storage only up to 29. Each caller must apply its own rule to the result.
std::expected<StoredItem, MessageError> snapshot_stored_item(BodyReader& in) {
    StoredItem e;
    OSTWEND_PROTOCOL_TRY(slot, in.read_u8());
    e.slot = *slot;
    OSTWEND_PROTOCOL_TRY(item, read_item_ref(in));
    e.item = *item;
    OSTWEND_PROTOCOL_TRY(count, in.read_u8());
    e.count = *count;
    return e;
}

std::expected<AccountStorage, MessageError> snapshot_storage(BodyReader& in) {
    AccountStorage s;
    OSTWEND_PROTOCOL_TRY(value, in.read_u64());
    s.storage_value = *value;
    OSTWEND_PROTOCOL_TRY(count, snapshot_count(in, STORAGE_ENTRY_LIMIT));
    s.entries.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        OSTWEND_PROTOCOL_TRY(entry, snapshot_stored_item(in));
        s.entries.push_back(*entry);
    }
    // The rules run once the whole list is read, so a body that ends inside the entries is
    // reported as a read error even if an earlier entry was bad.
    if (!is_valid_storage(s.entries)) return std::unexpected(MessageError::InvalidValue);
    return s;
}

}  // namespace

// The member code is checked as soon as it is read, but the rules for the pairs, value64 and flag
// wait until all fields are in. A body cut off before the flag therefore gives the read error
// rather than InvalidValue for a bad pair.
std::expected<MemberCard, MessageError> decode_member_card(BodyReader& in) {
    MemberCard c;
    OSTWEND_PROTOCOL_TRY(identity, snapshot_identity(in));
    c.identity = *identity;
    OSTWEND_PROTOCOL_TRY(code_text, read_text(in, MEMBER_CODE_TEXT_BYTES));
    const auto code = parse_member_code(*code_text);
    if (!code) return std::unexpected(MessageError::InvalidValue);
    c.code = *code;
    OSTWEND_PROTOCOL_TRY(name, read_text(in, 48));
    c.name = std::move(*name);
    OSTWEND_PROTOCOL_TRY(appearance, snapshot_appearance(in));
    c.appearance = *appearance;
    OSTWEND_PROTOCOL_TRY(a_current, in.read_u16());
    OSTWEND_PROTOCOL_TRY(a_max, in.read_u16());
    OSTWEND_PROTOCOL_TRY(b_current, in.read_i16());
    OSTWEND_PROTOCOL_TRY(b_max, in.read_i16());
    c.pair_a_current = *a_current, c.pair_a_max = *a_max, c.pair_b_current = *b_current, c.pair_b_max = *b_max;
    OSTWEND_PROTOCOL_TRY(value64, in.read_u64());
    c.value64 = *value64;
    OSTWEND_PROTOCOL_TRY(value16, in.read_i16());
    c.value16 = *value16;
    OSTWEND_PROTOCOL_TRY(treasures, in.read_u32());
    c.treasures = *treasures;
    OSTWEND_PROTOCOL_TRY(description, read_card_description(in));
    c.description = *description;
    OSTWEND_PROTOCOL_TRY(flag, in.read_u8());
    // The pair bounds are signed tests; the order tests then compare the same values unsigned.
    const auto signed_a_current = static_cast<std::int16_t>(c.pair_a_current);
    // A maximum of 0x8000 or more turns negative here and fails the test for at least 1. Accepted
    // maxima are thus 1 to 32767, with a current value from 0 up to the maximum: 100 of 100
    // passes, 101 of 100 doesn't.
    const auto signed_a_max = static_cast<std::int16_t>(c.pair_a_max);
    // The flag was read as a plain byte, so values above 1 have to be refused here before it is
    // turned into a bool.
    if (*flag > 1 || signed_a_max < 1 || c.pair_b_max < 1 || signed_a_current < 0 || c.pair_b_current < 0 ||
        c.pair_a_current > c.pair_a_max ||
        static_cast<std::uint16_t>(c.pair_b_current) > static_cast<std::uint16_t>(c.pair_b_max) ||
        c.value64 >= SNAPSHOT_VALUE64_LIMIT)
        return std::unexpected(MessageError::InvalidValue);
    c.flag = *flag == 1;
    return c;
}

// The limit comes from the caller because the lists differ: 32 for cards_a, 8 for cards_b and
// cards_c, 3 for a party. One bad card fails the whole list.
std::expected<std::vector<MemberCard>, MessageError> read_card_list(BodyReader& in, std::size_t max) {
    OSTWEND_PROTOCOL_TRY(count, snapshot_count(in, max));
    std::vector<MemberCard> out;
    out.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        OSTWEND_PROTOCOL_TRY(card, decode_member_card(in));
        out.push_back(std::move(*card));
    }
    return out;
}

// After the identity and value come four counted lists in fixed order: items, store, equipment,
// values. Items and store entries are compared with those already accepted before they are pushed,
// so the first offending entry ends decoding.
std::expected<Holdings, MessageError> decode_holdings(BodyReader& in) {
    Holdings h;
    OSTWEND_PROTOCOL_TRY(identity, snapshot_identity(in));
    h.identity = *identity;
    OSTWEND_PROTOCOL_TRY(value, in.read_u64());
    h.value = *value;

    OSTWEND_PROTOCOL_TRY(item_count, snapshot_count(in, HOLDINGS_ITEM_LIMIT));
    h.items.reserve(*item_count);
    for (std::size_t i = 0; i < *item_count; ++i) {
        // The five bytes are slot, category, a big-endian id and the count: 45, 14, 0, 5, 1 is one
        // of item 5 in category 14, at slot 45.
        OSTWEND_PROTOCOL_TRY(raw, in.read_raw(5));
        const HoldingsItem e{.slot = (*raw)[0],
                             .category = (*raw)[1],
                             .id = static_cast<std::uint16_t>(((*raw)[2] << 8) | (*raw)[3]),
                             .count = (*raw)[4]};
        // Category 14 has a fixed slot for each id: ids 0 to 61 fill slots 40 to 101, so id 5 must
        // be at slot 45. The other categories share slots 0 to 39. The sum is computed as int and
        // can't wrap.
        const bool placed = e.category == 14 ? e.id <= 61 && e.slot == e.id + 40 : e.slot < 40;
        // Both the slot and the category with id must be new, so one item can't be split over two
        // slots, even if the summed count would stay within 99.
        OSTWEND_PROTOCOL_TRY(ok, snapshot_require(e.category <= 14 && e.count >= 1 && e.count <= 99 && placed &&
                                                  !snapshot_repeats(h.items, e, [](const auto& x) { return x.slot; }) &&
                                                  !snapshot_repeats(h.items, e, [](const auto& x) {
                                                      return std::pair{x.category, x.id};
                                                  })));
        h.items.push_back(e);
    }

    OSTWEND_PROTOCOL_TRY(store_count, snapshot_count(in, HOLDINGS_STORE_LIMIT));
    h.store.reserve(*store_count);
    for (std::size_t i = 0; i < *store_count; ++i) {
        OSTWEND_PROTOCOL_TRY(entry, snapshot_stored_item(in));
        const StoredItem e = *entry;
        // The store's rules differ from those of the items: slots run to 98, category 14 is
        // refused, and repeats are found by comparing the whole ItemRef.
        OSTWEND_PROTOCOL_TRY(ok, snapshot_require(
                                     e.slot <= 98 && e.item.category <= 13 && e.count >= 1 && e.count <= 99 &&
                                     !snapshot_repeats(h.store, e, [](const auto& x) { return x.slot; }) &&
                                     !snapshot_repeats(h.store, e, [](const auto& x) { return x.item; })));
        h.store.push_back(e);
    }

    OSTWEND_PROTOCOL_TRY(equipment_count, snapshot_count(in, HOLDINGS_EQUIPMENT_LIMIT));
    h.equipment.reserve(*equipment_count);
    for (std::size_t i = 0; i < *equipment_count; ++i) {
        EquipmentEntry e;
        OSTWEND_PROTOCOL_TRY(position, in.read_u8());
        e.position = *position;
        OSTWEND_PROTOCOL_TRY(item, read_item_ref(in));
        e.item = *item;
        // Equipment has no count on the wire; a position from 0 to 4 and a category from 0 to 9
        // are what is required.
        OSTWEND_PROTOCOL_TRY(ok, snapshot_require(e.position <= 4 && e.item.category <= 9));
        h.equipment.push_back(e);
    }

    // The values are kept as sent; only their number is limited.
    OSTWEND_PROTOCOL_TRY(value_count, snapshot_count(in, HOLDINGS_VALUE_LIMIT));
    h.values.reserve(*value_count);
    for (std::size_t i = 0; i < *value_count; ++i) {
        OSTWEND_PROTOCOL_TRY(v, in.read_u16());
        h.values.push_back(*v);
    }
    return h;
}

// Empty places are skipped wherever they stand, so an offer with only its third place filled is
// valid, and so is one with no items. A gp of exactly 9,999,999 still passes.
bool is_valid_trade_offer(const TradeOffer& offer) {
    if (offer.gp > TRADE_GP_LIMIT) return false;
    for (std::size_t i = 0; i < offer.items.size(); ++i) {
        const auto& item = offer.items[i];
        if (!item) continue;
        if (item->count < 1 || item->count > 99 || item->category > 14 || item->id >= 0x8000) return false;
        // These four ids of category 14 can't be offered; its other ids are held to the general
        // limits above.
        if (item->category == 14 && (item->id == 42 || item->id == 44 || item->id == 45 || item->id == 49))
            return false;
        // The count takes no part in the comparison, so 5 and 3 of the same item in two places are
        // refused rather than added up.
        for (std::size_t j = 0; j < i; ++j)
            if (offer.items[j] && offer.items[j]->category == item->category && offer.items[j]->id == item->id)
                return false;
    }
    return true;
}

std::expected<TradeOffer, MessageError> decode_trade_offer(BodyReader& in) {
    TradeOffer offer;
    OSTWEND_PROTOCOL_TRY(gp, in.read_u32());
    offer.gp = *gp;
    // Each of the three places has its own tag, so positions are preserved: a missing first item
    // leaves place 0 empty and doesn't shift the others.
    for (auto& slot : offer.items) {
        OSTWEND_PROTOCOL_TRY(present, in.read_tag());
        if (!*present) continue;
        OSTWEND_PROTOCOL_TRY(raw, in.read_raw(4));
        slot = TradeItem{
            .category = (*raw)[0], .id = static_cast<std::uint16_t>(((*raw)[1] << 8) | (*raw)[2]), .count = (*raw)[3]};
    }
    // The offer is judged as a whole, since the repeat rule needs all three places.
    if (!is_valid_trade_offer(offer)) return std::unexpected(MessageError::InvalidValue);
    return offer;
}

std::expected<std::optional<TradeState>, MessageError> decode_trade_state(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(present, in.read_tag());
    // No trade is a success that holds an empty optional, which callers must tell apart from an
    // error.
    if (!*present) return std::optional<TradeState>{};
    TradeState t;
    OSTWEND_PROTOCOL_TRY(trade_value, in.read_u64());
    t.trade_value = *trade_value;
    OSTWEND_PROTOCOL_TRY(other, snapshot_identity(in));
    t.other = *other;
    OSTWEND_PROTOCOL_TRY(flag, in.read_flag());
    t.flag = *flag;
    OSTWEND_PROTOCOL_TRY(stage, in.read_u8());
    if (*stage > 4) return std::unexpected(MessageError::InvalidValue);
    t.stage = *stage;
    OSTWEND_PROTOCOL_TRY(value2, in.read_u64());
    t.value2 = *value2;
    OSTWEND_PROTOCOL_TRY(offer_a, decode_trade_offer(in));
    t.offer_a = *offer_a;
    OSTWEND_PROTOCOL_TRY(offer_b, decode_trade_offer(in));
    t.offer_b = *offer_b;
    for (bool& f : t.flags) {
        OSTWEND_PROTOCOL_TRY(v, in.read_flag());
        f = *v;
    }
    OSTWEND_PROTOCOL_TRY(extra, in.read_u8());
    t.extra = *extra;
    // The tail's holdings keep all that decode_holdings accepts, including the items and store
    // entries that the status refuses.
    const auto read_tail = [](BodyReader& r) -> std::expected<TradeTail, MessageError> {
        OSTWEND_PROTOCOL_TRY(value, r.read_u64());
        OSTWEND_PROTOCOL_TRY(holdings, decode_holdings(r));
        return TradeTail{*value, std::move(*holdings)};
    };
    OSTWEND_PROTOCOL_TRY(tail, snapshot_optional<TradeTail>(in, read_tail));
    t.tail = std::move(*tail);
    return std::optional<TradeState>{std::move(t)};
}

// Goes through the same function as the 16 slots of the snapshot, so a slot is accepted or refused
// alike on both paths.
std::expected<ShortcutSlot, MessageError> decode_shortcut_slot(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(raw, in.read_raw(SHORTCUT_SLOT_BYTES));
    return snapshot_slot_from(*raw);
}

// The channel decides whether an identity follows. Reading one for channels 0 to 2 would swallow
// the next field's bytes, so for those tell stays zero.
std::expected<ChatTarget, MessageError> read_chat_target(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(channel, in.read_u8());
    if (*channel > CHAT_CHANNEL_TELL) return std::unexpected(MessageError::InvalidValue);
    ChatTarget t{.channel = *channel};
    if (*channel == CHAT_CHANNEL_TELL) {
        OSTWEND_PROTOCOL_TRY(tell, snapshot_identity(in));
        t.tell = *tell;
    }
    return t;
}

// Wire code 0 means no outcome, 1 to 24 go through the table, and 32 to 52 become outcome 24 with
// a sub code. Codes 25 to 31 and those above 52 are InvalidValue.
std::expected<RequestOutcome, MessageError> decode_request_outcome(BodyReader& in) {
    // Outcome values of wire codes 1..24; code 18 carries outcome 4's payload.
    constexpr std::array<std::uint8_t, 25> outcomes{0,  8,  9,  11, 12, 13, 14, 15, 16, 17, 19, 21, 7,
                                                    10, 22, 23, 5,  6,  4,  3,  18, 1,  2,  0,  20};
    OSTWEND_PROTOCOL_TRY(code, in.read_u8());
    RequestOutcome out;
    // The outcome stays unset here, which is not the same as outcome 0: that one comes from wire
    // code 23.
    if (*code == 0) return out;
    if (*code <= 24) {
        out.outcome = outcomes[*code];
        // The test is on the wire code, not on the outcome. Code 18 maps to outcome 4 and has
        // payload bytes, while code 4 maps to outcome 12 and has none.
        if (*code == 18) {
            RequestOutcomePayload p;
            OSTWEND_PROTOCOL_TRY(value, in.read_u16());
            p.value = *value;
            for (auto& n : p.numbers) {
                OSTWEND_PROTOCOL_TRY(v, in.read_u32());
                n = *v;
            }
            OSTWEND_PROTOCOL_TRY(flag, in.read_flag());
            p.flag = *flag;
            out.payload = p;
        }
        return out;
    }
    if (*code < 32 || *code > 52) return std::unexpected(MessageError::InvalidValue);
    constexpr std::array<std::uint8_t, 8> tail_codes{1, 2, 3, 0, 20, 4, 5, 6};  // wire codes 45..52
    out.outcome = 24;
    // Codes 32 to 44 give 7 to 19 by subtraction; the last eight need the table, where 48 gives 0
    // and 49 gives 20. Together the 21 codes cover sub codes 0 to 20 once each.
    out.sub_code = *code <= 44 ? static_cast<std::uint8_t>(*code - 25) : tail_codes[*code - 45];
    return out;
}

std::expected<AreaWords, MessageError> decode_area_words(std::uint16_t server, std::span<const std::uint8_t> field) {
    // This reader sees the field alone, so a count that is too large can't run on into the rest of
    // the message.
    BodyReader in(field, 0);
    auto list_a = snapshot_word_list(in, 64);
    if (!list_a) return std::unexpected(MessageError::InvalidValue);
    auto list_b = snapshot_word_list(in, 20);
    if (!list_b) return std::unexpected(MessageError::InvalidValue);
    // Leftover bytes are refused, so the lists must fill the field exactly: one triple in each
    // takes 1 + 6 + 1 + 6 = 14 bytes. The lists are validated separately, so the same triple may
    // stand in both.
    if (!in.at_end() || server < 1 || server > 6 || !snapshot_words_valid(*list_a) || !snapshot_words_valid(*list_b))
        return std::unexpected(MessageError::InvalidValue);
    return AreaWords{server, std::move(*list_a), std::move(*list_b)};
}

// Tests the size itself, because a caller may pass a list that never went through the count check.
// Slots and items must each be unique, and an empty list is valid.
bool is_valid_storage(std::span<const StoredItem> entries) {
    if (entries.size() > STORAGE_ENTRY_LIMIT) return false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.slot > 29 || e.count < 1 || e.count > 99 || e.item.category > 13) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (entries[j].slot == e.slot || entries[j].item == e.item) return false;
    }
    return true;
}

// No field is labelled on the wire, so a read that is moved or left out shifts the meaning of all
// that follow. Bytes after the storage are not tested here; they stay with the caller's reader.
std::expected<SessionSnapshot, MessageError> decode_session_snapshot(BodyReader& in) {
    SessionSnapshot s;
    OSTWEND_PROTOCOL_TRY(status, snapshot_optional<SnapshotStatus>(in, snapshot_status));
    s.status = std::move(*status);
    OSTWEND_PROTOCOL_TRY(area_value, in.read_u32());
    s.area_value = *area_value;
    const auto read_words = [](BodyReader& r) -> std::expected<AreaWords, MessageError> {
        OSTWEND_PROTOCOL_TRY(server, r.read_u16());
        // The whole field is taken before its contents are decoded, so a body that ends inside it
        // gives the reader's error, while bad contents give InvalidValue.
        OSTWEND_PROTOCOL_TRY(field, read_bytes(r, AREA_WORDS_FIELD_LIMIT));
        return decode_area_words(*server, *field);
    };
    OSTWEND_PROTOCOL_TRY(words, snapshot_optional<AreaWords>(in, read_words));
    s.area_words = std::move(*words);
    // The block is 300 bytes, one and then 299, stored without any check of their contents.
    const auto read_raw = [](BodyReader& r) -> std::expected<RawBlock, MessageError> {
        OSTWEND_PROTOCOL_TRY(first, r.read_u8());
        OSTWEND_PROTOCOL_TRY(bytes, r.read_array<299>());
        return RawBlock{*first, *bytes};
    };
    OSTWEND_PROTOCOL_TRY(raw, snapshot_optional<RawBlock>(in, read_raw));
    s.raw_block = std::move(*raw);

    OSTWEND_PROTOCOL_TRY(known_count, snapshot_count(in, SNAPSHOT_KNOWN_WORD_LIMIT));
    s.known_words.reserve(*known_count);
    for (std::size_t i = 0; i < *known_count; ++i) {
        OSTWEND_PROTOCOL_TRY(category, in.read_u8());
        OSTWEND_PROTOCOL_TRY(word, in.read_u16());
        if (*category > 4 || *word >= AREA_WORD_LIMIT) return std::unexpected(MessageError::InvalidValue);
        s.known_words.push_back({*category, *word});
    }

    OSTWEND_PROTOCOL_TRY(cards_a, read_card_list(in, SNAPSHOT_CARDS_A_LIMIT));
    s.cards_a = std::move(*cards_a);
    OSTWEND_PROTOCOL_TRY(identities, snapshot_identities(in, SNAPSHOT_IDENTITY_LIMIT));
    s.identities = std::move(*identities);

    OSTWEND_PROTOCOL_TRY(address_count, snapshot_count(in, SNAPSHOT_ADDRESS_LIMIT));
    s.addresses.reserve(*address_count);
    for (std::size_t i = 0; i < *address_count; ++i) {
        OSTWEND_PROTOCOL_TRY(card, decode_member_card(in));
        // The group and online flag follow each card directly, so they have to be read inside the
        // loop and not as lists of their own.
        OSTWEND_PROTOCOL_TRY(group, in.read_u8());
        if (*group > 8) return std::unexpected(MessageError::InvalidValue);
        OSTWEND_PROTOCOL_TRY(online, in.read_flag());
        s.addresses.push_back({std::move(*card), *group, *online});
    }

    OSTWEND_PROTOCOL_TRY(cards_b, read_card_list(in, SNAPSHOT_CARD_LIST_LIMIT));
    s.cards_b = std::move(*cards_b);
    OSTWEND_PROTOCOL_TRY(cards_c, read_card_list(in, SNAPSHOT_CARD_LIST_LIMIT));
    s.cards_c = std::move(*cards_c);
    for (auto& list : s.lists_d) {
        OSTWEND_PROTOCOL_TRY(ids, snapshot_identities(in, SNAPSHOT_CARD_LIST_LIMIT));
        list = std::move(*ids);
    }

    const auto read_party = [](BodyReader& r) -> std::expected<SnapshotParty, MessageError> {
        OSTWEND_PROTOCOL_TRY(mode, r.read_u8());
        if (*mode > 2) return std::unexpected(MessageError::InvalidValue);
        OSTWEND_PROTOCOL_TRY(members, read_card_list(r, SNAPSHOT_PARTY_LIMIT));
        return SnapshotParty{*mode, std::move(*members)};
    };
    OSTWEND_PROTOCOL_TRY(party, snapshot_optional<SnapshotParty>(in, read_party));
    s.party = std::move(*party);
    // This value has its own presence tag and isn't tied to the party, so either can be present
    // without the other.
    OSTWEND_PROTOCOL_TRY(party_value, snapshot_optional<std::uint16_t>(in, [](BodyReader& r) { return r.read_u16(); }));
    s.party_value = *party_value;
    const auto read_extra = [](BodyReader& r) -> std::expected<ExtraValues, MessageError> {
        ExtraValues e;
        OSTWEND_PROTOCOL_TRY(value, r.read_u16());
        e.value = *value;
        for (auto& n : e.numbers) {
            OSTWEND_PROTOCOL_TRY(v, r.read_u32());
            n = *v;
        }
        return e;
    };
    OSTWEND_PROTOCOL_TRY(extra, snapshot_optional<ExtraValues>(in, read_extra));
    s.extra_values = *extra;

    // All 16 slots are taken in one read of 384 bytes, so a short body fails before any slot is
    // judged. Slot 15 covers bytes 360 to 383.
    OSTWEND_PROTOCOL_TRY(slots, in.read_raw(SHORTCUT_SLOT_BYTES * SHORTCUT_SLOT_COUNT));
    for (std::size_t i = 0; i < SHORTCUT_SLOT_COUNT; ++i) {
        OSTWEND_PROTOCOL_TRY(slot, snapshot_slot_from(slots->subspan(i * SHORTCUT_SLOT_BYTES, SHORTCUT_SLOT_BYTES)));
        s.shortcuts[i] = *slot;
    }

    OSTWEND_PROTOCOL_TRY(chat_count, snapshot_count(in, SNAPSHOT_CHAT_LIMIT));
    s.chat.reserve(*chat_count);
    for (std::size_t i = 0; i < *chat_count; ++i) {
        OSTWEND_PROTOCOL_TRY(entry, snapshot_chat_entry(in));
        s.chat.push_back(std::move(*entry));
    }
    OSTWEND_PROTOCOL_TRY(notice_count, snapshot_count(in, SNAPSHOT_NOTICE_LIMIT));
    s.notices.reserve(*notice_count);
    for (std::size_t i = 0; i < *notice_count; ++i) {
        OSTWEND_PROTOCOL_TRY(notice, snapshot_notice(in));
        s.notices.push_back(std::move(*notice));
    }

    OSTWEND_PROTOCOL_TRY(trade, decode_trade_state(in));
    s.trade = std::move(*trade);
    // The outcome has no presence tag; its wire code 0 does that job.
    OSTWEND_PROTOCOL_TRY(outcome, decode_request_outcome(in));
    s.outcome = *outcome;
    OSTWEND_PROTOCOL_TRY(storage, snapshot_optional<AccountStorage>(in, snapshot_storage));
    s.storage = std::move(*storage);
    return s;
}

}  // namespace ostwend::protocol
