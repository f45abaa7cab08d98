#pragma once

// The boss13 script: a word-coded command list ended by 0xFFFFFFFF.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::uint32_t BOSS_SCRIPT_END = 0xFFFFFFFFu;

struct BossCommand {
    std::uint32_t opcode = 0;
    std::optional<std::uint32_t> operand;  // two-word commands only
    std::size_t start = 0;                 // index of the opcode word
    std::size_t next = 0;                  // index just past the command
    friend bool operator==(const BossCommand&, const BossCommand&) = default;
};

/// The eight words of a boss row, in address order, and its program address.
struct BossRow {
    std::array<std::uint32_t, 8> words{};
    std::uint32_t address = 0;
    friend bool operator==(const BossRow&, const BossRow&) = default;
};

struct BossBanner {
    std::string name;
    std::uint32_t address = 0;
    friend bool operator==(const BossBanner&, const BossBanner&) = default;
};

/// The banner of the zero-terminated name bytes read at address; "invalid Lathrim boss banner name" unless
/// they are valid UTF-8.
std::expected<BossBanner, AssetError> boss_banner_from_name(std::span<const std::uint8_t> name, std::uint32_t address);

/// The eight words at address, address + 4, ..., address + 28; the first failing program read as it is.
std::expected<BossRow, AssetError> read_boss_row(const ProgramImage& image, std::uint32_t address);

/// The banner name at address; the program read's failure, or "invalid Lathrim boss banner name".
std::expected<BossBanner, AssetError> read_boss_banner(const ProgramImage& image, std::uint32_t address);

/// The command at `index` (the first command when it names the terminator), or a Format error.
std::expected<BossCommand, AssetError> decode_boss_command(std::span<const std::uint32_t> words, std::size_t index);

/// The commands up to the terminator, or the first failure.
std::expected<std::vector<BossCommand>, AssetError> decode_boss_script(std::span<const std::uint32_t> words);

}  // namespace ostwend::data
