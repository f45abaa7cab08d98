/*
 * Checks the reader that gathers one boss record from the combined program image: phase scripts,
 * animation and effect bindings, status values, preload files and a global event. An unchanged
 * image must give the fixture's record, and a patched one must fail with the expected message.
 * Other tests cover unusual values that are accepted, the way preload names become file names, and
 * the separate banner reader. Some cases depend on the order of the reader's checks, so moving a
 * check can change which message comes back.
 */
#include "data/tables/boss13_record.hpp"

#include "data/disc/exe.hpp"
#include "data/tables/boss_banners.hpp"
#include "data/tables/lathrim_boss_script.hpp"
#include "support/offline_table_patches.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::OFFLINE_PATCH_SCRATCH;
using support::patch_text;
using support::patch_u16;
using support::patch_u32;

const support::SoundDiscFiles& boss_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// The scripts start 32 bytes apart, so scripts 0 and 1 each have a span of eight words. A span
// runs to the start of the next script.
constexpr std::uint32_t BOSS_TEST_SCRIPT_0 = 0x441A00, BOSS_TEST_SCRIPT_1 = 0x441A20, BOSS_TEST_SCRIPT_2 = 0x441A40;
constexpr std::uint32_t BOSS_TEST_REPLACEMENT_ROW = BOSS_REPLACEMENT_ROWS + BOSS_REPLACEMENT_ROW_BYTES * 131;
constexpr std::uint32_t BOSS_TEST_KIND15_INDEX = 0x398400;  // the fixture's index of kind 15
constexpr std::uint32_t BOSS_TEST_EVENT_TABLE = 0x49C400;

// Takes raw bytes so that a case can store text that is not valid UTF-8, and adds the zero that
// ends the string.
support::OfflinePatch boss_text_bytes(std::uint32_t address, std::vector<std::uint8_t> bytes) {
    bytes.push_back(0);
    return {address, std::move(bytes)};
}

TEST(Boss13Record, ReadsTheRecordAsTheProgramHoldsIt) {
    const auto images = support::offline_table_images(boss_disc().offline_executable, boss_disc().offline_overlay);
    const auto record = read_boss13_record(images.combined);
    ASSERT_TRUE(record.has_value()) << record.error().message;
    EXPECT_EQ(*record, boss_disc().offline_tables.boss13);
    // Script 0 ends at its terminator although its span goes on; script 2 ends at the pointer table.
    EXPECT_EQ(record->phases[0].words.size(), 5u);
    EXPECT_EQ(record->phases[2].words.back(), BOSS_SCRIPT_END);
    // File 3 comes from the replacement row, whose number is read out of an instruction, so this
    // name shows that row 131 was reached.
    EXPECT_EQ(record->preload.files[3].filename, "SECOND 131.WBX");
    EXPECT_EQ(record->preload.files[1].filename, "BOSS13B.PAK");
    const auto banners = read_boss_banners(images.combined);
    ASSERT_TRUE(banners.has_value()) << banners.error().message;
    EXPECT_EQ(*banners, boss_disc().offline_tables.boss_banners);
}

// The unterminated case overwrites word 4, where script 0 ends, and word 7, the last of its span,
// so that no end is found. In the operand case the end marker directly follows command 6 and is
// taken as its operand, so the walk runs past the data instead of stopping there.
TEST(Boss13Record, EachChangeFailsWithItsMessage) {
    const std::uint32_t text = OFFLINE_PATCH_SCRATCH;
    // 0xC3 opens a two-byte UTF-8 sequence, but B can't continue it.
    const std::vector<std::uint8_t> not_utf8 = {'A', 0xC3, 'B'};
    struct Case {
        const char* what;
        std::vector<support::OfflinePatch> patches;
        // Bad animation text gives two different messages. A name that is valid UTF-8 but not
        // ASCII, such as ANM_caf followed by 0xC3 0xA9, is an invalid name, while bytes that are
        // not UTF-8 at all give the non-ASCII binding message.
        std::string message;
    };
    // Some cases carry two faults to fix the order of the checks: the task entry comes before the
    // phase pointers, script 0 before script 2, the replacement name before its kind, the event
    // name before the condition, and a scene request's opcode before its binding.
    const Case cases[] = {
        {"task entry", {patch_u32(BOSS13_TASK_ENTRY_ADDRESS, 0x1FC474), patch_u32(BOSS13_PHASE_POINTERS, 0)},
         "Lathrim boss13 task entry changed"},
        {"empty span", {patch_u32(BOSS13_PHASE_POINTERS + 4, BOSS_TEST_SCRIPT_0)}, "invalid Lathrim boss13 script bounds"},
        {"pointer above the next", {patch_u32(BOSS13_PHASE_POINTERS + 4, 0x441900)}, "invalid Lathrim boss13 script bounds"},
        {"span not of words", {patch_u32(BOSS13_PHASE_POINTERS + 8, BOSS_TEST_SCRIPT_2 + 2)},
         "invalid Lathrim boss13 script bounds"},
        {"no terminator in the span",
         {patch_u32(BOSS_TEST_SCRIPT_0 + 16, 1), patch_u32(BOSS_TEST_SCRIPT_0 + 28, 1)},
         "unterminated Lathrim boss13 script"},
        {"terminator taken as an operand", {patch_u32(BOSS_TEST_SCRIPT_1, 6), patch_u32(BOSS_TEST_SCRIPT_1 + 4, BOSS_SCRIPT_END)},
         "boss13 script cursor outside data"},
        {"unknown opcode", {patch_u32(BOSS_TEST_SCRIPT_2 + 8, 5)}, "unrecovered boss13 command 5"},
        {"the lowest faulty script", {patch_u32(BOSS_TEST_SCRIPT_2, 5), patch_u32(BOSS13_PHASE_POINTERS + 4, BOSS_TEST_SCRIPT_0)},
         "invalid Lathrim boss13 script bounds"},
        {"animation name of 7 bytes", {patch_text(text, "ANM_abc"), patch_u32(BOSS_ANIMATION_NAME_TABLE, text)},
         "invalid Lathrim boss animation name"},
        {"animation name of 32 bytes", {patch_text(text, std::string(32, 'a')), patch_u32(BOSS_ANIMATION_NAME_TABLE + 4, text)},
         "invalid Lathrim boss animation name"},
        {"animation name beyond ASCII", {patch_text(text, "ANM_caf\xC3\xA9"), patch_u32(BOSS_ANIMATION_NAME_TABLE, text)},
         "invalid Lathrim boss animation name"},
        {"animation name not UTF-8", {boss_text_bytes(text, {'A', 'N', 'M', '_', 0xFF, 'x', 'y', 'z'}),
                                      patch_u32(BOSS_ANIMATION_NAME_TABLE, text)},
         "non-ASCII Lathrim boss animation binding"},
        {"animation binding", {boss_text_bytes(BOSS_ANIMATION_BINDINGS[4], not_utf8)}, "non-ASCII Lathrim boss animation binding"},
        {"template word", {patch_u32(BOSS_STATUS_ADDRESS + 8, 129)}, "Lathrim boss13 template binding changed"},
        {"template number", {patch_u16(BOSS_STATUS_ADDRESS + 12, 18)}, "Lathrim boss13 template binding changed"},
        {"shared binding", {boss_text_bytes(BOSS_SHARED_BINDING, not_utf8)}, "invalid Lathrim expanding-effect binding"},
        {"column binding", {boss_text_bytes(0x6C2510, not_utf8)}, "invalid Lathrim column binding"},
        {"ending binding", {boss_text_bytes(text, not_utf8), patch_u32(BOSS_ENDING_BINDING_POINTER, text)},
         "invalid Lathrim ending-effect binding"},
        {"preload instruction", {patch_u32(BOSS_REPLACEMENT_INSTRUCTION, 0x24050083)},
         "Lathrim boss replacement preload instruction changed"},
        {"fixed descriptor kind", {patch_u32(BOSS_FIXED_PRELOAD_DESCRIPTORS[1], 14)}, "Lathrim boss preload descriptor changed"},
        {"fixed descriptor name beyond ASCII", {patch_text(text, "b\xC3\xA9"), patch_u32(BOSS_FIXED_PRELOAD_DESCRIPTORS[0] + 4, text)},
         "Lathrim boss preload descriptor changed"},
        {"fixed descriptor name not UTF-8", {boss_text_bytes(text, not_utf8), patch_u32(BOSS_FIXED_PRELOAD_DESCRIPTORS[2] + 4, text)},
         "non-ASCII Lathrim boss preload name"},
        {"replacement kind", {patch_u32(BOSS_TEST_REPLACEMENT_ROW, 15)}, "Lathrim row131 preload kind changed"},
        {"replacement name before kind",
         {patch_u32(BOSS_TEST_REPLACEMENT_ROW, 15), boss_text_bytes(text, not_utf8), patch_u32(BOSS_TEST_REPLACEMENT_ROW + 4, text)},
         "invalid Lathrim replacement preload name"},
        {"name missing from the index", {patch_text(BOSS_TEST_KIND15_INDEX + 44, "BOSS13Z.WBX")},
         "Lathrim resource index has no BOSS13A.WBX"},
        {"condition address", {patch_u32(BOSS_TEST_EVENT_TABLE + 160, EVENT20_CONDITION_ADDRESS + 4)},
         "Lathrim boss13 global event condition changed"},
        {"condition head", {patch_u16(EVENT20_CONDITION_ADDRESS, 2)}, "Lathrim boss13 global event condition changed"},
        {"condition tail", {patch_u16(EVENT20_CONDITION_ADDRESS + 4, 1)}, "Lathrim boss13 global event condition changed"},
        {"event name before condition",
         {patch_u32(BOSS_TEST_EVENT_TABLE + 160, 0), boss_text_bytes(text, not_utf8), patch_u32(BOSS_TEST_EVENT_TABLE + 164, text)},
         "invalid Lathrim event20 name"},
        {"scene request opcode", {patch_u16(EVENT20_SCENE_REQUESTS[1], 12), patch_u16(EVENT20_SCENE_REQUESTS[1] + 2, 8)},
         "Lathrim boss13 scene request opcode changed"},
        {"scene request binding 0x0008", {patch_u16(EVENT20_SCENE_REQUESTS[0] + 2, 0x0008)},
         "Lathrim boss13 scene request binding changed"},
        {"scene request binding 0xFFFF", {patch_u16(EVENT20_SCENE_REQUESTS[1] + 2, 0xFFFF)},
         "Lathrim boss13 scene request binding changed"},
        {"scene request template", {patch_u16(EVENT20_SCENE_REQUESTS[0] + 4, 18)}, "Lathrim boss13 scene request binding changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto images = support::patched_offline_images(boss_disc(), c.patches);
        const auto record = read_boss13_record(images.combined);
        ASSERT_FALSE(record.has_value());
        EXPECT_EQ(record.error().message, c.message);
    }
}

TEST(Boss13Record, ValuesTheReaderTakesAsTheyAre) {
    const auto& expected = boss_disc().offline_tables.boss13;
    // The replacement row number is the signed low half of the instruction, so 0x2404FFFF selects
    // row -1, just before the table. The test fills that place with kind 14 and the usual name
    // address, so that the lookup ends at the same index entry as in the unchanged program.
    const std::uint32_t row_minus_one = BOSS_REPLACEMENT_ROWS - BOSS_REPLACEMENT_ROW_BYTES;
    const auto images = support::patched_offline_images(
        boss_disc(), {patch_u32(0x441BCC, 0x12345678), patch_u32(BOSS13_TAIL_WORDS[0], 0xFFFFFFFF),
                      patch_u16(EVENT20_SCENE_REQUESTS[0] + 2, 0x0007), patch_u16(BOSS_STATUS_ADDRESS + 40, 0xFFFF),
                      patch_u32(BOSS_REPLACEMENT_INSTRUCTION, 0x2404FFFF), patch_u32(row_minus_one, 14),
                      patch_u32(row_minus_one + 4, expected.preload.files[3].resource.name_address)});
    const auto record = read_boss13_record(images.combined);
    ASSERT_TRUE(record.has_value()) << record.error().message;
    EXPECT_EQ(record->tail_words[0], 0xFFFFFFFFu);
    EXPECT_EQ(record->tail_words[3], expected.tail_words[3]);
    // Binding 7 passes here, while 8 and 0xFFFF are refused in the test above.
    EXPECT_EQ(record->event20.scene_requests[0].binding, 0x0007);
    // Status values are unsigned and 0xFFFF is not refused, so it must come back as 65535 and not
    // as -1.
    EXPECT_EQ(record->status.stats[0], 0xFFFF);
    EXPECT_EQ(record->preload.replacement_row, -1);
    EXPECT_EQ(record->preload.files[3].resource.address, 0x652568u);
    EXPECT_EQ(record->preload.files[3].index_address, expected.preload.files[3].index_address);
}

TEST(BossPreload, FileNamesAndTheIndexEnd) {
    const auto images = support::offline_table_images(boss_disc().offline_executable, boss_disc().offline_overlay);
    struct Case {
        std::int32_t kind;
        const char* name;
        std::string result;  // the file name found, or the message
    };
    const Case cases[] = {
        {15, "other", "OTHER.WBX"},
        {15, "Other.Wbx", "OTHER.WBX"},
        {15, "", "Lathrim resource index has no .WBX"},
        {15, "nullx", "Lathrim resource index has no NULLX.WBX"},
        {14, "null", "Lathrim resource index has no NULL.WBX"},
        {13, "other", "unrecovered Lathrim boss preload descriptor"},
        {15, "\xC3\xA9", "unrecovered Lathrim boss preload descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = boss_preload_descriptor(images.combined, BossPreloadResource{0x1000, c.kind, 0x2000, c.name});
        // A found file is compared by name and a refusal by message, so a lookup that succeeds
        // where it should fail shows up as a mismatch.
        EXPECT_EQ(file ? file->filename : file.error().message, c.result);
    }
}

TEST(BossBanners, ANameThatIsNotUtf8) {
    // A banner row holds its name pointer at +4. The bytes 0xE2 0x82 begin a three-byte UTF-8
    // sequence that the end of the string cuts short.
    const std::uint32_t row = BOSS_BANNER_GROUPS[3].first_row;
    const auto images = support::patched_offline_images(
        boss_disc(), {boss_text_bytes(OFFLINE_PATCH_SCRATCH, {0xE2, 0x82}), patch_u32(row + 4, OFFLINE_PATCH_SCRATCH)});
    const auto banners = read_boss_banners(images.combined);
    ASSERT_FALSE(banners.has_value());
    EXPECT_EQ(banners.error().message, "invalid Lathrim boss banner name");
}

}  // namespace
}  // namespace ostwend::data
