#pragma once

// The particle state of one field: the particle world with its pool of direct particles, the sprites, static
// models, palette swaps and the one animation particles are drawn with, the stream of random particle details,
// the generation counter that names every particle instance, and the single marker emitter.

#include "client/effects/combat/spell_sprite.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/particles/particle_world.hpp"
#include "data/effect/random_streams.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::client {

/// The one marker emitter a field keeps.
struct ParticleMarker {
    bool active = false;
    data::NativeVec4 position{};
    std::uint64_t generation = 0;
};

/// A model's palette object and the palette drawn in its place.
struct ParticlePaletteSwap {
    std::uint32_t model_palette = 0;
    std::uint32_t replacement = 0;
    friend constexpr bool operator==(const ParticlePaletteSwap&, const ParticlePaletteSwap&) = default;
};

struct ParticleViewer {
    std::uint32_t actor = 0;
    std::uint16_t word = 0;
};

/// The camera the render step last drew with.
struct ParticleCamera {
    std::optional<data::ViewFrame> view;
    std::array<std::int32_t, 3> words{};
};

/// The running online effect of one actor: the effect slot it owns, if any, and its particles.
struct OnlineEffectEntry {
    bool slot_started = false;
    std::size_t slot_index = 0;
    std::uint32_t slot_serial = 0;
    std::vector<std::uint64_t> generations;
    std::uint32_t type = 0;
    // Types 20..34: the track slot started before the emitting one, which it outlives when its own step does
    // not end it; stopped with the entry too.
    std::optional<std::pair<std::size_t, std::uint32_t>> track_slot;
    friend bool operator==(const OnlineEffectEntry&, const OnlineEffectEntry&) = default;
};

struct ParticleFx {
    ParticleMarker marker;
    data::ParticleWorld world;
    std::shared_ptr<const data::SceneResource> scene;
    std::map<std::uint16_t, SharedEffSprite> sprites;
    std::map<std::uint16_t, world::ClipCursor> clip_cursors;
    std::map<std::uint16_t, std::vector<std::uint32_t>> model_nodes;
    std::map<std::uint16_t, std::vector<ParticlePaletteSwap>> palette_swaps;
    std::map<data::FrameTargetKey, OnlineEffectEntry> online_effects;  // by actor key
    std::map<data::FrameTargetKey, std::vector<std::uint64_t>> keyed_generations;  // cleared with the state
    data::Mt19937 random;
    std::uint64_t generation = 0;
    std::optional<ParticleViewer> viewer;  // set by the field frame every step
    ParticleCamera camera;
};

inline constexpr std::uint32_t PARTICLE_FX_SEED = 4352;
inline constexpr std::uint16_t PARTICLE_ANIMATED_RESOURCE = 86;

/// The particle state over the field's effect scene; a missing or malformed asset gives its message.
std::expected<ParticleFx, std::string> build_particle_fx(std::shared_ptr<const data::SceneResource> scene);

/// Every definition whose assets a build prepares, in preload order (a resource may come more than once).
std::vector<data::ParticleDefinition> particle_preload_definitions();

/// The static particle models: name, resource and palette object.
struct StaticParticleModel {
    std::string_view name;
    std::uint16_t resource = 0;
    std::optional<std::string_view> palette;
};
std::span<const StaticParticleModel> static_particle_models();

/// The number a new instance is named by: the counter plus one, stored back before anything else, so a
/// refused or failed spawn still uses its number.
std::uint64_t next_particle_generation(ParticleFx& fx);

/// Whether the resource draws with one pattern in a one-shot spawn (the models and the animated particle).
constexpr bool one_pattern_resource(std::uint16_t resource) {
    return data::model_resource(resource) || resource == PARTICLE_ANIMATED_RESOURCE;
}

/// The pattern count of the resource's sprite; a resource without one is a broken invariant.
std::uint16_t particle_sprite_patterns(const ParticleFx& fx, std::uint16_t resource);

}  // namespace ostwend::client
