#pragma once

// The field scene's follow-up of the action the area server reports for each player, and the rest values of a
// player's presentation when that action ends.

#include "data/native/native_float.hpp"
#include "world/collision/collision_types.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::world {
struct CollisionWorld;
}  // namespace ostwend::world

namespace ostwend::client {

/// The action entry of one player in an area-instance snapshot.
struct ReportedAction {
    std::uint64_t payload_word = 0;  // the 12-byte payload, copied unchanged
    std::uint32_t payload_tail = 0;
    std::uint32_t progress = 0;   // how far the action has run, as the server counts
    std::uint32_t action_id = 0;  // one performance of an action
    std::uint64_t extra = 0;      // copied unchanged
    std::uint8_t flag = 0;        // copied unchanged
    std::uint8_t kind = 0;
    std::uint16_t state = 0;      // an entry whose low byte is 2 stands for no action
    friend bool operator==(const ReportedAction&, const ReportedAction&) = default;
};

inline constexpr std::uint8_t ACTION_TRACKING = 0;
inline constexpr std::uint8_t ACTION_IDLE = 2;

/// What the scene keeps per player of the reported action.
struct ActionTracker {
    std::uint32_t progress_low = 0;
    std::uint32_t progress_high = 0;
    std::uint32_t ticks = 0;  // cleared when a new action starts
    std::uint64_t payload_word = 0;
    std::uint32_t payload_tail = 0;
    std::uint32_t progress = 0;
    std::uint32_t action_id = 0;
    std::uint64_t extra = 0;
    std::uint8_t flag = 0;
    std::uint8_t kind = 0;
    std::uint16_t state = 0;
    std::uint8_t tracking = ACTION_IDLE;
    friend bool operator==(const ActionTracker&, const ActionTracker&) = default;
};

/// The fields of a player's presentation that return to rest when its tracked action ends, in the order the
/// field scene's presentation record holds them; a default record is the rest.
struct PresentationRest {
    std::uint64_t word_0 = 0;
    std::uint64_t word_1 = 0;
    std::uint32_t value_32 = 0;
    std::uint16_t value_16 = 0;
    std::array<std::uint8_t, 8> bytes{0, 0, 0, 1, 0, 0, 1, 0};
    std::array<data::NativeFloat, 4> floats{data::NativeFloat{0}, data::NativeFloat{0}, data::NativeFloat{0},
                                            data::NativeFloat{0x3F800000}};
    std::uint16_t later_16 = 0;
    std::uint32_t later_32 = 0;
    std::uint64_t later_64 = 0;
    friend bool operator==(const PresentationRest&, const PresentationRest&) = default;
};

/// The parts of a player's field character record that stopping its tracking puts at rest, and the character's
/// collider in the field's collision world.
struct TrackedCharacter {
    PresentationRest presentation;
    std::array<data::NativeFloat, 2> pair{data::NativeFloat{0x3F800000}, data::NativeFloat{0}};
    std::uint8_t flag = 1;
    std::uint16_t stance = 12;
    std::uint16_t stance_next = 0xFFFF;
    std::int64_t stance_word = 12;  // receives the stance, sign-extended
    world::DynamicCollider collider;
};

/// Stops tracking the player: the tracker goes idle, the record's rest values are set and its collider leaves
/// the world (nothing when it was not registered).
void stop_action_tracking(ActionTracker& tracker, TrackedCharacter& character, world::CollisionWorld& world);

/// Follows the entry of the local player's snapshot; true when tracking stopped by this call, which puts the
/// presentation at rest. An absent entry or one whose state's low byte is 2 counts as no action.
bool track_reported_action(ActionTracker& tracker, const std::optional<ReportedAction>& entry,
                           PresentationRest& presentation);

/// The same rules for a remote player, who has no presentation record here; true when tracking stopped.
bool track_remote_action(ActionTracker& tracker, const std::optional<ReportedAction>& entry);

}  // namespace ostwend::client
