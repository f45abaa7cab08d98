/*
 * Reads the indexed textures and palettes of a container member, expands single mip levels to
 * RGBA8, and looks textures up by name. decode_texture_set walks the records and hands each
 * payload to read_texture or read_palette, which check it fully before adding it to the shared
 * set; the first error ends the decode. Textures refer to palettes by object id, and that link is
 * tested only in the lookup by name. The RGBA functions take any texture record and palette, so
 * they check dimensions, format and data again before touching texels.
 */
#include "data/scene/texture.hpp"

#include "data/archive/archive.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace ostwend::data {
namespace {

AssetError image_error(const char* message) {
    return AssetError::format(std::string("Lathrim indexed image: ") + message);
}

const char* const TRUNCATED_IMAGE = "truncated image record";
const char* const UNCONSUMED = "unconsumed image record bytes";
// Sides go up to 1 << 10 = 1024 texels, which also bounds the shifts below and keeps a level's
// RGBA size within 4 MiB.
constexpr std::uint8_t MAX_SIDE_LOG2 = 10;

// Two 4-bit texels share a byte and an odd count rounds up, so 1 texel takes 1 byte. Any format
// other than PSMT8 is counted as 4-bit, so callers check the format first.
std::uint64_t level_index_bytes(std::uint8_t format, std::uint64_t texels) {
    return format == PIXEL_FORMAT_PSMT8 ? texels : (texels + 1) / 2;
}

std::expected<void, AssetError> read_palette(Bytes p, std::uint16_t version, TextureSet& set) {
    if (version < WBX_VERSION_EXPLICIT_HEADERS) return std::unexpected(image_error("palette needs an explicit Lathrim header"));
    // Newer versions put one more word after the object id, shifting the later fields by 4: the
    // count sits at 12 or 16 and the entries start at 16 or 20.
    const std::uint64_t header = version >= WBX_VERSION_EXTRA_TEXTURE_WORD ? 4 : 0;
    if (p.size() < header + 16) return std::unexpected(image_error(TRUNCATED_IMAGE));
    PaletteRecord palette;
    palette.object = load_le_u32(p, 0);
    palette.flags = p[header + 4];
    palette.word_a = load_le_u16(p, header + 8);
    palette.word_b = load_le_u16(p, header + 10);
    const std::uint32_t count = load_le_u32(p, header + 12);
    if (count != 16 && count != 256) return std::unexpected(image_error("unsupported palette entry count"));
    const std::uint64_t entries = header + 16;
    // The size check above keeps this subtraction from wrapping. The payload must match exactly:
    // 256 entries need 1024 bytes, with less and more reported as different errors.
    if (p.size() - entries < 4 * std::uint64_t{count}) return std::unexpected(image_error(TRUNCATED_IMAGE));
    if (p.size() - entries > 4 * std::uint64_t{count}) return std::unexpected(image_error(UNCONSUMED));
    palette.entries.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) palette.entries[i] = load_le_u32(p, entries + 4 * i);
    // Tested before the insert because emplace would silently keep the first record of that id.
    if (set.palettes.contains(palette.object)) return std::unexpected(image_error("duplicate palette record"));
    set.palettes.emplace(palette.object, std::move(palette));
    return {};
}

std::expected<void, AssetError> read_texture(Bytes p, std::uint16_t version, TextureSet& set,
                                             std::unordered_set<std::uint32_t>& seen) {
    if (version < WBX_VERSION_EXPLICIT_HEADERS) return std::unexpected(image_error("texture needs an explicit Lathrim header"));
    const bool extra = version >= WBX_VERSION_EXTRA_TEXTURE_WORD;
    // The 8-byte image header follows the object id, the palette id and, in newer versions, the
    // extra word.
    const std::uint64_t image_header = extra ? 12 : 8;
    if (p.size() < image_header + 8) return std::unexpected(image_error(TRUNCATED_IMAGE));
    TextureRecord texture;
    texture.object = load_le_u32(p, 0);
    texture.palette = load_le_u32(p, 4);
    if (extra) texture.extra = load_le_u32(p, 8);
    const Bytes h = p.subspan(image_header, 8);
    texture.flags = h[0];
    texture.format = h[1];
    texture.max_level = h[2];
    texture.alpha = h[3];
    texture.width_log2 = h[4];
    texture.height_log2 = h[5];
    if (texture.format != PIXEL_FORMAT_PSMT8 && texture.format != PIXEL_FORMAT_PSMT4)
        return std::unexpected(image_error("unsupported pixel format"));
    // Limiting max_level to the smaller side's log2 keeps the shift counts in the loop from going
    // below zero. A 64 by 16 texture has log2 sides 6 and 4, so its last possible level is 4, at 4
    // by 1.
    if (texture.width_log2 > MAX_SIDE_LOG2 || texture.height_log2 > MAX_SIDE_LOG2 ||
        texture.max_level > std::min(texture.width_log2, texture.height_log2))
        return std::unexpected(image_error("invalid dimensions or mip count"));
    // Each level is an 8-byte header, two 16-bit words and a count of 4-byte units, followed by
    // its indices. The cursor advances only past bytes already checked, so it stays within the
    // payload and the subtractions cannot wrap.
    std::uint64_t at = image_header + 8;
    texture.levels.reserve(texture.max_level + 1u);
    for (std::uint32_t level = 0; level <= texture.max_level; ++level) {
        if (p.size() - at < 8) return std::unexpected(image_error(TRUNCATED_IMAGE));
        const std::uint64_t texels = (std::uint64_t{1} << (texture.width_log2 - level)) << (texture.height_log2 - level);
        // Index data is padded to whole 4-byte units. An 8-bit level of 2 by 1 needs 2 bytes and
        // stores 4, so its count must be 1; a 4-bit level of 16 by 8 needs 64 bytes, a count of
        // 16.
        const std::uint64_t padded = (level_index_bytes(texture.format, texels) + 3) & ~std::uint64_t{3};
        const std::uint64_t span = 4 * std::uint64_t{load_le_u32(p, at + 4)};
        if (span != padded) return std::unexpected(image_error("pixel span disagrees with mip dimensions"));
        if (p.size() - at - 8 < span) return std::unexpected(image_error(TRUNCATED_IMAGE));
        MipLevel& mip = texture.levels.emplace_back();
        mip.word_a = load_le_u16(p, at);
        mip.word_b = load_le_u16(p, at + 2);
        // The padding is kept, so indices can be longer than the texels need.
        const Bytes indices = p.subspan(at + 8, span);
        mip.indices.assign(indices.begin(), indices.end());
        at += 8 + span;
    }
    if (at != p.size()) return std::unexpected(image_error(UNCONSUMED));
    // Textures are kept in a list in record order, so a separate set of ids finds duplicates.
    if (!seen.insert(texture.object).second) return std::unexpected(image_error("duplicate texture record"));
    set.textures.push_back(std::move(texture));
    return {};
}

// Console alpha 128 is opaque; the 0..127 range doubles onto 0..254.
constexpr std::uint32_t expand_entry(std::uint32_t entry) {
    // Alpha 64 becomes 128, 127 becomes 254, and 128 or more becomes 255; the three colour bytes
    // pass through unchanged.
    const std::uint32_t a = entry >> 24;
    const std::uint32_t alpha = a >= 128 ? 255 : 2 * a;
    return (entry & 0x00FFFFFFu) | (alpha << 24);
}

}  // namespace

std::expected<TextureSet, AssetError> decode_texture_set(const WbxIndex& index) {
    const Bytes member = index.member();
    // The traversal must be complete before any payload is cut out, because the record offsets are
    // used below without further checks.
    const WbxSection section = parse_record_section(index);
    if (!is_complete_section(section, member.size()))
        return std::unexpected(image_error("incomplete container traversal"));
    TextureSet set;
    std::unordered_set<std::uint32_t> seen;
    for (const WbxRecord& record : section.records) {
        // Reading stops at the first record of the frame section, so textures and palettes after
        // it are not collected.
        if (record.in_frame_section) break;
        if (record.kind != WBX_KIND_TEXTURE && record.kind != WBX_KIND_PALETTE) continue;
        // The payload starts after the record's first 8 bytes, so offsets in the two readers count
        // from there.
        const Bytes payload = member.subspan(record.start + 8, record.end - record.start - 8);
        auto read = record.kind == WBX_KIND_TEXTURE ? read_texture(payload, index.version, set, seen)
                                                    : read_palette(payload, index.version, set);
        if (!read) return std::unexpected(std::move(read.error()));
    }
    return set;
}

namespace {

// The RGBA size of one level, once its dimensions, format and stored texels are checked.
std::expected<std::uint64_t, AssetError> texture_rgba_bytes(const TextureRecord& texture, std::uint32_t level) {
    if (level >= texture.levels.size()) return std::unexpected(image_error("missing mip level"));
    // The comparisons with level come before the subtractions below, which are unsigned and would
    // wrap.
    const std::uint32_t w = texture.width_log2, h = texture.height_log2;
    if (w > MAX_SIDE_LOG2 || h > MAX_SIDE_LOG2 || w < level || h < level)
        return std::unexpected(image_error("invalid mip dimensions"));
    const std::uint64_t n = (std::uint64_t{1} << (w - level)) << (h - level);
    if (texture.format != PIXEL_FORMAT_PSMT8 && texture.format != PIXEL_FORMAT_PSMT4)
        return std::unexpected(image_error("unsupported pixel format"));
    const std::vector<std::uint8_t>& indices = texture.levels[level].indices;
    // More data than needed is accepted because stored levels include padding: a 1 by 1 level of
    // 8-bit texels holds 4 bytes.
    if (indices.size() < level_index_bytes(texture.format, n)) return std::unexpected(image_error("incomplete pixel data"));
    return 4 * n;
}

}  // namespace

std::expected<void, AssetError> decode_texture_rgba_into(const TextureRecord& texture,
                                                         std::span<const std::uint32_t> palette, std::uint32_t level,
                                                         std::span<std::uint8_t> rgba) {
    const auto bytes = texture_rgba_bytes(texture, level);
    if (!bytes) return std::unexpected(bytes.error());
    // put() writes through a bare pointer, so this exact match is what keeps it inside the buffer.
    if (rgba.size() != *bytes) return std::unexpected(image_error("output size differs from the level's"));
    const std::uint64_t n = *bytes / 4;
    const std::vector<std::uint8_t>& indices = texture.levels[level].indices;

    // Entries beyond the palette stay marked so a texel that names one fails without a per-texel bound check.
    std::array<std::uint32_t, 256> table{};
    std::array<bool, 256> present{};
    // Entries past 256 are ignored, as no index can name them. A 16-entry palette is accepted for
    // 8-bit texels as long as they stay below 16.
    const std::size_t entries = std::min<std::size_t>(palette.size(), table.size());
    for (std::size_t i = 0; i < entries; ++i) {
        table[i] = expand_entry(palette[i]);
        present[i] = true;
    }
    std::uint8_t* out = rgba.data();
    // Writing byte by byte gives R, G, B, A order whatever the host's byte order.
    const auto put = [&](std::uint8_t index) {
        const std::uint32_t c = table[index];
        out[0] = static_cast<std::uint8_t>(c);
        out[1] = static_cast<std::uint8_t>(c >> 8);
        out[2] = static_cast<std::uint8_t>(c >> 16);
        out[3] = static_cast<std::uint8_t>(c >> 24);
        out += 4;
    };
    // Collected over the whole level and tested once at the end, so on this error the buffer has
    // already been filled and its contents should be discarded.
    bool missing = false;
    if (texture.format == PIXEL_FORMAT_PSMT8) {
        for (std::uint64_t i = 0; i < n; ++i) {
            missing |= !present[indices[i]];
            put(indices[i]);
        }
    } else {
        for (std::uint64_t i = 0; i < n; ++i) {
            // Byte 0x21 yields index 1 for the even texel, then 2 for the odd one.
            const std::uint8_t index = (i & 1) ? indices[i / 2] >> 4 : indices[i / 2] & 0x0F;
            missing |= !present[index];
            put(index);
        }
    }
    if (missing) return std::unexpected(image_error("texel references a missing palette entry"));
    return {};
}

std::expected<std::vector<std::uint8_t>, AssetError> decode_texture_rgba(const TextureRecord& texture,
                                                                         std::span<const std::uint32_t> palette,
                                                                         std::uint32_t level) {
    // The size is needed before allocating, and the checks behind it keep a malformed record from
    // requesting a huge buffer. A 64 by 64 level takes 16384 bytes.
    const auto bytes = texture_rgba_bytes(texture, level);
    if (!bytes) return std::unexpected(bytes.error());
    std::vector<std::uint8_t> rgba(*bytes);
    if (auto decoded = decode_texture_rgba_into(texture, palette, level, rgba); !decoded)
        return std::unexpected(decoded.error());
    return rgba;
}

std::optional<NamedTexture> load_named_texture(const Archive& archive, Bytes member_name, Bytes texture_name,
                                               std::optional<Bytes> palette_name) {
    const std::string_view name(reinterpret_cast<const char*>(member_name.data()), member_name.size());
    auto member = fetch_archive_member(archive, name);
    if (!member) return std::nullopt;
    return find_named_texture(*member, member_name, texture_name, palette_name);
}

std::optional<NamedTexture> find_named_texture(const SharedBytes& member, Bytes member_name, Bytes texture_name,
                                               std::optional<Bytes> palette_name) {
    auto index = parse_wbx_index(member);
    if (!index) return std::nullopt;
    // The whole member is decoded, so one bad texture or palette record makes the lookup fail even
    // when the named texture is intact.
    auto set = decode_texture_set(*index);
    if (!set) return std::nullopt;
    if (texture_name.empty()) return std::nullopt;
    const WbxObjectLookup texture_object = find_wbx_object(*index, texture_name);
    if (!texture_object.found) return std::nullopt;
    // The position found for the name is the object id that texture and palette records carry.
    const auto texture = std::find_if(set->textures.begin(), set->textures.end(),
                                      [&](const TextureRecord& t) { return t.object == texture_object.position; });
    if (texture == set->textures.end()) return std::nullopt;
    std::uint32_t palette = texture->palette;
    // A given palette name replaces the texture's default. If that name is not found the result is
    // none, with no return to the default.
    if (palette_name) {
        const WbxObjectLookup palette_object = find_wbx_object(*index, *palette_name);
        if (!palette_object.found) return std::nullopt;
        palette = palette_object.position;
    }
    if (!set->palettes.contains(palette)) return std::nullopt;
    // The height is that of level 0: a height_log2 of 5 gives 32.
    return NamedTexture{.member = std::string(member_name.begin(), member_name.end()),
                        .texture = texture->object,
                        .palette = palette,
                        .height = std::uint32_t{1} << texture->height_log2};
}

void flip_rows(std::span<std::uint8_t> rgba, std::uint32_t width) {
    const std::uint64_t row = 4 * std::uint64_t{width};
    // The width test comes first because a zero row size would divide by zero.
    if (width == 0 || rgba.size() % row != 0) return;
    const std::uint64_t rows = rgba.size() / row;
    // Swaps row k with its mirror up to the middle. With 5 rows, 0 and 4 then 1 and 3 trade places
    // and row 2 stays; an empty buffer has no rows to swap.
    for (std::uint64_t k = 0; k < rows / 2; ++k)
        std::swap_ranges(rgba.begin() + k * row, rgba.begin() + (k + 1) * row, rgba.begin() + (rows - 1 - k) * row);
}

}  // namespace ostwend::data
