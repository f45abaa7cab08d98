/*
 * Works out what the personal menu window shows and then draws it. personal_menu_view reads the
 * field UI without changing it and fills the view from the open social list or, with none open,
 * from the current page's entries. draw_personal_menu_window draws texts from that view and
 * collects box and cursor cells in batches presented near the end. Row numbers in the view count
 * from the start of the list, so drawing subtracts the first shown row to get a screen position.
 * The card editor bypasses the view.
 */
#include "fieldui/menu/menu_window.hpp"

#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/menu/menu_labels.hpp"
#include "fieldui/social/card_view.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/state/field_ui.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr TextColour ROW_WHITE{128, 128, 128};
constexpr TextColour ROW_GREY{72, 72, 72};
constexpr std::string_view STAR = "#Y\xE2\x98\x85#W";

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters pass through unchanged.
std::string capitals(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string_view page_title(std::uint16_t page) {
    switch (page) {
        case MENU_CARD: return "Card";
        case MENU_MEMBER_ADDRESS: return "Member Address";
        case MENU_PARTY: return "Party";
        case MENU_SOCIAL: return "Social";
        default: return "PERSONAL";
    }
}

std::string_view list_title(const SocialList& list) {
    switch (list.kind) {
        case SocialListKind::MemberAddresses:
        case SocialListKind::MemberActions: return "Member Addresses";
        case SocialListKind::SendCard:
        case SocialListKind::CardRequests: return "Card";
        case SocialListKind::Confirm:
            // This flag is tested before the request kind, so a confirmation begun from the member
            // actions keeps their title whatever it requests.
            if (list.from_member_actions) return "Member Addresses";
            return list.request.kind == 11 || list.request.kind == 12 ? "Card" : "Party";
        default: return "Party";
    }
}

bool entry_grey(const FieldUi& ui, std::uint16_t page, std::uint8_t kind) {
    if (page == MENU_ROOT && kind == ENTRY_LOG_OUT && ui.social.role == PARTY_ROLE_MEMBER && ui.in_field == 1) {
        return true;
    }
    if (page != MENU_ROOT && page != MENU_SOCIAL) return false;
    if (kind == ENTRY_ITEMS || kind == ENTRY_EQUIPMENT) {
        // An unset area instance value leaves the row white; in a field with a player present, a
        // known 0 greys it.
        return ui.in_field == 1 && ui.player && ui.area_instance_value && *ui.area_instance_value == 0;
    }
    if (kind == ENTRY_PARTY || kind == ENTRY_PARTY_REQUEST) return ui.social.busy;
    return false;
}

// The lone placeholder row widens the box: fill and edge cells grow, the right-hand cells move right.
void widen(CellBatch& batch, std::initializer_list<std::uint8_t> grown, std::initializer_list<std::uint8_t> moved) {
    const NativeFloat seven = cell_units(7);
    for (CellItem& item : batch.items) {
        if (item.payload.is_text) continue;
        if (std::ranges::find(grown, item.cell_index) != grown.end()) {
            item.cell_width = data::native_plus(item.cell_width, seven);
        }
        if (std::ranges::find(moved, item.cell_index) != moved.end()) item.pen_x = data::native_plus(item.pen_x, seven);
    }
}

}  // namespace

MenuWindowView personal_menu_view(const FieldUi& ui) {
    MenuWindowView view;
    const SocialList& list = ui.windows.social_list;
    const std::uint16_t page = ui.windows.menu_page;
    std::uint64_t cursor = 0;
    if (list.is_open()) {
        view.rows = social_list_rows(ui);
        view.grey.assign(view.rows.size(), false);
        if (list.kind == SocialListKind::MemberActions && view.grey.size() > 1) {
            // Row 1 is the action that depends on the member. The size check above keeps this
            // write inside grey when the list is shorter.
            view.grey[1] = !can_remove_address(ui, list.member);
        }
        cursor = ui.social_cursor;
        view.title = capitals(list_title(list));
    } else {
        const std::vector<std::uint8_t> entries = menu_entries(ui, page);
        view.rows = menu_entry_labels(ui, entries);
        for (const std::uint8_t kind : entries) view.grey.push_back(entry_grey(ui, page, kind));
        cursor = ui.menu_cursors[page];
        view.title = capitals(page_title(page));
    }
    // The stored cursor may lie past the rows: with 3 rows, a cursor of 5 becomes 2. The empty
    // case is split off because size() - 1 would wrap to a huge unsigned value.
    view.cursor = view.rows.empty() ? 0 : std::min<std::uint64_t>(cursor, view.rows.size() - 1);
    view.shown = view.rows.size();
    if (list.kind == SocialListKind::MemberAddresses) {
        // Integer division drops the remainder, giving the start of the cursor's page. The clamped
        // cursor keeps first within the rows, so the subtraction below can't wrap.
        view.first = view.cursor / ADDRESS_PAGE_ROWS * ADDRESS_PAGE_ROWS;
        view.shown = std::min<std::uint64_t>(ADDRESS_PAGE_ROWS, view.rows.size() - view.first);
        const std::vector<const MemberAddress*> order = addresses_in_display_order(ui);
        // Bounded by the addresses as well as the shown rows, so a row without an address behind
        // it is never looked up.
        for (std::uint64_t r = view.first; r < view.first + view.shown && r < order.size(); ++r) {
            if (order[r]->favourite == 1) view.marked.push_back(r);
        }
        const std::size_t count = ui.member_addresses.size();
        if (count > ADDRESS_PAGE_ROWS) {
            // Pages count from 1 and the total rounds up: one address more than a full page gives
            // 2.
            view.page_indicator = fmt::format("{} / {}", view.cursor / ADDRESS_PAGE_ROWS + 1,
                                              (count + ADDRESS_PAGE_ROWS - 1) / ADDRESS_PAGE_ROWS);
        }
    }
    if (list.kind == SocialListKind::LootSettings && ui.social.role != PARTY_ROLE_NONE && ui.social.loot_rule < 3) {
        // The rule number doubles as the row number, so rules 0 to 2 mark the first three rows.
        view.marked.push_back(ui.social.loot_rule);
        view.mark_x = 165;
    }
    view.width = !list.is_open() && page == MENU_ROOT ? ui.root_window_width : 9;
    // Matched on the exact label text, so rewording the label where it is made would turn the
    // widening off.
    view.wide = view.rows.size() == 1 && view.rows[0] == "No players available";
    return view;
}

void draw_personal_menu_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers,
                               std::uint32_t window_alpha, std::uint8_t text_alpha) {
    const SocialList& list = ui.windows.social_list;
    if (list.kind == SocialListKind::EditCard) {
        draw_card_editor(ui, skins, layers, window_alpha, text_alpha);
        return;
    }
    const MenuWindowView view = personal_menu_view(ui);

    CellBatch box = new_cell_batch(0, 0, 64);
    box.pen_x = cell_units(39);
    box.pen_y = cell_units(96);
    box.alpha = window_alpha;
    draw_box(box, static_cast<std::int32_t>(view.width), static_cast<std::uint32_t>(view.shown), view.title);

    for (std::uint64_t r = 0; r < view.shown; ++r) {
        const std::uint64_t row = view.first + r;
        // Rows stand 20 units apart from y 112, so the third shown row is at 152 whatever its
        // number in the list.
        const std::int32_t y = 112 + 20 * static_cast<std::int32_t>(r);
        draw_text_block(skins, layers, text_alpha, cell_units(53), cell_units(y), view.rows[row],
                        view.grey[row] ? ROW_GREY : ROW_WHITE);
    }
    for (const std::uint64_t row : view.marked) {
        // Has to come before the subtraction: the numbers are unsigned, and a row before first
        // would wrap.
        if (row < view.first || row >= view.first + view.shown) continue;
        const std::int32_t y = 112 + 20 * static_cast<std::int32_t>(row - view.first);
        draw_small_text(skins, layers, text_alpha, cell_units(static_cast<std::int32_t>(view.mark_x)), cell_units(y),
                        STAR);
    }
    if (!view.page_indicator.empty()) {
        const std::int32_t y = 112 + 20 * static_cast<std::int32_t>(view.shown) + 8;
        draw_text_block(skins, layers, text_alpha, cell_units(53), cell_units(y), view.page_indicator, ROW_WHITE);
    }

    CellBatch hand = new_cell_batch(0, 0, 16);
    const std::int32_t cursor_row = static_cast<std::int32_t>(view.cursor - view.first);
    // The height uses the row within the shown part, while the row number passed on is the one in
    // the whole list.
    draw_cursor(ui.social_cursor_trail, hand, cell_units(39), cell_units(112 + 20 * cursor_row), view.width,
                static_cast<std::int32_t>(view.cursor), static_cast<std::int32_t>(window_alpha), 3, 2, 0x808080);
    // Widening edits cells already in the batches, so it has to follow draw_box and draw_cursor
    // and precede the presenting below.
    if (view.wide) {
        widen(box, {1, 6, 7}, {3, 9, 5});
        widen(hand, {1}, {2});
    }

    // A second box of one row, with its text 14 units right of and 16 below the box's pen, as in
    // the main box.
    if (list.kind == SocialListKind::Confirm) {
        CellBatch info = new_cell_batch(0, 0, 128);
        info.pen_x = cell_units(39);
        info.pen_y = cell_units(208);
        info.alpha = window_alpha;
        draw_box(info, 29, 1, "INFO");
        draw_text_block(skins, layers, text_alpha, cell_units(53), cell_units(224), list.message, ROW_WHITE);
        present_batch_ref(skins, info.items, layers);
    }
    present_batch_ref(skins, hand.items, layers);
    present_batch_ref(skins, box.items, layers);
    draw_card_panel(ui, skins, layers, window_alpha, text_alpha);
}

}  // namespace ostwend::fieldui
