/*
 * Runs the shop and storage window as a state machine, from the button press that opens it to its
 * drawing. Each update either fades out towards a pending state or fades in and gives the pad
 * input to the current state's step. A confirmed deal leaves as a UI request, and the window then
 * waits for apply_shop_result; refusals found locally take that same path, so both end in the same
 * messages. The flag second_action picks the direction throughout: sell instead of buy, withdraw
 * instead of store. The steps share the rows and the cursor, and look the selected row up again
 * whenever they need it.
 */
#include "fieldui/commerce/shop_window.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_marks.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/stock_rows.hpp"
#include "fieldui/lists/menu_entries.hpp"
#include "fieldui/menu/equipment_page.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/menu/list_pages.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/menu/personal_page.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "protocol/admission/server_outcome.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace ostwend::fieldui {

namespace {

constexpr std::uint64_t SHOP_TEXT_COLOURS = 0x8080808080808080ull;
constexpr TextColour SHOP_TEXT{128, 128, 128};
constexpr TextColour SHOP_HEADING{48, 80, 128};
constexpr TextColour SHOP_WARNING{128, 40, 40};
// Used as a ceiling through std::min, so dimmed text still follows a fade: at alpha 128 it shows
// at 72, at alpha 40 it shows at 40.
constexpr std::int32_t SHOP_DIM_ALPHA = 72;
// The number of different items the bag holds. It also bounds the slots in the junk sale's mask,
// where each slot is one bit of a 64-bit value.
constexpr std::uint8_t SHOP_BAG_KINDS = 40;
// The most of one item that the bag or a storage may hold. Purchases, deposits and withdrawals are
// all measured against it.
constexpr std::uint8_t SHOP_ONE_ITEM_LIMIT = 99;

// Indexed by the numeric value of ShopKind, so the order here has to follow the enum.
constexpr std::array<std::string_view, 4> SHOP_NAMES{"Weapon Shop", "Item Shop", "Magic Shop", STORAGE_SHOP_NAME};
constexpr std::array<std::string_view, 4> SHOP_TABS{"Items", "Magic Scrolls", "Treasures", "Equipment"};
constexpr std::array<std::string_view, 3> SHOP_BUY_TITLES{"Equipment", "Items", "Magic Scrolls"};

// Talk texts by kind, then text number 0..2 (3 reads 2 at the shops).
constexpr std::array<std::array<std::string_view, 3>, 3> SHOP_TALK{{
    {"Welcome!\nThis is the Weapon Shop.", "You can use special skills by\nequipping weapons and armor.",
     "When you buy equipment pay\nattention to the skills, as well\nas the parameters."},
    {"Be Prepared!\nWe've got many types of medicine\nfor your health needs!",
     "It's common sense to take along\nplenty of healing medicine.",
     "If you have SP recovery medicine,\nyou'll never have to worry about\noverusing your skills!"},
    {"Welcome!\nCan I interest you in some\nmagic scrolls?", "Scrolls are one-time use only,\nbut it won't waste SP!",
     "It's also good to buy element\nskills you don't have."},
}};
constexpr std::string_view STORAGE_GREETING =
    "Welcome to Keepsake Storage. You can store\nyour items here.";
constexpr std::string_view STORAGE_TALK_ACCOUNT =
    "Share up to 30 different items across\nall characters on your account.";
constexpr std::string_view STORAGE_TALK_OWN = "Up to 99 different items can be\nstored.";
constexpr std::string_view STORAGE_TALK_2 = "Stored Items are protected from penalties.";
constexpr std::string_view STORAGE_TALK_3 = "You can also withdraw items here.";

bool shop_is_storage(const ShopWindow& w) { return w.kind == ShopKind::Storage; }

// Sets both cursor trails back to having no last row, so that no row number from the previous list
// or menu carries over into the next one.
void shop_reset_widgets(ShopWindow& w) {
    w.list_trail.last_row = CURSOR_NO_ROW;
    w.quantity_trail.last_row = CURSOR_NO_ROW;
    w.scroll_slots.fill(0);
}

// Only records where to go. The state stays as it is, so the old screen keeps being drawn while it
// fades, and shop_enter_pending makes the switch once alpha has reached 0.
void shop_go(ShopWindow& w, ShopState next, std::uint8_t sub = 0) {
    w.pending_state = static_cast<std::uint8_t>(next);
    w.pending_sub_counter = sub;
}

// Text and frame are hidden separately, so both must be gone before the window may be destroyed.
bool shop_message_closed(const desktop::MessageWindow& m) {
    return m.text_state == desktop::WINDOW_HIDDEN && m.frame_state == desktop::WINDOW_HIDDEN;
}

// Runs one frame of message input and returns true once the message reports that it is done. The
// sounds it collected are queued in either case.
bool shop_run_message(FieldUi& ui, desktop::MessageWindow& window, const FrameInput& in) {
    std::vector<desktop::UiSound> sounds;
    const std::uint32_t done = desktop::message_window_input(window, in.pressed, in.repeat, PAD_CIRCLE, sounds);
    for (const desktop::UiSound& sound : sounds) push_ui_event(ui, sound.number);
    return done != 0;
}

// Lines beyond the capacity of MessageLines are dropped, and unused lines keep their default
// value.
desktop::MessageLines shop_lines(const std::vector<std::string>& texts) {
    desktop::MessageLines lines;
    for (std::size_t i = 0; i < texts.size() && i < lines.size(); ++i) lines[i] = message_bytes(texts[i]);
    return lines;
}

// Categories 0 to 9 are looked up as equipment and 10 to 13 as items. The result -1 means that no
// price is known, which differs from a real price of 0: the junk sale skips the first and accepts
// the second.
std::int32_t shop_catalog_price(const data::Catalog& catalog, std::uint8_t category, std::uint16_t id) {
    if (category <= 9) {
        const data::Equipment* e = data::catalog_equipment(catalog, category, id);
        return e ? e->price : -1;
    }
    if (category <= 13) {
        const data::Item* i = data::catalog_item(catalog, category, id);
        return i ? i->price : -1;
    }
    return -1;
}

bool shop_marked_favorite(const FieldUi& ui, const InventoryRow& row) {
    return preference_mark(ui.inventory_preferences, row.id, row.category) ==
           static_cast<std::uint8_t>(ItemMark::Favorite);
}

// Selling at a shop (storage never sells).
bool shop_selling(const ShopWindow& w) { return !shop_is_storage(w) && w.second_action; }
bool shop_buying(const ShopWindow& w) { return !shop_is_storage(w) && !w.second_action; }

// The highest quantity the player may choose. Buying is bounded by the room left in the bag,
// selling by the stack itself, and storage by the smaller of the stack and the room at the
// destination. With 95 in the bag a purchase allows 4; a stack of 20 going to a place that holds
// 90 allows 9.
std::uint8_t shop_quantity_limit(const FieldUi& ui, const ShopWindow& w, const InventoryRow& row) {
    const std::uint8_t held = bag_quantity(ui, row.category, row.id);
    // Tested before subtracting because the result is an unsigned byte: a held count above 99
    // would otherwise wrap to a large room.
    const std::uint8_t room = held >= SHOP_ONE_ITEM_LIMIT ? 0 : static_cast<std::uint8_t>(SHOP_ONE_ITEM_LIMIT - held);
    if (shop_buying(w)) return room;
    const std::uint8_t own = row.quantity.value_or(0);
    if (!shop_is_storage(w)) return own;
    const std::uint8_t k = carried_quantity(ui, w);
    const std::uint8_t free = k >= SHOP_ONE_ITEM_LIMIT ? 0 : static_cast<std::uint8_t>(SHOP_ONE_ITEM_LIMIT - k);
    return std::min(free, own);
}

// Without a catalogue the rows stay as they were.
void shop_rebuild(FieldUi& ui, ShopWindow& w) {
    if (ui.catalog == nullptr) return;
    rebuild_item_rows(w, ui.inventory ? &*ui.inventory : nullptr, *ui.catalog);
}

// Runs when the fade-out has reached 0. The pending mark must be cleared here, or the next update
// would go on fading instead of taking input. The rows are rebuilt at this point because the menu
// may have changed the tab or the direction, and the old list is no longer visible.
void shop_enter_pending(FieldUi& ui, ShopWindow& w) {
    w.state = static_cast<ShopState>(w.pending_state);
    w.sub_counter = w.pending_sub_counter;
    w.pending_state = SHOP_NO_PENDING_STATE;
    shop_reset_widgets(w);
    if (w.state == ShopState::ItemList) shop_rebuild(ui, w);
}

// Up and Down over a menu of n entries with wrap-around; cue 17 on a move.
void shop_menu_move(FieldUi& ui, std::uint64_t& cursor, std::uint64_t n, std::uint32_t repeat) {
    const std::uint64_t before = cursor;
    // Adding n before subtracting keeps the unsigned cursor from going below zero: from row 0 of
    // 3, Up gives (0 + 3 - 1) % 3 = 2.
    if (repeat & PAD_UP) cursor = (cursor + n - 1) % n;
    else if (repeat & PAD_DOWN) cursor = (cursor + 1) % n;
    if (cursor != before) push_ui_event(ui, SOUND_CURSOR);
}

// Picks the transfer type from the kind of shop and, at the storage, from the chosen storage. The
// result is empty in one case only: account storage whose contents have not been installed,
// because the transfer must carry their stamp.
std::optional<InventoryTransfer> shop_build_transfer(const ShopWindow& w, const InventoryRow& row) {
    if (shop_is_storage(w)) {
        const std::uint8_t withdraw = w.second_action ? 1 : 0;
        if (w.account) {
            if (!w.account_storage) return std::nullopt;
            return AccountStorageTransfer{.inventory_key = w.inventory_key,
                                          .storage_stamp = w.account_storage->stamp,
                                          .item_id = row.id,
                                          .category = row.category,
                                          .slot = row.slot,
                                          .quantity = w.quantity,
                                          .withdraw = withdraw};
        }
        return StorageTransfer{.inventory_key = w.inventory_key,
                               .item_id = row.id,
                               .category = row.category,
                               .slot = row.slot,
                               .quantity = w.quantity,
                               .withdraw = withdraw};
    }
    // A sale names the bag slot it takes from. A purchase sends has_slot 0 and slot 0, so the
    // row's own slot number does not go out with it.
    return ShopTransfer{.inventory_key = w.inventory_key,
                        .item_id = row.id,
                        .category = row.category,
                        .shop_kind = static_cast<std::uint8_t>(w.kind),
                        .quantity = w.quantity,
                        .has_slot = static_cast<std::uint8_t>(w.second_action ? 1 : 0),
                        .slot = w.second_action ? row.slot : std::uint8_t{0}};
}

// Returns whether the request was accepted. On false nothing was sent, and the caller must refuse
// the action and not enter AwaitingResult.
bool shop_send(FieldUi& ui, const InventoryTransfer& transfer) {
    UiRequest request;
    request.kind = 32;
    request.action = transfer_item_use(transfer);
    request.transfer = transfer;
    return set_ui_request(ui, UiRequestSetter::Window, request);
}

// Sends a refusal found locally through the same path as a server result. The state has to be set
// first, because apply_shop_result drops a code when the window is not waiting. The value 0 does
// no harm to the money, which changes for SHOP_BOUGHT and SHOP_SOLD alone.
void shop_await(FieldUi& ui, std::uint16_t code) {
    ui.shop_window->state = ShopState::AwaitingResult;
    apply_shop_result(ui, 0, code, ui.catalog);
}

// One step for three menus: the storage choice, the main menu and the confirmation. The cursor
// moves before the buttons are read, so Down and Circle in one frame confirm the new row. If
// Circle and Cross arrive together, Circle wins.
void shop_step_menu(FieldUi& ui, ShopWindow& w, const FrameInput& in) {
    const std::uint64_t n = w.state == ShopState::MainMenu ? 3 : 2;
    shop_menu_move(ui, w.menu_cursor, n, in.repeat);
    const bool confirm = (in.pressed & PAD_CIRCLE) != 0;
    const bool cancel = !confirm && (in.pressed & PAD_CROSS) != 0;
    if (!confirm && !cancel) return;
    push_ui_event(ui, confirm ? SOUND_DECIDE : SOUND_BACK);
    ask_message_close(w.message);
    switch (w.state) {
        case ShopState::StorageChoice:
            if (cancel) {
                shop_go(w, ShopState::Closing);
            } else {
                // Row 0 is the account storage and row 1 the character's own. This flag decides
                // later which contents, limits and transfer type are used.
                w.account = w.menu_cursor == 0;
                w.menu_cursor = 0;
                shop_go(w, ShopState::MainMenu);
            }
            return;
        case ShopState::MainMenu:
            if (cancel) {
                // Puts the cursor back on the storage that was chosen, so the choice menu reopens
                // on the same row.
                w.menu_cursor = w.account ? 0 : 1;
                shop_go(w, shop_is_storage(w) ? ShopState::StorageChoice : ShopState::Closing);
            } else if (w.menu_cursor == 0) {
                // The greeting, text 0, was already shown when the window opened, so talking
                // starts at 1. The number goes through shop_go as well, because entering the state
                // overwrites sub_counter.
                shop_go(w, ShopState::Talk, 1);
                shop_reset_widgets(w);
                show_shop_talk(w, player_name_pair(ui), 1);
            } else if (shop_is_storage(w) && w.account && !w.account_storage) {
                push_ui_event(ui, SOUND_BACK);
                show_shop_lines(w, {"Loading account storage..."}, player_name_pair(ui));
            } else {
                // Row 1 is buy or store, row 2 is sell or withdraw. Tab, cursor and scroll start
                // at 0 because the list about to be built is a different one.
                w.second_action = w.menu_cursor == 2;
                w.tab = 0;
                w.cursor = 0;
                w.scroll = 0;
                shop_go(w, ShopState::ItemList);
            }
            return;
        default: break;  // ConfirmTransaction
    }
    // The row is looked up again through the cursor instead of being kept from the quantity step,
    // so a row that has gone leads back to the list.
    const InventoryRow* row = selected_shop_row(w);
    if (cancel || w.menu_cursor == 1 || row == nullptr) {
        shop_go(w, ShopState::ItemList);
        return;
    }
    // The list already refuses favorites, but the mark is read from the current preferences, so it
    // is tested once more before anything is sent.
    if (shop_selling(w) && shop_marked_favorite(ui, *row)) {
        push_ui_event(ui, SOUND_REFUSED);
        shop_go(w, ShopState::ItemList);
        return;
    }
    const std::optional<InventoryTransfer> transfer = shop_build_transfer(w, *row);
    if (!transfer || !shop_send(ui, *transfer)) {
        // No account storage yet, or another request holds the slot: nothing leaves.
        push_ui_event(ui, SOUND_REFUSED);
        shop_go(w, ShopState::ItemList);
        return;
    }
    // Set directly and not through shop_go. During a fade the state would still be
    // ConfirmTransaction, and a result arriving then would be dropped by apply_shop_result.
    w.state = ShopState::AwaitingResult;
    w.alpha = 0;
}

// Opens at quantity 1, or at 0 for a purchase when the bag already holds 99, which matches the
// limit of 0 used in the next step. The state changes without a fade, so the list stays on screen
// behind the box.
void shop_open_quantity(FieldUi& ui, ShopWindow& w, const InventoryRow& row) {
    push_ui_event(ui, SOUND_DECIDE);
    w.quantity = 1;
    if (shop_buying(w) && bag_quantity(ui, row.category, row.id) >= SHOP_ONE_ITEM_LIMIT) w.quantity = 0;
    w.quantity_trail.last_row = CURSOR_NO_ROW;
    w.state = ShopState::Quantity;
}

// Handles the tabs first, then the cursor, then the buttons. The row is fetched after the first
// two, so a button acts on the selection as it stands after this frame's movement. Buying skips
// the tabs, since each shop kind shows a single stock list.
void shop_step_list(FieldUi& ui, ShopWindow& w, const FrameInput& in, const data::Catalog& catalog) {
    if (w.second_action || shop_is_storage(w)) {
        const std::uint8_t before = w.tab;
        // Adding 3 modulo 4 is one step back without a negative value: tab 0 goes to 3, and tab 3
        // goes to 2.
        if (in.repeat & (PAD_LEFT | PAD_L1)) w.tab = static_cast<std::uint8_t>((w.tab + 3) % 4);
        else if (in.repeat & (PAD_RIGHT | PAD_R1)) w.tab = static_cast<std::uint8_t>((w.tab + 1) % 4);
        if (w.tab != before) {
            // The old cursor may lie beyond the end of the new tab's rows, so it goes to the top
            // before the list is rebuilt.
            w.cursor = 0;
            w.scroll = 0;
            shop_rebuild(ui, w);
            push_ui_event(ui, SOUND_CURSOR);
        }
    }
    // An empty list counts as one row, so the cursor step is not given a length of 0.
    const std::uint64_t n = std::max<std::uint64_t>(w.rows.size(), 1);
    if (step_list_cursor(w.cursor, w.scroll, w.pointer_highlight, n, in.repeat)) push_ui_event(ui, SOUND_CURSOR);
    const InventoryRow* row = selected_shop_row(w);
    if (in.pressed & PAD_CROSS) {
        push_ui_event(ui, SOUND_BACK);
        // The main menu reopens on the entry that led here: 2 for sell or withdraw, 1 for buy or
        // store.
        w.menu_cursor = w.second_action ? 2 : 1;
        shop_go(w, ShopState::MainMenu);
    } else if ((in.pressed & PAD_SQUARE) && shop_selling(w)) {
        std::optional<JunkSaleOffer> offer = build_junk_sale_offer(ui, catalog);
        // With nothing to sell, the state goes straight to ResultMessage. From there the normal
        // message flow returns to the list.
        if (!offer) {
            show_shop_lines(w, {"No junk items to sell."}, player_name_pair(ui));
            w.state = ShopState::ResultMessage;
            push_ui_event(ui, SOUND_REFUSED);
            return;
        }
        // Starts on row 1, which is No, so a second quick press of Circle does not sell
        // everything.
        w.menu_cursor = 1;
        show_shop_lines(w, {"Sell all junk items?", fmt::format("You will receive {} GP.", offer->total)},
                        player_name_pair(ui));
        // The offer is kept so that the confirmation can compare it with the bag as it is by then.
        w.junk_offer = offer;
        shop_go(w, ShopState::ConfirmJunkSale);
        shop_reset_widgets(w);
        push_ui_event(ui, SOUND_DECIDE);
    } else if ((in.pressed & PAD_TRIANGLE) && row && row->stats) {
        push_ui_event(ui, SOUND_DECIDE);
        shop_go(w, ShopState::StatusView);
        shop_reset_widgets(w);
        ui.windows.equipment_detail_cursor = {0, 0};
        ui.show_equipped = 0;
    } else if ((in.pressed & PAD_CIRCLE) && row) {
        if (shop_selling(w) && shop_marked_favorite(ui, *row)) {
            push_ui_event(ui, SOUND_REFUSED);
            return;
        }
        if (shop_is_storage(w)) {
            // The destination is checked before a quantity is asked for. If even one more cannot
            // go there, shop_await shows the reason at once and the quantity box does not open.
            if (const auto code = check_storage_transfer(ui, w)) {
                push_ui_event(ui, SOUND_DECIDE);
                shop_await(ui, *code);
                return;
            }
        }
        shop_open_quantity(ui, w, *row);
    }
}

// Adjusts the quantity, then on Circle tests everything that can be known locally before asking
// for confirmation. The first code found is the one shown, so the order of the tests decides which
// message the player gets.
void shop_step_quantity(FieldUi& ui, ShopWindow& w, const FrameInput& in, const data::Catalog& catalog) {
    const InventoryRow* row = selected_shop_row(w);
    if (row == nullptr) {
        w.state = ShopState::ItemList;
        return;
    }
    // Worked out anew each frame. If the limit shrinks while the box is open, the quantity is
    // pulled down with it even when no button is pressed.
    const std::int32_t limit = shop_quantity_limit(ui, w, *row);
    std::int32_t change = 0;
    if (in.repeat & PAD_UP) change = 1;
    else if (in.repeat & PAD_DOWN) change = -1;
    else if (in.repeat & PAD_LEFT) change = 10;
    else if (in.repeat & PAD_RIGHT) change = -10;
    const std::int32_t sum = w.quantity + change;
    // The sum is signed so that it may pass below zero before being corrected. With a limit of 30,
    // Left takes 25 to 35 and then to 30, and Right takes 5 to -5 and then to 1. A limit of 0
    // forces 0, the one case in which 0 can stand.
    const std::int32_t next = limit == 0 ? 0 : sum <= 0 ? 1 : std::min(sum, limit);
    if (next != w.quantity) push_ui_event(ui, SOUND_CURSOR);
    w.quantity = static_cast<std::uint8_t>(next);
    if (in.pressed & PAD_CROSS) {
        push_ui_event(ui, SOUND_BACK);
        w.state = ShopState::ItemList;
        return;
    }
    if (!(in.pressed & PAD_CIRCLE)) return;
    push_ui_event(ui, SOUND_DECIDE);
    // An unknown money value counts as 0, so any purchase with a price is refused until the
    // character's status has arrived.
    const std::uint64_t money = field_money(ui).value_or(0);
    std::optional<std::uint16_t> code;
    if (shop_buying(w)) {
        if (shop_price(w, catalog, w.quantity) > money) code = SHOP_NO_MONEY;
        else if (bag_quantity(ui, row->category, row->id) == 0 && ui.inventory &&
                 ui.inventory->bag_count >= SHOP_BAG_KINDS) {
            code = SHOP_BAG_FULL;
        }
    }
    // Quantity 0 means that the limit was 0. For a purchase with 99 in the bag the price is then 0
    // and the two tests above pass, so this line is what gives the message about 99.
    if (!code && !shop_is_storage(w) && w.quantity == 0) code = SHOP_OVER_99;
    // Repeated after the check in the list, since the inventory or the storage may have changed
    // while the box was open.
    if (!code && shop_is_storage(w)) code = check_storage_transfer(ui, w);
    if (code) {
        shop_await(ui, *code);
        return;
    }
    std::vector<std::string> lines;
    if (shop_is_storage(w)) {
        lines.push_back(fmt::format("#G{}#W: {} {}", row->name, w.quantity, w.second_action ? "Withdrawing" : "Storing"));
    } else {
        lines.push_back(fmt::format("{} x{}", row->name, w.quantity));
        lines.push_back(fmt::format("{} for {} GP.", w.second_action ? "Sell" : "Buy", shop_price(w, catalog, w.quantity)));
    }
    show_shop_lines(w, lines, player_name_pair(ui));
    // Starts on OK, unlike the junk sale, which starts on No.
    w.menu_cursor = 0;
    shop_go(w, ShopState::ConfirmTransaction);
}

// Confirms or drops the stored junk offer. Cancel, No and a request that was not accepted all end
// the same way: the offer is cleared and the list comes back.
void shop_step_junk(FieldUi& ui, ShopWindow& w, const FrameInput& in, const data::Catalog& catalog) {
    if (in.repeat & (PAD_UP | PAD_DOWN)) {
        // With two entries, Up and Down do the same thing, so flipping the lowest bit is enough
        // for both.
        w.menu_cursor ^= 1;
        push_ui_event(ui, SOUND_CURSOR);
    }
    const bool confirm = (in.pressed & PAD_CIRCLE) != 0;
    const bool cancel = !confirm && (in.pressed & PAD_CROSS) != 0;
    if (!confirm && !cancel) return;
    ask_message_close(w.message);
    push_ui_event(ui, confirm ? SOUND_DECIDE : SOUND_BACK);
    if (confirm && w.menu_cursor == 0) {
        // Taking the offer out of the window means it can be used once at most, whichever way the
        // rest of this branch goes.
        const std::optional<JunkSaleOffer> stored = std::exchange(w.junk_offer, std::nullopt);
        const std::optional<JunkSaleOffer> now = build_junk_sale_offer(ui, catalog);
        // The bag is scanned again, and both its stamp and the set of slots must match what the
        // player agreed to. Otherwise the mask could name slots that now hold other items. A
        // changed mark alone also shows up here, through the mask.
        if (!stored || !now || now->inventory_key != stored->inventory_key || now->slot_mask != stored->slot_mask) {
            shop_await(ui, SHOP_INVENTORY_CHANGED);
            return;
        }
        const JunkSaleTransfer sale{.inventory_key = stored->inventory_key,
                                    .slot_mask = stored->slot_mask,
                                    .shop_kind = static_cast<std::uint8_t>(w.kind)};
        if (shop_send(ui, sale)) {
            // As with a single deal, the switch is immediate so that the answer finds the window
            // waiting.
            w.state = ShopState::AwaitingResult;
            w.alpha = 0;
            return;
        }
        push_ui_event(ui, SOUND_REFUSED);
    }
    w.junk_offer.reset();
    shop_go(w, ShopState::ItemList);
}

// Runs only while no state is pending, so input is ignored during a fade-out. AwaitingResult and
// Closing take no input: the first ends when a result arrives, the second when the message has
// finished hiding.
void shop_step_input(FieldUi& ui, ShopWindow& w, const FrameInput& in, const data::Catalog& catalog) {
    switch (w.state) {
        case ShopState::StorageChoice:
        case ShopState::MainMenu:
        case ShopState::ConfirmTransaction: shop_step_menu(ui, w, in); return;
        case ShopState::Talk: {
            if (!shop_run_message(ui, w.message, in)) return;
            // The storage has talk texts up to number 3 and the other shops up to number 2. After
            // the last one, the main menu comes back with its cursor on Talk.
            const std::uint8_t last = shop_is_storage(w) ? 3 : 2;
            if (w.sub_counter < last) {
                ++w.sub_counter;
                show_shop_talk(w, player_name_pair(ui), w.sub_counter);
            } else {
                ask_message_close(w.message);
                w.menu_cursor = 0;
                shop_go(w, ShopState::MainMenu);
            }
            return;
        }
        case ShopState::ItemList: shop_step_list(ui, w, in, catalog); return;
        case ShopState::Quantity: shop_step_quantity(ui, w, in, catalog); return;
        case ShopState::ConfirmJunkSale: shop_step_junk(ui, w, in, catalog); return;
        case ShopState::ResultMessage:
            if (shop_run_message(ui, w.message, in)) {
                ask_message_close(w.message);
                w.state = ShopState::ResultPause;
                w.sub_counter = 0;
                w.alpha = 0;
            }
            return;
        case ShopState::ResultPause:
            // The update adds 24 to alpha before each step, so it is put back to 0 every frame. On
            // the eighth frame the list becomes pending, and since alpha is already 0 the next
            // update enters it without a visible fade-out.
            w.alpha = 0;
            if (++w.sub_counter >= 8) shop_go(w, ShopState::ItemList);
            return;
        case ShopState::StatusView:
            if (in.pressed & PAD_CROSS) {
                push_ui_event(ui, SOUND_BACK);
                // Cleared on leaving just as on entering, so the next status view starts from the
                // same setting.
                ui.show_equipped = 0;
                shop_go(w, ShopState::ItemList);
            } else {
                move_equipment_cursor(ui, catalog, in.repeat);
            }
            return;
        case ShopState::AwaitingResult:
        case ShopState::Closing: return;
    }
}

}  // namespace

// A value cast from elsewhere may lie outside the enum, so it is tested before it is used as an
// index.
std::string_view shop_name(ShopKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    if (k >= SHOP_NAMES.size()) data::invariant_failure("shop kind must be 0 to 3");
    return SHOP_NAMES[k];
}

// Kinds 0 to 2 read the table, with n held at 2. The storage has its own texts, where any number
// from 3 up gives the last one. The account flag matters for storage text 1 alone, the one that
// states the limit.
std::string_view shop_talk_text(ShopKind kind, std::uint8_t n, bool account) {
    const auto k = static_cast<std::size_t>(kind);
    if (k < SHOP_TALK.size()) return SHOP_TALK[k][std::min<std::size_t>(n, 2)];
    if (kind != ShopKind::Storage) data::invariant_failure("shop kind must be 0 to 3");
    switch (n) {
        case 0: return STORAGE_GREETING;
        case 1: return account ? STORAGE_TALK_ACCOUNT : STORAGE_TALK_OWN;
        case 2: return STORAGE_TALK_2;
        default: return STORAGE_TALK_3;
    }
}

// The message for a result code. An empty result means that there is nothing to tell, and the
// caller goes straight back to the list. Codes not named here get a general failure line, so an
// unexpected value from the server still ends the wait.
std::optional<std::vector<std::string>> shop_outcome_lines(std::uint16_t code, bool account, bool storing_at_storage,
                                                           std::string_view item_name) {
    switch (code) {
        case SHOP_DONE:
        case SHOP_BOUGHT:
        case SHOP_SOLD:
        case SHOP_NO_OUTCOME: return std::nullopt;
        case SHOP_NO_STORAGE_ROOM:
            if (account) return std::vector<std::string>{"Account storage holds 30 different types", "of items."};
            return std::vector<std::string>{"You can only deposit 99 different types", "of items."};
        case SHOP_NO_MONEY: return std::vector<std::string>{"Not enough money."};
        case SHOP_OVER_99:
            // The limit belongs to the destination: the storage when storing, the player when
            // buying or withdrawing.
            return std::vector<std::string>{storing_at_storage ? "Storage cannot hold" : "You can not carry",
                                            fmt::format("more than 99 of {}.", item_name)};
        case SHOP_BAG_FULL: return std::vector<std::string>{"Inventory is full. (40/40)"};
        case SHOP_INVENTORY_CHANGED: return std::vector<std::string>{"Your inventory changed. Please try again."};
        default: return std::vector<std::string>{"The transaction could not be completed."};
    }
}

// Empty means that the status has not arrived. Callers choose what that stands for: purchases
// treat it as 0, while the junk offer leaves its cap at the full limit.
std::optional<std::uint64_t> field_money(const FieldUi& ui) {
    if (!ui.character_status) return std::nullopt;
    return ui.character_status->money;
}

// Looks through both bag lists and returns the quantity of the first matching row that has one.
// Worn pieces are passed over, so equipped gear does not count against the 99. It does not add up
// several rows of the same item.
std::uint8_t bag_quantity(const FieldUi& ui, std::uint8_t category, std::uint16_t id) {
    if (!ui.inventory) return 0;
    for (const auto* list : {&ui.inventory->equipment_rows, &ui.inventory->item_rows}) {
        for (const InventoryRow& row : *list) {
            if (row.kind == InventoryRowKind::Worn || row.category != category || row.id != id) continue;
            if (row.quantity) return *row.quantity;
        }
    }
    return 0;
}

// Null for an empty list or a cursor past its end. The pointer leads into window.rows, so it must
// not be used after the rows have been rebuilt.
const InventoryRow* selected_shop_row(const ShopWindow& window) {
    return window.cursor < window.rows.size() ? &window.rows[window.cursor] : nullptr;
}

// Opens the shop at hand when Circle is pressed and nothing else has the player's attention. The
// inventory must have arrived, because the window takes its stamp. Returns true only when the
// window was opened, and a refusal changes nothing.
bool try_open_shop(FieldUi& ui, const FrameInput& input) {
    if (ui.shop_window || ui.personal_page != 255 || ui.menu_mode != 0 || ui.confirm_dialog != -1 ||
        ui.windows.item_use_pending || ui.dialog != -1) {
        return false;
    }
    if (!(input.pressed & PAD_CIRCLE) || !ui.inventory || !ui.shop_at_hand || ui.area_server < 1 ||
        ui.area_server > 6) {
        return false;
    }
    ShopWindow w;
    w.kind = *ui.shop_at_hand;
    // Rejected here because shop_name treats a larger value as a broken invariant.
    if (static_cast<std::uint8_t>(w.kind) > 3) return false;
    // Servers 1 to 6 become indices 0 to 4, with the last two sharing one: 1 gives 0, 5 gives 4
    // and 6 also gives 4. The test above rules out 0, so the subtraction cannot wrap.
    w.area_server_index = std::min<std::uint64_t>(ui.area_server - 1u, 4);
    // This key goes out with every single transfer, whereas a junk sale takes its stamp from the
    // inventory when the offer is built.
    w.inventory_key = ui.inventory->stamp;
    w.state = w.kind == ShopKind::Storage ? ShopState::StorageChoice : ShopState::MainMenu;
    shop_reset_widgets(w);
    if (w.kind == ShopKind::Storage) {
        // The window opens whether or not this request is accepted. Until account contents are
        // installed, the main menu answers with its loading line.
        UiRequest request;
        request.kind = 1;
        set_ui_request(ui, UiRequestSetter::Window, request);
    }
    show_shop_talk(w, player_name_pair(ui), 0);
    ui.shop_window = std::move(w);
    ui.windows.shop = true;
    ui.list_message = desktop::MessageWindow{};
    push_ui_event(ui, SOUND_WINDOW_OPEN);
    return true;
}

// Steps the window by one frame. A fade-out from 128 in steps of 28 passes 100, 72, 44 and 16 and
// reaches 0 in the fifth frame, where the new state is entered. A fade-in takes six frames in
// steps of 24, and input is already read during it.
void update_shop_window(FieldUi& ui, const FrameInput& input, const data::Catalog& catalog) {
    if (!ui.shop_window) return;
    ShopWindow& w = *ui.shop_window;
    if (w.pending_state != SHOP_NO_PENDING_STATE) {
        w.alpha = std::max(w.alpha - 28, 0);
        if (w.alpha == 0) shop_enter_pending(ui, w);
    } else {
        w.alpha = std::min(w.alpha + 24, 128);
        shop_step_input(ui, w, input, catalog);
    }
    // The window is kept until its message is hidden, since the message lives inside it and would
    // otherwise vanish in the middle of closing.
    if (ui.shop_window && ui.shop_window->state == ShopState::Closing &&
        shop_message_closed(ui.shop_window->message)) {
        ui.shop_window.reset();
        ui.list_message = desktop::MessageWindow{};
    }
    // Other code reads this flag, so it is brought in line with the window itself after every
    // step.
    ui.windows.shop = ui.shop_window.has_value();
}

// Takes a result from the server or from shop_await. New money is stored even when no window is
// open, because the deal has happened either way; everything after that needs a window that is
// waiting. SHOP_NO_OUTCOME is left alone, so the wait goes on.
void apply_shop_result(FieldUi& ui, std::uint64_t value, std::uint16_t code, const data::Catalog* catalog) {
    if (code == SHOP_NO_OUTCOME) return;
    if ((code == SHOP_BOUGHT || code == SHOP_SOLD) && ui.character_status) ui.character_status->money = value;
    if (!ui.shop_window || ui.shop_window->state != ShopState::AwaitingResult) return;
    ShopWindow& w = *ui.shop_window;
    // The selected row's name before the rows change under it.
    std::string name;
    if (const InventoryRow* row = selected_shop_row(w)) {
        name = row->name;
        // The catalogue's display name is preferred, and the row's own name stands in when the
        // catalogue or the entry is missing.
        if (catalog) {
            if (auto shown = item_display_row(*catalog, row->id, row->category)) name = shown->name;
        }
    }
    // The deal may have changed the inventory, so the list is brought up to date before it can be
    // shown again.
    if (catalog) rebuild_item_rows(w, ui.inventory ? &*ui.inventory : nullptr, *catalog);
    const auto lines = shop_outcome_lines(code, w.account, shop_is_storage(w) && !w.second_action, name);
    if (!lines) {
        // Success has no message: the changed list and money are the confirmation.
        shop_go(w, ShopState::ItemList);
        shop_reset_widgets(w);
        return;
    }
    desktop::open_confirm_window(w.message, shop_lines(*lines), player_name_pair(ui));
    // Set directly, so the message takes input from the next update on. Closing it leads through
    // ResultPause to the list.
    w.state = ShopState::ResultMessage;
}

void apply_shop_outcome(FieldUi& ui, const protocol::ServerOutcome& outcome) {
    apply_shop_result(ui, outcome.outcome_value, outcome.kind, ui.catalog);
}

// Outside a storage shop this succeeds without doing anything. The new contents are built in a
// local value and moved into the window only after all rows were made, so an error leaves the
// earlier contents in place.
std::expected<void, std::string> install_account_storage(FieldUi& ui, const protocol::AccountStorage& storage,
                                                         const data::Catalog& catalog) {
    if (!ui.shop_window || ui.shop_window->kind != ShopKind::Storage) return {};
    AccountStorageContents contents;
    // The stamp goes back out with each account transfer and so names the state of the storage
    // that the player was looking at.
    contents.stamp = storage.storage_value;
    for (const protocol::StoredItem& item : storage.entries) {
        contents.entries.push_back(
            {.id = item.item.entry, .category = item.item.category, .slot = item.slot, .quantity = item.count});
    }
    auto rows = storage_rows(contents.entries, catalog);
    if (!rows) return std::unexpected(std::move(rows.error()));
    contents.rows = std::move(*rows);
    ShopWindow& w = *ui.shop_window;
    w.account_storage = std::move(contents);
    // This is the one list made from these contents that can be on screen. In other states the
    // rows stay untouched, so the selected row does not change under an open quantity box, and
    // entering the list through a fade rebuilds them.
    if (w.account && w.second_action && w.state == ShopState::ItemList) {
        rebuild_item_rows(w, ui.inventory ? &*ui.inventory : nullptr, catalog);
    }
    return {};
}

// Despite its name, this is how many of the selected item the destination already holds: the bag
// when withdrawing, the chosen storage when storing. It is 0 when no row is selected or the
// storage contents are absent.
std::uint8_t carried_quantity(const FieldUi& ui, const ShopWindow& w) {
    const InventoryRow* row = selected_shop_row(w);
    if (row == nullptr) return 0;
    if (w.second_action) return bag_quantity(ui, row->category, row->id);
    const std::vector<InventoryRow>* rows = nullptr;
    if (w.account) {
        if (w.account_storage) rows = &w.account_storage->rows;
    } else if (ui.inventory) {
        rows = &ui.inventory->storage_rows;
    }
    if (rows == nullptr) return 0;
    for (const InventoryRow& r : *rows) {
        if (r.category == row->category && r.id == row->id && r.quantity) return *r.quantity;
    }
    return 0;
}

// Tells whether at least one of the selected item can go to its destination; empty means yes. The
// chosen quantity is not looked at here, as shop_quantity_limit keeps that in range.
std::optional<std::uint16_t> check_storage_transfer(const FieldUi& ui, const ShopWindow& w) {
    const std::uint8_t k = carried_quantity(ui, w);
    if (k >= SHOP_ONE_ITEM_LIMIT) return SHOP_OVER_99;
    // An item already there takes no new place, so the number of kinds is left untested. With a
    // bag of 40 kinds, withdrawing something held 12 times passes, while something not held gives
    // SHOP_BAG_FULL.
    if (!ui.inventory || k != 0) return std::nullopt;
    if (w.second_action) {
        if (ui.inventory->bag_count >= SHOP_BAG_KINDS) return SHOP_BAG_FULL;
        return std::nullopt;
    }
    const std::size_t held = w.account ? (w.account_storage ? w.account_storage->rows.size() : 0)
                                       : ui.inventory->storage_rows.size();
    const std::size_t limit = w.account ? 30 : 99;
    if (held >= limit) return SHOP_NO_STORAGE_ROOM;
    return std::nullopt;
}

// Collects the bag slots marked as junk and what they bring. A row counts only with a slot below
// 40, a quantity and a known price; a price of 0 is accepted and adds nothing. Empty when no row
// qualifies.
std::optional<JunkSaleOffer> build_junk_sale_offer(const FieldUi& ui, const data::Catalog& catalog) {
    if (!ui.inventory) return std::nullopt;
    JunkSaleOffer offer;
    offer.inventory_key = ui.inventory->stamp;
    for (const auto* list : {&ui.inventory->equipment_rows, &ui.inventory->item_rows}) {
        for (const InventoryRow& row : *list) {
            if (row.kind != InventoryRowKind::BagEquipment && row.kind != InventoryRowKind::Item) continue;
            if (preference_mark(ui.inventory_preferences, row.id, row.category) !=
                static_cast<std::uint8_t>(ItemMark::Junk)) {
                continue;
            }
            if (row.slot >= SHOP_BAG_KINDS || !row.quantity) continue;
            const std::int32_t price = shop_catalog_price(catalog, row.category, row.id);
            if (price < 0) continue;
            // The slot test above keeps the shift below the 64 bits of the mask.
            offer.slot_mask |= std::uint64_t{1} << row.slot;
            // Halved per piece and rounded down before multiplying, as shop_price does for a sale:
            // three pieces at 15 bring 7 * 3 = 21, not 22.
            const std::uint64_t half = static_cast<std::uint64_t>(price) / 2;
            const std::uint64_t add = half * *row.quantity;
            // Compared against the remaining room before adding, so the total stops at the largest
            // value instead of wrapping.
            offer.total = add > std::numeric_limits<std::uint64_t>::max() - offer.total
                              ? std::numeric_limits<std::uint64_t>::max()
                              : offer.total + add;
        }
    }
    if (offer.slot_mask == 0) return std::nullopt;
    std::uint64_t cap = SHOP_MONEY_LIMIT;
    // The total shown is held to what the player can still take before reaching the money limit.
    // The slot mask is not reduced, so all marked slots are still part of the sale.
    if (const auto money = field_money(ui)) cap = *money <= SHOP_MONEY_LIMIT ? SHOP_MONEY_LIMIT - *money : 0;
    offer.total = std::min(offer.total, cap);
    return offer;
}

// The price of a quantity of the selected row. Selling halves each piece first: at 25 apiece,
// three sell for 12 * 3 = 36 and cost 75 to buy. Unknown prices count as 0, and the result stops
// at the money limit.
std::uint64_t shop_price(const ShopWindow& window, const data::Catalog& catalog, std::uint64_t quantity) {
    const InventoryRow* row = selected_shop_row(window);
    if (row == nullptr) return 0;
    const std::int32_t price = shop_catalog_price(catalog, row->category, row->id);
    std::uint64_t each = price < 1 ? 0 : static_cast<std::uint64_t>(price);
    if (window.second_action) each >>= 1;
    return std::min(each * quantity, SHOP_MONEY_LIMIT);
}

// Shows the shop's name with up to three lines of talk below it. The text is cut at its line
// breaks until four lines are filled or no break is left; anything after the third talk line would
// be dropped.
void show_shop_talk(ShopWindow& window, const desktop::NameSubstitution& names, std::uint8_t n) {
    const std::string_view text = shop_talk_text(window.kind, n, window.account);
    std::vector<std::string> texts{std::string(shop_name(window.kind))};
    std::size_t at = 0;
    while (texts.size() < 4) {
        const std::size_t end = text.find('\n', at);
        texts.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    desktop::MessageWindow& w = window.message;
    desktop::start_window_fade(w, desktop::WINDOW_KIND_PANEL);
    w.rows = 3;
    w.x = cell_units(39);
    w.y = cell_units(328);
    desktop::set_message_text(w, 256, shop_lines(texts), names);
}

void show_shop_lines(ShopWindow& window, const std::vector<std::string>& lines,
                     const desktop::NameSubstitution& names) {
    desktop::open_confirm_window(window.message, shop_lines(lines), names);
    // Set after the window is opened, so this value stands whatever the call itself chose.
    window.message.rows = 10;
}

// ---- drawing ----

namespace {

void shop_present(const WindowSkins& skins, CellBatch& batch, desktop::Layers& layers) {
    present_batch_ref(skins, batch.items, layers);
}

// Takes plain coordinates and converts them here, so a caller must not pass values already run
// through cell_units.
void shop_draw_text(const WindowSkins& skins, desktop::Layers& layers, std::int32_t alpha, std::int32_t x,
                    std::int32_t y, std::string_view text, TextColour colour = SHOP_TEXT) {
    draw_text_block(skins, layers, alpha_byte(alpha), cell_units(x), cell_units(y), text, colour);
}

// Draws one of the small menus. The entries must not be empty, because size() - 1 would wrap. The
// order of drawing is text, hand, then frame, as in the list and the quantity box.
void shop_draw_menu(ShopWindow& w, const WindowSkins& skins, desktop::Layers& layers,
                    std::span<const std::string_view> entries, std::int32_t x, std::int32_t y, std::int32_t width) {
    CellBatch frame = new_cell_batch(0, 0, 32);
    frame.pen_x = cell_units(x);
    frame.pen_y = cell_units(y);
    frame.alpha = static_cast<std::uint32_t>(std::clamp(w.alpha, 0, 128));
    draw_box(frame, width, static_cast<std::uint32_t>(entries.size()), std::nullopt);
    CellBatch hand = new_cell_batch(0, 0, 16);
    // The cursor is held to the last entry, so a value left from a longer menu still points inside
    // the box.
    const auto row = static_cast<std::int32_t>(std::min<std::uint64_t>(w.menu_cursor, entries.size() - 1));
    draw_cursor(w.list_trail, hand, cell_units(x), cell_units(y + 16 + 20 * row), static_cast<std::uint32_t>(width),
                row, w.alpha, 3, 2, 0x808080);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        shop_draw_text(skins, layers, w.alpha, x + 14, y + 16 + 20 * static_cast<std::int32_t>(i), entries[i]);
    }
    shop_present(skins, hand, layers);
    shop_present(skins, frame, layers);
}

// Declared ahead because the list uses it to dim rows, while its body stands with the other checks
// further down.
bool shop_row_blocked(const FieldUi& ui, const ShopWindow& w, const InventoryRow& row);

// Draws the visible part of the list with its counters, and the money line at a shop. Buying uses
// a wider box, as its last column holds a price; the others show a count there.
void shop_draw_list(FieldUi& ui, ShopWindow& w, const WindowSkins& skins, desktop::Layers& layers) {
    const bool buying = shop_buying(w);
    const std::int32_t width = buying ? 18 : 16;
    // The list steps back while the quantity box is open, but the money line below keeps the full
    // alpha because it still matters then.
    const std::int32_t list_alpha = w.state == ShopState::Quantity ? std::min(w.alpha, SHOP_DIM_ALPHA) : w.alpha;
    CellBatch frame = new_cell_batch(0, 0, 64);
    frame.pen_x = cell_units(39);
    frame.pen_y = cell_units(96);
    frame.alpha = static_cast<std::uint32_t>(std::clamp(list_alpha, 0, 128));
    const std::string_view title = buying ? SHOP_BUY_TITLES[std::min<std::size_t>(static_cast<std::size_t>(w.kind), 2)]
                                          : SHOP_TABS[w.tab % 4];
    draw_box(frame, width, SHOP_VISIBLE_ROWS, title);
    const auto total = static_cast<std::int32_t>(w.rows.size());
    if (w.rows.size() > SHOP_VISIBLE_ROWS) {
        draw_scroll_bar(frame, width, static_cast<std::int32_t>(SHOP_VISIBLE_ROWS),
                        static_cast<std::int32_t>(w.scroll), total);
    }
    const std::uint32_t bag = ui.inventory ? ui.inventory->bag_count : 0;
    std::string header = shop_is_storage(w) ? fmt::format("{}/40", bag)
                                            : fmt::format("{}/40 - {}", bag, w.second_action ? "Sell" : "Buy");
    shop_draw_text(skins, layers, list_alpha, 53 + 14 * (width - 8), 80, header);
    if (shop_is_storage(w)) {
        const std::size_t stored = w.account ? (w.account_storage ? w.account_storage->rows.size() : 0)
                                             : (ui.inventory ? ui.inventory->storage_rows.size() : 0);
        shop_draw_text(skins, layers, list_alpha, 53, 80, fmt::format("{}/{}", stored, w.account ? 30 : 99));
    }
    for (std::size_t i = 0; i < SHOP_VISIBLE_ROWS && w.scroll + i < w.rows.size(); ++i) {
        const InventoryRow& row = w.rows[w.scroll + i];
        const std::int32_t y = 112 + 20 * static_cast<std::int32_t>(i);
        // Dims the rows that Circle would refuse: favorites when selling, and items the
        // destination cannot take at the storage.
        bool dim = shop_selling(w) && shop_marked_favorite(ui, row);
        if (shop_is_storage(w)) dim = dim || shop_row_blocked(ui, w, row);
        const std::int32_t alpha = dim ? std::min(list_alpha, SHOP_DIM_ALPHA) : list_alpha;
        shop_draw_text(skins, layers, alpha, 67, y, expand_name_text(row.name, {}));
        if (buying) {
            const std::int32_t price = ui.catalog ? shop_catalog_price(*ui.catalog, row.category, row.id) : 0;
            shop_draw_text(skins, layers, alpha, 39 + 14 * (width - 6), y,
                           fmt::format("{:>7}GP", price < 1 ? 0 : price));
        } else {
            shop_draw_text(skins, layers, alpha, 39 + 14 * (width - 3), y, fmt::format("{:>2}", row.quantity.value_or(0)));
        }
    }
    CellBatch hand = new_cell_batch(0, 0, 16);
    if (!w.rows.empty()) {
        // Position within the visible part. Taking the smaller value keeps the unsigned difference
        // from wrapping: cursor 7 with scroll 5 gives 2, and cursor 3 with scroll 5 gives 0.
        const auto row = static_cast<std::int32_t>(w.cursor - std::min(w.cursor, w.scroll));
        draw_cursor(w.list_trail, hand, cell_units(39), cell_units(112 + 20 * row), static_cast<std::uint32_t>(width),
                    row, list_alpha, 3, 2, 0x808080);
    }
    if (!shop_is_storage(w)) {
        shop_draw_text(skins, layers, w.alpha, 53, 298, "Money");
        shop_draw_text(skins, layers, w.alpha, 130, 298, fmt::format("{:>7}", field_money(ui).value_or(0)));
        shop_draw_text(skins, layers, w.alpha, 200, 298, "GP");
        // The hints appear only in the state that reads those buttons, and the status hint only
        // for a row that has stats.
        if (w.second_action && w.state == ShopState::ItemList) {
            shop_draw_text(skins, layers, w.alpha, 300, 298, "Sell junk items", SHOP_HEADING);
            const InventoryRow* row = selected_shop_row(w);
            if (row && row->stats) shop_draw_text(skins, layers, w.alpha, 300, 318, "View status", SHOP_HEADING);
        }
    }
    shop_present(skins, hand, layers);
    shop_present(skins, frame, layers);
}

void shop_draw_quantity(FieldUi& ui, ShopWindow& w, const WindowSkins& skins, desktop::Layers& layers) {
    const InventoryRow* row = selected_shop_row(w);
    if (row == nullptr) return;
    // The same row arithmetic as in the list, so the first text line of the box stands level with
    // the selected item.
    const std::int32_t y = 112 + 20 * static_cast<std::int32_t>(w.cursor - std::min(w.cursor, w.scroll));
    const std::int32_t x = 39 + 14 * 19;
    CellBatch frame = new_cell_batch(0, 0, 32);
    frame.pen_x = cell_units(x);
    frame.pen_y = cell_units(y - 16);
    frame.alpha = static_cast<std::uint32_t>(std::clamp(w.alpha, 0, 128));
    const std::uint8_t held = bag_quantity(ui, row->category, row->id);
    if (shop_is_storage(w)) {
        draw_box(frame, 10, 3, std::nullopt);
        // When withdrawing, the selected row is itself the stack in storage. When storing it is a
        // bag row, so the storage has to be searched.
        const std::uint8_t stored = w.second_action ? row->quantity.value_or(0) : carried_quantity(ui, w);
        shop_draw_text(skins, layers, w.alpha, x + 14, y, fmt::format("{} {:>2}", w.second_action ? "Withdraw" : "Deposit", w.quantity));
        shop_draw_text(skins, layers, w.alpha, x + 14, y + 20, fmt::format("In Storage {:>2}", stored));
        shop_draw_text(skins, layers, w.alpha, x + 14, y + 40, fmt::format("Carrying {:>2}", held));
        shop_draw_text(skins, layers, w.alpha, x + 14, y + 60,
                       w.second_action ? "How many are you taking?" : "How many are storing?");
    } else {
        draw_box(frame, 10, 2, std::nullopt);
        const std::uint64_t price = ui.catalog ? shop_price(w, *ui.catalog, w.quantity) : 0;
        // Red marks two of the refusals in shop_step_quantity: too little money, and a quantity of
        // 0. A full bag is not coloured here and shows as a message after Circle.
        const bool warn = shop_buying(w) && (field_money(ui).value_or(0) < price || w.quantity == 0);
        shop_draw_text(skins, layers, w.alpha, x + 14, y, fmt::format("{:>7}", price), warn ? SHOP_WARNING : SHOP_TEXT);
        shop_draw_text(skins, layers, w.alpha, x + 112, y, "GP");
        shop_draw_text(skins, layers, w.alpha, x + 14, y + 20, fmt::format("x{:>2}", w.quantity));
        shop_draw_text(skins, layers, w.alpha, x + 14, y + 40, fmt::format("Possess {:>2}", held));
        shop_draw_text(skins, layers, w.alpha, x + 14, y + 60,
                       w.second_action ? "How many will you sell?" : "How many will you buy?");
    }
    CellBatch hand = new_cell_batch(0, 0, 16);
    draw_cursor(w.quantity_trail, hand, cell_units(x), cell_units(y + 20), 4, 0, w.alpha, 3, 2, 0x808080);
    shop_present(skins, hand, layers);
    shop_present(skins, frame, layers);
}

void shop_render_message(desktop::MessageWindow& m, const WindowSkins& skins, desktop::Layers& layers) {
    step_skinned_message(m, skins, SHOP_TEXT_COLOURS, layers);
}

// Whether the row cannot move: its destination holds 99 of it, or it is new there and the destination is full.
bool shop_row_blocked(const FieldUi& ui, const ShopWindow& w, const InventoryRow& row) {
    // Applies the rules of check_storage_transfer to any row, while that function looks at the
    // selected one alone. The two have to change together, or the dimming would disagree with what
    // Circle does.
    if (!ui.inventory) return false;
    std::uint8_t there = 0;
    std::size_t kinds = 0;
    std::size_t limit = 0;
    if (w.second_action) {
        there = bag_quantity(ui, row.category, row.id);
        kinds = ui.inventory->bag_count;
        limit = SHOP_BAG_KINDS;
    } else {
        const std::vector<InventoryRow>* dest = &ui.inventory->storage_rows;
        limit = 99;
        if (w.account) {
            dest = w.account_storage ? &w.account_storage->rows : nullptr;
            limit = 30;
        }
        // Without contents nothing can be judged, so the row is not dimmed.
        if (dest == nullptr) return false;
        kinds = dest->size();
        for (const InventoryRow& r : *dest) {
            if (r.category == row.category && r.id == row.id && r.quantity) {
                there = *r.quantity;
                break;
            }
        }
    }
    // With 30 kinds in a full account storage, an item already there 12 times can still move,
    // while one with none there cannot.
    return there >= SHOP_ONE_ITEM_LIMIT || (there == 0 && kinds >= limit);
}

// Captions give way to every window and menu tested here. For the two page fields, 255 stands for
// no page.
bool shop_nothing_open(const FieldUi& ui) {
    return !ui.shop_window && no_window_open(ui) && !ui.windows.trade && !ui.windows.pond && ui.menu_mode == 0 &&
           ui.list_page == 255 && ui.personal_page == 255;
}

void shop_draw_caption(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::string_view text) {
    const float scale = ui.hud_scales.interaction_labels;
    // The mark is taken before anything is drawn, so the scaling at the end reaches only the
    // caption's own layers and not what was there before.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    CellBatch plate = new_cell_batch(0, 0, 32);
    plate.pen_x = cell_units(35);
    plate.pen_y = cell_units(96);
    // The plate is half as many cells wide as the text has characters, rounded up: 9 characters
    // give 5 cells, and so do 10.
    draw_full_cell_name(plate, static_cast<std::int32_t>((text.size() + 1) / 2), true);
    CellBatch marker = new_cell_batch(0, 0, 4);
    marker.pen_x = cell_units(47);
    marker.pen_y = cell_units(132);
    draw_pulsing_cursor(marker, 0, ui.frame_counter, 2);
    shop_draw_text(skins, layers, 128, 60, 102, text);
    shop_draw_text(skins, layers, 128, 59, 126, ": Talk");
    shop_present(skins, marker, layers);
    shop_present(skins, plate, layers);
    if (scale != 1.0f) desktop::scale_unflagged_since(layers, mark, scale);
}

}  // namespace

// Returns false when no shop is open. The status view takes the whole screen and leaves early
// without the message; the other states draw their own part and then the message on every call.
bool draw_shop_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (!ui.shop_window) return false;
    ShopWindow& w = *ui.shop_window;
    switch (w.state) {
        case ShopState::StatusView:
            draw_equipment_detail(ui, skins, layers, static_cast<std::uint32_t>(std::clamp(w.alpha, 0, 128)));
            draw_stat_description(ui, skins, layers, 7);
            return true;
        case ShopState::StorageChoice: {
            static constexpr std::array<std::string_view, 2> entries{"Account Storage", "Storage"};
            shop_draw_menu(w, skins, layers, entries, 39, 96, 14);
            break;
        }
        case ShopState::MainMenu: {
            // The order of these entries is what shop_step_menu reads from the cursor: 0 talks, 1
            // buys or stores, 2 sells or withdraws.
            static constexpr std::array<std::string_view, 3> shop_entries{"Talk", "Buy", "Sell"};
            static constexpr std::array<std::string_view, 3> storage_entries{"Talk", "Store Items", "Withdraw items"};
            shop_draw_menu(w, skins, layers, shop_is_storage(w) ? storage_entries : shop_entries, 39, 96,
                           shop_is_storage(w) ? 13 : 9);
            break;
        }
        case ShopState::ConfirmTransaction: {
            static constexpr std::array<std::string_view, 2> entries{"OK", "Cancel"};
            shop_draw_menu(w, skins, layers, entries, 200, 248, 6);
            break;
        }
        case ShopState::ConfirmJunkSale: {
            static constexpr std::array<std::string_view, 2> entries{"Yes", "No"};
            shop_draw_menu(w, skins, layers, entries, 200, 248, 6);
            break;
        }
        case ShopState::ItemList:
        case ShopState::Quantity:
            shop_draw_list(ui, w, skins, layers);
            if (w.state == ShopState::Quantity) shop_draw_quantity(ui, w, skins, layers);
            break;
        // Talk, the result states, the wait and the closing have nothing of their own to draw
        // beyond the message.
        default: break;
    }
    shop_render_message(w.message, skins, layers);
    return true;
}

void draw_shop_caption(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    // The kind is tested before shop_name is called, since a value above 3 would break its
    // invariant.
    if (!ui.shop_at_hand || !shop_nothing_open(ui) || static_cast<std::uint8_t>(*ui.shop_at_hand) > 3) return;
    shop_draw_caption(ui, skins, layers, shop_name(*ui.shop_at_hand));
}

void draw_place_caption(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    // Both captions use the same spot on screen, so a shop at hand takes precedence over a place.
    if (ui.shop_at_hand || !ui.caption_at_hand || !shop_nothing_open(ui)) return;
    shop_draw_caption(ui, skins, layers, *ui.caption_at_hand);
}

}  // namespace ostwend::fieldui
