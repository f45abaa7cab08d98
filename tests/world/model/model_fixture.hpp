#pragma once

// Scene resources of the world model tests, loaded by the real loader from the shared builders.

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/animation_builder.hpp"
#include "support/error_text.hpp"
#include "world/model/scene_cache.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace ostwend::world::fixture {

inline data::SceneResource load_model_scene(const support::WbxBuilder& builder, const std::string& name) {
    data::LoadProfile profile("scene-resource", name, false);
    auto resource = data::build_scene_resource(name, builder.shared(), profile);
    EXPECT_TRUE(resource.has_value()) << support::error_text(resource);
    return resource ? std::move(*resource) : data::SceneResource{};
}

inline SharedScene shared_model_scene(const support::WbxBuilder& builder, const std::string& name) {
    return std::make_shared<const data::SceneResource>(load_model_scene(builder, name));
}

/// A scene source over named containers that counts its loads; unknown names fail as not found.
struct CountingSceneSource {
    std::map<std::string, support::WbxBuilder> members;
    std::shared_ptr<int> loads = std::make_shared<int>(0);

    SceneSource source() const {
        return [members = members, loads = loads](std::string_view name)
                   -> std::expected<data::SceneResource, data::AssetError> {
            ++*loads;
            const auto found = members.find(std::string{name});
            if (found == members.end()) return std::unexpected(data::AssetError::not_found(std::string{name}));
            data::LoadProfile profile("scene-resource", name, false);
            return data::build_scene_resource(name, found->second.shared(), profile);
        };
    }
};

}  // namespace ostwend::world::fixture
