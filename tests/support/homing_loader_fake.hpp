#pragma once

// A homing asset loader for field tests whose discs hold no "particle" member: an empty homing state, every
// load. Header-only, so that only the suites that use it link the client library for it.

#include "client/effects/cinematic/homing_fx.hpp"
#include "client/field/field_services.hpp"

#include <memory>

namespace ostwend::support {

struct EmptyHomingCinematics final : client::HomingCinematicAssets {
    client::HomingCinematicFx fx;
    client::HomingCinematicFx& cinematics() override { return fx; }
};

struct EmptyHomingLoader final : client::HomingAssetLoader {
    std::expected<std::unique_ptr<client::HomingCinematicAssets>, std::string> load_homing_cinematic_assets(
        const world::SceneSource&) override {
        return std::make_unique<EmptyHomingCinematics>();
    }
};

}  // namespace ostwend::support
