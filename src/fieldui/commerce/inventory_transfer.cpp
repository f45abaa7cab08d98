/*
 * Turns one inventory transfer into either a byte string or an item-use request. Both start from
 * the same form number, given by transfer_variant, and then branch on the type held, because each
 * type has its own fields and layout.
 */
#include "fieldui/commerce/inventory_transfer.hpp"

namespace ostwend::fieldui {

namespace {

// Writes the low byte first, so 0x1234 in 2 bytes gives 34 12. The count may be at most 8, as a
// shift by 64 is undefined.
void transfer_put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::uint32_t transfer_variant(const InventoryTransfer& transfer) {
    // Indexed by the position of the type held, so the entries must stay in the order of
    // InventoryTransfer's alternatives, one for each.
    static constexpr std::uint32_t VARIANTS[] = {2, 3, 5, 6};
    return VARIANTS[transfer.index()];
}

std::vector<std::uint8_t> inventory_transfer_bytes(const InventoryTransfer& transfer) {
    std::vector<std::uint8_t> out;
    transfer_put(out, transfer_variant(transfer), 4);
    if (const auto* j = std::get_if<JunkSaleTransfer>(&transfer)) {
        transfer_put(out, j->inventory_key, 8);
        transfer_put(out, j->slot_mask, 8);
        out.push_back(j->shop_kind);
    } else if (const auto* a = std::get_if<AccountStorageTransfer>(&transfer)) {
        transfer_put(out, a->inventory_key, 8);
        transfer_put(out, a->storage_stamp, 8);
        transfer_put(out, a->item_id, 2);
        out.insert(out.end(), {a->category, a->slot, a->quantity, a->withdraw});
    } else if (const auto* s = std::get_if<StorageTransfer>(&transfer)) {
        transfer_put(out, s->inventory_key, 8);
        transfer_put(out, s->item_id, 2);
        out.insert(out.end(), {s->category, 0, s->slot, s->quantity, s->withdraw});
    } else {
        const auto& p = std::get<ShopTransfer>(transfer);
        transfer_put(out, p.inventory_key, 8);
        transfer_put(out, p.item_id, 2);
        // Both has_slot and slot are written even without a slot, so this form is always 20 bytes
        // long.
        out.insert(out.end(), {p.category, 0, p.shop_kind, p.quantity, p.has_slot, p.slot});
    }
    return out;
}

protocol::ItemUseRequest transfer_item_use(const InventoryTransfer& transfer) {
    protocol::ItemUseRequest u;
    u.form = static_cast<std::int32_t>(transfer_variant(transfer));
    if (const auto* j = std::get_if<JunkSaleTransfer>(&transfer)) {
        u.id = j->inventory_key;
        u.bytes[0] = j->shop_kind;
        u.other = j->slot_mask;
    } else if (const auto* a = std::get_if<AccountStorageTransfer>(&transfer)) {
        u.id = a->inventory_key;
        u.other = a->storage_stamp;
        u.bytes = {a->category, a->slot, a->quantity, a->withdraw};
        u.value = a->item_id;
    } else if (const auto* s = std::get_if<StorageTransfer>(&transfer)) {
        u.id = s->inventory_key;
        u.bytes = {s->category, s->slot, s->quantity, s->withdraw};
        u.value = s->item_id;
    } else {
        // std::get throws on any other type, so a further alternative needs a branch of its own
        // above.
        const auto& p = std::get<ShopTransfer>(transfer);
        u.id = p.inventory_key;
        u.bytes = {p.category, p.shop_kind, p.quantity, 0};
        // The slot travels outside the four bytes, and second is set only when there is a slot to
        // name.
        if (p.has_slot != 0) u.second = p.slot;
        u.value = p.item_id;
    }
    return u;
}

}  // namespace ostwend::fieldui
