#pragma once

// The physical wave: one of three clumps of the field's effect container, scaled, turned and placed by the
// wave's slot, faded with the distance from the eye and optionally given one of nineteen replacement palettes.

#include "data/effect/coordinate_space.hpp"
#include "draw/draw_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::client {

using data::NativeFloat;
using data::NativeVec4;

struct PhysicalWaveAssets {
    std::array<std::vector<std::uint32_t>, 3> clumps;  // wave clumps 79, 80 and 81
    std::shared_ptr<const data::SceneResource> scene;
    std::map<std::uint16_t, std::uint32_t> texture_keys;  // texture key -> name index
};

struct PhysicalWaveDraw {
    NativeVec4 position{};
    std::array<NativeFloat, 4> rotation{};  // about x, y, z; the fourth is not read
    std::array<NativeFloat, 4> scale{};     // the fourth is not read
    NativeFloat alpha;
    std::uint16_t clump = 79;
    std::uint8_t override_present = 0;  // bit 0
    std::uint16_t replacement_key = 0;
    std::uint16_t replaced_key = 0;
    friend constexpr bool operator==(const PhysicalWaveDraw&, const PhysicalWaveDraw&) = default;
};

class SpellDrawSink;

/// Where a spell family draws, seen from the eye in the field's space.
struct SpellFamilyFrame {
    SpellDrawSink& sink;
    data::NativeVec3 eye{};
    data::CoordinateSpace space{};
};

/// The wave's clumps and texture keys. Messages: "missing Lathrim {name}", "missing physical wave clump",
/// "unresolved physical wave model".
std::expected<PhysicalWaveAssets, std::string> load_physical_wave_assets(std::shared_ptr<const data::SceneResource> scene);

/// Draws one wave record; nothing once the distance fade hides it.
void draw_physical_wave(const PhysicalWaveAssets& assets, const PhysicalWaveDraw& record, const SpellFamilyFrame& frame);

/// The record's x and y placed as unwrap_near_origin does, z and w as stored.
NativeVec4 spell_family_placement(const data::CoordinateSpace& space, const NativeVec4& position);

}  // namespace ostwend::client
