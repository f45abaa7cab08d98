/*
 * Steps a thunder that at tier 4 runs a barrage for its first 60 steps and at other tiers goes
 * straight to its falling bolts. The barrage puts bolts into the world and keeps only their ids in
 * strike slots, reading their state back by id, while the falls live in the thunder itself and are
 * stepped here. Both halves append to the caller's event list and work round the shared target.
 * The flags for reported hits, landings and landing sounds keep one-time events from repeating,
 * and `finished` turns later steps into no-ops.
 */
#include "data/effect/cinematic/delayed_thunder.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic/falling_thunder.hpp"
#include "data/effect/coordinate_space.hpp"

#include <optional>

namespace ostwend::data {

// The header spells the pool out as an array of 1024 words, as it does not include the pool's own
// type; this stops the build if the two sizes drift apart.
static_assert(std::tuple_size_v<CinematicPool> == 1024);

namespace {

constexpr NativeFloat THUNDER_REACH{0x43FA0000u};  // 500.0, the widest strike radius
constexpr NativeFloat THUNDER_HEIGHT{0x44FA0000u};  // 2000.0 above the ground point
constexpr NativeFloat THUNDER_MARK{0x40000000u};    // 2.0
// With a spawn every 8 steps, counters 0, 8, ... 56 give 8 spawns of up to two strikes. That makes
// 16 at most, as many as there are strike slots, so changing one of these numbers means checking
// the others.
constexpr std::uint32_t THUNDER_BARRAGE_STEPS = 60;
constexpr std::uint32_t THUNDER_BARRAGE_EVERY = 8;
constexpr std::uint32_t THUNDER_STRIKES_PER_SPAWN = 2;
constexpr std::uint32_t THUNDER_HIT_FADE = 195;
constexpr std::uint32_t THUNDER_MARK_CODE = 2;  // the mark's code selector: element 64
constexpr std::uint32_t THUNDER_SOUND_STRIKE = 41;
constexpr std::uint32_t THUNDER_SOUND_LANDING = 56;
constexpr std::uint32_t THUNDER_SOUND_LANDING_OPTION = 72;
constexpr std::uint32_t THUNDER_SOUND_ROLL = 35;
constexpr std::uint32_t THUNDER_RUMBLE_LENGTH = 30;
constexpr NativeVec4 THUNDER_UPRIGHT{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};

ThunderEvent thunder_point_event(std::uint32_t kind, const NativeVec4& point) {
    return DelayedWordWriter<10>(kind).quad(point).done();
}

ThunderEvent thunder_sound(std::uint32_t id, const NativeVec4& point, std::optional<std::uint32_t> option) {
    return delayed_sound_event<10>(THUNDER_EVENT_SOUND, id, point, option);
}

// The strike radius: the draw read as signed, so that it stays within 500 (unsigned it would reach 1000).
NativeFloat thunder_radius(std::uint32_t r) {
    // The sign is folded away after the conversion to an integer, so the radius is a whole number:
    // −123 becomes 123.0.
    const std::int32_t whole = native_f32_to_i32(random_fraction(THUNDER_REACH, r));
    return native_i32_to_f32(whole < 0 ? -whole : whole);
}

// The two points of a strike round the base: on the ground and 2000.0 above, each turned back onto the ring.
std::pair<NativeVec4, NativeVec4> thunder_strike_points(const NativeVec4& base, const RingReference& ring,
                                                        const CinematicDraw& draw) {
    // The radius is drawn before the angle. Swapping the two lines would turn the same random
    // sequence into different strikes.
    const NativeFloat radius = thunder_radius(cinematic_draw(draw));
    const NativeFloat angle = random_angle(cinematic_draw(draw));
    const NativeMat4 turn = vu_rotate_matrix(native_identity_matrix(), 2, angle);
    const NativeVec4 offset = native_vec4_mul_mat4(turn, {radius, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
    NativeVec4 ground{};
    for (std::size_t k = 0; k < 4; ++k) ground[k] = native_plus(base[k], offset[k]);
    NativeVec4 top = ground;
    top[2] = native_plus(top[2], THUNDER_HEIGHT);
    // In plain mode the base was the target itself, so the points are already in place. Otherwise
    // the base was taken relative to the ring's origin and both points must be converted back.
    if (ring.mode == COORDINATE_PLAIN) return {ground, top};
    return {field_ring_offset(ring.origin, ground), field_ring_offset(ring.origin, top)};
}

// A free bolt id: the world's serial, stepped past ids still held.
std::uint64_t thunder_bolt_id(CinematicWorld& world) {
    while (world.thunder_bolts.contains(world.bolt_serial)) ++world.bolt_serial;
    // The serial moves on past the id handed out. With serial 7 and ids 7 and 8 held, the result
    // is 9 and the next search starts at 10.
    return world.bolt_serial++;
}

// Up to two strikes into free slots; a full slot list or a full world ends the spawning.
void thunder_spawn(DelayedThunder& thunder, const RingReference& ring, const CinematicDraw& draw, ThunderSpawn& spawn) {
    for (std::uint32_t n = 0; n < THUNDER_STRIKES_PER_SPAWN; ++n) {
        ThunderStrike* slot = nullptr;
        // The lowest free slot is taken first, which matters because only the first six are ever
        // freed again.
        for (ThunderStrike& s : thunder.strikes)
            if (!s.active) {
                slot = &s;
                break;
            }
        // Leaving before the strike's points are made also leaves the random source untouched.
        if (slot == nullptr) return;
        const NativeVec4 base =
            ring.mode == COORDINATE_PLAIN ? thunder.target : field_ring_delta(ring.origin, thunder.target);
        const auto [ground, top] = thunder_strike_points(base, ring, draw);
        FallingThunder bolt;
        bolt.start = top;
        bolt.end = ground;
        bolt.fade = NATIVE_ONE;
        // The bolt is entered in the world before its pool object, which refers to it by id. If
        // the pool takes no more, the entry is removed again so that no bolt stays behind without
        // an object; the serial and the two draws stay spent.
        const std::uint64_t id = thunder_bolt_id(spawn.world);
        spawn.world.thunder_bolts.emplace(id, ThunderBolt{spawn.owner, bolt});
        if (!insert_cinematic_object(spawn.world.globals, spawn.pool, ThunderBoltObject{spawn.owner, id})) {
            spawn.world.thunder_bolts.erase(id);
            return;
        }
        // The count and the slot change only once the object is in the pool, so a failed insertion
        // leaves the slot free.
        ++spawn.inserted;
        *slot = ThunderStrike{true, id, false};
    }
}

void thunder_barrage(DelayedThunder& thunder, std::uint32_t counter, const RingReference& ring,
                     const CinematicDraw& draw, ThunderSpawn& spawn, std::vector<ThunderEvent>& events) {
    // The flash and the strike sound follow the beat, not the spawning: they are issued even when
    // no strike could be placed.
    if (counter % THUNDER_BARRAGE_EVERY == 0) {
        thunder_spawn(thunder, ring, draw, spawn);
        events.push_back(thunder_point_event(THUNDER_EVENT_FLASH, thunder.target));
        events.push_back(thunder_sound(THUNDER_SOUND_STRIKE, thunder.target, std::nullopt));
    }
    for (std::size_t i = 0; i < THUNDER_STRIKES_CHECKED; ++i) {
        ThunderStrike& strike = thunder.strikes[i];
        if (!strike.active) continue;
        // An active slot relies on its bolt still being in the world's map. The bolt is only read
        // here, not advanced.
        const FallingThunder& bolt = cinematic_owner_entry(spawn.world.thunder_bolts, strike.bolt).bolt;
        // A bolt can be seen fading on several steps; the flag limits it to one mark and one
        // ground fade.
        if (bolt.state == THUNDER_FADING && !strike.reported) {
            events.push_back(DelayedWordWriter<10>(THUNDER_EVENT_HIT_MARK)
                                 .value(THUNDER_MARK)
                                 .word(THUNDER_MARK_CODE)
                                 .quad(bolt.end)
                                 .quad(THUNDER_UPRIGHT)
                                 .done());
            events.push_back(DelayedWordWriter<10>(THUNDER_EVENT_HIT_FADE)
                                 .word(THUNDER_HIT_FADE)
                                 .quad(bolt.end)
                                 .word(0)
                                 .quad(THUNDER_UPRIGHT)
                                 .done());
            strike.reported = true;
        }
        // Freed after the hit check, so a bolt first seen fading when it is already finished still
        // reports its hit. The old id stays in the slot until a new strike overwrites it.
        if (bolt.finished) strike.active = false;
    }
}

void thunder_falls(DelayedThunder& thunder, const NativeVec4& moved_position, const RingReference& ring, bool moved,
                   const ViewFrame& view, const CinematicDraw& draw, std::vector<ThunderEvent>& events,
                   std::vector<ThunderSegment>& segments) {
    bool stepped = false;
    for (std::size_t i = 0; i < THUNDER_FALLS; ++i) {
        FallingThunder& fall = thunder.falls[i];
        if (fall.finished) continue;
        stepped = true;
        // The list may already hold segments of earlier falls, so only those appended from this
        // index on are tagged with this fall.
        const std::size_t first = segments.size();
        step_falling_thunder_quiet(fall, ring, draw, segments);
        for (std::size_t k = first; k < segments.size(); ++k) segments[k].fall = i;
        if (!thunder.landed[i] && fall.state == THUNDER_FADING)
            delayed_thunder_landing(thunder, i, moved_position, moved, view, events);
    }
    // The step in which the last fall finishes still counts as stepped, so the thunder itself
    // finishes one step later.
    if (!stepped) thunder.finished = true;
}

}  // namespace

void delayed_thunder_landing(DelayedThunder& thunder, std::size_t i, const NativeVec4& moved_position, bool moved,
                             const ViewFrame& view, std::vector<ThunderEvent>& events) {
    // Nothing here checks whether the fall has landed before; the caller tests `landed` first, and
    // a second call would repeat the rumble and the target events.
    const FallingThunder& fall = thunder.falls[i];
    thunder.landed[i] = true;
    if (i == THUNDER_FALLS - 1) {
        events.push_back(thunder_point_event(THUNDER_EVENT_LAST_FALL, fall.end));
        if (thunder.tier == 4 && moved) events.push_back(thunder_point_event(THUNDER_EVENT_TARGET, moved_position));
    }
    // Whichever fall lands first issues these, and they play at the target rather than at that
    // bolt's end point.
    if (!thunder.sounded) {
        thunder.sounded = true;
        events.push_back(thunder_sound(THUNDER_SOUND_LANDING, thunder.target, THUNDER_SOUND_LANDING_OPTION));
        events.push_back(thunder_sound(THUNDER_SOUND_ROLL, thunder.target, std::nullopt));
        events.push_back(thunder_point_event(THUNDER_EVENT_FLASH, thunder.target));
        events.push_back(thunder_sound(THUNDER_SOUND_STRIKE, thunder.target, std::nullopt));
    }
    // Tested for each landing with the bolt's own end point, so one thunder can rumble up to six
    // times.
    if (within_arc_and_reach(view, fall.end))
        events.push_back(delayed_rumble_event<10>(THUNDER_EVENT_RUMBLE, THUNDER_RUMBLE_LENGTH));
    if (thunder.tier == 3 && moved && i == 0)
        events.push_back(thunder_point_event(THUNDER_EVENT_TARGET, moved_position));
}

void step_delayed_thunder(DelayedThunder& thunder, const NativeVec4& moved_position, const RingReference& ring,
                          bool moved, const ViewFrame& view, const CinematicDraw& draw, ThunderSpawn& spawn,
                          ReturnAddressStore& store, std::vector<ThunderEvent>& events,
                          std::vector<ThunderSegment>& segments) {
    if (thunder.finished) return;
    // Without a moved position the target keeps its last value, and the strikes and sounds go on
    // using it.
    if (moved) thunder.target = moved_position;
    // The caller's list may hold events from before this step; only those added from here on may
    // decide the store write below.
    const std::size_t first_event = events.size();
    if (thunder.tier == 4 && thunder.counter < THUNDER_BARRAGE_STEPS) {
        // The barrage gets the counter's value before the increment, so it sees 0 to 59 and spawns
        // on its very first step. The falls begin on the step that finds 60.
        thunder_barrage(thunder, thunder.counter++, ring, draw, spawn, events);
    } else {
        if (thunder.tier == 4) ++thunder.counter;
        thunder_falls(thunder, moved_position, ring, moved, view, draw, events, segments);
    }
    // One write is enough however many marks there are, since each would store the same value.
    for (std::size_t k = first_event; k < events.size(); ++k)
        if (events[k].kind == THUNDER_EVENT_HIT_MARK) {
            store_position(store, THUNDER_UPRIGHT);
            break;
        }
}

}  // namespace ostwend::data
