/*
 * Checks which records the list decoders for field objects accept and which error they report for
 * the rest. Table tests hand a two-record base, a set of edits, an encoder and a decoder to a
 * shared template, which edits the second record, encodes the list and decodes it. A passing list
 * must come back equal and report Truncated when cut short; a failing one must report
 * InvalidValue. Several decoders take the scene, since a record can be valid in one area and
 * refused in another. Two more tests cover the count byte and full lists.
 */
#include "protocol/admission/field_objects.hpp"

#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace ostwend::protocol {
namespace {

using ObjectBytes = std::vector<std::uint8_t>;

// Decodes the whole buffer with the list's decoder; bytes left over are TrailingData.
template <typename Decode>
auto field_objects_test_run(const ObjectBytes& bytes, Decode decode) {
    BodyReader reader(bytes, 0);
    auto r = decode(reader);
    using R = decltype(r);
    // The decoder's own error wins: leftover bytes are looked at only after a success, so a list
    // that fails halfway reports its cause and not TrailingData. R is whatever result type the
    // decoder returns, which lets one helper serve lists of different records.
    if (r && !reader.at_end()) return R(std::unexpected(MessageError::TrailingData));
    return r;
}

// One row of a table. The change edits a valid record in place, and ok says whether the list must
// still decode afterwards. The first row of each table changes nothing and so proves that the base
// itself is valid; without it, a broken sample would make the rejecting rows pass for the wrong
// reason.
template <typename T>
struct FieldObjectsCase {
    const char* what;
    // A std::function lets lambdas of different types, some with captures, share one array.
    std::function<void(T&)> change;
    bool ok;
};

// Each case changes the second record of a two-record list; the first stays valid.
template <typename T, typename Encode, typename Decode>
void field_objects_test_table(const std::vector<T>& base, std::span<const FieldObjectsCase<T>> cases, Encode encode,
                              Decode decode) {
    // A failed ASSERT returns from this function only. It skips the remaining rows, but the
    // calling test carries on after the call.
    for (const auto& c : cases) {
        // Each row edits a fresh copy, so no change carries over to the next row.
        auto list = base;
        // The base must not be empty, as back() needs an element. Editing the last record also
        // makes duplicates reachable: setting its id to 1 collides with the record before it.
        c.change(list.back());
        const auto bytes = encode(list);
        const auto got = field_objects_test_run(bytes, decode);
        if (c.ok) {
            // The streamed text is evaluated only when the assertion fails, so error() is not
            // called on a result that holds a value.
            ASSERT_TRUE(got) << c.what << ": " << message_error_name(got.error());
            EXPECT_EQ(*got, list) << c.what;
            // Prefix lengths run 0, 7, 14 and so on, and stay below the full size; a 30-byte list
            // is cut at 0, 7, 14, 21 and 28. Since the whole list is valid, the missing bytes are
            // the only thing wrong with a prefix, and any error but Truncated would mean the
            // decoder judged data it had not read.
            for (std::size_t n = 0; n < bytes.size(); n += 7) {
                const auto prefix = field_objects_test_run(ObjectBytes(bytes.begin(), bytes.begin() + n), decode);
                ASSERT_FALSE(prefix) << c.what;
                EXPECT_EQ(prefix.error(), MessageError::Truncated) << c.what << " prefix " << n;
            }
        } else {
            ASSERT_FALSE(got) << c.what;
            // The same error is expected for every broken rule, so a row cannot show which check
            // refused it. A new rejecting row should therefore break one rule and keep the other
            // fields valid.
            EXPECT_EQ(got.error(), MessageError::InvalidValue) << c.what;
        }
    }
}

// NaN compares false with every number, so a check written as "below the minimum or above the
// maximum" would let it through. The rows using it make sure the float fields are tested in a way
// that refuses it.
constexpr float FIELD_OBJECTS_TEST_NAN = std::numeric_limits<float>::quiet_NaN();

TEST(FieldObjectLists, PlacedObjects) {
    using C = FieldObjectsCase<PlacedObject>;
    // Both extents are inclusive here: x may be 48000 on a surface cell and 60000 in a dungeon
    // room. Floats of this size are 0.00390625 apart, so 48000.004f and 60000.004f are the very
    // next values above the limits. Negative zero passes because it compares equal to zero, while
    // z has no such extent and accepts 1e30. The choice rows cover selectors that carry different
    // numbers of values, with 0 in the slots that are not carried.
    const C cases[] = {
        {"surface cell", [](PlacedObject&) {}, true},
        {"surface x 48000", [](PlacedObject& o) { o.x = 48000.0f; }, true},
        {"surface y above 48000", [](PlacedObject& o) { o.y = 48000.004f; }, false},
        {"room x 60000 inclusive", [](PlacedObject& o) { o.place = DungeonRoomPlace{1, 0, 0, 0}, o.x = 60000.0f; }, true},
        {"room y above 60000", [](PlacedObject& o) { o.place = DungeonRoomPlace{1, 0, 0, 0}, o.y = 60000.004f; }, false},
        {"x -0.5", [](PlacedObject& o) { o.x = -0.5f; }, false},
        {"x -0.0", [](PlacedObject& o) { o.x = -0.0f; }, true},
        {"cell_y 40", [](PlacedObject& o) { o.place = SurfaceCell{0, 0, 40}; }, false},
        {"cell_x 40", [](PlacedObject& o) { o.place = SurfaceCell{0, 40, 0}; }, false},
        {"room index 3", [](PlacedObject& o) { o.place = DungeonRoomPlace{1, 3, 0, 0}; }, false},
        {"room 15", [](PlacedObject& o) { o.place = DungeonRoomPlace{1, 0, 0, 15}; }, false},
        {"w 2", [](PlacedObject& o) { o.w = 2.0f; }, false},
        {"z NaN", [](PlacedObject& o) { o.z = FIELD_OBJECTS_TEST_NAN; }, false},
        {"z far is free", [](PlacedObject& o) { o.z = 1e30f; }, true},
        {"r3 NaN", [](PlacedObject& o) { o.r[3] = FIELD_OBJECTS_TEST_NAN; }, false},
        {"choice_a 4 carries a value", [](PlacedObject& o) { o.choice_a = {4, 9}; }, true},
        {"choice_a 5 carries none", [](PlacedObject& o) { o.choice_a = {5, 0}; }, true},
        {"choice_a 6", [](PlacedObject& o) { o.choice_a = {6, 0}; }, false},
        {"choice_b 3 carries one", [](PlacedObject& o) { o.choice_b = {3, 8, 0}; }, true},
        {"choice_b 2 carries two", [](PlacedObject& o) { o.choice_b = {2, 8, 9}; }, true},
        {"choice_b 4", [](PlacedObject& o) { o.choice_b = {4, 0, 0}; }, false},
        {"extra absent", [](PlacedObject& o) { o.extra.reset(); }, true},
    };
    field_objects_test_table<PlacedObject>({support::sample_placed_object(false, 1), support::sample_placed_object(false, 2)},
                                           cases, support::encode_placed_object_list,
                                           [](BodyReader& r) { return decode_placed_objects(r); });
}

TEST(FieldObjectLists, FieldActorsOnTheSurface) {
    // The sample builder and the decoder get the same scene, so the base records have places that
    // fit the area they are decoded for.
    const AreaScene scene = Surface{};
    using C = FieldObjectsCase<FieldActor>;
    // Several rules tie fields together, so these rows edit more than one field. A current of -5
    // is refused unless the group is 8 or 9. Group 6 needs class_b set and a sub_kind that agrees
    // with it: 2 with 2 passes at magnitude 768, but 2 with 3 fails. Its magnitude is bounded on
    // both sides, as 255 and 769 are refused. Outside group 6 a set class_b is refused, and
    // magnitude 63 fails. The place may be a cell, an object place or a nonzero reference, but not
    // a dungeon room while the scene is the surface.
    const C cases[] = {
        {"base", [](FieldActor&) {}, true},
        {"repeated id", [](FieldActor& a) { a.actor_id = 1; }, false},
        {"id 0", [](FieldActor& a) { a.actor_id = 0; }, false},
        {"class 3 outside a room of index 2", [](FieldActor& a) { a.actor_class = 3; }, false},
        {"class 6", [](FieldActor& a) { a.actor_class = 6; }, false},
        {"maximum 0", [](FieldActor& a) { a.current = 0, a.maximum = 0; }, false},
        {"current above maximum", [](FieldActor& a) { a.current = 11; }, false},
        {"negative current needs group 8 or 9", [](FieldActor& a) { a.current = -5; }, false},
        {"negative current with group 8", [](FieldActor& a) { a.current = -5, a.group = 8; }, true},
        {"negative current with group 9", [](FieldActor& a) { a.current = -5, a.group = 9; }, true},
        {"group 10", [](FieldActor& a) { a.group = 10; }, false},
        {"magnitude 63", [](FieldActor& a) { a.magnitude = 63; }, false},
        {"code 19", [](FieldActor& a) { a.code = 19; }, false},
        {"code 255", [](FieldActor& a) { a.code = 255; }, true},
        {"flag set, amount 0", [](FieldActor& a) { a.flag = true, a.amount = 0; }, true},
        {"amount 2^35", [](FieldActor& a) { a.amount = 1ull << 35; }, false},
        {"w 2", [](FieldActor& a) { a.w = 2.0f; }, true},
        {"w 3", [](FieldActor& a) { a.w = 3.0f; }, false},
        {"r4 negative zero", [](FieldActor& a) { a.r[4] = -0.0f; }, true},
        {"r4 negative", [](FieldActor& a) { a.r[4] = -1.0f; }, false},
        {"r2 NaN", [](FieldActor& a) { a.r[2] = FIELD_OBJECTS_TEST_NAN; }, false},
        {"position off the surface", [](FieldActor& a) { a.x = 48001.0f; }, false},
        {"cell 40", [](FieldActor& a) { a.place = ActorCell{0, 40, 0}; }, false},
        {"object cell on the surface", [](FieldActor& a) { a.place = ObjectPlace{SurfaceCell{0, 1, 1}}; }, true},
        {"object room on the surface", [](FieldActor& a) { a.place = ObjectPlace{DungeonRoomPlace{0, 0, 0, 0}}; }, false},
        {"reference", [](FieldActor& a) { a.place = ActorPlaceRef{5}; }, true},
        {"reference 0", [](FieldActor& a) { a.place = ActorPlaceRef{0}; }, false},
        {"mode 1", [](FieldActor& a) { a.mode = 1; }, false},
        {"mode 3", [](FieldActor& a) { a.mode = 3; }, true},
        {"phase 1", [](FieldActor& a) { a.phase = 1.0f; }, true},
        {"phase NaN", [](FieldActor& a) { a.phase = FIELD_OBJECTS_TEST_NAN; }, false},
        {"phase negative", [](FieldActor& a) { a.phase = -0.25f; }, false},
        {"tag_a 2", [](FieldActor& a) { a.tag_a = 2; }, true},
        {"tag_a 1", [](FieldActor& a) { a.tag_a = 1; }, false},
        {"actor_ref 0", [](FieldActor& a) { a.actor_ref = 0; }, false},
        {"sub_kind 13", [](FieldActor& a) { a.sub_kind = 13; }, false},
        {"class_b set without group 6", [](FieldActor& a) { a.class_b = 2; }, false},
        {"group 6 without class_b", [](FieldActor& a) { a.group = 6; }, false},
        {"group 6 matching", [](FieldActor& a) { a.group = 6, a.class_b = 2, a.sub_kind = 2, a.magnitude = 768; }, true},
        {"group 6 magnitude 769", [](FieldActor& a) { a.group = 6, a.class_b = 2, a.sub_kind = 2, a.magnitude = 769; }, false},
        {"group 6 magnitude 255", [](FieldActor& a) { a.group = 6, a.class_b = 2, a.sub_kind = 2, a.magnitude = 255; }, false},
        {"group 6 other sub_kind", [](FieldActor& a) { a.group = 6, a.class_b = 2, a.sub_kind = 3, a.magnitude = 256; }, false},
        {"group 7 sub_kind 9", [](FieldActor& a) { a.group = 7, a.sub_kind = 9; }, true},
        {"group 7 sub_kind 10", [](FieldActor& a) { a.group = 7, a.sub_kind = 10; }, false},
    };
    // The lambda holds the scene by reference, which is fine because the table runs to its end
    // before this call returns.
    field_objects_test_table<FieldActor>({support::sample_field_actor(scene, 1), support::sample_field_actor(scene, 2)},
                                         cases, support::encode_field_actor_list,
                                         [&scene](BodyReader& r) { return decode_field_actors(r, scene); });
}

TEST(FieldObjectLists, FieldActorsInADungeonAndOnHolyGround) {
    // Index 2 is needed for the class 3 row: that class is accepted only in a room of this index,
    // and the surface table shows it refused elsewhere.
    const AreaScene dungeon = Dungeon{2, 4, 5};
    using C = FieldObjectsCase<FieldActor>;
    // A place that names a room must match the scene: the sample's room is 5, so the row with room
    // 6 fails although index 2 and floor 4 agree. A reference is accepted without naming a room,
    // but then class 3 is refused, because nothing in the record shows a room of index 2. Unlike
    // the room extent for placed objects, 60000 is already outside for an actor.
    const C cases[] = {
        {"own room", [](FieldActor&) {}, true},
        {"class 3 in a room of index 2", [](FieldActor& a) { a.actor_class = 3; }, true},
        {"another room", [](FieldActor& a) { a.place = ObjectPlace{DungeonRoomPlace{1, 2, 4, 6}}; }, false},
        {"a surface cell", [](FieldActor& a) { a.place = ObjectPlace{SurfaceCell{0, 1, 1}}; }, false},
        {"a cell of kind 0", [](FieldActor& a) { a.place = ActorCell{0, 1, 1}; }, false},
        {"a reference", [](FieldActor& a) { a.place = ActorPlaceRef{8}; }, true},
        {"class 3 by reference", [](FieldActor& a) { a.place = ActorPlaceRef{8}, a.actor_class = 3; }, false},
        {"x 60000", [](FieldActor& a) { a.x = 60000.0f; }, false},
    };
    field_objects_test_table<FieldActor>({support::sample_field_actor(dungeon, 1), support::sample_field_actor(dungeon, 2)},
                                         cases, support::encode_field_actor_list,
                                         [&dungeon](BodyReader& r) { return decode_field_actors(r, dungeon); });

    const AreaScene holy = HolyGround{1};
    // On holy ground each of the three forms of place is refused, even the nonzero reference that
    // both the surface and the dungeon accept. The index printed on failure tells which form got
    // through.
    for (const ActorPlace place : {ActorPlace{ActorCell{}}, ActorPlace{ObjectPlace{SurfaceCell{}}}, ActorPlace{ActorPlaceRef{4}}}) {
        auto actor = support::sample_field_actor(holy, 1);
        actor.place = place;
        const auto got = field_objects_test_run(support::encode_field_actor_list({actor}),
                                                [&holy](BodyReader& r) { return decode_field_actors(r, holy); });
        ASSERT_FALSE(got) << place.index();
        EXPECT_EQ(got.error(), MessageError::InvalidValue);
    }
}

TEST(FieldObjectLists, FieldEntities) {
    const AreaScene scene = Surface{};
    using C = FieldObjectsCase<FieldEntity>;
    const Identity owner{1, 2, 3};
    // What w and the owner may hold depends on the kind: kind 1 takes a w of 2 together with an
    // owner, while kind 7 refuses either one. The valid kinds are not one unbroken range, since 7
    // and 37 pass but 15 and 21 between them fail.
    const C cases[] = {
        {"kind 7", [](FieldEntity&) {}, true},
        {"kind 6", [](FieldEntity& e) { e.entity_kind = 6; }, false},
        {"kind 15", [](FieldEntity& e) { e.entity_kind = 15; }, false},
        {"kind 21", [](FieldEntity& e) { e.entity_kind = 21; }, false},
        {"kind 37", [](FieldEntity& e) { e.entity_kind = 37; }, true},
        {"kind 38", [](FieldEntity& e) { e.entity_kind = 38; }, false},
        {"kind 7 with w 2", [](FieldEntity& e) { e.w = 2.0f; }, false},
        {"kind 1 with w 2 and an owner", [owner](FieldEntity& e) { e.entity_kind = 1, e.w = 2.0f, e.owner_identity = owner; }, true},
        {"kind 7 with an owner", [owner](FieldEntity& e) { e.owner_identity = owner; }, false},
        {"repeated id", [](FieldEntity& e) { e.entity_id = 1; }, false},
        {"id 0", [](FieldEntity& e) { e.entity_id = 0; }, false},
        {"y NaN", [](FieldEntity& e) { e.y = FIELD_OBJECTS_TEST_NAN; }, false},
        {"r3 NaN", [](FieldEntity& e) { e.r[3] = FIELD_OBJECTS_TEST_NAN; }, false},
        {"off the surface", [](FieldEntity& e) { e.x = -1.0f; }, false},
    };
    field_objects_test_table<FieldEntity>({support::sample_field_entity(scene, 1), support::sample_field_entity(scene, 2)},
                                          cases, support::encode_field_entity_list,
                                          [&scene](BodyReader& r) { return decode_field_entities(r, scene); });
}

TEST(FieldObjectLists, DungeonObjectPage) {
    // The room is kept as a Dungeon for the samples and wrapped as an AreaScene for the decoder,
    // so entry and scene agree on index 1. The row that sets the index to 2 breaks exactly that
    // match.
    const Dungeon room{1, 0, 0};
    const AreaScene scene = room;
    using C = FieldObjectsCase<DungeonObjectEntry>;
    const C cases[] = {
        {"base", [](DungeonObjectEntry&) {}, true},
        {"repeated id", [](DungeonObjectEntry& e) { e.id = 1; }, false},
        {"another dungeon", [](DungeonObjectEntry& e) { e.index = 2; }, false},
        {"kind 3 with w 2", [](DungeonObjectEntry& e) { e.kind = 3, e.w = 2.0f; }, true},
        {"x 60000", [](DungeonObjectEntry& e) { e.x = 60000.0f; }, false},
    };
    field_objects_test_table<DungeonObjectEntry>(
        {support::sample_dungeon_object_entry(room, 1), support::sample_dungeon_object_entry(room, 2)}, cases,
        support::encode_dungeon_object_page, [&scene](BodyReader& r) { return decode_dungeon_object_page(r, scene); });
    // A bool field cannot hold 2, so the byte is overwritten after encoding. Position 1 + 12 = 13
    // skips the count byte and the twelve bytes of the entry that come before its flag. The length
    // does not change, so the refusal comes from the value of the byte and not from missing data.
    ObjectBytes flag2 = support::encode_dungeon_object_page({support::sample_dungeon_object_entry(room, 1)});
    flag2[1 + 12] = 2;
    const auto got = field_objects_test_run(flag2, [&scene](BodyReader& r) { return decode_dungeon_object_page(r, scene); });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), MessageError::InvalidValue);
}

TEST(FieldObjectLists, Markers) {
    const AreaScene scene = Surface{};
    using C = FieldObjectsCase<MarkerEntry>;
    // The codes form separate ranges: 192 is the last one accepted before a gap whose ends, 193
    // and 295, are both refused, and 296 to 303 is tested at its two ends, with 304 outside. The
    // reference is optional, as the row without one still decodes.
    const C cases[] = {
        {"code 187", [](MarkerEntry&) {}, true},
        {"code 192", [](MarkerEntry& m) { m.marker_code = 192; }, true},
        {"code 193", [](MarkerEntry& m) { m.marker_code = 193; }, false},
        {"code 295", [](MarkerEntry& m) { m.marker_code = 295; }, false},
        {"code 296", [](MarkerEntry& m) { m.marker_code = 296; }, true},
        {"code 303 without a ref", [](MarkerEntry& m) { m.marker_code = 303, m.marker_ref.reset(); }, true},
        {"code 304", [](MarkerEntry& m) { m.marker_code = 304; }, false},
        {"kind 18", [](MarkerEntry& m) { m.marker_kind = 18; }, true},
        {"kind 19", [](MarkerEntry& m) { m.marker_kind = 19; }, false},
        {"id 0", [](MarkerEntry& m) { m.marker_id = 0; }, false},
        {"w 2", [](MarkerEntry& m) { m.w = 2.0f; }, false},
        {"off the surface", [](MarkerEntry& m) { m.y = 48001.0f; }, false},
        {"r0 NaN", [](MarkerEntry& m) { m.r[0] = FIELD_OBJECTS_TEST_NAN; }, false},
    };
    field_objects_test_table<MarkerEntry>({support::sample_marker(1), support::sample_marker(2)}, cases,
                                          support::encode_marker_list,
                                          [&scene](BodyReader& r) { return decode_markers(r, scene); });
}

TEST(FieldObjectLists, DungeonMarkers) {
    const AreaScene scene = Dungeon{0, 1, 2};
    using C = FieldObjectsCase<DungeonMarker>;
    // Kinds 38 and 43 are the accepted ends, with 37 and 44 just outside. The extent excludes
    // 60000 itself: 59999.996f, the nearest float below it, passes.
    const C cases[] = {
        {"kind 38", [](DungeonMarker&) {}, true},
        {"kind 43 with a ref", [](DungeonMarker& m) { m.marker_kind = 43, m.marker_ref = 7; }, true},
        {"kind 44", [](DungeonMarker& m) { m.marker_kind = 44; }, false},
        {"kind 37", [](DungeonMarker& m) { m.marker_kind = 37; }, false},
        {"x 60000", [](DungeonMarker& m) { m.x = 60000.0f; }, false},
        {"x 59999.996", [](DungeonMarker& m) { m.x = 59999.996f; }, true},
        {"w 2", [](DungeonMarker& m) { m.w = 2.0f; }, false},
        {"id 0", [](DungeonMarker& m) { m.marker_id = 0; }, false},
    };
    field_objects_test_table<DungeonMarker>({support::sample_dungeon_marker(1), support::sample_dungeon_marker(2)}, cases,
                                            support::encode_dungeon_marker_list,
                                            [&scene](BodyReader& r) { return decode_dungeon_markers(r, scene); });

    // The scene is held against the markers and not against the list as such. Outside a dungeon an
    // empty list therefore still decodes, while a single marker that is valid in a dungeon makes
    // the list fail.
    for (const AreaScene other : {AreaScene{Surface{}}, AreaScene{HolyGround{0}}}) {
        const auto empty = field_objects_test_run(support::encode_dungeon_marker_list({}),
                                                  [&other](BodyReader& r) { return decode_dungeon_markers(r, other); });
        // The first operand guards the second, so the list is not reached through a result that
        // holds an error.
        EXPECT_TRUE(empty && empty->empty());
        const auto one = field_objects_test_run(support::encode_dungeon_marker_list({support::sample_dungeon_marker(1)}),
                                                [&other](BodyReader& r) { return decode_dungeon_markers(r, other); });
        ASSERT_FALSE(one);
        EXPECT_EQ(one.error(), MessageError::InvalidValue);
    }
}

TEST(FieldObjectLists, CountsAboveTheMaximum) {
    const AreaScene dungeon = Dungeon{0, 0, 0};
    struct Case {
        const char* what;
        std::size_t limit;
        std::function<std::expected<std::size_t, MessageError>(BodyReader&)> decode;
    };
    // The decoders return vectors of different record types. Reducing each result to its size or
    // its error gives them one signature, so they fit in one table.
    const auto size_of = [](auto r) -> std::expected<std::size_t, MessageError> {
        if (!r) return std::unexpected(r.error());
        return r->size();
    };
    const Case cases[] = {
        {"placed objects", PLACED_OBJECT_LIMIT, [&](BodyReader& r) { return size_of(decode_placed_objects(r)); }},
        {"actors", FIELD_ACTOR_LIMIT, [&](BodyReader& r) { return size_of(decode_field_actors(r, dungeon)); }},
        {"entities", FIELD_ENTITY_LIMIT, [&](BodyReader& r) { return size_of(decode_field_entities(r, dungeon)); }},
        {"object page", DUNGEON_OBJECT_PAGE_LIMIT, [&](BodyReader& r) { return size_of(decode_dungeon_object_page(r, dungeon)); }},
        {"markers", MARKER_LIMIT, [&](BodyReader& r) { return size_of(decode_markers(r, dungeon)); }},
        {"dungeon markers", DUNGEON_MARKER_LIMIT, [&](BodyReader& r) { return size_of(decode_dungeon_markers(r, dungeon)); }},
    };
    for (const Case& c : cases) {
        // The message is a lone count byte, one above the limit. With no record behind it,
        // InvalidValue instead of Truncated proves that the count is refused before any record is
        // read. The limit plus one has to fit in a byte: a limit of 255 would wrap to 0 and read
        // as an empty list.
        const ObjectBytes over{static_cast<std::uint8_t>(c.limit + 1)};
        BodyReader over_reader(over, 0);
        const auto got = c.decode(over_reader);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error(), MessageError::InvalidValue) << c.what;
        // A count equal to the limit is accepted, so the decoder goes on to the first record and
        // runs out of bytes there.
        const ObjectBytes at{static_cast<std::uint8_t>(c.limit)};
        BodyReader at_reader(at, 0);
        const auto short_list = c.decode(at_reader);
        ASSERT_FALSE(short_list) << c.what;
        EXPECT_EQ(short_list.error(), MessageError::Truncated) << c.what;
        // With no bytes at all, even the count is missing.
        const ObjectBytes none{};
        BodyReader none_reader(none, 0);
        EXPECT_EQ(c.decode(none_reader).error(), MessageError::Truncated) << c.what;
    }
}

TEST(FieldObjectLists, FullListsDecode) {
    // Index 2, floor 9 and room 14 are the highest values a dungeon scene may have, so the full
    // list is also decoded at the edge of that range.
    const Dungeon room{2, 9, 14};
    const AreaScene scene = room;
    std::vector<FieldActor> actors;
    // Ids start at 1 because 0 is refused, and counting up keeps them unique. The list holds
    // exactly the limit, the largest count the decoder takes.
    for (std::uint64_t id = 1; id <= FIELD_ACTOR_LIMIT; ++id) actors.push_back(support::sample_field_actor(scene, id));
    const auto got = field_objects_test_run(support::encode_field_actor_list(actors),
                                            [&scene](BodyReader& r) { return decode_field_actors(r, scene); });
    ASSERT_TRUE(got) << message_error_name(got.error());
    EXPECT_EQ(*got, actors);
    std::vector<PlacedObject> placed;
    // Every third record, with ids 3, 6, 9 and so on, is built with the other value of the
    // sample's first argument, which the table above leaves at false. The full list thus mixes
    // both forms.
    for (std::uint64_t id = 1; id <= PLACED_OBJECT_LIMIT; ++id) placed.push_back(support::sample_placed_object(id % 3 == 0, id));
    const auto got_placed = field_objects_test_run(support::encode_placed_object_list(placed),
                                                   [](BodyReader& r) { return decode_placed_objects(r); });
    ASSERT_TRUE(got_placed) << message_error_name(got_placed.error());
    EXPECT_EQ(*got_placed, placed);
}

}  // namespace
}  // namespace ostwend::protocol
