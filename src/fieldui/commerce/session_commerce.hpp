#pragma once

// What the account session's snapshot brings the commerce windows: the account storage for an open storage
// shop, and the player trade's record, which opens the trade window or updates it.

#include <expected>
#include <string>

namespace ostwend::protocol {
struct AccountStorage;
struct SessionSnapshot;
struct TradeState;
}  // namespace ostwend::protocol

namespace ostwend::fieldui {

struct FieldUi;

/// True when the list keeps the account storage's rules: at most 30 entries, slots 0..29 each once, counts
/// 1..99, categories 0..13 and no item twice.
bool account_storage_valid(const protocol::AccountStorage& storage);

/// The trade partner's name as the snapshot knows it: the nearby players, then the member addresses, then the
/// party; empty when none of them holds the partner.
std::string trade_partner_name(const protocol::SessionSnapshot& snapshot, const protocol::TradeState& trade);

/// The snapshot's account storage (only while a storage shop is open; a list that breaks the rules changes
/// nothing) and its trade record. A storage entry the catalogue lacks fails with its text, the storage as it was.
std::expected<void, std::string> apply_session_commerce(FieldUi& ui, const protocol::SessionSnapshot& snapshot);

}  // namespace ostwend::fieldui
