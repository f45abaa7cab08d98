#pragma once

// Field load services for discs without the combat effect members: an effect state of free slots without
// assets. Header-only, so that only the suites that use it link the client library for it.

#include "client/effects/combat/field_effect_state.hpp"
#include "client/field/field_load.hpp"

#include <memory>

namespace ostwend::support {

struct BareEffectStateBuilder final : client::EffectStateBuilder {
    std::expected<client::FieldEffectState, std::string> build_effect_state(const world::SceneSource&) override {
        return client::FieldEffectState{};
    }
};

/// Services whose effect state is built without the disc's effect members.
inline std::shared_ptr<client::FieldLoadServices> bare_effect_field_services() {
    auto services = std::make_shared<client::FieldLoadServices>();
    services->effect_loaders.effect_state = std::make_unique<BareEffectStateBuilder>();
    return services;
}

}  // namespace ostwend::support
