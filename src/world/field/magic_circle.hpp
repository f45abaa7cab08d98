#pragma once

// The magic circles of a field's portals: the shared circle model and particle pattern, and per portal its
// clip, particle state, view test and fade.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/effect/portal_particles.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/native_matrix.hpp"
#include "world/character/model_instance.hpp"

namespace ostwend::data {
class Archive;
}

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

struct PatternSprite {
    std::uint16_t u = 0;  // 1/128 texels
    std::uint16_t v = 0;
    std::uint16_t alpha = 0;
    friend constexpr bool operator==(const PatternSprite&, const PatternSprite&) = default;
};

/// The blend of a pattern's flags (bits 0..2): the body override blends 0..7.
draw::Blend pattern_blend(std::uint16_t flags);

struct ParticlePattern {
    std::vector<PatternSprite> sprites;
    std::uint32_t texture_object = 0;
    std::uint32_t texture_entry = 0;  // position in the scene's decoded texture set
    std::uint32_t texture_palette = 0;  // the texture's default palette object
    std::array<data::NativeFloat, 4> size_factors{};
    std::array<std::uint16_t, 2> offsets{};  // 1/128 texels, added to every sprite's u and v
    bool additive = false;                   // flag bit 3
    draw::Blend blend{};
    friend bool operator==(const ParticlePattern&, const ParticlePattern&) = default;
};

struct MagicCircleAssets {
    ModelInstance model;  // "CMP_xmagcir0" with "CLT_x031c2" bound to "MAT_clut"
    SharedScene scene;
    ParticlePattern pattern;
    data::Mt19937 generator;
    std::uint16_t start_value = 0;
};

inline constexpr std::size_t MAGIC_CIRCLE_PARTICLES = data::PORTAL_PARTICLE_SLOTS;

/// A circle's particles; the draw reads a live slot's position, scale, colour, spin, drawing factor (its
/// opacity) and pattern frame (its sprite).
using PortalParticle = data::PortalParticle;

struct MagicCircle {
    data::PortalParticles particles;
    std::uint64_t clip = 0;
    std::uint32_t time = 0;
    std::uint32_t reached_time = 0;
    std::uint32_t step = 256;
    std::uint32_t particle_mode = 0;
    std::int32_t particle_count = 0;
    std::uint8_t active = 0;
    std::uint8_t visible = 0;
    data::NativeVec4 position{};
    data::NativeVec3 angles{};  // radians about the first, second and third axes
    std::uint16_t kind = 0;
    friend bool operator==(const MagicCircle&, const MagicCircle&) = default;
};

/// The emission, motion and reset of a circle's particles.
class PortalParticleRules {
public:
    virtual ~PortalParticleRules() = default;
    virtual void reset(MagicCircle& circle, std::uint16_t start_value) = 0;
    virtual void emit(MagicCircle& circle, std::uint32_t mode, std::int32_t count, const data::NativeVec4& position) = 0;
    virtual void update(MagicCircle& circle, const std::optional<data::NativeVec4>& camera, data::Mt19937& generator,
                        const ParticlePattern& pattern) = 0;
};

/// Frees the circle's particles and sets their pattern count to the start value.
void reset_portal_particles(MagicCircle& circle, std::uint16_t start_value);
/// The particles of the particle mode (the portal state) with the count as the spawn argument.
void emit_portal_particles(MagicCircle& circle, std::uint32_t mode, std::int32_t count,
                           const data::NativeVec4& position);
/// One step of the particles, in field-ring space around the camera when there is one, else plain.
void update_portal_particles(MagicCircle& circle, const std::optional<data::NativeVec4>& camera,
                             data::Mt19937& generator, const ParticlePattern& pattern);

/// The field's particle rules: the three operations above.
class CirclePortalParticleRules final : public PortalParticleRules {
public:
    void reset(MagicCircle& circle, std::uint16_t start_value) override;
    void emit(MagicCircle& circle, std::uint32_t mode, std::int32_t count, const data::NativeVec4& position) override;
    void update(MagicCircle& circle, const std::optional<data::NativeVec4>& camera, data::Mt19937& generator,
                const ParticlePattern& pattern) override;
};

/// The shared assets from "xmagcir": the scene loader's, model and binding errors; NotFound "EFF_xmagpat1"
/// without its effect record, "EFF_xmagpat1's texture"; Format "EFF_xmagpat1 read at 0x{offset} runs past the
/// WBX data".
std::expected<MagicCircleAssets, data::AssetError> load_magic_circle_assets(const data::Archive& archive);

/// The pattern of an effect object of a loaded scene, read as the circle's assets read theirs.
std::expected<ParticlePattern, data::AssetError> read_particle_pattern(const data::SceneResource& scene,
                                                                       std::string_view object_name);

/// One step: cull, reset, emit and move the particles, advance the clip of a visible circle. True when the
/// clip came to its end this step.
bool update_magic_circle(MagicCircle& circle, MagicCircleAssets& assets, PortalParticleRules& rules,
                         const data::NativeVec4& position, const data::NativeVec4& camera, bool plain_offsets,
                         bool distance_cull);

/// An eye and target of a camera setup, with its field-of-view value.
struct CameraSetup {
    data::NativeVec4 eye{};
    data::NativeVec4 target{};
    data::NativeFloat fov;
    friend constexpr bool operator==(const CameraSetup&, const CameraSetup&) = default;
};

struct CameraRecord {
    std::array<CameraSetup, 3> setups{};
    std::uint16_t mode = 0;  // 2 the third setup, 3 the second, others the first
    friend constexpr bool operator==(const CameraRecord&, const CameraRecord&) = default;
};

/// The setup the camera mode picks.
const CameraSetup& magic_circle_camera(const CameraRecord& camera);

/// Whether the point lies within 0x3000 units (67.5 degrees) either side of the view direction.
bool magic_circle_in_view(const data::NativeVec4& point, const CameraSetup& setup);

/// 1.0 up to 7000 units from the eye in three dimensions, falling to 0.0 at 7600.
data::NativeFloat magic_circle_fade(const data::NativeVec4& point, const CameraSetup& setup);

/// The identity turned about the third, second and first axes by the angles, moved to the position.
data::NativeMat4 magic_circle_matrix(const data::NativeVec4& position, const data::NativeVec3& angles);

/// Draws the circle model of a visible circle in view with a fade above 0 at depth 20, then its live particles
/// as quads facing the camera, sorted into layer 20; returns the fade used, none when nothing was drawn.
std::optional<data::NativeFloat> present_magic_circle(const MagicCircle& circle, MagicCircleAssets& assets,
                                                      desktop::Layers& layers, const Matrix4& view,
                                                      const CameraRecord& camera, const data::NativeVec4& position,
                                                      const data::NativeVec3& angles, const LightRig& rig);

}  // namespace ostwend::world
