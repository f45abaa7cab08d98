#pragma once

// Throwing items away from the item page: the count, the "Discard {}?" question in the menu message window, the
// request to the scene and the server's answer. Favorite items are refused.

#include "fieldui/items/item_window_types.hpp"

#include <cstdint>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::protocol {
struct ItemUseRequest;
}

namespace ostwend::fieldui {

struct FieldUi;

inline constexpr std::uint8_t DISCARD_REQUEST_KIND = 32;
inline constexpr std::uint8_t ITEM_USE_DISCARD_FORM = 4;

/// Starts a discard of the carried row under the item list's cursor; nothing without an inventory, a row, a
/// quantity, or for a Favorite item (refused with its notice).
void start_item_discard(FieldUi& ui);

/// One step of the discard flow with the frame's pressed and repeating pad words.
void step_item_discard(FieldUi& ui, const data::Catalog& catalog, std::uint32_t pressed, std::uint32_t repeat);

/// Ends the flow and keeps the open list's cursor in place as the list shrinks.
void finish_item_discard(FieldUi& ui);

/// Ends a discard waiting for the server on outcome kinds 2, 26 and 27; 26 and 27 also say the items changed.
void warn_items_changed(FieldUi& ui, std::uint16_t outcome_kind);

/// True, with the refusal notice and sound, when the item is marked Favorite.
bool refuse_favourite_discard(FieldUi& ui, std::uint16_t item_id, std::uint8_t category);

/// The discard as the scene's item-use request.
protocol::ItemUseRequest discard_request(const DiscardPayload& payload);

}  // namespace ostwend::fieldui
