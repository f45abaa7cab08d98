#pragma once

// The boss13 script: a word-coded command list ended by 0xFFFFFFFF.

#include "data/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::data {

inline constexpr std::uint32_t BOSS_SCRIPT_END = 0xFFFFFFFFu;

struct BossCommand {
    std::uint32_t opcode = 0;
    std::optional<std::uint32_t> operand;  // two-word commands only
    std::size_t start = 0;                 // index of the opcode word
    std::size_t next = 0;                  // index just past the command
    friend bool operator==(const BossCommand&, const BossCommand&) = default;
};

/// The command at `index` (the first command when it names the terminator), or a Format error.
std::expected<BossCommand, AssetError> decode_boss_command(std::span<const std::uint32_t> words, std::size_t index);

/// The commands up to the terminator, or the first failure.
std::expected<std::vector<BossCommand>, AssetError> decode_boss_script(std::span<const std::uint32_t> words);

}  // namespace ostwend::data
