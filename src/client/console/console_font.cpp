/*
 * Builds the console's font from disc data in one pass that stops at the first failure.
 * load_console_font_assets reads the executable and passes it to load_selector_assets, which
 * checks its digest, cuts three font blocks from the program image, takes a palette from an
 * archive member and joins them into one GameFont. The digest check has to come first, because the
 * block addresses are fixed numbers that hold for one particular executable.
 */
#include "client/console/console_font.hpp"

#include "data/archive/archive.hpp"
#include "data/core/sha256.hpp"
#include "data/disc/exe.hpp"
#include "data/disc/iso.hpp"
#include "data/disc/release_data.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "platform/logging.hpp"

#include <vector>

namespace ostwend::client {

namespace {

constexpr std::string_view SELECTOR_MEMBER = "xasc00";
constexpr std::string_view SELECTOR_PALETTE_OBJECT = "CLT_xasc00";

/// The stored digest: the file's text without surrounding white space.
std::string_view selector_stored_digest(const data::ReleaseData& release) {
    // A release without this file yields empty text, which the caller's length test refuses.
    std::string_view text = release.text(SELECTOR_DIGEST_FILE).value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

}  // namespace

std::expected<GameFont, std::string> load_selector_assets(const data::Archive& archive,
                                                          std::span<const std::uint8_t> executable,
                                                          const data::ReleaseData& release) {
    data::Sha256 sha;
    sha.update(executable);
    const std::string digest = sha.hex_digest();
    const std::string_view stored = selector_stored_digest(release);
    // Compared byte for byte, so the stored digits must use the same letter case as hex_digest().
    // The length test turns away a missing or cut digest.
    if (stored.size() != 64 || digest != stored)
        return std::unexpected(std::string("QUIL_01.ELF: original Lathrim selector identity mismatch"));

    // The caller only lends a span, so the image is built from a copy of the bytes.
    auto image = data::load_program_image(std::vector<std::uint8_t>(executable.begin(), executable.end()));
    if (!image) return std::unexpected(image.error().text());
    auto small_font = data::read_program_bytes(*image, SELECTOR_SMALL_FONT_ADDRESS, desktop::SMALL_FONT_BYTES);
    if (!small_font) return std::unexpected(small_font.error().text());

    auto member = data::fetch_archive_member(archive, SELECTOR_MEMBER);
    if (!member) return std::unexpected(member.error().text());
    auto index = data::parse_wbx_index(*member);
    if (!index) return std::unexpected(index.error().text());
    // The lookup takes the name as bytes with an explicit length, so no terminator is involved.
    const auto* name = reinterpret_cast<const std::uint8_t*>(SELECTOR_PALETTE_OBJECT.data());
    const data::WbxObjectLookup object = data::find_wbx_object(*index, {name, SELECTOR_PALETTE_OBJECT.size()});
    if (!object.found) return std::unexpected(std::string("xasc00::CLT_xasc00 is missing"));
    auto set = data::decode_texture_set(*index);
    if (!set) return std::unexpected(set.error().text());
    // The object's position in the index is the key to its decoded palette. An object can be found
    // and still have no palette entry, hence a separate error from the one above.
    const auto palette = set->palettes.find(object.position);
    if (palette == set->palettes.end()) return std::unexpected(std::string("xasc00 selector palette is missing"));
    const std::vector<std::uint32_t> colours = palette->second.entries;

    auto sheets = data::read_program_bytes(*image, SELECTOR_FONT_SHEETS_ADDRESS, desktop::FONT_SHEETS_BYTES);
    if (!sheets) return std::unexpected(sheets.error().text());
    auto glyph_table = data::read_program_bytes(*image, SELECTOR_GLYPH_TABLE_ADDRESS, desktop::EXTRA_SHEET_BYTES);
    if (!glyph_table) return std::unexpected(glyph_table.error().text());

    // The three blocks are moved in and must not be read afterwards; the palette is passed as it
    // is.
    auto bundle = desktop::install_font_sheets(std::move(*small_font), std::move(*sheets), std::move(*glyph_table), colours);
    if (!bundle) return std::unexpected(std::string(bundle.error().message));
    // `*bundle` is an lvalue, so without the move the font tables would be copied into the result.
    return std::move(*bundle);
}

std::shared_ptr<const GameFont> load_console_font_assets(const data::DiscImage& image, const data::Archive& archive,
                                                         const data::ReleaseData& release) {
    static const platform::Logger log("ostwend_client::console");
    auto executable = data::read_disc_file(image, "QUIL_01.ELF");
    // Null is an ordinary result here and on a selector failure, so callers have to test the
    // pointer before drawing.
    if (!executable) return nullptr;
    auto font = load_selector_assets(archive, *executable, release);
    if (!font) {
        log.warn("the console's font: {}", font.error());
        return nullptr;
    }
    return std::make_shared<const GameFont>(std::move(*font));
}

}  // namespace ostwend::client
