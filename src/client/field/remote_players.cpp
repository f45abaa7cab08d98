/*
 * Steps each remote player in the map once and writes one draw entry for it, hidden or not. The
 * motion is sampled first, then the clip of the action or of the current act is advanced, and the
 * clip events crossed on the way drive footstep sounds and dust. Culling and the pose cache come
 * after that, so distance changes the pose time and not the animation itself. The hold and arrival
 * counters move last, once the entry has been written from their old values. Clip times count 256
 * units to a frame.
 */
#include "client/field/remote_players.hpp"

#include "client/field/field_scene.hpp"
#include "client/sound/emitter_sound.hpp"
#include "client/town/remote_motion.hpp"
#include "client/town/town_frame.hpp"
#include "data/native/host_single.hpp"
#include "data/native/saturating_cast.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/effect/ground_queries.hpp"
#include "world/model/pose.hpp"

#include <algorithm>
#include <cmath>

namespace ostwend::client {
namespace {

constexpr std::uint32_t REMOTEPASS_SLOWED = 1u << 2;
constexpr std::uint32_t REMOTEPASS_HASTED = 1u << 22;
constexpr std::uint32_t REMOTEPASS_LAST_CLIP = 25;
constexpr std::uint16_t REMOTEPASS_ARRIVAL_END = 70;
constexpr std::uint8_t REMOTEPASS_FOOTSTEP_FLAG = 60;
constexpr float REMOTEPASS_RING = 48000.0f;
// Indexed by the low two bits of the stance: 1 gives act 6 and 2 gives act 5, the running acts,
// while 0 and 3 give act 0.
constexpr std::array<std::uint32_t, 4> REMOTEPASS_STANCE_ACTS{0, 6, 5, 0};

bool remotepass_running(std::uint32_t kind) { return kind == 5 || kind == 6; }

// Acts above 25 share slot 25. The result is null when the avatar has no scene or an index is out
// of range, and scene_clip is written only on success.
const data::AnimationClip* remotepass_clip(const FieldRemotePlayer& player, std::uint32_t act,
                                           std::uint64_t* scene_clip) {
    const world::Avatar& avatar = player.body.avatar;
    const std::uint32_t slot = std::min(act, REMOTEPASS_LAST_CLIP);
    if (!avatar.scene || slot >= avatar.clip_bindings.size()) return nullptr;
    const std::uint64_t clip = avatar.clip_bindings[slot];
    if (clip >= avatar.scene->clips.size()) return nullptr;
    if (scene_clip != nullptr) *scene_clip = clip;
    return &avatar.scene->clips[clip];
}

// The events of an action clip, advanced on the action's own cursor.
void remotepass_action(FieldRemotePlayer& player, float factor, std::vector<std::pair<std::uint32_t, std::uint32_t>>& events,
                       std::uint32_t& base_step) {
    const std::uint32_t kind = player.action.kind;
    player.act = kind;
    // At 256 units a frame, kind 5 advances 352 / 256 = 1.375 frames a step before the factor;
    // hasted, it moves 352 * 1.75 = 616 units.
    const float base = kind == 5 ? 352.0f : kind == 6 ? 281.6f : 256.0f;
    base_step = data::saturating_cast<std::uint32_t>(factor * base);
    std::uint64_t clip = 0;
    if (remotepass_clip(player, kind, &clip) == nullptr) return;
    player.action_cursor.clip = clip;
    player.action_cursor.step = base_step;
    world::AdvanceEvents advanced = world::advance_clip_cursor_events(player.action_cursor, *player.body.avatar.scene);
    events.assign(advanced.events.begin(), advanced.events.end());
    player.clip_time = player.action_cursor.frame;
}

// An action keeps its own cursor, but this path steps clip_time itself, so it goes on from the
// time the last action left there.
void remotepass_walk(FieldRemotePlayer& player, float factor, std::vector<std::pair<std::uint32_t, std::uint32_t>>& events,
                     std::uint32_t& base_step) {
    const std::uint32_t act = player.act;
    const std::uint32_t base = act == 5 ? 352 : act == 6 ? 282 : 256;
    base_step = remotepass_running(act) ? data::saturating_cast<std::uint32_t>(static_cast<float>(base) * factor) : base;
    // A held player's clip follows the hold counter, one frame a step: clip_time is rewritten here
    // each time, so the advance below does not accumulate.
    if (player.hold != 0) player.clip_time = std::uint32_t{player.hold_frames} * 256u;
    const data::AnimationClip* clip = remotepass_clip(player, act, nullptr);
    if (clip == nullptr) return;
    const std::uint32_t frames = std::max(clip->frame_count, 1u);
    const std::uint32_t last = (frames - 1) * 256u;
    const std::uint32_t time = std::min(player.clip_time, last);
    // The 64-bit sum cannot wrap, and the event window is capped at the last frame. A 10-frame
    // clip has last = 2304: from time 2200 a step of 256 ends at 2304, and frame numbers 9 and 10
    // are passed on.
    const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{time} + base_step, last));
    const auto taken = data::collect_clip_events(clip->events, time / 256 + 1, end / 256 + 1);
    events.assign(taken.begin(), taken.end());
    if (end != player.high_water) player.high_water = end;
    player.clip_time = step_clip_time(time, base_step, clip->frame_count, clip->ends_with_minus_two);
}

void remotepass_footsteps(const FieldRemotePlayer& player, const RemotePassView& view,
                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& events,
                          std::vector<SoundRequest>& sounds) {
    const auto contact = [](const auto& e) { return e.first == 1 || e.first == 2; };
    if (std::ranges::none_of(events, contact)) return;
    world::GroundAttributes ground;
    if (view.ground != nullptr)
        ground = world::ground_attributes_at(*view.ground, {data::native_word(player.shown[0]), data::native_word(player.shown[1]),
                                                            data::native_word(player.shown[2])});
    for (const auto& event : events) {
        if (!contact(event)) continue;
        // The mask keeps the high four bits of each of the low three bytes, so attribute 0x123456
        // is looked up as 0x103050.
        const world::GroundEffect effect =
            world::ground_effect_for_material(event.second, ground.found ? 1 : 0, ground.attribute & 0xF0F0F0u);
        if (effect.tag == world::GROUND_EFFECT_NONE || view.listener == nullptr) continue;
        SoundRequest request = emitter_sound_request(view.listener->eye, view.listener->target, view.listener->mode,
                                                     static_cast<std::int64_t>(effect.id), player.shown);
        request.flag1 = effect.tag;
        request.flag2 = REMOTEPASS_FOOTSTEP_FLAG;
        sounds.push_back(request);
    }
}

// Host single precision: culling and level of detail are visual only.
float remotepass_distance_squared(const RemotePassView& view, const std::array<float, 3>& p) {
    std::array<float, 3> d{p[0] - view.origin[0], p[1] - view.origin[1], p[2] - view.origin[2]};
    // On a ring x and y close on themselves after 48000, while z does not. From origin 1000 to a
    // player at 47000 the difference of 46000 becomes -2000. One correction is enough while both
    // coordinates lie within the same lap.
    if (view.ring)
        for (std::size_t axis = 0; axis < 2; ++axis) {
            if (d[axis] > REMOTEPASS_RING / 2) d[axis] -= REMOTEPASS_RING;
            else if (d[axis] < -REMOTEPASS_RING / 2) d[axis] += REMOTEPASS_RING;
        }
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The clip time to pose with, refreshing the cache on the steps the player's distance band allows.
std::uint32_t remotepass_pose_time(FieldRemotePlayer& player, const RemotePassView& view, float q, float r2) {
    bool refresh = true;
    if (view.distant_lod) {
        // The bands compare squares: 0.5625 is 0.75 squared and 0.25 is 0.5 squared. With a draw
        // distance of 1000, a player beyond 750 is refreshed every fourth step and one beyond 500
        // every second step.
        if (q > 0.5625f * r2) refresh = view.frame_count % 4 == 0;
        else if (q > 0.25f * r2) refresh = view.frame_count % 2 == 0;
    }
    // A change of act refreshes at once, since a cached time belongs to the clip of the act it was
    // taken from.
    if (!refresh && player.cache_present != 0 && player.cache_act == player.act) return player.cache_time;
    player.cache_present = 1;
    player.cache_act = player.act;
    player.cache_time = player.clip_time;
    return player.clip_time;
}

}  // namespace

// Slowed is tested first, so it wins when both flags are set.
float remote_speed_factor(std::uint32_t kind, std::uint32_t flags) {
    if (!remotepass_running(kind)) return 1.0f;
    if ((flags & REMOTEPASS_SLOWED) != 0) return 0.5f;
    if ((flags & REMOTEPASS_HASTED) != 0) return 1.75f;
    return 1.0f;
}

float remote_player_fade(const FieldRemotePlayer& player) {
    // A hold takes precedence over an arrival. Its fade is 1.0 at frame 21, (41 - 31) / 20 = 0.5
    // at frame 31 and 0 from frame 41 on.
    if (player.hold != 0) {
        if (player.hold_frames <= 21) return 1.0f;
        return std::min(1.0f, std::max(0.0f, (41.0f - static_cast<float>(player.hold_frames)) / 20.0f));
    }
    if (player.arrival != 0) {
        if (player.arrival_frames <= 50) return 0.0f;
        return static_cast<float>(std::min(player.arrival_frames - 50, 20)) / 20.0f;
    }
    return 1.0f;
}

void step_remote_players(std::map<std::uint32_t, FieldRemotePlayer>& players, const RemotePassView& view,
                         RemoteRunningDust& dust, std::vector<SoundRequest>& sounds,
                         std::vector<RemoteDrawEntry>& draws) {
    draws.clear();
    const double now = field_step_seconds(view.frame_count);
    const float r2 = view.draw_distance * view.draw_distance;
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
    for (auto& [id, player] : players) {
        const RemoteMotionState sampled = sample_remote_motion(player.motion, now);
        player.shown = {sampled.x, sampled.y, sampled.z};
        player.facing = sampled.facing;

        const bool acting = player.action.tracking != ACTION_IDLE;
        const std::uint32_t kind = acting ? player.action.kind : player.act;
        const float factor = remote_speed_factor(kind, player.action_flags);
        // The vector is shared by all players and both advance paths can return without filling
        // it, so without this the previous player's contacts would count again.
        events.clear();
        std::uint32_t base_step = 0;
        if (acting) remotepass_action(player, factor, events, base_step);
        else remotepass_walk(player, factor, events, base_step);

        remotepass_footsteps(player, view, events, sounds);
        const auto contacts = static_cast<std::uint32_t>(
            std::ranges::count_if(events, [](const auto& e) { return e.first == 1 || e.first == 2; }));
        dust.running_dust(player, player.act, player.clip_time, player.shown, REMOTE_DUST_HEIGHT, contacts);

        const float q = remotepass_distance_squared(view, player.shown);
        const bool visible = std::isfinite(q) && q <= r2;
        std::uint32_t pose_time = player.clip_time;
        if (visible) {
            pose_time = remotepass_pose_time(player, view, q, r2);
        } else {
            // Dropping the cache makes the player pose at its current time on the first step it is
            // in range again.
            player.cache_present = 0;
            player.cache_act = 0;
            player.cache_time = 0;
        }

        draws.push_back({.position = {player.shown[0], player.shown[1], player.shown[2], 1.0f},
                         .player = id,
                         .pose_time = pose_time,
                         .clip_time = player.clip_time,
                         .base_step = base_step,
                         .facing = player.facing,
                         .fade = remote_player_fade(player),
                         .act = player.act,
                         .visible = static_cast<std::uint8_t>(visible ? 1 : 0)});

        if (player.arrival != 0) {
            // The fade is already full at 70, so ending the arrival at 71 causes no jump. The
            // cache is dropped because clip_time restarts at 0, and a time cached under the same
            // act could still be used.
            if (player.arrival_frames > REMOTEPASS_ARRIVAL_END) {
                player.arrival = 0;
                player.act = REMOTEPASS_STANCE_ACTS[player.stance & 3u];
                player.clip_time = 0;
                player.cache_present = 0;
                player.cache_act = 0;
                player.cache_time = 0;
            } else {
                ++player.arrival_frames;
            }
        }
        // Stops at the 16-bit maximum, since a wrap to 0 would bring a faded player back to full
        // opacity.
        if (player.hold != 0 && player.hold_frames < UINT16_MAX) ++player.hold_frames;
    }
}

}  // namespace ostwend::client
