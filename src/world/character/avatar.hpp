#pragma once

// Avatars: the body of a character's "CMP_trall" model with its 26 motion-state clips and its weapon, posed
// from a motion state and clip position, and drawn for the town's remote characters.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/core/asset_error.hpp"
#include "world/model/body.hpp"
#include "world/model/scene_cache.hpp"

namespace ostwend::data {
struct AnimationClip;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

inline constexpr std::size_t AVATAR_MOTION_STATES = 26;

struct Avatar {
    Body body;
    std::vector<std::uint32_t> object_ids;
    std::vector<std::uint64_t> clip_bindings;  // one clip per motion state, in state order
    std::vector<std::uint32_t> entries;        // left empty
    std::uint32_t word0 = 0;
    std::uint32_t word1 = 0;
    SharedScene scene;
};

/// A drawn character's motion and pose, kept by the town scene.
struct PlayerStateRecord {
    std::int16_t motion_state = 0;
    std::uint32_t frame = 0;  // 24.8
    std::uint32_t sample_frame = 0;
    std::uint16_t step = 256;
    std::uint32_t flags = 0;  // bit 18: fixed-directional lighting
    std::array<float, 3> position{};
    std::uint32_t position_word = 0;
    std::array<float, 3> angles{};  // radians about x, y and z
    std::uint32_t angles_word = 0;
    float opacity = 1.0f;
};

/// The motion state held to 0..25.
std::int16_t clamp_motion_state(std::int16_t state);

std::expected<Avatar, data::AssetError> build_avatar(SceneResourceCache& cache, std::string_view member_name,
                                                     std::span<const std::string> clip_names,
                                                     std::string_view weapon_member, std::int16_t job);

/// The avatar's animated and listed objects at the state's clip and position, placed by
/// RotZ × RotY × RotX × T with the C library's sines and cosines.
ObjectTransformMap pose_chara_motion(const Avatar& avatar, std::int16_t state, std::uint32_t clip_position,
                                     const std::array<float, 3>& position, const std::array<float, 3>& angles);

struct AvatarMotionRequest {
    const LightRig& rig;
    Avatar& avatar;
    const Matrix4& view;
    const PlayerStateRecord& record;
};

/// Presents the avatar with the layers' alpha from the fade and the far value from the base; the alpha is
/// 128 again afterwards.
void present_avatar_motion(desktop::Layers& layers, float fade, float far_base, const AvatarMotionRequest& request);

std::vector<const data::AnimationClip*> resolve_clip_records(std::span<const std::uint64_t> clips,
                                                             const data::SceneResource& scene);

}  // namespace ostwend::world
