/*
 * Fills a place's pond slot with the spring's water figure and passes emitter requests on to its
 * particle state. The effects object keeps no state of its own: it works on the place's record by
 * reference, so repeated requests meet what earlier ones left there.
 */
#include "client/field/field_place_effects.hpp"

#include "client/effects/particles/particle_spawn.hpp"
#include "client/effects/pond/pond_figure.hpp"
#include "client/field/field_assets.hpp"
#include "client/field/field_statues_pond.hpp"

#include "platform/logging.hpp"

#include <atomic>

namespace ostwend::client {
namespace {

class PlaceFieldEffects final : public NormalFieldEffects {
public:
    explicit PlaceFieldEffects(FieldEffects& effects) : effects_(effects) {}

    std::expected<void, std::string> load_field_water(const data::NativeVec4& position, std::int32_t size) override {
        return fill_spring_pond(effects_.pond, effects_.assets.scene_resources.get(), position, size);
    }
    void register_emitter(std::uint32_t particle, const data::NativeVec4& position) override {
        // Without particles the emitter is dropped silently, as the call has no result to report
        // it by.
        ParticleFx* fx = effects_.assets.particles ? effects_.assets.particles->particle_fx() : nullptr;
        if (fx != nullptr) register_particle_emitter(*fx, data::ParticleDefinition{particle}, position);
    }

private:
    FieldEffects& effects_;
};

}  // namespace

std::expected<void, std::string> fill_spring_pond(std::optional<FieldPond>& pond, world::SceneResourceCache* cache,
                                                  const data::NativeVec4& position, std::int32_t size) {
    // Comes before the cache check, so asking again at the same position succeeds without a cache
    // and loads nothing. The size is not compared.
    if (pond) {
        if (pond->position != position) return std::unexpected(std::string{SPRING_POSITION_CHANGED});
        return {};
    }
    if (cache == nullptr) return std::unexpected(std::string{"no Lathrim scene cache for the spring"});
    auto figure = load_field_water_models(*cache, position, size);
    if (!figure) {
        // A disc without the spring's figure shows no water; the field goes on.
        static std::atomic<bool> noted{false};
        // `exchange` lets one caller through for the whole run, even when several places fail to
        // load the figure.
        if (!noted.exchange(true)) {
            static const platform::Logger log("ostwend_client::lathrim_field");
            log.warn("the spring shows no water: {}", figure.error());
        }
        return {};
    }
    FieldPond filled;
    filled.position = position;
    // Read before the move below takes the figure's contents; the slot itself is assigned last, so
    // it never holds a half-filled pond.
    filled.visible = figure->active;
    filled.figure = std::make_shared<PondFigure>(std::move(*figure));
    pond = std::move(filled);
    return {};
}

std::shared_ptr<NormalFieldEffects> place_field_effects(FieldEffects& effects) {
    return std::make_shared<PlaceFieldEffects>(effects);
}

}  // namespace ostwend::client
