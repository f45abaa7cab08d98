#pragma once

// The head of the town frame's builder: the light that casts the shadows, the shadow window (widened for a
// 16:9 frame) and the wide-view byte; and the shadow distance that decides which actors cast a shadow.

#include "desktop/layers.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <optional>

namespace ostwend::client {

/// The shadows' light: the direction of the rig's first light of kind 1, else straight down.
std::array<float, 4> town_light_direction(const world::LightRig& rig);

/// The frame's shadow window over the view; for a wide view a sixth of its width more on either side.
desktop::ShadowView town_shadow_view(const draw::Matrix4& view, bool wide);

/// Whether an actor at squared distance q casts its shadow: within a shadow distance above 0.
bool casts_town_shadow(float q, float shadow_distance);

/// Withholds the builder's shadow list for one presentation when asked to, and gives it back afterwards.
class TownShadowHold {
public:
    TownShadowHold(desktop::Layers& layers, bool withhold);
    TownShadowHold(const TownShadowHold&) = delete;
    TownShadowHold& operator=(const TownShadowHold&) = delete;
    ~TownShadowHold();

private:
    desktop::Layers& layers_;
    std::optional<desktop::ShadowView> held_;
};

}  // namespace ostwend::client
