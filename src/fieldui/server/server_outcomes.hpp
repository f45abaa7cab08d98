#pragma once

// The account session's verdicts on the player's actions as the field UI compares them.

#include "fieldui/notices/field_notices.hpp"
#include "protocol/admission/server_outcome.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::fieldui {

struct FieldUi;

/// Applies one of the account session's verdicts: receipts and notices, trap and chest boxes, the target action
/// and the item use that waited for it. Code 0xFFFF changes nothing.
void apply_server_outcome(FieldUi& ui, const protocol::ServerOutcome& outcome);

/// Routes a received item (notice kind 0) with the routing category, a key item for category 14; nothing when
/// the catalogue lacks it.
void route_outcome_receipt(FieldUi& ui, std::uint16_t item_id, std::uint8_t category, std::uint8_t routing);

/// Whether two outcomes are the same: the same variant (codes 0 and 1 are one) with the same values of the fields
/// that variant carries, optional items and player ids compared as options; a code without values by code alone.
bool outcome_eq(const protocol::ServerOutcome& a, const protocol::ServerOutcome& b);

/// The English name of an item (categories above 9) or a piece of equipment; none when the catalogue lacks it.
std::optional<std::string> catalog_entry_name(const data::Catalog& catalog, std::uint16_t item_id,
                                              std::uint8_t category);

/// Received items (kinds 0 and 1) go through the receipt routing as chest receipts; every other notice waits in
/// the field notice queue.
void push_field_notice(FieldUi& ui, const FieldNotice& notice);

/// Queues "You can not carry more than 99 of" the item; nothing when the catalogue lacks it or none is held.
void queue_carry_limit_notice(FieldUi& ui, std::uint16_t item_id, std::uint8_t category);

/// The name of the party member with that id, else the player's own name for the player's identity, else none.
std::optional<std::string> find_member_name(const FieldUi& ui, const std::array<std::uint8_t, 16>& player_id);

}  // namespace ostwend::fieldui
