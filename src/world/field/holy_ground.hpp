#pragma once

// The Doze Rivero: the fixed scene "se1_2" shown in one of its two sections, with its placed models,
// background clumps, animated lights, fog, collision world and, in section 1, an animated clump.

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/effect/holy_ground_layout.hpp"
#include "world/collision/collision_world.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"

namespace ostwend::data {
class Archive;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

inline constexpr std::uint8_t HOLY_GROUND_SECTIONS = 2;

struct HolyGroundPlacement {
    std::uint32_t object = 0;  // the model's name index
    std::uint8_t draw_class = 0;
    Matrix4 matrix = IDENTITY_MATRIX;  // identity rotation, translation from the anchor marker
    friend bool operator==(const HolyGroundPlacement&, const HolyGroundPlacement&) = default;
};

struct HolyGroundSection {
    std::uint64_t has_clip = 0;
    RoomCursor clip;  // "ANM_se1_2la1a", section 1 only
    data::HolyGroundLayout geometry;
    CollisionWorld collision;
    LightRig light_rig;
    std::uint32_t fog_enabled = 1;
    float fog_scale = 0.0f;
    float fog_offset = 0.0f;
    float fog_low = 25.5f;
    float fog_high = 255.0f;
    std::array<std::uint8_t, 3> fog_colour{50, 50, 50};
    SharedScene resource;  // owned by the section alone
    std::vector<HolyGroundPlacement> placements;
    std::vector<std::uint32_t> background;  // model ids of the background clumps
    data::NativeFloat phase;
    std::uint8_t section = 0;
};

/// The section 0 or 1 from the archive's "se1_2". Format "unknown Doze Rivero section" before any read;
/// NotFound with a missing model, anchor, scrolling material or clip name, or "Doze Rivero lighting"; the
/// loader's, geometry reader's and light rig's errors unchanged.
std::expected<HolyGroundSection, data::AssetError> build_holy_ground_section(const data::Archive& archive,
                                                                             std::uint8_t section);

/// The same over an already loaded "se1_2".
std::expected<HolyGroundSection, data::AssetError> build_holy_ground_section_from(SharedScene scene,
                                                                                  std::uint8_t section);

/// The fog setting every fogged placement of the section draws with.
ClumpShading holy_ground_fog(const HolyGroundSection& section);

/// Steps the clip and the scroll phase when `stepping`, then pushes the background (depth -100), the
/// placements by draw class 3, 2, 1, 0 and the section 1 clip.
void present_holy_ground(HolyGroundSection& section, desktop::Layers& layers, const Matrix4& view, bool stepping);

}  // namespace ostwend::world
