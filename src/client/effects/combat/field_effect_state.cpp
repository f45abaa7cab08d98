/*
 * Hands out effect slots, takes them back and empties the whole state between fields. The slot's
 * variant decides whether it is vacant, while the known_taken bits only let a claim skip slots
 * without looking at them. A set bit may therefore outlive the content, and a slot becomes
 * claimable again only once free_effect_slot or the reset clears it.
 */
#include "client/effects/combat/field_effect_state.hpp"

#include "data/core/invariant.hpp"

#include <algorithm>
#include <bit>

namespace ostwend::client {

std::optional<ClaimedSlot> claim_free_slot(FieldEffectState& state) {
    // With 500 slots the eight words hold 512 bits, so the last twelve stand for no slot and must
    // not be claimed.
    const std::size_t count = std::min(state.slots.size(), state.known_taken.size() * 64);
    for (std::size_t word = 0; word * 64 < count; ++word) {
        std::uint64_t open = ~state.known_taken[word];
        while (open != 0) {
            const std::size_t i = word * 64 + static_cast<std::size_t>(std::countr_zero(open));
            // Bits are visited in ascending order, so the first index past the end means nothing
            // lower is left.
            if (i >= count) return std::nullopt;
            const std::uint64_t bit = std::uint64_t{1} << (i % 64);
            // Marked before the content is checked, so a slot filled directly is examined once and
            // then skipped by later claims.
            state.known_taken[word] |= bit;
            open &= ~bit;
            if (!std::holds_alternative<FreeEffectSlot>(state.slots[i])) continue;
            if (i >= state.activity.size() || i >= state.stop_flags.size())
                data::invariant_failure("effect slot outside its activity and stop flags");
            const std::uint32_t serial = state.serial_counter++;
            state.activity[i] = {1, serial};
            state.stop_flags[i] = 0;
            release_slot(state.slots[i]);
            return ClaimedSlot{i, serial};
        }
    }
    return std::nullopt;
}

void release_slot(FieldEffectSlot& slot) { slot.emplace<FreeEffectSlot>(); }

void free_effect_slot(FieldEffectState& state, std::size_t index) {
    if (index >= state.slots.size() || index >= state.activity.size())
        data::invariant_failure("effect slot outside its activity and stop flags");
    release_slot(state.slots[index]);
    state.activity[index].active = 0;
    // Without this the slot would be vacant but passed over by every claim until the reset.
    if (index / 64 < state.known_taken.size()) state.known_taken[index / 64] &= ~(std::uint64_t{1} << (index % 64));
}

void reset_field_effects(FieldEffectState& state) {
    for (data::ActorKey& mark : state.binding_keys.entries) mark.tag = data::ACTOR_KEY_EMPTY;
    state.hit_events.clear();
    state.keyed.clear();  // keeps its buckets
    for (FieldEffectSlot& slot : state.slots) release_slot(slot);
    // The serials stay, and the counter runs on, so a later claim of the same slot gets a
    // different serial until the counter wraps.
    for (SlotActivity& a : state.activity) a.active = 0;
    for (std::uint8_t& flag : state.stop_flags) flag = 0;
    for (FieldEffectCell& cell : state.cells) {
        cell.buffer = {};
        cell.tag = FIELD_EFFECT_VACANT;
    }
    state.impacts.clear();
    state.cinematic_link = ~std::uint64_t{0};
    state.known_taken = {};
}

}  // namespace ostwend::client
