#pragma once

// The layered backdrop of the jungle dungeon rooms: four clumps of the room's own scene placed at the room,
// scaled to its size class and drawn below everything else, with one material scrolling vertically. The
// scroll phase sits in a shared cell so that it runs on from room to room of one dungeon.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

inline constexpr std::size_t JUNGLE_LAYERS = 4;

struct JungleBackgroundSpec {
    std::array<std::string, JUNGLE_LAYERS> layer_names;
    std::string material_name;
    std::array<data::NativeVec3, JUNGLE_LAYERS> layer_angles{};  // about x, y and z, radians
    data::NativeFloat speed;                                     // phase added per stepping frame
    friend bool operator==(const JungleBackgroundSpec&, const JungleBackgroundSpec&) = default;
};

using PhaseCell = std::shared_ptr<data::NativeFloat>;

struct JungleBackground {
    JungleBackgroundSpec spec;
    std::array<std::vector<std::uint32_t>, JUNGLE_LAYERS> layers;  // model ids in clump order
    std::array<Matrix4, JUNGLE_LAYERS> layer_matrices{};
    SharedScene resource;
    PhaseCell shared_phase;  // the running phase; the drawn one is `phase`
    std::uint32_t material = 0;
    data::NativeFloat phase;
};

/// The packed texture offset of a vertical scroll: u 0, v = ((t - base) >> 4) & 0xFF in the high byte, with
/// t the phase times 4096 as a native integer and the difference taken modulo 65536.
std::uint16_t vertical_scroll_offset(data::NativeFloat phase, std::uint16_t base_v);

/// The backdrop of a room at `position` (x and y the floor plane) of size class 0..2. Format "invalid Lathrim
/// jungle room size"; NotFound "Lathrim jungle background {name}" and "Lathrim jungle material {name}"; Format
/// "Lathrim jungle background is not a clump: {name}".
std::expected<JungleBackground, data::AssetError> build_jungle_background(SharedScene resource,
                                                                          const JungleBackgroundSpec& spec,
                                                                          const data::NativeVec4& position,
                                                                          std::uint8_t size_class);

/// One stepping frame: the drawn phase takes the shared value, which then runs on by the speed and drops
/// by 1.0 past 1.0.
void advance_jungle_phase(JungleBackground& background);

/// Pushes the four layers at depths -100, -90, -80 and -70, unfogged and unlit.
void present_jungle_background(const JungleBackground& background, desktop::Layers& layers, const Matrix4& view);

}  // namespace ostwend::world
