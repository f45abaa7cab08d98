#pragma once

// The per-field-type directories that dress a generated field: field resource rows, minimap tables, mesh and
// material name lists, backgrounds, type-6 backgrounds, the six object lists and the extra lighting names, read
// from QUIL_01.ELF with DATA/GCMNF.PRG in place; and the field generation constants the program carries itself.

#include "data/tables/directory_rows.hpp"

namespace ostwend::data {

inline constexpr std::size_t FIELD_TYPE_COUNT = 12;

template <class T>
struct PerFieldTypeTable {
    std::array<std::vector<T>, FIELD_TYPE_COUNT> lists{};  // list t from row t
    std::uint32_t base = 0;
    friend bool operator==(const PerFieldTypeTable&, const PerFieldTypeTable&) = default;
};

using MinimapEntry = std::array<std::uint32_t, 6>;

struct MinimapTables {
    TableText first_map_name;
    TableText second_map_name;
    std::array<std::array<std::vector<MinimapEntry>, FIELD_TYPE_COUNT>, 4> object_entries{};  // key, sub, base, tree
    MinimapEntry map_parameters{};
    friend bool operator==(const MinimapTables&, const MinimapTables&) = default;
};

/// Words 0-3 object counts; 4-7 the field-type-7 counts; 8-67 initial draw counts as u16 [12 field types][10
/// weathers]; 68-73 ground hill counts; 74-78; 79-81 the f32 0.8, 0.9, 1.0; 82-83 the lake field types 2, 3, 8, 9,
/// 10 as bytes, then 1, 0, 0.
inline constexpr std::size_t FIELD_GENERATION_CONSTANT_WORDS = 84;
using FieldGenerationConstants = std::array<std::uint32_t, FIELD_GENERATION_CONSTANT_WORDS>;

constexpr std::uint16_t field_generation_initial_draws(std::size_t field_type, std::size_t weather) {
    switch (field_type) {
        case 0: return 112;
        case 2: case 3: return 21;
        case 5: case 6: return weather < 4 ? 721 : 1621;
        default: return 0;
    }
}

constexpr FieldGenerationConstants make_field_generation_constants() {
    FieldGenerationConstants c{};
    constexpr std::uint32_t head[] = {20, 30, 35, 35, 10, 30, 11, 17};
    for (std::size_t i = 0; i < 8; ++i) c[i] = head[i];
    for (std::size_t h = 0; h < 12 * 10; ++h)
        c[8 + h / 2] |= std::uint32_t{field_generation_initial_draws(h / 10, h % 10)} << (16 * (h % 2));
    // Hill counts, the further counts, the f32 0.8, 0.9 and 1.0, the lake field types as bytes.
    constexpr std::uint32_t tail[] = {3, 1, 5, 1, 8, 1, 10, 20, 10, 10, 5, 0x3F4CCCCD, 0x3F666666, 0x3F800000,
                                      0x09080302, 0x0000010A};
    for (std::size_t i = 0; i < 16; ++i) c[68 + i] = tail[i];
    return c;
}

/// The one block of field generation constants.
inline constexpr FieldGenerationConstants FIELD_GENERATION_CONSTANTS = make_field_generation_constants();

struct AreaDirectories {
    // Moved and destroyed out of line: inline, every batch that moved one compiled its own 25 KB of
    // element-by-element moves at -O3.
    AreaDirectories() = default;
    AreaDirectories(const AreaDirectories&) = default;
    AreaDirectories(AreaDirectories&&) noexcept;
    AreaDirectories& operator=(const AreaDirectories&) = default;
    AreaDirectories& operator=(AreaDirectories&&) noexcept;
    ~AreaDirectories();

    std::array<FieldResourceRow, FIELD_TYPE_COUNT> field_resource_rows{};
    std::array<FieldResourceRow, FIELD_TYPE_COUNT> alternate_field_resource_rows{};
    std::array<TableText, FIELD_TYPE_COUNT> minimap_texture_names{};
    MinimapTables minimap;
    PerFieldTypeTable<TableText> base_mesh_names;
    PerFieldTypeTable<TableText> cover_mesh_names;
    PerFieldTypeTable<TableText> background_material_names;
    PerFieldTypeTable<TableText> alternate_background_material_names;
    PerFieldTypeTable<BackgroundEntry> backgrounds;
    PerFieldTypeTable<BackgroundEntry> alternate_backgrounds;
    PerFieldTypeTable<BackgroundEntry> variant_backgrounds;
    std::array<TableText, 6> type6_backgrounds{};
    PerFieldTypeTable<ObjectRow> entrance_rows;
    PerFieldTypeTable<ObjectRow> lake_rows;
    PerFieldTypeTable<ObjectRow> key_rows;
    PerFieldTypeTable<ObjectRow> sub_rows;
    PerFieldTypeTable<ObjectRow> base_rows;
    PerFieldTypeTable<ObjectRow> tree_rows;
    std::array<std::vector<TableText>, FIELD_TYPE_COUNT> extra_lighting{};  // types 7 and 2 only
    FieldGenerationConstants constants = FIELD_GENERATION_CONSTANTS;
    friend bool operator==(const AreaDirectories&, const AreaDirectories&) = default;
};

/// The six object directories in the order AreaDirectories keeps them: entrance, lake, key, sub, base, tree.
inline constexpr std::array<std::uint32_t, 6> OBJECT_DIRECTORY_TABLES = {0x698DD0, 0x698E90, 0x698E30,
                                                                         0x698EF0, 0x698F50, 0x698FB0};
/// The minimap pointer tables of the key, sub, base and tree lists.
inline constexpr std::array<std::uint32_t, 4> MINIMAP_POINTER_TABLES = {0x69A170, 0x69A1A0, 0x69A1D0, 0x69A200};
inline constexpr std::uint32_t MINIMAP_PARAMETERS_ADDRESS = 0x699E20;
inline constexpr std::uint32_t MINIMAP_FIRST_NAME_POINTER = 0x49CB60;
inline constexpr std::uint32_t MINIMAP_SECOND_NAME_POINTER = 0x49CB64;

/// The six words at address, in order.
std::expected<MinimapEntry, AssetError> read_six_words(const ProgramImage& image, std::uint32_t address);
/// The minimap entries (one per object row of the paired list, none for a zero list address), the map parameters
/// and the two map names; program read errors pass through.
std::expected<MinimapTables, AssetError> load_minimap_tables(const ProgramImage& image, const AreaDirectories& objects);

std::expected<std::array<FieldResourceRow, FIELD_TYPE_COUNT>, AssetError> read_field_resource_table(
    const ProgramImage& image, std::uint32_t base);
std::expected<PerFieldTypeTable<TableText>, AssetError> read_name_directory_table(const ProgramImage& image,
                                                                                  std::uint32_t base);
std::expected<PerFieldTypeTable<ObjectRow>, AssetError> read_object_directory_table(const ProgramImage& image,
                                                                                    std::uint32_t base);
std::expected<PerFieldTypeTable<BackgroundEntry>, AssetError> read_background_directory_table(
    const ProgramImage& image, std::uint32_t base, bool empty_rows_allowed, std::uint32_t entry_option);

/// Every directory in its order; the rows' messages, "Lathrim type-6 background table at 0x0069a340 contains an
/// empty name", "Lathrim extra lighting table at 0x… contains an empty name", program read errors.
std::expected<AreaDirectories, AssetError> load_area_directories(const ProgramImage& combined);

}  // namespace ostwend::data
