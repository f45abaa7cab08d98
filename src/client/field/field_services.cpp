#include "client/field/field_services.hpp"

#include "client/effects/combat/field_effect_loading.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/field/field_particles.hpp"
#include "data/scene/scene_resource.hpp"
#include "platform/logging.hpp"

#include <atomic>

namespace ostwend::client {
namespace {

void note_missing(std::atomic<bool>& noted, std::string_view subsystem) {
    if (noted.exchange(true)) return;
    static const platform::Logger log("ostwend_client::lathrim_field");
    log.info("the {} is not built yet; it does nothing", subsystem);
}

class NullStatueEffects final : public StatueEffects {
public:
    std::expected<FieldStatue, std::string> load_statue_rows(const StatueUpdate& entry) override {
        note();
        FieldStatue statue;
        statue.update = entry;
        statue.kind = entry.kind;
        return statue;
    }
    void finish_emitter(std::uint64_t) override { note(); }

private:
    static void note() {
        static std::atomic<bool> noted{false};
        note_missing(noted, "statue builder");
    }
};

class NullSymbolBuilder final : public SymbolBuilder {
public:
    std::expected<FieldSymbol, std::string> load_symbol_body(const SymbolUpdate& entry) override {
        static std::atomic<bool> noted{false};
        note_missing(noted, "symbol body builder");
        FieldSymbol symbol;
        symbol.update = entry;
        return symbol;
    }
};

class NullPondEffects final : public PondEffects {
public:
    void step_pond(FieldPond&, const PondState&, bool, const PondListener&, std::span<const data::NativeVec4>,
                   std::uint64_t&, std::vector<std::uint32_t>&) override {
        note();
    }
    void reset_pond(FieldPond& pond, bool) override {
        note();
        pond.busy = 0;
    }

private:
    static void note() {
        static std::atomic<bool> noted{false};
        note_missing(noted, "pond effect");
    }
};

}  // namespace

std::unique_ptr<StatueEffects> null_statue_effects() { return std::make_unique<NullStatueEffects>(); }
std::unique_ptr<SymbolBuilder> null_symbol_builder() { return std::make_unique<NullSymbolBuilder>(); }
std::unique_ptr<PondEffects> null_pond_effects() { return std::make_unique<NullPondEffects>(); }

ParticleFx* FieldParticleFx::particle_fx() {
    FieldParticleState* state = particle_state();
    return state != nullptr ? &state->fx : nullptr;
}

namespace {

class DiscCastAssetLoader final : public CastAssetLoader {
public:
    std::expected<std::unique_ptr<FieldParticleFx>, std::string> load_cast_assets(
        const world::SceneSource& source) override {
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

namespace {

class NullRemoteBodyBuilder final : public RemoteBodyBuilder {
public:
    std::expected<RemoteBody, RemoteBodyError> build_remote_body(const AdmissionEntry& entry) override {
        static std::atomic<bool> noted{false};
        note_missing(noted, "field's remote player bodies");
        RemoteBody body;
        body.character_class = entry.appearance[0];
        return body;
    }
};

}  // namespace

std::unique_ptr<RemoteBodyBuilder> null_remote_body_builder() { return std::make_unique<NullRemoteBodyBuilder>(); }

}  // namespace ostwend::client
