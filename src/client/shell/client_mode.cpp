/*
 * Holds a requested distance within its limits, testing NaN first because std::clamp compares with
 * < and would hand NaN back unchanged.
 */
#include "client/shell/client_mode.hpp"

#include <algorithm>
#include <cmath>

namespace ostwend::client {

float hold_draw_distance(float distance) {
    if (std::isnan(distance)) return MIN_DRAW_DISTANCE;
    return std::clamp(distance, MIN_DRAW_DISTANCE, MAX_DRAW_DISTANCE);
}

float hold_shadow_distance(float distance) {
    if (std::isnan(distance)) return 0.0f;
    return std::clamp(distance, 0.0f, MAX_SHADOW_DISTANCE);
}

}  // namespace ostwend::client
