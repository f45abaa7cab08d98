#pragma once

// The Status, Equipment and equipment detail rows of the personal-menu check, for the field UI's layout records
// to be compared against.

#include "gen/code_checks.hpp"

#include <span>

namespace ostwend::gen {

/// The Status page's checked words: its window, rules, face panel, identity rows, Equipment heading and cursor.
std::span<const CodeCheck> status_page_checks();
/// The Equipment page's checked words: its window, headings, worn piece, equipped cursor and preview owners.
std::span<const CodeCheck> equipment_page_checks();
/// The equipment detail view's checked words: its window, rules and comparison colours.
std::span<const CodeCheck> equipment_detail_checks();

}  // namespace ostwend::gen
