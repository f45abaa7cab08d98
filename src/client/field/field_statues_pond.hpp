#pragma once

// The field's statues and water figure over the field visual effects: the builder and emitters the statue sync
// uses, the pond effects the pond sync uses, the spring placement, and the per-step update and draw of both.

#include "client/effects/pond/pond_figure.hpp"
#include "client/effects/statues/idol.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_services.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldScene;
struct FieldEffectAssets;

inline constexpr std::string_view SPRING_POSITION_CHANGED = "retained Spring position changed";

/// The statue's row from the server's entry: its tag the state, its owner the second word, its two blocks the
/// position and rotation.
StatueRow statue_row_of(const StatueUpdate& entry);

/// The statue builder and the pond effects over a place's assets (its scene cache, particle state, screen flash
/// channels and id counter), which must outlive them.
std::unique_ptr<StatueEffects> scene_statue_effects(FieldEffectAssets& assets);
std::unique_ptr<PondEffects> scene_pond_effects(FieldEffectAssets& assets);

/// Fills the field's empty pond slot with the water figure at the spring; a held pond must stand there.
std::expected<void, std::string> place_field_spring(FieldScene& scene, const data::NativeVec4& position,
                                                    std::int32_t size);

/// The view and space the field's effects test against this step.
data::ViewFrame field_effect_view(const FieldScene& scene);

/// Steps every statue that has its figure; their cues go to the cue list.
void step_field_statues(FieldScene& scene);
/// The pond's idle step; its system sound codes are appended to `codes`.
void step_field_pond(FieldScene& scene, FieldPond& pond, std::vector<std::uint32_t>& codes);

void draw_field_statues(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                        std::span<const world::LightEntry> lights);
/// One step of every field object's ring: its sixteen quads kept for the draw, an active ring named by the next
/// value of the effects' counter, a finished one losing its name. Nothing before the particles are loaded.
void step_field_object_rings(FieldScene& scene);

struct KeyedLight;

inline constexpr float RING_LIGHT_RAISE = 60.0f;
inline constexpr float RING_LIGHT_NEAR = 30.0f;
inline constexpr float RING_LIGHT_RANGE = 280.0f;

/// The light of every field object whose ring is named: a point light keyed by the ring's name at its centre
/// (brought next to the local character, raised 60), in the ring's inner colour, as bright as its alpha factor,
/// reaching from 30 to 280 as a chest's does.
void gather_object_ring_lights(const FieldScene& scene, std::vector<KeyedLight>& lights);

/// The sixteen quads of every field object's and then every statue's orbit ring shown on its last step, projected
/// on screen.
void draw_field_statue_rings(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view);
void draw_field_pond(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                     std::span<const world::LightEntry> lights);

}  // namespace ostwend::client
