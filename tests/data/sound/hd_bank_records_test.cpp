/*
 * Feeds hand-built byte records to the HD record readers and checks the decoded fields and the
 * exact error text. A slice may run past a program, sample set or sample record, and the extra
 * bytes are ignored, while a record one byte short is refused. The order of checks matters where a
 * record has two defects at once.
 */
#include "data/sound/hd_bank_records.hpp"

#include "support/sound_records.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string_view>

namespace ostwend::data::sound {
namespace {

TEST(HdProgramRecord, ReadsHeadAndSplits) {
    // The splits start at 40, not directly after the 36-byte head, so the reader must follow the
    // stored offset. Two splits of 20 bytes fill 40 to 79, and the last 8 bytes are ignored.
    const auto bytes = support::program_record(40, 2, 40 + 40 + 8);
    const auto p = read_hd_program(bytes);
    ASSERT_TRUE(p.has_value()) << p.error().text();
    EXPECT_EQ(p->volume, 100);
    EXPECT_EQ(p->lfo[0].cycle, 500);
    EXPECT_EQ(p->lfo[1].cycle, 600);
    ASSERT_EQ(p->splits.size(), 2u);
    EXPECT_EQ(p->splits[1].sample_set, 1);
    EXPECT_EQ(p->splits[1].key_high, 127);
}

TEST(HdProgramRecord, RejectsBadLayouts) {
    // Two splits need 36 + 2 * 20 = 76 bytes, so 75 is refused here and 76 is accepted at the end
    // of the test.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string_view text;
    } cases[] = {
        {"head cut short", support::program_record(36, 0, 35), "Lathrim sound bank: truncated record"},
        {"split offset inside the head", support::program_record(35, 0, 36),
         "Lathrim sound bank: unrecognized program split layout"},
        {"split size 21", support::program_record(36, 0, 36, 21),
         "Lathrim sound bank: unrecognized program split layout"},
        {"split list one byte short", support::program_record(36, 2, 36 + 39),
         "Lathrim sound bank: split list exceeds its program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = read_hd_program(c.bytes);
        ASSERT_FALSE(p.has_value());
        EXPECT_EQ(p.error().kind, AssetErrorKind::Format);
        EXPECT_EQ(p.error().message, c.text);
    }
    const auto empty = read_hd_program(support::program_record(36, 0, 36));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->splits.empty());
    EXPECT_TRUE(read_hd_program(support::program_record(36, 2, 36 + 40)).has_value()) << "ends exactly at the slice";
}

TEST(HdSampleSetRecord, ReadsIndicesAndRejectsShortLists) {
    // The fourth byte is a count, not a highest index: 2 yields 0x0005 and 0xFFFF, which reads as
    // -1 because indices are signed. The 0xAA is left over.
    const std::vector<std::uint8_t> ok = {1, 2, 3, 2, 0x05, 0x00, 0xFF, 0xFF, 0xAA};
    const auto s = read_hd_sample_set(ok);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->samples, (std::vector<std::int16_t>{5, -1}));
    const std::vector<std::uint8_t> empty = {0, 0, 127, 0};
    EXPECT_TRUE(read_hd_sample_set(empty)->samples.empty());
    // Three 16-bit indices need 6 bytes after the 4-byte head, and only 5 are there.
    const std::vector<std::uint8_t> cut = {0, 0, 127, 3, 1, 0, 2, 0, 3};
    EXPECT_EQ(read_hd_sample_set(cut).error().message, "Lathrim sound bank: truncated record");
    const std::vector<std::uint8_t> head = {0, 0, 127};
    EXPECT_EQ(read_hd_sample_set(head).error().message, "Lathrim sound bank: truncated record");
}

TEST(HdSampleRecord, ReadsFieldsInOrderAndIgnoresTrailingBytes) {
    std::vector<std::uint8_t> bytes(48);
    // Each byte holds its own offset, so an expected value tells where it was read: 0x1312 comes
    // from bytes 18 and 19. The last field checked sits at 41, so the 41 bytes left by the later
    // resize are one too few.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    const auto s = read_hd_sample(bytes);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->vag_index, 0x0100);
    EXPECT_EQ(s->priority, 15);
    EXPECT_EQ(s->adsr1, 0x1312);
    EXPECT_EQ(s->adsr2, 0x1514);
    EXPECT_EQ(s->key_follow_sustain_level_center, 31);
    EXPECT_EQ(s->amp_lfo_fade, 0x2726);
    EXPECT_EQ(s->lfo_attributes, 40);
    EXPECT_EQ(s->spu_attributes, 41);
    bytes.resize(41);
    EXPECT_EQ(read_hd_sample(bytes).error().message, "Lathrim sound bank: truncated record");
}

TEST(HdVagInfoRecord, ChecksLoopFlagBeforeLength) {
    // Seven bytes reach the loop flag but not the reserved byte behind it. A bad flag is reported
    // ahead of the missing eighth byte; with a valid flag the same length counts as truncated.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string_view text;
    } cases[] = {
        {"six bytes", {0, 0, 0, 0, 0x44, 0xAC}, "Lathrim sound bank: truncated record"},
        {"seven bytes, flag 2", {0, 0, 0, 0, 0x44, 0xAC, 2}, "Lathrim sound bank: unrecognized wave-loop flag"},
        {"seven bytes, flag 1", {0, 0, 0, 0, 0x44, 0xAC, 1}, "Lathrim sound bank: truncated record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_hd_vag_info(c.bytes).error().message, c.text);
    }
    const std::vector<std::uint8_t> ok = {0x10, 0x00, 0x00, 0x00, 0x44, 0xAC, 1, 9};
    EXPECT_EQ(*read_hd_vag_info(ok), (HdVagInfo{.offset = 16, .sample_rate = 44100, .looped = 1, .reserved = 9}));
}

}  // namespace
}  // namespace ostwend::data::sound
