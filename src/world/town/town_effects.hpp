#pragma once

// Small services the towns share in their steps: offsets on the 48000-unit town plane, the view-bearing test,
// effect lengths, the records of a step's plan and of the effects it asks for, the drifting smoke, the lens
// flares and the water's screen points for the renderer. Everything the console computes is native arithmetic.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/native/native_matrix.hpp"
#include "data/tables/lathrim_rng.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::data {
struct SceneResource;
struct WbxModel;
}  // namespace ostwend::data
namespace ostwend::desktop {
struct Layers;
struct LayerMark;
}  // namespace ostwend::desktop

namespace ostwend::world {

/// One item of a town's per-step plan; the kinds are each town's own.
struct TownDrawStep {
    std::uint64_t kind = 0;
    std::uint64_t value = 0;
    std::optional<data::NativeVec4> point{};  // the flare point of a flare step
    std::uint16_t frame = 0;                  // the effect frame of a flicker step
    friend bool operator==(const TownDrawStep&, const TownDrawStep&) = default;
};

/// One effect a town's present asks the town scene to draw.
struct TownEffectRequest {
    std::string scene_name;
    std::string effect_name;
    data::NativeVec4 position{};
    std::array<data::NativeFloat, 2> scale{};
    data::NativeFloat rotation{};
    data::NativeFloat opacity{};
    std::uint16_t frame = 0;
    std::uint16_t word = 20;
    std::uint8_t flag = 0;
    friend bool operator==(const TownEffectRequest&, const TownEffectRequest&) = default;
};

/// One drifting smoke puff of towns 02 and 04.
struct SmokeParticle {
    data::NativeVec4 position{};                          // w stays 0
    data::NativeFloat angle{};                            // degrees
    data::NativeFloat spin{0x3E800000u};                  // degrees a step, 0.25
    std::int32_t frame = 0;                               // the effect frame shown
    std::int32_t speed = 0;                               // units moved along x a step
    std::array<data::NativeFloat, 2> scale{data::NativeFloat{0x3F800000u}, data::NativeFloat{0x3F800000u}};
    data::NativeFloat rotation{};                         // radians
    data::NativeFloat opacity{0x3F800000u};
    std::uint16_t length = 0;                             // the smoke effect's length in frames
    friend bool operator==(const SmokeParticle&, const SmokeParticle&) = default;
};

/// a − r with x and y each folded once onto −24000..24000; (dx, dy, a.z, 1.0).
data::NativeVec4 wrap_offset(const data::NativeVec4& a, const data::NativeVec4& r);
/// o + r with x and y each folded once the same way; (x, y, o.z, 1.0).
data::NativeVec4 wrap_position(const data::NativeVec4& o, const data::NativeVec4& r);

/// Whether the bearing of p from the eye differs from the bearing of the target by less than half_width either
/// way (1/65536 turns), all three taken against the reference on the town plane.
bool bearing_in_view(const data::NativeVec4& p, std::int16_t half_width, const data::NativeVec4& eye,
                     const data::NativeVec4& target, const data::NativeVec4& reference);

struct BearingTest {
    bool in_view = false;
    std::int16_t difference = 0;  // half_width + bearing of p − bearing of the target
    friend bool operator==(const BearingTest&, const BearingTest&) = default;
};
/// The same test with the bearing difference it was decided on.
BearingTest bearing_in_view_with_angle(const data::NativeVec4& p, std::int16_t half_width,
                                       const data::NativeVec4& eye, const data::NativeVec4& target,
                                       const data::NativeVec4& reference);

/// The phase times 4096, truncated and saturated; 0 to 4095 for a phase in [0, 1).
std::int32_t phase_to_offset(data::NativeFloat phase);

/// The length of the named effect from its 0x0E00 record outside the frame section, or none.
std::optional<std::uint16_t> find_effect_length(const data::SceneResource& scene, std::string_view name);

/// Places the particle at random within 2500 across and 200 up or down of the reference, with a new speed,
/// angle and frame, drawing six values in that order.
void spawn_smoke_particle(SmokeParticle& particle, const data::NativeVec4& reference, data::LathrimRng& rng);
/// One step: frame, spin and drift; a particle that drifted beyond 5000 of the reference is spawned again.
/// The distance takes the native root for a selector above 1, the host's for 0 and 1.
void step_smoke_particle(SmokeParticle& particle, std::uint8_t sqrt_mode, const data::NativeVec4& reference,
                         data::LathrimRng& rng);
/// In view and nearer than 7000 to the reference.
bool smoke_particle_visible(const SmokeParticle& particle, std::uint8_t sqrt_mode, const data::NativeVec4& reference,
                            bool in_view);

/// The smoke effect of the particle as the towns ask for it.
TownEffectRequest smoke_effect_request(const SmokeParticle& particle);
/// The lens-flare effect of flare index 0 to 5 at the point.
TownEffectRequest flare_effect_request(std::size_t flare, const data::NativeVec4& point);

/// The six flare points from the light point towards its mirror image through the view block's centre.
std::array<data::NativeVec4, 6> layout_lens_flares(const data::NativeVec4& light,
                                                   std::span<const data::NativeFloat, 12> view_block);

/// One screen point per vertex of the model, meshes in order: (0, vertex position, x, y), x and y in [0, 1)
/// on screen. The vertex scale is applied in host precision, the transform natively, then the view's
/// projection to GS window coordinates.
std::vector<draw::FloatUvOverride> project_model_to_screen(const data::WbxModel& model,
                                                           const data::NativeMat4& transform,
                                                           const data::NativeMat4& view_projection);

/// Gives every model command added since the mark whose record asks for screen points a record of its own
/// holding a copy of the points. The old record is never changed, since the renderer may still hold it.
void set_screen_points_since(desktop::Layers& layers, const desktop::LayerMark& mark,
                             std::span<const draw::FloatUvOverride> points);

}  // namespace ostwend::world
