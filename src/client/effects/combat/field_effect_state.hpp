#pragma once

// The combat effects' state of one field visit: a pool of 500 effect slots with their activity, serials and
// stop flags, the side pool, the deferred impacts, the marks and keyed map, the cinematic link and the camera
// shake. Every starter claims the lowest free slot; a full pool starts nothing and evicts nothing.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

#include "client/effects/cinematic/delayed_fx.hpp"
#include "client/effects/cinematic/phase_fx.hpp"
#include "client/effects/clumps/ground_clump_fx.hpp"
#include "client/effects/combat/effect_slot_records.hpp"
#include "client/effects/combat/special_five_fx.hpp"
#include "client/effects/spells/spell_draw_types.hpp"
#include "data/effect/actor_anchors.hpp"
#include "data/effect/camera_shake.hpp"
#include "data/effect/pieces/shards.hpp"
#include "data/native/native_matrix.hpp"

namespace ostwend::client {

using data::NativeFloat;
using data::NativeVec4;

inline constexpr std::size_t FIELD_EFFECT_SLOT_COUNT = 500;
inline constexpr std::size_t FIELD_EFFECT_CELL_COUNT = 100;
inline constexpr std::size_t FIELD_EFFECT_MARK_COUNT = 20;
inline constexpr std::int64_t FIELD_EFFECT_VACANT = -2;

struct FreeEffectSlot {
    friend constexpr bool operator==(const FreeEffectSlot&, const FreeEffectSlot&) = default;
};

/// A piece thrown off a struck point or a broken object.
struct ImpactShardSlot {
    data::ShardRecord shard;
    std::uint32_t value = 0;  // a water burst's value word
    friend constexpr bool operator==(const ImpactShardSlot&, const ImpactShardSlot&) = default;
};

/// Variant 7: a plain ground effect.
struct PlainGroundSlot {
    NativeVec4 position{};
    std::uint32_t extra = 0;
    NativeFloat scale = data::NATIVE_ONE;
    std::uint32_t zero = 0;
    NativeFloat alpha = data::NATIVE_ONE;
    std::uint16_t counter = 0;
    std::uint8_t state = 0;
    data::BounceMotion motion;  // the burst's rise and fall, started by its first step
    friend constexpr bool operator==(const PlainGroundSlot&, const PlainGroundSlot&) = default;
};

/// The record a character effect hands in, kept whole (its family reads it).
struct SlotRecord {
    std::uint32_t kind = 1;
    std::uint32_t character = 0;
    NativeVec4 point{};
    NativeFloat height;
    std::uint32_t word = 0;
    NativeFloat value;
    NativeFloat scale = data::NATIVE_ONE;
    std::uint8_t flag = 0;
    // The level-up's progress, kept by its step.
    std::int16_t age = 0;
    std::int16_t counter = 0;
    bool done = false;
    friend constexpr bool operator==(const SlotRecord&, const SlotRecord&) = default;
};

/// Variant 8: the online effect of an actor, emitting its direct particles (id 65514, 65515 or 65516).
struct OnlineTrackSlot {
    std::array<std::uint8_t, 16> actor{};  // the actor key as the effect rows carry it
    std::uint16_t particle = 0;
    std::uint16_t zero_a = 0;
    std::uint8_t type = 0;
    std::uint8_t zero_b = 0;
    friend constexpr bool operator==(const OnlineTrackSlot&, const OnlineTrackSlot&) = default;
};
/// Variant 12: a shared record.
struct RecordSlot {
    SlotRecord record;
    friend constexpr bool operator==(const RecordSlot&, const RecordSlot&) = default;
};

/// Variant 13: the hit itself.
struct HitSlot {
    data::ActorKey target;
    std::uint64_t counter = 0;
    std::uint32_t value = 0;
    std::uint32_t zero_a = 0;
    std::uint32_t hit_flags = 0;
    std::uint32_t zero_b = 0;
    std::uint8_t mode_one = 0;     // 1 when started in mode 1
    std::uint8_t plain_spark = 0;  // 0 for a hit of flag bit 0 with any of bits 10..12
    std::uint16_t zero_c = 0;
    std::uint8_t live = 1;
    friend constexpr bool operator==(const HitSlot&, const HitSlot&) = default;
};

/// Variant 14: one part of a hit (0..3).
struct HitPartSlot {
    data::ActorKey target;
    std::uint64_t part = 0;
    std::uint32_t hit_flags = 0;
    std::uint32_t value = 0;
    std::uint16_t counter = 0;
    std::uint8_t mode = 0;
    friend constexpr bool operator==(const HitPartSlot&, const HitPartSlot&) = default;
};

/// Variant 15: a line between two points; the shared field events start side 0 and side 1.
struct TwinPointSlot {
    NativeVec4 a{};
    NativeVec4 b{};
    NativeVec4 scale{data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ZERO};
    NativeFloat alpha = data::NATIVE_ONE;
    std::uint16_t counter = 0;  // 15 for side 0, 65535 for side 1
    std::uint32_t zero = 0;
    std::uint8_t code = 0;      // side × 16 + 3
    std::uint8_t side = 0;
    std::uint8_t live = 1;
    friend constexpr bool operator==(const TwinPointSlot&, const TwinPointSlot&) = default;
};

/// Variant 16: an effect at one point (the chest flash).
struct PointSlot {
    NativeVec4 point{};
    std::uint16_t counter = 0;
    std::uint8_t flag = 0;
    friend constexpr bool operator==(const PointSlot&, const PointSlot&) = default;
};

/// The words of a block its family hands in, kept whole (its family reads them).
struct SlotBlock {
    std::array<std::uint32_t, 16> words{};
    friend constexpr bool operator==(const SlotBlock&, const SlotBlock&) = default;
};

/// Variant 20: a block.
struct BlockSlot {
    SlotBlock block;
    friend constexpr bool operator==(const BlockSlot&, const BlockSlot&) = default;
};

/// Variant 21: one of the seven pieces of a ground spray.
struct GroundSpraySlot {
    NativeVec4 position{};
    NativeVec4 second{};
    NativeVec4 origin{};  // the position again
    std::uint64_t piece = 0;
    std::uint32_t value = 0;
    NativeVec4 scale{data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ZERO};
    NativeFloat alpha = data::NATIVE_ONE;
    std::uint16_t counter = 0;
    std::uint8_t tier = 0;
    friend constexpr bool operator==(const GroundSpraySlot&, const GroundSpraySlot&) = default;
};

/// Variant 22: a tiered ground spray of an element other than 64.
struct TieredSpraySlot {
    NativeVec4 position{};
    NativeVec4 second{};
    std::uint32_t element = 0;
    std::uint64_t tier_word = 0;  // the tier in bits 48..55
    friend constexpr bool operator==(const TieredSpraySlot&, const TieredSpraySlot&) = default;
};

/// Variant 24: the tiered ground spray of element 64.
struct LightningSpraySlot {
    NativeVec4 position{};
    NativeVec4 second{};
    std::uint32_t tier_word = 0;  // the tier << 16
    std::uint64_t zero = 0;
    friend constexpr bool operator==(const LightningSpraySlot&, const LightningSpraySlot&) = default;
};

/// Variant 26: a ground burst of one element.
struct ElementBurstSlot {
    NativeVec4 position{};
    std::uint64_t element_index = 0;
    std::uint64_t zero_a = 0;
    std::uint32_t value = 0;
    std::uint32_t zero_b = 0;
    std::uint16_t special = 0;
    std::uint16_t zero_c = 0;
    std::uint8_t state = 0;
    friend constexpr bool operator==(const ElementBurstSlot&, const ElementBurstSlot&) = default;
};

/// The block phase: its animation and the key it holds in the keyed map while it runs.
struct BlockPhaseSlot {
    PhaseAnimation animation;
    data::ActorKey key;
};

/// Variant 18: a drain phase.
struct DrainPhaseSlot {
    PhaseAnimation animation;
};

/// Variant 27: a delayed ground clump.
struct DelayedClumpSlot {
    DelayedClump clump;
    friend constexpr bool operator==(const DelayedClumpSlot&, const DelayedClumpSlot&) = default;
};

/// A slot's content; the free alternative is the vacant tag. Assigning over a slot gives back what the old
/// content held. The starters' records keep their word layouts; the slot pass reads each as its variant: plain
/// ground 7 the burst, record 12 the level-up, hit 13 the waiting cast flash, hit part 14 and the cast record the
/// cast, twin point 15 the ring puff, point 16 the scatter sparks, block 20 and the ring child the ring child,
/// ground spray 21 the ground clump, tiered 22 the tiered spray, lightning spray 24 the ray storm.
using FieldEffectSlot =
    std::variant<FreeEffectSlot, ImpactShardSlot, PlainGroundSlot, RecordSlot, HitSlot, HitPartSlot, TwinPointSlot,
                 PointSlot, BlockSlot, GroundSpraySlot, TieredSpraySlot, LightningSpraySlot, ElementBurstSlot,
                 OnlineTrackSlot, WavePieceSlot, HomingVolleySlot, HomingShotSlot, ClipShardSlot, ElementStrikeSlot,
                 FallingStrikeSlot, SprayGrowthSlot, SupportSlot, WeaknessMarkerSlot, DelayedSparkSlot,
                 BossPhaseSlot, RingChildSlot, SprayPieceSlot, IdleSlot, BlockPhaseSlot,
                 DrainPhaseSlot, DelayedClumpSlot>;

struct SlotActivity {
    std::uint32_t active = 0;
    std::uint32_t serial = 0;
    friend constexpr bool operator==(const SlotActivity&, const SlotActivity&) = default;
};

/// An entry of the side pool: vacant while its tag is −2; it may own one buffer.
struct FieldEffectCell {
    std::int64_t tag = FIELD_EFFECT_VACANT;
    std::vector<std::uint8_t> buffer;
    friend bool operator==(const FieldEffectCell&, const FieldEffectCell&) = default;
};

/// An impact the frame starts later: kinds 0 and 1 element impacts, 2 and 6..9 further families, 255 water.
struct ImpactRequest {
    std::uint64_t count = 0;
    NativeVec4 a{};
    NativeVec4 b{};  // for some requests a direction record
    std::uint32_t element = 0;
    std::uint32_t value = 0;  // an f32 pattern, except for kind 255
    std::uint8_t kind = 0;
    friend constexpr bool operator==(const ImpactRequest&, const ImpactRequest&) = default;
};

struct FieldEffectState {
    std::vector<FieldEffectSlot> slots = std::vector<FieldEffectSlot>(FIELD_EFFECT_SLOT_COUNT);
    std::vector<SlotActivity> activity = std::vector<SlotActivity>(FIELD_EFFECT_SLOT_COUNT);
    std::vector<std::uint8_t> stop_flags = std::vector<std::uint8_t>(FIELD_EFFECT_SLOT_COUNT);  // 1: end the slot
    std::vector<FieldEffectCell> cells = std::vector<FieldEffectCell>(FIELD_EFFECT_CELL_COUNT);
    std::vector<ImpactRequest> impacts;
    BindingKeyTable binding_keys;  // the 20 marks: actors with a block animation bound, empty keys when unused
    std::unordered_set<data::ActorKey, data::ActorKeyHash> keyed;
    std::uint64_t cinematic_link = ~std::uint64_t{0};
    data::CameraShake camera_shake;
    std::uint32_t serial_counter = 0;
    // Slots known to be taken, so that a busy pool is not walked slot by slot: set by a claim (or when a claim
    // meets a slot written directly), cleared by free_effect_slot and the reset.
    std::array<std::uint64_t, (FIELD_EFFECT_SLOT_COUNT + 63) / 64> known_taken{};
    SpellDrawState spell_draws;  // the frame's spell draw list and the assets the draw pass reads
    // Taken by the hit spawner every frame; timers re-queue into it, and spells queue their ground follow-ups.
    std::vector<HitEvent> hit_events;
    std::vector<HomingLaunch> launches;    // emptied at the end of every slot pass
    std::array<LightningStrike, LIGHTNING_STRIKE_COUNT> strikes{};
    FlashNotice flash_notice;
    world::ClipCursor homing_clip_template;
    std::array<world::ClipCursor, 2> boss_clip_templates{};
    std::vector<BossClip> boss_clips;  // what the boss bindings advance over
    // The families' assets, loaded with the state; none in a state built without them.
    std::map<std::uint16_t, SharedEffSprite> ground_piece_sprites;  // 100 and 101
    std::vector<world::PosedObject> homing_pose;                     // "ANM_x502" at frame 0
    std::optional<SpecialFiveAssets> special_five;
    std::optional<PhaseResource> drain_phase;
    std::optional<PhaseResource> block_phase;
    std::optional<DelayedSpellAssets> delayed;
    std::optional<GroundClumpAssets> ground_clumps;
};

struct ClaimedSlot {
    std::size_t index = 0;
    std::uint32_t serial = 0;
    friend constexpr bool operator==(const ClaimedSlot&, const ClaimedSlot&) = default;
};

/// Claims the lowest free slot: active with the next serial (wrapping), its stop flag cleared, its old content
/// released; none when every slot is taken.
std::optional<ClaimedSlot> claim_free_slot(FieldEffectState& state);

/// Gives back what the slot holds and leaves it free.
void release_slot(FieldEffectSlot& slot);

/// Ends a slot's effect: released, free again and inactive. Slots go back to the pool this way (or by the
/// reset); a free content written over a claimed slot keeps it taken until then.
void free_effect_slot(FieldEffectState& state, std::size_t index);

/// The reset at every field or room entrance; the serial counter, the camera shake and the keyed map's storage
/// stay.
void reset_field_effects(FieldEffectState& state);

}  // namespace ostwend::client
