#pragma once

// A particle state without a scene for the spawner suites: a fresh world and the shared three-pattern sprite of
// the "particle" container under each given resource. Header-only, so that only the suites that use it link the
// client library for it.

#include "client/effects/particles/particle_fx.hpp"
#include "support/effect_scene.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace ostwend::support {

inline client::ParticleFx sprite_particle_fx(std::initializer_list<std::uint16_t> resources) {
    auto sprite = client::load_eff_resource(effect_scene_index(), "EFF_x008");
    if (!sprite) throw std::runtime_error(sprite.error());
    const auto shared = std::make_shared<const client::EffSprite>(std::move(*sprite));
    client::ParticleFx fx;
    fx.world = data::new_particle_world();
    fx.world.animations.insert_or_assign(client::PARTICLE_ANIMATED_RESOURCE, data::ParticleAnimation{12, true});
    fx.random = data::mt19937_seed(client::PARTICLE_FX_SEED);
    for (const std::uint16_t r : resources) fx.sprites.insert_or_assign(r, shared);
    return fx;
}

/// The same with the sheet under every sprite resource up to 511, so that any list's particles can spawn.
inline client::ParticleFx every_sprite_particle_fx() {
    client::ParticleFx fx = sprite_particle_fx({0});
    const client::SharedEffSprite sheet = fx.sprites.at(0);
    for (std::uint16_t r = 1; r < 512; ++r)
        if (!data::model_resource(r) && r != client::PARTICLE_ANIMATED_RESOURCE) fx.sprites.emplace(r, sheet);
    return fx;
}

}  // namespace ostwend::support
