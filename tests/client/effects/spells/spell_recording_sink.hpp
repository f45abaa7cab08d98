#pragma once

#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/spells/family_clump.hpp"

#include <vector>

namespace ostwend::client {

// Records what the families ask to draw, in order.
struct RecordingSpellDraws final : SpellDrawSink {
    std::vector<SpellClumpRequest> requests;
    std::vector<std::pair<const EffSprite*, SpellSpriteRequest>> sprites;
    void push_spell_clump(const data::SceneResource&, const SpellClumpRequest& request) override {
        requests.push_back(request);
    }
    void push_spell_sprite(const EffSprite& sprite, const SpellSpriteRequest& request) override {
        sprites.emplace_back(&sprite, request);
    }
};

}  // namespace ostwend::client
