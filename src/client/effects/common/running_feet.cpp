/*
 * Poses the whole body once in the running motion and reads both feet from that one pose, so they
 * belong to the same instant. The result is all or nothing: without a scene, a pose or either
 * foot, present stays false and both points stay zero.
 */
#include "client/effects/common/running_feet.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/avatar.hpp"

#include <optional>
#include <string_view>

namespace ostwend::client {

namespace {

constexpr std::int16_t FEET_RUNNING_STATE = 5;

std::optional<data::NativeVec4> feet_posed_foot(const world::Avatar& avatar, const world::ObjectTransformMap& pose,
                                           std::string_view name) {
    const auto& objects = avatar.scene->index.objects;
    for (const std::uint32_t id : avatar.object_ids) {
        // Ids outside the scene's object list are skipped, which also protects the name lookup.
        if (id >= objects.size() || objects[id].name != name) continue;
        const auto posed = pose.find(id);
        // The first object with the name decides; if it has no pose, later ones of the same name
        // are not tried.
        if (posed == pose.end()) return std::nullopt;
        const world::Matrix4& m = posed->second;
        // Elements 12 to 14 hold the matrix's translation, here the foot's place.
        return data::NativeVec4{data::native_word(m[12]), data::native_word(m[13]), data::native_word(m[14]),
                                data::NATIVE_ONE};
    }
    return std::nullopt;
}

}  // namespace

FeetPositions running_feet_positions(const world::Avatar& avatar, std::uint32_t clip_position,
                                     const std::array<float, 3>& position, const std::array<float, 3>& angles) {
    if (!avatar.scene) return {};
    const world::ObjectTransformMap pose =
        world::pose_chara_motion(avatar, FEET_RUNNING_STATE, clip_position, position, angles);
    if (pose.empty()) return {};
    const std::optional<data::NativeVec4> left = feet_posed_foot(avatar, pose, "OBJ_t0 l foot");
    if (!left) return {};
    const std::optional<data::NativeVec4> right = feet_posed_foot(avatar, pose, "OBJ_t0 r foot");
    if (!right) return {};
    return {.present = true, .left = *left, .right = *right};
}

}  // namespace ostwend::client
