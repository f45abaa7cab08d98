#pragma once

// Small catalogue and document texts for tests: a JSON object as an ordered list of entries that a test edits.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::support {

/// A JSON object kept as (key, value text) entries in order; keys may repeat.
class JsonObjectText {
public:
    /// Sets the first entry with this key, or appends one.
    JsonObjectText& set(std::string_view key, std::string value);
    /// Appends an entry even when the key is already there.
    JsonObjectText& add(std::string_view key, std::string value);
    JsonObjectText& erase(std::string_view key);
    /// The object as compact JSON text.
    std::string text() const;
    /// The values in order as a JSON array, optionally with a first element in front.
    std::string array_text(std::string_view first = {}) const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

/// A JSON string literal of text (quotes and backslashes escaped).
std::string json_string(std::string_view text);

/// Rows of each kind with valid fields; the kind tag stands first.
JsonObjectText equipment_row(std::uint8_t category, std::uint16_t entry);
JsonObjectText item_row(std::uint8_t category, std::uint16_t entry, int effect_skill_id = -1);
JsonObjectText skill_row(std::string_view category, std::uint16_t entry, std::uint32_t type_flags = 2);

/// A catalogue document holding the given row texts, with row_count their number.
JsonObjectText catalog_document(const std::vector<std::string>& rows);

}  // namespace ostwend::support
