/*
 * Checks the walk that splits a container into records, and the lookup of objects by name.
 * parse_record_section starts at byte 0, frames records one after another and sets stop to the
 * offset where it has to give up; is_complete_section then tells whether the walk covered the
 * member. traverse_scene_records turns an incomplete walk into an error. Most inputs pass through
 * parsed_index first, so their header and name table are sound and the fault lies in the records
 * behind them. Those two count as records 0 and 1 in the expected totals.
 */
#include "data/scene/wbx_records.hpp"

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
using support::share;
using support::parsed_index;
using support::WbxBuilder;

// The word count and the number of payload bytes are separate arguments, so a record can be made
// whose header disagrees with its contents.
std::vector<std::uint8_t> record_bytes(std::uint16_t kind, std::uint32_t words, std::size_t payload_bytes) {
    LeWriter out;
    out.u16(kind).u16(WBX_TAG).u32(words).zeros(payload_bytes);
    return out.take();
}

// An index over raw bytes, for walks that must start somewhere a parsed index could not.
WbxIndex raw_index(std::vector<std::uint8_t> bytes, std::uint16_t version = 0x96) {
    // The name lists stay empty, as the walk under test works on the bytes.
    WbxIndex index;
    index.version = version;
    index.bytes = share(std::move(bytes));
    return index;
}

std::vector<std::uint16_t> kinds_of(const WbxSection& section) {
    std::vector<std::uint16_t> kinds;
    for (const auto& r : section.records) kinds.push_back(r.kind);
    return kinds;
}

// 56 bytes of header, 16 for the start of the name table and its two counts, and 32 for the file
// record.
constexpr std::uint64_t HEADER_END = 104;  // header, name table with one file, no objects

TEST(RecordSection, FramesRecordsInFileOrder) {
    const WbxIndex index = parsed_index(WbxBuilder{}
                                      .record(0x0003, std::vector<std::uint8_t>(4, 0))
                                      .record(WBX_KIND_FRAME, {})
                                      .record(0x0101, std::vector<std::uint8_t>(8, 0))
                                      .record(0xFF01, {}));
    const WbxSection section = parse_record_section(index);
    EXPECT_EQ(kinds_of(section), (std::vector<std::uint16_t>{0x0001, 0x0002, 0x0003, 0x0005, 0x0101, 0xFF01}));
    EXPECT_FALSE(section.stop.has_value());
    ASSERT_TRUE(is_complete_section(section, index.member().size()));
    // A record ends at start + 8 + 4 x words, here 56 + 8 + 40 = 104. The eight header bytes are
    // not part of the word count.
    EXPECT_EQ(section.records[1], (WbxRecord{.start = 56, .end = HEADER_END, .words = 10, .kind = 2, .tag = 0xB7B7}));
    EXPECT_FALSE(section.records[3].in_frame_section);  // the 0x0005 record itself
    EXPECT_TRUE(section.records[4].in_frame_section);
    // The first added record takes 8 + 4 bytes and the empty frame record 8, so this one starts at
    // 124. Its own 8 + 8 bytes bring the end to 140.
    EXPECT_EQ(section.records[4].start, HEADER_END + 12 + 8);
    EXPECT_EQ(section.records[4].end, HEADER_END + 12 + 8 + 16);
}

TEST(RecordSection, StopsAtRecordsOutOfPlace) {
    // The record at the stop offset is not kept, so a fault in the first added record leaves two
    // records and one in the second leaves three. For 0xFFFFFFFF words the size is 8 + 4 x
    // 0xFFFFFFFF, which wraps to 4 in 32 bits and would seem to fit; the end has to be computed in
    // 64 bits.
    const struct {
        const char* name;
        WbxIndex index;
        std::uint64_t stop;
        std::size_t records;
    } cases[] = {
        {"name table first", raw_index(record_bytes(0x0002, 0, 0)), 0, 0},
        {"second header", parsed_index(WbxBuilder{}.record(0x0001, {})), HEADER_END, 2},
        {"second name table", parsed_index(WbxBuilder{}.record(0x0003, {}).record(0x0002, {})), HEADER_END + 8, 3},
        {"object after frames", parsed_index(WbxBuilder{}.record(0x0005, {}).record(0x0100, {})), HEADER_END + 8, 3},
        {"model after frames", parsed_index(WbxBuilder{}.record(0x0005, {}).record(0x0800, {})), HEADER_END + 8, 3},
        {"frame kind before frames", parsed_index(WbxBuilder{}.record(0x0101, {})), HEADER_END, 2},
        {"0x0603 in frames", parsed_index(WbxBuilder{}.record(0x0005, {}).record(0x0603, {})), HEADER_END + 8, 3},
        {"0x0801 in frames", parsed_index(WbxBuilder{}.record(0x0005, {}).record(0x0801, {})), HEADER_END + 8, 3},
        {"unknown kind", parsed_index(WbxBuilder{}.record(0x0F00, {})), HEADER_END, 2},
        {"words past end", parsed_index(WbxBuilder{}.record(0x0003, {}).record_with_words(0x0003, 3, {0, 0, 0, 0})),
         HEADER_END + 8, 3},
        {"words near 2^32", parsed_index(WbxBuilder{}.record_with_words(0x0003, 0xFFFFFFFFu, {})), HEADER_END, 2},
        {"three trailing bytes", parsed_index(WbxBuilder{}.record(0x0003, {}).trailing({1, 2, 3})), HEADER_END + 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WbxSection section = parse_record_section(c.index);
        // An empty optional never equals a number, so this also fails when the walk did not stop.
        EXPECT_EQ(section.stop, c.stop);
        EXPECT_EQ(section.records.size(), c.records);
        EXPECT_FALSE(is_complete_section(section, c.index.member().size()));
    }
}

TEST(RecordSection, AcceptsTheFrameKinds) {
    WbxBuilder builder;
    // The kinds below are only allowed once this record has opened the frame section; 0x0005
    // itself may come again inside it.
    builder.record(0x0005, {});
    for (const std::uint16_t kind : {0x0005, 0x0101, 0x0108, 0x0201, 0x0502, 0x0601, 0x0602, 0x0604, 0x0606, 0x0608,
                                     0x0802, 0x0803, 0x1801, 0x1901, 0x2201, 0xFF01})
        builder.record(kind, {});
    const WbxIndex index = parsed_index(builder);
    const WbxSection section = parse_record_section(index);
    EXPECT_TRUE(is_complete_section(section, index.member().size()));
    // Header, name table, the opening 0x0005 and the sixteen kinds of the loop.
    EXPECT_EQ(section.records.size(), 19u);
}

// A texture record whose words field is wrong is framed by its level blocks.
TEST(RecordSection, MeasuresTextureRecordsByTheirLevels) {
    for (const std::uint32_t version : {0x90u, 0x92u}) {
        SCOPED_TRACE(version);
        support::TextureLayout layout;
        layout.width_log2 = 2;
        layout.height_log2 = 1;
        // The second level has two index bytes, which are padded to a whole word; that is why it
        // takes 8 + 4 bytes in the sum below.
        layout.levels = {std::vector<std::uint8_t>(8, 1), std::vector<std::uint8_t>(2, 1)};
        const auto payload = support::texture_payload(version, layout);
        // Header words (2 or 3), image header, then 8 + 8 and 8 + 4 bytes of levels.
        EXPECT_EQ(payload.size(), (version < 0x92 ? 8u : 12u) + 8 + 16 + 12);
        const WbxIndex index = parsed_index(
            WbxBuilder{}.version(version).record_with_words(WBX_KIND_TEXTURE, 1, payload).record(0x0003, {}));
        const WbxSection section = parse_record_section(index);
        // The 0x0003 record behind the texture is only found if the measured end is right. Going
        // by the single word in the header, the walk would land inside the texture payload.
        ASSERT_TRUE(is_complete_section(section, index.member().size()));
        EXPECT_EQ(section.records[2].end, HEADER_END + 8 + payload.size());
        // The wrong count is reported as it was read; only end carries the measured size.
        EXPECT_EQ(section.records[2].words, 1u);
    }
    // A 0x92 payload read as a 0x90 record takes its extra word for the image header: 256 levels do not fit.
    support::TextureLayout layout;
    // Read as an image header, this word has 0xFF in its third byte, the place of the maximum
    // level, which makes 255 + 1 levels.
    layout.extra = 0x00FF0000u;
    layout.levels = {{7}};
    const WbxIndex index =
        parsed_index(WbxBuilder{}.version(0x90).record(WBX_KIND_TEXTURE, support::texture_payload(0x92, layout)));
    EXPECT_EQ(parse_record_section(index).stop, HEADER_END);
}

TEST(SceneTraversal, FailsOnIncompleteSections) {
    // The index itself parses, since the three stray bytes lie behind the name table. Only the
    // record walk notices them, and the traversal then returns an error instead of the records
    // found so far.
    const WbxIndex index = parsed_index(WbxBuilder{}.record(0x0003, {}).trailing({1, 2, 3}));
    const auto models = traverse_scene_records(index);
    ASSERT_FALSE(models.has_value());
    EXPECT_EQ(models.error().text(), "format: Lathrim model geometry: incomplete scene record traversal");
    // No bytes at all also count as incomplete, not as an empty scene.
    const auto empty = traverse_scene_records(raw_index({}));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().text(), "format: Lathrim model geometry: incomplete scene record traversal");
}

TEST(ObjectLookup, MatchesWholeNamesOnly) {
    const WbxIndex index =
        parsed_index(WbxBuilder{}.object("ANM_x305").object("MDL_a").object("ANM_x30").object("MDL_a"));
    const auto find = [&](std::string_view name) {
        return find_wbx_object(index, Bytes{reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    };
    // ANM_x305 comes first and begins with the wanted name, so a comparison by prefix would return
    // 0. MDL_a is there twice, and the lower index wins.
    EXPECT_EQ(find("ANM_x30"), (WbxObjectLookup{true, 2}));
    EXPECT_EQ(find("MDL_a"), (WbxObjectLookup{true, 1}));
    EXPECT_FALSE(find("ANM_x3").found);
    EXPECT_FALSE(find("mdl_a").found);
    EXPECT_FALSE(find("").found);
}

}  // namespace
}  // namespace ostwend::data
