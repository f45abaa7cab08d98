#pragma once

// The circle scene "xmagcir" the portals draw: the body scene's model as "CMP_xmagcir0" over "MAT_clut",
// "CLT_x031c2" (object 13) and the particle pattern "EFF_xmagpat1" (object 14: flags 13, two sprites).

#include <cstdint>
#include <vector>

namespace ostwend::support {

struct MagicCircleSceneOptions {
    bool pattern = true;
    std::uint32_t texture_object = 9;  // "TEX_skin"
    bool palette = true;
    // The two circle animations: "ANM_xmagcir1" (object 1, 4 frames) and "ANM_xmagcir2" (object 15, 6 frames).
    bool closed_clip = false;
    bool open_clip = false;
};

std::vector<std::uint8_t> magic_circle_scene(const MagicCircleSceneOptions& options = {});

}  // namespace ostwend::support
