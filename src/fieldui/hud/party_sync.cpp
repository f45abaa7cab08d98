/*
 * Brings the three party slots up to date with a presence snapshot. Player ids from the roster, or
 * the local identity, serve as keys into the map; the entries found fill the slots and pass their
 * status blocks on to the HUD members. Styles follow the presence id from the previous slots, so a
 * running shake or flash survives a change of slot order.
 */
#include "fieldui/hud/party_sync.hpp"

#include "fieldui/state/field_ui.hpp"

#include <optional>

namespace ostwend::fieldui {

namespace {

using PartySyncKeys = std::array<std::optional<std::array<std::uint8_t, 16>>, 3>;

// Unfilled keys stay empty and never match. A roster, even an empty one, rules out the local
// identity.
PartySyncKeys party_sync_keys(const FieldUi& ui) {
    PartySyncKeys keys{};
    if (ui.party_roster) {
        for (std::size_t k = 0; k < keys.size() && k < ui.party_roster->size(); ++k) keys[k] = (*ui.party_roster)[k].player_id;
    } else if (ui.local_identity) {
        keys[0] = *ui.local_identity;
    }
    return keys;
}

// The slot's entry: the one under its key, which carries the matched presence id.
const PresenceEntry* party_sync_entry(const PresenceMap& presence, const PartySyncKeys& keys, std::size_t slot,
                                      std::uint32_t presence_id) {
    if (!keys[slot]) return nullptr;
    const auto it = presence.find(*keys[slot]);
    return it != presence.end() && it->second.presence_id == presence_id ? &it->second : nullptr;
}

// Slot 0 falls back to the player's own slot while the HUD member list is empty; the other slots
// have no fallback and give null. The pointer refers into the UI's own storage, so it must not be
// kept across a change to that list.
HudMember* party_sync_hud_entry(FieldUi& ui, std::size_t slot) {
    if (slot == 0) {
        if (!ui.hud_members.empty()) return &ui.hud_members[0];
        return ui.player_slot ? &*ui.player_slot : nullptr;
    }
    return slot < ui.hud_members.size() ? &ui.hud_members[slot] : nullptr;
}

}  // namespace

std::array<PartyMatch, 3> match_party_members(const FieldUi& ui, const PresenceMap& presence) {
    std::array<PartyMatch, 3> matches{};
    if (presence.empty()) return matches;
    const PartySyncKeys keys = party_sync_keys(ui);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!keys[k]) continue;
        const auto it = presence.find(*keys[k]);
        if (it != presence.end()) matches[k] = {true, it->second.presence_id};
    }
    return matches;
}

void sync_party_from_snapshot(FieldUi& ui, const PresenceMap& presence) {
    ui.local_presence_state = 0;
    if (ui.local_identity) {
        const auto it = presence.find(*ui.local_identity);
        if (it != presence.end()) ui.local_presence_state = it->second.state;
    }
    const PartySyncKeys keys = party_sync_keys(ui);
    const std::array<PartyMatch, 3> matches = match_party_members(ui, presence);
    // Both arrays are copied before the loop because it overwrites them in place. If the member of
    // slot 2 moves to slot 0, its old style must still be readable after slot 0 has been reset.
    const std::array<PartySlot, 3> previous_slots = ui.party_slots;
    const std::array<SlotStyle, 3> previous_styles = ui.slot_styles;
    for (std::size_t k = 0; k < matches.size(); ++k) {
        ui.party_slots[k] = PartySlot{};
        ui.slot_styles[k] = SlotStyle{};
        if (!matches[k].found) continue;
        const std::uint32_t id = matches[k].presence_id;
        const PresenceEntry* entry = party_sync_entry(presence, keys, k, id);
        if (entry != nullptr) ui.party_slots[k] = {.present = 1, .presence_id = id, .state = entry->state};
        // A presence id that no previous slot showed finds no style here and keeps the default one
        // set above.
        for (std::size_t j = 0; j < previous_slots.size(); ++j) {
            if (previous_slots[j].present != 0 && previous_slots[j].presence_id == id) {
                ui.slot_styles[k] = previous_styles[j];
                break;
            }
        }
        if (entry == nullptr) continue;
        if (HudMember* member = party_sync_hud_entry(ui, k)) member->status = entry->status;
    }
}

}  // namespace ostwend::fieldui
