#pragma once

// The members of the synthetic DATA/DATA.BIN that the first root town loads, so that the town launch mode builds a
// whole town from the synthetic disc.

#include "protocol/admission/appearance.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

/// The look of the player the town launch mode puts into the town.
inline constexpr protocol::Appearance ROOT_TOWN_PLAYER_LOOK{.character_class = 0, .colour = 0, .variant = 4, .model = 0};

/// By name (no extension): "town01", the first town's scene (support/town_scene) with every name its placement
/// tables ask for (support/ui_disc) and its map sheet "TEX_sr1map1"; the gate "chgate", the water "wat1", the
/// shopkeepers' body "ctr1", the minimap arrow "xallow0", the warp sparkles' "particle" with "CMP_x032", and the
/// player's body with its motion clips, its starter weapon and the weapon "wpn01" an admitted character's holdings
/// name.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> root_town_members();

}  // namespace ostwend::support
