#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ostwend::client {

enum class ReplaceStage : std::uint8_t { Open, Write, Sync, Rename };

/// Which step of a file replacement failed, and why.
struct ReplaceFailure {
    ReplaceStage stage = ReplaceStage::Open;
    std::error_code error;
};

enum class ReplaceMode : std::uint8_t {
    Overwrite,   // the target is replaced if it exists
    CreateOnly,  // an existing target stays; the rename fails with file_exists
};

/// Writes `text` to `temp` (created or truncated), flushes it to stable storage and renames it over
/// `target`, so the target holds either its old or its new text whatever happens meanwhile.
std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& temp,
                                                 const std::filesystem::path& target, std::string_view text,
                                                 ReplaceMode mode);

}  // namespace ostwend::client
