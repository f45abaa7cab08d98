/*
 * Places shop merchants at named dummies of a town scene and decides, step by step, which of them
 * to animate and draw. setup_town_vendors builds the four of a root town from the tables below,
 * while place_named_vendor builds a single one around a body the caller supplies; both go through
 * new_town_vendor, which ties the body to its idle clip. present_town_vendors then takes the
 * vendors through update_vendor_visibility and hands the visible ones to the faded body drawing.
 * The first path compares positions with a fixed table, the second does not.
 */
#include "world/town/lathrim_vendors.hpp"

#include <cmath>

#include <fmt/core.h>

#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/player_motion.hpp"
#include "world/model/body.hpp"
#include "world/model/pose.hpp"
#include "world/town/town_effects.hpp"

namespace ostwend::world {

using data::NativeFloat;
using data::NativeVec4;

namespace {

// These two counts size the tables below. Another town needs a row in the places and in both model
// tables; another merchant needs a dummy, a place in each row and a decision in
// vendor_model_number.
constexpr std::uint64_t VENDOR_TOWNS = 6;
constexpr std::size_t VENDORS_PER_TOWN = 4;
// Allowed difference per axis, not as a distance: an x of 2400.005 passes for an expected 2400, an
// x of 2400.02 does not.
constexpr float VENDOR_POSITION_SLACK = 0.01f;
constexpr float VENDOR_FAR_BASE = 180.0f;
constexpr float VENDOR_SECOND_VALUE = 100.0f;
constexpr NativeFloat VENDOR_DRAW_DISTANCE{0x458FC000u};  // 4600
// With 65536 units to a full turn this is about 67.5 degrees to either side.
constexpr std::int32_t VENDOR_HALF_VIEW = 12287;          // 16-bit angle units either side of the view
// Used by place_named_vendor alone; setup_town_vendors builds the clip name from the model number.
constexpr std::string_view VENDOR_IDLE_CLIP = "ANM_ctr1nut0";

// The dummies of merchants 0 to 3, in that order.
constexpr std::array<std::string_view, VENDORS_PER_TOWN> VENDOR_DUMMIES{"DMY_merchant1", "DMY_merchant3",
                                                                        "DMY_merchant2", "DMY_merchant4"};

// The shop places the server expects, by town index and merchant.
constexpr std::array<std::array<std::array<float, 3>, VENDORS_PER_TOWN>, VENDOR_TOWNS> VENDOR_PLACES{{
    {{{2400.0f, -2450.0f, 0.0f}, {-2400.0f, 2450.0f, 0.0f}, {-2400.0f, -2450.0f, 0.0f}, {2400.0f, 2450.0f, 0.0f}}},
    {{{-1550.0f, 300.0f, 0.0f}, {3900.0f, -3850.0f, 0.0f}, {-3900.0f, -850.0f, 0.0f}, {1550.0f, -2700.0f, 0.0f}}},
    {{{-6950.0f, 6000.0f, 0.0f}, {-3600.0f, 8150.0f, 0.0f}, {0.0f, 10550.0f, 0.0f}, {-3600.0f, 3850.0f, 0.0f}}},
    {{{6250.0f, 0.0f, -200.0f}, {-5100.0f, 9200.0f, -400.0f}, {5100.0f, 9200.0f, -400.0f}, {-6250.0f, 0.0f, -200.0f}}},
    {{{0.0f, -12512.0f, 2098.4f},
      {-3467.52f, -11083.52f, 2098.4f},
      {-4896.0f, -7616.0f, 2098.4f},
      {4896.0f, -7616.0f, 2098.4f}}},
    {{{1350.0f, 3000.0f, 0.0f}, {-3450.0f, 3000.0f, 0.0f}, {-1800.0f, 5000.0f, 0.0f}, {-300.0f, 80.0f, 0.0f}}},
}};

// Merchants 0 and 3 take the first column's model number, 1 and 2 the second's.
constexpr std::array<std::uint32_t, VENDOR_TOWNS> VENDOR_OUTER_MODELS{1, 2, 3, 4, 2, 2};
constexpr std::array<std::uint32_t, VENDOR_TOWNS> VENDOR_INNER_MODELS{1, 2, 3, 4, 3, 3};

// For town 4, merchants 0 and 3 get model 2 and merchants 1 and 2 get model 3; for town 0 all four
// get model 1. The town index must already be below VENDOR_TOWNS, as nothing is checked here.
std::uint32_t vendor_model_number(std::uint64_t town, std::size_t merchant) {
    return merchant == 0 || merchant == 3 ? VENDOR_OUTER_MODELS[town] : VENDOR_INNER_MODELS[town];
}

bool vendor_place_differs(const NativeVec4& found, const std::array<float, 3>& expected) {
    for (std::size_t c = 0; c < 3; ++c)
        if (std::fabs(data::host_single(found[c]) - expected[c]) > VENDOR_POSITION_SLACK) return true;
    return false;
}

// Uses x and y alone, so height plays no part and a camera looking up or down keeps its bearing.
std::int32_t vendor_bearing(const NativeVec4& from, const NativeVec4& to) {
    using namespace data::native_operators;
    return data::radians_to_angle16(data::native_atan2(to[1] - from[1], to[0] - from[0]));
}

std::array<float, 3> vendor_host3(const NativeVec4& v) {
    return {data::host_single(v[0]), data::host_single(v[1]), data::host_single(v[2])};
}

}  // namespace

std::optional<TownVendor> new_town_vendor(std::shared_ptr<Body> body, std::string_view clip_name,
                                          const NativeVec4& position, const NativeVec4& angles, float far_base,
                                          float second_value) {
    if (!body || !body->scene) return std::nullopt;
    // Looked up while `body` still owns the pointer; it is moved into the vendor further down.
    const std::optional<std::uint32_t> clip = data::scene_animation_index(*body->scene, clip_name);
    if (!clip) return std::nullopt;
    TownVendor vendor;
    vendor.body = std::move(body);
    vendor.position = position;
    vendor.position_copy = position;
    vendor.home = position;
    vendor.angles = angles;
    // Starts at frame 0 on the clip found above. The index belongs to this body's scene, so a
    // vendor given another body would need a new lookup.
    vendor.cursor = ClipCursor{.clip = *clip, .frame = 0, .sample_frame = 0, .step = 256};
    vendor.far_base = far_base;
    vendor.second_value = second_value;
    return vendor;
}

std::expected<std::vector<TownVendor>, std::string> setup_town_vendors(const SceneSource& source,
                                                                       const data::SceneResource& town_scene,
                                                                       std::uint64_t town_index) {
    // The index comes with the server's admission: outside the table is a failed load, not a crash.
    if (town_index >= VENDOR_TOWNS)
        return std::unexpected(fmt::format("Lathrim town vendor table: town index {}", town_index));
    std::vector<TownVendor> vendors;
    vendors.reserve(VENDORS_PER_TOWN);
    // The index ties a dummy, its expected place and its model together, so the tables must keep
    // the same merchant order: index 1 is "DMY_merchant3", not "DMY_merchant2". The first failure
    // drops the vendors built so far.
    for (std::size_t i = 0; i < VENDORS_PER_TOWN; ++i) {
        const std::string_view dummy = VENDOR_DUMMIES[i];
        const auto placement = find_named_placement(town_scene, dummy);
        if (!placement) return std::unexpected(std::string{dummy});
        // Compared before the body is loaded, so a town scene that disagrees with the table fails
        // without that cost.
        if (vendor_place_differs(placement->first, VENDOR_PLACES[town_index][i]))
            return std::unexpected(fmt::format("{}, position differs from server shop authority", dummy));
        const std::uint32_t model = vendor_model_number(town_index, i);
        // Model 2 loads "ctr2" and plays "ANM_ctr2nut0", so scene and clip have to come from the
        // same number.
        auto body = load_named_part(source, fmt::format("ctr{}", model), "CMP_trall");
        if (!body) return std::unexpected(body.error().text());
        const std::string clip = fmt::format("ANM_ctr{}nut0", model);
        auto vendor = new_town_vendor(std::make_shared<Body>(std::move(*body)), clip, placement->first,
                                      placement->second, VENDOR_FAR_BASE, VENDOR_SECOND_VALUE);
        if (!vendor) return std::unexpected(clip);
        vendors.push_back(std::move(*vendor));
    }
    return vendors;
}

// The clip name is fixed to model 1, so the supplied body must come from a scene that has that
// clip. Several vendors may hold the same body, since position, angles and cursor live in the
// vendor.
std::expected<TownVendor, std::string> place_named_vendor(std::string_view dummy_name, std::shared_ptr<Body> body,
                                                          const data::SceneResource& town_scene) {
    const auto placement = find_named_placement(town_scene, dummy_name);
    if (!placement) return std::unexpected(std::string{dummy_name});
    auto vendor = new_town_vendor(std::move(body), VENDOR_IDLE_CLIP, placement->first, placement->second,
                                  VENDOR_FAR_BASE, VENDOR_SECOND_VALUE);
    if (!vendor) return std::unexpected(std::string{VENDOR_IDLE_CLIP});
    // Moves the vendor out of the optional; returning `*vendor` as it stands would copy it with
    // its palette list.
    return std::move(*vendor);
}

bool update_vendor_visibility(TownVendor& vendor, const NativeVec4& player_position, const NativeVec4& camera_eye,
                              const NativeVec4& camera_target) {
    using namespace data::native_operators;
    // The distance comes first: most merchants are far and cost nothing more.
    const NativeVec4 v = wrap_offset(vendor.position, player_position);
    // Measured from the player and not from the camera, with height included. A merchant at
    // exactly 4600 is already hidden.
    const NativeFloat distance = data::native_libm_sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    if (!data::native_less(distance, VENDOR_DRAW_DISTANCE)) {
        vendor.visible = false;
        return false;
    }
    // Eye and target are taken relative to the player like the merchant, so that the bearings
    // below compare points in one wrapped frame.
    const NativeVec4 e = wrap_offset(camera_eye, player_position);
    const NativeVec4 a = wrap_offset(camera_target, player_position);
    // Bearings wrap as 16-bit words.
    const auto delta = static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<std::uint32_t>(vendor_bearing(e, v)) - static_cast<std::uint32_t>(vendor_bearing(e, a))));
    // The signed 16-bit difference takes the short way round: bearings of 32000 and -32000 differ
    // by 64000, which becomes -1536 and counts as in view.
    vendor.visible = delta >= -VENDOR_HALF_VIEW && delta <= VENDOR_HALF_VIEW;
    return vendor.visible;
}

void present_town_vendors(std::span<TownVendor> vendors, desktop::Layers& layers, const Matrix4& view,
                          const LightRig& rig, const NativeVec4& player_position, const NativeVec4& camera_eye,
                          const NativeVec4& camera_target) {
    for (TownVendor& vendor : vendors) {
        // A hidden vendor is skipped before its cursor moves, so its idle clip pauses and goes on
        // from the same frame when it is seen again.
        if (!update_vendor_visibility(vendor, player_position, camera_eye, camera_target)) continue;
        if (!vendor.body || !vendor.body->scene) continue;
        // Advanced before the request is filled, so the drawn pose is that of the new frame.
        advance_clip_cursor(vendor.cursor, *vendor.body->scene);
        const FadedBodyRequest request{.body = vendor.body,
                                       .view = view,
                                       .rig = rig,
                                       .cursor = vendor.cursor,
                                       .position = vendor_host3(vendor.position),
                                       .angles = vendor_host3(vendor.angles),
                                       .opacity = vendor.opacity,
                                       .flags = vendor.flags,
                                       .colour = vendor.colour.value_or(std::array<std::uint8_t, 4>{}),
                                       .palette_bindings = vendor.palette_bindings};
        present_body_with_fade(layers, vendor.fade, vendor.far_base, request);
    }
}

}  // namespace ostwend::world
