#pragma once

// The area-transfer effect: an arriving player appears in three copies of the transfer model that spin, grow,
// sink and fade out one after another. One effect serves the local player and every remote one; the scene
// drives it once per frame step (start markers, catch late owners up, seed, draw, age) and supplies the random
// stream, the camera, the lights and the owners' positions.

#include "data/effect/random_streams.hpp"
#include "draw/draw_types.hpp"
#include "world/model/scene_cache.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}
namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::world {
struct LightRig;
}

namespace ostwend::client {

/// The local player, or a remote player by the key the scene keeps it under.
struct TransferOwner {
    bool remote = false;
    std::uint32_t id = 0;  // remote players only

    friend constexpr bool operator==(const TransferOwner& a, const TransferOwner& b) {
        return a.remote == b.remote && (!a.remote || a.id == b.id);
    }
    friend constexpr std::strong_ordering operator<=>(const TransferOwner& a, const TransferOwner& b) {
        if (a.remote != b.remote) return a.remote <=> b.remote;
        return a.remote ? a.id <=> b.id : std::strong_ordering::equal;
    }
};

constexpr TransferOwner transfer_local() { return {}; }
constexpr TransferOwner transfer_remote(std::uint32_t id) { return {.remote = true, .id = id}; }

struct TransferMarker {
    TransferOwner owner;
    std::uint16_t age = 0;
    bool suppressed = false;
    friend constexpr bool operator==(const TransferMarker&, const TransferMarker&) = default;
};

struct TransferSparkle {
    TransferOwner owner;
    float start_angle = 0.0f;  // radians
    std::uint16_t age = 0;
    friend constexpr bool operator==(const TransferSparkle&, const TransferSparkle&) = default;
};

/// World positions (x, y, height) of the owners the scene shows this frame.
using OwnerPositions = std::map<TransferOwner, std::array<float, 3>>;

struct TransferEffect {
    std::vector<std::uint32_t> nodes;  // the transfer model's clump objects
    std::vector<TransferMarker> markers;
    std::vector<TransferSparkle> sparkles;
    std::shared_ptr<const data::SceneResource> resource;
    std::map<TransferOwner, std::uint16_t> timers;  // frames since each owner's start; never removed
};

inline constexpr std::string_view TRANSFER_RESOURCE = "particle";
inline constexpr std::string_view TRANSFER_MODEL = "CMP_x032";
inline constexpr std::int16_t TRANSFER_LAYER = 20;

/// The effect over "particle"'s transfer model. Errors: "Lathrim transfer effect: {loader's text}", "Lathrim
/// transfer effect is missing CMP_x032", "Lathrim transfer effect CMP_x032 has no clump nodes".
std::expected<TransferEffect, std::string> load_transfer_effect(const world::SceneSource& source);

/// Restarts the owner's effect: its markers and sparkles go; a suppressed start leaves the timer alone and seeds
/// nothing.
void start_transfer_marker(TransferEffect& effect, TransferOwner owner, bool suppressed);

/// Replays the owner's frames up to `target` (at most frame 53) for an owner noticed late; the timer keeps the
/// uncapped target.
void catch_up_transfer_owner(TransferEffect& effect, TransferOwner owner, std::uint16_t target,
                             data::LcgStream& random);

/// One sparkle for each live marker at its ages 0, 3 and 6, one draw of the stream each, in marker order.
void seed_transfer_sparkles(TransferEffect& effect, data::LcgStream& random);

/// Adds one sparkle of the owner at the age, its start angle drawn as a seeded sparkle's.
void add_transfer_sparkle(TransferEffect& effect, TransferOwner owner, std::uint16_t age, data::LcgStream& random);

/// Drops the owner's sparkles; its markers and timer stay.
void remove_transfer_sparkles(TransferEffect& effect, TransferOwner owner);

/// Pushes every sparkle whose owner has a position, in host single precision.
void draw_transfer_effect(const TransferEffect& effect, desktop::Layers& layers, const draw::Matrix4& camera,
                          const OwnerPositions& positions, const world::LightRig& lights);

/// Ages timers, markers and sparkles by one frame and drops the expired ones.
void age_transfer_sparkles(TransferEffect& effect);

/// The object matrix of a sparkle at its age: scale, spin about the height axis, and the position lifted by the
/// age's height offset; with the age's opacity.
struct TransferPlacement {
    draw::Matrix4 matrix{};
    float opacity = 0.0f;
};
TransferPlacement transfer_sparkle_placement(const TransferSparkle& sparkle, const std::array<float, 3>& position);

}  // namespace ostwend::client
