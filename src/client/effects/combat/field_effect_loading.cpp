/*
 * Loads the field effect state through a resource cache that lives for one call, and separately
 * turns a shared spell into a pending ground sequence. The second function only appends to the
 * state's hit events; the sequence itself starts later, when that list is taken.
 */
#include "client/effects/combat/field_effect_loading.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/combat/ground_spray_fx.hpp"

#include <array>

namespace ostwend::client {

namespace {

struct FollowUpPair {
    std::uint16_t first;    // the pair is first and first + 1
    std::uint32_t element;  // 0: a burst sequence of the spell
};
// No spell number falls in two pairs, so the first match decides and the order of rows is free.
constexpr std::array<FollowUpPair, 9> FOLLOWUP_PAIRS{
    {{197, 4}, {209, 8}, {229, 16}, {241, 32}, {261, 64}, {201, 0}, {217, 0}, {249, 0}, {281, 0}}};

}  // namespace

std::expected<FieldEffectState, std::string> load_field_effect_state(const world::SceneSource& source) {
    // The stages share the members they name: "particle" is decoded once for the whole state.
    world::SceneResourceCache cache{source};
    auto scene = world::cached_scene_resource(cache, "particle");
    if (!scene) return std::unexpected(scene.error().text());
    // The cache ends with this call, so the returned state must not refer to it.
    return load_ground_spray_assets(std::move(*scene), cache);
}

void queue_shared_spell_followups(FieldEffectState& effects, std::uint64_t value, std::uint16_t spell,
                                  const data::NativeVec4& position) {
    for (const FollowUpPair& pair : FOLLOWUP_PAIRS) {
        if (spell != pair.first && spell != pair.first + 1) continue;
        // Spell 210 matches the pair of 209 and gives 210 - 209 + 1 = tier 2, with element 8.
        const auto tier = static_cast<std::uint8_t>(spell - pair.first + 1);
        if (pair.element != 0)
            effects.hit_events.push_back(
                {value, SpraySequenceEvent{.point = position, .element = pair.element, .tier = tier}});
        else
            effects.hit_events.push_back({value, BurstSequenceEvent{.point = position, .skill = spell}});
        return;
    }
}

}  // namespace ostwend::client
