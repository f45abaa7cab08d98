#pragma once

// The field's breakable objects, one frame at a time: their motion and events, whether they are drawn, their
// animation while drawn, and three frames of hiding once broken. Also the fade of things close to the camera.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "data/effect/coordinate_space.hpp"
#include "data/field/field_collectibles.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/model_types.hpp"

namespace ostwend::world {
struct ModelInstance;
}

namespace ostwend::client {

using data::NativeFloat;
using data::NativeVec4;

struct BreakableObject {
    NativeVec4 position{};
    std::uint8_t kind = 0;
    data::CollectibleMotion state;                      // its mode 3 is hidden for good
    std::shared_ptr<const data::SceneResource> scene;  // the model's scene, with its clips
    world::ClipCursor clip;
    bool ended = false;
    bool hiding = false;
    std::int8_t hide_countdown = 0;
    bool visible = false;  // written by every step

    // What a food object is built with and drawn from.
    std::array<std::uint32_t, 4> row_words{};  // the rest of the server row, as received
    NativeVec4 rotation{};                     // radians about X, Y and Z
    NativeVec4 scale{data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE};
    NativeFloat alpha = data::NATIVE_ONE;
    std::shared_ptr<world::ModelInstance> model;
    std::uint32_t phase = 1;
    NativeVec4 home{};
    std::array<NativeFloat, 2> size{NativeFloat{0x42700000u}, NativeFloat{0x41F00000u}};  // 60.0, 30.0
    std::int32_t label = -1;
    std::uint32_t identity = 0;  // the row's, with its top bit set
    bool enabled = false;        // drawn only once set
};

/// One frame of the object: the events of its motion (none once hidden or ended), drawn within 7000 units
/// of the nearest point and in view, its clip advanced only while drawn.
data::CollectibleEvents step_breakable_object(BreakableObject& object, const data::ViewFrame& view,
                                              std::span<const NativeVec4> points, data::Mt19937& stream);

struct CameraFadeParams {
    NativeVec4 reference{};
    NativeFloat radius_at_0;
    NativeFloat radius_at_8192;
    std::int16_t angle = 0;
    std::uint32_t camera_kind = 0;  // 1: no near fade
    std::uint32_t mode = 0;         // 3: no fade at all
    bool wide = false;              // the far fade from 7000 over 600, else from 4000 over 400
    friend constexpr bool operator==(const CameraFadeParams&, const CameraFadeParams&) = default;
};

struct CameraFadeResult {
    NativeFloat faded;
    NativeFloat draw_alpha;  // the alpha itself while near, else the faded one
    bool visible = false;
    friend constexpr bool operator==(const CameraFadeResult&, const CameraFadeResult&) = default;
};

/// The alpha of a point faded near the camera's reference point and far from it.
CameraFadeResult camera_fade_alpha(const CameraFadeParams& params, const NativeVec4& point, NativeFloat alpha,
                                   bool near_test, const data::CoordinateSpace& space);

}  // namespace ostwend::client
