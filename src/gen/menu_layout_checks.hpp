#pragma once

// The Status page rows of the personal-menu check, for the field UI's layout record to be compared against.

#include "gen/code_checks.hpp"

#include <span>

namespace ostwend::gen {

/// The Status page's checked words: its window, rules, face panel, identity rows, Equipment heading and cursor.
std::span<const CodeCheck> status_page_checks();

}  // namespace ostwend::gen
