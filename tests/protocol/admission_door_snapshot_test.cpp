/*
 * Checks that a door snapshot survives being carried inside a room admission. A snapshot is
 * written into an otherwise fixed admission, encoded, decoded and turned back into a snapshot,
 * which must equal the first. The second test also applies the result to another door set and then
 * offers that set a snapshot with too many doors.
 */
#include "protocol/admission/door_snapshot.hpp"

#include "support/account_records.hpp"
#include "support/door_sets.hpp"
#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::protocol {
namespace {

// The admission that carries the snapshot: its doors, door words, state byte and kind, the rest of a valid
// admission around them.
DungeonRoomAdmission door_snapshot_admission(const data::DoorSnapshot& snapshot) {
    // The fixed seed gives the same surrounding admission on each call, so differences between
    // cases come from the snapshot.
    DungeonRoomAdmission a = support::random_room_admission(21);
    a.location = {Dungeon{1, 4, 7}, 3};
    a.boss_arena.reset();
    const auto translation = [](std::uint32_t present, const data::NativeVec4& t) {
        std::optional<std::array<float, 4>> out;
        // Any nonzero word counts as present, and the wire form keeps just that yes or no.
        // Snapshots that must compare equal afterwards therefore use 0 or 1 here, and the same
        // goes for settled and hold.
        if (present != 0) {
            out.emplace();
            // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0,
            // where a numeric conversion would give 1065353216.0.
            for (std::size_t i = 0; i < 4; ++i) (*out)[i] = std::bit_cast<float>(t[i].bits);
        }
        return out;
    };
    // The random admission may bring doors of its own, which would otherwise be counted with those
    // of the snapshot.
    a.doors.clear();
    for (const auto& e : snapshot.entries)
        a.doors.push_back({translation(e.pending_present, e.pending_translation),
                           translation(e.applied_present, e.applied_translation),
                           {e.frame, e.pending_frame, e.applied_frame}, e.settled != 0});
    a.room_params = {snapshot.countdown, snapshot.settled, snapshot.requested, snapshot.sounded};
    a.room_flag = snapshot.hold != 0;
    a.room_kind = snapshot.style;
    return a;
}

// Through the admission's wire form and back.
std::optional<data::DoorSnapshot> door_snapshot_through_codec(const data::DoorSnapshot& snapshot) {
    const auto bytes = support::encode_room_admission_record(door_snapshot_admission(snapshot));
    const auto admission = decode_room_admission(bytes);
    // An empty result means that the decoder refused the bytes, which the callers report
    // separately from a snapshot that differs.
    if (!admission) return std::nullopt;
    return room_door_snapshot(*admission);
}

data::NativeVec4 door_snapshot_bits(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return {data::NativeFloat{a}, data::NativeFloat{b}, data::NativeFloat{c}, data::NativeFloat{d}};
}

TEST(RoomDoorSnapshot, KeepsEveryFieldThroughTheAdmissionCodec) {
    const data::DoorSnapshotEntry shut{.frame = 0, .pending_frame = 0, .applied_frame = 0, .settled = 1};
    // -0.0, the smallest denormal, the largest finite value and 1.0 keep their bits.
    const data::DoorSnapshotEntry both{1, door_snapshot_bits(0x80000000u, 0x00000001u, 0x7F7FFFFFu, 0x3F800000u),
                                       1, door_snapshot_bits(0x42C80000u, 0xC2C80000u, 0, 0x3F800000u),
                                       7, 8, 0xFFFFFFFFu, 0};
    // This entry and the next have one translation apiece, on opposite sides, so swapping pending
    // and applied on the way would show.
    const data::DoorSnapshotEntry pending_only{1, door_snapshot_bits(0x3F000000u, 0, 0, 0x3F800000u), 0, {}, 2, 3, 4, 1};
    const data::DoorSnapshotEntry applied_only{0, {}, 1, door_snapshot_bits(1, 2, 3, 4), 5, 6, 7, 0};
    const struct {
        const char* name;
        data::DoorSnapshot snapshot;
    } cases[] = {
        {"no doors", {{}, 0, 0, 0, 0, 0, 0}},
        {"one shut door, style 3", {{shut}, 1, 0, 0, 0, 1, 3}},
        {"both overrides", {{both}, 0xFFFFFFFFu, 2, 3, 4, 0, 8}},
        {"four doors, style 10", {{shut, both, pending_only, applied_only}, 9, 1, 0xF, 0xA, 1, 10}},
    };
    for (const auto& c : cases) {
        const auto back = door_snapshot_through_codec(c.snapshot);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(*back, c.snapshot) << c.name;
    }
}

TEST(RoomDoorSnapshot, AnAdmittedSnapshotRestoresTheDoorSet) {
    data::DoorSet from = support::door_set_of(2);
    from.state.countdown = 3;
    data::step_room_doors(from, 0, 0, true, {1, 1, 1, 1});
    data::step_room_doors(from, 0, 1, true, {1, 0, 0, 0});
    from.state.hold = 1;
    // Taken after the last change to the source set. The restored set is compared with both this
    // snapshot and from.state, so a step in between would make the two disagree.
    const data::DoorSnapshot snapshot = data::build_door_snapshot(from);
    const auto back = door_snapshot_through_codec(snapshot);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, snapshot);

    data::DoorSet to = support::door_set_of(2, 1);
    ASSERT_TRUE(data::apply_door_snapshot(to, *back).has_value());
    EXPECT_EQ(data::build_door_snapshot(to), snapshot);
    EXPECT_EQ(to.state, from.state);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(to.doors[i].parts, from.doors[i].parts) << i;

    // An admission for three doors does not fit a room of two, and the set stays as it was.
    data::DoorSnapshot three = snapshot;
    // Repeats the first door to reach three. The codec accepts that, so the door count is tested
    // when the snapshot is applied and not while decoding.
    three.entries.push_back(snapshot.entries[0]);
    const auto wider = door_snapshot_through_codec(three);
    ASSERT_TRUE(wider);
    EXPECT_EQ(support::error_text(data::apply_door_snapshot(to, *wider)),
              "format: Lathrim door snapshot does not match generated room");
    // Still the two-door snapshot applied earlier: a refused snapshot must not leave part of
    // itself behind.
    EXPECT_EQ(data::build_door_snapshot(to), snapshot);
}

}  // namespace
}  // namespace ostwend::protocol
