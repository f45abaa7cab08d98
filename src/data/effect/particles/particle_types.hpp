#pragma once

// The records the particle modules share: the packed definition of a particle id, the emitter tables' rows,
// the spawn entries of effect lists and the state of one online particle with its draw record.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ostwend::data {

/// Resources drawn with a clump model.
constexpr bool model_resource(std::uint16_t r) {
    return r == 42 || r == 43 || (r >= 68 && r <= 74) || r == 82 || (r >= 190 && r <= 203);
}

/// A particle id resolved to what it draws, packed as the game passes it: particle id in bits 0..15,
/// resource 16..31, the variant byte 32..39 and the sheet byte 40..47. A sheet byte of 2, which no definition
/// has, marks "none"; the other bytes of such a word mean nothing.
struct ParticleDefinition {
    std::uint64_t word = 0;

    constexpr std::uint16_t particle() const { return static_cast<std::uint16_t>(word); }
    constexpr std::uint16_t resource() const { return static_cast<std::uint16_t>(word >> 16); }
    constexpr bool variant() const { return static_cast<std::uint8_t>(word >> 32) != 0; }
    constexpr bool sheet() const { return static_cast<std::uint8_t>(word >> 40) == 1; }
    /// The two flag bytes (variant low, sheet high), as particles and emitters carry them.
    constexpr std::uint16_t flags() const { return static_cast<std::uint16_t>(word >> 32); }
    constexpr bool none() const { return static_cast<std::uint8_t>(word >> 40) == 2; }
    /// Drawn with a clump model, one pattern.
    constexpr bool model() const { return model_resource(resource()); }
    /// The animation a resource-86 particle is drawn with; none for every other resource.
    constexpr std::optional<std::string_view> animation_name() const {
        if (resource() == 86) return std::string_view{"ANM_x305"};
        return std::nullopt;
    }
    friend constexpr bool operator==(const ParticleDefinition&, const ParticleDefinition&) = default;
};

constexpr ParticleDefinition make_particle_definition(std::uint16_t particle, std::uint16_t resource, bool variant,
                                                      bool sheet) {
    return {std::uint64_t{particle} | (std::uint64_t{resource} << 16) | (std::uint64_t{variant ? 1u : 0u} << 32) |
            (std::uint64_t{sheet ? 1u : 0u} << 40)};
}

/// The definition word of a particle's or emitter's id, resource and two flag bytes.
constexpr std::uint64_t definition_word(std::uint16_t particle, std::uint16_t resource, std::uint16_t flags) {
    return std::uint64_t{particle} | (std::uint64_t{resource} << 16) | (std::uint64_t{flags} << 32);
}

/// The definition with another resource; id and flags kept.
constexpr ParticleDefinition with_resource(ParticleDefinition d, std::uint16_t resource) {
    return {(d.word & ~(std::uint64_t{0xFFFF} << 16)) | (std::uint64_t{resource} << 16)};
}

inline constexpr ParticleDefinition NO_PARTICLE_DEFINITION{std::uint64_t{2} << 40};

/// The first fields of a new particle instance's spawn block.
struct SpawnParams {
    NativeFloat factor;  // 0.0..1.0, from the emitter rate
    NativeFloat second;
    ParticleDefinition definition;
    bool kind_flag = false;
    std::array<std::uint8_t, 2> bytes{};
    friend constexpr bool operator==(const SpawnParams&, const SpawnParams&) = default;
};

/// One particle of an effect's list, raised by target height × factor + offset.
struct ParticleSpec {
    NativeFloat height_factor;
    NativeFloat height_offset;
    ParticleDefinition definition;
    friend constexpr bool operator==(const ParticleSpec&, const ParticleSpec&) = default;
};

inline constexpr std::uint8_t SPREAD_POINT = 0;
inline constexpr std::uint8_t SPREAD_CIRCLE = 1;
inline constexpr std::uint8_t SPREAD_SPHERE_BAND = 2;
inline constexpr std::uint8_t SPREAD_DIRECTIONS = 3;

/// The emission parameters of a particle id.
struct EmitterDescriptor {
    NativeFloat radius;
    NativeFloat radius_variance;
    NativeFloat speed;
    NativeFloat rate;   // particles per second, or the burst size
    std::int16_t life = 0;  // frames, −1 no limit
    std::int16_t fade_in = 0;  // out of 2048 per step
    std::uint8_t spread = SPREAD_POINT;
    friend constexpr bool operator==(const EmitterDescriptor&, const EmitterDescriptor&) = default;
};

/// One step of a record particle's motion program.
struct EmitterTrack {
    std::uint32_t enabled = 0;
    std::uint32_t kind_word = 0;  // kind in bits 16..23, sub-kind in 0..7
    std::int16_t angle_step = 0;
    NativeFloat radius;
    NativeFloat r, s, u, g;
    constexpr std::uint8_t kind() const { return static_cast<std::uint8_t>(kind_word >> 16); }
    constexpr std::uint8_t sub_kind() const { return static_cast<std::uint8_t>(kind_word); }
    friend constexpr bool operator==(const EmitterTrack&, const EmitterTrack&) = default;
};

inline constexpr std::uint8_t RECORD_RELATIVE = 0x20;
inline constexpr std::uint8_t RECORD_RANDOM_ROLL = 0x40;

/// A row of the game's emitter record table.
struct EmitterRecord {
    std::array<EmitterTrack, 4> tracks{};
    std::uint8_t modes = 0;  // spread in the high nibble, emission mode (2 burst) in the low
    std::uint8_t record_flags = 0;  // direction mode in the low nibble, RECORD_RELATIVE, RECORD_RANDOM_ROLL
    std::uint16_t variants = 0;  // resource variants in the low nibble
    std::int16_t duration = 0;
    NativeFloat radius;
    std::int16_t life = 0;
    std::uint16_t resource = 0;
    std::array<std::int16_t, 2> base_angles{};  // azimuth, elevation
    NativeFloat speed;
    NativeFloat rate;
    NativeFloat radius_variance;
    NativeFloat life_variance;
    NativeFloat speed_variance;
    std::array<std::int16_t, 2> spreads{};
    std::int16_t fade_in = 0;
    std::int16_t fade_out = 0;
    constexpr std::uint8_t direction_mode() const { return record_flags & 0x0F; }
    constexpr std::uint8_t variant_count() const { return static_cast<std::uint8_t>(variants & 0x0F); }
    friend constexpr bool operator==(const EmitterRecord&, const EmitterRecord&) = default;
};

/// The spawn state of a registered emitter.
struct EmitterState {
    NativeFloat accumulator;
    std::int16_t age = 0;
    std::int16_t emitted = 0;
    std::uint16_t particle = 0;
    std::uint16_t resource = 0;
    std::uint16_t flags = 0;
    std::uint8_t state = 0;  // 0 or 1 active, 2 finished
    std::uint8_t removable = 0;
    std::uint8_t stopped = 0;
    friend constexpr bool operator==(const EmitterState&, const EmitterState&) = default;
};

inline constexpr std::uint8_t FADE_IN = 0;
inline constexpr std::uint8_t FADE_STEADY = 1;
inline constexpr std::uint8_t FADE_OUT = 2;
inline constexpr std::uint8_t FADED_OUT = 3;

/// One live particle.
struct OnlineParticle {
    std::uint32_t animation_flag = 0;  // 1 for the animated model particle (resource 86)
    std::uint32_t animation_frame = 0;  // 8.8
    std::uint32_t unwrapped_animation_frame = 0;
    NativeVec3 rotation{};
    NativeVec3 position{};
    NativeVec3 direction{};
    NativeVec3 velocity{};
    NativeFloat speed;
    NativeVec3 offset{};
    NativeVec3 scale{};
    NativeFloat alpha_factor;
    NativeFloat base_scale;
    NativeVec3 origin{};
    std::uint16_t particle = 0;
    std::uint16_t resource = 0;
    std::uint16_t flags = 0;  // variant low byte, sheet high byte
    std::uint8_t state = 2;
    std::uint8_t second_state = 0;
    std::int16_t life = 0;
    std::int16_t age = 0;
    std::int16_t count = 0;
    std::int16_t fade = 0;  // 0..2048
    std::int16_t pattern_frame = 0;
    std::int16_t angle = 0;
    std::uint16_t roll = 0;
    std::uint16_t pattern_count = 1;
    std::uint8_t alive = 0;
    std::uint8_t dead = 0;
    std::uint8_t track_mask = 0x0F;
    std::uint8_t fade_state = FADE_IN;
    friend constexpr bool operator==(const OnlineParticle&, const OnlineParticle&) = default;
};

inline constexpr std::uint64_t PARTICLE_SLOT_LIVE = 1;
inline constexpr std::uint64_t PARTICLE_SLOT_FREE = 2;

struct OnlineParticleSlot {
    std::uint64_t state = PARTICLE_SLOT_FREE;
    std::uint64_t generation = 0;
    OnlineParticle particle{};
    friend constexpr bool operator==(const OnlineParticleSlot&, const OnlineParticleSlot&) = default;
};

inline constexpr std::uint8_t PARTICLE_DRAW_SPRITE = 0;
inline constexpr std::uint8_t PARTICLE_DRAW_MODEL = 1;
inline constexpr std::uint8_t PARTICLE_DRAW_NOTHING = 2;

/// What one step leaves to draw.
struct OnlineParticleDraw {
    std::uint8_t kind = PARTICLE_DRAW_NOTHING;
    std::uint32_t animation_frame = 0;
    std::uint32_t unwrapped_animation_frame = 0;
    NativeVec3 rotation{};
    NativeVec3 position{};
    NativeFloat alpha;
    NativeVec3 scale{};
    std::int16_t pattern_frame = 0;
    std::uint16_t roll = 0;
    friend constexpr bool operator==(const OnlineParticleDraw&, const OnlineParticleDraw&) = default;
};

/// The model animation of a resource-86 particle.
struct ParticleAnimation {
    std::uint32_t frame_count = 0;
    bool loops = false;
    friend constexpr bool operator==(const ParticleAnimation&, const ParticleAnimation&) = default;
};

}  // namespace ostwend::data
