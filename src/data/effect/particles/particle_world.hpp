#pragma once

// The field's registered particle emitters and the fixed pool of live particles they spawn into: emitters
// follow their anchors, spawn into free pool records (searching from the front and from the back in turn),
// retire once finished and empty, and every live particle is stepped into the frame's draw list.

#include "data/effect/coordinate_space.hpp"
#include "data/effect/particles/particle_types.hpp"
#include "data/effect/random_streams.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ostwend::data {

inline constexpr std::size_t PARTICLE_POOL_SIZE = 2000;
inline constexpr std::uint8_t PARTICLE_INSTANCE_MASK = 15;

/// Anchor tags. 0 follows a shared record; 1 and 2 a field target looked up each frame; 3, 5 and 6 sit at a
/// point; 9 follows a shared record until it dies.
inline constexpr std::uint8_t ANCHOR_RECORD = 0;
inline constexpr std::uint8_t ANCHOR_TARGET = 1;
inline constexpr std::uint8_t ANCHOR_TARGET_ALT = 2;
inline constexpr std::uint8_t ANCHOR_POINT = 3;
inline constexpr std::uint8_t ANCHOR_FIXED = 4;
inline constexpr std::uint8_t ANCHOR_POINT_FOLLOW = 5;
inline constexpr std::uint8_t ANCHOR_POINT_STILL = 6;
inline constexpr std::uint8_t ANCHOR_DARK = 7;
inline constexpr std::uint8_t ANCHOR_WOOD = 8;
inline constexpr std::uint8_t ANCHOR_LIVING_RECORD = 9;

/// A moving record an anchor shares with its owner, who updates it.
struct AnchorRecord {
    NativeVec3 point{};
    NativeFloat height;
    bool alive = true;
};

using FrameTargetKey = std::array<std::uint8_t, 16>;

/// A field target as the frame's lookup answers it.
struct FrameTarget {
    NativeVec3 point{};
    NativeFloat height;
};

/// The frame's lookup of field targets by key.
class FrameTargetLookup {
public:
    virtual ~FrameTargetLookup() = default;
    virtual std::optional<FrameTarget> lookup_frame_target(const FrameTargetKey& key) const = 0;
};

/// What an emitter is attached to, by tag: `point` for tags 3..8, `target` for 1 and 2, `record` for 0 and 9;
/// `effect` and `emitter` name the dark and wood effects that own the emitter.
struct Anchor {
    std::uint8_t tag = ANCHOR_FIXED;
    NativeVec3 point{};
    FrameTargetKey target{};
    std::uint8_t actor_class = 0;  // tag 2: the actor's online effect type
    std::shared_ptr<const AnchorRecord> record;
    std::uint64_t effect = 0;
    std::uint64_t emitter = 0;
};

Anchor fixed_anchor(const NativeVec3& point);
Anchor dark_anchor(std::uint64_t effect, std::uint64_t emitter, const NativeVec3& point);
Anchor wood_anchor(std::uint64_t effect, const NativeVec3& point);
Anchor point_anchor(std::uint8_t tag, const NativeVec3& point);  // tags 3, 5, 6
Anchor target_anchor(std::uint8_t tag, const FrameTargetKey& key);  // tags 1, 2
Anchor actor_class_anchor(std::uint8_t actor_class, const FrameTargetKey& key);  // tag 2
Anchor record_anchor(std::uint8_t tag, std::shared_ptr<const AnchorRecord> record);  // tags 0, 9

struct Attachment {
    Anchor target{};
    NativeFloat height_factor;
    NativeFloat height_offset;
    bool delay = false;  // the first render step only holds the emitter
};

/// Where new particles are born and the point the living ones follow.
struct ParticleInput {
    NativeVec3 spawn{};
    NativeVec3 update{};
    friend constexpr bool operator==(const ParticleInput&, const ParticleInput&) = default;
};

/// A registered emitter. In `emitter`, `emitted` is the spawn serial, `removable` the done flag and
/// `stopped` the hold flag.
struct ParticleInstance {
    std::uint64_t generation = 0;
    ParticleInput input{};
    std::uint64_t live = 0;
    Attachment attachment{};
    EmitterState emitter{};
    std::uint16_t patterns = 1;
    ParticleDefinition definition{};
    std::uint8_t mask = PARTICLE_INSTANCE_MASK;  // handed to each particle as its track mask
};

/// One drawn particle of the last render step.
struct ParticleDraw {
    std::uint64_t slot_state = 0;
    std::uint64_t generation = 0;
    OnlineParticleDraw draw{};
    std::uint32_t pool_index = 0;
    std::uint16_t particle = 0;
    std::uint16_t resource = 0;
    std::uint16_t flags = 0;
    std::uint16_t pattern_count = 1;
    bool saved_pose = false;  // an animated particle's clip frames
    friend constexpr bool operator==(const ParticleDraw&, const ParticleDraw&) = default;
};

/// Storage the render step reuses from frame to frame.
struct ParticleWorldScratch {
    std::vector<std::uint64_t> held;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_generation;
};

struct ParticleWorld {
    std::vector<ParticleInstance> instances;
    std::vector<OnlineParticleSlot> online;  // PARTICLE_POOL_SIZE records, never resized
    std::vector<ParticleDraw> draws;
    std::vector<std::uint64_t> finished_generations;
    std::map<std::uint16_t, ParticleAnimation> animations;
    bool search_from_front = false;  // flipped before every spawn, so the first spawn searches from the front
    ParticleWorldScratch scratch;
    // How many pool records are free: kept by the world's own takes and frees, recounted by every render step;
    // take_pool_record trusts it, so a record freed by hand needs recount_free_records.
    std::size_t free_records = PARTICLE_POOL_SIZE;
    // Every instance below `generations_seen` has a generation of at most `generation_ceiling`, so a newer
    // generation needs no search of the list.
    std::uint64_t generation_ceiling = 0;
    std::size_t generations_seen = 0;
};

/// An empty world with every pool record free.
ParticleWorld new_particle_world();

/// Adds an emitter for the generation; false, with the attachment dropped, when the generation has one.
/// `patterns` of 0, or a resource-86 definition without its animation, is an invariant.
bool register_with(ParticleWorld& world, std::uint64_t generation, ParticleDefinition definition,
                   std::uint16_t patterns, const ParticleInput& input, Attachment attachment);

/// Takes the next free pool record of the alternating search (every call flips the side) for a free-flying
/// (state 0) or bound particle; none, after the flip, when the pool is full.
std::optional<std::size_t> take_pool_record(ParticleWorld& world, std::uint64_t state, std::uint64_t generation);

/// Counts the free pool records again, after records were written other than through the world.
void recount_free_records(ParticleWorld& world);

/// Whether an emitter of the particle id spawns at a moving anchor rather than round the origin.
bool particle_follows_anchor(std::uint16_t particle);

/// One frame: anchors, spawns (drawing from the frame's stream), retirements and the draw list.
void render_online_particles(ParticleWorld& world, const NativeVec3& eye, const ViewFrame& view,
                             const FrameTargetLookup& targets, LcgStream& stream);

}  // namespace ostwend::data
