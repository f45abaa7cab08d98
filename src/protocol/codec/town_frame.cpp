/*
 * Translates town messages to and from big-endian binary frames. A frame on the wire is a
 * four-byte length, then magic, version, kind, a zero byte and the sequence number, twelve bytes
 * together, then a body whose layout depends on the kind. encode_town_frame writes all of it,
 * while decode_town_frame expects the bytes after the length, which town_frame_length reads
 * separately. Decoding checks the header first, then walks the body with a TownReader and stops at
 * the first error. The write and read helpers mirror each other, so a change to one side's field
 * order needs the same change on the other.
 */
#include "protocol/codec/town_frame.hpp"

#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

namespace ostwend::protocol {

namespace {

constexpr std::string_view TOWN_MAGIC = "KVTN";

using TownRead = std::expected<void, TownCodecError>;

TownCodecError town_error(std::string_view text) { return {TownCodecError::Kind::Message, text}; }

// The position must not pass the end of frame, or the unsigned left() would wrap to a huge count;
// the read helpers therefore check left() before they advance.
struct TownReader {
    std::span<const std::uint8_t> frame;
    std::size_t at = 0;
    std::size_t left() const { return frame.size() - at; }
};

void write_town_u8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
// High byte first: 0x1234 is written as 0x12, 0x34. The 32-bit writer builds on this by sending
// its upper half first.
void write_town_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void write_town_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    write_town_u16(out, static_cast<std::uint16_t>(v >> 16));
    write_town_u16(out, static_cast<std::uint16_t>(v));
}

// Takes 21 bytes: four floats as their raw bits, one byte of mode, then the four-byte pose_word.
// Mode precedes pose_word here, unlike in the struct.
void write_town_pose(std::vector<std::uint8_t>& out, const Pose& pose) {
    write_town_u32(out, std::bit_cast<std::uint32_t>(pose.x));
    write_town_u32(out, std::bit_cast<std::uint32_t>(pose.y));
    write_town_u32(out, std::bit_cast<std::uint32_t>(pose.z));
    write_town_u32(out, std::bit_cast<std::uint32_t>(pose.facing));
    write_town_u8(out, static_cast<std::uint8_t>(pose.pose_mode));
    write_town_u32(out, pose.pose_word);
}

// One count byte, then 25 bytes for each player: a four-byte id and a 21-byte pose.
void write_town_players(std::vector<std::uint8_t>& out, const std::vector<PlayerEntry>& players) {
    write_town_u8(out, static_cast<std::uint8_t>(players.size()));
    for (const auto& entry : players) {
        write_town_u32(out, entry.player_id);
        write_town_pose(out, entry.pose);
    }
}

// Needs four readable bytes at p. Widening before the shift keeps a top byte of 0x80 or more out
// of the sign bit of an int.
std::uint32_t town_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::expected<std::uint8_t, TownCodecError> read_town_u8(TownReader& r) {
    if (r.left() < 1) return std::unexpected(town_error("short payload"));
    return r.frame[r.at++];
}

std::expected<std::uint16_t, TownCodecError> read_town_u16(TownReader& r) {
    if (r.left() < 2) return std::unexpected(town_error("short payload"));
    const auto v = static_cast<std::uint16_t>((r.frame[r.at] << 8) | r.frame[r.at + 1]);
    r.at += 2;
    return v;
}

std::expected<std::uint32_t, TownCodecError> read_town_u32(TownReader& r) {
    if (r.left() < 4) return std::unexpected(town_error("short payload"));
    const auto v = town_be32(r.frame.data() + r.at);
    r.at += 4;
    return v;
}

std::expected<Pose, TownCodecError> read_town_pose(TownReader& r) {
    // Covers the four floats and the mode byte; read_town_u32 makes its own check for the last
    // four bytes.
    if (r.left() < 17) return std::unexpected(town_error("short payload"));
    Pose pose;
    const std::uint8_t* p = r.frame.data() + r.at;
    pose.x = std::bit_cast<float>(town_be32(p));
    pose.y = std::bit_cast<float>(town_be32(p + 4));
    pose.z = std::bit_cast<float>(town_be32(p + 8));
    pose.facing = std::bit_cast<float>(town_be32(p + 12));
    // Checked before the cast, so pose_mode holds only the values 0 to 2 that PoseMode names.
    if (p[16] > 2) return std::unexpected(town_error("invalid animation"));
    pose.pose_mode = static_cast<PoseMode>(p[16]);
    r.at += 17;
    const auto word = read_town_u32(r);
    if (!word) return std::unexpected(word.error());
    pose.pose_word = *word;
    // Any bit pattern can arrive as a float, NaN and infinity included, so the range check has to
    // follow the conversion.
    if (!check_pose(pose)) return std::unexpected(town_error("invalid state"));
    return pose;
}

// Serves both the single PlayerUpdate message and each entry of a player list, so the two share
// one layout and the same checks. Id 0 is refused, which leaves it free to mean that no id is
// assigned.
std::expected<PlayerEntry, TownCodecError> read_player_update(TownReader& r) {
    const auto id = read_town_u32(r);
    if (!id) return std::unexpected(id.error());
    const auto pose = read_town_pose(r);
    if (!pose) return std::unexpected(pose.error());
    if (*id == 0) return std::unexpected(town_error("invalid player id"));
    return PlayerEntry{*id, *pose};
}

TownRead read_player_list(TownReader& r, std::vector<PlayerEntry>& players) {
    const auto count = read_town_u8(r);
    if (!count) return std::unexpected(count.error());
    // Refused before anything is reserved or read, so the count byte alone cannot demand more than
    // the limit.
    if (*count > TOWN_PLAYER_LIMIT) return std::unexpected(town_error("too many players"));
    players.reserve(*count);
    for (std::uint8_t i = 0; i < *count; ++i) {
        auto entry = read_player_update(r);
        if (!entry) return std::unexpected(entry.error());
        players.push_back(*entry);
    }
    return {};
}

// The limit is inclusive: with 2, reasons 0, 1 and 2 pass and 3 fails with the given text. A
// missing byte is reported as a short payload instead.
std::expected<std::uint8_t, TownCodecError> read_town_reason(TownReader& r, std::uint8_t limit,
                                                             std::string_view text) {
    const auto reason = read_town_u8(r);
    if (!reason) return reason;
    if (*reason > limit) return std::unexpected(town_error(text));
    return reason;
}

// Expects the reader at the first body byte and a kind from 1 to 14. Kinds without a body return
// at once; any bytes they carry are caught by the caller's check for trailing data.
std::expected<TownMessage, TownCodecError> read_town_body(TownReader& r, std::uint8_t kind) {
    switch (kind) {
        case 1: return town::Hello{};
        case 4: return town::KeepAlive{};
        case 5: return town::Signal{};
        case 6: return town::Leave{};
        case 13: return town::PresenceReset{};
        case 2: {
            const auto n = read_town_u16(r);
            if (!n) return std::unexpected(n.error());
            return town::JoinTown{*n};
        }
        case 3: {
            const auto pose = read_town_pose(r);
            if (!pose) return std::unexpected(pose.error());
            return town::StateUpdate{*pose};
        }
        case 7: {
            const auto id = read_town_u32(r);
            if (!id) return std::unexpected(id.error());
            if (*id == 0) return std::unexpected(town_error("invalid player id"));
            return town::AssignId{*id};
        }
        // The body is 28 bytes plus 25 for each player, so two players make 78. The reads must
        // stay in wire order: town number, tick, own pose, list.
        case 8: {
            town::Joined joined;
            const auto n = read_town_u16(r);
            if (!n) return std::unexpected(n.error());
            const auto tick = read_town_u32(r);
            if (!tick) return std::unexpected(tick.error());
            const auto pose = read_town_pose(r);
            if (!pose) return std::unexpected(pose.error());
            if (auto listed = read_player_list(r, joined.players); !listed) return std::unexpected(listed.error());
            joined.town_number = *n;
            joined.roster_tick = *tick;
            joined.pose = *pose;
            return joined;
        }
        case 9: {
            const auto reason = read_town_reason(r, 2, "invalid rejection");
            if (!reason) return std::unexpected(reason.error());
            return town::Rejected{*reason};
        }
        case 10: {
            const auto entry = read_player_update(r);
            if (!entry) return std::unexpected(entry.error());
            return town::PlayerUpdate{entry->player_id, entry->pose};
        }
        // Laid out like Joined but without the pose: 7 bytes plus 25 for each player.
        case 11: {
            town::Roster roster;
            const auto n = read_town_u16(r);
            if (!n) return std::unexpected(n.error());
            const auto tick = read_town_u32(r);
            if (!tick) return std::unexpected(tick.error());
            if (auto listed = read_player_list(r, roster.players); !listed) return std::unexpected(listed.error());
            roster.town_number = *n;
            roster.roster_tick = *tick;
            return roster;
        }
        case 12: {
            const auto id = read_town_u32(r);
            if (!id) return std::unexpected(id.error());
            if (*id == 0) return std::unexpected(town_error("invalid player id"));
            const auto reason = read_town_reason(r, 4, "invalid leave reason");
            if (!reason) return std::unexpected(reason.error());
            return town::PlayerLeft{*id, *reason};
        }
        // A new kind needs its own case above, or it would be read as a Disconnect once the range
        // check lets it through.
        default: {  // 14; the kind was range-checked before
            const auto reason = read_town_reason(r, 5, "invalid disconnect reason");
            if (!reason) return std::unexpected(reason.error());
            return town::Disconnect{*reason};
        }
    }
}

}  // namespace

std::string_view TownCodecError::describe() const {
    // A version mismatch is created with an empty text, so its wording comes from here.
    return kind == Kind::VersionMismatch ? std::string_view("protocol version mismatch") : text;
}

// The caller must supply at least four bytes. The result does not count those four themselves.
std::uint32_t town_frame_length(std::span<const std::uint8_t> bytes) { return town_be32(bytes.data()); }

// The body is built first because the length in front depends on its size. Values are written as
// given; range checks are made only when decoding.
std::vector<std::uint8_t> encode_town_frame(std::uint32_t sequence, const TownMessage& message) {
    std::vector<std::uint8_t> body;
    std::visit(
        [&body](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            // A message type without a branch here gets an empty body, as Hello, KeepAlive,
            // Signal, Leave and PresenceReset do. A new type with fields would still compile
            // without one, and its fields would not be sent.
            if constexpr (std::is_same_v<M, town::JoinTown>) {
                write_town_u16(body, m.town_number);
            } else if constexpr (std::is_same_v<M, town::StateUpdate>) {
                write_town_pose(body, m.pose);
            } else if constexpr (std::is_same_v<M, town::AssignId>) {
                write_town_u32(body, m.player_id);
            } else if constexpr (std::is_same_v<M, town::Joined>) {
                write_town_u16(body, m.town_number);
                write_town_u32(body, m.roster_tick);
                write_town_pose(body, m.pose);
                write_town_players(body, m.players);
            } else if constexpr (std::is_same_v<M, town::Rejected> || std::is_same_v<M, town::Disconnect>) {
                write_town_u8(body, m.reason);
            } else if constexpr (std::is_same_v<M, town::PlayerUpdate>) {
                write_town_u32(body, m.player_id);
                write_town_pose(body, m.pose);
            } else if constexpr (std::is_same_v<M, town::Roster>) {
                write_town_u16(body, m.town_number);
                write_town_u32(body, m.roster_tick);
                write_town_players(body, m.players);
            } else if constexpr (std::is_same_v<M, town::PlayerLeft>) {
                write_town_u32(body, m.player_id);
                write_town_u8(body, m.reason);
            }
        },
        message);

    std::vector<std::uint8_t> out;
    // 16 is the four-byte length plus the twelve-byte header.
    out.reserve(16 + body.size());
    // Counts header and body but not itself: KeepAlive gives 12 and occupies 16 bytes, JoinTown
    // gives 14 and occupies 18.
    write_town_u32(out, static_cast<std::uint32_t>(body.size() + 12));
    out.insert(out.end(), TOWN_MAGIC.begin(), TOWN_MAGIC.end());
    write_town_u16(out, TOWN_VERSION);
    // The kind is the alternative's place in the variant plus one, so the order of TownMessage
    // must match the case numbers in read_town_body; reordering it changes the wire format.
    write_town_u8(out, static_cast<std::uint8_t>(message.index() + 1));
    write_town_u8(out, 0);
    write_town_u32(out, sequence);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::expected<TownFrame, TownCodecError> decode_town_frame(std::span<const std::uint8_t> frame) {
    // The fixed offsets below, up to byte 11, are read without further checks and rely on
    // TOWN_FRAME_MIN being at least 12.
    if (frame.size() < TOWN_FRAME_MIN || frame.size() > TOWN_FRAME_MAX) {
        return std::unexpected(town_error("invalid frame length"));
    }
    if (std::memcmp(frame.data(), TOWN_MAGIC.data(), 4) != 0) return std::unexpected(town_error("bad magic"));
    // The version is two bytes, high one first, and is compared as a zero byte and a low byte, so
    // TOWN_VERSION has to fit in one byte. A mismatch has its own error kind, so callers can tell
    // it from a damaged frame.
    if (frame[4] != 0 || frame[5] != TOWN_VERSION) {
        return std::unexpected(TownCodecError{TownCodecError::Kind::VersionMismatch, {}});
    }
    if (frame[7] != 0) return std::unexpected(town_error("reserved bits"));
    const std::uint8_t kind = frame[6];
    if (kind < 1 || kind > 14) return std::unexpected(town_error("unknown message kind"));
    TownReader reader{frame, 8};
    const std::uint32_t sequence = town_be32(frame.data() + 8);
    // The sequence was read directly at offset 8, so the reader is placed behind it, at the start
    // of the body.
    reader.at = 12;
    auto message = read_town_body(reader, kind);
    if (!message) return std::unexpected(message.error());
    // The body must end exactly with the frame: a Hello of 13 bytes instead of 12 fails here.
    if (reader.at != frame.size()) return std::unexpected(town_error("trailing bytes"));
    return TownFrame{sequence, std::move(*message)};
}

}  // namespace ostwend::protocol
