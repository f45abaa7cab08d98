/*
 * Decides which entries a menu page offers, what they are called and which help or notice text
 * goes with them, then draws the help line and the notice line. Child ids from the menu data
 * become entry kinds, and menu_entries adjusts those by page, party role, field and dungeon. The
 * help text looks up the entry under the cursor in that same list, so both follow one order. The
 * notice line picks one text by priority, and drawing it is also what advances the timed notice
 * queue.
 */
#include "fieldui/menu/menu_labels.hpp"

#include "data/core/invariant.hpp"
#include "data/tables/native_text.hpp"
#include "desktop/layers.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/text_canvas.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <array>

namespace ostwend::fieldui {

namespace {

// Indexed by entry kind, so the order must match the ENTRY_ constants: Social is 1 and Log Out is
// 24.
constexpr std::array<std::string_view, 25> ENTRY_LABELS{
    "PERSONAL",      "Social",        "Skills", "Items",  "Key Items",  "Discard Item",  "Status",
    "Equipment",     "Shortcut",      "Area Info", "Card", "Member Address", "Party",   "Invite",
    "Party Request", "Loot Settings", "Remove", "Disband", "Leave",     "Send Card",     "Edit Card",
    "Card Requests", "Online",        "Offline", "Log Out"};

struct ChildKind {
    std::uint16_t child;
    std::uint8_t kind;
};
// Searched from the front, so the ids need not be sorted. Kinds 1, 14, 15, 18 and 21 have no child
// id here; the functions below add them themselves.
constexpr std::array<ChildKind, 19> CHILD_KINDS{{{4, 2},   {5, 3},   {6, 4},   {7, 5},   {8, 8},
                                                 {9, 10},  {10, 11}, {11, 6},  {12, 12}, {14, 24},
                                                 {63, 7},  {68, 13}, {69, 16}, {70, 17}, {87, 9},
                                                 {92, 19}, {93, 20}, {94, 22}, {95, 23}}};

constexpr std::uint16_t CHILD_SEND_CARD = 92;
constexpr std::uint16_t CHILD_EDIT_CARD = 93;
constexpr std::uint8_t ENTRY_CARD_REQUESTS = 21;

// A kind without a text gives none, and the help line is then hidden.
std::optional<std::string_view> entry_help(const FieldUi& ui, std::uint8_t kind) {
    switch (kind) {
        case 1: return "Manage your Card, Member Addresses and party.";
        case 2: return "Select a skill currently available.";
        case 3: return "Select an item you are carrying.";
        case 4: return "Select a key item you are carrying.";
        case 5: return "Discard an item you are carrying.";
        case 6: return "View your character's status.";
        case 7: return "Change your character's equipment.";
        case 8: return "Set shortcut commands.";
        case 9: return "View Area Information";
        case 10: return "Give your Card to another player or edit it.";
        case 11: return "View or edit your Member Addresses.";
        case 12: return "Invite online Member Addresses or manage your party.";
        case 24: return ui.in_field == 1 ? "Return to Town." : "Return to the Lathrim top page.";
        default: return std::nullopt;
    }
}

std::optional<std::string_view> card_page_help(std::uint8_t kind) {
    switch (kind) {
        case 19: return "Give your Card to another player.";
        case 20: return "Edit your Card.";
        case ENTRY_CARD_REQUESTS: return "Review pending Card requests.";
        default: return std::nullopt;
    }
}

std::optional<std::uint8_t> entry_under_cursor(const FieldUi& ui) {
    const std::uint16_t page = ui.windows.menu_page;
    const std::vector<std::uint8_t> entries = menu_entries(ui, page);
    // A page without a stored cursor uses row 0. The entries are rebuilt on each call and can
    // shrink when the role or the requests change, so the cursor is checked against them before
    // use.
    const std::uint64_t cursor = page < ui.menu_cursors.size() ? ui.menu_cursors[page] : 0;
    if (cursor >= entries.size()) return std::nullopt;
    return entries[cursor];
}


}  // namespace

std::string_view personal_menu_label(std::uint8_t kind) {
    if (kind >= ENTRY_LABELS.size()) data::invariant_failure("validated Lathrim personal menu entry kind");
    return ENTRY_LABELS[kind];
}

std::string_view menu_entry_label(const FieldUi& ui, std::uint8_t kind) {
    if (kind == ENTRY_LOG_OUT) return ui.in_field == 1 ? "Gate Out" : "Log Out";
    if (kind == ENTRY_MEMBER_ADDRESS) return "Member Addresses";
    return personal_menu_label(kind);
}

std::vector<std::string> menu_entry_labels(const FieldUi& ui, std::vector<std::uint8_t> kinds) {
    std::vector<std::string> labels;
    labels.reserve(kinds.size());
    for (const std::uint8_t kind : kinds) labels.emplace_back(menu_entry_label(ui, kind));
    return labels;
}

std::uint8_t child_entry_kind(std::uint16_t child_id) {
    const auto it = std::ranges::find(CHILD_KINDS, child_id, &ChildKind::child);
    if (it == CHILD_KINDS.end()) data::invariant_failure("validated Lathrim child ID");
    return it->kind;
}

std::vector<std::uint8_t> root_menu_entries(std::span<const RootMenuRecord> root, bool in_field) {
    std::vector<std::uint8_t> kinds;
    // One more than the records, leaving room for the Area Info entry that menu_entries may
    // insert.
    kinds.reserve(root.size() + 1);
    for (const RootMenuRecord& r : root) {
        std::uint8_t kind = child_entry_kind(r.child_id);
        if (kind == ENTRY_MEMBER_ADDRESS || kind == ENTRY_PARTY) continue;
        // Card stands in for the whole social group, whose Card, Member Address and Party entries
        // menu_entries lists on the Social page. Child ids 4, 9, 10, 14 thus give kinds 2, 1, 24.
        if (kind == ENTRY_CARD) kind = ENTRY_SOCIAL;
        if (kind == ENTRY_AREA_INFO && !in_field) continue;
        kinds.push_back(kind);
    }
    return kinds;
}

bool in_closed_dungeon(const FieldUi& ui) {
    return ui.in_dungeon == 1 && ui.dungeon_kind != 8 && ui.dungeon_kind != 9;
}

std::vector<std::uint8_t> menu_entries(const FieldUi& ui, std::uint16_t page) {
    std::vector<std::uint8_t> kinds;
    switch (page) {
        case MENU_CARD:
            kinds = {child_entry_kind(CHILD_SEND_CARD), child_entry_kind(CHILD_EDIT_CARD), ENTRY_CARD_REQUESTS};
            break;
        case MENU_MEMBER_ADDRESS: break;
        case MENU_PARTY:
            // A player without a party role matches neither test and gets an empty page.
            if (ui.social.role == PARTY_ROLE_LEADER) kinds = {ENTRY_REMOVE, ENTRY_DISBAND, ENTRY_LOOT_SETTINGS};
            if (ui.social.role == PARTY_ROLE_MEMBER) kinds = {ENTRY_LEAVE, ENTRY_LOOT_SETTINGS};
            break;
        case MENU_SOCIAL:
            kinds = {ENTRY_CARD, ENTRY_MEMBER_ADDRESS};
            if (ui.social.role != PARTY_ROLE_NONE) kinds.push_back(ENTRY_PARTY);
            if (!ui.social.party_requests.empty()) kinds.push_back(ENTRY_PARTY_REQUEST);
            break;
        default: {
            const bool in_field = ui.in_field == 1;
            kinds = root_menu_entries(ui.root_menu, in_field);
            if (in_field && std::ranges::find(kinds, ENTRY_AREA_INFO) == kinds.end()) {
                // Area Info goes just before Log Out, so kinds 2, 1, 24 become 2, 1, 9, 24.
                // Without a Log Out entry the search returns the end and it is appended.
                kinds.insert(std::ranges::find(kinds, ENTRY_LOG_OUT), ENTRY_AREA_INFO);
            }
            break;
        }
    }
    // Done last, because the insertion above uses Log Out as its anchor.
    if (in_closed_dungeon(ui)) std::erase(kinds, ENTRY_LOG_OUT);
    return kinds;
}

std::vector<std::string> menu_help_text(const FieldUi& ui) {
    const std::uint16_t page = ui.windows.menu_page;
    switch (ui.windows.social_list.kind) {
        case SocialListKind::None: {
            std::optional<std::string_view> text;
            // With a list page open the root and Social pages give no entry help.
            if ((page == MENU_ROOT || page == MENU_SOCIAL) && ui.personal_page == 255) {
                if (const auto kind = entry_under_cursor(ui)) text = entry_help(ui, *kind);
            } else if (page == MENU_CARD) {
                if (const auto kind = entry_under_cursor(ui)) text = card_page_help(*kind);
            }
            if (!text) return {};
            return {std::string(*text)};
        }
        case SocialListKind::SendCard: return {"Select a player to give your Card to."};
        case SocialListKind::CardRequests: return {"Select a Card request to review."};
        case SocialListKind::EditCard: return {"Describe yourself", "Press #YCONFIRM#W to save this description."};
        default: return {};
    }
}

void draw_menu_help_line(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    desktop::MessageWindow& window = ui.list_message;
    const std::vector<std::string> text = menu_help_text(ui);
    if (text.empty()) {
        window.close_request = desktop::CLOSE_IDLE;
        window.text_state = desktop::WINDOW_HIDDEN;
        return;
    }
    window.rows = text.size() == 2 ? 2 : 3;
    // At CLOSE_NEXT_STEP the fade states, kind and delay are left alone, so a window already being
    // kept up is not faded in again. In any other state it is set up from the start.
    if (window.close_request != desktop::CLOSE_NEXT_STEP) {
        window.text_state = desktop::WINDOW_FADING_IN;
        window.frame_state = desktop::WINDOW_FADING_IN;
        window.close_request = desktop::CLOSE_IDLE;
        window.kind = desktop::WINDOW_KIND_PANEL;
        window.delay = 10;
        window.x = cell_units(39);
        window.y = cell_units(328);
    }
    desktop::MessageLines lines;
    for (std::size_t i = 0; i < text.size() && i < lines.size(); ++i) lines[i] = message_bytes(text[i]);
    desktop::set_message_text(window, 256, lines, skins.name_substitution);
    // Renewed on every frame that has a text, after the test above has read the old value.
    window.close_request = desktop::CLOSE_REQUESTED;
    window.x = cell_units(39);
    window.y = cell_units(328);
    draw_list_message(ui, skins, layers);
}

std::optional<NoticeLineText> notice_line_text(const FieldUi& ui) {
    // The order is the priority. Only a text from the timed queue sets from_queue, so a queued
    // notice loses no time while ui.notice_line covers it.
    if (ui.notice_line) return NoticeLineText{ui.notice_line->text, false};
    if (!ui.notices.timed_notices.empty()) return NoticeLineText{ui.notices.timed_notices.front().text, true};
    if (!ui.social.unseen_party_requests.empty()) return NoticeLineText{"You have a party invite.", false};
    if (!ui.social.unseen_card_requests.empty()) return NoticeLineText{"You have a Card request.", false};
    return std::nullopt;
}

std::uint8_t notice_pulse_alpha(std::uint32_t frame) {
    const std::uint32_t m = frame % 30;
    const std::uint32_t t = m < 15 ? m : 30 - m;
    // t climbs from 0 to 15 and falls back, and 4370/65536 is just over 1/15. Frame 5 gives 32 +
    // 32 = 64 and frame 15 gives 32 + 96 = 128; with 4369 the division would round the peak down
    // to 127.
    return static_cast<std::uint8_t>(32 + ((96 * t) * 4370) / 65536);
}

void count_down_notice_queue(FieldUi& ui) {
    std::deque<TimedNotice>& queue = ui.notices.timed_notices;
    if (queue.empty()) return;
    // The empty test above keeps size() - 1 from wrapping. The cap of 3 keeps the limit at 90 or
    // more.
    const std::size_t waiting = std::min<std::size_t>(queue.size() - 1, 3);
    const std::uint16_t limit = static_cast<std::uint16_t>(180 - 30 * waiting);
    // The limit is applied on every count, so a notice arriving later shortens the one on screen:
    // 170 frames left with two others waiting are cut to 120 and stored as 119.
    const std::uint16_t frames = std::min(queue.front().frames, limit);
    if (frames <= 1) {
        queue.pop_front();
        return;
    }
    queue.front().frames = static_cast<std::uint16_t>(frames - 1);
}

void draw_pending_requests_notice(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    // Returning here also pauses the timed queue, since it is counted down only at the end of a
    // drawn frame.
    if (ui.personal_page != 255) return;
    const std::optional<NoticeLineText> line = notice_line_text(ui);
    if (!line) return;
    const std::uint8_t alpha = notice_pulse_alpha(ui.frame_counter);
    // Taken before anything is added, so the scale class set at the end covers both the panel
    // cells and the text.
    const desktop::LayerMark mark = desktop::layer_marks(layers);

    CellBatch batch = new_cell_batch(0, 0, 2);
    use_standard_grid(batch);
    batch.pen_x = cell_units(16);
    batch.pen_y = cell_units(16);
    batch.base_colour = {0, 128, 128};
    batch.alpha = alpha;
    push_cell(batch, 30, cell_payload(), 1);
    push_cell(batch, 31, cell_payload(), 1);
    for (CellItem& item : batch.items) item.alpha = alpha;
    present_batch_ref(skins, batch.items, layers);

    desktop::KanjiText layout = desktop::new_kanji_text(128);
    layout.sprite_limit = 96;
    layout.x = cell_units(44);
    layout.y = cell_units(16);
    layout.colour = {0, 128, 128, alpha};
    const std::string encoded = data::encode_native_text(line->text);
    desktop::push_text(layers, skins.small_font, layout, 242, text_scissor(),
                       std::vector<std::uint8_t>(encoded.begin(), encoded.end()), skins.name_substitution);
    desktop::set_scale_class_since(layers, mark, draw::ScaleClass{2});
    // Counted after drawing, so a notice on its last frame is still shown before it leaves the
    // queue.
    if (line->from_queue) count_down_notice_queue(ui);
}

}  // namespace ostwend::fieldui
