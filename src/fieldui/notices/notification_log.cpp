/*
 * Keeps the notification log newest first and lays it out as page rows. Both push functions go
 * through push_front_entry, so the length limit and the revision count are kept in one place. For
 * display, each entry is formatted, wrapped into lines and padded to a new page where needed, then
 * added as rows. Page counts come from those rows, not from the number of entries, because one
 * entry can take several rows.
 */
#include "fieldui/notices/notification_log.hpp"

#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/lists/list_operations.hpp"

#include "data/archive/lathrim_catalog.hpp"

#include <fmt/format.h>

#include <array>

namespace ostwend::fieldui {

namespace {


void push_front_entry(NotificationLog& log, NotificationEntry entry) {
    log.entries.insert(log.entries.begin(), std::move(entry));
    // The insert may make 201 entries; the resize then drops the last one, which is the oldest.
    if (log.entries.size() > NOTIFICATION_LOG_ENTRIES) log.entries.resize(NOTIFICATION_LOG_ENTRIES);
    ++log.revision;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The suffix is itself 8 bytes long, so the size test excludes nothing more, and a name that is
// just " keyword" counts as a keyword.
bool is_keyword_name(std::string_view name) { return name.size() > 7 && name.ends_with(" keyword"); }

}  // namespace

std::optional<std::uint8_t> item_category_icon(bool is_item, std::uint8_t category, std::uint16_t entry_id) {
    if (category > 14) return std::nullopt;
    // Item 26 of category 14 gets icon 17, while item 42, or equipment with the same numbers, gets
    // the category's usual icon.
    if (is_item && category == 14 && entry_id >= 26 && entry_id <= 41) return 17;
    return category_icon(category);
}

ItemIconIndex build_item_icon_index(const data::Catalog& catalog) {
    ItemIconIndex index;
    index.by_name.reserve(catalog.items.size() + catalog.equipment.size());
    for (const auto& item : catalog.items) {
        // try_emplace keeps the first entry for a name, so a later duplicate changes nothing, even
        // when the first one has no icon.
        index.by_name.try_emplace(item.english_name, item_category_icon(true, item.category_id, item.entry_id));
    }
    for (const auto& equipment : catalog.equipment) {
        index.by_name.try_emplace(equipment.english_name,
                                  item_category_icon(false, equipment.category_id, equipment.entry_id));
    }
    return index;
}

void push_notice(NotificationLog& log, std::string name, std::uint32_t quantity) {
    if (quantity == 0) return;
    push_front_entry(log, {.name = std::move(name), .quantity = quantity, .keyword_server = std::nullopt});
}

void push_keyword_notice(NotificationLog& log, std::string_view word, std::uint8_t server) {
    push_front_entry(log, {.name = fmt::format("{} keyword", word), .quantity = 1, .keyword_server = server});
}

void remove_keyword_notices(NotificationLog& log) {
    const auto removed = std::erase_if(log.entries, [](const NotificationEntry& e) { return e.name.ends_with(" keyword"); });
    if (removed != 0) ++log.revision;
}

std::vector<std::string> wrap_notification_text(std::string_view text) {
    std::vector<std::string> pieces;
    while (text.size() > NOTIFICATION_ROW_BYTES) {
        // Only the first 24 bytes are searched, so a space at index 24 is not found here; if the
        // hard cut is taken, the trimming below removes it.
        const std::size_t space = text.substr(0, NOTIFICATION_ROW_BYTES).rfind(' ');
        std::string_view rest;
        // Breaking at a space at index 0 would give an empty piece, so such text is cut by length
        // instead.
        if (space != std::string_view::npos && space != 0) {
            pieces.emplace_back(text.substr(0, space));
            rest = text.substr(space + 1);
        } else {
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until
            // it stands on a character's first byte. Index 24 exists because the text is longer
            // than 24 bytes.
            std::size_t cut = NOTIFICATION_ROW_BYTES;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            // A cut of 0 would take nothing from the text and the loop would not end.
            if (cut == 0) cut = NOTIFICATION_ROW_BYTES;  // no character start to go back to
            pieces.emplace_back(text.substr(0, cut));
            rest = text.substr(cut);
        }
        while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
        text = rest;
    }
    // Runs for empty text too, so the result has at least one piece.
    pieces.emplace_back(text);
    return pieces;
}

std::vector<NotificationRow> layout_notification_log(const NotificationLog& log, const ItemIconIndex& icons) {
    std::vector<NotificationRow> rows;
    for (const NotificationEntry& entry : log.entries) {
        const bool keyword = is_keyword_name(entry.name);
        std::optional<std::uint8_t> icon;
        // The lookup uses the bare name, since "3 x Name" would not be in the index.
        if (const auto found = icons.by_name.find(entry.name); found != icons.by_name.end()) icon = found->second;
        const std::string text =
            entry.quantity == 1 ? entry.name : fmt::format("{} x {}", entry.quantity, entry.name);
        std::vector<std::string> lines = wrap_notification_text(text);
        const std::size_t used = rows.size() % NOTIFICATION_ROWS_PER_PAGE;
        // An entry longer than a page starts where it is rather than after a blank page.
        if (used != 0 && used + lines.size() > NOTIFICATION_ROWS_PER_PAGE) {
            // With 18 rows and an entry of 3 lines, `used` is 8 and 8 + 3 passes 10, so blank rows
            // fill up to 18 + 10 - 8 = 20.
            pad_notification_rows(rows, rows.size() + NOTIFICATION_ROWS_PER_PAGE - used);
        }
        push_entry_rows(rows, std::move(lines), keyword, icon, entry.keyword_server);
    }
    return rows;
}

std::size_t notification_pages_of(std::size_t rows) {
    // Rounds up: 10 rows make 1 page and 11 make 2.
    return rows == 0 ? 1 : (rows + NOTIFICATION_ROWS_PER_PAGE - 1) / NOTIFICATION_ROWS_PER_PAGE;
}

std::size_t notification_page_count(const NotificationLog& log, const ItemIconIndex& icons) {
    return notification_pages_of(layout_notification_log(log, icons).size());
}

}  // namespace ostwend::fieldui
