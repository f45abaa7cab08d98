/*
 * Decodes one server outcome: a tag byte, then a payload whose layout depends on the tag.
 * decode_server_outcome maps the tag to a kind through a table and fills just the fields that tag
 * carries, leaving the others at their defaults. It reads from the caller's reader and does not
 * test for its end, so further data may follow.
 */
#include "protocol/admission/server_outcome.hpp"
#include "protocol/expected_try.hpp"

#include <array>
#include <initializer_list>

namespace ostwend::protocol {

namespace {

// Indexed by wire tag, giving the outcome kind: tag 9 is kind 23, tag 26 is kind 17. The switch in
// decode_server_outcome works on tags, not on these kinds.
constexpr std::array<std::uint16_t, SERVER_OUTCOME_TAG_LIMIT> SERVER_OUTCOME_KINDS{
    SERVER_OUTCOME_NONE, 12, 26, 27, 13, 15, 16, 25, 14, 23, 11, 21, 0, 10, 5, 6, 7, 8, 18, 19, 3, 4, 2, 9, 20, 24, 17};

std::expected<std::uint64_t, MessageError> server_outcome_nonzero_value(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(value, in.read_u64());
    if (*value == 0) return std::unexpected(MessageError::InvalidValue);
    return *value;
}

// Accepts exactly three codes; any other fails the whole outcome.
std::expected<std::uint16_t, MessageError> server_outcome_code(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(code, in.read_u16());
    if (*code != 1 && *code != 156 && *code != 162) return std::unexpected(MessageError::InvalidValue);
    return *code;
}

// Reads a presence tag and, if it is true, the value through read. An absent value is a success
// holding nullopt, while a failed read is an error, so callers can tell the two apart.
template <typename T, typename Read>
std::expected<std::optional<T>, MessageError> server_outcome_optional(BodyReader& in, Read read) {
    OSTWEND_PROTOCOL_TRY(present, in.read_tag());
    if (!*present) return std::nullopt;
    OSTWEND_PROTOCOL_TRY(value, read(in));
    return std::optional<T>{*value};
}

// Wraps the member call in a plain function so that it can be passed as the read argument above.
std::expected<Identity, MessageError> server_outcome_blob(BodyReader& in) { return in.read_array<16>(); }

}  // namespace

// Gives SERVER_OUTCOME_NONE for a tag out of range, where decoding fails instead. For tag 12 it
// gives 0 even when the decoder would settle on 1, since it sees no payload.
std::uint16_t server_outcome_kind(std::uint8_t wire_tag) {
    return wire_tag < SERVER_OUTCOME_TAG_LIMIT ? SERVER_OUTCOME_KINDS[wire_tag] : SERVER_OUTCOME_NONE;
}

std::expected<ServerOutcome, MessageError> decode_server_outcome(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(tag, in.read_u8());
    // Must come before the table lookup, which has no bounds check.
    if (*tag >= SERVER_OUTCOME_TAG_LIMIT) return std::unexpected(MessageError::InvalidValue);
    ServerOutcome o;
    o.kind = SERVER_OUTCOME_KINDS[*tag];
    switch (*tag) {
        case 6:
        case 23:
        case 26: {
            OSTWEND_PROTOCOL_TRY(item, read_item_ref(in));
            o.item = *item;
            break;
        }
        case 9: {
            OSTWEND_PROTOCOL_TRY(value, server_outcome_nonzero_value(in));
            o.outcome_value = *value;
            OSTWEND_PROTOCOL_TRY(code, server_outcome_code(in));
            o.outcome_code = *code;
            OSTWEND_PROTOCOL_TRY(item, server_outcome_optional<ItemRef>(in, read_item_ref));
            o.item = *item;
            OSTWEND_PROTOCOL_TRY(item_2, server_outcome_optional<ItemRef>(in, read_item_ref));
            o.item_2 = *item_2;
            break;
        }
        case 11: {
            OSTWEND_PROTOCOL_TRY(value, server_outcome_nonzero_value(in));
            o.outcome_value = *value;
            // Three required items with no presence tags, stored in wire order.
            for (auto* slot : {&o.item, &o.item_2, &o.item_3}) {
                OSTWEND_PROTOCOL_TRY(item, read_item_ref(in));
                *slot = *item;
            }
            break;
        }
        case 12: {
            OSTWEND_PROTOCOL_TRY(value, server_outcome_nonzero_value(in));
            o.outcome_value = *value;
            OSTWEND_PROTOCOL_TRY(flag_a, in.read_flag());
            o.flag_a = *flag_a;
            OSTWEND_PROTOCOL_TRY(flag_b, in.read_flag());
            o.flag_b = *flag_b;
            OSTWEND_PROTOCOL_TRY(blob, server_outcome_optional<Identity>(in, server_outcome_blob));
            o.blob = *blob;
            OSTWEND_PROTOCOL_TRY(item, server_outcome_optional<ItemRef>(in, read_item_ref));
            o.item = *item;
            // Tag 12 stands for two kinds, and the item decides: 1 with an item, 0 without. This
            // replaces the kind taken from the table.
            o.kind = o.item ? 1 : 0;
            break;
        }
        case 14:
        case 15: {
            // Zero is accepted here, unlike for the other tags that carry a value.
            OSTWEND_PROTOCOL_TRY(value, in.read_u64());
            o.outcome_value = *value;
            break;
        }
        case 18: {
            OSTWEND_PROTOCOL_TRY(item, read_item_ref(in));
            o.item = *item;
            OSTWEND_PROTOCOL_TRY(route, in.read_u8());
            // Leaves routes 0 to 4.
            if (*route >= 5) return std::unexpected(MessageError::InvalidValue);
            o.route = *route;
            break;
        }
        case 19:
        case 24: {
            OSTWEND_PROTOCOL_TRY(value, server_outcome_nonzero_value(in));
            o.outcome_value = *value;
            OSTWEND_PROTOCOL_TRY(code, server_outcome_optional<std::uint16_t>(in, server_outcome_code));
            o.outcome_code = *code;
            break;
        }
        case 25: {
            // The blob has no presence tag here, though it has one under tag 12.
            OSTWEND_PROTOCOL_TRY(blob, server_outcome_blob(in));
            o.blob = *blob;
            OSTWEND_PROTOCOL_TRY(item, server_outcome_optional<ItemRef>(in, read_item_ref));
            o.item = *item;
            break;
        }
        default: break;  // no payload
    }
    return o;
}

}  // namespace ostwend::protocol
