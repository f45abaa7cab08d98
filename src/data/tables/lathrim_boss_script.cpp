/*
 * Decodes word-coded boss scripts and reads boss rows and banner names from a program image. A
 * script is walked by cursor: command_words gives a command's length, decode_boss_command turns
 * the words at the cursor into a command with its next cursor, and decode_boss_script repeats this
 * until the terminator. The first failure is returned in place of a partial result.
 */
#include "data/tables/lathrim_boss_script.hpp"

#include "data/core/utf8.hpp"
#include "data/disc/exe.hpp"

#include <string>

namespace ostwend::data {
namespace {

// Length in words, opcode included; 0 marks an opcode that decode_boss_command rejects, since
// without a length the next command can't be found.
std::size_t command_words(std::uint32_t opcode) {
    switch (opcode) {
        case 1: case 3: case 4: case 7: case 15: case 17: case 18: case 19: case 20: case 21: case 22: return 1;
        case 2: case 6: case 10: case 11: return 2;
        default: return 0;
    }
}

}  // namespace

std::expected<BossBanner, AssetError> boss_banner_from_name(std::span<const std::uint8_t> name, std::uint32_t address) {
    if (!is_valid_utf8(name)) return std::unexpected(AssetError::format("invalid Lathrim boss banner name"));
    return BossBanner{.name = std::string(name.begin(), name.end()), .address = address};
}

std::expected<BossRow, AssetError> read_boss_row(const ProgramImage& image, std::uint32_t address) {
    BossRow row{.words = {}, .address = address};
    for (std::uint32_t i = 0; i < row.words.size(); ++i) {
        auto word = read_program_u32(image, address + 4 * i);
        if (!word) return std::unexpected(std::move(word.error()));
        row.words[i] = *word;
    }
    return row;
}

std::expected<BossBanner, AssetError> read_boss_banner(const ProgramImage& image, std::uint32_t address) {
    auto name = read_program_cstring(image, address);
    if (!name) return std::unexpected(std::move(name.error()));
    return boss_banner_from_name(*name, address);
}

std::expected<BossCommand, AssetError> decode_boss_command(std::span<const std::uint32_t> words, std::size_t index) {
    if (index >= words.size()) return std::unexpected(AssetError::format("boss13 script cursor outside data"));
    // The terminator loops the script back to its first command.
    const std::size_t start = words[index] == BOSS_SCRIPT_END ? 0 : index;
    // If the first word is itself the terminator, it arrives here as an opcode without a length
    // and fails.
    const std::uint32_t opcode = words[start];
    switch (command_words(opcode)) {
        case 1: return BossCommand{.opcode = opcode, .operand = std::nullopt, .start = start, .next = start + 1};
        case 2:
            if (start + 1 >= words.size()) return std::unexpected(AssetError::format("truncated boss13 command"));
            return BossCommand{.opcode = opcode, .operand = words[start + 1], .start = start, .next = start + 2};
        default:
            return std::unexpected(AssetError::format("unrecovered boss13 command " + std::to_string(opcode)));
    }
}

std::expected<std::vector<BossCommand>, AssetError> decode_boss_script(std::span<const std::uint32_t> words) {
    std::vector<BossCommand> commands;
    std::size_t cursor = 0;
    // A cursor past the end still enters the loop, so that decode_boss_command returns the error
    // for a missing terminator. Words 1, 6, 5, END give commands at 0 and 1 with next 1 and 3; an
    // operand equal to END is stepped over and doesn't stop the walk.
    while (cursor >= words.size() || words[cursor] != BOSS_SCRIPT_END) {
        auto command = decode_boss_command(words, cursor);
        if (!command) return std::unexpected(std::move(command.error()));
        cursor = command->next;
        commands.push_back(*command);
    }
    return commands;
}

}  // namespace ostwend::data
