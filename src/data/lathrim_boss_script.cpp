/*
 * Splits the script's words into commands one or two words long, the length set by the opcode
 * alone. Decoding the whole script starts at word 0 and follows each command's next index until
 * the terminator stands at the cursor.
 */
#include "data/lathrim_boss_script.hpp"

#include <string>

namespace ostwend::data {
namespace {

std::size_t command_words(std::uint32_t opcode) {
    switch (opcode) {
        case 1: case 3: case 4: case 7: case 15: case 17: case 18: case 19: case 20: case 21: case 22: return 1;
        case 2: case 6: case 10: case 11: return 2;
        default: return 0;
    }
}

}  // namespace

std::expected<BossCommand, AssetError> decode_boss_command(std::span<const std::uint32_t> words, std::size_t index) {
    if (index >= words.size()) return std::unexpected(AssetError::format("boss13 script cursor outside data"));
    // The terminator loops the script back to its first command.
    const std::size_t start = words[index] == BOSS_SCRIPT_END ? 0 : index;
    // A script that begins with the terminator lands on it again here and fails as an unrecovered
    // command.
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
    // A cursor past the end still enters the loop, so a missing terminator comes back as an error
    // and not as a shortened list. The words 2, 5, 1, 0xFFFFFFFF give commands starting at 0 and
    // 2.
    while (cursor >= words.size() || words[cursor] != BOSS_SCRIPT_END) {
        auto command = decode_boss_command(words, cursor);
        if (!command) return std::unexpected(std::move(command.error()));
        cursor = command->next;
        commands.push_back(*command);
    }
    return commands;
}

}  // namespace ostwend::data
