/*
 * Builds animation records from hand-written sub-records and checks what the immediate decoder
 * keeps, clamps and refuses. A body goes through the support builder into an enclosing record,
 * which is decoded from offset 0 into poses, word records and a list of posed objects. A frame
 * marker sets the frame of the sub-records after it, and the body must finish with the terminal
 * marker. Damaged input must give an exact error text instead of a partial result.
 */
#include "data/scene/animation_immediate.hpp"

#include "support/animation_builder.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::AnimationBody;
using support::f32_bits;

using support::f;

// Tests state only the body; the envelope around it comes from animation_record, so a refusal here
// stems from the sub-records.
std::expected<ImmediateAnimation, AssetError> immediate_decode(const AnimationBody& body) {
    const auto record = support::animation_record(1, 10, body);
    return decode_immediate_animation(record, 0);
}

TEST(ImmediateAnimation, KeepsPosesAndWordRecordsWithTheirFrames) {
    // The second word is a mask in which a set bit n leaves out slot n - 1. Zero therefore needs
    // all eight words to follow, while 0x1FE below sets bits 1 to 8 and needs none.
    std::vector<std::uint32_t> all_slots{7, 0};
    for (std::uint32_t i = 0; i < 8; ++i) all_slots.push_back(100 + i);
    AnimationBody body;
    body.pose(40, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 1.5f, 0x1001, 1)  // an object past any directory is kept
        .sub(0x0201, {1})
        .sub(0x0102, {1, 0})
        .sub(0x1901, {})
        .frame(5)
        .pose(41, {}, {}, {}, -2.0f)
        .pose(40, {}, {}, {}, 0.25f, 0, 2)
        .sub(0x0502, {8, 0x1FE, })
        .sub(0x0502, all_slots)
        .sub(0x0502, {9, 0x0A, 11, 13, 14, 15, 16, 17})
        .end();
    const auto out = immediate_decode(body);
    ASSERT_TRUE(out.has_value()) << out.error().text();
    ASSERT_EQ(out->poses.size(), 3u);
    EXPECT_EQ(out->poses[0].frame, 0u);
    EXPECT_EQ(out->poses[0].object, 40u);
    EXPECT_EQ(out->poses[0].rotation_degrees, (NativeVec3{f(4), f(5), f(6)}));
    // The scalar is held to 0 through 1: 1.5 becomes 1 here, -2 becomes 0 in the next pose, and
    // 0.25 passes unchanged.
    EXPECT_EQ(out->poses[0].scalar, f(1.0f));
    EXPECT_TRUE(out->poses[0].flag);
    EXPECT_EQ(out->poses[1].frame, 5u);
    EXPECT_EQ(out->poses[1].scalar, f(0.0f));
    EXPECT_EQ(out->poses[2].scalar, f(0.25f));
    EXPECT_FALSE(out->poses[2].flag);  // bit 0 of 2 is clear
    // Object 40 is posed at both frames but listed once.
    EXPECT_EQ(out->objects, (std::vector<std::uint32_t>{40, 41}));
    ASSERT_EQ(out->word_records.size(), 3u);
    EXPECT_EQ(out->word_records[0].words, (std::array<std::uint32_t, 8>{}));
    EXPECT_EQ(out->word_records[1].words, (std::array<std::uint32_t, 8>{100, 101, 102, 103, 104, 105, 106, 107}));
    // Mask 0x0A: bits 1 and 3 set, so slots 0 and 2 read as 0.
    EXPECT_EQ(out->word_records[2].words, (std::array<std::uint32_t, 8>{0, 11, 0, 13, 14, 15, 16, 17}));
    EXPECT_EQ(out->word_records[2].frame, 5u);
}

TEST(ImmediateAnimation, ScalarClampPassesNotANumberAndNegativeZero) {
    const struct {
        std::uint32_t in, out;
    } cases[] = {{0x7FC00000, 0x7FC00000}, {0x80000000, 0x80000000}, {0x3F800001, 0x3F800000}, {0xBF800000, 0x00000000}};
    for (const auto& c : cases) {
        // A full pose has 13 words; the scalar is at index 11 and the word whose bit 0 gives the
        // flag at index 12.
        std::vector<std::uint32_t> pose{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.in, 0};
        const auto out = immediate_decode(AnimationBody{}.sub(0x0101, pose).end());
        ASSERT_TRUE(out.has_value());
        // Bits are compared because, as floats, a NaN differs from itself and negative zero equals
        // zero.
        EXPECT_EQ(out->poses.at(0).scalar.bits, c.out) << std::hex << c.in;
    }
}

TEST(ImmediateAnimation, RefusesDamagedRecords) {
    std::vector<std::uint32_t> twelve(12, 0);
    std::vector<std::uint32_t> mode_bit(13, 0);
    // The pose keeps its full 13 words, so the mode word alone causes the refusal.
    mode_bit[1] = 0x800;
    // For the word records, mask 0x1FE takes no slot words, so the 5 is left over; 0x1FC leaves
    // bit 1 clear, so slot 0 wants a word the record does not have.
    const struct {
        const char* name;
        AnimationBody body;
        std::string_view text;
    } cases[] = {
        {"pose of 12 words", AnimationBody{}.sub(0x0101, twelve).end(), "expected a complete object pose"},
        {"pose mode bit 11", AnimationBody{}.sub(0x0101, mode_bit).end(), "sparse object pose is unsupported"},
        {"word record too long", AnimationBody{}.sub(0x0502, {1, 0x1FE, 5}).end(), "unconsumed record words"},
        {"word record too short", AnimationBody{}.sub(0x0502, {1, 0x1FC}).end(), "record exceeds its enclosing extent"},
        {"no terminal marker", AnimationBody{}.frame(2), "animation has no terminal frame marker"},
        {"words after the end", AnimationBody{}.end().frame(1), "unconsumed record words"},
        {"unknown kind", AnimationBody{}.sub(0x0103, {}).end(), "unknown animation record kind"},
        {"sub-record past the body", AnimationBody{}.sub_with_count(0x0005, 4, {}).end(), "record exceeds its enclosing extent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = immediate_decode(c.body);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().text(), "format: Lathrim immediate animation: " + std::string{c.text});
    }
    const auto record = support::animation_record(1, 10, AnimationBody{}.end());
    const auto text = [](const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
        const auto out = decode_immediate_animation(bytes, offset);
        return out.has_value() ? std::string{"ok"} : out.error().text();
    };
    EXPECT_EQ(text(record, record.size() + 1), "format: Lathrim immediate animation: animation offset outside asset");
    // The second byte decides here: 0x08 is no animation header, while 0x07 below is accepted and
    // the record then fails on its extent.
    EXPECT_EQ(text({0x00, 0x08, 0xB7, 0xB7, 0, 0, 0, 0}, 0), "format: Lathrim immediate animation: expected an animation header");
    EXPECT_EQ(text({0x00, 0x07, 0xB7, 0xB7, 1, 0, 0, 0, 1, 0, 0, 0}, 0),
              "format: Lathrim immediate animation: record exceeds its enclosing extent");
    std::vector<std::uint8_t> wrong_count = record;
    wrong_count[16] += 1;  // the body word count
    EXPECT_EQ(text(wrong_count, 0), "format: Lathrim immediate animation: animation body size disagrees with its envelope");
}

}  // namespace
}  // namespace ostwend::data
