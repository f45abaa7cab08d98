#pragma once

// The town's side of the presence session: started with the town, pumped once per town frame. It applies what the
// session reported, steps the local player and publishes the local pose; every other player keeps its newest
// three samples, from which the frame draws it a tenth of a second in the past. In a paced (headless) run the
// join is owed an answer from the start and the town reads only what the step's wait held.

#include "client/town/town_clock.hpp"
#include "data/native/native_matrix.hpp"
#include "platform/tcp_socket.hpp"
#include "protocol/client/town_session.hpp"
#include "protocol/codec/pose.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

namespace ostwend::data {
struct AnimationClip;
struct CameraShake;
}  // namespace ostwend::data

namespace ostwend::input {
struct PadFrame;
}

namespace ostwend::world {
struct CollisionWorld;
struct FollowCamera;
struct PlayerMotion;
}  // namespace ostwend::world

namespace ostwend::client {

struct RootTownContext;
class StepPacing;
class PresenceAnswers;

struct PresenceSample {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float facing = 0.0f;
    std::uint32_t pose_word = 0;
    protocol::PoseMode pose_mode = protocol::PoseMode::Idle;
    double received = 0.0;  // the clock's seconds when the town took it
    friend bool operator==(const PresenceSample&, const PresenceSample&) = default;
};

inline constexpr std::size_t PRESENCE_SAMPLES = 3;

/// The newest three samples of one player, oldest first.
class PresenceQueue {
public:
    std::size_t size() const { return count_; }
    const PresenceSample& operator[](std::size_t i) const { return ring_[(head_ + i) % PRESENCE_SAMPLES]; }
    void push(const PresenceSample& sample);

private:
    std::array<PresenceSample, PRESENCE_SAMPLES> ring_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

inline constexpr std::uint8_t NO_PUBLISHED_ANIMATION = 255;

struct TownPresence {
    protocol::TownSessionHandle session;
    std::optional<std::uint32_t> player_id;
    std::unordered_map<std::uint32_t, PresenceQueue> presence_players;
    std::uint8_t active = 0;
    std::uint8_t last_animation = NO_PUBLISHED_ANIMATION;
    const Clock* clock = &steady_clock();
    /// A paced run's reading of the session; none: the events are read as they come.
    std::unique_ptr<PresenceAnswers> paced;

    TownPresence();
    TownPresence(const TownPresence&) = delete;
    TownPresence& operator=(const TownPresence&) = delete;
    /// Closes the session before the players are released.
    ~TownPresence();
};

/// The presence session of the town, for the first town. With a pacing, each step's wait waits for the join's
/// answer (Joined or Rejected, or the session's end) until it has come, and holds what else has come by then.
std::unique_ptr<TownPresence> start_town_session(const platform::SocketAddress& address,
                                                 const Clock& clock = steady_clock(),
                                                 std::shared_ptr<StepPacing> pacing = nullptr);

/// From now on the presence reads its session as a paced run does (see `start_town_session`).
void pace_town_presence(TownPresence& presence, std::shared_ptr<StepPacing> pacing);

/// Published animation of a motion state: 5 runs, 6 walks, anything else stands.
protocol::PoseMode pose_mode_of_motion_state(std::uint16_t state);
/// The motion state shown for a received animation.
std::uint16_t motion_state_of_pose_mode(protocol::PoseMode mode);

void push_presence_sample(TownPresence& presence, const protocol::PlayerEntry& entry);

/// Drains the events and the roster (paced, those the step's wait held); `Joined` also moves the local player to
/// the carried pose.
void apply_town_events(TownPresence& presence, world::PlayerMotion& motion);

struct PresenceDisplay {
    data::NativeVec4 position{};  // x, y, z, 1
    data::NativeVec4 rotation{};  // 0, 0, facing, 0
    std::uint32_t clip_time = 0;
    std::uint16_t motion_state = 2;
    friend bool operator==(const PresenceDisplay&, const PresenceDisplay&) = default;
};

inline constexpr double PRESENCE_DISPLAY_DELAY = 0.1;

/// How one player is drawn at `now`; none for an empty queue.
std::optional<PresenceDisplay> sample_presence_player(const PresenceQueue& queue, double now);

/// What one town frame hands the pump.
struct TownPumpContext {
    RootTownContext& ui;
    std::span<const data::AnimationClip* const> clips;  // the local avatar's motion clips, one per state
    world::FollowCamera& camera;
    data::CameraShake& shake;
    world::PlayerMotion& motion;
    world::CollisionWorld& world;
    std::uint64_t& pcg_state;
    TownPresence* presence = nullptr;
    std::uint64_t frame_counter = 0;
    bool player_control = true;
    bool homebrew_map = false;
};

/// Stops the player's walking wish of this step.
void clear_motion_intent(world::PlayerMotion& motion);

/// The player's input after the field UI has had its turn.
input::PadFrame gated_player_input(RootTownContext& ui, world::PlayerMotion& motion, const input::PadFrame& frame);

/// One motion step of the local player (an empty input without player control).
void step_town_player(TownPumpContext& context, const input::PadFrame& input);

/// Publishes the local pose while joined: on every even frame, and on any frame whose animation changed.
void publish_local_pose(TownPresence& presence, const world::PlayerMotion& motion, std::uint64_t frame_counter);

/// Once per town frame: events, the field UI's input, the player's step, the published pose.
void pump_town_session(TownPumpContext& context, const input::PadFrame& frame);

}  // namespace ostwend::client
