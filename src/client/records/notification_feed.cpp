/*
 * Keeps a character's notification feed in an XML file and moves an older log folder to its
 * present name. Reading and writing both try that move before they use the folder, so older files
 * are found under the new path. A read then checks size, format, owner and entries before the
 * catalog step produces the final list. A write replaces the file through a temporary one and
 * reports the outcome to the shared store, which sets the pause after a failure.
 */
#include "client/records/notification_feed.hpp"

#include "client/settings/file_replace.hpp"
#include "client/settings/record_xml.hpp"
#include "data/core/hex_text.hpp"
#include "fieldui/lists/list_operations.hpp"
#include "fieldui/notices/notification_entries.hpp"

#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

namespace ostwend::client {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t FEED_FILE_VERSION = 1;

// Rows are matched by position with the cases in parse_feed_document, and those of the entry table
// with read_feed_entry; change them together.
constexpr XmlField FEED_SAVED_FIELDS[] = {
    {"version", XmlPresence::Required}, {"character", XmlPresence::Required}, {"item", XmlPresence::Defaulted}};
constexpr XmlField FEED_ENTRY_FIELDS[] = {
    {"name", XmlPresence::Required}, {"quantity", XmlPresence::Required}, {"keyword_server", XmlPresence::Optional}};

// Items are read straight into the feed's own entry type, but count as unchecked until
// validate_notification_feed has accepted them.
struct FeedSavedRecord {
    std::uint8_t version = 0;
    std::string character;
    std::vector<fieldui::NotificationEntry> item;
};

// The document as written: the feed is borrowed, the write happens at once.
struct FeedWrittenRecord {
    std::string character;
    const fieldui::NotificationFeed* feed = nullptr;
};

std::expected<void, XmlReadError> read_feed_entry(XmlValueReader& element, fieldui::NotificationEntry& entry) {
    return element.record(FEED_ENTRY_FIELDS, [&](std::size_t index, XmlValueReader& in) -> std::expected<void, XmlReadError> {
        switch (index) {
            case 0: return store_xml_value(in.text(), entry.name);
            case 1: return store_xml_value(in.u32(), entry.quantity);
            default: {
                // An element marked nil is stepped over and leaves keyword_server empty, the same
                // result as leaving the element out.
                if (in.is_nil()) return in.skip();
                // The number goes through a local because the target is an optional, which is set
                // only once the read has succeeded.
                std::uint8_t server = 0;
                if (auto ok = store_xml_value(in.u8(), server); !ok) return ok;
                entry.keyword_server = server;
                return {};
            }
        }
    });
}

std::expected<FeedSavedRecord, XmlReadError> parse_feed_document(std::string_view text) {
    FeedSavedRecord saved;
    auto ok = record_from_xml(text, FEED_SAVED_FIELDS, [&](std::size_t index, XmlValueReader& in) -> std::expected<void, XmlReadError> {
        switch (index) {
            case 0: return store_xml_value(in.u8(), saved.version);
            case 1: return store_xml_value(in.text(), saved.character);
            default:
                return in.list([&](XmlValueReader& element) -> std::expected<void, XmlReadError> {
                    fieldui::NotificationEntry entry;
                    // An entry is added only when its whole record was read; the first bad one
                    // ends the parse.
                    if (auto read = read_feed_entry(element, entry); !read) return read;
                    saved.item.push_back(std::move(entry));
                    return {};
                });
        }
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return saved;
}

void write_record_fields(RecordXmlWriter& out, const FeedWrittenRecord& doc) {
    out.unsigned_number("version", FEED_FILE_VERSION);
    out.text("character", doc.character);
    for (const auto& entry : doc.feed->entries) {
        out.begin_record("item");
        out.text("name", entry.name);
        out.unsigned_number("quantity", entry.quantity);
        // An empty optional is written as no element at all, which the Optional row in the entry
        // table allows on reading. A value of 0 is still written, since the test is for presence.
        if (entry.keyword_server) out.unsigned_number("keyword_server", *entry.keyword_server);
        out.end_record();
    }
}

std::expected<void, CharacterFileError> write_feed_file(CharacterFileStore& store, const fieldui::NotificationFeed& feed,
                                                        const fs::path& temp) {
    auto text = record_to_xml("notifications", FeedWrittenRecord{.character = data::to_hex_string(feed.identity), .feed = &feed});
    if (!text) return std::unexpected(character_data_error(text.error()));
    // Must come before the folder is created: once Notifications exists, the move sees nothing to
    // do and the older files would stay behind in LootLogs.
    if (auto moved = migrate_loot_logs(store); !moved) return moved;
    std::error_code ec;
    fs::create_directories(store.folder, ec);
    if (ec) return std::unexpected(character_io_error(ec.message()));
    auto written = replace_file(temp, character_file_path(store.folder, feed.identity, store.root), *text,
                                ReplaceMode::Overwrite);
    if (!written) return std::unexpected(character_io_error(written.error().error.message()));
    return {};
}

}  // namespace

// Renames a sibling LootLogs folder to Notifications, for example Data/LootLogs to
// Data/Notifications. It acts only while the new folder is missing and the older one exists, so
// repeating it after a successful move changes nothing. Having nothing to move is a success.
std::expected<void, CharacterFileError> migrate_loot_logs(const CharacterFileStore& store) {
    // A data root with a variant takes no part in the move.
    if (store.root.variant) return {};
    const fs::path parent = store.folder.parent_path();
    // Any other folder name, or a bare relative path without a parent, is left alone.
    if (parent.empty() || store.folder.filename() != "Notifications") return {};
    std::error_code ec;
    const bool have_folder = fs::exists(store.folder, ec);
    // A path that is simply missing does not set the error, so an error here means its existence
    // could not be determined; stopping avoids a rename based on a guess.
    if (ec) return std::unexpected(character_io_error(ec.message()));
    if (have_folder) return {};
    const fs::path older = parent / "LootLogs";
    const bool have_older = fs::exists(older, ec);
    if (ec) return std::unexpected(character_io_error(ec.message()));
    if (!have_older) return {};
    // The folder moves as a whole, so the files of all characters in it change place together, not
    // just the one being read or written.
    fs::rename(older, store.folder, ec);
    if (ec) return std::unexpected(character_io_error(ec.message()));
    return {};
}

std::expected<std::optional<fieldui::NotificationFeed>, CharacterFileError> read_notification_feed(
    CharacterFileStore& store, const fieldui::CharacterIdentity& identity, const data::Catalog& catalog) {
    reset_store_for_read(store, identity);
    // A failed move ends the read with an error; going on could report no file while the older one
    // still waits in LootLogs.
    if (auto moved = migrate_loot_logs(store); !moved) return std::unexpected(std::move(moved.error()));
    // One byte past the cap tells a file at the cap from a longer one.
    auto bytes = read_character_file_head(character_file_path(store.folder, identity, store.root),
                                          NOTIFICATION_FEED_MAX_BYTES + 1);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // No file is a normal answer, distinct from a file with no items, which goes on through the
    // checks.
    if (!*bytes) return std::optional<fieldui::NotificationFeed>{};
    auto feed = notification_feed_from_bytes(**bytes, identity, catalog);
    if (!feed) return std::unexpected(std::move(feed.error()));
    return std::optional<fieldui::NotificationFeed>(std::move(*feed));
}

std::expected<fieldui::NotificationFeed, CharacterFileError> notification_feed_from_bytes(
    std::string_view bytes, const fieldui::CharacterIdentity& identity, const data::Catalog& catalog) {
    if (auto checked = check_character_file_bytes(bytes, NOTIFICATION_FEED_MAX_BYTES, "notification feed too large");
        !checked)
        return std::unexpected(std::move(checked.error()));
    auto saved = parse_feed_document(bytes);
    if (!saved) return std::unexpected(character_data_error(saved.error().message));
    // Both must match: the version guards the layout, the character guards against a file that
    // belongs to someone else.
    if (saved->version != FEED_FILE_VERSION || saved->character != data::to_hex_string(identity))
        return std::unexpected(character_data_error("notification feed identity or format"));
    // The items are moved out here, so saved->item must not be read afterwards.
    auto feed = fieldui::validate_notification_feed(identity, std::move(saved->item));
    if (!feed) return std::unexpected(character_data_error("invalid notification feed entries"));
    // Runs after validation, so only accepted entries meet the catalog, and its result replaces
    // the list as read.
    feed->entries = fieldui::collect_feed_entries(catalog, feed->entries);
    return std::move(*feed);
}

std::expected<void, CharacterFileError> write_notification_feed(CharacterFileStore& store,
                                                                const fieldui::NotificationFeed& feed) {
    // Without an identity there is no file to name; the call succeeds and leaves the store
    // unchanged.
    if (!feed.has_identity) return {};
    fs::path temp = character_file_path(store.folder, feed.identity, store.root);
    // Built here and not in write_feed_file, so the failure branch below knows which file to
    // remove.
    temp.replace_extension(".tmp");
    // The failure may come before the temporary file exists, as when the text cannot be made; the
    // removal then fails too, and its result is ignored so that the first error is the one
    // returned.
    if (auto written = write_feed_file(store, feed, temp); !written) {
        ::unlink(temp.c_str());  // a file only: whatever else stands there is not ours
        note_character_file_failed(store);
        return written;
    }
    note_character_file_written(store, feed.identity, feed.revision);
    return {};
}

}  // namespace ostwend::client
