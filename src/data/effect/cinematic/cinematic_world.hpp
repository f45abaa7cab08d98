#pragma once

// The cinematic world: 1,024 slots of effect objects that replay the game's spell cinematics, the owner records
// the objects of one spell share, the events for the client side and the presentation outputs of a step.
// Kinds are numbered 0..14 and are the index of the object's alternative.

#include "data/effect/cinematic/cinematic_emitter.hpp"
#include "data/effect/cinematic/falling_cinematic.hpp"
#include "data/effect/cinematic/water_burst.hpp"
#include "data/effect/cinematic/cinematic_states.hpp"
#include "data/effect/cinematic/delayed_dark.hpp"
#include "data/effect/cinematic/delayed_points.hpp"
#include "data/effect/cinematic/delayed_shots.hpp"
#include "data/effect/cinematic/delayed_thunder.hpp"
#include "data/effect/cinematic/delayed_water.hpp"
#include "data/effect/cinematic/delayed_wood.hpp"
#include "data/effect/cinematic/thunder_batch.hpp"
#include "data/effect/cinematic_steps/burst_rise.hpp"
#include "data/effect/cinematic_steps/ramps.hpp"
#include "data/effect/cinematic_steps/scatter_child.hpp"
#include "data/effect/cinematic_steps/tracks.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace ostwend::data {

inline constexpr std::size_t CINEMATIC_SLOTS = 1024;

/// Entry i is 0 when slot i is free and i + 1 when it holds an object.
using CinematicPool = std::array<std::uint32_t, CINEMATIC_SLOTS>;

/// A step's view: mode 1 plain, 0 field ring (the space), the eye and the look point.
using ViewRecord = ViewFrame;

/// An owner's coordinates: mode 1 plain, any other field ring round the origin.
struct RingReference {
    std::uint32_t mode = COORDINATE_PLAIN;
    NativeVec4 origin{};
    friend constexpr bool operator==(const RingReference&, const RingReference&) = default;
};

/// What the console game last stored as an effect return address, which later effects read: a state (−1, 0, 1
/// or 2) and four payload words (in state 0 an address, a word and a saved 64-bit value, or a position).
struct ReturnAddressStore {
    std::int32_t state = 0;
    std::array<std::uint32_t, 4> payload{};
    friend constexpr bool operator==(const ReturnAddressStore&, const ReturnAddressStore&) = default;
};

/// Address R and a zero word; states 1 and 2 become 0 with a zero saved value; 0 keeps it; −1 stays.
void record_return_address(ReturnAddressStore& store, std::uint32_t address);
/// As record_return_address, but state 0 keeps the word after the address too.
void record_address_word(ReturnAddressStore& store, std::uint32_t address);
/// State 0 with the position as payload.
void store_position(ReturnAddressStore& store, const NativeVec4& position);
void store_state(ReturnAddressStore& store, std::int32_t state);
void clear_store(ReturnAddressStore& store);

/// A request of an object program to the event selector: a type byte (255 ends a list) and a payload that the
/// selector reads by position.
struct CinematicRequest {
    std::array<std::uint8_t, 136> bytes{};
    friend constexpr bool operator==(const CinematicRequest&, const CinematicRequest&) = default;
};

std::uint8_t request_type(const CinematicRequest& request);
/// The k-th 32-bit word, little-endian.
std::uint32_t request_word(const CinematicRequest& request, std::size_t k);
void set_request_word(CinematicRequest& request, std::size_t k, std::uint32_t value);
/// Words a..a + 3 as a quad.
NativeVec4 request_quad(const CinematicRequest& request, std::size_t a);
void set_request_quad(CinematicRequest& request, std::size_t a, const NativeVec4& quad);
std::uint64_t request_u64(const CinematicRequest& request, std::size_t byte);
void set_request_u64(CinematicRequest& request, std::size_t byte, std::uint64_t value);

/// An event for the client side: the owner and the request as it was.
struct CinematicEvent {
    std::uint64_t owner = 0;
    CinematicRequest request{};
    friend constexpr bool operator==(const CinematicEvent&, const CinematicEvent&) = default;
};

/// The animation an object plays: its frame count and loop flag.
struct CinematicClip {
    std::uint32_t frame_count = 0;
    bool loop = false;
    friend constexpr bool operator==(const CinematicClip&, const CinematicClip&) = default;
};

/// Time and shown frame, 256 to the frame.
struct AnimationClock {
    std::uint32_t time = 0;
    std::uint32_t frame = 0;
    friend constexpr bool operator==(const AnimationClock&, const AnimationClock&) = default;
};

/// One step of the clock on the clip (none reads as 0 frames); true on the step that reaches the end.
bool advance_animation_clock(AnimationClock& clock, const CinematicClip* clip);

/// The piece from request bytes 4..131 (131 the fade-active flag), and back.
CinematicBurstPiece read_burst_piece(const CinematicRequest& request);
void write_burst_piece(CinematicRequest& request, const CinematicBurstPiece& piece);

// The objects. Kinds whose state lives in their owner's record hold only the owner id.
template <std::uint8_t Kind>
struct OwnedCinematicObject {
    std::uint64_t owner = 0;
    friend constexpr bool operator==(const OwnedCinematicObject&, const OwnedCinematicObject&) = default;
};

struct ThunderBoltObject {
    std::uint64_t owner = 0;
    std::uint64_t bolt = 0;
    friend constexpr bool operator==(const ThunderBoltObject&, const ThunderBoltObject&) = default;
};

struct BurstPieceObject {
    std::uint64_t owner = 0;
    AnimationClock clock{};
    CinematicBurstPiece piece{};
    friend constexpr bool operator==(const BurstPieceObject&, const BurstPieceObject&) = default;
};

/// An emitter without a delayed owner; it owns its element list and its effect code.
struct FreeEmitterObject {
    CinematicEmitter emitter{};
    std::uint64_t owner = 0;
    std::uint32_t code = 0;
    friend bool operator==(const FreeEmitterObject&, const FreeEmitterObject&) = default;
};

struct GroundFadeObject {
    NativeVec4 first{};
    NativeVec4 second{};
    std::uint32_t code = 0;
    NativeFloat a{0x3F800000u};
    NativeFloat b{0x3F800000u};
    bool finished = false;
    friend constexpr bool operator==(const GroundFadeObject&, const GroundFadeObject&) = default;
};

inline constexpr std::uint8_t ANIMATED_FADE_HOLD = 0;
inline constexpr std::uint8_t ANIMATED_FADE_FADING = 1;
inline constexpr std::uint8_t ANIMATED_FADE_FIXED = 2;

struct AnimatedObject {
    NativeVec4 first{};
    NativeVec4 second{NativeFloat{}, NativeFloat{}, NativeFloat{}, NativeFloat{0x3F800000u}};
    AnimationClock clock{};
    NativeFloat fade{0x3F800000u};
    std::uint8_t fade_mode = ANIMATED_FADE_FIXED;
    std::uint32_t code = 0;
    LimitMove growing{};
    bool finished = false;
    friend constexpr bool operator==(const AnimatedObject&, const AnimatedObject&) = default;
};

using CinematicObject =
    std::variant<OwnedCinematicObject<0>, OwnedCinematicObject<1>, ThunderBoltObject, OwnedCinematicObject<3>,
                 OwnedCinematicObject<4>, BurstPieceObject, OwnedCinematicObject<6>, OwnedCinematicObject<7>,
                 OwnedCinematicObject<8>, OwnedCinematicObject<9>, OwnedCinematicObject<10>, FreeEmitterObject,
                 OwnedCinematicObject<12>, GroundFadeObject, AnimatedObject>;

constexpr std::uint8_t cinematic_kind(const CinematicObject& object) {
    return static_cast<std::uint8_t>(object.index());
}
/// The owner id of kinds 0..12; none for kinds 13 and 14.
std::optional<std::uint64_t> cinematic_object_owner(const CinematicObject& object);

// Owner records: the fields the world, the selector and the programs built so far use.

/// A ground scheduler (kind 0): its code, its source (position and mode 0 final, 1 moving, 2 unchanged) and
/// its schedule (the ground position, counter, variant 3 or 4, pair counter and stop flag).
struct GroundOwner {
    std::uint32_t code = 0;
    NativeVec4 source{};
    std::uint32_t source_mode = 2;
    Kind0Schedule schedule{};
    friend constexpr bool operator==(const GroundOwner&, const GroundOwner&) = default;
};

/// An earth (4) or dark (128) burst: its centre on the ground, the owner's current position, its step count and
/// rings (3 or 4).
struct BurstObject {
    NativeVec4 origin{};
    NativeVec4 centre{};
    std::uint32_t element = 4;
    std::uint32_t step = 0;
    std::uint8_t rings = 3;
    bool finished = false;
    friend constexpr bool operator==(const BurstObject&, const BurstObject&) = default;
};

/// The record a burst's objects share (the burst and its pieces are counted); dark pieces play its animation.
struct BurstOwner {
    RingReference ring{};
    NativeVec4 moved_position{};
    bool moved = false;
    BurstObject burst{};
    CinematicClip animation{};
    std::uint64_t live_objects = 0;
    bool owner_flag = false;
    friend constexpr bool operator==(const BurstOwner&, const BurstOwner&) = default;
};

/// The record a wood burst's objects share: the burst, its centre model's animation and clock, the count of
/// live objects and the mode flag (mode 1 when set).
struct WoodOwner {
    RingReference ring{};
    NativeVec4 moved_position{};
    bool moved = false;
    WoodBurst burst{};
    CinematicClip animation{};
    AnimationClock clock{};
    std::uint64_t live_objects = 0;
    bool mode_flag = false;
    friend constexpr bool operator==(const WoodOwner&, const WoodOwner&) = default;
};

/// A water burst: its pieces (a fixed list, switched on by the timetable), the main piece of tier 4, where it
/// splashes and sounds, the counter and phase of its tier's timetable.
struct WaterOwner {
    std::vector<WaterPiece> pieces;
    std::optional<WaterPiece> main_piece;
    NativeVec4 splash_position{};
    NativeVec4 sound_position{};
    std::int32_t counter = 0;
    bool finished = false;  // released: the splash has been thrown
    std::uint8_t tier = 3;
    std::uint8_t phase = 0;
    RingReference ring{};
    NativeVec4 moved_position{};
    bool moved = false;
    bool alternate_codes = false;
    friend bool operator==(const WaterOwner&, const WaterOwner&) = default;
};

inline constexpr std::size_t HOMING_PROJECTILES = 24;

/// A projectile's animation, when it has one, and its clock.
struct HomingClock {
    std::shared_ptr<const CinematicClip> clip;
    AnimationClock clock{};
    friend bool operator==(const HomingClock&, const HomingClock&) = default;
};

/// A homing spell (variant 3 or 4): its projectiles by slot (an empty slot has none), the element bit, the
/// centre they return to and the flags of its sounds and its end.
struct HomingRecord {
    RingReference ring{};
    NativeVec4 moved_position{};
    bool moved = false;
    std::array<HomingClock, HOMING_PROJECTILES> clocks{};
    std::array<std::optional<HomingProjectile>, HOMING_PROJECTILES> projectiles{};
    std::uint32_t element = 8;
    NativeVec4 centre{};
    std::uint16_t finale_counter = 0;
    bool finished = false;  // the spell has ended
    bool launch_sound_played = false;
    bool approach_sound_played = false;
    bool end_sounds_played = false;
    std::uint8_t variant = 3;
    bool all_idle = false;  // variant 4: no projectile did anything in a step; the finale runs
    friend bool operator==(const HomingRecord&, const HomingRecord&) = default;
};

/// A falling object: its pieces' program state and, for element 16, one clock per piece over one animation.
struct FallingOwner {
    RingReference ring{};
    NativeVec4 moved_position{};
    bool moved = false;
    FallingCinematic falling{};
    std::shared_ptr<const CinematicClip> clip;
    std::array<AnimationClock, FALLING_PIECES> clocks{};
    bool owner_flag = false;
    friend bool operator==(const FallingOwner&, const FallingOwner&) = default;
};

/// The records of falling thunder as far as the world reads them.
struct FinishingOwner {
    bool finished = false;
    bool owner_flag = false;
    friend constexpr bool operator==(const FinishingOwner&, const FinishingOwner&) = default;
};

/// A falling-thunder group's record.
struct ThunderOwner {
    RingReference ring{};
    NativeVec4 moved_position{};
    bool moved = false;
    FallingThunderGroup group{};
    bool owner_flag = false;
    friend constexpr bool operator==(const ThunderOwner&, const ThunderOwner&) = default;
};

/// A kind-2 bolt, under its delayed owner.
struct ThunderBolt {
    std::uint64_t owner = 0;
    FallingThunder bolt{};
    friend constexpr bool operator==(const ThunderBolt&, const ThunderBolt&) = default;
};

/// A delayed spell's program state, by variant 0..5 (the alternative's index).
using DelayedState = std::variant<DelayedThunder, DelayedWood, DelayedDark, DelayedShots, DelayedWater, DelayedPoints>;

/// A delayed spell's shared record: its variant (0..5) and state, the clip and clocks its program shows, its
/// emitter, its coordinates, the trigger marker and delay, and the flags the finished tests of its objects read.
struct DelayedOwner {
    std::uint8_t variant = 0;
    std::uint8_t tier = 3;
    DelayedState state;
    std::shared_ptr<const CinematicClip> clip;  // variants 1 and 2
    AnimationClock clock{};                     // variant 1's core clip
    std::vector<AnimationClock> clocks;         // one per orb (variant 2) or point (variant 5)
    CinematicEmitter emitter{};
    RingReference ring{};
    NativeVec4 moved_position{};
    bool moved = false;
    /// The marker; its alpha target is the word cleared when the fade-out starts, its alpha count the trigger
    /// state (1 waiting, 2 fading, 3 finished) and `ended` the started flag.
    ScaleAlpha trigger{};
    /// The age, the count of finished visits, done and pending.
    DelayTimer timer{};
    std::uint64_t live_objects = 0;
    bool silent = false;
    bool keep_when_empty = false;
    friend bool operator==(const DelayedOwner&, const DelayedOwner&) = default;
};

// Outputs: what the client shows of a step, in pool order.

/// Type 5: a burst piece as its program drew it.
struct PieceOutput {
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    NativeFloat fade;
    std::uint32_t has_animation = 0;
    AnimationClock clock{};
    std::string_view asset;
    friend constexpr bool operator==(const PieceOutput&, const PieceOutput&) = default;
};

/// Type 9: a delayed trigger's marker.
struct TriggerOutput {
    std::uint32_t element = 0;
    NativeVec4 position{};
    NativeVec4 scale{};
    NativeFloat fade;
    friend constexpr bool operator==(const TriggerOutput&, const TriggerOutput&) = default;
};

/// Type 13: a ground fade.
struct GroundFadeOutput {
    std::uint32_t code = 0;
    NativeFloat a;
    NativeFloat b;
    NativeVec4 first{};
    NativeVec4 second{};
    friend constexpr bool operator==(const GroundFadeOutput&, const GroundFadeOutput&) = default;
};

/// Type 14: an animated object.
struct AnimatedOutput {
    std::uint32_t code = 0;
    NativeFloat fade;
    AnimationClock clock{};
    NativeVec4 first{};
    NativeVec4 second{};
    NativeVec4 growth{};
    friend constexpr bool operator==(const AnimatedOutput&, const AnimatedOutput&) = default;
};

/// Type 0: a water piece as it was before the step's motion.
struct WaterPieceOutput {
    WaterPiece piece{};
    friend constexpr bool operator==(const WaterPieceOutput&, const WaterPieceOutput&) = default;
};

/// Type 8: a homing projectile as the step recorded it, with its clock when it has an animation.
struct HomingOutput {
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    NativeFloat fade;
    std::uint8_t index = 0;
    std::uint8_t state = 0;
    std::uint8_t second_state = 0;
    std::uint32_t has_animation = 0;
    AnimationClock clock{};
    friend constexpr bool operator==(const HomingOutput&, const HomingOutput&) = default;
};

/// Type 6: a falling piece of a snapshot, with its clock for element 16.
struct FallingOutput {
    std::uint32_t element = 0;
    std::uint8_t index = 0;
    FallingPiece piece{};
    std::uint32_t has_animation = 0;
    AnimationClock clock{};
    friend constexpr bool operator==(const FallingOutput&, const FallingOutput&) = default;
};

/// Type 10: an emitter's element as it was before the step.
struct EmitterOutput {
    std::uint32_t code = 0;
    NativeVec4 position{};
    NativeFloat fade;
    std::uint16_t tag = 0;
    friend constexpr bool operator==(const EmitterOutput&, const EmitterOutput&) = default;
};


/// Type 1: a model's clip (a wood burst's centre model).
struct ClipOutput {
    NativeFloat fade;
    AnimationClock clock{};
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    friend constexpr bool operator==(const ClipOutput&, const ClipOutput&) = default;
};

/// Type 2: a model by name.
struct ModelOutput {
    NativeFloat fade;
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    std::string_view asset;
    friend constexpr bool operator==(const ModelOutput&, const ModelOutput&) = default;
};

/// Type 3: a dark orb with its clip's clock.
struct OrbOutput {
    AnimationClock clock{};
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    friend constexpr bool operator==(const OrbOutput&, const OrbOutput&) = default;
};

/// Type 4: a delayed dark spell's centre.
struct CentreOutput {
    NativeVec4 centre{};
    friend constexpr bool operator==(const CentreOutput&, const CentreOutput&) = default;
};

/// Type 11: a delayed shot by its model.
struct ShotOutput {
    NativeVec4 position{};
    NativeVec4 rotation{};
    std::uint64_t index = 0;
    NativeFloat fade;
    std::string_view asset;
    friend constexpr bool operator==(const ShotOutput&, const ShotOutput&) = default;
};

/// Type 12: a drop or a falling piece of delayed water.
struct WaterSnapshotOutput {
    WaterSnapshot item{};
    friend constexpr bool operator==(const WaterSnapshotOutput&, const WaterSnapshotOutput&) = default;
};

// Type 7 is a ThunderSegment.
using CinematicOutput =
    std::variant<PieceOutput, TriggerOutput, GroundFadeOutput, AnimatedOutput, WaterPieceOutput, HomingOutput,
                 FallingOutput, EmitterOutput, ClipOutput, ModelOutput, ThunderSegment, OrbOutput, CentreOutput,
                 ShotOutput, WaterSnapshotOutput>;

/// The output's 32-bit type word.
std::uint32_t cinematic_output_type(const CinematicOutput& output);

struct CinematicWorld {
    std::vector<CinematicOutput> outputs;
    std::vector<CinematicEvent> events;
    std::vector<std::optional<CinematicObject>> globals = std::vector<std::optional<CinematicObject>>(CINEMATIC_SLOTS);
    std::shared_ptr<const CinematicClip> clip;
    CinematicPool pool{};
    std::map<std::uint64_t, DelayedOwner> delayed_owners;
    std::map<std::uint64_t, ThunderBolt> thunder_bolts;
    /// The next bolt id a delayed thunder's strike takes.
    std::uint64_t bolt_serial = 0;
    std::map<std::uint64_t, HomingRecord> homing_owners;
    std::map<std::uint64_t, FallingOwner> falling_owners;
    std::map<std::uint64_t, ThunderOwner> thunder_owners;
    std::map<std::uint64_t, BurstOwner> burst_owners;
    std::map<std::uint64_t, WoodOwner> wood_owners;
    std::map<std::uint64_t, WaterOwner> water_owners;
    std::map<std::uint64_t, GroundOwner> ground_owners;
    /// The request list of the object being stepped, kept to save an allocation per object.
    std::vector<CinematicRequest> step_requests;
    /// The bolt segments and group reports of the object being stepped, kept likewise.
    std::vector<ThunderSegment> step_segments;
    std::vector<ThunderGroupItem> step_group_items;
    std::vector<BurstItem> step_burst_items;
    std::vector<WoodItem> step_wood_items;
    /// The delayed programs' items, kept likewise.
    std::vector<DelayedWoodItem> step_delayed_wood_items;
    std::vector<DelayedEvent> step_dark_events;
    std::vector<ShotEvent> step_shot_events;
    std::vector<ShotSnapshot> step_shot_snapshots;
    std::vector<WaterSnapshot> step_water_snapshots;
    std::vector<WaterEvent> step_water_events;
    std::vector<PointEvent> step_point_events;
    std::vector<ThunderEvent> step_thunder_events;
    /// The delayed thunders' falls of the step, made together once its owners have run.
    ThunderBatch thunder_batch;
};

class CinematicRandomSource;

/// What every step and object program receives; the optional view is absent when its mode word is 2.
struct CinematicStepContext {
    CinematicWorld& world;
    CinematicRandomSource& random;
    const ViewRecord& view;
    ReturnAddressStore& store;
    std::optional<ViewRecord> optional_view;
};

/// Stops the program: an object's owner record is missing from its map.
[[noreturn]] void cinematic_missing_entry();

/// The record under the key, which must be there.
template <class Map>
auto& cinematic_owner_entry(Map& map, std::uint64_t key) {
    const auto it = map.find(key);
    if (it == map.end()) cinematic_missing_entry();
    return it->second;
}

/// A world of 1,024 empty slots, a zero pool and empty maps and lists, playing the clip.
CinematicWorld new_cinematic_world(std::shared_ptr<const CinematicClip> clip);
/// Empty slots, a zero pool, empty maps, outputs and events; the clip is kept.
void reset_cinematic_world(CinematicWorld& world);

/// Places the object in the first free slot; false (the object dropped) when all 1,024 are in use.
bool insert_cinematic_object(std::vector<std::optional<CinematicObject>>& globals, CinematicPool& pool,
                             CinematicObject object);

/// The object's finished flag, from the object or its owner's record.
bool cinematic_object_finished(const CinematicWorld& world, const CinematicObject& object);

/// Removes the object in slot `entry` − 1 and releases what it held (`remove` must be true).
void finish_cinematic_object(CinematicStepContext& context, std::uint32_t entry, bool remove);

/// Releases what a dropped object held, as finishing does but without its events, checks or store effects: the
/// object whose transported value was missing leaves without showing anything.
void drop_faulted_cinematic_object(CinematicWorld& world, const CinematicObject& object);

/// Whether the id is a key of any owner map (bolt ids are not owners).
bool cinematic_owner_registered(const CinematicWorld& world, std::uint64_t owner);

/// One step over the working pool, slot by slot: finished objects leave, the others run their program.
void step_cinematic_world(CinematicPool& pool, CinematicStepContext& context);

}  // namespace ostwend::data
