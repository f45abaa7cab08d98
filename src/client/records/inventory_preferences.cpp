/*
 * Reads and writes one character's item marks and sort modes as a small XML record. Reading goes
 * from capped bytes through the XML record and its checks to preferences built against the
 * catalog. Writing builds the whole text first and then replaces the file by way of a temporary
 * one. Both directions keep the shared store up to date, so that save_due knows what is on disk
 * and whether a pause is running.
 */
#include "client/records/inventory_preferences.hpp"

#include "client/settings/file_replace.hpp"
#include "client/settings/record_xml.hpp"
#include "data/core/hex_text.hpp"
#include "fieldui/items/inventory_marks.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

namespace ostwend::client {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t PREFERENCES_FILE_VERSION = 1;
constexpr std::size_t PREFERENCES_SORT_TABS = 4;

// The position in this table is the index handed to the callback in parse_preferences_document, so
// reordering the rows means reordering its cases. A record without any sort element still fails
// later, at the count of four.
constexpr XmlField PREFERENCES_SAVED_FIELDS[] = {{"version", XmlPresence::Required},
                                                 {"character", XmlPresence::Required},
                                                 {"sort", XmlPresence::Defaulted},
                                                 {"item", XmlPresence::Defaulted}};
constexpr XmlField PREFERENCES_ENTRY_FIELDS[] = {
    {"category", XmlPresence::Required}, {"entry", XmlPresence::Required}, {"kind", XmlPresence::Required}};

// An item as it stands in the file, before any check; kind is the mark's value plus one.
struct PreferencesSavedEntry {
    std::uint8_t category = 0;
    std::uint16_t entry = 0;
    std::uint8_t kind = 0;
};

struct PreferencesSavedRecord {
    std::uint8_t version = 0;
    std::string character;
    std::vector<std::uint8_t> sort;
    std::vector<PreferencesSavedEntry> item;
};

// Borrows the preferences, which must outlive the call that turns this record into text.
struct PreferencesWrittenRecord {
    std::string character;
    const fieldui::InventoryPreferences* prefs = nullptr;
};

std::expected<PreferencesSavedRecord, XmlReadError> parse_preferences_document(std::string_view text) {
    PreferencesSavedRecord saved;
    auto ok = record_from_xml(text, PREFERENCES_SAVED_FIELDS, [&](std::size_t index, XmlValueReader& in) -> std::expected<void, XmlReadError> {
        switch (index) {
            case 0: return store_xml_value(in.u8(), saved.version);
            case 1: return store_xml_value(in.text(), saved.character);
            case 2:
                // Repeated sort elements arrive in file order, and that order is the tab number:
                // the first belongs to tab 0.
                return in.list([&](XmlValueReader& element) -> std::expected<void, XmlReadError> {
                    std::uint8_t value = 0;
                    if (auto read = store_xml_value(element.u8(), value); !read) return read;
                    saved.sort.push_back(value);
                    return {};
                });
            default:
                return in.list([&](XmlValueReader& element) -> std::expected<void, XmlReadError> {
                    PreferencesSavedEntry entry;
                    auto read = element.record(PREFERENCES_ENTRY_FIELDS, [&](std::size_t field, XmlValueReader& v) {
                        switch (field) {
                            case 0: return store_xml_value(v.u8(), entry.category);
                            case 1: return store_xml_value(v.u16(), entry.entry);
                            default: return store_xml_value(v.u8(), entry.kind);
                        }
                    });
                    // A failed item ends the parse with its error, so a half-filled entry is not
                    // added.
                    if (!read) return read;
                    saved.item.push_back(entry);
                    return {};
                });
        }
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return saved;
}

// The names written here must match the two field tables above, and the value ranges their
// readers, or the file will not load again.
void write_record_fields(RecordXmlWriter& out, const PreferencesWrittenRecord& doc) {
    out.unsigned_number("version", PREFERENCES_FILE_VERSION);
    out.text("character", doc.character);
    for (const auto mode : doc.prefs->sort_modes) out.unsigned_number("sort", static_cast<std::uint8_t>(mode));
    // The map's order is the file's: by category, then entry.
    for (const auto& [key, mark] : doc.prefs->marks) {
        out.begin_record("item");
        out.unsigned_number("category", key.first);
        out.unsigned_number("entry", key.second);
        // Stored from 1 upwards: a mark of value 0 is written as 1 and a mark of value 1 as 2, the
        // two kinds the reader accepts.
        out.unsigned_number("kind", static_cast<std::uint8_t>(mark) + 1u);
        out.end_record();
    }
}

std::expected<void, CharacterFileError> write_preferences_file(CharacterFileStore& store,
                                                               const fieldui::InventoryPreferences& prefs) {
    // The text is made before the disk is touched, so a record that cannot be written leaves the
    // folder and the existing file as they were.
    auto text = record_to_xml("inventory-preferences",
                              PreferencesWrittenRecord{.character = data::to_hex_string(prefs.identity), .prefs = &prefs});
    if (!text) return std::unexpected(character_data_error(text.error()));
    std::error_code ec;
    // A folder that already exists is no error here.
    fs::create_directories(store.folder, ec);
    if (ec) return std::unexpected(character_io_error(ec.message()));
    const fs::path target = character_file_path(store.folder, prefs.identity, store.root);
    // Named by the process, so a leftover of a failed write never meets another client's temporary file.
    fs::path temp = target;
    // Only the extension is replaced, so the temporary file stands beside its target; in process
    // 4242 it ends in .4242.tmp.
    temp.replace_extension(fmt::format(".{}.tmp", ::getpid()));
    auto written = replace_file(temp, target, *text, ReplaceMode::Overwrite);
    if (!written) return std::unexpected(character_io_error(written.error().error.message()));
    return {};
}

}  // namespace

std::expected<std::optional<fieldui::InventoryPreferences>, CharacterFileError> read_inventory_preferences(
    CharacterFileStore& store, const fieldui::CharacterIdentity& identity, const data::Catalog& catalog) {
    // Coming first, this holds even when the read fails: a file that was refused is not due for
    // overwriting until the preferences leave revision 0.
    reset_store_for_read(store, identity);
    // One byte past the cap tells a file at the cap from a longer one.
    auto bytes = read_character_file_head(character_file_path(store.folder, identity, store.root),
                                          INVENTORY_PREFERENCES_MAX_BYTES + 1);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The outer result is the read's success, the inner one whether a file was there.
    if (!*bytes) return std::optional<fieldui::InventoryPreferences>{};
    auto prefs = inventory_preferences_from_bytes(**bytes, identity, catalog);
    if (!prefs) return std::unexpected(std::move(prefs.error()));
    return std::optional<fieldui::InventoryPreferences>(std::move(*prefs));
}

std::expected<fieldui::InventoryPreferences, CharacterFileError> inventory_preferences_from_bytes(
    std::string_view bytes, const fieldui::CharacterIdentity& identity, const data::Catalog& catalog) {
    if (auto checked = check_character_file_bytes(bytes, INVENTORY_PREFERENCES_MAX_BYTES, "inventory preferences too large");
        !checked)
        return std::unexpected(std::move(checked.error()));
    auto saved = parse_preferences_document(bytes);
    if (!saved) return std::unexpected(character_data_error(saved.error().message));
    // The character is stored inside the file as well as used for its path, so a file copied from
    // another character is refused. The comparison is of text, so the hex digits must be spelled
    // exactly as to_hex_string writes them.
    if (saved->version != PREFERENCES_FILE_VERSION || saved->character != data::to_hex_string(identity))
        return std::unexpected(character_data_error("inventory preferences identity or format"));
    // The packing loop below indexes exactly four values, so both a shorter and a longer list must
    // stop here.
    if (saved->sort.size() != PREFERENCES_SORT_TABS)
        return std::unexpected(character_data_error("invalid inventory sort tabs"));
    std::vector<std::uint32_t> packed;
    packed.reserve(saved->item.size());
    for (const auto& entry : saved->item) {
        // Checked before the subtraction below, which would turn a kind of 0 into -1.
        if (entry.kind != 1 && entry.kind != 2) return std::unexpected(character_data_error("invalid item mark"));
        packed.push_back(fieldui::pack_item_mark(static_cast<fieldui::ItemMark>(entry.kind - 1), entry.category, entry.entry));
    }
    std::uint32_t sort_modes = 0;
    // Each tab takes one byte, tab 0 the lowest: sort values 1, 0, 2, 3 become 0x03020001.
    // Widening to 32 bits first keeps the shift by 24 unsigned.
    for (std::size_t tab = 0; tab < PREFERENCES_SORT_TABS; ++tab) sort_modes |= std::uint32_t{saved->sort[tab]} << (8 * tab);
    // Until here the sort values have only been read as bytes and the item numbers only by width;
    // the builder gets them together with the catalog, and whatever it refuses ends in one
    // message.
    auto prefs = fieldui::build_inventory_preferences(catalog, identity, sort_modes, packed);
    if (!prefs) return std::unexpected(character_data_error("invalid inventory preferences entries"));
    return std::move(*prefs);
}

std::expected<void, CharacterFileError> write_inventory_preferences(CharacterFileStore& store,
                                                                    const fieldui::InventoryPreferences& prefs) {
    // Counts as success but leaves the store alone, so nothing is recorded as saved.
    if (!prefs.valid) return {};
    if (auto written = write_preferences_file(store, prefs); !written) {
        note_character_file_failed(store);
        return written;
    }
    // Recorded only after the file was replaced; noting it earlier would make save_due skip a
    // revision that is not on disk.
    note_character_file_written(store, prefs.identity, prefs.revision);
    return {};
}

}  // namespace ostwend::client
