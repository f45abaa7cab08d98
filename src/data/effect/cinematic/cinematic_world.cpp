/*
 * Keeps a pool of 1,024 effect objects and steps it: each occupied slot is asked whether its
 * object has finished, and then the object either leaves or runs its program. Objects of one spell
 * share a record in an owner map, so finished tests and releases go through the owner id for the
 * kinds that keep no state of their own. A leaving object must be tested before it is released,
 * because the release can erase the record the test reads. Pool entries and object slots have to
 * change together, or the invariant checks stop the program. The byte helpers lay out the
 * fixed-size requests that travel in events.
 */
#include "data/effect/cinematic/cinematic_world.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_object.hpp"

#include <algorithm>
#include <cstring>

namespace ostwend::data {

namespace {

// The first three values go into a request's type byte, the two sub values into its byte 8.
constexpr std::uint8_t WORLD_EVENT_PARTS = 8;
constexpr std::uint8_t WORLD_EVENT_WOOD_PARTS = 4;
constexpr std::uint8_t WORLD_EVENT_TIERED_PARTS = 5;
constexpr std::uint8_t WORLD_SUB_FIRST = 6;
constexpr std::uint8_t WORLD_SUB_SECOND = 7;

// Builds the event on a zeroed request: type in byte 0, sub in byte 8, part as 64 bits from byte
// 16. Without a part those bytes stay zero, so they read the same as part 0.
void world_push_event(CinematicWorld& world, std::uint64_t owner, std::uint8_t kind, std::uint8_t sub,
                      std::optional<std::uint64_t> part) {
    CinematicEvent event{owner, {}};
    event.request.bytes[0] = kind;
    // This type carries no sub, so byte 8 stays zero whatever the caller passes.
    if (kind != WORLD_EVENT_PARTS) event.request.bytes[8] = sub;
    if (part) set_request_u64(event.request, 16, *part);
    world.events.push_back(event);
}

// Burst, wood-burst and piece objects count against their owner, in the wood map first.
void world_counted_release(CinematicWorld& world, std::uint64_t owner) {
    // An id present in both maps is counted down in the wood map alone; the return keeps the burst
    // record untouched.
    if (const auto wood = world.wood_owners.find(owner); wood != world.wood_owners.end()) {
        // The count still includes the leaving object, so 3 drops to 2 and the record stays, while
        // 1 drops to 0 and erases it.
        if (--wood->second.live_objects == 0) world.wood_owners.erase(wood);
        return;
    }
    if (const auto burst = world.burst_owners.find(owner); burst != world.burst_owners.end()) {
        if (--burst->second.live_objects == 0) world.burst_owners.erase(burst);
        return;
    }
    cinematic_missing_entry();
}

// Queues the variant's closing events, then takes one object off the delayed owner's count. The
// events come first because they depend on the variant and tier in a record that may be erased
// below.
void world_delayed_release(CinematicWorld& world, std::uint64_t owner, bool program_events) {
    const auto it = world.delayed_owners.find(owner);
    if (it == world.delayed_owners.end()) cinematic_missing_entry();
    DelayedOwner& record = it->second;
    if (program_events && record.variant == 1) {
        world_push_event(world, owner, WORLD_EVENT_WOOD_PARTS, WORLD_SUB_FIRST, std::nullopt);
        world_push_event(world, owner, WORLD_EVENT_WOOD_PARTS, WORLD_SUB_SECOND, std::nullopt);
    } else if (program_events && record.variant == 2) {
        static constexpr std::array<std::uint64_t, 6> tier4_parts{0, 1, 5, 4, 3, 2};
        // Tier 4 sends all six parts in the table's order, two events each, so 12 events; any
        // other tier sends parts 0 and 1, so 4 events.
        const std::size_t count = record.tier == 4 ? tier4_parts.size() : 2;
        for (std::size_t i = 0; i < count; ++i) {
            world_push_event(world, owner, WORLD_EVENT_TIERED_PARTS, WORLD_SUB_FIRST, tier4_parts[i]);
            world_push_event(world, owner, WORLD_EVENT_TIERED_PARTS, WORLD_SUB_SECOND, tier4_parts[i]);
        }
    }
    // The count goes down even when the record is to be kept, so the flag must stay second in this
    // test.
    if (--record.live_objects != 0 || record.keep_when_empty) return;
    world.delayed_owners.erase(it);
    // Bolts are keyed by their own id, so the owner's are found by a scan. They stay in the map
    // until the owner's record goes, even after their objects have left.
    std::erase_if(world.thunder_bolts, [owner](const auto& bolt) { return bolt.second.owner == owner; });
}

// Gives up an object's share of the owner maps. Kinds 0, 1, 6, 7 and 8 erase their record
// outright; the burst and delayed kinds count down a shared one. Kinds 11, 13 and 14 carry their
// state themselves and have nothing to release here.
void world_release(CinematicWorld& world, const CinematicObject& object, bool program_events) {
    const std::uint8_t kind = cinematic_kind(object);
    const std::optional<std::uint64_t> owner = cinematic_object_owner(object);
    // The owner can be dereferenced in these cases because kinds 0 to 12 all have an owner member.
    switch (kind) {
        case 0: world.ground_owners.erase(*owner); break;
        case 1: world.water_owners.erase(*owner); break;
        case 6: world.falling_owners.erase(*owner); break;
        case 7: world.thunder_owners.erase(*owner); break;
        case 8: world.homing_owners.erase(*owner); break;
        case 3:
        case 4:
        case 5: world_counted_release(world, *owner); break;
        case 2:
        case 9:
        case 10: world_delayed_release(world, *owner, false); break;
        // Only the timer object passes the flag on, so the other objects of the same delayed spell
        // do not queue its closing events again.
        case 12: world_delayed_release(world, *owner, program_events); break;
        default: break;
    }
}

}  // namespace

void cinematic_missing_entry() { invariant_failure("no entry found for key"); }

// In state 1 a payload {a, b, c, d} becomes {address, 0, 0, 0} with state 0; in state 0 it becomes
// {address, 0, c, d}.
void record_return_address(ReturnAddressStore& store, std::uint32_t address) {
    store.payload[0] = address;
    store.payload[1] = 0;
    if (store.state == 1 || store.state == 2) {
        store.state = 0;
        store.payload[2] = store.payload[3] = 0;
    }
}

void record_address_word(ReturnAddressStore& store, std::uint32_t address) {
    if (store.state == 0) {
        store.payload[0] = address;
        return;
    }
    record_return_address(store, address);
}

void store_position(ReturnAddressStore& store, const NativeVec4& position) {
    store.state = 0;
    for (std::size_t i = 0; i < 4; ++i) store.payload[i] = position[i].bits;
}

// Leaves the payload alone, so an old address or position stays there under the new state until a
// later record or clear overwrites it.
void store_state(ReturnAddressStore& store, std::int32_t state) { store.state = state; }

void clear_store(ReturnAddressStore& store) { store = ReturnAddressStore{}; }

std::uint8_t request_type(const CinematicRequest& request) { return request.bytes[0]; }

// Here k counts words, not bytes, and must be at most 33 to stay inside the 136 bytes. The copy
// avoids reading the byte array through a differently typed pointer.
std::uint32_t request_word(const CinematicRequest& request, std::size_t k) {
    std::uint32_t value = 0;
    std::memcpy(&value, request.bytes.data() + 4 * k, 4);
    return value;
}

void set_request_word(CinematicRequest& request, std::size_t k, std::uint32_t value) {
    std::memcpy(request.bytes.data() + 4 * k, &value, 4);
}

// The index is again in words, so a must be at most 30.
NativeVec4 request_quad(const CinematicRequest& request, std::size_t a) {
    return {NativeFloat{request_word(request, a)}, NativeFloat{request_word(request, a + 1)},
            NativeFloat{request_word(request, a + 2)}, NativeFloat{request_word(request, a + 3)}};
}

void set_request_quad(CinematicRequest& request, std::size_t a, const NativeVec4& quad) {
    for (std::size_t i = 0; i < 4; ++i) set_request_word(request, a + i, quad[i].bits);
}

// Unlike the word helpers this takes a byte offset, at most 128; word 4 and byte 16 name the same
// place.
std::uint64_t request_u64(const CinematicRequest& request, std::size_t byte) {
    std::uint64_t value = 0;
    std::memcpy(&value, request.bytes.data() + byte, 8);
    return value;
}

void set_request_u64(CinematicRequest& request, std::size_t byte, std::uint64_t value) {
    std::memcpy(request.bytes.data() + byte, &value, 8);
}

// Six quads start at words 1, 5, 9, 13, 17 and 21, the scalars fill words 25 to 31, and four
// single bytes follow from 128. The quad order must match write_burst_piece, or fields swap on a
// round trip.
CinematicBurstPiece read_burst_piece(const CinematicRequest& request) {
    CinematicBurstPiece piece;
    NativeVec4* quads[] = {&piece.position, &piece.base, &piece.rotation, &piece.scale, &piece.offset, &piece.speed};
    for (std::size_t q = 0; q < 6; ++q) *quads[q] = request_quad(request, 1 + 4 * q);
    piece.element = request_word(request, 25);
    piece.fade = NativeFloat{request_word(request, 26)};
    piece.step = request_word(request, 27);
    piece.life = static_cast<std::int32_t>(request_word(request, 28));
    piece.fade_from = NativeFloat{request_word(request, 29)};
    piece.fade_to = NativeFloat{request_word(request, 30)};
    piece.fade_delta = NativeFloat{request_word(request, 31)};
    piece.variant = request.bytes[128];
    piece.settled = request.bytes[129] != 0;
    piece.finished = request.bytes[130] != 0;
    piece.fade_active = request.bytes[131] != 0;
    return piece;
}

// Writes the layout read_burst_piece expects. Bytes 0 to 3 and 132 to 135 are left as they were,
// so the caller sets the type byte separately.
void write_burst_piece(CinematicRequest& request, const CinematicBurstPiece& piece) {
    const NativeVec4* quads[] = {&piece.position, &piece.base,   &piece.rotation,
                                 &piece.scale,    &piece.offset, &piece.speed};
    for (std::size_t q = 0; q < 6; ++q) set_request_quad(request, 1 + 4 * q, *quads[q]);
    set_request_word(request, 25, piece.element);
    set_request_word(request, 26, piece.fade.bits);
    set_request_word(request, 27, piece.step);
    set_request_word(request, 28, static_cast<std::uint32_t>(piece.life));
    set_request_word(request, 29, piece.fade_from.bits);
    set_request_word(request, 30, piece.fade_to.bits);
    set_request_word(request, 31, piece.fade_delta.bits);
    request.bytes[128] = piece.variant;
    request.bytes[129] = piece.settled ? 1 : 0;
    request.bytes[130] = piece.finished ? 1 : 0;
    request.bytes[131] = piece.fade_active ? 1 : 0;
}

// Moves the time on by 256, clamped to the start of the last frame. With 3 frames and no loop,
// time goes 256, 512 and stays there, returning true from the step that reaches 512 onwards. With
// a loop the second step shows 512 but resets the time to 0, and returns false.
bool advance_animation_clock(AnimationClock& clock, const CinematicClip* clip) {
    const std::uint32_t n = clip != nullptr ? clip->frame_count : 0;
    const bool loop = clip != nullptr && clip->loop;
    // Guards the subtraction: with no frames n - 1 would wrap to a huge limit.
    const std::uint32_t last = n == 0 ? 0 : n - 1;
    const std::uint32_t t = clock.time;
    const std::uint32_t c = std::min(t + 256u, last * 256u);
    // The frame number stays the same only when the clamp held the time back, so the clip is
    // already at its end. A clip of 0 or 1 frames therefore returns true each step from time 0,
    // even if it loops.
    const bool same_frame = (t >> 8) == (c >> 8);
    const bool finished = same_frame ? t + 256u > last * 256u : !loop && (c >> 8) >= last;
    clock.time = (!loop || (c >> 8) < last || same_frame) ? c : 0;
    // Uses c, not the stored time, so a looping clip still shows its last frame on the step that
    // wraps.
    if (c != t) clock.frame = c;
    return finished;
}

// Picks the owner by whether the alternative has such a member, so a new object type with an owner
// field is covered without a change here.
std::optional<std::uint64_t> cinematic_object_owner(const CinematicObject& object) {
    return std::visit(
        [](const auto& o) -> std::optional<std::uint64_t> {
            if constexpr (requires { o.owner; }) return o.owner;
            else return std::nullopt;
        },
        object);
}

std::uint32_t cinematic_output_type(const CinematicOutput& output) {
    // Indexed by the variant's alternative, so the table must be reordered with it. HomingOutput,
    // for example, has index 5 and gives type 8.
    static constexpr std::array<std::uint32_t, 15> types{5, 9, 13, 14, 0, 8, 6, 10, 1, 2, 7, 3, 4, 11, 12};
    return types[output.index()];
}

CinematicWorld new_cinematic_world(std::shared_ptr<const CinematicClip> clip) {
    CinematicWorld world;
    world.clip = std::move(clip);
    return world;
}

void reset_cinematic_world(CinematicWorld& world) {
    // The clip is taken out first because the assignment below replaces every member, including
    // the bolt serial, which restarts at 0.
    std::shared_ptr<const CinematicClip> clip = std::move(world.clip);
    world = CinematicWorld{};
    world.clip = std::move(clip);
}

// Searches the pool for a zero entry and fills the matching slot before marking the entry, so slot
// 0 gets entry 1.
bool insert_cinematic_object(std::vector<std::optional<CinematicObject>>& globals, CinematicPool& pool,
                             CinematicObject object) {
    const auto free = std::find(pool.begin(), pool.end(), 0u);
    if (free == pool.end()) return false;
    const auto slot = static_cast<std::size_t>(free - pool.begin());
    // A zero pool entry must mean an empty slot; a leftover object here shows that the two have
    // come apart.
    if (globals[slot].has_value()) invariant_failure("assertion failed: self.globals[slot].is_none()");
    globals[slot].emplace(std::move(object));
    *free = static_cast<std::uint32_t>(slot + 1);
    return true;
}

// Needs the owner's record to be present for the kinds that read it, and stops the program if it
// is missing. Kinds 5, 11, 13 and 14 answer from the object itself.
bool cinematic_object_finished(const CinematicWorld& world, const CinematicObject& object) {
    switch (cinematic_kind(object)) {
        case 0: return cinematic_owner_entry(world.ground_owners, *cinematic_object_owner(object)).schedule.finished != 0;
        case 1: return cinematic_owner_entry(world.water_owners, *cinematic_object_owner(object)).finished;
        // Looks up the bolt id rather than the owner id, since one delayed owner can have several
        // bolts.
        case 2: return cinematic_owner_entry(world.thunder_bolts, std::get<2>(object).bolt).bolt.finished;
        case 3: return cinematic_owner_entry(world.burst_owners, *cinematic_object_owner(object)).burst.finished;
        case 4: return cinematic_owner_entry(world.wood_owners, *cinematic_object_owner(object)).burst.finished;
        case 5: return std::get<5>(object).piece.finished;
        case 6: return cinematic_owner_entry(world.falling_owners, *cinematic_object_owner(object)).falling.finished;
        case 7: return cinematic_owner_entry(world.thunder_owners, *cinematic_object_owner(object)).group.finished;
        case 8: return cinematic_owner_entry(world.homing_owners, *cinematic_object_owner(object)).finished;
        // Kinds 9, 10 and 12 share one delayed record but read different flags in it, so each can
        // leave at its own time.
        case 9: return cinematic_owner_entry(world.delayed_owners, *cinematic_object_owner(object)).trigger.ended != 0;
        case 10: return cinematic_owner_entry(world.delayed_owners, *cinematic_object_owner(object)).emitter.finished;
        case 11: return std::get<11>(object).emitter.finished;
        case 12: return cinematic_owner_entry(world.delayed_owners, *cinematic_object_owner(object)).timer.expired != 0;
        case 13: return std::get<13>(object).finished;
        default: return std::get<14>(object).finished;
    }
}

// Takes the 1-based pool entry, not the slot index. It empties the object slot but leaves the pool
// entry to the caller, which must zero it.
void finish_cinematic_object(CinematicStepContext& context, std::uint32_t entry, bool remove) {
    if (!remove) invariant_failure("assertion failed: delete");
    CinematicWorld& world = context.world;
    if (entry == 0 || entry > CINEMATIC_SLOTS || !world.globals[entry - 1])
        invariant_failure("internal error: entered unreachable code: cinematic pool entry names no object");
    // Moved into a local because the slot is emptied next, while the checks and the release still
    // need the object.
    const CinematicObject object = std::move(*world.globals[entry - 1]);
    world.globals[entry - 1].reset();
    const std::uint8_t kind = cinematic_kind(object);
    if (kind == 5) {
        const CinematicBurstPiece& piece = std::get<5>(object).piece;
        if (!piece.finished || (piece.element != 4 && piece.element != 32 && piece.element != 128))
            invariant_failure("assertion failed: self.finished && matches!(self.element, 4 | 32 | 128)");
    } else {
        // A four-ring wood burst queues its parts event here, while its record is still in the map
        // to be read.
        if (kind == 4 && cinematic_owner_entry(world.wood_owners, std::get<4>(object).owner).burst.rings == 4)
            world_push_event(world, std::get<4>(object).owner, WORLD_EVENT_PARTS, 0, std::nullopt);
        if (!cinematic_object_finished(world, object)) invariant_failure("assertion failed: self.finished");
    }
    // Water, falling, thunder-group and homing objects wipe the whole store; the other kinds only
    // set its state to 1 and keep the payload.
    if (kind == 1 || kind == 6 || kind == 7 || kind == 8) clear_store(context.store);
    else store_state(context.store, 1);
    // Must come last, as it may erase the record that the ring test and the finished check read.
    world_release(world, object, true);
}

// Touches only the owner maps; emptying the slot and the pool entry is left to the caller.
void drop_faulted_cinematic_object(CinematicWorld& world, const CinematicObject& object) {
    world_release(world, object, false);
}

// Asks the record maps alone, so a free emitter that holds the id does not make it registered.
bool cinematic_owner_registered(const CinematicWorld& world, std::uint64_t owner) {
    return world.delayed_owners.contains(owner) || world.homing_owners.contains(owner) ||
           world.falling_owners.contains(owner) || world.thunder_owners.contains(owner) ||
           world.burst_owners.contains(owner) || world.wood_owners.contains(owner) ||
           world.water_owners.contains(owner) || world.ground_owners.contains(owner);
}

// The finished test comes before the run, so an object that finishes during its own program stays
// until its slot is visited in the next step. An object placed during the walk is reached in the
// same step only if its slot lies further on.
void step_cinematic_world(CinematicPool& pool, CinematicStepContext& context) {
    for (std::size_t i = 0; i < CINEMATIC_SLOTS; ++i) {
        const std::uint32_t s = pool[i];
        if (s == 0) continue;
        if (s > CINEMATIC_SLOTS || !context.world.globals[s - 1])
            invariant_failure("internal error: entered unreachable code: cinematic pool entry names no object");
        if (cinematic_object_finished(context.world, *context.world.globals[s - 1])) {
            finish_cinematic_object(context, s, true);
            // Frees the slot only after the object has gone, so an insert from here on finds both
            // the entry and the slot empty.
            pool[i] = 0;
        } else {
            run_cinematic_object(context, s, pool);
        }
    }
}

}  // namespace ostwend::data
