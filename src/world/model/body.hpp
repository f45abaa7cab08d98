#pragma once

// Character bodies: the objects of one named model, parts taken from other scenes, a blend override and the
// cache of the last pose; presented as one culled whole with lights, shadows and deferred re-posing.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/core/asset_error.hpp"
#include "world/model/model_types.hpp"
#include "world/model/presentation.hpp"
#include "world/model/scene_cache.hpp"

namespace ostwend::data {
struct ModelLink;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

/// A body object replaced by a model of another scene.
struct BodyPart {
    SharedScene scene;
    std::uint32_t object = 0;  // the body object it replaces
    std::uint32_t model = 0;   // the model's object id in its scene, also its clump id
};

struct PoseCache {
    std::vector<PosedObject> posed;             // the clip's objects on the identity root
    std::vector<Matrix4> object_matrices;       // one per body object
    std::uint64_t clip = 0;
    std::uint32_t sample_frame = 0;
};

struct Body {
    std::vector<std::uint32_t> objects;
    std::vector<BodyPart> parts;
    std::vector<draw::WordPair> palette_bindings;  // (texture, palette) of the body's own draws
    SharedScene scene;
    std::shared_ptr<const PoseCache> pose_cache;  // shared with copies; refilled in place only while unshared
    std::optional<std::uint8_t> blend_override;
};

/// The position of the first object of exactly that name in the scene's name list; none for an empty name.
std::optional<std::uint32_t> scene_object_index(const data::SceneResource& scene, std::string_view name);

/// The clump record of the id, or null.
const data::ModelLink* scene_clump(const data::SceneResource& scene, std::uint32_t id);

/// Disables the layers' culling circle while it lives and restores it on every exit.
class CullingCircleGuard {
public:
    explicit CullingCircleGuard(desktop::Layers& layers);
    CullingCircleGuard(const CullingCircleGuard&) = delete;
    CullingCircleGuard& operator=(const CullingCircleGuard&) = delete;
    ~CullingCircleGuard();

private:
    desktop::Layers& layers_;
    std::uint32_t saved_enabled_ = 0;
    std::array<float, 4> saved_values_{};
};

/// The layers' alpha from the fade (fade x 128, rounded half up, none below 0) and the far value at three times
/// the base, in native arithmetic.
void set_layers_fade(desktop::Layers& layers, float fade, float far_base);

/// The body of the named model, or not-found with the name.
std::expected<Body, data::AssetError> new_body(SharedScene scene, std::string_view model_name);
/// The body of the named model of a member loaded from the source.
std::expected<Body, data::AssetError> load_named_part(const SceneSource& source, std::string_view member_name,
                                                      std::string_view model_name);
std::optional<ClipCursor> find_body_clip(const Body& body, std::string_view clip_name);

/// Replaces the named body object by the named model of the part scene; false when either is missing.
bool attach_body_part(Body& body, std::string_view object_name, SharedScene part_scene, std::string_view model_name);

/// Loads the weapon member and attaches its models to the hands (kind 0 both, 3 the left, others the right);
/// false only when the member does not load.
bool attach_weapon_model(Body& body, const SceneSource& source, std::string_view member_name, std::uint16_t kind);

/// The body's pose at the cursor, evaluated only when the clip or sample frame changed.
const PoseCache& body_pose_cached(Body& body, const ClipCursor& cursor);

/// Presents the body: culled as a whole, one clump draw per visible object, lights, shadows and, when the
/// layers re-pose models, deferred presentations. A fog of the rig becomes the shading when it has none.
void present_body(Body& body, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                  const ClipCursor& cursor, const Matrix4& placement, float opacity, const LightRig& rig,
                  std::uint8_t fixed_directional, std::span<const draw::WordPair> palette_bindings,
                  ClumpShading& shading, float part_opacity);

/// RotZ(rz) × RotY(ry) × RotX(rx) × T(position), with the C library's sines and cosines.
Matrix4 body_placement(const std::array<float, 3>& position, const std::array<float, 3>& angles);

inline constexpr std::int16_t BODY_LAYER = 10;

void present_body_at(Body& body, desktop::Layers& layers, const Matrix4& view, const ClipCursor& cursor,
                     const std::array<float, 3>& position, const std::array<float, 3>& angles, float opacity,
                     const LightRig& rig, std::uint8_t fixed_directional,
                     std::span<const draw::WordPair> palette_bindings, ClumpShading& shading);
void present_chara_at(Body& body, desktop::Layers& layers, const Matrix4& view, const ClipCursor& cursor,
                      const std::array<float, 3>& position, const std::array<float, 3>& angles, float opacity,
                      const LightRig& rig, std::uint8_t fixed_directional,
                      std::span<const draw::WordPair> palette_bindings);

/// One faded character of a town or vendor list.
struct FadedBodyRequest {
    std::shared_ptr<Body> body;
    Matrix4 view{};
    LightRig rig;
    ClipCursor cursor;
    std::array<float, 3> position{};
    std::array<float, 3> angles{};
    float opacity = 1.0f;
    std::uint32_t flags = 0;  // bit 0: colour shading; bit 18: fixed-directional lighting
    std::array<std::uint8_t, 4> colour{};
    std::vector<draw::WordPair> palette_bindings;
};

/// Presents the request's body with the layers' alpha from the fade and the far value from the base.
void present_body_with_fade(desktop::Layers& layers, float fade, float far_base, const FadedBodyRequest& request);

/// Reported object id -> parent for the foe posing; the first track of an id wins.
std::unordered_map<std::uint32_t, std::uint32_t> foe_parent_relation(const Body& body, const ClipCursor& cursor);
/// The same as (id, parent) pairs, one a track in track order, into `out` (storage reused).
void foe_parent_pairs_into(const Body& body, const ClipCursor& cursor,
                           std::vector<std::pair<std::uint32_t, std::uint32_t>>& out);
/// The same from the body's scene, all that it reads of the body.
void foe_parent_pairs_into(const data::SceneResource& scene, const ClipCursor& cursor,
                           std::vector<std::pair<std::uint32_t, std::uint32_t>>& out);

/// A snapshot of a body at its placement, posing it for the deferred presentations.
class BodyPoseSource final : public PoseSource {
public:
    BodyPoseSource(Body body, const Matrix4& placement) : body_(std::move(body)), placement_(placement) {}
    PoseResult pose(const ClipCursor& cursor) override;

private:
    Body body_;
    Matrix4 placement_;
};

std::shared_ptr<PoseCell> make_body_pose_cell(SharedScene scene, const ClipCursor& cursor, BodyPoseSource source);

}  // namespace ostwend::world
