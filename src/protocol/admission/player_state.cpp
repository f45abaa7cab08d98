/*
 * Moves player state records to and from their wire bytes. One templated writer both encodes and
 * validates: encode_player_state points it at the caller's vector, while read_player_state fills a
 * record from the BodyReader and then runs the same writer into a stack buffer whose bytes are
 * thrown away, so both directions obey one set of range rules. read_player_state_block reads a few
 * leading values and flags around that record and an optional item. The wire carries no field
 * names, so reader and writer must keep the same field order.
 */
#include "protocol/admission/player_state.hpp"
#include "protocol/expected_try.hpp"

namespace ostwend::protocol {

namespace {

// A fixed buffer on the stack for validating by encoding.
struct PlayerStateScratch {
    // Sized for the largest record: 112 fixed bytes, 1 count byte and 8 entries of 17 (a tag and
    // four 32-bit values) make 249.
    std::array<std::uint8_t, PLAYER_STATE_MAX_BYTES> bytes{};
    std::size_t size = 0;
    void push(std::uint8_t v) {
        if (size < bytes.size()) bytes[size++] = v;
    }
};

struct PlayerStateVectorSink {
    std::vector<std::uint8_t>& out;
    void push(std::uint8_t v) { out.push_back(v); }
};

// Pushes the highest byte first: 0x1234 with width 2 gives 0x12, then 0x34. Bits above the width
// are dropped, so the width must cover the field's type.
template <typename Sink>
void player_state_put(Sink& sink, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) sink.push(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The one home of the record's rules.
template <typename Sink>
std::expected<void, MessageError> player_state_write(const PlayerStateRecord& r, Sink& sink) {
    // Tested before the first push, so a refusal here leaves the sink untouched. Player must not
    // be 0, while the other five fields may be.
    if (r.player == 0 || r.small_a > 11 || r.small_b > 7 || r.small_c > 17 || r.choice > 29 || r.flags > 7)
        return std::unexpected(MessageError::InvalidValue);
    player_state_put(sink, r.sequence, 8);
    player_state_put(sink, r.revision, 4);
    player_state_put(sink, r.player, 4);
    player_state_put(sink, r.small_a, 4);
    for (const auto v : r.values_a) player_state_put(sink, v, 4);
    player_state_put(sink, r.small_b, 4);
    for (const auto v : r.values_b) player_state_put(sink, v, 4);
    player_state_put(sink, r.small_c, 4);
    player_state_put(sink, r.choice, 4);
    player_state_put(sink, r.flags, 4);
    std::uint8_t count = 0;
    // Empty slots leave no trace on the wire: entries in slots 0 and 5 give a count of 2, and the
    // reader puts them in slots 0 and 1.
    for (const auto& slot : r.entries) count += slot.has_value() ? 1 : 0;
    sink.push(count);
    for (const auto& slot : r.entries) {
        if (!slot) continue;
        // The variant index goes out as the tag, so reordering the alternatives would change the
        // wire form and part it from the switch in player_state_read_entry.
        sink.push(static_cast<std::uint8_t>(slot->index()));
        const bool ok = std::visit(
            [&sink](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, PlayerStateEntry0> || std::is_same_v<E, PlayerStateEntry5>) {
                    sink.push(e.value);
                } else if constexpr (std::is_same_v<E, PlayerStateEntry1>) {
                    player_state_put(sink, e.first, 2);
                    player_state_put(sink, e.second, 2);
                } else if constexpr (std::is_same_v<E, PlayerStateEntry6>) {
                    // The tag and all earlier fields are in the sink by now, so this refusal
                    // leaves a partial record behind.
                    if (e.small > 9) return false;
                    sink.push(e.small);
                    player_state_put(sink, e.value, 2);
                } else {
                    // Entries 2, 3 and 4 land here through their shared base; on the wire only the
                    // tag tells them apart.
                    for (const auto v : e.values) player_state_put(sink, v, 4);
                }
                return true;
            },
            *slot);
        if (!ok) return std::unexpected(MessageError::InvalidValue);
    }
    return {};
}

std::expected<PlayerStateEntryQuad, MessageError> player_state_read_quad(BodyReader& reader) {
    PlayerStateEntryQuad q;
    for (auto& v : q.values) {
        OSTWEND_PROTOCOL_TRY(x, reader.read_u32());
        v = *x;
    }
    return q;
}

std::expected<PlayerStateEntry, MessageError> player_state_read_entry(BodyReader& reader) {
    OSTWEND_PROTOCOL_TRY(tag, reader.read_u8());
    switch (*tag) {
        case 0:
        case 5: {
            OSTWEND_PROTOCOL_TRY(v, reader.read_u8());
            if (*tag == 0) return PlayerStateEntry0{*v};
            return PlayerStateEntry5{*v};
        }
        case 1: {
            OSTWEND_PROTOCOL_TRY(first, reader.read_u16());
            OSTWEND_PROTOCOL_TRY(second, reader.read_u16());
            return PlayerStateEntry1{*first, *second};
        }
        case 2:
        case 3:
        case 4: {
            OSTWEND_PROTOCOL_TRY(q, player_state_read_quad(reader));
            // The quad initialises the base part of the aggregate, so the three types share one
            // reader.
            if (*tag == 2) return PlayerStateEntry2{*q};
            if (*tag == 3) return PlayerStateEntry3{*q};
            return PlayerStateEntry4{*q};
        }
        case 6: {
            OSTWEND_PROTOCOL_TRY(small, reader.read_u8());
            OSTWEND_PROTOCOL_TRY(v, reader.read_u16());
            // A small value over 9 passes here and is refused once read_player_state runs the
            // writer.
            return PlayerStateEntry6{*small, *v};
        }
        default: return std::unexpected(MessageError::InvalidValue);
    }
}

}  // namespace

std::expected<void, MessageError> encode_player_state(const PlayerStateRecord& record, std::vector<std::uint8_t>& out) {
    PlayerStateVectorSink sink{out};
    return player_state_write(record, sink);
}

std::expected<PlayerStateRecord, MessageError> read_player_state(BodyReader& reader) {
    PlayerStateRecord r;
    OSTWEND_PROTOCOL_TRY(sequence, reader.read_u64());
    r.sequence = *sequence;
    for (std::uint32_t* field : {&r.revision, &r.player, &r.small_a}) {
        OSTWEND_PROTOCOL_TRY(v, reader.read_u32());
        *field = *v;
    }
    for (auto& field : r.values_a) {
        OSTWEND_PROTOCOL_TRY(v, reader.read_u32());
        field = *v;
    }
    OSTWEND_PROTOCOL_TRY(small_b, reader.read_u32());
    r.small_b = *small_b;
    for (auto& field : r.values_b) {
        OSTWEND_PROTOCOL_TRY(v, reader.read_u32());
        field = *v;
    }
    for (std::uint32_t* field : {&r.small_c, &r.choice, &r.flags}) {
        OSTWEND_PROTOCOL_TRY(v, reader.read_u32());
        *field = *v;
    }
    OSTWEND_PROTOCOL_TRY(count, reader.read_u8());
    // Must come before the loop, which indexes entries by this count: a count of 9 would write
    // past the eight slots.
    if (*count > PLAYER_STATE_ENTRY_LIMIT) return std::unexpected(MessageError::InvalidValue);
    for (std::size_t i = 0; i < *count; ++i) {
        OSTWEND_PROTOCOL_TRY(entry, player_state_read_entry(reader));
        r.entries[i] = *entry;
    }
    PlayerStateScratch scratch;
    // The range rules run after every field is read, so a record that is both cut short and out of
    // range reports the read error. On a refusal here the reader already stands past the record.
    OSTWEND_PROTOCOL_TRY(valid, player_state_write(r, scratch));
    return r;
}

std::expected<PlayerStateBlock, MessageError> read_player_state_block(BodyReader& reader) {
    PlayerStateBlock b;
    OSTWEND_PROTOCOL_TRY(value, reader.read_u32());
    b.value = *value;
    OSTWEND_PROTOCOL_TRY(number, reader.read_u64());
    b.number = *number;
    for (bool* flag : {&b.flag_a, &b.flag_b, &b.flag_c}) {
        OSTWEND_PROTOCOL_TRY(f, reader.read_flag());
        *flag = *f;
    }
    // Both presence bytes come before either payload, and the payloads follow in the opposite
    // order: state flag, item tag, item, state.
    OSTWEND_PROTOCOL_TRY(state_present, reader.read_flag());
    OSTWEND_PROTOCOL_TRY(item_present, reader.read_tag());
    if (*item_present) {
        OSTWEND_PROTOCOL_TRY(item, read_item_ref(reader));
        b.item = *item;
    }
    if (*state_present) {
        OSTWEND_PROTOCOL_TRY(state, read_player_state(reader));
        b.state = *state;
    }
    return b;
}

}  // namespace ostwend::protocol
