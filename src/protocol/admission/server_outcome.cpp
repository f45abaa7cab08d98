#include "protocol/admission/server_outcome.hpp"

#include <array>
#include <initializer_list>

namespace ostwend::protocol {

namespace {

#define SERVER_OUTCOME_TRY(var, expr) \
    auto var = (expr);                \
    if (!var) return std::unexpected(var.error())

constexpr std::array<std::uint16_t, SERVER_OUTCOME_TAG_LIMIT> SERVER_OUTCOME_KINDS{
    SERVER_OUTCOME_NONE, 12, 26, 27, 13, 15, 16, 25, 14, 23, 11, 21, 0, 10, 5, 6, 7, 8, 18, 19, 3, 4, 2, 9, 20, 24, 17};

std::expected<std::uint64_t, MessageError> server_outcome_nonzero_value(BodyReader& in) {
    SERVER_OUTCOME_TRY(value, in.read_u64());
    if (*value == 0) return std::unexpected(MessageError::InvalidValue);
    return *value;
}

std::expected<std::uint16_t, MessageError> server_outcome_code(BodyReader& in) {
    SERVER_OUTCOME_TRY(code, in.read_u16());
    if (*code != 1 && *code != 156 && *code != 162) return std::unexpected(MessageError::InvalidValue);
    return *code;
}

template <typename T, typename Read>
std::expected<std::optional<T>, MessageError> server_outcome_optional(BodyReader& in, Read read) {
    SERVER_OUTCOME_TRY(present, in.read_tag());
    if (!*present) return std::optional<T>{};
    SERVER_OUTCOME_TRY(value, read(in));
    return std::optional<T>{*value};
}

std::expected<Identity, MessageError> server_outcome_blob(BodyReader& in) { return in.read_array<16>(); }

}  // namespace

std::uint16_t server_outcome_kind(std::uint8_t wire_tag) {
    return wire_tag < SERVER_OUTCOME_TAG_LIMIT ? SERVER_OUTCOME_KINDS[wire_tag] : SERVER_OUTCOME_NONE;
}

std::expected<ServerOutcome, MessageError> decode_server_outcome(BodyReader& in) {
    SERVER_OUTCOME_TRY(tag, in.read_u8());
    if (*tag >= SERVER_OUTCOME_TAG_LIMIT) return std::unexpected(MessageError::InvalidValue);
    ServerOutcome o;
    o.kind = SERVER_OUTCOME_KINDS[*tag];
    switch (*tag) {
        case 6:
        case 23:
        case 26: {
            SERVER_OUTCOME_TRY(item, read_item_ref(in));
            o.item = *item;
            break;
        }
        case 9: {
            SERVER_OUTCOME_TRY(value, server_outcome_nonzero_value(in));
            o.outcome_value = *value;
            SERVER_OUTCOME_TRY(code, server_outcome_code(in));
            o.outcome_code = *code;
            SERVER_OUTCOME_TRY(item, server_outcome_optional<ItemRef>(in, read_item_ref));
            o.item = *item;
            SERVER_OUTCOME_TRY(item_2, server_outcome_optional<ItemRef>(in, read_item_ref));
            o.item_2 = *item_2;
            break;
        }
        case 11: {
            SERVER_OUTCOME_TRY(value, server_outcome_nonzero_value(in));
            o.outcome_value = *value;
            for (auto* slot : {&o.item, &o.item_2, &o.item_3}) {
                SERVER_OUTCOME_TRY(item, read_item_ref(in));
                *slot = *item;
            }
            break;
        }
        case 12: {
            SERVER_OUTCOME_TRY(value, server_outcome_nonzero_value(in));
            o.outcome_value = *value;
            SERVER_OUTCOME_TRY(flag_a, in.read_flag());
            o.flag_a = *flag_a;
            SERVER_OUTCOME_TRY(flag_b, in.read_flag());
            o.flag_b = *flag_b;
            SERVER_OUTCOME_TRY(blob, server_outcome_optional<Identity>(in, server_outcome_blob));
            o.blob = *blob;
            SERVER_OUTCOME_TRY(item, server_outcome_optional<ItemRef>(in, read_item_ref));
            o.item = *item;
            o.kind = o.item ? 1 : 0;
            break;
        }
        case 14:
        case 15: {
            SERVER_OUTCOME_TRY(value, in.read_u64());
            o.outcome_value = *value;
            break;
        }
        case 18: {
            SERVER_OUTCOME_TRY(item, read_item_ref(in));
            o.item = *item;
            SERVER_OUTCOME_TRY(route, in.read_u8());
            if (*route >= 5) return std::unexpected(MessageError::InvalidValue);
            o.route = *route;
            break;
        }
        case 19:
        case 24: {
            SERVER_OUTCOME_TRY(value, server_outcome_nonzero_value(in));
            o.outcome_value = *value;
            SERVER_OUTCOME_TRY(code, server_outcome_optional<std::uint16_t>(in, server_outcome_code));
            o.outcome_code = *code;
            break;
        }
        case 25: {
            SERVER_OUTCOME_TRY(blob, server_outcome_blob(in));
            o.blob = *blob;
            SERVER_OUTCOME_TRY(item, server_outcome_optional<ItemRef>(in, read_item_ref));
            o.item = *item;
            break;
        }
        default: break;  // no payload
    }
    return o;
}

#undef SERVER_OUTCOME_TRY

}  // namespace ostwend::protocol
