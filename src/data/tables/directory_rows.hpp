#pragma once

// One row per field type of the game's resource directories: name, object and background directory rows (a list
// address and a count), field resource rows (two names and a value) and the minimap texture names.

#include "data/tables/table_rows.hpp"

namespace ostwend::data {

inline constexpr std::uint32_t MINIMAP_TEXTURE_NAME_TABLE = 0x698B00;
inline constexpr std::uint32_t DIRECTORY_ROW_MAX_NAMES = 64;
inline constexpr std::uint32_t DIRECTORY_ROW_MAX_BACKGROUNDS = 10;

struct FieldResourceRow {
    TableText first_name;   // the field archive
    TableText second_name;  // the background archive
    std::uint32_t value = 0;
    friend bool operator==(const FieldResourceRow&, const FieldResourceRow&) = default;
};

/// The names of row n at base; "empty Lathrim name directory row {n} at 0x…" (row address), "Lathrim name
/// directory row {n} has invalid count {count}", the entries' messages.
std::expected<std::vector<TableText>, AssetError> read_name_directory_row(const ProgramImage& image, std::uint32_t base,
                                                                          std::uint32_t n, bool empty_rows_allowed);
/// The object rows of row n; "Lathrim object directory 0x… type {n} has invalid count {count}" (table base).
std::expected<std::vector<ObjectRow>, AssetError> read_object_directory_row(const ProgramImage& image,
                                                                            std::uint32_t base, std::uint32_t n);
/// The background entries of row n, read with the entry option as their flag; "empty Lathrim background directory
/// 0x… type {n}", "Lathrim background directory 0x… type {n} has invalid count {count}" (table base).
std::expected<std::vector<BackgroundEntry>, AssetError> read_background_directory_row(
    const ProgramImage& image, std::uint32_t base, std::uint32_t n, bool empty_rows_allowed, std::uint32_t entry_option);
/// Row n of 12 bytes; "invalid Lathrim field resource row {n} at 0x…" (row address) for an empty text or a value
/// outside 1..10.
std::expected<FieldResourceRow, AssetError> read_field_resource_row(const ProgramImage& image, std::uint32_t base,
                                                                    std::uint32_t n);
/// The minimap texture name of field type n; "empty Lathrim minimap texture name for field type {n} at 0x00698b00".
std::expected<TableText, AssetError> read_minimap_texture_name(const ProgramImage& image, std::uint32_t n);

}  // namespace ostwend::data
