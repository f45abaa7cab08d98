#pragma once

// The range every HUD scale and opacity value is held to before a field UI takes it.

#include "fieldui/field_ui_types.hpp"

namespace ostwend::fieldui {

/// Each value held to 0.5..1.0; a value that is not finite gives 0.5.
HudScales clamp_hud_scales(const HudScales& scales);

}  // namespace ostwend::fieldui
