#pragma once

// The cast effects' whole "particle" member as the cast-asset loader reads it, and a scene source over it.
// Header-only, so that only the suites that use it link the client library for it.

#include "client/effects/particles/particle_fx.hpp"
#include "data/core/load_profile.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/effect_scene.hpp"
#include "support/wbx_builder.hpp"
#include "world/model/scene_cache.hpp"

#include <memory>
#include <set>
#include <string>

namespace ostwend::support {

/// A member with every sheet and palette the particle preload reads.
inline CastMember cast_full_member() {
    CastMember member;
    std::set<std::string> sprites, palettes;
    for (const data::ParticleDefinition d : client::particle_preload_definitions()) {
        const std::uint16_t r = d.resource();
        if (r == client::PARTICLE_ANIMATED_RESOURCE) continue;
        if (const auto palette = data::clt_sheet_name(r)) palettes.emplace(*palette);
        if (!data::model_resource(r)) sprites.emplace(data::eff_sheet_name(d));
    }
    member.sprites.assign(sprites.begin(), sprites.end());
    member.palettes.assign(palettes.begin(), palettes.end());
    return member;
}

/// The member under "particle"; any other name is not found.
inline world::SceneSource cast_member_source(const CastMember& member) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(cast_effect_member(member));
    return [bytes](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        if (name != "particle") return std::unexpected(data::AssetError::not_found(std::string(name)));
        data::LoadProfile off("cast-member", "particle", false);
        return data::build_scene_resource("particle", share(*bytes), off);
    };
}

}  // namespace ostwend::support
