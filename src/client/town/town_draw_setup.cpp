/*
 * Supplies the town frame's shadow settings: a light direction, a view window, a distance test and
 * a scoped removal of the layers' shadow view.
 */
#include "client/town/town_draw_setup.hpp"

#include <cmath>
#include <utility>

namespace ostwend::client {

namespace {

constexpr std::int16_t TOWN_DIRECTIONAL_LIGHT = 1;
constexpr float TOWN_FRAME_WIDTH = 512.0f;
constexpr float TOWN_FRAME_HEIGHT = 448.0f;

}  // namespace

std::array<float, 4> town_light_direction(const world::LightRig& rig) {
    for (const world::LightEntry& light : rig.lights)
        if (light.kind == TOWN_DIRECTIONAL_LIGHT) return {light.direction[0], light.direction[1], light.direction[2], 0.0f};
    return {0.0f, 0.0f, -1.0f, 0.0f};
}

desktop::ShadowView town_shadow_view(const draw::Matrix4& view, bool wide) {
    desktop::ShadowView shadow{.view_projection = view, .window = {0.0f, 0.0f, TOWN_FRAME_WIDTH, TOWN_FRAME_HEIGHT}};
    if (wide) {
        // Taken before either edge moves, so both sides grow equally: 512 / 6 is about 85.3,
        // giving a window from about -85.3 to 597.3.
        const float widen = (shadow.window[2] - shadow.window[0]) / 6.0f;
        shadow.window[0] -= widen;
        shadow.window[2] += widen;
    }
    return shadow;
}

bool casts_town_shadow(float q, float shadow_distance) {
    return shadow_distance > 0.0f && std::isfinite(q) && q <= shadow_distance * shadow_distance;
}

TownShadowHold::TownShadowHold(desktop::Layers& layers, bool withhold) : layers_(layers) {
    if (withhold) held_ = std::exchange(layers_.shadow_view, std::nullopt);
}

TownShadowHold::~TownShadowHold() {
    // Puts back only what was taken; if nothing was held, the current shadow view stays. The
    // layers must outlive this object.
    if (held_) layers_.shadow_view = std::move(held_);
}

}  // namespace ostwend::client
