/*
 * Advances a delayed dark spell by one step and appends what happened to an event list that the
 * caller empties between steps. The tier picks the path: the homing path moves its flying orbs and
 * then launches one more, while the circling path launches first and then moves. Orbs store field
 * positions, but curves, legs and landings are relative to the ring origin, so points are
 * converted on the way in and out. The number and order of random draws are part of the result.
 * The step counter, arrival mark and sound flags carry timing from call to call.
 */
#include "data/effect/cinematic/delayed_dark.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic/delayed_shots.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_trig.hpp"

#include <algorithm>
#include <climits>

namespace ostwend::data {

namespace {

constexpr NativeFloat DARK_THREE{0x40400000u};
// Added to t once per move, so t runs 0, 0.03 and on to 0.99 and 1.02: an orb counts as arrived on
// its 35th move.
constexpr NativeFloat DARK_STEP{0x3CF5C28Fu};          // 0.029999999
constexpr NativeFloat DARK_BEND_REACH{0x43FA0000u};    // 500.0
constexpr NativeFloat DARK_LANDING_REACH{0x43960000u};  // 300.0
constexpr NativeFloat DARK_LEG_REACH{0x43960000u};      // 300.0
constexpr NativeFloat DARK_LEG_SPREAD{0x43480000u};     // 200.0
// Angles in radians, a third of a turn apart; a draw modulo 3 picks one.
constexpr std::array<NativeFloat, 3> DARK_FIRST_LEG{NativeFloat{0}, NativeFloat{0x40060A92u},
                                                    NativeFloat{0xC0060A92u}};  // 0, ±2.0943952
constexpr std::uint32_t DARK_ARRIVAL_MARK = 194;

// Converts between field and ring-relative points; in plain mode both ways return the point
// unchanged. It holds a reference, so it must not outlive the ring it was built from.
struct DarkSpace {
    const RingReference& ring;
    NativeVec4 local(const NativeVec4& p) const {
        return ring.mode == COORDINATE_PLAIN ? p : field_ring_delta(ring.origin, p);
    }
    NativeVec4 field(const NativeVec4& p) const {
        return ring.mode == COORDINATE_PLAIN ? p : field_ring_offset(ring.origin, p);
    }
};

// Goes through a 32-bit integer and back, so the result has no fraction.
NativeFloat dark_whole(NativeFloat x) { return native_i32_to_f32(native_f32_to_i32(x)); }

// Sums all four components, w included.
NativeVec4 dark_add(const NativeVec4& a, const NativeVec4& b) {
    NativeVec4 sum{};
    for (std::size_t i = 0; i < 4; ++i) sum[i] = native_plus(a[i], b[i]);
    return sum;
}

// The event is filled by position here and in the helpers below, so reordering the members of
// DelayedEvent would change what each value means.
void dark_sound(std::vector<DelayedEvent>& events, std::uint32_t id, const NativeVec4& at,
                std::optional<std::uint32_t> parameter) {
    events.push_back(DelayedEvent{DARK_EVENT_SOUND, 0, id, parameter, 0, at, {}, {}});
}

void dark_point(std::vector<DelayedEvent>& events, std::uint8_t kind, const NativeVec4& at) {
    events.push_back(DelayedEvent{kind, 0, 0, std::nullopt, 0, at, {}, {}});
}

void dark_part(std::vector<DelayedEvent>& events, std::uint8_t sub, std::uint64_t part) {
    events.push_back(DelayedEvent{DARK_EVENT_PART, sub, 0, std::nullopt, part, {}, {}, {}});
}

// Both tiers call this once per step. Part 1 starts on the first call alone, which is why the
// counter rises after the test.
void dark_centre(DelayedDark& dark, std::vector<DelayedEvent>& events) {
    dark_point(events, DARK_EVENT_CENTRE, dark.centre);
    if (dark.frame_counter == 0) dark_part(events, DARK_PART_STARTED, 1);
    ++dark.frame_counter;
}

// Takes three draws in a fixed order: the tilt angle, the turn angle, then the radius.
void dark_launch_homing(DelayedDark& dark, DarkOrb& orb, const DarkSpace& space, const CinematicDraw& draw,
                        std::vector<DelayedEvent>& events) {
    const NativeVec4 s = space.local(dark.centre);
    const NativeFloat a1 = dark_whole(random_angle(cinematic_draw(draw)));
    const NativeFloat a2 = random_angle(cinematic_draw(draw));
    const NativeFloat radius = native_plus(dark_whole(random_fraction(DARK_BEND_REACH, cinematic_draw(draw))),
                                           DARK_BEND_REACH);
    const NativeVec4 reach{radius, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    // The second bend is turned about axis 2 alone, and the first gets a further turn about axis
    // 1, so both lie at the same radius from the centre in different directions.
    const NativeMat4 turn = vu_rotate_matrix(native_identity_matrix(), 2, a2);
    const NativeMat4 tilt = vu_rotate_matrix(vu_rotate_matrix(turn, 1, a1), 0, NATIVE_ZERO);
    orb.position = orb.start_copy = dark.centre;
    orb.target = dark.target;
    orb.scale = {DARK_THREE, DARK_THREE, DARK_THREE, NATIVE_ONE};
    orb.variant = DARK_ORB_HOMING;
    orb.curve = {s, dark_add(s, native_vec4_mul_mat4(tilt, reach)), dark_add(s, native_vec4_mul_mat4(turn, reach)),
                 space.local(dark.target)};
    orb.active = true;
    orb.t = NATIVE_ZERO;
    orb.arrival = DARK_ARRIVAL_MOVING;
    // Launches share one sound: the flag stays set until a step below 32 finds no waiting orb.
    if (dark.launch_sound) return;
    dark.launch_sound = true;
    dark_sound(events, 63, dark.sound_position, std::nullopt);
}

// Moves come before the launch, so an orb launched at step n makes its first move at n + 1. One
// launched at step 0 arrives at step 35; one launched at 31, the last step that launches, arrives
// at 66, and the spell finishes at 67.
void dark_tier3(DelayedDark& dark, const NativeVec4& moved_position, const DarkSpace& space, bool moved,
                const CinematicDraw& draw, std::span<AnimationClock> clocks, const CinematicClip* clip,
                ReturnAddressStore& store, std::vector<DelayedEvent>& events) {
    bool any_moved = false;
    for (std::size_t i = 0; i < dark.orbs.size(); ++i) {
        DarkOrb& orb = dark.orbs[i];
        if (orb.variant != DARK_ORB_HOMING || !orb.active || orb.arrival != DARK_ARRIVAL_MOVING) continue;
        any_moved = true;
        // clocks[i] belongs to orbs[i]. The event is pushed before the move below, so it carries
        // the position and rotation of the previous step.
        const bool ended = advance_animation_clock(clocks[i], clip);
        events.push_back(DelayedEvent{DARK_EVENT_ORB, static_cast<std::uint8_t>(ended ? 1 : 0), 0, std::nullopt, i,
                                      orb.position, orb.rotation, orb.scale});
        const NativeVec4 p = bezier_point(orb.t, orb.curve);
        // The stored field position goes back to relative space, so the differences below are
        // taken in the space of the curve.
        const NativeVec4 prev = space.local(orb.position);
        store_position(store, prev);
        // Tested before t grows: the arriving orb still makes one last move below, and later steps
        // skip it because its state is no longer moving.
        if (!native_less(orb.t, NATIVE_ONE)) {
            events.push_back(DelayedEvent{DARK_EVENT_ARRIVAL, 0, DARK_ARRIVAL_MARK, std::nullopt, 0, orb.position,
                                          orb.rotation, {}});
            // The first arrival opens a window and plays sound 187; later arrivals go without it
            // until the window closes.
            if (!dark.arrival_window) {
                dark.arrival_window = true;
                dark.arrival_mark = dark.step;
                dark_sound(events, 187, dark.sound_position, 72);
            }
            if (i % 4 == 0) dark_sound(events, 170, dark.sound_position, 52);
            orb.arrival = DARK_ARRIVAL_ARRIVED;
        }
        const NativeFloat dx = native_minus(p[0], prev[0]);
        const NativeFloat dy = native_minus(p[1], prev[1]);
        const NativeFloat heading = delayed_heading(dy, dx);
        // The drop over the flat distance, positive when descending: dx 3, dy 4 and a drop of 5
        // give atan2(5, 5), an eighth of a turn.
        const NativeFloat pitch = native_atan2(native_minus(prev[2], p[2]),
                                               native_sqrt(native_plus(native_mul(dx, dx), native_mul(dy, dy))));
        orb.rotation = {NATIVE_ZERO, pitch, heading, NATIVE_ONE};
        orb.position = space.field(p);
        orb.t = native_plus(orb.t, DARK_STEP);
    }
    dark_centre(dark, events);
    const std::uint32_t n = dark.step;
    // An orb that arrives in this step still counts as moved, so the spell finishes on a later
    // step than its last arrival, and not before step 60.
    if (n >= 60) {
        if (!any_moved) {
            dark.finished = true;
            if (moved) dark_point(events, DARK_EVENT_MOVED, moved_position);
        }
    } else if (n < 32) {
        // The first waiting orb in list order goes, one per step, so at most 32 orbs are launched.
        const auto next = std::ranges::find_if(dark.orbs, [](const DarkOrb& o) {
            return o.variant != DARK_ORB_CIRCLING && o.arrival == DARK_ARRIVAL_WAITING;
        });
        if (next != dark.orbs.end()) {
            dark_launch_homing(dark, *next, space, draw, events);
        } else {
            dark.launch_sound = false;
            dark.arrival_window = false;
        }
    }
    // The step rises by one per call, so the equality cannot be jumped over: a window opened at
    // step 35 closes at 95.
    if (dark.arrival_window && n - dark.arrival_mark == 60) dark.arrival_window = false;
    dark.step = n + 1;
}

// Takes three draws here and a fourth in aim_dark_orb_leg; leaving out the unused one would shift
// all that follow. dt is not set here, so it must hold a value before the launch.
void dark_launch_circling(DelayedDark& dark, std::size_t index, const DarkSpace& space, const CinematicDraw& draw,
                          std::vector<DelayedEvent>& events) {
    DarkOrb& orb = dark.orbs[index];
    const NativeFloat angle = random_angle(cinematic_draw(draw));
    cinematic_draw(draw);  // drawn and not used
    const NativeFloat distance = random_fraction(DARK_LANDING_REACH, cinematic_draw(draw));
    const NativeSinCos sc = native_sin_cos(angle);
    NativeVec4 landing = space.local(dark.target);
    landing[0] = native_plus(landing[0], native_mul(distance, sc.cos));
    landing[1] = native_plus(landing[1], native_mul(distance, sc.sin));
    orb.target = space.field(landing);
    orb.position = orb.start_copy = dark.centre;
    orb.active = true;
    orb.t = NATIVE_ZERO;
    orb.legs = 0;
    orb.start = space.local(dark.centre);
    orb.landing = landing;
    // aim_dark_orb_leg starts a leg at the old end, so the end is put on the centre first;
    // otherwise a reused orb would set off from where its last leg pointed.
    orb.end = orb.start;
    orb.done = false;
    dark_part(events, DARK_PART_STARTED, index + 2);
    aim_dark_orb_leg(orb, dark.centre, dark.sound_position, space.ring, draw);
    if (dark.first_launch_sound) return;
    dark.first_launch_sound = true;
    dark_sound(events, 174, dark.sound_position, 36);
}

void dark_tier4(DelayedDark& dark, const NativeVec4& moved_position, const DarkSpace& space, bool moved, bool shake,
                const CinematicDraw& draw, std::vector<DelayedEvent>& events) {
    const std::uint32_t n = dark.step++;
    // Launches fall on steps 0, 16, 32 and so on to 144, ten at most. The search tests active and
    // not done, so a landed orb can be launched again.
    if (n < 150 && n % 16 == 0) {
        const auto next = std::ranges::find_if(
            dark.orbs, [](const DarkOrb& o) { return o.variant == DARK_ORB_CIRCLING && !o.active; });
        if (next != dark.orbs.end())
            dark_launch_circling(dark, static_cast<std::size_t>(next - dark.orbs.begin()), space, draw, events);
    }
    // Checked before the moves, so the spell finishes on the step after the last landing, at 150
    // at the earliest. An empty orb list passes too.
    if (n > 149 && std::ranges::all_of(dark.orbs, [](const DarkOrb& o) {
            return o.variant == DARK_ORB_CIRCLING && !o.active;
        })) {
        dark.finished = true;
        if (moved) dark_point(events, DARK_EVENT_MOVED, moved_position);
    }
    for (std::size_t i = 0; i < dark.orbs.size(); ++i) {
        DarkOrb& orb = dark.orbs[i];
        if (orb.variant != DARK_ORB_CIRCLING || !orb.active) continue;
        if (!orb.start || !orb.end) invariant_failure("internal error: entered unreachable code");
        // Giving the end point three times makes the orb start fast and slow down: at t 0.5 it has
        // covered seven eighths of the leg.
        orb.position = space.field(bezier_point(orb.t, {*orb.start, *orb.end, *orb.end, *orb.end}));
        // legs becomes 4 when the flight to the landing point ends. The next step then finds t at
        // 0 and the start on that point, so the landing is reported with the orb in place.
        if (orb.legs > 3) {
            dark_point(events, DARK_EVENT_LANDING, orb.target);
            if (shake) {
                events.push_back(DelayedEvent{DARK_EVENT_SHAKE, 0, 20, std::nullopt, 0, {}, {}, {}});
                events.push_back(DelayedEvent{DARK_EVENT_RUMBLE, 0, 0, std::nullopt, 0, {}, {}, {}});
            }
            dark_sound(events, 57, dark.sound_position, std::nullopt);
            dark_sound(events, 35, dark.sound_position, 55);
            dark_part(events, DARK_PART_ENDED, i + 2);
            orb.active = false;
            orb.done = true;
        }
        const NativeFloat next = native_plus(orb.t, orb.dt);
        if (native_less(next, NATIVE_ONE)) {
            orb.t = next;
            continue;
        }
        ++orb.legs;
        // Needed even before the landing flight, since it moves the start on and takes four draws;
        // its random end is then replaced by the landing point.
        aim_dark_orb_leg(orb, dark.centre, dark.sound_position, space.ring, draw);
        if (orb.legs == 3) {
            orb.dt = native_mul(orb.dt, NATIVE_TWO);
            orb.end = orb.landing;
        }
        orb.t = NATIVE_ZERO;
    }
    dark_centre(dark, events);
}

}  // namespace

// Chains the legs: the old end becomes the new start, and legs selects how the new end is found.
// The caller raises legs beforehand and resets t itself.
void aim_dark_orb_leg(DarkOrb& orb, const NativeVec4& centre, const NativeVec4& sound_position,
                      const RingReference& ring, const CinematicDraw& draw) {
    const DarkSpace space{ring};
    // Outside plain mode the trip through field space and back may not return the same bits, so
    // this is not a plain copy.
    if (orb.end) orb.start = space.local(space.field(*orb.end));
    const auto r0 = static_cast<std::int32_t>(cinematic_draw(draw));
    NativeVec4 end{};
    if (orb.legs == 0) {
        // The game takes |r0| mod 3 in 32-bit registers: the magnitude of INT_MIN stays negative, its remainder
        // is −2, and the table read lands on the landing point's z.
        const NativeFloat theta = r0 == INT_MIN ? orb.target[2] : DARK_FIRST_LEG[static_cast<std::size_t>((r0 < 0 ? -r0 : r0) % 3)];
        const NativeVec4 base = space.local(sound_position);
        const NativeSinCos sc = native_sin_cos(theta);
        end = {native_plus(base[0], native_mul(DARK_LEG_REACH, sc.cos)),
               native_plus(base[1], native_mul(DARK_LEG_REACH, sc.sin)), base[2], base[3]};
    } else {
        const NativeVec4 base = space.local(centre);
        std::array<NativeFloat, 3> d{};
        for (NativeFloat& v : d) v = random_fraction(DARK_LEG_SPREAD, cinematic_draw(draw));
        // Pushes an offset 300 further from zero, so 50 becomes 350 and -50 becomes -350. Used for
        // x and y, it keeps the leg's end clear of the centre; z keeps its plain offset.
        const auto away = [](NativeFloat v) {
            return native_less(v, NATIVE_ZERO) ? native_minus(v, DARK_LEG_REACH) : native_plus(v, DARK_LEG_REACH);
        };
        end = {native_plus(base[0], away(d[0])), native_plus(base[1], away(d[1])), native_plus(base[2], d[2]),
               NATIVE_ONE};
    }
    orb.end = end;
}

void step_delayed_dark(DelayedDark& dark, const NativeVec4& moved_position, const RingReference& ring, bool moved,
                       bool shake, const CinematicDraw& draw, std::span<AnimationClock> clocks,
                       const CinematicClip* clip, ReturnAddressStore& store, std::vector<DelayedEvent>& events) {
    // The position stays in use for sounds and first legs on later steps, even when moved is false
    // again.
    if (moved) dark.sound_position = moved_position;
    const DarkSpace space{ring};
    if (dark.tier == 4) dark_tier4(dark, moved_position, space, moved, shake, draw, events);
    else {
        // The circling path does not touch the clocks, so the check belongs to this branch, ahead
        // of any indexing by orb.
        if (clocks.size() < dark.orbs.size())
            invariant_failure("internal error: entered unreachable code: dark orb without its clock");
        dark_tier3(dark, moved_position, space, moved, draw, clocks, clip, store, events);
    }
}

}  // namespace ostwend::data
