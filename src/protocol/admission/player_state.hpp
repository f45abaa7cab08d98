#pragma once

// The player state record (counters, small bounded values and up to eight typed entries) and the optional player
// state block of a field state answer. The encoder holds the range rules; the reader validates by encoding.

#include "protocol/admission/message.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace ostwend::protocol {

// Entry alternatives, one per wire tag; the variant index is the tag.
struct PlayerStateEntry0 {
    std::uint8_t value = 0;
    friend bool operator==(const PlayerStateEntry0&, const PlayerStateEntry0&) = default;
};
struct PlayerStateEntry1 {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    friend bool operator==(const PlayerStateEntry1&, const PlayerStateEntry1&) = default;
};
struct PlayerStateEntryQuad {
    std::array<std::uint32_t, 4> values{};
    friend bool operator==(const PlayerStateEntryQuad&, const PlayerStateEntryQuad&) = default;
};
struct PlayerStateEntry2 : PlayerStateEntryQuad {};
struct PlayerStateEntry3 : PlayerStateEntryQuad {};
struct PlayerStateEntry4 : PlayerStateEntryQuad {};
struct PlayerStateEntry5 {
    std::uint8_t value = 0;
    friend bool operator==(const PlayerStateEntry5&, const PlayerStateEntry5&) = default;
};
struct PlayerStateEntry6 {
    std::uint8_t small = 0;  // at most 9
    std::uint16_t value = 0;
    friend bool operator==(const PlayerStateEntry6&, const PlayerStateEntry6&) = default;
};

using PlayerStateEntry = std::variant<PlayerStateEntry0, PlayerStateEntry1, PlayerStateEntry2, PlayerStateEntry3,
                                      PlayerStateEntry4, PlayerStateEntry5, PlayerStateEntry6>;

inline constexpr std::size_t PLAYER_STATE_ENTRY_LIMIT = 8;
inline constexpr std::size_t PLAYER_STATE_FIXED_BYTES = 112;
/// The fixed part, the count byte and eight of the largest entry.
inline constexpr std::size_t PLAYER_STATE_MAX_BYTES = PLAYER_STATE_FIXED_BYTES + 1 + PLAYER_STATE_ENTRY_LIMIT * 17;

struct PlayerStateRecord {
    std::uint64_t sequence = 0;
    std::uint32_t revision = 0;
    std::uint32_t player = 0;
    std::uint32_t small_a = 0;  // at most 11
    std::array<std::uint32_t, 14> values_a{};
    std::uint32_t small_b = 0;  // at most 7
    std::array<std::uint32_t, 5> values_b{};
    std::uint32_t small_c = 0;  // at most 17
    std::uint32_t choice = 0;   // 0 none, 1..29
    std::uint32_t flags = 0;    // three bits
    std::array<std::optional<PlayerStateEntry>, PLAYER_STATE_ENTRY_LIMIT> entries{};
    friend bool operator==(const PlayerStateRecord&, const PlayerStateRecord&) = default;
};

struct PlayerStateBlock {
    std::uint32_t value = 0;  // 0 none
    std::uint64_t number = 0;
    bool flag_a = false;
    bool flag_b = false;
    bool flag_c = false;
    std::optional<ItemRef> item;
    std::optional<PlayerStateRecord> state;
    friend bool operator==(const PlayerStateBlock&, const PlayerStateBlock&) = default;
};

std::expected<PlayerStateRecord, MessageError> read_player_state(BodyReader& reader);
/// Appends the wire form; InvalidValue when a rule fails, and then the buffer may hold part of the record.
std::expected<void, MessageError> encode_player_state(const PlayerStateRecord& record, std::vector<std::uint8_t>& out);
std::expected<PlayerStateBlock, MessageError> read_player_state_block(BodyReader& reader);

}  // namespace ostwend::protocol
