#pragma once

// The special five effect plays two clips of the scene "x703". Its loader proves that the container's clip and
// model layout is the one the effect's spawners rely on.

#include "world/model/model_types.hpp"

#include <array>
#include <expected>
#include <memory>
#include <string>

namespace ostwend::data {
struct SceneResource;
}
namespace ostwend::world {
class SceneResourceCache;
}

namespace ostwend::client {

/// The scene "x703" and the cursors of "ANM_x703nut0" and "ANM_x703atc0", each at frame 0, one frame a step.
struct SpecialFiveAssets {
    std::shared_ptr<const data::SceneResource> scene;
    std::array<world::ClipCursor, 2> cursors{};
};

/// The assets, or the first failure: the member's asset error text, "missing Lathrim {clip}", or "unresolved
/// Lathrim x703 animation/model layout" when a clip is not the looping one of 31 (then 16) frames without
/// display records that poses 7 objects, exactly 6 of them drawable and none of those with a nonzero link word.
std::expected<SpecialFiveAssets, std::string> load_special_five_assets(world::SceneResourceCache& loader);

}  // namespace ostwend::client
