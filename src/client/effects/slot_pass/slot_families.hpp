#pragma once

// The families the effect slot pass hands on: level-ups, ring puffs, ground clumps, supports, the online
// tracks and the two phase actors step here over the pass's context, and the scatter sparks, the delayed
// emitters and the lightning bolts reach the particle state.

#include "client/effects/slot_pass/effect_slot_pass.hpp"

#include <cstdint>

namespace ostwend::client {

class FieldSlotFamilies final : public SlotPassFamilies {
public:
    SlotFamilyStep step_family_slot(SlotPassContext& context, std::size_t index, FieldEffectSlot& slot) override;
    void emit_scatter_particle(SlotPassContext& context, const NativeVec4& point, std::uint16_t particle) override;
    void emit_delayed_particle(SlotPassContext& context, const NativeVec4& point, std::uint16_t sub_id) override;
    LightningAdvance advance_lightning_strike(SlotPassContext& context, LightningStrike& strike,
                                              std::vector<LightningRayDraw>& segments) override;

private:
    std::uint64_t logged_variants_ = 0;  // the slot variants without a family, each logged once
    bool logged_bad_ground_clump_ = false;
};

}  // namespace ostwend::client
