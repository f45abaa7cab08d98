/*
 * Loads scene resources by member name through a replaceable source and hands out shared,
 * read-only copies of the pointer. The archive source keeps its archive alive by owning a share of
 * it. Entries are never dropped while the cache lives, and the map is changed without a lock.
 */
#include "world/model/scene_cache.hpp"

#include <utility>

#include "data/archive/archive.hpp"
#include "data/scene/scene_resource.hpp"

namespace ostwend::world {

SceneSource archive_scene_source(std::shared_ptr<const data::Archive> archive) {
    return [archive = std::move(archive)](std::string_view name) { return data::load_scene_resource(*archive, name); };
}

SceneResourceCache::SceneResourceCache(SceneSource source) : source_(std::move(source)) {}

std::expected<SharedScene, data::AssetError> SceneResourceCache::get(std::string_view member_name) {
    // The map is keyed by std::string, so the view is copied once for both the lookup and the
    // insert.
    const std::string key{member_name};
    if (auto found = loaded_.find(key); found != loaded_.end()) return found->second;
    auto loaded = source_(member_name);
    // Returns before the insert, so an error leaves the map untouched.
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    SharedScene scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    loaded_.insert_or_assign(key, scene);
    return scene;
}

std::expected<SharedScene, data::AssetError> cached_scene_resource(SceneResourceCache& cache,
                                                                   std::string_view member_name) {
    return cache.get(member_name);
}

}  // namespace ostwend::world
