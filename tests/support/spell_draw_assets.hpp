#pragma once

// The spell families' draw assets loaded from one effect container, for fixtures that draw every family.

#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "client/effects/spells/spell_draw_pass.hpp"
#include "data/scene/scene_resource.hpp"

#include <expected>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

template <typename T>
T spell_asset_or_throw(std::expected<T, std::string> value) {
    if (!value) throw std::runtime_error(value.error());
    return std::move(*value);
}

/// Every family's assets from `scene`, the homing sprite "EFF_x402" and the squares of "CMP_x030" standing in
/// for the homing groups, the spray and the rays.
inline void load_spell_draw_assets(client::SpellDrawAssets& a, const std::shared_ptr<const data::SceneResource>& scene) {
    a.wave = spell_asset_or_throw(client::load_physical_wave_assets(scene));
    a.falling = spell_asset_or_throw(client::load_falling_assets(scene));
    a.burst = spell_asset_or_throw(client::load_burst_assets(scene));
    a.ring = spell_asset_or_throw(client::load_special_ring_assets(scene));
    a.homing_sprite =
        std::make_shared<const client::EffSprite>(spell_asset_or_throw(client::load_eff_resource(scene->index, "EFF_x402")));
    a.homing_scene = scene;
    a.viewed_scene = scene;
    a.spray_scene = scene;
    const std::vector<std::uint32_t> squares =
        *client::spell_clump_objects(*scene, *client::spell_name_index(*scene, "CMP_x030"));
    a.homing_groups = {{7, squares}};
    a.spray_sprites = {{3, a.homing_sprite}};
    a.spray_models = {{5, squares}};
    a.ray_models = squares;
}

}  // namespace ostwend::support
