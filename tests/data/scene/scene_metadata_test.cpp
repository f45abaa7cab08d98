/*
 * Feeds hand-built object, material, dummy, binding and other records to parse_scene_metadata and
 * checks the maps that come out. WbxBuilder assembles a container, metadata_of indexes and parses
 * it, and the tests then compare fields or the exact error text. Object ids are positions in the
 * object directory, so the order in which objects are added decides what each record refers to.
 * The tests cover plain reading, which record wins when several name one object, refusal of
 * malformed records, and lookup of a dummy by name.
 */
#include "data/scene/scene_metadata.hpp"

#include "data/scene/wbx_index.hpp"
#include "support/wbx_builder.hpp"
#include "support/wbx_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace ostwend::data {
namespace {

using support::LeWriter;
using support::object_payload;
using support::WbxBuilder;

// Packs the values as consecutive little-endian 32-bit words, the form most payloads here take.
// Floats are passed as their bit patterns.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
    LeWriter out;
    for (const auto v : values) out.u32(v);
    return out.take();
}

// A builder with objects 0..count-1 named OBJ_0, OBJ_1, ...
WbxBuilder with_objects(std::uint32_t count, std::uint32_t version = 0x96) {
    // An object's id is its place in the order of adding, so with a count of 4 the valid ids are 0
    // to 3 and 4 is the first one outside.
    WbxBuilder b;
    b.version(version);
    for (std::uint32_t i = 0; i < count; ++i) b.object("OBJ_" + std::to_string(i));
    return b;
}

// Indexing happens in the fixture, so an error returned from here comes from the metadata parser.
std::expected<SceneMetadata, AssetError> metadata_of(const WbxBuilder& builder) {
    return parse_scene_metadata(support::parsed_index(builder));
}

// Reinterprets the characters as bytes without copying them first. The callers pass string
// literals, whose storage outlives the lookup.
Bytes name_bytes(std::string_view name) { return {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}; }

TEST(SceneMetadata, ReadsEveryObjectLevelRecord) {
    // Twelve objects make 11 the highest valid id. The object payload lists object, parent, model
    // and shadow. The closing 0x0101 record is full of ids far out of range, and the parse must
    // still succeed, so records of that kind are not range-checked.
    WbxBuilder b = with_objects(12);
    b.record(WBX_KIND_OBJECT, object_payload(0x96, 1, 0, 2, 3))
        .record(WBX_KIND_OBJECT, object_payload(0x96, 4, 1, 0, 0))
        .record(WBX_KIND_MATERIAL, words({5, 6, 0x3F800000u, 0x40000000u}))
        .record(WBX_KIND_ANIMATION, words({7, 0xABCD, 2, 10, 11}))
        .record(WBX_KIND_CLUMP, words({8, 0x00000002u, 1, 4}))
        .record(WBX_KIND_EXTERNAL, words({9, 10, 11}))
        .record(WBX_KIND_0D00, words({10, 1, 0xFFFFFFFFu}))
        .record(WBX_KIND_DUMMY, words({11, 0x3F800000u, 0x40000000u, 0x40400000u}))
        .record(WBX_KIND_DUMMY_PAIR, words({10, 1, 2, 3, 4, 5, 6}))
        .record(WBX_KIND_BINDING, words({4, 0xFFFFFFFFu, 1, 2, 3}))
        .record(WBX_KIND_FRAME, {})
        .record(0x0101, words({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    const auto m = metadata_of(b);
    ASSERT_TRUE(m.has_value()) << m.error().text();
    // Parent 0 is stored as a real parent, whereas model 0 and shadow 0 mean no link: object 4
    // names both as 0 and is missing from the two maps below.
    EXPECT_EQ(m->parents, (std::unordered_map<std::uint32_t, std::uint32_t>{{1, 0}, {4, 1}}));
    EXPECT_EQ(m->models, (std::unordered_map<std::uint32_t, std::uint32_t>{{1, 2}}));
    // This is the reverse of models, from model id to owning object.
    EXPECT_EQ(m->model_owners, (std::unordered_map<std::uint32_t, std::uint32_t>{{2, 1}}));
    EXPECT_EQ(m->shadows, (std::unordered_map<std::uint32_t, std::uint32_t>{{1, 3}}));
    // Kinds are kept for some record types only: dummy 11 and material 5 have no entry, and object
    // 10 gets its kind from the 0x0D00 record, not from its dummy pair.
    EXPECT_EQ(m->object_kinds, (std::unordered_map<std::uint32_t, std::uint16_t>{{1, 0x0100}, {4, 0x0100}, {10, 0x0D00}}));
    EXPECT_EQ(m->material_records.at(5), (MaterialRecord{6, NATIVE_ONE, NATIVE_TWO}));
    ASSERT_EQ(m->animation_refs.size(), 1u);
    EXPECT_EQ(m->animation_refs[0].object, 7u);
    EXPECT_EQ(m->animation_refs[0].word, 0xABCDu);
    // The start is a byte offset that depends on everything placed before it: 32 bytes for each of
    // the 12 objects, then two object records and one material record of 24 bytes, a 16-byte
    // payload plus 8 of framing. With the 104 this makes 560, so adding an object or moving a
    // record changes the expected value.
    EXPECT_EQ(m->animation_refs[0].record_start, 104u + 12 * 32 + 2 * 24 + 24);
    ASSERT_EQ(m->clumps.size(), 1u);
    EXPECT_EQ(m->clumps[0].first, 8u);
    // The second word of the clump payload is the member count, 2, and is not kept as a member.
    EXPECT_EQ(m->clumps[0].second, (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(m->external_firsts.at(9), 10u);
    EXPECT_EQ(m->external_targets.at(9), 11u);
    EXPECT_EQ(m->dummies.at(11).position, (std::array<NativeFloat, 3>{NATIVE_ONE, NATIVE_TWO, NativeFloat{0x40400000u}}));
    // A plain dummy has no second vector, which differs from a second vector of zeros; a dummy
    // pair fills it from its last three words.
    EXPECT_FALSE(m->dummies.at(11).second.has_value());
    EXPECT_EQ(m->dummies.at(10).second, (std::array<NativeFloat, 3>{{{4}, {5}, {6}}}));
    EXPECT_EQ(m->bindings.at(4), 0xFFFFFFFFu);  // the bound object is not range-checked
}

TEST(SceneMetadata, AppliesTheReplacementRules) {
    // Each group of records names one object twice or more, so the outcome depends on their order
    // here. Parents take the later value, materials and dummies keep the first, and kind 0x0100
    // beats 0x0D00 whichever comes first.
    WbxBuilder b = with_objects(10);
    b.record(WBX_KIND_OBJECT, object_payload(0x96, 1, 2, 3, 4))
        .record(WBX_KIND_OBJECT, object_payload(0x96, 1, 5, 0, 0))  // later parent; model and shadow stay
        .record(WBX_KIND_0D00, words({1, 0, 0}))                   // kind of an object stays 0x0100
        .record(WBX_KIND_0D00, words({6, 0, 0}))
        .record(WBX_KIND_OBJECT, object_payload(0x96, 6, 0, 0, 0))  // 0x0D00 becomes 0x0100
        .record(WBX_KIND_0E00, [] {
            // This payload mixes field widths, so words() cannot build it. It is 44 bytes long
            // with a 16-bit 1 at offset 14; a size that disagrees with the layout would be
            // refused.
            LeWriter w;
            w.u32(7).u32(1).zeros(6).u16(1).zeros(20).zeros(8);
            return w.take();
        }())
        .record(WBX_KIND_MATERIAL, words({8, 1, 0, 0}))
        .record(WBX_KIND_MATERIAL, words({8, 2, 0, 0}))  // the first material wins
        .record(WBX_KIND_DUMMY, words({9, 1, 1, 1}))
        .record(WBX_KIND_DUMMY, words({9, 2, 2, 2}))  // the first dummy wins
        .record(WBX_KIND_BINDING, words({2, 3, 0, 0, 0}))
        .record(WBX_KIND_BINDING, words({3, 4, 0, 0, 0}))
        .record(WBX_KIND_BINDING, words({2, 0, 0, 0, 0}));  // bound object 0 removes the binding
    const auto m = metadata_of(b);
    ASSERT_TRUE(m.has_value()) << m.error().text();
    EXPECT_EQ(m->parents.at(1), 5u);
    EXPECT_EQ(m->models.at(1), 3u);
    EXPECT_EQ(m->shadows.at(1), 4u);
    EXPECT_EQ(m->object_kinds.at(1), 0x0100);
    EXPECT_EQ(m->object_kinds.at(6), 0x0100);
    EXPECT_EQ(m->object_kinds.at(7), 0x0E00);
    EXPECT_EQ(m->material_records.at(8).texture, 1u);
    // The 1 is a bit pattern, not the value 1.0, because the record was written from raw words.
    EXPECT_EQ(m->dummies.at(9).position[0], NativeFloat{1});
    // Comparing the whole map shows that the entry for 2 is erased and not stored with the value
    // 0.
    EXPECT_EQ(m->bindings, (std::unordered_map<std::uint32_t, std::uint32_t>{{3, 4}}));
}

TEST(SceneMetadata, RejectsBadRecords) {
    // A record that ends before its count can be read is truncated. One whose size disagrees with
    // the version or with its own count is an extent error: a clump announcing 3 members needs 20
    // bytes but has 16. An id equal to the object count is outside.
    const std::string extent = "format: Lathrim scene metadata: record extent disagrees with native layout";
    const std::string outside = "format: Lathrim scene metadata: reference outside object directory";
    const std::string truncated = "format: Lathrim scene metadata: truncated record";
    // Most rows use four objects, so 4 is the smallest bad id. The binding row puts it in the
    // fifth word, which is range-checked although the bound object in the second word is not. The
    // two-owner row needs ten objects so that 4, 7 and 9 are valid and only the shared model 7 is
    // at fault.
    const struct {
        const char* name;
        WbxBuilder builder;
        std::string text;
    } cases[] = {
        {"16-byte object below 0x96", with_objects(4, 0x95).record(WBX_KIND_OBJECT, words({1, 0, 0, 0})), extent},
        {"12-byte object from 0x96", with_objects(4, 0x96).record(WBX_KIND_OBJECT, words({1, 0, 0})), extent},
        {"object id = N", with_objects(4).record(WBX_KIND_OBJECT, object_payload(0x96, 4, 0, 0)), outside},
        {"shadow id = N", with_objects(4).record(WBX_KIND_OBJECT, object_payload(0x96, 1, 0, 0, 4)), outside},
        {"material texture = N", with_objects(4).record(WBX_KIND_MATERIAL, words({1, 4, 0, 0})), outside},
        {"animation without object", with_objects(4).record(WBX_KIND_ANIMATION, {}), truncated},
        {"animation without count", with_objects(4).record(WBX_KIND_ANIMATION, words({1, 0})), truncated},
        {"animation count disagrees", with_objects(4).record(WBX_KIND_ANIMATION, words({1, 0, 2, 0})), extent},
        {"animation object = N", with_objects(4).record(WBX_KIND_ANIMATION, words({4, 0, 0})), outside},
        {"clump count disagrees", with_objects(4).record(WBX_KIND_CLUMP, words({1, 3, 1, 2})), extent},
        {"clump member = N", with_objects(4).record(WBX_KIND_CLUMP, words({1, 1, 4})), outside},
        {"clump without count", with_objects(4).record(WBX_KIND_CLUMP, words({1})), truncated},
        {"external target = N", with_objects(4).record(WBX_KIND_EXTERNAL, words({1, 2, 4})), outside},
        {"0x0D00 size", with_objects(4).record(WBX_KIND_0D00, words({1, 2})), extent},
        {"0x0E00 short", with_objects(4).record(WBX_KIND_0E00, words({1, 2, 0})), truncated},
        {"0x0E00 size", with_objects(4).record(WBX_KIND_0E00, std::vector<std::uint8_t>(40, 0)), extent},
        {"dummy size", with_objects(4).record(WBX_KIND_DUMMY, words({1, 0, 0, 0, 0})), extent},
        {"dummy pair size", with_objects(4).record(WBX_KIND_DUMMY_PAIR, words({1, 0, 0, 0})), extent},
        {"binding object = N", with_objects(4).record(WBX_KIND_BINDING, words({1, 1, 1, 1, 4})), outside},
        {"one model, two owners",
         with_objects(10).record(WBX_KIND_OBJECT, object_payload(0x96, 4, 0, 7)).record(WBX_KIND_OBJECT, object_payload(0x96, 9, 0, 7)),
         "format: Lathrim scene metadata: multiple object owners for one model"},
        {"trailing bytes", with_objects(4).trailing({0, 0, 0, 0}), "format: Lathrim scene metadata: invalid source record framing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = metadata_of(c.builder);
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error().text(), c.text);
    }
    // An index filled by hand, with no bytes behind it, must give the framing error too instead of
    // empty metadata.
    WbxIndex empty;
    empty.bytes = support::share({});
    EXPECT_EQ(parse_scene_metadata(empty).error().text(), "format: Lathrim scene metadata: invalid source record framing");
}

TEST(SceneMetadata, FindsDummiesByTheFirstObjectOfAName) {
    WbxBuilder b;
    // The ids are 0 for DMY_a, 1 and 2 for the two DMY_b objects, and 3 for DMY_c. Dummies exist
    // for 0 and 2 only.
    b.object("DMY_a").object("DMY_b").object("DMY_b").object("DMY_c");
    b.record(WBX_KIND_DUMMY, words({0, 7, 8, 9})).record(WBX_KIND_DUMMY, words({2, 1, 1, 1}));
    // The lookup goes from name to id through the index and from id to dummy through the metadata,
    // so both must come from the same bytes.
    const auto index = parse_wbx_index(b.shared());
    ASSERT_TRUE(index.has_value());
    const auto m = parse_scene_metadata(*index);
    ASSERT_TRUE(m.has_value()) << m.error().text();
    const auto found = find_dummy_by_name(name_bytes("DMY_a"), *index, *m);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->position[2], NativeFloat{9});
    EXPECT_FALSE(find_dummy_by_name(name_bytes("DMY_b"), *index, *m).has_value());  // the first DMY_b has none
    EXPECT_FALSE(find_dummy_by_name(name_bytes("DMY_c"), *index, *m).has_value());
    EXPECT_FALSE(find_dummy_by_name(name_bytes("DMY_x"), *index, *m).has_value());
    EXPECT_FALSE(find_dummy_by_name(name_bytes(""), *index, *m).has_value());
    EXPECT_FALSE(find_dummy_by_name(std::nullopt, *index, *m).has_value());
}

}  // namespace
}  // namespace ostwend::data
