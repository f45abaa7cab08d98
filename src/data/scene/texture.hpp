#pragma once

// Indexed textures (PSMT8 and PSMT4 texel indices with mip levels) and their palettes.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/scene/wbx_types.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostwend::data {

class Archive;

inline constexpr std::uint8_t PIXEL_FORMAT_PSMT8 = 0x13;
inline constexpr std::uint8_t PIXEL_FORMAT_PSMT4 = 0x14;

struct MipLevel {
    std::vector<std::uint8_t> indices;  // exactly the level's 4c bytes; the even texel of a 4-bit pair is the low nibble
    std::uint16_t word_a = 0;
    std::uint16_t word_b = 0;
    friend bool operator==(const MipLevel&, const MipLevel&) = default;
};

struct TextureRecord {
    std::vector<MipLevel> levels;  // level 0 first
    std::optional<std::uint32_t> extra;  // from version 0x92 on
    std::uint32_t object = 0;
    std::uint32_t palette = 0;  // the default palette's object id
    std::uint8_t flags = 0;
    std::uint8_t format = 0;
    std::uint8_t max_level = 0;
    std::uint8_t alpha = 0;
    std::uint8_t width_log2 = 0;
    std::uint8_t height_log2 = 0;
    friend bool operator==(const TextureRecord&, const TextureRecord&) = default;
};

struct PaletteRecord {
    std::vector<std::uint32_t> entries;  // 16 or 256 little-endian words: R in the low byte, then G, B, A (128 = opaque)
    std::uint32_t object = 0;
    std::uint16_t word_a = 0;
    std::uint16_t word_b = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const PaletteRecord&, const PaletteRecord&) = default;
};

struct TextureSet {
    std::vector<TextureRecord> textures;
    std::unordered_map<std::uint32_t, PaletteRecord> palettes;
    friend bool operator==(const TextureSet&, const TextureSet&) = default;
};

struct NamedTexture {
    std::string member;
    std::uint32_t texture = 0;
    std::uint32_t palette = 0;
    std::uint32_t height = 0;
    friend bool operator==(const NamedTexture&, const NamedTexture&) = default;
};

/// Every texture and palette record of the member; Format errors prefixed "Lathrim indexed image: ".
std::expected<TextureSet, AssetError> decode_texture_set(const WbxIndex& index);

/// One level expanded through a palette into RGBA8, rows as stored, alpha on the 0..255 scale; Format errors
/// prefixed "Lathrim indexed image: ".
std::expected<std::vector<std::uint8_t>, AssetError> decode_texture_rgba(const TextureRecord& texture,
                                                                         std::span<const std::uint32_t> palette,
                                                                         std::uint32_t level);

/// The same into `rgba`, which holds exactly the level's RGBA bytes.
std::expected<void, AssetError> decode_texture_rgba_into(const TextureRecord& texture,
                                                         std::span<const std::uint32_t> palette, std::uint32_t level,
                                                         std::span<std::uint8_t> rgba);

/// The texture (and palette) named in the archive member, fetched through the archive's decoded cache; none on
/// any failure, a failed fetch included.
std::optional<NamedTexture> load_named_texture(const Archive& archive, Bytes member_name, Bytes texture_name,
                                               std::optional<Bytes> palette_name);

/// The same lookup in a member already fetched, or none on any failure.
std::optional<NamedTexture> find_named_texture(const SharedBytes& member, Bytes member_name, Bytes texture_name,
                                               std::optional<Bytes> palette_name);

/// Reverses the order of the rows of an RGBA8 image in place; leaves buffers that are not whole rows alone.
void flip_rows(std::span<std::uint8_t> rgba, std::uint32_t width);

}  // namespace ostwend::data
