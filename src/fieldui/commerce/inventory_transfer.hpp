#pragma once

// The item action a shop or storage window sends as request kind 32: one record per variant, its bytes in field
// order, and the pending item action the scene stores from it.

#include "protocol/admission/state_report.hpp"

#include <cstdint>
#include <variant>
#include <vector>

namespace ostwend::fieldui {

/// Variant 2: every junk row of the bag sold at once.
struct JunkSaleTransfer {
    std::uint64_t inventory_key = 0;
    std::uint64_t slot_mask = 0;  // bit n = bag slot n
    std::uint8_t shop_kind = 0;
    friend bool operator==(const JunkSaleTransfer&, const JunkSaleTransfer&) = default;
};
/// Variant 3: into or out of the account storage.
struct AccountStorageTransfer {
    std::uint64_t inventory_key = 0;
    std::uint64_t storage_stamp = 0;
    std::uint16_t item_id = 0;
    std::uint8_t category = 0;
    std::uint8_t slot = 0;
    std::uint8_t quantity = 0;
    std::uint8_t withdraw = 0;  // 1 withdraw, 0 store
    friend bool operator==(const AccountStorageTransfer&, const AccountStorageTransfer&) = default;
};
/// Variant 5: into or out of the character's storage.
struct StorageTransfer {
    std::uint64_t inventory_key = 0;
    std::uint16_t item_id = 0;
    std::uint8_t category = 0;
    std::uint8_t slot = 0;
    std::uint8_t quantity = 0;
    std::uint8_t withdraw = 0;
    friend bool operator==(const StorageTransfer&, const StorageTransfer&) = default;
};
/// Variant 6: a purchase (no slot) or the sale of a bag row.
struct ShopTransfer {
    std::uint64_t inventory_key = 0;
    std::uint16_t item_id = 0;
    std::uint8_t category = 0;
    std::uint8_t shop_kind = 0;
    std::uint8_t quantity = 0;
    std::uint8_t has_slot = 0;  // 1 selling a bag row
    std::uint8_t slot = 0;      // meaningful only with has_slot
    friend bool operator==(const ShopTransfer&, const ShopTransfer&) = default;
};

using InventoryTransfer = std::variant<JunkSaleTransfer, AccountStorageTransfer, StorageTransfer, ShopTransfer>;

/// 2, 3, 5 or 6.
std::uint32_t transfer_variant(const InventoryTransfer& transfer);

/// The variant number (32-bit) and the variant's fields in order, little-endian; variants 5 and 6 carry their
/// always-zero byte after the category.
std::vector<std::uint8_t> inventory_transfer_bytes(const InventoryTransfer& transfer);

/// The scene's pending item action of the same form number: the key first, then the variant's fields in the
/// places that form's encoding gives them (the always-zero byte has none).
protocol::ItemUseRequest transfer_item_use(const InventoryTransfer& transfer);

}  // namespace ostwend::fieldui
