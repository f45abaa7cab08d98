#pragma once

// The game font the developer console draws with: the character-selector font tables of QUIL_01.ELF, checked
// against the release's digest of the supported executable, with the palette of "CLT_xasc00" in DATA.BIN.

#include "client/console/console_model.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::data {
class Archive;
class ReleaseData;
struct DiscImage;
}  // namespace ostwend::data

namespace ostwend::client {

/// The release file holding the 64 lower-case hexadecimal digits of the supported QUIL_01.ELF's SHA-256.
inline constexpr std::string_view SELECTOR_DIGEST_FILE = "selector/QUIL_01.ELF.sha256";

inline constexpr std::uint32_t SELECTOR_SMALL_FONT_ADDRESS = 0x32C420;
inline constexpr std::uint32_t SELECTOR_FONT_SHEETS_ADDRESS = 0x264520;
inline constexpr std::uint32_t SELECTOR_GLYPH_TABLE_ADDRESS = 0x327720;

/// The selector's font bundle, or the first failure's text: "QUIL_01.ELF: original Lathrim selector identity
/// mismatch" (before anything else is read), the program image's or archive's error, "xasc00::CLT_xasc00 is
/// missing", "xasc00 selector palette is missing" or "invalid authenticated Lathrim font sheets".
std::expected<GameFont, std::string> load_selector_assets(const data::Archive& archive,
                                                          std::span<const std::uint8_t> executable,
                                                          const data::ReleaseData& release);

/// The console's font from the admitted disc, or none: a selector failure is logged at WARN as "the console's
/// font: {}", an earlier one (QUIL_01.ELF unreadable) silently.
std::shared_ptr<const GameFont> load_console_font_assets(const data::DiscImage& image, const data::Archive& archive,
                                                         const data::ReleaseData& release);

}  // namespace ostwend::client
