#pragma once

// The homebrew Cairnhold map: its occluders fading out of the camera's way and its follow camera kept above the
// hilly ground.

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"
#include "world/town/lathrim_gate.hpp"
#include "world/town/town_base.hpp"

namespace ostwend::data {
class ReleaseData;
struct ModelLink;
struct SceneResource;
struct WbxModel;
}  // namespace ostwend::data

namespace ostwend::world {

struct CollisionWorld;
struct FollowCamera;

using CairnholdPoint3 = std::array<float, 3>;
using CairnholdTriangle = std::array<CairnholdPoint3, 3>;

/// An object's box as stored; without boxes it stays inverted (infinite minima and maxima).
struct CairnholdBounds {
    CairnholdPoint3 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::infinity()};
    CairnholdPoint3 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()};
};

/// The four points around the player that the eye must see: chest, both shoulders, and either 320 ahead in the
/// covered streets or the head elsewhere. Host single precision.
std::array<CairnholdPoint3, 4> cairnhold_probe_points(const CairnholdPoint3& player, std::array<float, 2> eye);

/// Whether the segment crosses one of the triangles strictly between its ends; the box is tested first.
bool cairnhold_segment_occluded(const CairnholdPoint3& from, const CairnholdPoint3& to, const CairnholdBounds& bounds,
                                std::span<const CairnholdTriangle> triangles);

/// One step of an object's fade toward its target opacity, snapping to it when close.
float cairnhold_fade(float opacity, float target);

/// One of the 42 motes that spiral down from the moon: where it is, its halo's radius and centre alpha.
struct CairnholdMote {
    CairnholdPoint3 position{};
    float phase = 0.0f;
    float halo_radius = 0.0f;
    std::uint8_t alpha = 0;
    friend constexpr bool operator==(const CairnholdMote&, const CairnholdMote&) = default;
};

inline constexpr std::uint32_t CAIRNHOLD_MOTES = 42;

/// Mote i at the step counter around the moon halo (centre x, y, z and radius).
CairnholdMote cairnhold_moon_mote(std::uint32_t i, std::uint64_t counter, const std::array<float, 4>& moon);

/// Raises the orbiting camera's eye over the ground between it and its target, pulls it in front of what blocks
/// the view and out of the surfaces around it, then refreshes the view; nothing unless the camera follows in
/// orbit. Native arithmetic throughout.
void clear_camera_over_terrain(FollowCamera& camera, CollisionWorld& world, const data::NativeVec4& player);

/// One clump of the map: its occluder triangles (grass, trees and leaves only), its box and its fade.
struct CairnholdObject {
    std::optional<std::vector<CairnholdTriangle>> occluder_triangles{};
    CairnholdBounds bounds{};
    std::uint32_t object_id = 0;
    float opacity = 1.0f;
    bool sky = false;
    bool rock = false;
    bool moon = false;
};

class CairnholdTown final : public RingedTownScene {
public:
    TownTypeId type_id() const override;
    /// present_cairnhold_town.
    std::vector<TownEffectRequest> present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                           const TownView& town_view) override;

    std::uint64_t step_counter = 0;
    std::vector<CairnholdObject> objects;  // by object id
    std::vector<CairnholdPoint3> orbs;
    bool moon_present = false;
    std::array<float, 4> moon_halo{};  // centre x, y, z and radius
};

/// The object's height offset at the step counter: a rock sinks by 1240 and bobs on its own period, the moon
/// sinks by 1240, others stay. Host single precision, the counter's phase in double.
float cairnhold_object_lift(const CairnholdObject& object, std::uint64_t counter);

/// One step of the map: counts it, fades each occluder toward 0.05 while it hides the player from the eye (back
/// toward 1 otherwise), bobs the rocks, culls and draws every object (sky on -100, fading ones on 11, the rest on
/// 0 under the rig's fog), steps and draws the gate ring, then the orb halos and, with a moon, its 42 motes on 12.
/// Returns no requests.
std::vector<TownEffectRequest> present_cairnhold_town(CairnholdTown& town, TownBase& base, desktop::Layers& layers,
                                                      const Matrix4& view, const TownView& town_view);

inline constexpr std::string_view CAIRNHOLD_MEMBER = "homebrew_cairnhold";

/// The object of the clump from the scene's name table and decoded models; "decoded Cairnhold model" for an
/// occluder without one, "Cairnhold object {id}: triangle index {i} outside its mesh" for a bad index.
std::expected<CairnholdObject, data::AssetError> decode_cairnhold_object(const data::SceneResource& scene,
                                                                         std::span<const data::WbxModel> models,
                                                                         std::uint32_t object_id,
                                                                         const data::ModelLink& clump);

/// The map from the release's container and lighting: base, collision, lights and fog, gate ring and objects.
/// The errors of the base, collision, gate ring and record traversal unchanged; a lighting text that does not
/// decode fails with its fatal message, a moon clump without a box with "Cairnhold moon {id} has no box".
std::expected<LoadedTown, data::AssetError> build_cairnhold_town(const SceneSource& source,
                                                                 const data::ReleaseData& release);

}  // namespace ostwend::world
