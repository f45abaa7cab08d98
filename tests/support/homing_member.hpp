#pragma once

// A scene source over the homing cinematic member of `effect_scene`, counting its fetches. Header-only, so that
// only the suites that use it link the world library for it.

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/effect_scene.hpp"
#include "support/wbx_builder.hpp"
#include "world/model/scene_cache.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace ostwend::support {

/// The member under "particle", its `fetches`-th and later fetches failing when `fail_from` is set; any other name
/// is not found.
inline world::SceneSource homing_member_source(const HomingMember& member = {},
                                               std::shared_ptr<std::size_t> fetches = std::make_shared<std::size_t>(0),
                                               std::size_t fail_from = 0) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(homing_effect_member(member));
    return [bytes, fetches, fail_from](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        if (name != "particle") return std::unexpected(data::AssetError::not_found(std::string(name)));
        if (fail_from != 0 && ++*fetches >= fail_from) return std::unexpected(data::AssetError::io("disc read failed"));
        data::LoadProfile off("homing-member", "particle", false);
        return data::build_scene_resource("particle", share(*bytes), off);
    };
}

}  // namespace ostwend::support
