/*
 * Tests the town frame codec in both directions: exact bytes for one message, a round trip for
 * each of fourteen kinds, and a table of malformed frames with the error each must give. An
 * encoded frame starts with a four-byte length, but the decoder takes the bytes after it, so the
 * tests strip the prefix before decoding. The helpers build raw frames without the encoder, which
 * lets them carry values that must be refused.
 */
#include "protocol/codec/town_frame.hpp"

#include "account_bytes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace ostwend::protocol {
namespace {

using account_test::Bytes;
using account_test::WireBytes;

// Unchecked pose fields in wire order, 21 bytes in all: four floats, a mode byte and a 32-bit
// word. The defaults make a valid pose, so a row changes just the field it is about.
struct TownPoseBytes {
    float x = 1.5f, y = -2.0f, z = 0.25f, facing = 0.5f;
    std::uint8_t mode = 1;
    std::uint32_t word = 0x01020304;
};

WireBytes& town_test_pose(WireBytes& w, const TownPoseBytes& p = {}) {
    // Floats are sent as their bit patterns, so infinity and NaN reach the decoder unchanged.
    return w.u32(std::bit_cast<std::uint32_t>(p.x))
        .u32(std::bit_cast<std::uint32_t>(p.y))
        .u32(std::bit_cast<std::uint32_t>(p.z))
        .u32(std::bit_cast<std::uint32_t>(p.facing))
        .u8(p.mode)
        .u32(p.word);
}

Bytes town_test_pose_bytes(const TownPoseBytes& p = {}) {
    WireBytes w;
    return town_test_pose(w, p).bytes;
}

// The bytes after the length prefix.
Bytes town_test_frame(std::uint8_t kind, const Bytes& body, std::uint16_t version = 1, std::uint8_t reserved = 0,
                      std::uint32_t sequence = 5) {
    WireBytes w;
    // Twelve header bytes come before the body: 4 magic, 2 version, 1 kind, 1 reserved, 4
    // sequence. None of them is checked here, so a test can get any of them wrong.
    w.chars("KVTN").u16(version).u8(kind).u8(reserved).u32(sequence).raw(body);
    return w.bytes;
}

std::string town_test_result(const Bytes& frame) {
    const auto decoded = decode_town_frame(frame);
    if (!decoded) return std::string(decoded.error().describe());
    // The variant index plus one stands for the wire kind, so the alternatives must stay in kind
    // order. A kind 14 frame must decode to index 13 to read as "ok 14".
    return "ok " + std::to_string(decoded->message.index() + 1);
}

Bytes town_test_concat(std::initializer_list<Bytes> parts) { return account_test::concat_bytes(parts); }

TEST(TownFrameCodec, LeaveEncodesToItsSixteenBytes) {
    const auto bytes = encode_town_frame(7, town::Leave{});
    // The length 12 counts what follows the prefix, so the whole frame is 16 bytes. Leave is kind
    // 6 with no body, and the sequence 7 is sent big-endian.
    const Bytes expected{0, 0, 0, 12, 'K', 'V', 'T', 'N', 0, 1, 6, 0, 0, 0, 0, 7};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(town_frame_length(bytes), 12u);
    const auto decoded = decode_town_frame(std::span(bytes).subspan(4));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sequence, 7u);
    EXPECT_TRUE(std::holds_alternative<town::Leave>(decoded->message));
}

TEST(TownFrameCodec, EveryKindRoundTrips) {
    // x and facing sit exactly on their limits, which must be accepted, and the pose word has all
    // its bits set.
    const Pose pose{.x = 100000.0f, .y = -3.0f, .z = 7.0f, .facing = POSE_FACING_LIMIT, .pose_word = 0xFFFFFFFF,
                    .pose_mode = PoseMode::Run};
    const std::vector<PlayerEntry> two{{9, pose}, {0xFFFFFFFF, Pose{}}};
    const std::vector<TownMessage> messages{
        town::Hello{},         town::JoinTown{0xBEEF},   town::StateUpdate{pose},   town::KeepAlive{},
        town::Signal{},        town::Leave{},            town::AssignId{42},        town::Joined{3, 99, pose, two},
        town::Rejected{2},     town::PlayerUpdate{8, pose}, town::Roster{3, 0x80000000, two},
        town::PlayerLeft{8, 4}, town::PresenceReset{},   town::Disconnect{5},
    };
    // Sizes follow the order of messages. A listed player takes 25 bytes, 4 for the id and 21 for
    // the pose. Roster is then 2 + 4 + 1 + 2 * 25 = 57, and Joined adds the player's own pose to
    // make 78.
    const std::size_t body_sizes[] = {0, 2, 21, 0, 0, 0, 4, 78, 1, 25, 57, 5, 0, 1};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // The sequence has its top bit set and changes with each message, so a signed read or a
        // stale value would show.
        const auto bytes = encode_town_frame(0xA0000000u + static_cast<std::uint32_t>(i), messages[i]);
        ASSERT_EQ(bytes.size(), 16 + body_sizes[i]) << i;
        // Equal capacity and size means the encoder reserves the exact frame size up front, so a
        // wrong size estimate fails here even if the bytes are right.
        EXPECT_EQ(bytes.capacity(), bytes.size()) << i;
        const auto decoded = decode_town_frame(std::span(bytes).subspan(4));
        ASSERT_TRUE(decoded) << i << " " << decoded.error().describe();
        EXPECT_EQ(decoded->sequence, 0xA0000000u + i);
        EXPECT_EQ(decoded->message, messages[i]) << i;
    }
}

TEST(TownFrameCodec, HostileFramesGiveTheirErrors) {
    const Bytes pose = town_test_pose_bytes();
    // An id followed by a pose, which serves both as the body of a player update and as one entry
    // in a player list.
    const auto with_id = [&](std::uint32_t id, const Bytes& p) {
        WireBytes w;
        return w.u32(id).raw(p).bytes;
    };
    const auto bad_pose = [](TownPoseBytes p) { return town_test_pose_bytes(p); };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Bytes list_header{0, 3, 0, 0, 0, 1};  // town 3, tick 1
    // Rows with two faults fix the order of checks. Version comes before kind and reserved byte.
    // In an update the pose is judged before the id, so id 0 with a NaN gives "invalid state".
    // Mode 3 is refused before the missing pose word is noticed, and a count of three before any
    // entry is read. Lengths run from 12 to 512: a body of 500 reaches the trailing-byte check,
    // and one of 501 doesn't.
    const struct {
        const char* name;
        // Near 100000 floats are 0.0078125 apart, so 100000.01f is stored as 100000.0078125, the
        // first value past the limit. Version 0x0101 has the right low byte, so its refusal shows
        // that both bytes count.
        Bytes frame;
        std::string expected;
    } cases[] = {
        {"hello at the shortest length", town_test_frame(1, {}), "ok 1"},
        {"eleven bytes", Bytes(11, 0), "invalid frame length"},
        {"513 bytes", town_test_frame(1, Bytes(501, 0)), "invalid frame length"},
        {"512 bytes reach the body check", town_test_frame(1, Bytes(500, 0)), "trailing bytes"},
        {"bad magic", [] { auto f = town_test_frame(1, {}); f[3] = 'X'; return f; }(), "bad magic"},
        {"version 2 before a bad kind and reserved", town_test_frame(99, {}, 2, 1), "protocol version mismatch"},
        {"version 256", town_test_frame(1, {}, 0x0101), "protocol version mismatch"},
        {"reserved byte", town_test_frame(1, {}, 1, 1), "reserved bits"},
        {"kind 0", town_test_frame(0, {}), "unknown message kind"},
        {"kind 15", town_test_frame(15, {}), "unknown message kind"},
        {"rejection missing", town_test_frame(9, {}), "short payload"},
        {"rejection 2", town_test_frame(9, {2}), "ok 9"},
        {"rejection 3", town_test_frame(9, {3}), "invalid rejection"},
        {"disconnect 5", town_test_frame(14, {5}), "ok 14"},
        {"disconnect 6", town_test_frame(14, {6}), "invalid disconnect reason"},
        {"disconnect missing", town_test_frame(14, {}), "short payload"},
        {"assign id 0", town_test_frame(7, {0, 0, 0, 0}), "invalid player id"},
        {"assign id short", town_test_frame(7, {0, 0, 1}), "short payload"},
        {"join town short", town_test_frame(2, {1}), "short payload"},
        {"left id 0 without reason", town_test_frame(12, {0, 0, 0, 0}), "invalid player id"},
        {"left reason missing", town_test_frame(12, {0, 0, 0, 1}), "short payload"},
        {"left reason 5", town_test_frame(12, {0, 0, 0, 1, 5}), "invalid leave reason"},
        {"coordinate 100000.01", town_test_frame(3, bad_pose({.x = 100000.01f})), "invalid state"},
        {"negative limit", town_test_frame(3, bad_pose({.y = -100000.0f, .facing = -POSE_FACING_LIMIT})), "ok 3"},
        {"infinite height", town_test_frame(3, bad_pose({.z = inf})), "invalid state"},
        {"NaN facing", town_test_frame(3, bad_pose({.facing = nan})), "invalid state"},
        {"facing past pi", town_test_frame(3, bad_pose({.facing = 3.1416f})), "invalid state"},
        {"mode 3 without pose word", town_test_frame(3, town_test_concat({Bytes(pose.begin(), pose.begin() + 16), Bytes{3}})),
         "invalid animation"},
        {"pose word cut", town_test_frame(3, Bytes(pose.begin(), pose.end() - 1)), "short payload"},
        {"update id 0 and bad pose", town_test_frame(10, with_id(0, bad_pose({.x = nan}))), "invalid state"},
        {"update id 0", town_test_frame(10, with_id(0, pose)), "invalid player id"},
        {"three players", town_test_frame(11, town_test_concat({list_header, Bytes{3}})), "too many players"},
        {"two players, one present", town_test_frame(11, town_test_concat({list_header, Bytes{2}, with_id(4, pose)})),
         "short payload"},
        {"listed id 0", town_test_frame(11, town_test_concat({list_header, Bytes{1}, with_id(0, pose)})), "invalid player id"},
        {"list count missing", town_test_frame(11, list_header), "short payload"},
        {"joined without own pose", town_test_frame(8, list_header), "short payload"},
        {"trailing byte after leave", town_test_frame(6, {0}), "trailing bytes"},
        {"trailing byte after update", town_test_frame(10, town_test_concat({with_id(1, pose), Bytes{0}})), "trailing bytes"},
        {"trailing byte after roster", town_test_frame(11, town_test_concat({list_header, Bytes{0, 0}})), "trailing bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(town_test_result(c.frame), c.expected) << c.name;
}

TEST(TownFrameCodec, CodecErrorsKeepTheirKind) {
    // A version mismatch has a kind of its own, so a caller can tell it from a malformed frame
    // without comparing texts.
    const auto version = decode_town_frame(town_test_frame(1, {}, 3));
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().kind, TownCodecError::Kind::VersionMismatch);
    // Twelve zero bytes are just long enough to pass the length check, so the failure comes from
    // the magic and has the general Message kind.
    const auto magic = decode_town_frame(Bytes(12, 0));
    ASSERT_FALSE(magic);
    EXPECT_EQ(magic.error().kind, TownCodecError::Kind::Message);
}

}  // namespace
}  // namespace ostwend::protocol
