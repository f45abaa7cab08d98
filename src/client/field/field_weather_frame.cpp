/*
 * Steps and draws the weather of a generated field. Both entry points share one lookup, which
 * yields the environment only on a surface area that has weather and a placement; without it they
 * do nothing. A step takes its map and holes from the placement, its centre from the character and
 * its heading from the active camera.
 */
#include "client/field/field_weather_frame.hpp"

#include "client/effects/weather/weather_step.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/normal_field_disc.hpp"
#include "data/field/field_placement.hpp"
#include "data/view/sprite_billboard.hpp"

#include <bit>

namespace ostwend::client {
namespace {

// The generated field's environment while it has its weather, else null.
DiscFieldEnvironment* scene_weather_environment(const FieldScene& scene) {
    if (scene.area_kind != AREA_SURFACE) return nullptr;
    auto* environment = dynamic_cast<DiscFieldEnvironment*>(scene.surface_area.get());
    // The placement is part of the test because step_scene_weather dereferences it with no check
    // of its own.
    return environment != nullptr && environment->weather && environment->scene.placement ? environment : nullptr;
}

// Carries the float's bits over unchanged, so 1.0f becomes the word 0x3F800000.
data::NativeFloat scene_weather_word(float value) { return data::NativeFloat{std::bit_cast<std::uint32_t>(value)}; }

}  // namespace

WeatherFlash step_scene_weather(FieldScene& scene) {
    DiscFieldEnvironment* environment = scene_weather_environment(scene);
    if (environment == nullptr) return {};
    const data::LathrimFieldPlacement& placement = *environment->scene.placement;
    const data::WeatherContext view{.map = placement.terrain.map, .holes = placement.check3,
                                    .centre = scene.motion.position};
    // Only the third angle of the active camera slot reaches the weather, as its heading.
    const data::NativeFloat heading = world::active_camera_slot(scene.camera).angles[2];
    const WeatherStepResult step = step_field_weather(*environment->weather, view, scene.motion.position, heading);
    return {.flash = step.flash, .sound = step.sound};
}

void draw_scene_weather(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view) {
    const DiscFieldEnvironment* environment = scene_weather_environment(scene);
    if (environment == nullptr) return;
    const world::NormalFieldScene& field = environment->scene;
    WeatherFog fog;
    for (std::size_t i = 0; i < 3; ++i) fog.colour[i] = scene_weather_word(field.fog_channels[i]);
    fog.distances = {scene_weather_word(field.fog_near), scene_weather_word(field.fog_far),
                     scene_weather_word(field.fog_percentage)};
    draw_field_weather(*environment->weather, layers, data::sprite_facing_rotation(view.camera.world_to_camera),
                       view.camera.world_to_screen, fog);
}

}  // namespace ostwend::client
