#pragma once

// How the effect families find their assets in the field's scene resources when a field or room is entered:
// single-object models, animations, shared copies of prepared assets and numbered ground-spell entries. Each
// lookup only reads the resource; its message is the family's load failure.

#include "data/core/invariant.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct AnimationClip;
struct SceneResource;
}

namespace ostwend::client {

/// The one object of the named clump: a top-level object (parent word 0) whose model is drawable and
/// unflagged. Messages: "missing Lathrim {name}", "missing Lathrim {name} clump", "unresolved Lathrim {name}
/// models" (no single object, or its model does not qualify).
std::expected<std::vector<std::uint32_t>, std::string> special_ring_model_ids(const data::SceneResource& scene,
                                                                              std::string_view model);

/// A cursor at frame 0 of the clip of exactly that name, one frame a tick; "missing Lathrim {name}".
std::expected<world::ClipCursor, std::string> animation_cursor_by_name(const data::SceneResource& scene,
                                                                       std::string_view animation);

/// A shared copy of each named clip of the scene, in order. The names come from the caller's own list, checked
/// when it loaded, so a name the scene lacks is a broken invariant.
std::array<std::shared_ptr<const data::AnimationClip>, 3> share_scene_clips(const std::array<std::string_view, 3>& names,
                                                                           const data::SceneResource& scene);

/// The name index of prefix + "c" + number (prefix "EFF_x1", number 6: "EFF_x1c6"); "missing Lathrim
/// ground-spell asset {name}".
std::expected<std::uint32_t, std::string> ground_spell_asset_index(const data::SceneResource& scene,
                                                                   std::string_view prefix, std::uint32_t number);

/// A family's prepared assets by name: the position of each in its list.
using PreparedAssetPositions = std::map<std::string, std::size_t, std::less<>>;

/// A new shared copy of the prepared asset of that name. The names come from the family's own fixed list, so
/// a name the map lacks, or a position past the list, is a broken invariant.
template <typename Asset>
std::shared_ptr<Asset> shared_asset_by_name(const PreparedAssetPositions& positions, std::span<const Asset> assets,
                                            std::string_view name) {
    const auto found = positions.find(name);
    if (found == positions.end()) data::invariant_failure("no entry found for key");
    if (found->second >= assets.size()) data::invariant_failure("prepared asset position past its list");
    return std::make_shared<Asset>(assets[found->second]);
}

}  // namespace ostwend::client
