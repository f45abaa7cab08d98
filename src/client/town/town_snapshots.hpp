#pragma once

// The area server's pages of the town's players reconciled with the town: the local player's server pose and
// movement correction, and the remote players with their avatars, motion, arrivals and departures.

#include "client/town/remote_motion.hpp"
#include "client/town/town_avatars.hpp"
#include "protocol/admission/admission_response.hpp"
#include "world/character/avatar.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace ostwend::data {
class Archive;
}

namespace ostwend::client {

struct TownMode;

inline constexpr std::uint16_t REMOTE_STATE_LEAVING = 12;
inline constexpr std::uint16_t REMOTE_STATE_APPEARING = 13;
inline constexpr std::uint32_t REMOTE_RATE_NORMAL = 256;

/// A player of the area server's town snapshots, as the town keeps and draws it.
struct RemotePlayer {
    world::Avatar avatar;
    AvatarAssetNames names;
    RemoteMotion motion;
    protocol::Identity identity{};
    protocol::Appearance appearance;
    protocol::ItemRef weapon;
    protocol::PendingTransfer transfer;
    protocol::Pose pose;               // as last stored
    std::uint32_t advanced_pose_word = 0;
    std::uint32_t tick = 0;
    std::uint32_t rate = REMOTE_RATE_NORMAL;  // 8.8 fixed point clip time per step
    std::uint32_t logical_time = 0;
    std::uint32_t shown_time = 0;
    std::uint16_t motion_state = 2;
    bool appearing = false;
    std::uint16_t appear_age = 0;
    bool leaving = false;
    std::uint16_t leave_age = 0;
    RemoteMotionState shown;  // where the last frame drew it
};

/// The last position the town reported to the server.
struct SentPose {
    bool pending = false;
    std::uint32_t sequence = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct SnapshotMotion {
    float velocity_x = 0.0f;
    float velocity_y = 0.0f;
    float vertical_speed = 0.0f;
    std::uint32_t rate = REMOTE_RATE_NORMAL;
    std::uint16_t motion_state = 2;
    friend bool operator==(const SnapshotMotion&, const SnapshotMotion&) = default;
};

/// Walk, run or stand between two snapshot positions, with the clip rate of that gait.
SnapshotMotion sample_snapshot_motion(const std::array<float, 3>& previous, const std::array<float, 3>& next,
                                      float interval);

/// True (and a warning) when the server's pose lies more than 240 units from the position the town sent.
bool town_movement_correction(const protocol::Pose& server, const TownMode& town, const SentPose& sent);

/// Two ticks or pose words compared as a signed 32-bit difference: true when `next` is after `stored`.
constexpr bool serial_after(std::uint32_t next, std::uint32_t stored) {
    return static_cast<std::int32_t>(next - stored) > 0;
}

struct TownSnapshotPage {
    std::uint32_t local_player = 0;
    std::uint32_t tick = 0;
    bool first_page = false;
    bool last_page = false;
    std::span<const protocol::TownPlayer> players;
};

/// Applies one page (false: a page the server marked not to apply); the first failure's text. The four checks
/// of the page run before anything changes; a remote player that cannot be built ends the page where it stands.
std::expected<bool, std::string> check_town_snapshot(TownMode& town,
                                                     const std::shared_ptr<const data::Archive>& archive,
                                                     const TownSnapshotPage& page);

}  // namespace ostwend::client
