#pragma once

// A character's notification feed kept between runs in Data/Notifications: read when the character is
// admitted, written through a temporary file and a rename whenever its revision moves.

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

inline constexpr std::uint64_t NOTIFICATION_FEED_MAX_BYTES = 65536;

/// The stored feed of `identity` at revision 0, or none when it has no file. Errors: the I/O error unchanged,
/// or invalid data: "stream did not contain valid UTF-8", "notification feed too large", the XML reader's
/// message, "notification feed identity or format", "invalid notification feed entries". Whatever the
/// outcome, the store is left saved for `identity` at revision 0. Notices that name a catalogue row after their
/// first ": " are left out.
std::expected<std::optional<fieldui::NotificationFeed>, CharacterFileError> read_notification_feed(
    CharacterFileStore& store, const fieldui::CharacterIdentity& identity, const data::Catalog& catalog);

/// The feed of `identity` from the bytes of its file (read with a cap one byte past the limit), checked as
/// `read_notification_feed` checks them.
std::expected<fieldui::NotificationFeed, CharacterFileError> notification_feed_from_bytes(
    std::string_view bytes, const fieldui::CharacterIdentity& identity, const data::Catalog& catalog);

/// Writes a feed that has an identity over its file, through "{stem}.tmp" (deleted again on failure). On
/// success the store is saved for the feed's identity and revision; on failure writes pause for 5 seconds
/// and the error is returned.
std::expected<void, CharacterFileError> write_notification_feed(CharacterFileStore& store,
                                                                const fieldui::NotificationFeed& feed);

/// Renames the older folder "LootLogs" beside a missing "Notifications" folder to it; nothing for a variant
/// installation or a store folder of another name. The I/O error of the test or the rename.
std::expected<void, CharacterFileError> migrate_loot_logs(const CharacterFileStore& store);

}  // namespace ostwend::client
