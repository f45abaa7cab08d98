#pragma once

// The slot contents the effect slot pass steps beside the starters' own records, and the lists the field effect
// state keeps for the pass and the hit spawner: homing launches, lightning strikes, the flash notice and the
// frame's hit events.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "client/effects/actors/cast_flash.hpp"
#include "client/effects/common/binding_keys.hpp"
#include "client/effects/spells/special_ring.hpp"
#include "data/effect/lightning_rays.hpp"
#include "data/effect/particles/ring_programs.hpp"
#include "data/effect/pieces/effect_records.hpp"
#include "data/effect/pieces/homing_motion.hpp"
#include "data/effect/pieces/shards.hpp"
#include "world/model/model_types.hpp"

namespace ostwend::client {

/// Tag 0: one piece of a physical wave.
struct WavePieceSlot {
    data::WavePiece piece;
    friend constexpr bool operator==(const WavePieceSlot&, const WavePieceSlot&) = default;
};

/// Tag 1: a volley that launches one homing shot per matching launch record until its limit.
struct HomingVolleySlot {
    std::shared_ptr<std::uint32_t> hits;  // shared with every shot of the volley
    std::uint64_t owner = 0;
    std::uint32_t element = 0;
    data::NativeVec3 centre{};
    std::uint32_t limit = 0;
    std::uint32_t launched = 0;
    std::uint16_t age = 0;
    bool done = false;
};

/// Tag 2: one shot of a volley.
struct HomingShotSlot {
    bool clip_present = false;
    world::ClipCursor cursor{};
    data::HomingPiece piece{};
    std::shared_ptr<std::uint32_t> hits;
    data::HomingSpawn spawn{};
};

/// Tag 3: a shard that may carry the homing clip.
struct ClipShardSlot {
    bool clip_present = false;
    world::ClipCursor cursor{};
    data::ShardRecord shard{};
    friend bool operator==(const ClipShardSlot&, const ClipShardSlot&) = default;
};

/// Tag 4: a strike falling onto an actor; its piece is shared with a falling piece and the strike particles.
struct ElementStrikeSlot {
    BindingKey target;
    std::shared_ptr<data::AnchoredPiece> piece;
    NativeFloat alpha = data::NATIVE_ONE;
};

/// Tag 5: the falling model drawn over a shared strike piece.
struct FallingStrikeSlot {
    std::shared_ptr<data::AnchoredPiece> piece;
    NativeFloat alpha = data::NATIVE_ONE;
    std::uint16_t counter = 0;
    std::uint8_t flag = 0;
};

/// Tag 6: a ground spray growing at a point (w is its scale).
struct SprayGrowthSlot {
    NativeVec4 point{};
    std::uint32_t variant = 0;  // texture variant of the clump
    data::SprayGrowth growth{};
    friend constexpr bool operator==(const SprayGrowthSlot&, const SprayGrowthSlot&) = default;
};

/// The record of a support cast, read by the support step.
struct SupportRecord {
    std::uint16_t kind = 0;
    std::uint16_t support = 0;
    std::uint32_t level = 0;
    NativeFloat value{};
    friend constexpr bool operator==(const SupportRecord&, const SupportRecord&) = default;
};

/// Tag 9: a support effect on an actor.
struct SupportSlot {
    BindingKey actor;
    SupportRecord record;
    // The effect's progress, kept by its step.
    std::int32_t spawned = 0;
    std::uint16_t step = 0;
    std::uint16_t age = 0;
    bool done = false;
    friend constexpr bool operator==(const SupportSlot&, const SupportSlot&) = default;
};

/// Tag 11: a floating weakness sprite.
struct WeaknessMarkerSlot {
    WeaknessMarker marker;
};

/// Tag 17: a spark registered late at a point.
struct DelayedSparkSlot {
    NativeVec4 point{};
    std::uint16_t counter = 0;
    std::uint16_t sub_id = 0;
    friend constexpr bool operator==(const DelayedSparkSlot&, const DelayedSparkSlot&) = default;
};

/// One of the two animation bindings of a boss.
struct BossBinding {
    bool live = false;
    world::ClipCursor cursor{};  // clip index, time in 8.8 frames, step
    std::uint32_t previous = 0;
    friend bool operator==(const BossBinding&, const BossBinding&) = default;
};

/// A clip of the boss clip list: its frame count and whether it loops.
struct BossClip {
    std::uint32_t frames = 0;
    bool loops = false;
    friend constexpr bool operator==(const BossClip&, const BossClip&) = default;
};

inline constexpr std::uint8_t BOSS_IN_VIEW = 0x02;
inline constexpr std::uint8_t BOSS_ENDED = 0x08;

/// Tag 19: the boss model that leaps, circles, jumps back and lands.
struct BossPhaseSlot {
    std::array<BossBinding, 2> bindings{};
    NativeVec4 position{};
    NativeFloat hop{}, target_height{}, pitch{}, spare{}, yaw{}, jump_x{}, jump_y{}, rise{}, spin{};
    data::NativeVec3 scale{data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE};
    NativeFloat radius{};
    NativeVec4 centre{};
    std::uint32_t phase = 0;
    std::int32_t angle = 0;
    std::uint32_t wait = 0;
    std::uint32_t seed = 0;
    std::uint16_t phase_frames = 0;
    std::uint16_t total_frames = 0;
    std::uint16_t anim = 0;
    std::uint8_t flags = 0;
    bool quiet = false;
    bool active = false;
    friend bool operator==(const BossPhaseSlot&, const BossPhaseSlot&) = default;
};

/// Tag 20 as the ring family keeps it; an emitter (kind 0) also links the effect-167 ring it started.
struct RingChildSlot {
    RingChild child;
    bool charge_present = false;
    std::uint64_t charge_slot = 0;
};

/// Tag 23: an orbiting piece of a tiered spray.
struct SprayPieceSlot {
    data::OrbitPiece piece;
    friend constexpr bool operator==(const SprayPieceSlot&, const SprayPieceSlot&) = default;
};

/// Tag 28: holds its slot and does nothing.
struct IdleSlot {
    friend constexpr bool operator==(const IdleSlot&, const IdleSlot&) = default;
};

/// A record of the launch list, matched by a volley on the frame it names.
struct HomingLaunch {
    std::uint64_t owner = 0;
    std::uint32_t element = 0;
    data::NativeVec3 centre{};
    data::NativeVec3 target{};
    std::int32_t r1 = 0;
    std::uint32_t r2 = 0;
    std::uint16_t frame = 0;
    friend constexpr bool operator==(const HomingLaunch&, const HomingLaunch&) = default;
};

inline constexpr std::uint8_t STRIKE_FREE = 0;
inline constexpr std::uint8_t STRIKE_RETIRED = 1;
inline constexpr std::uint8_t STRIKE_HELD = 2;

/// An entry of the strike list: free, retired for one pass, or holding a bolt's rays.
struct LightningStrike {
    std::uint8_t marker = STRIKE_FREE;
    std::optional<data::LightningRays> rays{};
    bool ended = false;
    friend constexpr bool operator==(const LightningStrike&, const LightningStrike&) = default;
};

inline constexpr std::size_t LIGHTNING_STRIKE_COUNT = 16;

struct FlashNotice {
    std::uint32_t kind = 0;
    NativeVec4 point{};
    friend constexpr bool operator==(const FlashNotice&, const FlashNotice&) = default;
};

// The hit events of a frame, by tag (3 is not used).
struct BlockBindingEvent {
    BindingKey source;  // its own tag is the event's (0 or 1)
    BindingKey target;
    std::array<NativeVec4, 3> pose_rows{};
    NativeVec4 sound_point{};
};
struct ElementHitEvent {
    NativeVec4 point{};
    std::uint32_t element = 0;
};
struct PointMarkEvent {
    BindingKey actor;
    NativeVec4 point{};
    NativeFloat size{};
    std::uint8_t tier = 0;
};
struct ActorMarkEvent {
    BindingKey actor;
    NativeVec4 point{};
    NativeFloat size{};
    std::uint16_t mark = 0;
};
struct ActorHitEvent {
    BindingKey actor;
    NativeVec4 point{};
    std::uint32_t hit_flags = 0;
    std::uint8_t single = 0;
};
struct SkillSupportEvent {
    BindingKey actor;
    NativeVec4 point{};
    std::uint16_t skill = 0;
};
struct PlainSupportEvent {
    BindingKey actor;
    NativeVec4 point{};
};
struct ElementMarkEvent {
    BindingKey actor;
    NativeVec4 point{};
    std::uint32_t elements = 0;
    std::uint16_t skill = 0;
};
struct SoundCueEvent {
    std::uint64_t code = 0;
    NativeVec4 point{};
    std::uint8_t has_parameter = 0;
    std::uint8_t parameter = 0;
};
struct SprayImpactEvent {
    NativeVec4 point{};
    std::uint32_t skill = 0;
};
struct GroundBurstEvent {
    NativeVec4 point{};
    NativeVec4 sound_point{};
    std::uint32_t clump_a = 0;
    std::uint32_t clump_b = 0;
    std::uint16_t skill = 0;
};
struct BossRingEvent {
    NativeVec4 point{};
    NativeVec4 centre{};
    std::uint32_t selector = 0;
};
struct VolleyEvent {
    std::uint16_t sub_kind = 0;
    std::uint16_t skill = 0;
    std::uint64_t owner = 0;
    NativeVec4 point{};
    NativeVec4 view_point{};
};
struct StrikeStartEvent {
    BindingKey anchor;
    data::AnchoredPiece piece{};
};
struct SpraySequenceEvent {
    NativeVec4 point{};
    std::uint32_t element = 0;
    std::uint16_t counter = 0;
    std::uint8_t tier = 0;
    friend constexpr bool operator==(const SpraySequenceEvent&, const SpraySequenceEvent&) = default;
};
struct BurstSequenceEvent {
    NativeVec4 point{};
    std::uint16_t skill = 0;
    std::uint16_t counter = 0;
    friend constexpr bool operator==(const BurstSequenceEvent&, const BurstSequenceEvent&) = default;
};
struct GroundParticleEvent {
    NativeVec4 point{};
    std::uint32_t element = 0;
};

using HitEventBody =
    std::variant<BlockBindingEvent, ElementHitEvent, PointMarkEvent, ActorMarkEvent, ActorHitEvent, SkillSupportEvent,
                 PlainSupportEvent, ElementMarkEvent, SoundCueEvent, SprayImpactEvent, GroundBurstEvent, BossRingEvent,
                 VolleyEvent, StrikeStartEvent, SpraySequenceEvent, BurstSequenceEvent, GroundParticleEvent>;

/// A pending hit event: its order key and its variant (a block's tag is its source key's).
struct HitEvent {
    std::uint64_t order = 0;
    HitEventBody body;
};

}  // namespace ostwend::client
