/*
 * Wraps the free functions that load a field's effect assets in loader objects, handed out through
 * three factories. The loaders keep no state. The cast and homing loaders move what they loaded
 * into a heap object the caller owns, while the effect state comes back by value. A failure
 * returns the loading function's own error.
 */
#include "client/field/field_services.hpp"

#include "client/effects/combat/field_effect_loading.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/field/field_particles.hpp"
#include "data/scene/scene_resource.hpp"
namespace ostwend::client {

// Defined here because the header only forward-declares the state, and reaching `fx` needs the
// full type. The result points into the state, so it must not outlive it.
ParticleFx* FieldParticleFx::particle_fx() {
    FieldParticleState* state = particle_state();
    return state != nullptr ? &state->fx : nullptr;
}

namespace {

class DiscCastAssetLoader final : public CastAssetLoader {
public:
    std::expected<std::unique_ptr<FieldParticleFx>, std::string> load_cast_assets(
        const world::SceneSource& source) override {
        // Without `client::` the name would find this member function, not the free loader.
        auto state = client::load_cast_assets(source);
        if (!state) return std::unexpected(std::move(state.error()));
        return std::make_unique<FieldParticles>(std::move(*state));
    }
};

class DiscEffectStateBuilder final : public EffectStateBuilder {
public:
    std::expected<FieldEffectState, std::string> build_effect_state(const world::SceneSource& source) override {
        return load_field_effect_state(source);
    }
};

class LoadedHomingCinematics final : public HomingCinematicAssets {
public:
    explicit LoadedHomingCinematics(HomingCinematicFx fx) : fx_(std::move(fx)) {}
    // The reference is valid only while this object lives.
    HomingCinematicFx& cinematics() override { return fx_; }

private:
    HomingCinematicFx fx_;
};

class SceneHomingAssetLoader final : public HomingAssetLoader {
public:
    std::expected<std::unique_ptr<HomingCinematicAssets>, std::string> load_homing_cinematic_assets(
        const world::SceneSource& source) override {
        auto fx = client::load_homing_cinematic_assets(source);
        if (!fx) return std::unexpected(std::move(fx.error()));
        return std::make_unique<LoadedHomingCinematics>(std::move(*fx));
    }
};

}  // namespace

std::unique_ptr<CastAssetLoader> cast_asset_loader() { return std::make_unique<DiscCastAssetLoader>(); }
std::unique_ptr<EffectStateBuilder> disc_effect_state_builder() { return std::make_unique<DiscEffectStateBuilder>(); }
std::unique_ptr<HomingAssetLoader> homing_asset_loader() { return std::make_unique<SceneHomingAssetLoader>(); }

}  // namespace ostwend::client
