#pragma once

// The shop merchants of the root towns: a merchant body standing at a dummy of the town scene where the server
// expects the shop, playing its idle clip, drawn while near and in front of the camera.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/native/native_matrix.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"

namespace ostwend::data {
struct SceneResource;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

struct Body;

/// One merchant, in the form the faded body presentation reads it.
struct TownVendor {
    std::vector<draw::WordPair> palette_bindings;  // (texture, palette), none for merchants
    std::shared_ptr<Body> body;                    // shared with the presentations
    data::NativeVec4 position{};                   // of the dummy
    data::NativeVec4 position_copy{};
    data::NativeVec4 angles{};  // the dummy's rotation in radians
    ClipCursor cursor;          // on the idle clip
    std::uint64_t state = 1;
    data::NativeVec4 home{};
    std::array<float, 2> presentation_values{1.0f, 95.0f};
    std::uint32_t presentation_word = 0x40000001u;
    std::array<std::uint32_t, 4> reserved{};
    std::uint32_t marker = 0xFFFFFFFFu;
    std::uint32_t marker_kind = 7;
    std::uint32_t spare_word = 0;
    std::uint16_t spare_half = 0;
    float far_base = 180.0f;
    float second_value = 100.0f;
    std::uint32_t flags = 0;  // bit 18 would ask for the fixed directional light
    float opacity = 1.0f;
    float opacity_scale = 1.0f;
    float fade = 1.0f;
    std::array<std::uint8_t, 8> spare_bytes{};
    std::uint16_t spare_tail = 0;
    std::array<std::uint8_t, 2> switches{1, 1};
    bool visible = false;  // written by every visibility test
    std::optional<std::array<std::uint8_t, 4>> colour;
};

/// A merchant of the body at the position, on the body's clip of that name; none when the body's scene lacks it.
std::optional<TownVendor> new_town_vendor(std::shared_ptr<Body> body, std::string_view clip_name,
                                          const data::NativeVec4& position, const data::NativeVec4& angles,
                                          float far_base, float second_value);

/// The four merchants of town index 0 to 5 at the shop places the server expects, each with a body of its
/// own. Errors: the table text naming an index above 5, a missing dummy's name, "{dummy}, position differs from
/// server shop authority", a missing idle clip's name, or the loader's text of a body that does not load.
std::expected<std::vector<TownVendor>, std::string> setup_town_vendors(const SceneSource& source,
                                                                       const data::SceneResource& town_scene,
                                                                       std::uint64_t town_index);

/// A merchant of the shared body at the named dummy of the town scene, playing "ANM_ctr1nut0"; the dummy's
/// name or the clip name when either is missing.
std::expected<TownVendor, std::string> place_named_vendor(std::string_view dummy_name, std::shared_ptr<Body> body,
                                                          const data::SceneResource& town_scene);

/// True when the vendor is nearer than 4600 to the player and within 12287 units either side of the camera's
/// bearing; sets the vendor's visible flag either way.
bool update_vendor_visibility(TownVendor& vendor, const data::NativeVec4& player_position,
                              const data::NativeVec4& camera_eye, const data::NativeVec4& camera_target);

/// Every vendor in order: the visibility test, then for visible ones the clip advance and the faded body draw.
void present_town_vendors(std::span<TownVendor> vendors, desktop::Layers& layers, const Matrix4& view,
                          const LightRig& rig, const data::NativeVec4& player_position,
                          const data::NativeVec4& camera_eye, const data::NativeVec4& camera_target);

}  // namespace ostwend::world
