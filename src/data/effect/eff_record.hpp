#pragma once

// EFF sprite records of a scene member (kind 0x0E00 outside frame sections) and the screen quad of one of
// their patterns.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/native/native_matrix.hpp"
#include "data/scene/wbx_types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ostwend::data {

/// Bytes of a record's frame before its payload.
inline constexpr std::uint64_t EFF_RECORD_HEADER_BYTES = 8;

/// The one walk over EFF records: the first record of kind 0x0E00 outside frame sections whose id (the
/// payload's first word) is `id` and whose payload holds at least `min_payload` bytes (shorter ones are
/// passed over); nullptr when none does. An id that cannot be read ends the walk with the read error.
std::expected<const WbxRecord*, AssetError> find_eff_frame(std::span<const WbxRecord> records, Bytes member,
                                                           std::uint32_t id, std::uint64_t min_payload = 0);

struct EffPattern {
    std::uint16_t u = 0;
    std::uint16_t v = 0;
    std::uint16_t level = 0;  // brightness; 4096 is alpha 128 at a level scale of 1
    friend bool operator==(const EffPattern&, const EffPattern&) = default;
};

/// A flat sprite: its rectangle in the effect's local plane and its patterns on the texture sheet.
struct EffRecord {
    std::vector<EffPattern> patterns;  // never empty
    NativeFloat x0{};
    NativeFloat y0{};
    NativeFloat x1{};
    NativeFloat y1{};
    std::uint32_t id = 0;
    std::uint32_t texture = 0;  // the container texture's id
    std::uint16_t width = 0;    // of one pattern on the sheet
    std::uint16_t height = 0;
    std::uint16_t blend = 0;  // the low 3 bits pick the blend mode
    friend bool operator==(const EffRecord&, const EffRecord&) = default;
};

/// The EFF record of the id, the first in record order; Format "missing Lathrim EFF object {id}", "Lathrim EFF
/// has missing or truncated patterns" (no patterns, or more than the record holds) or a read past the member.
std::expected<EffRecord, AssetError> find_eff_record(const WbxIndex& member, std::uint32_t id);

/// One corner: sheet coordinates and screen position in 12.4 units.
struct EffSpriteCorner {
    NativeFloat s{};
    NativeFloat t{};
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    friend bool operator==(const EffSpriteCorner&, const EffSpriteCorner&) = default;
};

/// Corners (x0, y0), (x1, y0), (x0, y1), (x1, y1).
struct EffSpriteQuad {
    std::array<EffSpriteCorner, 4> corners{};
    NativeFloat depth_ratio{};  // m33 / m32
    std::uint8_t alpha = 0;
    friend bool operator==(const EffSpriteQuad&, const EffSpriteQuad&) = default;
};

/// The pattern's quad through the matrix; none for a pattern past the list, a negative alpha, m33 outside
/// 8 ..= 1048576, or any corner not strictly inside the 4095 × 4095 drawing area.
std::optional<EffSpriteQuad> project_eff_sprite(const EffRecord& record, std::size_t pattern,
                                                const NativeMat4& matrix, NativeFloat level_scale);
/// The same inside the caller's NativeHostUnit scope: the four corners in one pass on the host unit, one value
/// at a time where that pass could part from the word rules.
std::optional<EffSpriteQuad> project_eff_sprite(const NativeHostUnit& unit, const EffRecord& record,
                                                std::size_t pattern, const NativeMat4& matrix,
                                                NativeFloat level_scale);
/// project_eff_sprite(unit, record, patterns[i], matrices[i], level_scale) into out[i] for every i (as many as
/// the shortest span holds), two sprites a pass where the host has AVX2.
void project_eff_sprites(const NativeHostUnit& unit, const EffRecord& record, std::span<const std::size_t> patterns,
                         std::span<const NativeMat4> matrices, NativeFloat level_scale,
                         std::span<std::optional<EffSpriteQuad>> out);
/// The same one value at a time by the word rules, the form the corner pass is checked against.
std::optional<EffSpriteQuad> project_eff_sprite_per_value(const EffRecord& record, std::size_t pattern,
                                                          const NativeMat4& matrix, NativeFloat level_scale);

/// Sheet coordinates: each value over 4096, by lowering the exponent (a result below the smallest exponent
/// becomes a zero of its sign).
std::pair<NativeFloat, NativeFloat> pattern_coords(std::int32_t u, std::int32_t v);

}  // namespace ostwend::data
