#pragma once

// Which area directory rows a field scene uses for its presentation type, background and variant, and the object
// names of a field type whose vertex colours are relit with the field's light.

#include "data/tables/area_directories.hpp"

#include <optional>

namespace ostwend::data {

struct FieldResourceSelection {
    const FieldResourceRow* field_row = nullptr;
    const FieldResourceRow* background_row = nullptr;
    const BackgroundEntry* background = nullptr;
    const TableText* material_name = nullptr;
    const BackgroundEntry* variant_background = nullptr;
    bool variant_is_3 = false;
    bool second_row = false;
    bool alternate = false;
    std::uint8_t variant_selector = 0;
};

/// The rows for presentation type t, background b, variant value v and save flag f, or none.
std::optional<FieldResourceSelection> field_resource_row(const AreaDirectories& directories, std::uint32_t t,
                                                         std::uint32_t b, std::int32_t v, std::uint8_t f);

/// Entrance, base, sub, key and tree names, the lake names on lake field types, then the extra lighting names.
std::optional<std::vector<const TableText*>> lit_clump_names(const AreaDirectories& directories, std::uint32_t t);

}  // namespace ostwend::data
