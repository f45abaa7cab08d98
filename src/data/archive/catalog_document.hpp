#pragma once

#include "data/archive/catalog_types.hpp"
#include "data/archive/json_error.hpp"

#include <cstddef>
#include <string_view>

namespace ostwend::data {

/// The catalogue document in `text`, or its first fault; unknown keys are skipped at every level.
JsonResult<Document> decode_catalog_document(std::string_view text);

/// The field position of a key of each row kind in declaration order, or the field count for any other key.
std::size_t equipment_field_index(std::string_view key);
std::size_t item_field_index(std::string_view key);
std::size_t skill_field_index(std::string_view key);

}  // namespace ostwend::data
