#pragma once

// Field load services for discs without the combat effect members or a "particle" member: an empty particle
// state, an effect state of free slots without assets, an empty homing state and a transfer effect without nodes. Header-only, so that only the
// suites that use it link the client library for it.

#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_services.hpp"

#include <memory>

namespace ostwend::support {

struct BareEffectStateBuilder final : client::EffectStateBuilder {
    std::expected<client::FieldEffectState, std::string> build_effect_state(const world::SceneSource&) override {
        return client::FieldEffectState{};
    }
};

struct EmptyCastLoader final : client::CastAssetLoader {
    std::expected<std::unique_ptr<client::FieldParticleFx>, std::string> load_cast_assets(
        const world::SceneSource&) override {
        return std::make_unique<client::FieldParticleFx>();
    }
};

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

/// The field's own load effects, with a transfer effect of no model.
struct BareTransferLoadEffects final : client::FieldLoadEffects {
    std::shared_ptr<client::FieldLoadEffects> real = client::field_load_effects();
    std::expected<client::TransferEffect, std::string> load_transfer_effect(const world::SceneSource&) override {
        return client::TransferEffect{};
    }
    void place_marker_particle(client::FieldEffectAssets& effects, const protocol::RoomPose& marker) override {
        real->place_marker_particle(effects, marker);
    }
    std::expected<client::PlayerRibbon, std::string> bind_player_ribbon(const world::Avatar& avatar,
                                                                        std::uint8_t player_class,
                                                                        const data::Catalog& catalog,
                                                                        protocol::ItemRef weapon) override {
        return real->bind_player_ribbon(avatar, player_class, catalog, weapon);
    }
};

/// Services whose particle, effect and homing states are built without the disc's effect members.
inline std::shared_ptr<client::FieldLoadServices> bare_effect_field_services() {
    auto services = std::make_shared<client::FieldLoadServices>();
    services->effect_loaders.cast = std::make_unique<EmptyCastLoader>();
    services->effect_loaders.effect_state = std::make_unique<BareEffectStateBuilder>();
    services->effect_loaders.homing = std::make_unique<EmptyHomingLoader>();
    services->load_effects = std::make_shared<BareTransferLoadEffects>();
    return services;
}

}  // namespace ostwend::support
