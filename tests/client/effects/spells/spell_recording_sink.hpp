#pragma once

#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/spells/family_clump.hpp"

#include <unordered_map>
#include <vector>

namespace ostwend::client {

// A posed clump as it was asked for, its texture offsets copied.
struct RecordedPosedClump {
    SpellPosedClumpRequest request;
    std::unordered_map<std::uint32_t, std::uint16_t> uv;
};

struct RecordedShadow {
    std::uint32_t object = 0;
    draw::Matrix4 world{};
};

// Records what the families and the draw pass ask to draw, in order; `order` names each call's kind.
struct RecordingSpellDraws final : SpellDrawSink {
    std::vector<SpellClumpRequest> requests;
    std::vector<std::pair<const EffSprite*, SpellSpriteRequest>> sprites;
    std::vector<RecordedPosedClump> posed;
    std::vector<RecordedShadow> shadows;
    std::vector<std::pair<float, std::uint8_t>> shadow_params;
    std::vector<char> order;  // 'c' clump, 's' sprite, 'p' posed clump, 'h' shadow, 'm' shadow parameters
    void push_spell_clump(const data::SceneResource&, const SpellClumpRequest& request) override {
        requests.push_back(request);
        order.push_back('c');
    }
    void push_spell_sprite(const EffSprite& sprite, const SpellSpriteRequest& request) override {
        sprites.emplace_back(&sprite, request);
        order.push_back('s');
    }
    void push_posed_clump(const data::SceneResource&, const SpellPosedClumpRequest& request) override {
        RecordedPosedClump r{request, {}};
        if (request.uv != nullptr) r.uv = *request.uv;
        r.request.uv = nullptr;
        posed.push_back(std::move(r));
        order.push_back('p');
    }
    void set_shadow_params(float value, std::uint8_t alpha) override {
        shadow_params.emplace_back(value, alpha);
        order.push_back('m');
    }
    void push_shadow(const data::SceneResource&, std::uint32_t object, const draw::Matrix4& world) override {
        shadows.push_back({object, world});
        order.push_back('h');
    }
};

}  // namespace ostwend::client
