/*
 * Reads the directories that dress a field from one program image into a single AreaDirectories,
 * mostly indexed by field type 0 to 11. load_area_directories drives the work: small table readers
 * walk the twelve types through a row reader, and the first failure ends the load with that error,
 * so no partly filled result gets out. The minimap step depends on an earlier one, since its entry
 * counts come from the object lists.
 */
#include "data/tables/area_directories.hpp"

#include "data/disc/program_words.hpp"

#include <fmt/format.h>

#include <tuple>

namespace ostwend::data {
namespace {

constexpr std::uint32_t FIELD_RESOURCE_TABLE = 0x338370;
constexpr std::uint32_t ALTERNATE_FIELD_RESOURCE_TABLE = 0x338400;
constexpr std::array<std::uint32_t, 4> NAME_DIRECTORY_TABLES = {0x698B30, 0x698B90, 0x698BF0, 0x698C50};
constexpr std::uint32_t BACKGROUND_TABLE = 0x698CB0;
constexpr std::uint32_t ALTERNATE_BACKGROUND_TABLE = 0x698D10;
constexpr std::uint32_t VARIANT_BACKGROUND_TABLE = 0x698D70;
// Field type 7 is filled first, then field type 2.
constexpr std::array<std::pair<std::size_t, std::uint32_t>, 2> EXTRA_LIGHTING_TABLES = {{{7, 0x69A230}, {2, 0x69A240}}};

// Calls read_row for types 0 to 11 in order and moves each list into place. The first error is
// returned at once and the lists gathered so far are dropped. base is only recorded in the result;
// read_row must use the same address itself.
template <class T, class ReadRow>
std::expected<PerFieldTypeTable<T>, AssetError> area_directories_per_type(std::uint32_t base, ReadRow read_row) {
    PerFieldTypeTable<T> table{.lists = {}, .base = base};
    for (std::uint32_t t = 0; t < FIELD_TYPE_COUNT; ++t) {
        auto list = read_row(t);
        if (!list) return std::unexpected(std::move(list.error()));
        table.lists[t] = std::move(*list);
    }
    return table;
}

// Moves the error out of a failed result so that it can be returned under another value type. The
// caller's result is left with a moved-from error and must not be used again.
std::unexpected<AssetError> area_directories_failure(AssetError& error) { return std::unexpected(std::move(error)); }

}  // namespace

AreaDirectories::AreaDirectories(AreaDirectories&&) noexcept = default;
AreaDirectories& AreaDirectories::operator=(AreaDirectories&&) noexcept = default;
AreaDirectories::~AreaDirectories() = default;

std::expected<MinimapEntry, AssetError> read_six_words(const ProgramImage& image, std::uint32_t address) {
    ProgramWords words{image};
    MinimapEntry entry{};
    for (std::uint32_t k = 0; k < entry.size(); ++k) entry[k] = words.u32(address + 4 * k);
    if (words.error()) return words.failure();
    return entry;
}

std::expected<MinimapTables, AssetError> load_minimap_tables(const ProgramImage& image, const AreaDirectories& objects) {
    // The order must match MINIMAP_POINTER_TABLES, because the index a picks both the pointer
    // table and the object list that supplies the count.
    const std::array<const PerFieldTypeTable<ObjectRow>*, 4> paired = {&objects.key_rows, &objects.sub_rows,
                                                                       &objects.base_rows, &objects.tree_rows};
    MinimapTables tables;
    for (std::size_t a = 0; a < paired.size(); ++a) {
        for (std::uint32_t t = 0; t < FIELD_TYPE_COUNT; ++t) {
            // One pointer per field type: for a = 1 and t = 3 the cell lies at 0x69A1A0 + 12 =
            // 0x69A1AC.
            auto list = read_program_u32(image, MINIMAP_POINTER_TABLES[a] + 4 * t);
            if (!list) return area_directories_failure(list.error());
            // A zero pointer leaves the entries empty even if the paired object list has rows, so
            // the two lists can differ in length.
            if (*list == 0) continue;
            const std::size_t n = paired[a]->lists[t].size();
            for (std::uint32_t k = 0; k < n; ++k) {
                // Entries lie back to back, six words or 24 bytes each, so entry 2 starts at *list
                // + 48.
                auto entry = read_six_words(image, *list + 24 * k);
                if (!entry) return area_directories_failure(entry.error());
                tables.object_entries[a][t].push_back(*entry);
            }
        }
    }
    auto parameters = read_six_words(image, MINIMAP_PARAMETERS_ADDRESS);
    if (!parameters) return area_directories_failure(parameters.error());
    tables.map_parameters = *parameters;
    ProgramWords words{image};
    // Each constant is the address of a pointer, so a name takes two reads: the pointer first,
    // then the text it leads to.
    tables.first_map_name = words.cstring(words.u32(MINIMAP_FIRST_NAME_POINTER));
    tables.second_map_name = words.cstring(words.u32(MINIMAP_SECOND_NAME_POINTER));
    if (words.error()) return words.failure();
    return tables;
}

// Keeps its own loop because a row is one FieldResourceRow rather than a list, and the result has
// no base to record.
std::expected<std::array<FieldResourceRow, FIELD_TYPE_COUNT>, AssetError> read_field_resource_table(
    const ProgramImage& image, std::uint32_t base) {
    std::array<FieldResourceRow, FIELD_TYPE_COUNT> rows{};
    for (std::uint32_t t = 0; t < FIELD_TYPE_COUNT; ++t) {
        auto row = read_field_resource_row(image, base, t);
        if (!row) return area_directories_failure(row.error());
        rows[t] = std::move(*row);
    }
    return rows;
}

std::expected<PerFieldTypeTable<TableText>, AssetError> read_name_directory_table(const ProgramImage& image,
                                                                                  std::uint32_t base) {
    return area_directories_per_type<TableText>(
        base, [&](std::uint32_t t) { return read_name_directory_row(image, base, t, false); });
}

std::expected<PerFieldTypeTable<ObjectRow>, AssetError> read_object_directory_table(const ProgramImage& image,
                                                                                    std::uint32_t base) {
    return area_directories_per_type<ObjectRow>(base,
                                                [&](std::uint32_t t) { return read_object_directory_row(image, base, t); });
}

std::expected<PerFieldTypeTable<BackgroundEntry>, AssetError> read_background_directory_table(
    const ProgramImage& image, std::uint32_t base, bool empty_rows_allowed, std::uint32_t entry_option) {
    return area_directories_per_type<BackgroundEntry>(base, [&](std::uint32_t t) {
        return read_background_directory_row(image, base, t, empty_rows_allowed, entry_option);
    });
}

std::expected<AreaDirectories, AssetError> load_area_directories(const ProgramImage& combined) {
    AreaDirectories d;
    auto rows = read_field_resource_table(combined, FIELD_RESOURCE_TABLE);
    if (!rows) return area_directories_failure(rows.error());
    d.field_resource_rows = std::move(*rows);
    rows = read_field_resource_table(combined, ALTERNATE_FIELD_RESOURCE_TABLE);
    if (!rows) return area_directories_failure(rows.error());
    d.alternate_field_resource_rows = std::move(*rows);
    for (std::uint32_t t = 0; t < FIELD_TYPE_COUNT; ++t) {
        auto name = read_minimap_texture_name(combined, t);
        if (!name) return area_directories_failure(name.error());
        d.minimap_texture_names[t] = std::move(*name);
    }
    // Targets in the order of NAME_DIRECTORY_TABLES; the loop pairs them by index k, so both lists
    // must change together.
    PerFieldTypeTable<TableText>* const name_tables[] = {&d.base_mesh_names, &d.cover_mesh_names,
                                                         &d.background_material_names,
                                                         &d.alternate_background_material_names};
    for (std::size_t k = 0; k < NAME_DIRECTORY_TABLES.size(); ++k) {
        auto table = read_name_directory_table(combined, NAME_DIRECTORY_TABLES[k]);
        if (!table) return area_directories_failure(table.error());
        *name_tables[k] = std::move(*table);
    }
    // Only the main table is read without leave for empty rows, and only the alternate table
    // passes entry option 1.
    const std::tuple<PerFieldTypeTable<BackgroundEntry>*, std::uint32_t, bool, std::uint32_t> background_tables[] = {
        {&d.backgrounds, BACKGROUND_TABLE, false, 0},
        {&d.alternate_backgrounds, ALTERNATE_BACKGROUND_TABLE, true, 1},
        {&d.variant_backgrounds, VARIANT_BACKGROUND_TABLE, true, 0}};
    for (const auto& [target, base, empty_allowed, option] : background_tables) {
        auto table = read_background_directory_table(combined, base, empty_allowed, option);
        if (!table) return area_directories_failure(table.error());
        *target = std::move(*table);
    }
    for (std::uint32_t i = 0; i < d.type6_backgrounds.size(); ++i) {
        auto name = read_type6_background_name(combined, i);
        if (!name) return area_directories_failure(name.error());
        d.type6_backgrounds[i] = std::move(*name);
    }
    // The empty check runs after all six reads, so a read error on entry 5 is reported even if
    // entry 0 is empty.
    for (const auto& name : d.type6_backgrounds)
        if (name.empty())
            return std::unexpected(AssetError::format(fmt::format(
                "Lathrim type-6 background table at {:#010x} contains an empty name", TYPE6_BACKGROUND_TABLE)));
    // Same order as OBJECT_DIRECTORY_TABLES, where lake (0x698E90) comes before key (0x698E30);
    // sorting either list alone by address would swap the two.
    PerFieldTypeTable<ObjectRow>* const object_tables[] = {&d.entrance_rows, &d.lake_rows, &d.key_rows,
                                                           &d.sub_rows,      &d.base_rows, &d.tree_rows};
    for (std::size_t k = 0; k < OBJECT_DIRECTORY_TABLES.size(); ++k) {
        auto table = read_object_directory_table(combined, OBJECT_DIRECTORY_TABLES[k]);
        if (!table) return area_directories_failure(table.error());
        *object_tables[k] = std::move(*table);
    }
    for (const auto& [field_type, table] : EXTRA_LIGHTING_TABLES) {
        // Type 7 is read and checked in full before type 2 is touched, and names reaches d only
        // once its three entries are known to be non-empty. The other ten field types keep empty
        // lists.
        std::vector<TableText> names;
        for (std::uint32_t i = 0; i < 3; ++i) {
            auto name = read_extra_lighting_name(combined, table, i);
            if (!name) return area_directories_failure(name.error());
            names.push_back(std::move(*name));
        }
        for (const auto& name : names)
            if (name.empty())
                return std::unexpected(AssetError::format(
                    fmt::format("Lathrim extra lighting table at {:#010x} contains an empty name", table)));
        d.extra_lighting[field_type] = std::move(names);
    }
    // Must follow the object loop: the key, sub, base and tree lists in d set how many entries are
    // read. Run earlier, it would find them empty and yield no object entries, with no error to
    // show for it.
    auto minimap = load_minimap_tables(combined, d);
    if (!minimap) return area_directories_failure(minimap.error());
    d.minimap = std::move(*minimap);
    d.constants = FIELD_GENERATION_CONSTANTS;
    return d;
}

}  // namespace ostwend::data
