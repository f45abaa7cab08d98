/*
 * Checks that a boss script of 32-bit words decodes into commands carrying their opcode, optional
 * operand and cursor positions, and that a script which cannot be decoded up to its terminator
 * yields an error instead of a partial list.
 */
#include "data/lathrim_boss_script.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ostwend::data {
namespace {

TEST(BossScript, DecodesCommandsUpToTheTerminator) {
    // Opcode 2 takes the next word as its operand and opcode 1 stands alone, so the cursor runs 0,
    // 2, 3 and stops on 0xFFFFFFFF.
    const std::vector<std::uint32_t> script = {2, 7, 1, 0xFFFFFFFFu};
    const auto commands = decode_boss_script(script);
    ASSERT_TRUE(commands.has_value()) << commands.error().text();
    EXPECT_EQ(*commands, (std::vector<BossCommand>{{.opcode = 2, .operand = 7, .start = 0, .next = 2},
                                                   {.opcode = 1, .operand = std::nullopt, .start = 2, .next = 3}}));
    // At the terminator the script starts over.
    EXPECT_EQ(decode_boss_command(script, 3).value(), (BossCommand{.opcode = 2, .operand = 7, .start = 0, .next = 2}));
}

TEST(BossScript, RejectsScriptsItCannotDecode) {
    // In {1, 23} the first command is valid, yet the whole decode fails.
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
