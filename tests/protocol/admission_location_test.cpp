/*
 * Checks the rules for locations and dungeon room admissions, both on values in memory and on
 * their encoded bytes. Positions, poses and dungeon object entries go straight to their
 * validators. Locations are read from handwritten bytes and compared with a support encoder, and
 * their debug text is matched literally. Room admissions make a round trip from random records,
 * then a table edits a fixed base record or its bytes to show which error is reported when several
 * rules are broken at once.
 */
#include "protocol/admission/location.hpp"

#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ostwend::protocol {
namespace {

constexpr float LOCATION_TEST_INF = std::numeric_limits<float>::infinity();
constexpr float LOCATION_TEST_NAN = std::numeric_limits<float>::quiet_NaN();

// Reinterprets the bits without converting the number, so a NaN with a chosen payload can be
// built; 0x7FC00001 is a quiet NaN whose lowest payload bit is set.
float location_test_float(std::uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(AreaLocationPosition, ExtentsAndBoundsPerScene) {
    struct Case {
        AreaScene scene;
        Position p;
        bool ok;
    };
    // Floats near both limits are 0.00390625 apart, so these are 48000.00390625 and
    // 59999.99609375. They are the closest values that show the surface extent including 48000 and
    // the dungeon extent excluding 60000.
    const float above_48000 = std::nextafter(48000.0f, 1e9f);
    const float below_60000 = std::nextafter(60000.0f, 0.0f);
    // The scene is checked along with the position: section 2, index 3, floor 10 and room 15 fail
    // even at a harmless point such as 10, 10, 0. Surface and dungeon coordinates start at zero,
    // where -0.0 passes because it compares equal to 0. Holy ground has no such start and accepts
    // -90000, up to the general bound that refuses 100000.5. The height z is held to that bound in
    // the surface rows, with -100000 itself accepted.
    const Case cases[] = {
        {Surface{}, {48000.0f, 48000.0f, 0.0f}, true},
        {Surface{}, {above_48000, 10.0f, 0.0f}, false},
        {Surface{}, {10.0f, 48000.01f, 0.0f}, false},
        {Surface{}, {-0.0f, -0.0f, 0.0f}, true},
        {Surface{}, {-1.0f, 10.0f, 0.0f}, false},
        {Surface{}, {10.0f, 10.0f, 99999.0f}, true},
        {Surface{}, {10.0f, 10.0f, -100000.0f}, true},
        {Surface{}, {10.0f, 10.0f, 100000.5f}, false},
        {Surface{}, {10.0f, 10.0f, LOCATION_TEST_NAN}, false},
        {Surface{}, {LOCATION_TEST_NAN, 10.0f, 0.0f}, false},
        {Surface{}, {10.0f, 10.0f, -LOCATION_TEST_INF}, false},
        {HolyGround{1}, {90000.0f, -90000.0f, 99999.0f}, true},
        {HolyGround{2}, {10.0f, 10.0f, 0.0f}, false},
        {HolyGround{0}, {100000.5f, 0.0f, 0.0f}, false},
        {HolyGround{0}, {LOCATION_TEST_INF, 0.0f, 0.0f}, false},
        {Dungeon{2, 9, 14}, {0.0f, below_60000, 0.0f}, true},
        {Dungeon{0, 0, 0}, {59999.996f, 59999.996f, 0.0f}, true},
        {Dungeon{0, 0, 0}, {60000.0f, 10.0f, 0.0f}, false},
        {Dungeon{0, 0, 0}, {10.0f, 60000.0f, 0.0f}, false},
        {Dungeon{0, 0, 0}, {-0.0f, 10.0f, 0.0f}, true},
        {Dungeon{0, 0, 0}, {10.0f, LOCATION_TEST_NAN, 0.0f}, false},
        {Dungeon{0, 0, 15}, {10.0f, 10.0f, 0.0f}, false},
        {Dungeon{0, 10, 0}, {10.0f, 10.0f, 0.0f}, false},
        {Dungeon{3, 0, 0}, {10.0f, 10.0f, 0.0f}, false},
        {Dungeon{0, 0, 0}, {10.0f, 10.0f, 99999.0f}, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(validate_location_position(cases[i].scene, cases[i].p), cases[i].ok) << "case " << i;
}

TEST(AreaLocationPose, CoordinatesAndFacing) {
    struct Case {
        float x, y, z, facing;
        bool ok;
    };
    // The float 3.1415927f is slightly larger than pi, so the facing limit has to admit this
    // rounded value in both directions; a comparison with a more exact pi would refuse it. No
    // scene is involved here, so x and y may be negative down to -100000.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 3.1415927f, true},
        {0.0f, 0.0f, 0.0f, -3.1415927f, true},
        {0.0f, 0.0f, 0.0f, 3.15f, false},
        {0.0f, 0.0f, 0.0f, LOCATION_TEST_NAN, false},
        {-100000.0f, 100000.0f, 99999.0f, 0.0f, true},
        {-100000.5f, 0.0f, 0.0f, 0.0f, false},
        {0.0f, LOCATION_TEST_INF, 0.0f, 0.0f, false},
        {0.0f, 0.0f, LOCATION_TEST_NAN, 0.0f, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(is_valid_pose(c.x, c.y, c.z, c.facing), c.ok) << "case " << i;
    }
}

TEST(AreaLocationWire, ScenesAreCheckedBeforeTheEpoch) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<AreaScene> scene;  // none: the error below
        // Rows that name neither scene nor error expect InvalidValue; only the two rows that are
        // cut short override it.
        MessageError error = MessageError::InvalidValue;
    };
    // The first four bytes are the scene: a tag, 0 for the surface, 1 for a dungeon and 2 for holy
    // ground, then three bytes for its numbers. Bytes a scene does not use must be 0. The epoch
    // follows in four bytes, highest first, so 0, 0, 0, 7 reads as 7. The scene is judged once its
    // four bytes are there: {0, 1, 0, 0} is InvalidValue although the epoch is missing, while {3,
    // 0, 0} is Truncated because the scene itself is incomplete.
    const Case cases[] = {
        {{1, 2, 9, 14, 0, 0, 0, 7}, Dungeon{2, 9, 14}},
        {{0, 0, 0, 0, 0, 0, 0, 7}, Surface{}},
        {{2, 1, 0, 0, 0, 0, 0, 7}, HolyGround{1}},
        {{0, 0, 0, 1, 0, 0, 0, 7}, std::nullopt},
        {{0, 1, 0, 0}, std::nullopt},
        {{2, 2, 0, 0, 0, 0, 0, 7}, std::nullopt},
        {{2, 0, 1, 0, 0, 0, 0, 7}, std::nullopt},
        {{1, 3, 0, 0, 0, 0, 0, 7}, std::nullopt},
        {{1, 0, 10, 0, 0, 0, 0, 7}, std::nullopt},
        {{1, 0, 0, 15, 0, 0, 0, 7}, std::nullopt},
        {{3, 0, 0, 0}, std::nullopt},  // bad tag wins over the missing epoch
        {{3, 0, 0}, std::nullopt, MessageError::Truncated},
        {{1, 0, 0, 0, 0, 0, 0}, std::nullopt, MessageError::Truncated},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        BodyReader reader(c.bytes, 0);
        const auto got = read_area_location(reader);
        if (c.scene) {
            ASSERT_TRUE(got.has_value()) << "case " << i;
            EXPECT_EQ(got->scene, *c.scene) << "case " << i;
            EXPECT_EQ(got->epoch, 7u);
            // Eight bytes must be used up exactly; a reader that stopped early would leave the
            // next field of a larger message misaligned.
            EXPECT_TRUE(reader.at_end());
        } else {
            ASSERT_FALSE(got.has_value()) << "case " << i;
            EXPECT_EQ(got.error(), c.error) << "case " << i;
        }
    }
}

TEST(AreaLocationWire, WriterAndReaderAgreeWithTheRecordEncoder) {
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        const AreaLocation location = support::random_area_location(seed);
        std::vector<std::uint8_t> written;
        append_area_location(written, location);
        const auto expected = support::encode_area_location_record(location);
        // The writer must match the support encoder byte for byte, and the reader below is fed
        // that encoder's bytes. Reader and writer are thus both held to the same reference, not
        // just to each other.
        ASSERT_EQ(written, expected) << "seed " << seed;
        BodyReader reader(expected, 0);
        const auto back = read_area_location(reader);
        ASSERT_TRUE(back.has_value()) << "seed " << seed;
        EXPECT_EQ(*back, location) << "seed " << seed;
    }
}

TEST(AreaLocationWire, DebugTextNamesEveryField) {
    // The text is compared literally, so the spacing and the order of the fields matter. A scene
    // without fields, such as Surface, prints its bare name with no braces.
    EXPECT_EQ(describe_area_location({Dungeon{2, 9, 14}, 7}),
              "AreaLocation { scene: Dungeon { index: 2, floor: 9, room: 14 }, epoch: 7 }");
    EXPECT_EQ(describe_area_location({HolyGround{1}, 0}), "AreaLocation { scene: HolyGround { section: 1 }, epoch: 0 }");
    EXPECT_EQ(describe_area_location({Surface{}, 3}), "AreaLocation { scene: Surface, epoch: 3 }");
}

TEST(RoomAdmission, RandomValidRecordsRoundTrip) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const DungeonRoomAdmission admission = support::random_room_admission(seed);
        // The random record is validated first, so that a later decoding failure points to the
        // encoding or the decoder and not to a bad sample.
        ASSERT_TRUE(is_valid_room_admission(admission)) << "seed " << seed;
        const auto got = decode_room_admission(support::encode_room_admission_record(admission));
        ASSERT_TRUE(got.has_value()) << "seed " << seed << ": " << got.error();
        EXPECT_EQ(*got, admission) << "seed " << seed;
    }
}

// A dungeon-0 record with one door carrying both groups and an arrival pose, so every field can be moved.
DungeonRoomAdmission room_admission_test_base() {
    // The boss arena stays unset, because a record for dungeon 0 that has one is refused. The
    // arrival is allowed here but not for dungeon 2, so a case that moves to dungeon 2 and should
    // pass has to reset the arrival and set a boss arena.
    DungeonRoomAdmission a;
    a.location = {Dungeon{0, 3, 4}, 11};
    a.position = {100.0f, 200.0f, 5.0f};
    a.facing = 1.0f;
    a.room_value = 0x0102030405060708ull;
    a.room_word = 12;
    a.room_kind = 8;
    a.room_params = {1, 2, 3, 4};
    a.room_flag = true;
    a.doors = {RoomDoor{std::array{1.0f, 2.0f, 3.0f, 4.0f}, std::array{5.0f, 6.0f, 7.0f, 8.0f}, {9, 10, 11}, true}};
    a.arrival = RoomPose{300.0f, 400.0f, 0.0f, 1.0f};
    return a;
}

// Offsets inside the base record's bytes.
constexpr std::size_t ROOM_TEST_FLAG_AT = 51;
// The door count follows the room flag directly, and the first door starts at 53.
constexpr std::size_t ROOM_TEST_DOORS_AT = 52;
// The door's three numbers take 4 bytes each, so the tag of its first group is at 53 + 12 = 65.
constexpr std::size_t ROOM_TEST_FIRST_TAG_AT = 53 + 12;
// Each group takes 17 bytes, a tag and four floats. The second tag is therefore at 82 and the door
// flag at 99, which puts the arrival tag at 100. These positions hold only while the base has
// exactly one door with both groups present; a change to its doors moves them.
constexpr std::size_t ROOM_TEST_DOOR_FLAG_AT = 53 + 12 + 17 + 17;
constexpr std::size_t ROOM_TEST_ARRIVAL_AT = ROOM_TEST_DOOR_FLAG_AT + 1;

// Errors found while reading win over the rules on values. The decoder stops at the first bad or
// missing byte, and the rules on ranges and combinations come after a complete read, sharing one
// general message with the check for leftover bytes.
TEST(RoomAdmission, FirstFailingRuleDecides) {
    // The record is edited, encoded, then its bytes are edited.
    using RecordEdit = std::function<void(DungeonRoomAdmission&)>;
    using ByteEdit = std::function<void(std::vector<std::uint8_t>&)>;
    struct Case {
        const char* what;
        std::pair<RecordEdit, ByteEdit> edits;
        std::string_view expected;
    };
    // These two helpers fill the half that a case does not use with a function that does nothing.
    // Leaving it empty would throw, as the loop below calls both halves.
    const auto record = [](RecordEdit f) { return std::pair<RecordEdit, ByteEdit>(std::move(f), [](auto&) {}); };
    const auto bytes = [](ByteEdit f) { return std::pair<RecordEdit, ByteEdit>([](auto&) {}, std::move(f)); };
    const std::string_view ok = "ok";
    // The cut rows fix the order of checks. A size of 10 ends inside the position, yet the wrong
    // tag is reported, since the identity is judged first. A size of 53 keeps the door count at 52
    // as the last byte, so five doors are refused before any door is looked for. A boss arena byte
    // of 2 wins over kind 4, because kinds are judged after reading. Facing needs no angle limit
    // here, as 50 passes. Four doors is the maximum, and the three added by resizing have neither
    // group.
    const Case cases[] = {
        {"base", record([](auto&) {}), ok},
        {"three bytes of a holy ground", bytes([](auto& b) { b = {2, 0, 0}; }), "truncated dungeon room admission"},
        {"holy ground tag", bytes([](auto& b) { b[0] = 2; }), "room admission requires dungeon identity"},
        {"holy ground tag and short", bytes([](auto& b) { b.resize(10), b[0] = 2; }),
         "room admission requires dungeon identity"},
        {"cut in the position", bytes([](auto& b) { b.resize(15); }), "truncated dungeon room admission"},
        {"cut before the boss arena", bytes([](auto& b) { b.pop_back(); }), "truncated dungeon room admission"},
        {"room flag 2", bytes([](auto& b) { b[ROOM_TEST_FLAG_AT] = 2; }), "invalid dungeon room flag"},
        {"room flag 2 and cut after it", bytes([](auto& b) { b[ROOM_TEST_FLAG_AT] = 2, b.resize(53); }),
         "invalid dungeon room flag"},
        {"five doors", bytes([](auto& b) { b[ROOM_TEST_DOORS_AT] = 5; }), "too many room doors"},
        {"five doors and nothing after", bytes([](auto& b) { b[ROOM_TEST_DOORS_AT] = 5, b.resize(53); }),
         "too many room doors"},
        {"door group tag 2", bytes([](auto& b) { b[ROOM_TEST_FIRST_TAG_AT] = 2; }), "invalid dungeon room flag"},
        {"door flag 2", bytes([](auto& b) { b[ROOM_TEST_DOOR_FLAG_AT] = 2; }), "invalid dungeon room flag"},
        {"arrival tag 2", bytes([](auto& b) { b[ROOM_TEST_ARRIVAL_AT] = 2; }), "invalid dungeon room flag"},
        {"boss arena 2", bytes([](auto& b) { b.back() = 2; }), "invalid boss arena variant"},
        {"boss arena 2 on a bad kind", {[](auto& a) { a.room_kind = 4; }, [](auto& b) { b.back() = 2; }},
         "invalid boss arena variant"},
        {"byte after the boss arena", bytes([](auto& b) { b.push_back(0); }), "invalid dungeon room admission"},
        {"dungeon 0 with boss arena 0", record([](auto& a) { a.boss_arena = 0; }), "invalid dungeon room admission"},
        {"dungeon 2 without boss arena", record([](auto& a) { a.location.scene = Dungeon{2, 0, 0}, a.arrival.reset(); }),
         "invalid dungeon room admission"},
        {"dungeon 2 with an arrival",
         record([](auto& a) { a.location.scene = Dungeon{2, 0, 0}, a.boss_arena = 1; }),
         "invalid dungeon room admission"},
        {"dungeon 2 with boss arena 1", record([](auto& a) { a.location.scene = Dungeon{2, 0, 0}, a.boss_arena = 1,
                                                              a.arrival.reset(); }),
         ok},
        {"index 3", record([](auto& a) { a.location.scene = Dungeon{3, 0, 0}; }), "invalid dungeon room admission"},
        {"floor 10", record([](auto& a) { a.location.scene = Dungeon{0, 10, 0}; }), "invalid dungeon room admission"},
        {"room 15", record([](auto& a) { a.location.scene = Dungeon{0, 0, 15}; }), "invalid dungeon room admission"},
        {"x at the extent", record([](auto& a) { a.position.x = 60000.0f; }), "invalid dungeon room admission"},
        {"y below zero", record([](auto& a) { a.position.y = -1.0f; }), "invalid dungeon room admission"},
        {"z beyond the bound", record([](auto& a) { a.position.z = 100000.5f; }), "invalid dungeon room admission"},
        {"z at the bound", record([](auto& a) { a.position.z = -100000.0f; }), ok},
        {"facing NaN", record([](auto& a) { a.facing = LOCATION_TEST_NAN; }), "invalid dungeon room admission"},
        {"facing large but finite", record([](auto& a) { a.facing = 50.0f; }), ok},
        {"kind 4", record([](auto& a) { a.room_kind = 4; }), "invalid dungeon room admission"},
        {"kind 10", record([](auto& a) { a.room_kind = 10; }), ok},
        {"room word negative", record([](auto& a) { a.room_word = -1; }), "invalid dungeon room admission"},
        {"room word largest", record([](auto& a) { a.room_word = 32767; }), ok},
        {"arrival w 0.999", record([](auto& a) { a.arrival->w = 0.999f; }), "invalid dungeon room admission"},
        {"arrival w -1", record([](auto& a) { a.arrival->w = -1.0f; }), "invalid dungeon room admission"},
        {"arrival x at the extent", record([](auto& a) { a.arrival->x = 60000.0f; }), "invalid dungeon room admission"},
        {"arrival z NaN", record([](auto& a) { a.arrival->z = LOCATION_TEST_NAN; }), "invalid dungeon room admission"},
        {"door value infinite", record([](auto& a) { (*a.doors[0].second)[3] = LOCATION_TEST_INF; }),
         "invalid dungeon room admission"},
        {"door value NaN", record([](auto& a) { (*a.doors[0].first)[0] = location_test_float(0x7FC00001u); }),
         "invalid dungeon room admission"},
        {"door value huge but finite", record([](auto& a) { (*a.doors[0].first)[0] = 3e38f; }), ok},
        {"four doors", record([](auto& a) { a.doors.resize(4); }), ok},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh base, which keeps the fixed byte positions valid for the
        // byte edits.
        DungeonRoomAdmission a = room_admission_test_base();
        c.edits.first(a);
        std::vector<std::uint8_t> b = support::encode_room_admission_record(a);
        c.edits.second(b);
        const auto got = decode_room_admission(b);
        // Success is mapped to the text "ok", so one comparison covers both outcomes and a failure
        // shows the actual message.
        const std::string_view text = got ? ok : got.error();
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

TEST(DungeonObjectEntryCheck, KindsWeightsAndScene) {
    struct Case {
        const char* what;
        DungeonObjectEntry e;
        AreaScene scene;
        bool ok;
    };
    const DungeonObjectEntry base{.x = 10.0f, .y = 20.0f, .z = 0.0f, .w = 1.0f, .id = 5, .index = 1, .floor = 3,
                                  .room = 4, .kind = 0, .flag = false};
    // Edits a copy and returns it, so the shared base stays valid for the other cases.
    const auto with = [&base](auto f) {
        DungeonObjectEntry e = base;
        f(e);
        return e;
    };
    // Only the index matches the base entry, whose floor is 3 and room is 4. The base case thus
    // already shows that floor and room are not compared with the scene.
    const AreaScene here = Dungeon{1, 0, 0};
    // Floor and room are still held to their ranges, as 10 and 15 fail. In the index 3 case entry
    // and scene agree, so the refusal comes from the range and not from a mismatch. The weight
    // depends on the kind: kind 3 accepts 2, but kind 17 accepts 1 and refuses 2. The kinds have
    // gaps, with 6, 37 and 45 refused next to the accepted 5, 38 and 44 or their neighbours.
    const Case cases[] = {
        {"base", base, here, true},
        {"floor and room not compared", with([](auto& e) { e.floor = 9, e.room = 14; }), here, true},
        {"floor 10", with([](auto& e) { e.floor = 10; }), here, false},
        {"room 15", with([](auto& e) { e.room = 15; }), here, false},
        {"other dungeon", base, Dungeon{2, 3, 4}, false},
        {"surface", base, Surface{}, false},
        {"holy ground", base, HolyGround{1}, false},
        {"scene index 3", with([](auto& e) { e.index = 3; }), Dungeon{3, 0, 0}, false},
        {"id 0", with([](auto& e) { e.id = 0; }), here, false},
        {"kind 3 w 2", with([](auto& e) { e.kind = 3, e.w = 2.0f; }), here, true},
        {"kind 5 w 0.5", with([](auto& e) { e.kind = 5, e.w = 0.5f; }), here, false},
        {"kind 6", with([](auto& e) { e.kind = 6; }), here, false},
        {"kind 17 w 1", with([](auto& e) { e.kind = 17; }), here, true},
        {"kind 17 w 2", with([](auto& e) { e.kind = 17, e.w = 2.0f; }), here, false},
        {"kind 20", with([](auto& e) { e.kind = 20; }), here, true},
        {"kind 38", with([](auto& e) { e.kind = 38; }), here, true},
        {"kind 44", with([](auto& e) { e.kind = 44; }), here, true},
        {"kind 45", with([](auto& e) { e.kind = 45; }), here, false},
        {"kind 37", with([](auto& e) { e.kind = 37; }), here, false},
        {"x at the extent", with([](auto& e) { e.x = 60000.0f; }), here, false},
        {"z NaN", with([](auto& e) { e.z = LOCATION_TEST_NAN; }), here, false},
        {"w NaN", with([](auto& e) { e.w = LOCATION_TEST_NAN; }), here, false},
    };
    for (const Case& c : cases) EXPECT_EQ(validate_dungeon_object_entry(c.e, c.scene), c.ok) << c.what;
}

}  // namespace
}  // namespace ostwend::protocol
