#pragma once

// KVTN frames of the town presence protocol: a u32 length, a 12-byte header and a body by kind.

#include "protocol/codec/pose.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace ostwend::protocol {

inline constexpr std::uint32_t TOWN_FRAME_MIN = 12;
inline constexpr std::uint32_t TOWN_FRAME_MAX = 512;
inline constexpr std::uint16_t TOWN_VERSION = 1;
inline constexpr std::size_t TOWN_PLAYER_LIMIT = 2;

struct PlayerEntry {
    std::uint32_t player_id = 0;
    Pose pose;
    friend bool operator==(const PlayerEntry&, const PlayerEntry&) = default;
};

namespace town {
struct Hello {
    friend bool operator==(const Hello&, const Hello&) = default;
};
struct JoinTown {
    std::uint16_t town_number = 0;
    friend bool operator==(const JoinTown&, const JoinTown&) = default;
};
struct StateUpdate {
    Pose pose;
    friend bool operator==(const StateUpdate&, const StateUpdate&) = default;
};
struct KeepAlive {
    friend bool operator==(const KeepAlive&, const KeepAlive&) = default;
};
struct Signal {
    friend bool operator==(const Signal&, const Signal&) = default;
};
struct Leave {
    friend bool operator==(const Leave&, const Leave&) = default;
};
struct AssignId {
    std::uint32_t player_id = 0;
    friend bool operator==(const AssignId&, const AssignId&) = default;
};
struct Joined {
    std::uint16_t town_number = 0;
    std::uint32_t roster_tick = 0;
    Pose pose;  // the receiving client's own
    std::vector<PlayerEntry> players;
    friend bool operator==(const Joined&, const Joined&) = default;
};
struct Rejected {
    std::uint8_t reason = 0;
    friend bool operator==(const Rejected&, const Rejected&) = default;
};
struct PlayerUpdate {
    std::uint32_t player_id = 0;
    Pose pose;
    friend bool operator==(const PlayerUpdate&, const PlayerUpdate&) = default;
};
struct Roster {
    std::uint16_t town_number = 0;
    std::uint32_t roster_tick = 0;
    std::vector<PlayerEntry> players;
    friend bool operator==(const Roster&, const Roster&) = default;
};
struct PlayerLeft {
    std::uint32_t player_id = 0;
    std::uint8_t reason = 0;
    friend bool operator==(const PlayerLeft&, const PlayerLeft&) = default;
};
struct PresenceReset {
    friend bool operator==(const PresenceReset&, const PresenceReset&) = default;
};
struct Disconnect {
    std::uint8_t reason = 0;
    friend bool operator==(const Disconnect&, const Disconnect&) = default;
};
}  // namespace town

/// One frame's body; the variant index plus one is the kind byte.
using TownMessage = std::variant<town::Hello, town::JoinTown, town::StateUpdate, town::KeepAlive, town::Signal,
                                 town::Leave, town::AssignId, town::Joined, town::Rejected, town::PlayerUpdate,
                                 town::Roster, town::PlayerLeft, town::PresenceReset, town::Disconnect>;

struct TownCodecError {
    enum class Kind : std::uint8_t { Message, VersionMismatch };
    Kind kind = Kind::Message;
    std::string_view text;  // one of the decoder's fixed texts; empty for VersionMismatch

    /// The text a session reports.
    std::string_view describe() const;
    friend bool operator==(const TownCodecError&, const TownCodecError&) = default;
};

struct TownFrame {
    std::uint32_t sequence = 0;
    TownMessage message;
    friend bool operator==(const TownFrame&, const TownFrame&) = default;
};

/// The complete frame, length prefix included, allocated at its exact size. Applies no checks.
std::vector<std::uint8_t> encode_town_frame(std::uint32_t sequence, const TownMessage& message);

/// Decodes the L bytes after the length prefix (frame.size() is L).
std::expected<TownFrame, TownCodecError> decode_town_frame(std::span<const std::uint8_t> frame);

/// The big-endian u32 length prefix at the front of bytes (at least 4 bytes).
std::uint32_t town_frame_length(std::span<const std::uint8_t> bytes);

}  // namespace ostwend::protocol
