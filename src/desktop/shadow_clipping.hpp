#pragma once

// The plain form of the shadow volume build, for checking the build against it.

#include <vector>

#include "desktop/shadow.hpp"

namespace ostwend::desktop {

/// append_shadow_volume with every polygon not wholly in front of the near plane split by clip_shadow_polygon,
/// corner by corner, where the build takes a polygon wholly behind it from its corners' far projections, and
/// every point transformed one column at a time, where the build transforms a point's four columns together.
void append_shadow_volume_clipped(const ShadowMesh& mesh, const ShadowParams& params,
                                  std::vector<draw::ShadowPolygon>& out);

}  // namespace ostwend::desktop
