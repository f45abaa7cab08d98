/*
 * Runs the doors of one dungeon room: it places them, moves them through their clip or sinks them,
 * and saves and restores their state. Each actor has a cursor and two poses. Stepping and sinking
 * write the pending pose, which drawing reads; copying it to the applied pose rebuilds the parts
 * list. Doors of a set built here share one door table, whose track references are checked at
 * creation so that later posing can rely on them. Frame times count 256 units to a frame, and
 * sounds are queued in the set.
 */
#include "data/dungeon/door_actor.hpp"

#include "data/core/invariant.hpp"
#include "data/dungeon/geometry.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/field/dungeon_placement.hpp"
#include "data/scene/animation_pose.hpp"

#include <fmt/format.h>

namespace ostwend::data {

namespace {

// Indexed by style. The length also limits the styles step_room_doors accepts, so it must cover
// all of them.
constexpr std::array<std::uint32_t, 12> DOOR_ACTOR_SOUNDS = {45, 46, 47, 51, 45, 46, 47, 51, 48, 48, 45, 45};
constexpr NativeFloat DOOR_ACTOR_SINK_DEPTH{0x40CCCCCD};  // 6.4

// Clips of zero frames and of one frame both give 0, which keeps the unsigned subtraction from
// wrapping.
std::uint32_t door_actor_last_frame(const AnimationClip& clip) { return clip.frame_count > 0 ? clip.frame_count - 1 : 0; }
// The frame time of the last frame: a clip of 5 frames ends at 4 * 256 = 1024.
std::uint32_t door_actor_end(const AnimationClip& clip) { return door_actor_last_frame(clip) * 256u; }

// The clip object a track poses, if the track and its object lie within the clip.
std::optional<std::size_t> door_actor_track_object(const AnimationClip& clip, std::uint32_t track) {
    if (track >= clip.tracks.size()) return std::nullopt;
    // A track names its object by id, and object_position turns that id into an index into
    // clip.objects. That index is what the callers use on matrices and samples.
    const auto at = clip.object_position.find(clip.tracks[track].object);
    if (at == clip.object_position.end() || at->second >= clip.objects.size()) return std::nullopt;
    return at->second;
}

// One step of the cursor; gives the settled flag.
bool door_actor_step(const AnimationClip& clip, RoomDoorActor& actor) {
    const std::uint32_t last = door_actor_last_frame(clip);
    const std::uint64_t end = door_actor_end(clip);
    // The sum is 64-bit so that a cursor near the top of the 32-bit range cannot wrap before it is
    // limited to the end.
    const std::uint64_t ahead = std::uint64_t{actor.frame} + 256u;
    const std::uint32_t next = static_cast<std::uint32_t>(std::min(end, ahead));
    if (next != actor.frame) {
        actor.pending_frame = next;
        // Moving to a new frame drops a sunk position, so the clip's own pose shows again.
        actor.pending_override.reset();
    }
    const bool changed = actor.frame / 256u != next / 256u;
    const bool at_last = next / 256u >= last;
    const bool loops = clip.ends_with_minus_two;
    // Only the cursor wraps; pending_frame keeps the last frame so that it is still shown. With 5
    // frames, stepping from 768 gives pending 1024 and a cursor of 0 when looping, or 1024 when
    // held.
    actor.frame = changed && at_last && loops ? 0 : next;
    // A held clip is settled on reaching its last frame and on each step that would pass the end.
    // A looping clip that wraps reports false.
    return changed ? at_last && !loops : end < ahead;
}

// The cursor of `steps` steps from frame 0, without stepping: a held clip stays at its end after `last` steps,
// a looping one wraps to 0 every `last` steps (a frame count from the disc can be near 2^32). The end is a
// 32-bit frame time, as in the step: from 2^24 frames on it wraps to before the last frame, and the cursor stops
// there, looping or not.
void door_actor_steps_from_start(const AnimationClip& clip, RoomDoorActor& actor, std::uint32_t steps) {
    actor.frame = 0;
    const std::uint32_t last = door_actor_last_frame(clip);
    if (steps == 0 || last == 0) return;
    const std::uint32_t end = door_actor_end(clip);
    // The second test detects an end that wrapped in 32 bits: dividing it back by 256 then gives
    // less than the last frame.
    if (!clip.ends_with_minus_two || end / 256u < last) {
        const auto at = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{steps} * 256u, end));
        if (at == 0) return;  // the step never moves a cursor whose end is 0
        actor.pending_override.reset();
        actor.frame = actor.pending_frame = at;
        return;
    }
    actor.pending_override.reset();
    // k runs from 1 to last, never 0, because the wrapping step still shows the last frame. With
    // last = 4, 4 steps give k = 4 (pending 1024, cursor 0) and 6 steps give k = 2 (both 512).
    const std::uint32_t k = 1 + (steps - 1) % last;
    actor.pending_frame = k * 256u;
    actor.frame = k < last ? k * 256u : 0;
}

// Pairs the blocking child's object index with its replacement local matrix, in the form
// pose_clip_world_matrices takes. Without a replacement the clip's own pose is used.
std::optional<std::pair<std::size_t, NativeMat4>> door_actor_override(const RoomDoorActor& actor,
                                                                      const std::optional<NativeMat4>& local) {
    if (!local) return std::nullopt;
    const auto child = door_actor_track_object(actor.table->door_clip, actor.table->blocking_child);
    if (!child) return std::nullopt;
    return std::pair{*child, *local};
}

NativeMat4 door_actor_translation_matrix(const NativeVec4& t) {
    NativeMat4 m = native_identity_matrix();
    m[3] = t;
    return m;
}

bool door_actor_finite(const NativeVec4& v) {
    for (const NativeFloat lane : v)
        if ((lane.bits & 0x7FFFFFFFu) > 0x7F7FFFFFu) return false;
    return true;
}

}  // namespace

std::uint32_t door_sound_id(std::uint8_t style) {
    return style < DOOR_ACTOR_SOUNDS.size() ? DOOR_ACTOR_SOUNDS[style] : DOOR_ACTOR_SOUNDS[0];
}

// Finds the room's clip in the set loaded for its style, then makes one door for each object whose
// name starts with the door marker prefix. The marker's sampled pose, moved by the room's rotation
// and centre, becomes the door's placement.
std::expected<DoorSet, AssetError> build_room_doors(const DungeonRoomResources& resources, std::uint8_t style,
                                                    const FloorRoom& room, std::uint32_t open) {
    const auto found = resources.room_sets.find({style, room.style_name});
    if (found == resources.room_sets.end() || !found->second)
        return std::unexpected(AssetError::format("Lathrim dungeon resource was not loaded"));
    const std::shared_ptr<const DungeonRoomSet>& set = found->second;
    const auto clip_at = set->clips_by_name.find(room.resource_name);
    if (clip_at == set->clips_by_name.end() || clip_at->second >= set->clips.size())
        return std::unexpected(AssetError::not_found(room.resource_name));
    const AnimationClip& clip = set->clips[clip_at->second];
    const auto samples = sample_clip_poses(clip, dungeon_sampling_time(clip));
    std::vector<NativeMat4> placements;
    for (std::size_t i = 0; i < clip.objects.size(); ++i) {
        const std::uint32_t name = clip.objects[i].object;
        if (name >= set->index.objects.size() || !set->index.objects[name].name.starts_with("OBJ_0pae0_")) continue;
        const NativeMat4 local =
            i < samples.size() && samples[i] ? placement_record_matrix(*samples[i]) : native_identity_matrix();
        placements.push_back(dungeon_piece_placement(local, NativeFloat{room.rotation}, room.centre[0], room.centre[1]));
    }
    // The aliasing shared_ptr points at the door table but owns the whole room set, so the table
    // stays alive as long as a door holds it.
    return new_door_set(style, placements, std::shared_ptr<const DoorTable>(set, &set->doors), open);
}

std::expected<DoorSet, AssetError> new_door_set(std::uint8_t style, std::span<const NativeMat4> placements,
                                                std::shared_ptr<const DoorTable> table, std::uint32_t open) {
    if (placements.size() > DUNGEON_DOOR_CAPACITY)
        return std::unexpected(AssetError::format("Lathrim door actor capacity exceeded"));
    DoorSet out;
    out.state.style = style;
    // A room without doors returns before table is touched, so a null table is acceptable only in
    // that case.
    if (placements.empty()) return out;
    const AnimationClip& clip = table->door_clip;
    const char* clip_name = dungeon_door_clip_name(style);
    const auto broken = [&] {
        return AssetError::format(fmt::format("Lathrim door parts outside the objects of door clip {}",
                                              clip_name != nullptr ? clip_name : "?"));
    };
    // Every track used later is checked here, since refresh_door_pose skips a binding it cannot
    // resolve and has no way to report it.
    for (const auto& binding : table->part_bindings)
        if (!door_actor_track_object(clip, binding.first)) return std::unexpected(broken());
    if (!door_actor_track_object(clip, table->blocking_child)) return std::unexpected(broken());
    // A trial pose at frame 0; the result is dropped and only its success counts.
    if (!pose_clip_world_matrices(clip, 0, native_identity_matrix())) return std::unexpected(broken());

    // An open door takes as many steps as the clip has frames, enough to bring a held clip to its
    // end: 5 frames give 5 steps, limited to 1024. Any other value of open gives one step.
    const std::uint32_t steps = open == 1 ? clip.frame_count : 1;
    for (const NativeMat4& placement : placements) out.doors.push_back(new_door_actor(placement, table, steps));
    // A door that starts open counts as already sounded, so the first request does not play its
    // sound.
    out.state.sounded = open == 1 ? 1 : 0;
    return out;
}

RoomDoorActor new_door_actor(const NativeMat4& placement, std::shared_ptr<const DoorTable> table,
                             std::uint32_t steps) {
    RoomDoorActor actor;
    actor.table = std::move(table);
    actor.placement = placement;
    door_actor_steps_from_start(actor.table->door_clip, actor, steps);
    // The stepping sets only the pending frame, so it is copied before the parts are built from
    // the applied one.
    actor.applied_frame = actor.pending_frame;
    refresh_door_pose(actor);
    return actor;
}

// Moves the cursor and the pending pose only. The parts stay as they were until
// apply_pending_door_pose is called. The door index is not checked.
bool advance_door_frame(DoorSet& set, std::size_t door) {
    RoomDoorActor& actor = set.doors[door];
    return door_actor_step(actor.table->door_clip, actor);
}

// Rebuilds the parts from the applied frame and override. It must run after each change to either,
// or the parts keep the old position.
void refresh_door_pose(RoomDoorActor& actor) {
    const AnimationClip& clip = actor.table->door_clip;
    const auto world = pose_clip_world_matrices(clip, actor.applied_frame, actor.placement,
                                                door_actor_override(actor, actor.applied_override));
    if (!world) return;  // refused when the set was made
    actor.parts.clear();
    for (const auto& binding : actor.table->part_bindings)
        if (const auto object = door_actor_track_object(clip, binding.first))
            actor.parts.push_back({binding, (*world)[*object]});
}

void apply_pending_door_pose(DoorSet& set, std::size_t door) {
    RoomDoorActor& actor = set.doors[door];
    actor.applied_frame = actor.pending_frame;
    actor.applied_override = actor.pending_override;
    refresh_door_pose(actor);
}

// Lowers the blocking child by depth from where the pending pose has it. Repeated calls add up,
// because each starts from the override the last one left; the first starts from the clip's pose
// at the pending frame.
void sink_door_blocking_child(DoorSet& set, std::size_t door, NativeFloat depth) {
    RoomDoorActor& actor = set.doors[door];
    NativeMat4 from = native_identity_matrix();
    if (actor.pending_override) {
        from = *actor.pending_override;
    } else {
        const AnimationClip& clip = actor.table->door_clip;
        const auto samples = sample_clip_poses(clip, std::min(actor.pending_frame, door_actor_end(clip)));
        const auto child = door_actor_track_object(clip, actor.table->blocking_child);
        if (child && *child < samples.size() && samples[*child]) from = placement_record_matrix(*samples[*child]);
    }
    NativeMat4 sunk = native_identity_matrix();
    // Only the translation row is carried over, so rotation and scale are dropped. This is also
    // why a snapshot can store an override as a single vector.
    sunk[3] = {from[3][0], from[3][1], native_minus(from[3][2], depth), from[3][3]};
    actor.pending_override = sunk;
}

void push_door_sound(DoorSet& set, std::size_t door, std::uint32_t sound) {
    // The sound is placed at the translation row of the door's placement.
    set.sounds.push_back({set.doors[door].placement[3], sound});
}

// Puts the doors back to their starting pose, open if they were requested and otherwise one step
// into the clip. The countdown and hold fields are left alone.
void reset_room_doors(DoorSet& set) {
    DoorState& state = set.state;
    if (set.doors.empty()) {
        state.settled = state.requested = state.sounded = 0;
        return;
    }
    // Read before the flags are cleared, since it selects both the step count and the sounded
    // flag.
    const bool was_requested = state.requested == 1;
    const std::uint32_t steps = was_requested ? set.doors.front().table->door_clip.frame_count : 1;
    state.settled = 0;
    state.requested = 0;
    state.sounded = was_requested ? 1 : 0;
    for (RoomDoorActor& actor : set.doors) {
        // Needed because door_actor_steps_from_start leaves the pending frame and override
        // untouched when there is nothing to step.
        actor.frame = 0;
        actor.pending_frame = 0;
        actor.pending_override.reset();
        door_actor_steps_from_start(actor.table->door_clip, actor, steps);
        actor.settled = 0;
        actor.applied_frame = actor.pending_frame;
        actor.applied_override = actor.pending_override;
        refresh_door_pose(actor);
    }
}

// Advances the room by one tick. Hold freezes the doors, a request plays their clip, and otherwise
// a running countdown sinks them. The countdown falls by one in all three cases, and the tick that
// starts at 1 resets the doors.
void step_room_doors(DoorSet& set, std::uint8_t style, std::uint8_t requested, bool enabled,
                     const std::array<std::uint8_t, 4>& present) {
    if (style >= DOOR_ACTOR_SOUNDS.size()) invariant_failure("door step of a style outside the dungeon styles");
    const std::uint32_t sound = DOOR_ACTOR_SOUNDS[style];
    DoorState& state = set.state;
    state.requested = requested;
    // A disabled tick still records the request, but moves nothing and leaves the countdown alone.
    if (!enabled) return;
    const std::uint32_t g = state.countdown;
    const auto is_present = [&](std::size_t i) { return i < set.doors.size() && present[i] != 0; };
    const bool animated = style == 3 || style == 7 || style == 8 || style == 9;

    if ((state.hold & 1u) != 0) {
        if (requested != 0) state.sounded = 1;
    } else if (requested != 0) {
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (!is_present(i)) continue;
            // The flag is set only after the loop, so every present door sounds on the first tick
            // of a request and none on later ones.
            if (state.sounded == 0) push_door_sound(set, i, sound);
            // With several doors the shared flag keeps the result of the last present one.
            state.settled = advance_door_frame(set, i) ? 1 : 0;
            // These styles leave the applied pose and the parts unchanged while the drawn pose
            // moves; the others apply each step at once.
            if (animated) {
                set.doors[i].settled = static_cast<std::uint8_t>(state.settled);
            } else {
                set.doors[i].settled = 0;
                apply_pending_door_pose(set, i);
            }
        }
        state.sounded = 1;
    } else if (g == 0) {
        for (std::size_t i = 0; i < present.size(); ++i)
            if (is_present(i) && set.doors[i].table->door_clip.frame_count == 0) push_door_sound(set, i, sound);
        return;
    } else {
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (!is_present(i)) continue;
            // A countdown starting at the clip's frame count sounds on its first tick. From 20,
            // the doors sink 20 times, about 128 units in all, before the reset.
            if (g == set.doors[i].table->door_clip.frame_count) push_door_sound(set, i, sound);
            sink_door_blocking_child(set, i, DOOR_ACTOR_SINK_DEPTH);
            set.doors[i].settled = 0;
            apply_pending_door_pose(set, i);
        }
    }
    // The reset does not touch the countdown, so the next line still brings it from 1 to 0.
    if (g == 1) reset_room_doors(set);
    if (g > 0) state.countdown = g - 1;
}

// Poses every clip object from the pending state, so drawing can be ahead of the parts, which
// follow the applied state. An object without a sample gets a scalar of one.
std::vector<PosedDoorObject> pose_door_for_drawing(const RoomDoorActor& actor) {
    const AnimationClip& clip = actor.table->door_clip;
    const auto world = pose_clip_world_matrices(clip, actor.pending_frame, actor.placement,
                                                door_actor_override(actor, actor.pending_override));
    if (!world) return {};
    const auto samples = sample_clip_poses(clip, std::min(actor.pending_frame, door_actor_end(clip)));
    std::vector<PosedDoorObject> out;
    const std::size_t n = std::min({world->size(), samples.size(), clip.objects.size()});
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({(*world)[i], static_cast<std::int32_t>(clip.objects[i].object),
                       samples[i] ? samples[i]->scalar : NATIVE_ONE});
    return out;
}

// Parts and queued sounds are not saved: parts can be rebuilt from the applied pose, and restoring
// clears the queue.
DoorSnapshot build_door_snapshot(const DoorSet& set) {
    DoorSnapshot out;
    out.countdown = set.state.countdown;
    out.settled = set.state.settled;
    out.requested = set.state.requested;
    out.sounded = set.state.sounded;
    out.hold = set.state.hold;
    out.style = static_cast<std::uint8_t>(set.state.style);
    out.entries.reserve(set.doors.size());
    for (const RoomDoorActor& actor : set.doors) {
        DoorSnapshotEntry entry;
        entry.pending_present = actor.pending_override ? 1 : 0;
        if (actor.pending_override) entry.pending_translation = (*actor.pending_override)[3];
        entry.applied_present = actor.applied_override ? 1 : 0;
        if (actor.applied_override) entry.applied_translation = (*actor.applied_override)[3];
        entry.frame = actor.frame;
        entry.pending_frame = actor.pending_frame;
        entry.applied_frame = actor.applied_frame;
        entry.settled = actor.settled;
        out.entries.push_back(entry);
    }
    return out;
}

// Restores a snapshot onto a set built for the same room. All entries are checked before anything
// is written, so a refused snapshot leaves the set unchanged.
std::expected<void, AssetError> apply_door_snapshot(DoorSet& set, const DoorSnapshot& snapshot) {
    if (snapshot.style != set.state.style || snapshot.entries.size() != set.doors.size())
        return std::unexpected(AssetError::format("Lathrim door snapshot does not match generated room"));
    for (std::size_t i = 0; i < set.doors.size(); ++i) {
        const DoorSnapshotEntry& entry = snapshot.entries[i];
        const std::uint32_t end = door_actor_end(set.doors[i].table->door_clip);
        // The end itself is valid, as a held clip rests there.
        const bool frames_ok = entry.frame <= end && entry.pending_frame <= end && entry.applied_frame <= end;
        const bool pending_ok = entry.pending_present == 0 || door_actor_finite(entry.pending_translation);
        const bool applied_ok = entry.applied_present == 0 || door_actor_finite(entry.applied_translation);
        if (!frames_ok || !pending_ok || !applied_ok)
            return std::unexpected(AssetError::format("invalid Lathrim door snapshot pose"));
    }
    set.state.countdown = snapshot.countdown;
    set.state.settled = snapshot.settled;
    set.state.requested = snapshot.requested;
    set.state.sounded = snapshot.sounded;
    set.state.hold = snapshot.hold;
    set.sounds.clear();
    for (std::size_t i = 0; i < set.doors.size(); ++i) {
        const DoorSnapshotEntry& entry = snapshot.entries[i];
        RoomDoorActor& actor = set.doors[i];
        actor.frame = entry.frame;
        actor.pending_frame = entry.pending_frame;
        actor.pending_override.reset();
        if (entry.pending_present != 0) actor.pending_override = door_actor_translation_matrix(entry.pending_translation);
        actor.applied_frame = entry.applied_frame;
        actor.applied_override.reset();
        if (entry.applied_present != 0) actor.applied_override = door_actor_translation_matrix(entry.applied_translation);
        actor.settled = entry.settled;
        // Must come after the applied frame and override are restored, since the parts are built
        // from them.
        refresh_door_pose(actor);
    }
    return {};
}

}  // namespace ostwend::data
