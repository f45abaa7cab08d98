#pragma once

// The options overlay's font: the system's regular sans-serif face, read whole and checked as sfnt data.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::client {

inline constexpr std::uint64_t MAX_FONT_FILE_BYTES = 0x10000000;  // 256 MiB

enum class FontFileErrorKind : std::uint8_t { Io, TooLarge, Sfnt, NoMatch };

struct FontFileError {
    FontFileErrorKind kind = FontFileErrorKind::Io;
    std::string message;  // Io: "{path}: {reason}"; Sfnt: the failed check alone

    bool operator==(const FontFileError&) const = default;
};

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

/// The whole file, refused above `MAX_FONT_FILE_BYTES` and when its sfnt header does not hold.
std::expected<FontBytes, FontFileError> read_font_file(const std::filesystem::path& path);

/// The checks of an sfnt font's header and table directory; the failed check's text.
std::optional<std::string> check_sfnt_header(std::span<const std::uint8_t> bytes);

struct SystemFont {
    std::string family;
    std::filesystem::path file;
};

/// Fontconfig's match for a regular sans-serif face, with the system's configuration or the given file's.
std::expected<SystemFont, FontFileError> find_ui_font(const std::filesystem::path* config_file = nullptr);

/// The UI font found and read; failures read "Could not load {family}: {reason}" or the lookup's text.
std::expected<FontBytes, std::string> load_ui_font(const std::filesystem::path* config_file = nullptr);

}  // namespace ostwend::client
