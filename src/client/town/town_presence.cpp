/*
 * Runs the multiplayer side of a town frame and the local player's step as one pipeline: drain the
 * session, filter the pad, move the player, send the pose. TownPresence is the shared state;
 * events set its own id, its active flag and one PresenceQueue per other player, and publishing
 * depends on that flag. Drawing is separate: sample_presence_player reads a queue without changing
 * it and blends its two newest samples. When a pacing is given, PresenceAnswers stands between the
 * session and the event loop, so a frame sees only what the step's wait collected.
 */
#include "client/town/town_presence.hpp"

#include "client/effects/common/town_input_gate.hpp"
#include "client/shell/step_pacing.hpp"
#include "client/town/town_values.hpp"
#include "client/town/root_town_context.hpp"
#include "data/effect/camera_shake.hpp"
#include "data/native/host_single.hpp"
#include "input/pad_types.hpp"
#include "platform/logging.hpp"
#include "world/character/player_camera.hpp"
#include "world/character/player_motion.hpp"
#include "world/collision/dynamic_colliders.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <deque>
#include <type_traits>
#include <utility>

namespace ostwend::client {

namespace {

// 0.1 s * 29.97 frames * 256 = 767.2, rounded down.
constexpr std::uint32_t CLIP_TIME_LEAD_MAX = 767;  // 0.1 s in 1/256 frames


// Corrects by one turn at most, so the input must lie within three half turns of zero; 3.5 becomes
// about -2.78.
float wrap_once(float a) {
    if (a > TOWN_PI) return a - TOWN_TWO_PI;
    if (a < -TOWN_PI) return a + TOWN_TWO_PI;
    return a;
}

// Runs the clip on from the sample's pose word by the time since the reference, so a player still
// animates between samples. 0.05 s adds floor(383.6) = 383. The cap stops the clip 0.1 s ahead
// when no new sample comes, and a reference later than now adds nothing.
PresenceDisplay display_of(const PresenceSample& s, double reference, double now) {
    const double lead = std::floor((now - reference) * 29.97 * 256.0);
    const std::uint32_t extra =
        lead > 0.0 ? static_cast<std::uint32_t>(std::min<double>(lead, CLIP_TIME_LEAD_MAX)) : 0u;
    return PresenceDisplay{.position = {float_word(s.x), float_word(s.y), float_word(s.z), float_word(1.0f)},
                           .rotation = {float_word(0.0f), float_word(0.0f), float_word(s.facing), float_word(0.0f)},
                           .clip_time = s.pose_word + extra,
                           .motion_state = motion_state_of_pose_mode(s.pose_mode)};
}

/// The motion step's pad record from the gated frame input.
world::PadSample pad_sample_of(const input::PadFrame& frame) {
    world::PadSample pad;
    // Only the low eight buttons reach the step through these two fields; pressed is handed over
    // without this mask.
    pad.buttons = static_cast<std::uint8_t>(frame.held & 0xFF);
    pad.held = static_cast<std::uint8_t>(frame.held & 0xFF);
    pad.pressed = frame.pressed;
    pad.left_angle = frame.movement_angle;
    pad.right_angle = frame.right_stick_angle;
    pad.pressure = {frame.pressures[9], frame.pressures[11]};  // R1, R2: the zoom buttons of bits 3 and 1
    pad.left_magnitude = frame.movement_strength;
    pad.right_magnitude = frame.right_stick_strength;
    return pad;
}

}  // namespace

// A full ring gives up its oldest sample: with head 0 and count 3, head becomes 1, count 2, and
// the new sample lands in slot (1 + 2) % 3 = 0, the one just freed. Index 0 therefore stays the
// oldest and size() - 1 the newest.
void PresenceQueue::push(const PresenceSample& sample) {
    if (count_ == PRESENCE_SAMPLES) {
        head_ = (head_ + 1) % PRESENCE_SAMPLES;
        --count_;
    }
    ring_[(head_ + count_) % PRESENCE_SAMPLES] = sample;
    ++count_;
}

/// A paced run's reading of the presence session: the join is owed an answer from the start; each step's wait
/// waits for it until it has come and holds whatever else has come by then, events and roster, for the step.
class PresenceAnswers final : public DueAnswers {
public:
    // Registers itself with the pacing for its whole life and keeps only a reference to the
    // session, so it must be destroyed before the session is closed.
    PresenceAnswers(protocol::TownSessionHandle& session, std::shared_ptr<StepPacing> pacing)
        : session_(session), pacing_(std::move(pacing)) {
        pacing_->add(*this);
    }
    // The pacing is given this very object, so a copy would be one it was never told of.
    PresenceAnswers(const PresenceAnswers&) = delete;
    PresenceAnswers& operator=(const PresenceAnswers&) = delete;
    ~PresenceAnswers() override { pacing_->remove(*this); }

    std::optional<protocol::TownEvent> next_event() {
        if (events_.empty()) return std::nullopt;
        protocol::TownEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }
    // Hands the roster out once; a second call before the next wait returns nothing.
    std::optional<protocol::TownRoster> take_roster() { return std::exchange(roster_, std::nullopt); }

    void wait_for_due(std::chrono::steady_clock::time_point deadline) override {
        // The loop ends only with join_due_ false, so later waits skip it and merely drain what
        // has arrived.
        while (join_due_) {
            // Rounding up keeps a remainder of 0.3 ms from becoming a wait of zero. A deadline
            // already past is clamped to zero, which still looks at the queue once.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            auto event = session_.events.recv_for(std::max(left, std::chrono::milliseconds(0)));
            if (!event) {
                join_due_ = false;  // out of time, or the session is gone
                break;
            }
            hold(std::move(*event));
        }
        while (auto event = session_.events.try_recv()) hold(std::move(*event));
        // There is one slot, so a newer roster replaces one not yet taken, while finding none
        // leaves the held one in place.
        if (auto roster = protocol::take_town_roster(session_)) roster_ = std::move(roster);
    }

private:
    // Joined or Rejected answers the join; the session's end leaves nothing to wait for.
    void hold(protocol::TownEvent event) {
        namespace ev = protocol::town_event;
        const bool on_the_way = std::holds_alternative<ev::Assigned>(event) ||
                                std::holds_alternative<ev::PlayerUpdate>(event) ||
                                std::holds_alternative<ev::PlayerLeft>(event);
        // These three can arrive before the answer, so they leave the join due; another kind
        // settles it. The && keeps a settled join from becoming due again.
        join_due_ = join_due_ && on_the_way;
        events_.push_back(std::move(event));
    }

    protocol::TownSessionHandle& session_;
    std::shared_ptr<StepPacing> pacing_;
    std::deque<protocol::TownEvent> events_;
    std::optional<protocol::TownRoster> roster_;
    bool join_due_ = true;
};

// Defined here, as is the destructor, because the unique_ptr member needs the full PresenceAnswers
// type, which the header only declares.
TownPresence::TownPresence() = default;

TownPresence::~TownPresence() {
    // The reader goes first: it refers to the session and must leave its pacing before the session
    // closes.
    paced.reset();
    protocol::close_town_session(session);
    presence_players.clear();
}

// The presence lives on the heap, so the session reference kept by the paced reader stays valid
// when the returned pointer is moved. The clock is kept by address and must outlive the presence.
std::unique_ptr<TownPresence> start_town_session(const platform::SocketAddress& address, const Clock& clock,
                                                 std::shared_ptr<StepPacing> pacing) {
    auto presence = std::make_unique<TownPresence>();
    presence->session = protocol::spawn_town_session(address, 1);
    presence->clock = &clock;
    if (pacing) pace_town_presence(*presence, std::move(pacing));
    return presence;
}

void pace_town_presence(TownPresence& presence, std::shared_ptr<StepPacing> pacing) {
    // Without this reset the new reader would register before the old one was removed. Events the
    // old reader still held are dropped with it.
    presence.paced.reset();
    presence.paced = std::make_unique<PresenceAnswers>(presence.session, std::move(pacing));
}

protocol::PoseMode pose_mode_of_motion_state(std::uint16_t state) {
    if (state == 5) return protocol::PoseMode::Run;
    if (state == 6) return protocol::PoseMode::Walk;
    return protocol::PoseMode::Idle;
}

// Reverses pose_mode_of_motion_state for 5 and 6 only. The remaining states are sent as Idle and
// come back as 2.
std::uint16_t motion_state_of_pose_mode(protocol::PoseMode mode) {
    switch (mode) {
        case protocol::PoseMode::Walk:
            return 6;
        case protocol::PoseMode::Run:
            return 5;
        case protocol::PoseMode::Idle:
            break;
    }
    return 2;
}

// Skips the local player, who is drawn from its own motion. Until an id is assigned the empty
// optional equals no id, so each entry is queued. The first sample of a player creates its queue,
// and the time stamped is when the town took the sample, not when it was sent.
void push_presence_sample(TownPresence& presence, const protocol::PlayerEntry& entry) {
    if (presence.player_id == entry.player_id) return;
    const protocol::Pose& p = entry.pose;
    presence.presence_players[entry.player_id].push(PresenceSample{.x = p.x,
                                                                   .y = p.y,
                                                                   .z = p.z,
                                                                   .facing = p.facing,
                                                                   .pose_word = p.pose_word,
                                                                   .pose_mode = p.pose_mode,
                                                                   .received = presence.clock->now()});
}

namespace {

// A paced presence never falls back to the channel here, so an event arriving after the wait stays
// for the next one.
std::optional<protocol::TownEvent> next_town_event(TownPresence& presence) {
    if (presence.paced) return presence.paced->next_event();
    auto event = presence.session.events.try_recv();
    if (!event) return std::nullopt;
    return std::move(*event);
}

std::optional<protocol::TownRoster> next_town_roster(TownPresence& presence) {
    return presence.paced ? presence.paced->take_roster() : protocol::take_town_roster(presence.session);
}

}  // namespace

// Events are applied in arrival order until none is left, and the roster only afterwards, so an
// own id learned in this call already keeps the local player out of the roster's samples.
void apply_town_events(TownPresence& presence, world::PlayerMotion& motion) {
    namespace ev = protocol::town_event;
    while (auto event = next_town_event(presence)) {
        std::visit(
            [&](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, ev::Assigned>) {
                    presence.player_id = e.player_id;
                } else if constexpr (std::is_same_v<E, ev::Joined>) {
                    presence.player_id = e.own_id;
                    presence.active = 1;
                    // The join places the player outright, with no blending from the old position.
                    // Of the rotation only the facing is replaced.
                    motion.position = {float_word(e.own_pose.x), float_word(e.own_pose.y), float_word(e.own_pose.z),
                                       float_word(1.0f)};
                    motion.rotation[2] = float_word(e.own_pose.facing);
                    for (const protocol::PlayerEntry& entry : e.players)
                        if (entry.player_id != e.own_id) push_presence_sample(presence, entry);
                } else if constexpr (std::is_same_v<E, ev::PlayerUpdate>) {
                    push_presence_sample(presence, protocol::PlayerEntry{.player_id = e.player_id, .pose = e.pose});
                } else if constexpr (std::is_same_v<E, ev::PlayerLeft>) {
                    presence.presence_players.erase(e.player_id);
                } else if constexpr (std::is_same_v<E, ev::Rejected>) {
                    // Turns publishing off but keeps the queued players, unlike the last branch,
                    // which also clears them.
                    presence.active = 0;
                } else {  // PresenceReset, Disconnected, Failed
                    // The town plays on alone; the reason a session failed is said once, as it ends.
                    if constexpr (std::is_same_v<E, ev::Failed>)
                        platform::Logger("ostwend_client::town").warn("town presence: {}", e.text);
                    presence.active = 0;
                    presence.presence_players.clear();
                }
            },
            *event);
    }
    if (auto roster = next_town_roster(presence)) {
        for (const protocol::PlayerEntry& entry : roster->players) push_presence_sample(presence, entry);
    }
}

// Draws from the two newest samples at a moment 0.1 s ago, so there is usually a sample on each
// side to blend. A lone sample is shown as it is. Before the older sample or after the newer one
// the pose is held, not extrapolated; only the clip runs on, up to its cap.
std::optional<PresenceDisplay> sample_presence_player(const PresenceQueue& queue, double now) {
    if (queue.size() == 0) return std::nullopt;
    if (queue.size() == 1) return display_of(queue[0], queue[0].received, now);
    const PresenceSample& p = queue[queue.size() - 2];
    const PresenceSample& n = queue[queue.size() - 1];
    const double render = now - PRESENCE_DISPLAY_DELAY;
    if (render <= p.received) return display_of(p, p.received, now);
    if (render >= n.received) return display_of(n, n.received, now);

    // With samples at 10.0 and 10.2 and now = 10.2, render is 10.1 and t is 0.5. Equal times
    // cannot divide by zero here, since one of the two returns above takes them.
    const float t = static_cast<float>((render - p.received) / (n.received - p.received));
    // Takes the short way round: from 3.0 to -3.0 the difference -6.0 becomes about 0.28, so at t
    // = 0.75 the facing is 3.21, which wrap_once turns into -3.07.
    float turn = n.facing - p.facing;
    while (turn > TOWN_PI) turn -= TOWN_TWO_PI;
    while (turn < -TOWN_PI) turn += TOWN_TWO_PI;
    // Pose word and mode cannot be blended, so they come from the older sample. t can still reach
    // 1 when the double is rounded to float, and then the newer one supplies them.
    PresenceSample mixed = t >= 1.0f ? n : p;
    mixed.x = p.x + (n.x - p.x) * t;
    mixed.y = p.y + (n.y - p.y) * t;
    mixed.z = p.z + (n.z - p.z) * t;
    mixed.facing = wrap_once(p.facing + turn * t);
    return display_of(mixed, render, now);
}

void clear_motion_intent(world::PlayerMotion& motion) {
    motion.moving = 0;
    motion.running = 0;
    motion.delta[0] = float_word(0.0f);
    motion.delta[1] = float_word(0.0f);
}

// The gate is asked once and its answer splits two ways. If the UI holds the pad, the input starts
// empty: the buttons are lost, the left stick is whatever the hold dictates, and the right stick
// passes unless flags[1] is set. Otherwise the frame passes with some buttons masked out.
input::PadFrame gated_player_input(RootTownContext& ui, world::PlayerMotion& motion, const input::PadFrame& frame) {
    const GatedTownInput gated =
        gate_town_input(ui, TownPadButtons{.held = frame.held, .pressed = frame.pressed, .released = frame.released});
    const fieldui::FieldUiHold& hold = gated.hold;
    input::PadFrame input{};
    if (hold.holds_pad()) {
        if (hold.word & 1) {
            input.movement_angle = float_word(hold.value);
            input.movement_strength = hold.byte;
        }
        if (!hold.flags[1]) {
            input.right_stick_angle = frame.right_stick_angle;
            input.right_stick_strength = frame.right_stick_strength;
        }
    } else {
        input = frame;
        std::uint32_t* words[] = {&input.held, &input.pressed, &input.released, &input.repeat};
        for (std::uint32_t* word : words) {
            // Drops bits 4 to 7 as well as those above 15: 0x00F1 becomes 0x0001.
            if (hold.fourth) *word &= 0xFF0Fu;
            *word &= 0xFFFFu & ~(GATE_BUTTON_RELEASE | GATE_BUTTON_COMBINED);
        }
        // The gate's buttons are added, not or-ed, so their bits have to be clear by now; a bit
        // set twice would carry into the next one. Released and repeat do not get them back.
        input.held += gated.buttons;
        input.pressed += gated.buttons;
    }
    // Applies in both branches, and has to come before the motion step that would act on the
    // intent.
    if (hold.flags[0] || hold.flags[2]) clear_motion_intent(motion);
    return input;
}

void step_town_player(TownPumpContext& c, const input::PadFrame& given) {
    // Losing control empties the input but skips nothing: camera, shake and motion still advance.
    const input::PadFrame input = c.player_control ? given : input::PadFrame{};
    const world::PadSample pad = pad_sample_of(input);
    std::uint32_t orbit_state = 0;
    world::toggle_camera_mode(c.camera, pad, c.motion.rotation[2], true, false, orbit_state);
    data::update_camera_shake(c.shake);
    // The state is a reference into the caller, so the sequence continues across frames. Each draw
    // uses bits 32 to 62, which makes it non-negative.
    const world::MotionRandom random = [&c] {
        c.pcg_state = c.pcg_state * 0x5851F42D4C957F2Dull + 1;
        return static_cast<std::int32_t>((c.pcg_state >> 32) & 0x7FFFFFFF);
    };
    world::update_player_motion(
        c.motion, world::PlayerStepArgs{.pad = pad, .camera = c.camera, .world = c.world, .clips = c.clips,
                                        .random = random});
    // The homebrew map's terrain lift of the camera belongs to its town; the camera keeps its follow height.
    const bool entered = std::any_of(c.motion.events.begin(), c.motion.events.end(),
                                     [](const world::MotionEvent& e) { return e.kind == world::MOTION_EVENT_ENTERED; });
    // The collider goes in after the step, once, however many entered events the step left.
    if (entered) world::insert_dynamic_collider(c.world, c.motion.collider);
}

// Frame 7 sends only if the animation differs from the last one sent, while frame 8 sends
// regardless. A change thus goes out at once and steady movement costs half the messages.
void publish_local_pose(TownPresence& presence, const world::PlayerMotion& motion, std::uint64_t frame_counter) {
    if (presence.active == 0) return;
    const protocol::PoseMode animation = pose_mode_of_motion_state(motion.clock.state);
    const auto code = static_cast<std::uint8_t>(animation);
    if ((frame_counter & 1) != 0 && code == presence.last_animation) return;
    protocol::publish_town_state(presence.session, protocol::Pose{.x = data::host_single(motion.position[0]),
                                                                  .y = data::host_single(motion.position[1]),
                                                                  .z = data::host_single(motion.position[2]),
                                                                  .facing = data::host_single(motion.rotation[2]),
                                                                  .pose_word = motion.clock.frame,
                                                                  .pose_mode = animation});
    presence.last_animation = code;
}

// The order matters: a join's pose must be in place before the step moves from it, the gate must
// filter the pad before the step reads it, and the pose sent is the one after the step. With no
// presence the town runs the same step alone.
void pump_town_session(TownPumpContext& c, const input::PadFrame& frame) {
    if (c.presence != nullptr) apply_town_events(*c.presence, c.motion);
    const input::PadFrame input = gated_player_input(c.ui, c.motion, frame);
    step_town_player(c, input);
    if (c.presence != nullptr) publish_local_pose(*c.presence, c.motion, c.frame_counter);
}

}  // namespace ostwend::client
