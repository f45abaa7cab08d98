#include "client/effects/combat/field_effect_loading.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/combat/ground_spray_fx.hpp"

#include <array>

namespace ostwend::client {

namespace {

struct FollowUpPair {
    std::uint16_t first;  // the pair is first and first + 1
    std::uint32_t kind;
    std::uint32_t element;
};
constexpr std::array<FollowUpPair, 9> FOLLOWUP_PAIRS{{{197, FOLLOWUP_ELEMENT_PAIR, 4},
                                                      {209, FOLLOWUP_ELEMENT_PAIR, 8},
                                                      {229, FOLLOWUP_ELEMENT_PAIR, 16},
                                                      {241, FOLLOWUP_ELEMENT_PAIR, 32},
                                                      {261, FOLLOWUP_ELEMENT_PAIR, 64},
                                                      {201, FOLLOWUP_SPELL, 0},
                                                      {217, FOLLOWUP_SPELL, 0},
                                                      {249, FOLLOWUP_SPELL, 0},
                                                      {281, FOLLOWUP_SPELL, 0}}};

}  // namespace

std::expected<FieldEffectState, std::string> load_field_effect_state(const world::SceneSource& source) {
    // The stages share the members they name: "particle" is decoded once for the whole state.
    world::SceneResourceCache cache{source};
    auto scene = world::cached_scene_resource(cache, "particle");
    if (!scene) return std::unexpected(scene.error().text());
    return load_ground_spray_assets(std::move(*scene), cache);
}

void queue_shared_spell_followups(FieldEffectState& effects, std::uint64_t value, std::uint16_t spell,
                                  const data::NativeVec4& position) {
    for (const FollowUpPair& pair : FOLLOWUP_PAIRS) {
        if (spell != pair.first && spell != pair.first + 1) continue;
        GroundFollowUp followup{.kind = pair.kind, .position = position, .value = value};
        if (pair.kind == FOLLOWUP_ELEMENT_PAIR) {
            followup.element = pair.element;
            followup.pair = static_cast<std::uint8_t>(spell - pair.first + 1);
        } else {
            followup.spell = spell;
        }
        effects.followups.push_back(followup);
        return;
    }
}

}  // namespace ostwend::client
