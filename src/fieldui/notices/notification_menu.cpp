/*
 * Draws the notification menu from the field UI's log and passes catalogue receipts on to the
 * receipt routing. Drawing lays the whole log out again on each call, then shows the ten rows that
 * the cursor's page covers. Text goes to the layers as it is met, while the icon and frame cells
 * are collected in two batches and presented at the end. The icon index that the layout needs is
 * cached in the field UI and tied to the catalogue it was built from.
 */
#include "fieldui/notices/notification_menu.hpp"

#include "data/tables/native_text.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/notices/item_receipts.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "fieldui/state/field_ui.hpp"

#include <fmt/format.h>

#include <array>

namespace ostwend::fieldui {

namespace {

constexpr TextColour ROW_TEXT{0x80, 0x80, 0x80};
constexpr TextColour WORD_ROW_TEXT{0x80, 0x50, 0x30};
constexpr TextColour LETTER{128, 128, 128};
constexpr TextColour WORD_LETTER{48, 80, 128};
// Indexed by an entry's keyword server, 0 to 4.
constexpr std::array<std::string_view, 5> SERVER_LETTERS{"Δ", "Θ", "Λ", "Σ", "Ω"};

}  // namespace

const ItemIconIndex& notification_icons(FieldUi& ui) {
    static const ItemIconIndex no_icons;
    if (ui.catalog == nullptr) return no_icons;
    // The index holds views of the catalogue's names, so another catalogue pointer forces a
    // rebuild. A reference returned earlier may then dangle, so callers should fetch it afresh
    // rather than keep it.
    if (!ui.item_icons || ui.item_icons_catalog != ui.catalog) {
        ui.item_icons = std::make_shared<const ItemIconIndex>(build_item_icon_index(*ui.catalog));
        ui.item_icons_catalog = ui.catalog;
    }
    return *ui.item_icons;
}

void draw_notification_menu(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, const ItemIconIndex& icons) {
    if (!ui.notification_menu_open) return;
    const auto [x, y, pitch] = ui.notification_menu_origin;
    CellBatch frame = new_cell_batch(0, 0, 64);
    frame.alpha = 128;
    use_standard_grid(frame);
    frame.pen_x = cell_units(x);
    frame.pen_y = cell_units(y);
    draw_window_stream(frame, 1, 0, std::array<std::uint8_t, 5>{2, 6, 13, 3, 255});
    draw_window_stream(frame, 3, 12, std::array<std::uint8_t, 5>{8, 1, 13, 9, 255});
    draw_window_stream(frame, 2, 0, std::array<std::uint8_t, 5>{4, 7, 13, 5, 255});
    // The pen returns to the window's origin so that the title does not depend on where the window
    // streams left it.
    frame.pen_x = cell_units(x);
    frame.pen_y = cell_units(y);
    draw_block_text(frame, "NOTIFICATION");

    CellBatch icon_batch = new_cell_batch(14, 0, 40);
    icon_batch.alpha = 128;
    icon_batch.cell_width = cell_units(14);
    icon_batch.cell_height = cell_units(16);
    icon_batch.grid = CellGrid{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 0, .columns = 16};

    const NotificationLog& log = ui.notification_feed;
    // There is no early return: an empty log gives no rows and one page, so the loop and the page
    // counter draw nothing, but the frame is still presented below.
    if (log.entries.empty()) {
        draw_text_block(skins, layers, 128, cell_units(x + 14), cell_units(y + 16), "No recent items.", ROW_TEXT);
    }
    const std::vector<NotificationRow> rows = layout_notification_log(log, icons);
    // The cursor counts pages, not rows: cursor 2 starts at row 20. A cursor past the last page
    // draws no rows.
    const std::size_t first = NOTIFICATION_ROWS_PER_PAGE * ui.notification_cursor;
    for (std::size_t i = 0; i < NOTIFICATION_ROWS_PER_PAGE && first + i < rows.size(); ++i) {
        const NotificationRow& row = rows[first + i];
        const std::int32_t row_y = y + 16 + static_cast<std::int32_t>(i) * pitch;
        draw_text_block(skins, layers, 128, cell_units(x + 28), cell_units(row_y), row.text,
                        row.is_keyword ? WORD_ROW_TEXT : ROW_TEXT);
        // Both no icon and the value 255 leave the icon place empty.
        if (row.icon && *row.icon != 255) {
            icon_batch.pen_x = cell_units(x + 12);
            icon_batch.pen_y = cell_units(row_y);
            push_cell(icon_batch, *row.icon, cell_payload(), 0);
        }
        // The letter stands at the same x as an icon would. The bound keeps a server value above 4
        // from reading past the letters.
        if (row.keyword_server && *row.keyword_server < SERVER_LETTERS.size()) {
            draw_text_block(skins, layers, 128, cell_units(x + 12), cell_units(row_y),
                            data::encode_native_text(SERVER_LETTERS[*row.keyword_server]),
                            row.is_keyword ? WORD_LETTER : LETTER);
        }
    }
    // Uses the rows laid out above; notification_page_count would lay the log out a second time.
    const std::size_t pages = notification_pages_of(rows.size());
    if (pages > 1) {
        draw_text_block(skins, layers, 128, cell_units(x), cell_units(y - 32),
                        fmt::format("Page {}/{}", ui.notification_cursor + 1, pages), ROW_TEXT);
    }
    present_batch_ref(skins, icon_batch.items, layers);
    present_batch_ref(skins, frame.items, layers);
}

void notify_catalog_receipt(FieldUi& ui, const data::Catalog& catalog, std::uint16_t item_id, std::uint8_t category,
                            std::uint32_t count) {
    if (count == 0) return;
    const auto name = receipt_name(catalog, {.id = item_id, .category = category});
    if (!name) return;
    FieldNotice notice;
    notice.kind = NoticeKind::ItemObtained;
    notice.first = *name;
    // The routing logs one receipt of the item, whatever the count.
    route_item_receipt(ui, notice, ReceiptKind::Other, category == 14);
}

}  // namespace ostwend::fieldui
