/*
 * Swaps a loaded notification log into the field UI and works out which server its keyword entries
 * belong to. The identities are compared first, then the log is moved in, and the tagging runs on
 * the installed log when both word tables are present. Tagging looks each word up server by
 * server, through the id lists of the area word table and the text of the word rows.
 */
#include "fieldui/notices/notification_install.hpp"

#include "data/tables/area_words.hpp"
#include "data/tables/offline_tables.hpp"
#include "fieldui/menu/keywords.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace ostwend::fieldui {

namespace {

constexpr std::string_view INSTALL_KEYWORD_SUFFIX = " keyword";
constexpr std::uint8_t INSTALL_WORD_PARTS = 3;

bool install_word_has_text(std::span<const data::WordRow> words, std::uint8_t part, std::uint32_t id,
                           std::string_view text) {
    return std::ranges::any_of(words, [&](const data::WordRow& row) {
        // The same id may occur in several slots, so slot and id must both match. The text is
        // compared byte for byte, with no trimming or case folding.
        return row.slot == part && row.id == id &&
               std::string_view(reinterpret_cast<const char*>(row.text.data()), row.text.size()) == text;
    });
}

bool install_server_has_word(const AreaWordTable& table, std::span<const data::WordRow> words, std::uint8_t server,
                             std::string_view text) {
    for (std::uint8_t part = 0; part < INSTALL_WORD_PARTS; ++part) {
        for (const std::uint32_t id : table.lists[server][part]) {
            if (install_word_has_text(words, part, id, text)) return true;
        }
    }
    return false;
}

}  // namespace

void resolve_keyword_notices(NotificationLog& log, const AreaWordTable& table, std::span<const data::WordRow> words) {
    bool tagged = false;
    for (NotificationEntry& entry : log.entries) {
        const std::string_view name = entry.name;
        if (entry.keyword_server || !name.ends_with(INSTALL_KEYWORD_SUFFIX)) continue;
        const std::string_view word = name.substr(0, name.size() - INSTALL_KEYWORD_SUFFIX.size());
        std::optional<std::uint8_t> found;
        bool several = false;
        // The scan stops at the second server that holds the word. With servers 1 and 3 both
        // holding it, 3 finds `found` already set, `several` turns true and the entry keeps no
        // tag.
        for (std::uint8_t server = 0; server < KEYWORD_SERVERS && !several; ++server) {
            if (!install_server_has_word(table, words, server, word)) continue;
            several = found.has_value();
            found = server;
        }
        if (!found || several) continue;
        entry.keyword_server = found;
        tagged = true;
    }
    if (tagged) ++log.revision;
}

void install_notification_log(FieldUi& ui, NotificationLog loaded) {
    const NotificationLog& held = ui.notification_feed;
    // Two logs without an identity match whatever their identity fields hold.
    const bool matches = held.has_identity == loaded.has_identity && (!held.has_identity || held.identity == loaded.identity);
    if (matches) {
        ui.notification_feed = std::move(loaded);
        if (ui.area_word_table && ui.offline_tables) {
            resolve_keyword_notices(ui.notification_feed, *ui.area_word_table, ui.offline_tables->words);
        }
    }
    ui.notification_menu_open = false;
    ui.notification_cursor = 0;
}

}  // namespace ostwend::fieldui
