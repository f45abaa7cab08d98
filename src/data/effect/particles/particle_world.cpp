/*
 * Advances the emitters and their particle pool by one frame in a fixed order: anchors give each
 * emitter its input, spawning fills pool records and retires finished emitters, and stepping turns
 * the occupied records into draws. Pool records name their emitter by generation rather than by
 * position, because retiring one shifts the list. Stepping therefore rebuilds a sorted index
 * before it looks up an owner. Registration, single takes and the frame passes share the free
 * count, the search side and the generation ceiling, so a change to the pool or the list has to
 * keep these in step.
 */
#include "data/effect/particles/particle_world.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/emitter_tables.hpp"
#include "data/effect/particles/online_spawn.hpp"
#include "data/effect/particles/online_step.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/native/host_single.hpp"

#include <algorithm>
#include <utility>

namespace ostwend::data {
namespace {

// A null record is a broken invariant, not an empty case, so callers use the reference without a
// check of their own.
const AnchorRecord& particle_world_record(const Anchor& anchor) {
    if (!anchor.record) invariant_failure("particle anchor without its record");
    return *anchor.record;
}

// The anchor's point raised by h, in the host's single precision as the game computes it.
NativeVec3 particle_world_raised(const NativeVec3& p, float h) {
    // Only the third component goes through float arithmetic; the other two keep their stored
    // words.
    return {p[0], p[1], native_word(host_single(p[2]) + h)};
}

// The lowest free record at or after `from`, or the highest at or before it; none past the end.
std::optional<std::size_t> particle_world_free_from_front(const std::vector<OnlineParticleSlot>& pool,
                                                          std::size_t& from) {
    while (from < pool.size() && pool[from].state != PARTICLE_SLOT_FREE) ++from;
    // `from` stays on the record found, not past it, so a repeated call moves on only once the
    // caller has marked that record as taken.
    if (from == pool.size()) return std::nullopt;
    return from;
}

// `below` is an exclusive bound: it starts at the pool size, the candidate is the record just
// under it, and 0 means nothing is left. With 2000 records and the last one free, the result is
// 1999 and `below` stays 2000.
std::optional<std::size_t> particle_world_free_from_back(const std::vector<OnlineParticleSlot>& pool,
                                                         std::size_t& below) {
    while (below > 0 && pool[below - 1].state != PARTICLE_SLOT_FREE) --below;
    if (below == 0) return std::nullopt;
    return below - 1;
}

ParticleInstance* particle_world_emitter(ParticleWorld& world, std::uint64_t generation) {
    const auto& index = world.scratch.by_generation;
    // Needs the index that particle_world_render sorts for this frame, with no emitter added or
    // erased since. Index 0 sorts ahead of any real pair of the same generation, so the search
    // lands on the first match.
    const auto it = std::lower_bound(index.begin(), index.end(), std::pair{generation, std::uint32_t{0}});
    if (it == index.end() || it->first != generation) return nullptr;
    return &world.instances[it->second];
}

// Drops an emitter's particles at once instead of letting them die out. Only records in the live
// state match. The emitter itself stays in the list until the spawn pass finds it removable.
void particle_world_free_generation(ParticleWorld& world, ParticleInstance& instance) {
    for (OnlineParticleSlot& slot : world.online)
        if (slot.state == PARTICLE_SLOT_LIVE && slot.generation == instance.generation) {
            slot.state = PARTICLE_SLOT_FREE;
            ++world.free_records;
        }
    // The freed records never reach the step pass, which would have counted them down one by one,
    // so the count is cleared here.
    instance.live = 0;
    instance.emitter.state = 2;
}

// Turns the attachment into this frame's spawn and update points. The spawn pass reads the first
// and the step pass the second, so this has to run before both.
void particle_world_anchor(ParticleWorld& world, ParticleInstance& instance, const FrameTargetLookup& targets) {
    Attachment& a = instance.attachment;
    const std::uint8_t tag = a.target.tag;
    // A fixed anchor serves as both points as it stands, with no height offset applied.
    if (tag == ANCHOR_FIXED) {
        instance.input = {a.target.point, a.target.point};
        return;
    }
    if (tag == ANCHOR_LIVING_RECORD) {
        const AnchorRecord& r = particle_world_record(a.target);
        // Spawns at the record's own point, with no height added, and leaves the update point at
        // zero. When the record dies only the emitter state changes; particles already in the pool
        // are kept.
        instance.input = {r.point, {}};
        if (!r.alive) instance.emitter.state = 2;
        return;
    }
    NativeVec3 p{};
    float h = host_single(a.height_offset);
    switch (tag) {
    case ANCHOR_RECORD: p = particle_world_record(a.target).point; break;
    case ANCHOR_TARGET:
    case ANCHOR_TARGET_ALT: {
        const std::optional<FrameTarget> t = targets.lookup_frame_target(a.target.target);
        // A target that the lookup no longer finds takes its particles with it. The input keeps
        // its previous value, as nothing below runs.
        if (!t) {
            particle_world_free_generation(world, instance);
            return;
        }
        p = t->point;
        // Only targets scale the offset by their height: height 2, factor 0.5 and offset 0.25
        // raise the point by 1.25.
        h = host_single(t->height) * host_single(a.height_factor) + host_single(a.height_offset);
        break;
    }
    case ANCHOR_POINT:
    case ANCHOR_POINT_FOLLOW:
    case ANCHOR_POINT_STILL:
    case ANCHOR_DARK:
    case ANCHOR_WOOD: p = a.target.point; break;
    default: invariant_failure("particle anchor tag out of range");
    }
    const NativeVec3 anchor = particle_world_raised(p, h);
    const bool moving = tag == ANCHOR_RECORD || tag == ANCHOR_TARGET || tag == ANCHOR_TARGET_ALT ||
                        tag == ANCHOR_POINT_FOLLOW;
    // The condition groups as (!moving || follows) ? anchor : zero. A moving anchor whose particle
    // does not follow it spawns round the origin, and the anchor's position reaches the particle
    // through the update point instead.
    instance.input.spawn = !moving || particle_follows_anchor(instance.definition.particle()) ? anchor : NativeVec3{};
    // Dark anchors stand still yet still fill the update point; plain points, still points and
    // wood leave it at zero.
    instance.input.update = moving || tag == ANCHOR_DARK ? anchor : NativeVec3{};
}

void particle_world_spawn(ParticleWorld& world, LcgStream& stream) {
    std::vector<OnlineParticleSlot>& pool = world.online;
    // Spawning only takes records, so the lowest free record only moves up and the highest only down.
    std::size_t front = 0;
    std::size_t back = pool.size();
    // The index advances only when the emitter stays, because an erase slides the next one into
    // the same position.
    for (std::size_t i = 0; i < world.instances.size();) {
        ParticleInstance& inst = world.instances[i];
        // The count is fixed before the first spawn, so raising `live` inside the loop does not
        // alter this frame's number.
        const std::uint64_t n = emitter_spawn_count(inst.emitter, inst.live);
        const std::uint64_t word = inst.definition.word;
        for (std::uint64_t k = 0; k < n; ++k) {
            // The side flips on every attempt, even a failed one, and carries over between
            // emitters and frames.
            world.search_from_front = !world.search_from_front;
            // The pass walks the pool once at most, so it searches whatever the free count says.
            const std::optional<std::size_t> slot = world.search_from_front
                                                        ? particle_world_free_from_front(pool, front)
                                                        : particle_world_free_from_back(pool, back);
            if (!slot) {
                // With n = 5 and a failure at k = 1, three attempts remain; three is odd, so the
                // side flips once more, just as running them would have done.
                world.free_records = 0;
                // The pool is full for the rest of the pass: the remaining attempts only flip the search.
                if ((n - k - 1) % 2 != 0) world.search_from_front = !world.search_from_front;
                break;
            }
            // Counting in unsigned 16 bits lets the serial pass the signed range: 32767 gives the
            // particle 32768, is stored as -32768, and reads back as 32768 for the next spawn.
            const auto serial = static_cast<std::uint16_t>(inst.emitter.emitted);
            OnlineParticleSlot& record = pool[*slot];
            --world.free_records;
            record.state = PARTICLE_SLOT_LIVE;
            record.generation = inst.generation;
            // All spawns of the frame share one stream, so the order of emitters and attempts
            // decides which values each particle draws.
            record.particle = spawn_online_particle(word, inst.patterns, static_cast<std::uint16_t>(serial + 1),
                                                    inst.input.spawn, stream);
            record.particle.track_mask = inst.mask;
            inst.emitter.emitted = static_cast<std::int16_t>(static_cast<std::uint16_t>(serial + 1));
            ++inst.live;
        }
        if (inst.emitter.removable != 0) {
            // The generation is saved before the erase, after which `inst` no longer refers to
            // this emitter.
            world.finished_generations.push_back(inst.generation);
            world.instances.erase(world.instances.begin() + static_cast<std::ptrdiff_t>(i));
            world.generations_seen = 0;  // the list moved: look at it afresh
            world.generation_ceiling = 0;
        } else {
            ++i;
        }
    }
}

void particle_world_render(ParticleWorld& world, const NativeVec3& eye, const ViewFrame& view) {
    auto& index = world.scratch.by_generation;
    index.clear();
    for (std::size_t i = 0; i < world.instances.size(); ++i)
        index.emplace_back(world.instances[i].generation, static_cast<std::uint32_t>(i));
    // The binary search in particle_world_emitter depends on this order.
    std::sort(index.begin(), index.end());

    // Computed once per frame and lent by pointer to each step, so it must outlive the loop.
    const ViewArc view_arc = view_arc_of(view);
    // Counted afresh, including records freed during this pass, and then written over the running
    // count.
    std::size_t free_records = 0;
    for (std::size_t k = 0; k < world.online.size(); ++k) {
        OnlineParticleSlot& slot = world.online[k];
        if (slot.state == PARTICLE_SLOT_FREE) {
            ++free_records;
            continue;
        }
        OnlineParticleStepInput in;
        in.listener = eye;
        in.space = view.space;
        in.view_arc = &view_arc;
        ParticleInstance* owner = nullptr;
        // Only live records are bound to an emitter. Other occupied ones step with the default
        // follow point, emitter state and anchor kind.
        if (slot.state == PARTICLE_SLOT_LIVE) {
            owner = particle_world_emitter(world, slot.generation);
            // An emitter may therefore leave the list only after its last live record is gone.
            if (owner == nullptr) invariant_failure("no entry found for key");
            in.follow = owner->input.update;
            in.emitter_state = owner->emitter.state;
            in.anchor_kind = owner->attachment.target.tag;
        }
        if (const auto a = world.animations.find(slot.particle.resource); a != world.animations.end())
            in.animation = &a->second;
        // The step updates the particle in place, so the fields copied into the draw below are
        // those after the step.
        const OnlineParticleDraw d = step_online_particle(slot.particle, in, view);
        if (d.kind != PARTICLE_DRAW_NOTHING)
            world.draws.push_back({.slot_state = slot.state,
                                   .generation = slot.generation,
                                   .draw = d,
                                   .pool_index = static_cast<std::uint32_t>(k),
                                   .particle = slot.particle.particle,
                                   .resource = slot.particle.resource,
                                   .flags = slot.particle.flags,
                                   .pattern_count = slot.particle.pattern_count,
                                   .saved_pose = slot.particle.animation_flag != 0});
        // Runs after the draw is stored, so a particle that dies in this step can still be drawn
        // once, with its occupied state. A free-flying one has no owner to count down.
        if (slot.particle.alive == 0) {
            slot.state = PARTICLE_SLOT_FREE;
            ++free_records;
            if (owner != nullptr) --owner->live;
        }
    }
    world.free_records = free_records;
}

// Whether the list holds the generation; a generation above every one seen is new without a search.
bool particle_world_holds(ParticleWorld& world, std::uint64_t generation) {
    // A list shorter than the number already seen has lost entries elsewhere, so the ceiling is
    // rebuilt from the start.
    if (world.generations_seen > world.instances.size()) {
        world.generations_seen = 0;
        world.generation_ceiling = 0;
    }
    for (; world.generations_seen < world.instances.size(); ++world.generations_seen)
        world.generation_ceiling = std::max(world.generation_ceiling, world.instances[world.generations_seen].generation);
    // The ceiling only rules generations out: with 5 and 9 listed, 12 is new at once, while 7
    // still needs the search.
    if (generation > world.generation_ceiling) return false;
    for (const ParticleInstance& i : world.instances)
        if (i.generation == generation) return true;
    return false;
}

}  // namespace

namespace {

Anchor particle_world_point_anchor(std::uint8_t tag, const NativeVec3& point) {
    Anchor a;
    a.tag = tag;
    a.point = point;
    return a;
}

}  // namespace

Anchor fixed_anchor(const NativeVec3& point) { return particle_world_point_anchor(ANCHOR_FIXED, point); }

Anchor dark_anchor(std::uint64_t effect, std::uint64_t emitter, const NativeVec3& point) {
    Anchor a = particle_world_point_anchor(ANCHOR_DARK, point);
    a.effect = effect;
    a.emitter = emitter;
    return a;
}

Anchor wood_anchor(std::uint64_t effect, const NativeVec3& point) {
    Anchor a = particle_world_point_anchor(ANCHOR_WOOD, point);
    a.effect = effect;
    return a;
}

Anchor point_anchor(std::uint8_t tag, const NativeVec3& point) {
    if (tag != ANCHOR_POINT && tag != ANCHOR_POINT_FOLLOW && tag != ANCHOR_POINT_STILL)
        invariant_failure("particle point anchor of another tag");
    return particle_world_point_anchor(tag, point);
}

Anchor target_anchor(std::uint8_t tag, const FrameTargetKey& key) {
    if (tag != ANCHOR_TARGET && tag != ANCHOR_TARGET_ALT) invariant_failure("particle target anchor of another tag");
    Anchor a;
    a.tag = tag;
    a.target = key;
    return a;
}

Anchor actor_class_anchor(std::uint8_t actor_class, const FrameTargetKey& key) {
    Anchor a = target_anchor(ANCHOR_TARGET_ALT, key);
    a.actor_class = actor_class;
    return a;
}

// Takes a share of the record, which keeps it alive for as long as the anchor or a copy of it
// exists.
Anchor record_anchor(std::uint8_t tag, std::shared_ptr<const AnchorRecord> record) {
    if (tag != ANCHOR_RECORD && tag != ANCHOR_LIVING_RECORD) invariant_failure("particle record anchor of another tag");
    if (!record) invariant_failure("particle anchor without its record");
    Anchor a;
    a.tag = tag;
    a.record = std::move(record);
    return a;
}

ParticleWorld new_particle_world() {
    ParticleWorld world;
    world.online.assign(PARTICLE_POOL_SIZE, OnlineParticleSlot{});
    // Each record yields at most one draw per frame, so the list never has to grow past this.
    world.draws.reserve(PARTICLE_POOL_SIZE);
    return world;
}

bool register_with(ParticleWorld& world, std::uint64_t generation, ParticleDefinition definition,
                   std::uint16_t patterns, const ParticleInput& input, Attachment attachment) {
    // Checked before the assertions, so a repeated generation returns false whatever its other
    // arguments are.
    if (particle_world_holds(world, generation)) return false;
    if (patterns == 0) invariant_failure("assertion failed: patterns > 0");
    if (definition.animation_name() && !world.animations.contains(definition.resource()))
        invariant_failure(
            "assertion failed: definition.animation_name().is_none() ||\n"
            "    self.animations.contains_key(&definition.resource)");
    const SpawnParams params = particle_spawn_params(definition);
    // The append may move the list, so references to instances must not be held across a
    // registration.
    world.instances.push_back({.generation = generation,
                               .input = input,
                               .live = 0,
                               .attachment = std::move(attachment),
                               .emitter = {.accumulator = params.factor,
                                           .particle = definition.particle(),
                                           .resource = definition.resource(),
                                           .flags = definition.flags()},
                               .patterns = patterns,
                               .definition = definition,
                               .mask = PARTICLE_INSTANCE_MASK});
    return true;
}

std::optional<std::size_t> take_pool_record(ParticleWorld& world, std::uint64_t state, std::uint64_t generation) {
    // Flipped before the early return, so a failed take still changes the side of the next search,
    // in the spawn pass too.
    world.search_from_front = !world.search_from_front;
    if (world.free_records == 0) return std::nullopt;
    std::optional<std::size_t> slot;
    if (world.search_from_front) {
        // Each call starts again from the end of the pool, since records may have been freed
        // between calls; the spawn pass can keep its positions because it only takes.
        std::size_t from = 0;
        slot = particle_world_free_from_front(world.online, from);
    } else {
        std::size_t below = world.online.size();
        slot = particle_world_free_from_back(world.online, below);
    }
    if (!slot) {
        // The search found the pool full despite the count, so the count is corrected and the next
        // call can return early.
        world.free_records = 0;
        return std::nullopt;
    }
    // Only the state and generation are written; the particle data and the owner's live count are
    // left to the caller.
    world.online[*slot].state = state;
    world.online[*slot].generation = generation;
    --world.free_records;
    return slot;
}

void recount_free_records(ParticleWorld& world) {
    world.free_records = static_cast<std::size_t>(std::count_if(
        world.online.begin(), world.online.end(), [](const OnlineParticleSlot& s) { return s.state == PARTICLE_SLOT_FREE; }));
}

bool particle_follows_anchor(std::uint16_t particle) {
    if ((particle >= 120 && particle <= 125) || (particle >= 222 && particle <= 226) || particle == 238) return true;
    // Ids with the high bit set index a table by their low 15 bits: 0x8005 reads entry 5, while
    // 0x8018 gives 24 and is refused before the table is read.
    const std::uint16_t slot = particle & 0x7FFFu;
    return (particle & 0x8000u) != 0 && slot < 24 && flagged_particle_ids()[slot] == 1;
}

void render_online_particles(ParticleWorld& world, const NativeVec3& eye, const ViewFrame& view,
                             const FrameTargetLookup& targets, LcgStream& stream) {
    world.scratch.held.clear();
    for (ParticleInstance& inst : world.instances) {
        if (inst.attachment.delay) {
            // Cleared at once, so the hold lasts one frame. A held emitter skips its anchor and
            // keeps the input it was registered with.
            inst.attachment.delay = false;
            inst.emitter.stopped = 1;
            world.scratch.held.push_back(inst.generation);
            continue;
        }
        particle_world_anchor(world, inst, targets);
    }
    // Both lists describe only the latest frame, so a caller has to read them before the next
    // call.
    world.draws.clear();
    world.finished_generations.clear();
    particle_world_spawn(world, stream);
    particle_world_render(world, eye, view);
    // The hold is lifted by generation, as retirements may have shifted positions; a held emitter
    // that was retired simply matches nothing.
    for (const std::uint64_t g : world.scratch.held)
        for (ParticleInstance& inst : world.instances)
            if (inst.generation == g) inst.emitter.stopped = 0;
}

}  // namespace ostwend::data
