#pragma once

// One owner's loaded scene resources by member name, each decoded once and shared.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/core/asset_error.hpp"

namespace ostwend::data {
class Archive;
struct SceneResource;
}  // namespace ostwend::data

namespace ostwend::world {

using SharedScene = std::shared_ptr<const data::SceneResource>;

/// Loads a member as a scene resource: the owner's archive and disc access.
using SceneSource = std::function<std::expected<data::SceneResource, data::AssetError>(std::string_view)>;

/// The source that loads members of the archive.
SceneSource archive_scene_source(std::shared_ptr<const data::Archive> archive);

class SceneResourceCache {
public:
    explicit SceneResourceCache(SceneSource source);

    /// The member's shared resource, loaded on first request; a failed load is not kept, so the next
    /// request tries again.
    std::expected<SharedScene, data::AssetError> get(std::string_view member_name);

    const SceneSource& source() const { return source_; }

private:
    SceneSource source_;
    std::unordered_map<std::string, SharedScene> loaded_;
};

/// The cache's shared resource of the member, or the loader's error unchanged.
std::expected<SharedScene, data::AssetError> cached_scene_resource(SceneResourceCache& cache,
                                                                   std::string_view member_name);

}  // namespace ostwend::world
