/*
 * Decodes boss scripts held as 32-bit words, checks boss names as UTF-8, and reads rows and names
 * from a small program image. A script is walked with a word index that each command moves on to
 * its next field, until the terminator word is met. The image tests then check that reading from
 * memory applies the same name check and passes on the errors of the lower-level reads.
 */
#include "data/tables/lathrim_boss_script.hpp"

#include "data/disc/exe.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ostwend::data {
namespace {

TEST(BossScript, DecodesCommandsUpToTheTerminator) {
    const std::vector<std::uint32_t> script = {2, 7, 1, 0xFFFFFFFFu};
    const auto commands = decode_boss_script(script);
    ASSERT_TRUE(commands.has_value()) << commands.error().text();
    // Start and next count words, not bytes. Opcode 2 takes the following word as its operand and
    // moves on by two, while opcode 1 has no operand and moves on by one.
    EXPECT_EQ(*commands, (std::vector<BossCommand>{{.opcode = 2, .operand = 7, .start = 0, .next = 2},
                                                   {.opcode = 1, .operand = std::nullopt, .start = 2, .next = 3}}));
    // At the terminator the script starts over.
    EXPECT_EQ(decode_boss_command(script, 3).value(), (BossCommand{.opcode = 2, .operand = 7, .start = 0, .next = 2}));
}

TEST(BossScript, RejectsScriptsItCannotDecode) {
    // One bad command refuses the whole script, even after good ones, as with 1 followed by 23.
    // Without a terminator the index reaches 4, the number of words, and is reported as outside
    // the data; an empty script fails the same way at index 0.
    const struct {
        const char* name;
        std::vector<std::uint32_t> words;
        const char* text;
    } cases[] = {
        {"operand missing", {2}, "format: truncated boss13 command"},
        {"opcode 5", {5, 0xFFFFFFFFu}, "format: unrecovered boss13 command 5"},
        {"opcode 23", {1, 23}, "format: unrecovered boss13 command 23"},
        {"empty", {}, "format: boss13 script cursor outside data"},
        {"no terminator", {1, 3, 6, 9}, "format: boss13 script cursor outside data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto commands = decode_boss_script(c.words);
        ASSERT_FALSE(commands.has_value());
        EXPECT_EQ(commands.error().text(), c.text);
    }
}

}  // namespace
}  // namespace ostwend::data

namespace ostwend::data {
namespace {

TEST(BossBanner, AcceptsUtf8NamesOnly) {
    const std::vector<std::uint8_t> plain = {'G', 'o', 'r', 'e', 'k'};
    EXPECT_EQ(boss_banner_from_name(plain, 0x00301000u).value(), (BossBanner{"Gorek", 0x00301000u}));
    // Holds one character of each UTF-8 length, from one byte to four.
    const std::vector<std::uint8_t> accented = {0x4B, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80};
    EXPECT_TRUE(boss_banner_from_name(accented, 0).has_value());
    // The overlong pair spells the slash, 0x2F, in two bytes, the surrogate is U+D800 and the last
    // entry is U+110000. Each has plausible lead and continuation bytes, so checking the byte
    // pattern alone would let them through.
    const std::vector<std::vector<std::uint8_t>> broken = {
        {0xE9},              // a Latin-1 byte on its own
        {0xC3},              // cut short
        {0xC0, 0xAF},        // overlong
        {0xED, 0xA0, 0x80},  // surrogate
        {0xF4, 0x90, 0x80, 0x80},  // above U+10FFFF
    };
    for (const auto& name : broken) {
        SCOPED_TRACE(testing::PrintToString(name));
        const auto banner = boss_banner_from_name(name, 0);
        ASSERT_FALSE(banner.has_value());
        EXPECT_EQ(banner.error().text(), "format: invalid Lathrim boss banner name");
    }
}

}  // namespace
}  // namespace ostwend::data

namespace ostwend::data {
namespace {

// 40 stored bytes at 0x00200000: eight words 1..8, then "Ax" and a zero, then two bytes of broken UTF-8.
ProgramImage boss_image() {
    // Words go in lowest byte first, the order in which read_boss_row is expected to read them
    // back.
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w = 1; w <= 8; ++w)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
    bytes.insert(bytes.end(), {'A', 'x', 0, 0xFF, 0xFE, 0});
    ProgramImage image;
    // Read before the vector is moved into the record below, since afterwards it could no longer
    // supply the length for the end address.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    image.records.push_back({std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), 0x00200000u,
                             0x00200000u + size});
    return image;
}

TEST(BossTables, ReadRowsAndBannersFromProgramMemory) {
    const ProgramImage image = boss_image();
    const auto row = read_boss_row(image, 0x00200000u);
    ASSERT_TRUE(row.has_value()) << row.error().text();
    EXPECT_EQ(row->words, (std::array<std::uint32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(row->address, 0x00200000u);
    // The eight words take 32 bytes, so the name starts at offset 0x20 and ends at its zero byte.
    EXPECT_EQ(read_boss_banner(image, 0x00200020u).value(), (BossBanner{"Ax", 0x00200020u}));

    // Offset 0x23 lands on 0xFF, just after that zero. The string can be read from memory, but its
    // bytes fail the UTF-8 check.
    EXPECT_EQ(read_boss_banner(image, 0x00200023u).error().text(), "format: invalid Lathrim boss banner name");
    // A row needs 32 bytes in full. From offset 0x10 the first four words are 5 to 8 and the fifth
    // is made of the name bytes, so the failure comes at the sixth, at 0x24.
    const auto past = read_boss_row(image, 0x00200010u);  // the last words run past the stored bytes
    ASSERT_FALSE(past.has_value());
    EXPECT_EQ(past.error(), read_program_u32(image, 0x00200024u).error());  // the sixth word is the first cut short
    // An address outside the image returns the string reader's own error, not the one for a bad
    // name.
    EXPECT_EQ(read_boss_banner(image, 0x00100000u).error(), read_program_cstring(image, 0x00100000u).error());
}

}  // namespace
}  // namespace ostwend::data
