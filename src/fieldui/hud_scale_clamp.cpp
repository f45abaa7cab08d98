/*
 * Passes every HUD value through the same range check, field by field.
 */
#include "fieldui/hud_scale_clamp.hpp"

#include <algorithm>
#include <cmath>

namespace ostwend::fieldui {

namespace {
// The finite test comes first because `std::clamp` would hand a NaN back unchanged; positive
// infinity also gives 0.5, not 1.0.
float hold_scale(float value) { return std::isfinite(value) ? std::clamp(value, 0.5f, 1.0f) : 0.5f; }
}  // namespace

// A field left out of this list would lose its incoming value.
HudScales clamp_hud_scales(const HudScales& scales) {
    return HudScales{.player_status = hold_scale(scales.player_status),
                     .enemy_status = hold_scale(scales.enemy_status),
                     .minimap = hold_scale(scales.minimap),
                     .shortcut = hold_scale(scales.shortcut),
                     .menu = hold_scale(scales.menu),
                     .large_announcements = hold_scale(scales.large_announcements),
                     .interaction_labels = hold_scale(scales.interaction_labels)};
}

}  // namespace ostwend::fieldui
