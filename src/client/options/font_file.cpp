/*
 * Finds a system font through Fontconfig, reads its file into memory and checks the sfnt structure
 * before handing the bytes out. load_ui_font chains the steps: find_ui_font names a file, then
 * read_font_file loads it and runs check_sfnt_header on the result. Failures travel as
 * FontFileError values up to load_ui_font, which reduces them to text. The bytes end up in a
 * shared constant vector, so holders can share them without copying.
 */
#include "client/options/font_file.hpp"

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace ostwend::client {
namespace {

// 8 MiB caps the first allocation; read_font_file doubles from here for larger files.
constexpr std::size_t FONT_FILE_FIRST_BUFFER = 8u << 20;
constexpr const char* FONT_FILE_NO_MATCH = "No regular sans-serif system font is available.";

struct FontFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

FontFileError font_file_io_error(const std::filesystem::path& path, int code) {
    return FontFileError{FontFileErrorKind::Io,
                         fmt::format("{}: {}", path.string(), std::generic_category().message(code))};
}

FontFileError font_file_too_large(std::uint64_t length) {
    return FontFileError{FontFileErrorKind::TooLarge, fmt::format("the font file is too large: {} bytes, the limit is {}",
                                                                  length, MAX_FONT_FILE_BYTES)};
}

// Big-endian, as sfnt stores its numbers. The caller must have checked that at + 1 lies inside the
// span.
std::uint16_t font_file_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t font_file_u32(std::span<const std::uint8_t> b, std::size_t at) {
    // The first three bytes are widened before their shift, so a leading byte of 0x80 or more does
    // not reach the sign bit of an int.
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

struct FontPatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontConfigFree {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

}  // namespace

std::optional<std::string> check_sfnt_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12) return "sfnt header";
    const std::uint32_t version = font_file_u32(bytes, 0);
    // TrueType outlines (1.0 or 'true'), CFF ('OTTO') and 'typ1'; collections are not single fonts.
    if (version != 0x00010000u && version != 0x74727565u && version != 0x4F54544Fu && version != 0x74797031u)
        return "sfnt header";
    const std::uint32_t tables = font_file_u16(bytes, 4);
    if (tables == 0) return "the font declares no tables";
    // selector becomes log2 of the table count, rounded down. For 12 tables it is 3, search_range
    // is 16 * 8 = 128 and the range shift is 12 * 16 - 128 = 64.
    std::uint32_t selector = 0;
    while ((2u << selector) <= tables) ++selector;
    const std::uint32_t search_range = 16u << selector;
    // Reached from 4096 tables on, where search_range is 65536 and no longer fits in 16 bits.
    if (search_range > 0xFFFF) return "the table count cannot be represented by sfnt search fields";
    if (font_file_u16(bytes, 6) != search_range || font_file_u16(bytes, 8) != selector ||
        font_file_u16(bytes, 10) != tables * 16 - search_range)
        return "searchRange, entrySelector, or rangeShift disagrees with numTables";
    // The size is known to be at least 12 here, so the subtraction cannot wrap.
    if (bytes.size() - 12 < std::uint64_t{tables} * 16) return "sfnt table directory";
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + std::size_t{i} * 16;
        const std::uint64_t offset = font_file_u32(bytes, record + 8);
        const std::uint64_t length = font_file_u32(bytes, record + 12);
        if (offset == 0) return "stb_truetype uses offset zero as the missing-table sentinel";
        // Testing the offset first keeps bytes.size() - offset from wrapping. An empty table
        // placed exactly at the end passes.
        if (offset > bytes.size() || length > bytes.size() - offset) return "sfnt table directory";
    }
    return std::nullopt;
}

std::expected<FontBytes, FontFileError> read_font_file(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, FontFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::unexpected(font_file_io_error(path, errno));
    std::error_code ec;
    const std::uint64_t length = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(FontFileError{FontFileErrorKind::Io, fmt::format("{}: {}", path.string(), ec.message())});
    if (length > MAX_FONT_FILE_BYTES) return std::unexpected(font_file_too_large(length));

    // An empty file gives an empty buffer; the loop then meets the end of file at once and the
    // header check refuses the result.
    std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(length, FONT_FILE_FIRST_BUFFER));
    std::size_t filled = 0;
    for (;;) {
        // A full buffer may or may not be the end, so one byte is probed: a file that exactly
        // fills the buffer finishes without another allocation.
        if (filled == bytes.size()) {
            // The file may have grown since its length was taken: grow, but never past the limit.
            const int next = std::fgetc(file.get());
            if (next == EOF) {
                // errno may still be 0 here, which would read as success, so EIO takes its place.
                if (std::ferror(file.get())) return std::unexpected(font_file_io_error(path, errno ? errno : EIO));
                break;
            }
            // The true length is not known at this point; one byte over the limit is the least it
            // can be.
            if (bytes.size() >= MAX_FONT_FILE_BYTES) return std::unexpected(font_file_too_large(MAX_FONT_FILE_BYTES + 1));
            bytes.resize(std::min<std::uint64_t>(std::max<std::size_t>(bytes.size() * 2, 4096), MAX_FONT_FILE_BYTES));
            bytes[filled++] = static_cast<std::uint8_t>(next);
        }
        const std::size_t got = std::fread(bytes.data() + filled, 1, bytes.size() - filled, file.get());
        filled += got;
        if (got == 0) {
            if (std::ferror(file.get())) return std::unexpected(font_file_io_error(path, errno ? errno : EIO));
            break;
        }
    }
    // Drops the unfilled tail left by the doubling or by a file that shrank.
    bytes.resize(filled);
    if (auto bad = check_sfnt_header(bytes)) return std::unexpected(FontFileError{FontFileErrorKind::Sfnt, *bad});
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

std::expected<SystemFont, FontFileError> find_ui_font(const std::filesystem::path* config_file) {
    // A configuration of our own, dropped after the lookup, rather than the library's global one.
    std::unique_ptr<FcConfig, FontConfigFree> own_config;
    if (config_file) {
        own_config.reset(FcConfigCreate());
        // Parsing comes first because FcConfigBuildFonts scans the directories the configuration
        // names. If either step fails, the handle is reset and the lookup ends as NoMatch.
        if (own_config &&
            (!FcConfigParseAndLoad(own_config.get(), reinterpret_cast<const FcChar8*>(config_file->c_str()), FcTrue) ||
             !FcConfigBuildFonts(own_config.get())))
            own_config.reset();
    } else {
        own_config.reset(FcInitLoadConfigAndFonts());
    }
    if (!own_config) return std::unexpected(FontFileError{FontFileErrorKind::NoMatch, FONT_FILE_NO_MATCH});
    FcConfig* config = own_config.get();
    std::unique_ptr<FcPattern, FontPatternFree> pattern(FcPatternCreate());
    if (!pattern) return std::unexpected(FontFileError{FontFileErrorKind::NoMatch, FONT_FILE_NO_MATCH});
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    // Both substitutions have to run before FcFontMatch: they apply the configuration's rules,
    // such as what "sans-serif" stands for, and fill in the properties left unset.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcFontMatch returns the closest font instead of insisting on each property, so the result
    // need not be TrueType; read_font_file checks the data itself.
    std::unique_ptr<FcPattern, FontPatternFree> match(FcFontMatch(config, pattern.get(), &result));
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::unexpected(FontFileError{FontFileErrorKind::NoMatch, FONT_FILE_NO_MATCH});
    FcChar8* family = nullptr;
    SystemFont font;
    // The strings belong to match, so they are copied into font before match is destroyed.
    font.file = reinterpret_cast<const char*>(file);
    font.family = FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch && family
                      ? reinterpret_cast<const char*>(family)
                      : font.file.filename().string();
    return font;
}

std::expected<FontBytes, std::string> load_ui_font(const std::filesystem::path* config_file) {
    auto font = find_ui_font(config_file);
    if (!font) return std::unexpected(font.error().message);
    auto bytes = read_font_file(font->file);
    if (!bytes) return std::unexpected(fmt::format("Could not load {}: {}", font->family, bytes.error().message));
    // The two expected types differ in their error, so the value is moved into a new one.
    return std::move(*bytes);
}

}  // namespace ostwend::client
