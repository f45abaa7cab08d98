#pragma once

// The server's verdict on the player's last item, shop or storage action, carried by the town and field state
// answers. The client's kind numbering differs from the wire tag.

#include "protocol/admission/message.hpp"

#include <cstdint>
#include <expected>
#include <optional>

namespace ostwend::protocol {

inline constexpr std::uint16_t SERVER_OUTCOME_NONE = 0xFFFF;
inline constexpr std::uint8_t SERVER_OUTCOME_TAG_LIMIT = 27;

/// A kind and the payload fields that kind uses; the others keep their defaults.
struct ServerOutcome {
    std::uint16_t kind = SERVER_OUTCOME_NONE;
    std::optional<ItemRef> item;
    std::optional<ItemRef> item_2;
    std::optional<ItemRef> item_3;
    std::uint64_t outcome_value = 0;
    std::optional<std::uint16_t> outcome_code;  // 1, 156 or 162
    std::uint8_t route = 0;                     // 0..4
    std::optional<Identity> blob;
    bool flag_a = false;
    bool flag_b = false;
    friend bool operator==(const ServerOutcome&, const ServerOutcome&) = default;
};

/// The client kind of a wire tag below 27; tag 12 gives kind 0, or kind 1 when its item is present.
std::uint16_t server_outcome_kind(std::uint8_t wire_tag);

/// The tag and its payload; Truncated when the body ends inside the record, InvalidValue for any rule.
std::expected<ServerOutcome, MessageError> decode_server_outcome(BodyReader& reader);

}  // namespace ostwend::protocol
