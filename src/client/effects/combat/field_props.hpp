#pragma once

// The field's props and environment helpers: food breakables built from their server rows and drawn with their
// models, the door mask and phase timer of a dungeon room, and anchor points 250 above the ground.

#include "client/effects/shards/breakables.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::world {
class SceneResourceCache;
}

namespace ostwend::client {

inline constexpr std::uint8_t FIRST_FOOD_ROW_KIND = 22;
inline constexpr std::uint8_t LAST_FOOD_ROW_KIND = 37;

/// A food row of the server's breakable list.
struct FoodRow {
    NativeVec4 position{};
    std::array<std::uint32_t, 4> words{};  // the rest of the row, kept as received
    NativeVec4 rotation{};
    std::uint32_t identity = 0;
    std::uint8_t kind = 0;  // 22..37
};

/// The member "xgfood" + two lower-case hex digits of kind - 22 ("xgfood0f" for 37); none outside 22..37.
std::optional<std::string> food_member_name(std::uint8_t kind);

/// The food breakable of the row with its "CMP_trall" model and looping clip, not yet enabled. Messages:
/// "invalid Lathrim food row", the asset error's text, "Lathrim food animation {clip} missing".
std::expected<BreakableObject, std::string> build_food_object(world::SceneResourceCache& cache, const FoodRow& row);

/// The identity turned about z, then y, then x by the rotation's first three words, as three vu_rotate_matrix
/// calls turn it. The last turn a thread made is kept and handed back while the words stay the same.
data::NativeMat4 prop_turn(const NativeVec4& rotation);

/// The object's model on layer 10 at its place next to the reference (unless plain), turned, scaled and faded
/// by its alpha; nothing unless enabled.
void draw_breakable_object(const BreakableObject& object, desktop::Layers& layers, const world::Matrix4& view,
                           const data::CoordinateSpace& reference, const world::LightRig& rig);

/// The mask of a room's door actors: bits 0, 8, 16 and 24 for the first four doors.
std::uint32_t room_door_mask(std::uint32_t doors);

/// The room's phase timer after one step: phase + rate, less 1.0 once when that exceeds 1.0.
NativeFloat advance_room_phase(NativeFloat phase, NativeFloat rate);

struct GroundAnchor {
    NativeVec4 anchor{};
    NativeVec4 near_reference{};  // the anchor brought next to the reference across the field ring
    friend constexpr bool operator==(const GroundAnchor&, const GroundAnchor&) = default;
};

/// The point raised 250 above the ground (the field's ground height when given, else its own z), and its copy
/// next to the reference in plain single precision on a field.
GroundAnchor ground_anchor(std::optional<NativeFloat> field_ground, const NativeVec4& point,
                           const NativeVec4& reference);

}  // namespace ostwend::client
