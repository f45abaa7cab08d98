#include "client/effects/combat/field_effect_state.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::client {

std::optional<ClaimedSlot> claim_free_slot(FieldEffectState& state) {
    for (std::size_t i = 0; i < state.slots.size(); ++i) {
        if (!std::holds_alternative<FreeEffectSlot>(state.slots[i])) continue;
        if (i >= state.activity.size() || i >= state.stop_flags.size())
            data::invariant_failure("effect slot outside its activity and stop flags");
        const std::uint32_t serial = state.serial_counter++;
        state.activity[i] = {1, serial};
        state.stop_flags[i] = 0;
        release_slot(state.slots[i]);
        return ClaimedSlot{i, serial};
    }
    return std::nullopt;
}

void release_slot(FieldEffectSlot& slot) { slot.emplace<FreeEffectSlot>(); }

void reset_field_effects(FieldEffectState& state) {
    for (data::ActorKey& mark : state.marks) mark.tag = data::ACTOR_KEY_EMPTY;
    state.followups.clear();
    state.keyed.clear();  // keeps its buckets
    for (FieldEffectSlot& slot : state.slots) release_slot(slot);
    for (SlotActivity& a : state.activity) a.active = 0;
    for (std::uint8_t& flag : state.stop_flags) flag = 0;
    for (FieldEffectCell& cell : state.cells) {
        cell.buffer = {};
        cell.tag = FIELD_EFFECT_VACANT;
    }
    state.impacts.clear();
    state.cinematic_link = ~std::uint64_t{0};
}

}  // namespace ostwend::client
