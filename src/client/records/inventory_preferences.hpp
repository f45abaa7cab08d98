#pragma once

// A character's inventory preferences (item marks, sort modes of the four tabs) kept between runs in
// Data/InventoryPreferences, with the store and write rule of the notification feed.

#include "client/records/character_file_store.hpp"
#include "fieldui/state/field_ui_types.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::client {

inline constexpr std::uint64_t INVENTORY_PREFERENCES_MAX_BYTES = 262144;

/// The stored preferences of `identity` at revision 0, or none when it has no file. Errors: the I/O error
/// unchanged, or invalid data: "stream did not contain valid UTF-8", "inventory preferences too large", the XML
/// reader's message, "inventory preferences identity or format", "invalid inventory sort tabs", "invalid item
/// mark", "invalid inventory preferences entries" (items are checked against `catalog`). The store is left
/// saved for `identity` at revision 0.
std::expected<std::optional<fieldui::InventoryPreferences>, CharacterFileError> read_inventory_preferences(
    CharacterFileStore& store, const fieldui::CharacterIdentity& identity, const data::Catalog& catalog);

/// The preferences of `identity` from the bytes of their file (read with a cap one byte past the limit),
/// checked as `read_inventory_preferences` checks them.
std::expected<fieldui::InventoryPreferences, CharacterFileError> inventory_preferences_from_bytes(
    std::string_view bytes, const fieldui::CharacterIdentity& identity, const data::Catalog& catalog);

/// Writes valid preferences over their file through "{stem}.{process id}.tmp", which a failure leaves behind.
/// On success the store is saved for their identity and revision; on failure writes pause for 5 seconds and
/// the error is returned.
std::expected<void, CharacterFileError> write_inventory_preferences(CharacterFileStore& store,
                                                                    const fieldui::InventoryPreferences& prefs);

}  // namespace ostwend::client
