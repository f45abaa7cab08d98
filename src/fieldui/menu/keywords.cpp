/*
 * Tells which area words the player knows and announces newly learned ones. Three sources are
 * joined: the word table's sorted lists say which words belong to a server, the bitmap says which
 * are known, and the offline tables' rows give the text. Queries on the UI state find nothing
 * while a source they need is absent. Announcing takes one queue entry a call and turns it into a
 * chat line, a log entry and either a notice or the keyword window.
 */
#include "fieldui/menu/keywords.hpp"

#include "data/core/invariant.hpp"
#include "data/tables/native_text.hpp"
#include "data/tables/offline_tables.hpp"
#include "desktop/message.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/notices/notification_install.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "fieldui/state/field_ui.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::fieldui {

namespace {
constexpr std::array<std::string_view, KEYWORD_SERVERS> SERVER_LABELS{"Δ", "Θ", "Λ", "Σ", "Ω"};
}

std::string_view keyword_server_label(std::uint8_t server) {
    if (server >= SERVER_LABELS.size()) data::invariant_failure("validated Lathrim keyword server");
    return SERVER_LABELS[server];
}

bool keyword_bit_set(const KnownKeywords& bits, std::uint8_t server, std::uint32_t word) {
    // The limit 480 is 60 bytes of 8 bits; a larger word id would read into the next server's
    // bytes.
    if (server >= KEYWORD_SERVERS || word >= KEYWORD_ID_LIMIT) return false;
    // Lowest bit first: word 13 of server 2 is bit 5 of byte 2 * 60 + 1 = 121.
    const std::size_t byte = server * KEYWORD_BYTES_PER_SERVER + word / 8;
    return (bits[byte] >> (word % 8) & 1u) != 0;
}

void install_area_word_table(FieldUi& ui, std::shared_ptr<const AreaWordTable> table) {
    ui.area_word_table = std::move(table);
    // Tagging needs both the lists and the word rows, so a null table or absent offline tables
    // leaves the feed as it is.
    if (ui.area_word_table && ui.offline_tables)
        resolve_keyword_notices(ui.notification_feed, *ui.area_word_table, ui.offline_tables->words);
}

bool in_area_word_lists(const AreaWordTable& table, std::uint8_t server, std::uint32_t word) {
    if (server >= KEYWORD_SERVERS) return false;
    // Only the first three of the six lists count; binary_search relies on each being ascending.
    for (std::size_t part = 0; part < 3; ++part) {
        if (std::ranges::binary_search(table.lists[server][part], word)) return true;
    }
    return false;
}

bool is_word_known(const FieldUi& ui, std::uint8_t server, std::uint8_t part, std::uint32_t word) {
    if (server >= KEYWORD_SERVERS || part > 2) data::invariant_failure("validated Lathrim keyword server and part");
    if (!ui.area_word_table || !ui.known_keywords) return false;
    return std::ranges::binary_search(ui.area_word_table->lists[server][part], word) &&
           keyword_bit_set(*ui.known_keywords, server, word);
}

std::optional<std::string> area_word_text(const FieldUi& ui, std::uint8_t part, std::uint32_t word) {
    if (!ui.offline_tables) return std::nullopt;
    for (const data::WordRow& row : ui.offline_tables->words) {
        if (row.slot == part && row.id == word) return std::string(row.text.begin(), row.text.end());
    }
    return std::nullopt;
}

std::vector<std::uint32_t> collect_known_area_words(const FieldUi& ui, std::uint32_t first, std::uint32_t last,
                                                    std::uint8_t part) {
    std::vector<std::uint32_t> known;
    if (!ui.offline_tables) return known;
    // Walking the index upwards keeps the result ascending, and the break lists a word known on
    // several servers once.
    for (std::uint32_t index = first; index < last; ++index) {
        if (!area_word_text(ui, part, index)) continue;
        for (std::uint8_t server = 0; server < KEYWORD_SERVERS; ++server) {
            if (is_word_known(ui, server, part, index)) {
                known.push_back(index);
                break;
            }
        }
    }
    return known;
}

std::vector<std::uint32_t> collect_known_area_words(std::span<const data::WordRow> rows, std::uint8_t part,
                                                    std::uint8_t table, const KnownKeywords& known) {
    if (table >= KEYWORD_SERVERS) data::invariant_failure("validated Lathrim keyword server table");
    std::vector<std::uint32_t> ids;
    for (const data::WordRow& row : rows) {
        if (row.slot == part && row.id < KEYWORD_ID_LIMIT && keyword_bit_set(known, table, row.id)) ids.push_back(row.id);
    }
    // Rows may come in any order and repeat an id; unique drops only neighbouring duplicates, so
    // the sort must come first.
    std::ranges::sort(ids);
    const auto [first, last] = std::ranges::unique(ids);
    ids.erase(first, last);
    return ids;
}

void announce_next_keyword(FieldUi& ui) {
    if (!ui.offline_tables || !ui.area_word_table || ui.keyword_queue.empty()) return;
    const KeywordEntry entry = ui.keyword_queue.front();
    // Popped before the checks, so an entry that fails them is dropped and cannot hold up the
    // queue; with a table absent, the return above keeps it waiting.
    ui.keyword_queue.pop_front();
    if (entry.server >= KEYWORD_SERVERS) return;
    std::optional<std::string> text;
    // The first part whose list holds the word decides the text; if that part has no row for it,
    // later parts are not tried.
    for (std::uint8_t part = 0; part < 3 && !text; ++part) {
        if (std::ranges::binary_search(ui.area_word_table->lists[entry.server][part], std::uint32_t{entry.word})) {
            text = area_word_text(ui, part, entry.word);
            if (!text) return;
        }
    }
    if (!text) return;
    const std::string_view label = keyword_server_label(entry.server);
    post_system_notice(ui.chat_log, fmt::format("You learned the {} keyword.", *text));
    push_keyword_notice(ui.notification_feed, *text, entry.server);
    // The chat line and log entry go out either way; routing only chooses between a timed notice
    // and the keyword window with its countdown.
    if (notice_routing_from_bytes(ui.display_flags.routing).personal) {
        ui.notices.timed_notices.push_back({.text = fmt::format("{} {} keyword obtained.", label, *text)});
    } else {
        desktop::MessageLines lines;
        lines[0] = message_bytes("You have obtained the");
        const std::string second = data::encode_native_text(fmt::format("#B{} {}#W keyword!", label, *text));
        lines[1] = std::vector<std::uint8_t>(second.begin(), second.end());
        desktop::open_confirm_window(ui.keyword_window, lines, player_name_pair(ui));
        ui.keyword_countdown = 180;
    }
    push_ui_event(ui, SOUND_NOTICE);
}

}  // namespace ostwend::fieldui
