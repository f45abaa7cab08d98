#pragma once

// The other players' pass of the frame: each is sampled from its motion smoother at one instant, animated at
// the speed of its motion kind with footsteps and running dust, faded in on arrival and out while held, and
// turned into one draw entry; players far from the local character are animated at a reduced rate.

#include "client/sound/sound_request.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace ostwend::world {
struct GroundScene;
}

namespace ostwend::client {

struct FieldRemotePlayer;
struct FieldListener;

/// One other player to draw this step.
struct RemoteDrawEntry {
    std::array<float, 4> position{};
    std::uint32_t player = 0;
    std::uint32_t pose_time = 0;  // the clip time to pose with (the reduced-rate cache's when it holds)
    std::uint32_t clip_time = 0;  // the clip time of this step
    std::uint32_t base_step = 0;  // the act's clip step
    float facing = 0.0f;
    float fade = 1.0f;
    std::uint32_t act = 0;
    std::uint8_t visible = 0;
    friend bool operator==(const RemoteDrawEntry&, const RemoteDrawEntry&) = default;
};

/// Dust under a running player's feet, owned by the effects that draw it.
class RemoteRunningDust {
public:
    virtual ~RemoteRunningDust() = default;
    virtual void running_dust(FieldRemotePlayer& player, std::uint32_t act, std::uint32_t clip_time,
                              const std::array<float, 3>& position, float dust_height, std::uint32_t contacts) = 0;
};

/// What one player pass reads of the frame.
struct RemotePassView {
    bool ring = false;                   // a surface field
    std::array<float, 3> origin{};       // the local character's position
    float draw_distance = 0.0f;
    bool distant_lod = true;
    std::uint64_t frame_count = 0;
    const FieldListener* listener = nullptr;  // none: footsteps are not heard
    const world::GroundScene* ground = nullptr;
};

inline constexpr float REMOTE_DUST_HEIGHT = 27.5f;

/// The speed factor of a motion kind: 0.5 slowed, else 1.75 hasted, for the running kinds 5 and 6 only.
float remote_speed_factor(std::uint32_t kind, std::uint32_t flags);
/// The fade of a player: out over frames 21..41 of a hold, in over counter 50..70 of an arrival.
float remote_player_fade(const FieldRemotePlayer& player);

/// The field's own time in seconds, its steps at 60 a second: the server's samples of every player, the local
/// one's included, are stamped and read on it.
constexpr double field_step_seconds(std::uint64_t frame_count) { return static_cast<double>(frame_count) / 60.0; }

/// Steps every player once, in map order, sampled at the view's step; fills `draws` (cleared first) and appends
/// footsteps to `sounds`.
void step_remote_players(std::map<std::uint32_t, FieldRemotePlayer>& players, const RemotePassView& view,
                         RemoteRunningDust& dust, std::vector<SoundRequest>& sounds,
                         std::vector<RemoteDrawEntry>& draws);

}  // namespace ostwend::client
