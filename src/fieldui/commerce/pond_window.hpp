#pragma once

// The pond window: the spring's invitation, the list of bag equipment to throw in, and the keeper's dialogue,
// which the server drives. Requests leave through the window's own queue, which the field scene empties in order;
// the server's pond states and the received items come back through the scene.

#include "desktop/message.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/items/inventory_types.hpp"
#include "fieldui/notices/item_receipts.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct FrameInput;
struct WindowSkins;

enum class PondState : std::uint8_t {
    Invitation = 0,
    NothingToThrow = 1,
    ThrowList = 2,
    StatusView = 3,
    ConfirmThrow = 4,
    AwaitingServer = 5,
    ServerDialogue = 6,
    Receipts = 7,
    Closing = 8,
};
inline constexpr std::uint8_t POND_NO_PENDING_STATE = 255;
inline constexpr std::size_t POND_VISIBLE_ROWS = 8;

/// The server's pond state; only the stage and the text are read, the rest is kept as it came.
struct ServerPondState {
    std::vector<std::uint32_t> values;
    std::array<std::uint8_t, 4> bytes{};
    bool has_text = false;
    std::uint8_t text = 0;  // 0..28
    std::uint16_t value = 0;
    std::array<std::uint8_t, 3> more{};
    std::uint8_t stage = 0;
    std::uint8_t last = 0;
    friend bool operator==(const ServerPondState&, const ServerPondState&) = default;
};

inline constexpr std::uint8_t POND_LEAVE = 0;
inline constexpr std::uint8_t POND_THROW = 1;
inline constexpr std::uint8_t POND_ANSWER = 2;
inline constexpr std::uint8_t POND_CONTINUE = 3;

/// One request of the window's queue: its kind and that kind's fields.
struct PondRequest {
    std::uint8_t kind = POND_LEAVE;
    std::uint8_t slot = 0;  // throw
    std::uint16_t item_id = 0;
    std::uint8_t category = 0;
    std::uint64_t inventory_key = 0;
    std::uint8_t answer = 0;  // 0 Neither, 1 Golden Axe, 2 Silver Axe
    friend bool operator==(const PondRequest&, const PondRequest&) = default;
};

/// The request's kind byte and its fields in order, little-endian.
std::vector<std::uint8_t> pond_request_bytes(const PondRequest& request);

/// The server state the window last acted on; mode 2 none, 1 with a text, 0 without.
struct PondMarker {
    std::uint8_t stage = 0;
    std::uint8_t mode = 2;
    std::uint8_t text = 0;
    friend bool operator==(const PondMarker&, const PondMarker&) = default;
};

struct PondWindow {
    std::vector<InventoryRow> rows;  // the bag's equipment by bag slot
    std::string keeper_name;
    std::string player_name;
    std::deque<ReceiptItem> received;
    ItemReceiptState receipt_queue;
    std::deque<PondRequest> outgoing;
    desktop::MessageWindow message;
    std::optional<ServerPondState> server_state;
    std::uint64_t inventory_key = 0;
    std::uint64_t cursor = 0;
    std::uint64_t scroll = 0;
    std::uint64_t menu_cursor = 0;
    std::array<std::uint64_t, 12> scroll_slots{};
    CursorTrail list_trail;
    CursorTrail menu_trail;
    bool pointer_highlight = false;
    std::int32_t alpha = 0;
    std::uint8_t keeper = 0;
    PondMarker answered;
    PondState state = PondState::Invitation;
    std::uint8_t pending_state = POND_NO_PENDING_STATE;
    bool bad_state_logged = false;
};

/// The keeper's plate: "Monsieur Lv. n" below area level 17, else "Grandpa Lv. n"; server 6 is level 5.
std::string pond_keeper_name(std::int32_t area_level, std::uint16_t area_server);

/// Opens the pond; false, changing nothing, while a pond, a personal-menu page or a dialogue is open, without an
/// inventory, or for an area server outside 1..6.
bool open_pond(FieldUi& ui, std::int32_t area_level, std::uint16_t area_server);
/// One step of the open pond window.
void update_pond_window(FieldUi& ui, const FrameInput& input, const data::Catalog* catalog);
/// A server pond state; a text above 28 is dropped (logged once per window).
void apply_pond_state(FieldUi& ui, const ServerPondState& state, bool close_message, bool keeper);
/// Queues the items the server's frame gave; with `present` and items queued the window presents them.
void queue_pond_receipts(FieldUi& ui, std::span<const ReceiptItem> items, bool present);
/// The oldest queued request, taken out; none when the queue is empty or no pond is open.
std::optional<PondRequest> take_pond_request(FieldUi& ui);
/// Opens text n as the pond shows it; false for n above 28.
bool show_pond_text(PondWindow& window, std::uint8_t n, const desktop::NameSubstitution& names);
/// Queues the leave request and fades the window out.
void leave_pond(PondWindow& window);
/// The bag slot of the item to throw: the chosen slot while it holds the item, else the smallest that does; with
/// the inventory's key.
std::optional<std::pair<std::uint8_t, std::uint64_t>> find_throw_slot(std::uint16_t id, std::uint8_t category,
                                                                     std::uint8_t chosen_slot,
                                                                     const InventoryLists& inventory);
/// The row under the list cursor, if any.
const InventoryRow* selected_pond_row(const PondWindow& window);

/// Draws the window; false when none is open.
bool draw_pond_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
