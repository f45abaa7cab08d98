#pragma once

// A synthetic catalogue large enough for a full character: equipment 0..19 of categories 0..9, items 0..29 of
// categories 10..13, key items 0..63 and normal skills 0..199, with names of mixed case and a few rows that
// carry the quirks the item lists handle (a twice-marked Rare line, awakening skill ids).

#include "data/archive/lathrim_catalog.hpp"

#include <string>

namespace ostwend::support {

/// The catalogue document text.
std::string inventory_catalog_text();

/// The catalogue built from it, once.
const data::Catalog& inventory_catalog();

}  // namespace ostwend::support
