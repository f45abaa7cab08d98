#pragma once

// The field objects' pass of the frame: a chest loops its closed clip, plays its opening and fades away, a broken
// prop fades and vanishes, and every object still shown gets its pose; in the glowing area chests also light the
// ground around them.

#include "data/native/native_matrix.hpp"
#include "world/model/model_types.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldObject;

/// The scene code of the area whose chests glow and light the ground.
inline constexpr std::uint32_t GLOWING_CHEST_AREA = 514;

/// What one object pass reads of the frame.
struct ObjectPassView {
    bool ring = false;            // a surface field: positions are brought next to `origin` on the field ring
    data::NativeVec4 origin{};    // the local character's position
    std::uint32_t scene_code = 0;
};

/// One object to draw this step.
struct FieldObjectDraw {
    std::size_t index = 0;  // into the object list
    data::NativeMat4 transform{};
    float alpha = 1.0f;
    bool glow = false;  // a glow quad goes first and the transform is scaled by 1.6
    friend bool operator==(const FieldObjectDraw&, const FieldObjectDraw&) = default;
};

/// Steps every object's counters, fade, clip and state once and fills `draws` (cleared first) with the objects to
/// draw, in list order.
void step_field_objects(std::vector<FieldObject>& objects, const ObjectPassView& view,
                        std::vector<FieldObjectDraw>& draws);

/// Appends the warm point light of every lit chest of the glowing area to `lights`; nothing elsewhere.
void append_chest_lights(const std::vector<FieldObject>& objects, const ObjectPassView& view,
                         std::vector<world::LightEntry>& lights);

/// The glow under a prop: pushed with the frame's world-to-screen view, the prop's point and its alpha.
class PropGlow {
public:
    virtual ~PropGlow() = default;
    virtual void push_prop_glow(desktop::Layers& layers, const world::Matrix4& view, const data::NativeVec4& position,
                                float alpha) = 0;
};
/// The ground glow of light round the prop's point (`draw_ground_glow`), its strength the prop's alpha.
std::unique_ptr<PropGlow> ground_prop_glow();

/// Presents the step's object draws with their clips into the layers, lit by the step's lights.
void present_field_objects(const std::vector<FieldObject>& objects, const std::vector<FieldObjectDraw>& draws,
                           desktop::Layers& layers, const world::Matrix4& view,
                           const std::vector<world::LightEntry>& lights, PropGlow& glow);

/// Rotation about Z, then Y, then X by the angles (radians, X first), scaled on the three axes, then moved to
/// the point; native matrix products.
data::NativeMat4 field_pose_matrix(const data::NativeVec4& angles, data::NativeFloat scale,
                                   const data::NativeVec4& point);
/// The point brought next to origin on the field ring (its own height and w), or the point itself.
data::NativeVec4 field_point_near(bool ring, const data::NativeVec4& origin, const data::NativeVec4& point);
/// The native matrix as host rows.
world::Matrix4 field_host_matrix(const data::NativeMat4& m);

}  // namespace ostwend::client
