#pragma once

// The burst: one of thirteen ring-spell clumps turned about the vertical, lifted by a height offset and faded
// with the distance from the eye. Its world matrix is host single precision over the library sine and cosine.

#include "client/effects/spells/physical_wave.hpp"

#include <optional>

namespace ostwend::client {

inline constexpr std::uint16_t BURST_FIRST_CLUMP = 29;

struct BurstAssets {
    std::array<std::vector<std::uint32_t>, 13> clumps;  // burst clumps 29 to 41
    std::shared_ptr<const data::SceneResource> scene;
};

struct BurstDraw {
    data::NativeVec3 position{};
    NativeFloat yaw;  // radians
    std::uint16_t clump = BURST_FIRST_CLUMP;
    NativeFloat height;  // added to z
    NativeFloat unused;
    NativeFloat alpha;
    friend constexpr bool operator==(const BurstDraw&, const BurstDraw&) = default;
};

/// The thirteen ring-spell clumps. Messages: "missing Lathrim ring-spell clump {name}", "missing Lathrim
/// ring-spell nodes", "unresolved Lathrim ring-spell model {name}".
std::expected<BurstAssets, std::string> load_burst_assets(std::shared_ptr<const data::SceneResource> scene);

/// Draws one burst record; nothing when hidden by the distance or at an alpha not above 0.
void draw_burst(const BurstAssets& assets, const BurstDraw& record, const SpellFamilyFrame& frame);

/// The fade of a family record at the placed point; none when hidden or at an alpha not above 0.
std::optional<float> spell_family_alpha(const SpellFamilyFrame& frame, const data::NativeVec3& placed, NativeFloat alpha);

}  // namespace ostwend::client
