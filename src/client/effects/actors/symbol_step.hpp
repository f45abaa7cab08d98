#pragma once

// A symbol body's life once it stands in the field: idle, woken by the server into 30 activating steps with its
// sound, emitters and dust, then spent; its halo sprites and model drawn within view, and the light it gives
// while active.

#include "client/effects/actors/symbol_body.hpp"
#include "client/effects/combat/field_sound_cue.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/view/sprite_billboard.hpp"
#include "world/model/model_types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct ParticleFx;

inline constexpr std::uint32_t SYMBOL_STATE_IDLE = 0;
inline constexpr std::uint32_t SYMBOL_STATE_ACTIVATING = 1;
inline constexpr std::uint32_t SYMBOL_STATE_SPENT = 2;
inline constexpr std::uint64_t SYMBOL_ACTIVATION_CUE = 35;
inline constexpr std::uint16_t SYMBOL_FIRST_EMITTER = 123;
inline constexpr std::uint16_t SYMBOL_SECOND_EMITTER = 124;

/// The light a body gives while it holds an activation serial, fields in record order.
struct SymbolLight {
    std::uint64_t id = 0;  // the activation serial
    std::uint32_t zero = 0;
    data::NativeVec4 position{};
    std::array<std::uint32_t, 3> zeros{};
    std::array<data::NativeFloat, 3> colour{};  // 1.0, 127/255, 0.0
    data::NativeFloat intensity;                // the size jitter
    data::NativeFloat range_start;
    data::NativeFloat range;  // 1000.0
    std::uint16_t kind = 4;
    std::uint8_t flag = 1;
    friend constexpr bool operator==(const SymbolLight&, const SymbolLight&) = default;
};

/// One step of the body against the frame's view (its space is the reference) and the points of the field's
/// actors; the sound cues it raises, in order. Draws the particle state's twister.
std::vector<FieldSoundCue> step_symbol_body(SymbolBody& body, const data::ViewFrame& reference,
                                            std::span<const data::NativeVec4> points, ParticleFx& particles,
                                            std::uint64_t& serial_counter);

/// The halo's sprite entries of this step; nothing unless visible with a sprite.
void draw_symbol_sprites(const SymbolBody& body, desktop::Layers& layers, const data::CameraRotation& camera,
                         const data::NativeMat4& view);

/// The model on layer 10 with its clip, presented for re-posing; nothing unless visible with a model.
void draw_symbol_model(SymbolBody& body, desktop::Layers& layers, const world::Matrix4& view,
                       const world::LightRig& rig);

/// The body's light at its halo origin, brought next to the reference on the field ring; none without a serial.
std::optional<SymbolLight> symbol_body_light(const SymbolBody& body);

/// The light as an entry of the field's light list.
world::LightEntry symbol_light_entry(const SymbolLight& light);

}  // namespace ostwend::client
