#pragma once

// Foes' weapon trails: a ribbon of translucent quads behind the weapon's control points during the actions that
// enable it, optional lines through those points, and a short flash of eight blades that the swing's animation
// events start. Built when the foe is made, stepped and drawn once per field step into layer 6.

#include "data/effect/trails/effect_trail.hpp"
#include "data/effect/trails/trail.hpp"
#include "world/character/foe_model_tables.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::data {
struct TrailRecord;
}

namespace ostwend::client {

inline constexpr std::int16_t TRAIL_LAYER = 6;
inline constexpr std::uint32_t TRAIL_DRAW_QUADS = 1u << 2;
inline constexpr std::uint32_t TRAIL_DRAW_POINTS = 1u << 3;
inline constexpr std::uint32_t TRAIL_EVENT_FLASH = 1u << 4;
inline constexpr std::uint32_t TRAIL_ACTION_FIRST_BIT = 7;  // bit 7 + kind: active during actions of kind 0..5
inline constexpr std::uint32_t TRAIL_SWING_EVENT = 0x8005;  // kinds 0, 1, 4 and 5: the trail the value names
inline constexpr std::uint32_t TRAIL_THRUST_EVENT = 0x8003;  // kinds 2 and 3: every trail
inline constexpr std::uint32_t TRAIL_RING_NONE = 1;  // bit 0 of the ring flags: the field has no ring

/// One trail of a foe kind: the weapon's dummy and bone it follows and the ribbon's own record (its points per
/// segment, point offsets and pool counts).
struct FoeTrailDefinition {
    std::string dmy_name;   // empty: no dummy
    std::string bone_name;  // "EXT_…" is matched by its tail
    data::TrailDefinition trail;
    std::uint32_t weapon_id = 0;
    std::uint32_t flags = 0;
    data::NativeFloat flash_parameter;
};

/// A foe kind's trail record read as its definition: text A the dummy, text B the bone, the point count and the
/// sixteen words X0..X15 the control points, the record's address the weapon id shown in messages, W0 the flags
/// (its low byte the trail state's), W1 the flash parameter (the state's client word), W2 the spline tension,
/// V0 and V1 the subdivisions and life that size the segment pool.
FoeTrailDefinition foe_trail_definition(const data::TrailRecord& record);

struct TrailEffect {
    data::Trail state;
    std::uint32_t flags = 0;
    data::NativeFloat flash_parameter;
    std::optional<std::uint64_t> flash_id;  // while the flash is active
    std::uint32_t bone_bound = 0;
    std::uint32_t bone = 0;
    data::EffectTrail flash;
    data::TrailAttachment tip;  // the dummy's offset when the trail has one
    std::optional<data::TrailBlades> flash_quads;
    std::uint8_t flash_mode = 0;  // 1 while a thrust's flash follows the weapon tip
};

struct TrailSet {
    std::vector<TrailEffect> trails;
    std::uint32_t action_present = 0;
    std::uint8_t action_kind = 0;
    std::uint32_t action_progress = 0;
    bool visible = false;
};

struct TrailAction {
    std::uint32_t present = 0;
    std::uint32_t progress = 0;
    std::uint8_t kind = 0;  // 0..5
    std::uint32_t flags = 0;  // the action's trail flags
};

/// The field ring reference of the step: bit 0 of the flags set when the field has no ring, else the reference
/// point on the two ground axes.
struct TrailRing {
    std::uint32_t flags = 0;
    std::array<data::NativeFloat, 2> reference{};
};

struct TrailEvent {
    std::uint32_t code = 0;
    std::uint32_t value = 0;
};

struct TrailScreenPoint {
    std::int32_t x = 0;  // GS 12.4, the screen centre at 0x8000
    std::int32_t y = 0;
    std::int32_t z = 0;
    friend constexpr bool operator==(const TrailScreenPoint&, const TrailScreenPoint&) = default;
};

/// The foe's trails, or "Lathrim weapon {id:08x}: missing DMY {name}", "…: unrecovered rotated DMY" or "…: points
/// per segment {n} outside 1..4" for the first definition that fails.
std::expected<TrailSet, std::string> build_trail_set(std::span<const FoeTrailDefinition> definitions,
                                                     const world::FoeModelTables& model);

/// One step of every trail: the restart of a new swing, the ribbon laid during enabled actions, the flashes of the
/// step's events, every point kept on the field ring, and the flash ids taken from `flash_counter`.
void step_trail_set(TrailSet& set, const TrailRing& ring, const world::FoePoseMap& pose, const TrailAction& action,
                    std::span<const TrailEvent> events, const data::NativeVec4& camera_angles, bool visible,
                    std::uint64_t& flash_counter);

/// The ribbons and control-point lines of a visible set, then every present flash.
void draw_trail_set(const TrailSet& set, desktop::Layers& layers, const data::NativeMat4& matrix);

/// One triangle list of the quads on screen; nothing when none is.
void emit_projected_quads(desktop::Layers& layers, const data::NativeMat4& matrix,
                          std::span<const data::TrailBlade> quads);

TrailScreenPoint project_to_screen_ints(const data::NativeMat4& matrix, const data::NativeVec4& point);

/// The segments from the head through the older ones, in order.
std::vector<const data::TrailSegment*> collect_trail_chain(std::optional<std::size_t> head, const data::Trail& state);

}  // namespace ostwend::client
