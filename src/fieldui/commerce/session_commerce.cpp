/*
 * Moves the commerce parts of a session snapshot into the field UI. The account storage is checked
 * and installed first; after that the trade partner's name is looked up and the trade record
 * passed on. Both parts are optional, and a snapshot without them changes nothing here.
 */
#include "fieldui/commerce/session_commerce.hpp"

#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/trade/trade_window.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <algorithm>
#include <bitset>
#include <set>
#include <utility>

namespace ostwend::fieldui {

namespace {

constexpr std::size_t STORAGE_SLOTS = 30;
constexpr std::uint8_t STORAGE_LAST_CATEGORY = 13;
constexpr std::uint8_t STORAGE_MOST = 99;

}  // namespace

bool account_storage_valid(const protocol::AccountStorage& storage) {
    if (storage.entries.size() > STORAGE_SLOTS) return false;
    // The bitset and the set catch repeats in one pass: a second entry in slot 5 fails, and so
    // does the same category and item number in another slot.
    std::bitset<STORAGE_SLOTS> slots;
    std::set<std::pair<std::uint8_t, std::uint16_t>> items;
    for (const protocol::StoredItem& e : storage.entries) {
        // The range test has to come first, since bitset::test throws for a position of 30 or
        // more.
        if (e.slot >= STORAGE_SLOTS || slots.test(e.slot)) return false;
        if (e.count < 1 || e.count > STORAGE_MOST || e.item.category > STORAGE_LAST_CATEGORY) return false;
        if (!items.emplace(e.item.category, e.item.entry).second) return false;
        slots.set(e.slot);
    }
    return true;
}

std::string trade_partner_name(const protocol::SessionSnapshot& snapshot, const protocol::TradeState& trade) {
    const auto named = [&](const protocol::MemberCard& card) { return card.identity == trade.other; };
    if (auto it = std::ranges::find_if(snapshot.cards_a, named); it != snapshot.cards_a.end()) return it->name;
    for (const protocol::AddressEntry& a : snapshot.addresses)
        if (named(a.card)) return a.card.name;
    if (snapshot.party) {
        const auto& members = snapshot.party->members;
        if (auto it = std::ranges::find_if(members, named); it != members.end()) return it->name;
    }
    return {};
}

std::expected<void, std::string> apply_session_commerce(FieldUi& ui, const protocol::SessionSnapshot& snapshot) {
    // A missing catalogue or an invalid list skips the storage without an error and the trade
    // below still runs, while a failed install returns before it.
    if (snapshot.storage && ui.catalog != nullptr && account_storage_valid(*snapshot.storage)) {
        if (auto installed = install_account_storage(ui, *snapshot.storage, *ui.catalog); !installed)
            return installed;
    }
    // Nothing in the client refuses trades on the player's behalf: the window never declines by itself.
    if (snapshot.trade)
        apply_session_trade(ui, trade_record(*snapshot.trade), trade_partner_name(snapshot, *snapshot.trade), false);
    return {};
}

}  // namespace ostwend::fieldui
