/*
 * Flies delayed shots to their targets. Each shot waits out its delay, then turns towards its
 * target anew in every step, moves by its speed and, once near enough, raises its arrival events
 * and is done. The work is done relative to the ring's origin unless the ring is plain, and
 * positions are converted back before they are stored. Events report arrivals, while snapshots
 * describe every shot that flew in this step.
 */
#include "data/effect/cinematic/delayed_shots.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_narrow.hpp"

#include <algorithm>

namespace ostwend::data {

namespace {

constexpr NativeFloat SHOTS_HALF_PI{0x3FC90FDBu};
constexpr NativeFloat SHOTS_MINUS_HALF_PI{0xBFC90FDBu};  // −1.5707964
constexpr NativeFloat SHOTS_PI{0x40490FDBu};
constexpr NativeFloat SHOTS_TWO_PI{0x40C90FDBu};
constexpr NativeFloat SHOTS_NEAR{0x41200000u};     // 10.0
constexpr NativeFloat SHOTS_FASTEST{0x42C80000u};  // 100.0
constexpr NativeFloat SHOTS_SCATTER{0x42C80000u};  // 100.0
constexpr NativeFloat SHOTS_FADE_IN{0x3D888888u};  // a fifteenth, truncated
constexpr NativeFloat SHOTS_SPLASH{0x42340000u};   // 45.0
constexpr std::uint32_t SHOTS_ARRIVAL = 196;
constexpr std::uint32_t SHOTS_SOUND = 65;

}  // namespace

// Adds a quarter turn to the direction and brings the sum back between minus pi and pi. One
// correction is enough, as atan2 stays within half a turn either way: for dy 0 and dx -1 the sum
// of 1.5 pi becomes -0.5 pi.
NativeFloat delayed_heading(NativeFloat dy, NativeFloat dx) {
    NativeFloat heading = native_plus(SHOTS_HALF_PI, native_atan2(dy, dx));
    if (native_less(SHOTS_PI, heading)) heading = native_minus(heading, SHOTS_TWO_PI);
    else if (native_less(heading, native_negate(SHOTS_PI))) heading = native_plus(heading, SHOTS_TWO_PI);
    return heading;
}

void step_delayed_shots(DelayedShots& shots, const NativeVec4& moved_position, const RingReference& ring, bool moved,
                        bool shake, const CinematicDraw& draw, ReturnAddressStore& store,
                        std::vector<ShotEvent>& events, std::vector<ShotSnapshot>& snapshots) {
    if (moved) shots.sound_position = moved_position;
    const bool plain = ring.mode == COORDINATE_PLAIN;
    for (std::size_t i = 0; i < shots.shots.size(); ++i) {
        DelayedShot& shot = shots.shots[i];
        if (shot.done) continue;
        if (!shot.launched) {
            const std::int32_t old = shot.delay;
            shot.delay = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) - 1u);
            // The launching step does not move the shot. A delay of 2 passes old values 2, 1 and
            // 0, launches on the third step and flies from the fourth; 0 or less launches on the
            // first.
            if (old <= 0) shot.launched = true;
            continue;
        }
        // Position and target are taken relative to the same origin, so that their difference is a
        // usable direction.
        NativeVec4 p = plain ? shot.position : field_ring_delta(ring.origin, shot.position);
        const NativeVec4 t = plain ? shot.target : field_ring_delta(ring.origin, shot.target);
        const NativeFloat dx = native_minus(t[0], p[0]);
        const NativeFloat dy = native_minus(t[1], p[1]);
        // Positive when the shot is above its target: 100.0 higher at a level distance of 100.0
        // gives a quarter of pi.
        const NativeFloat pitch =
            native_atan2(native_minus(p[2], t[2]), native_sqrt(native_plus(native_mul(dx, dx), native_mul(dy, dy))));
        const NativeFloat heading = delayed_heading(dy, dx);
        NativeMat4 m = vu_rotate_matrix(native_identity_matrix(), 1, pitch);
        m = vu_rotate_matrix(m, 2, heading);
        // Takes off the quarter turn that delayed_heading added, so the step points along the true
        // direction while the stored rotation keeps the added turn.
        m = vu_rotate_matrix(m, 2, SHOTS_MINUS_HALF_PI);
        const NativeVec4 step = native_vec4_mul_mat4(m, {shot.speed, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
        for (std::size_t k = 0; k < 4; ++k) p[k] = native_plus(p[k], step[k]);
        // The store receives the position before it is converted back, so on a ring it is relative
        // to the origin.
        store_position(store, p);
        shot.position = plain ? p : field_ring_offset(ring.origin, p);
        shot.rotation[1] = pitch;
        shot.rotation[2] = heading;
        const NativeVec3 gap{native_minus(t[0], p[0]), native_minus(t[1], p[1]), native_minus(t[2], p[2])};
        // Measured after the move. The margin includes the speed, so a shot ends before its next
        // step could pass the target: at speed 40.0 it arrives within 50.0. It is not placed on
        // the target itself.
        if (native_widen_flushed(vec3_length(gap)) <= native_widen_flushed(native_plus(shot.speed, SHOTS_NEAR))) {
            events.push_back(DelayedWordWriter<11>(SHOT_EVENT_EFFECT).word(SHOTS_ARRIVAL).quad(shot.position)
                                 .quad(shot.rotation).done());
            // Only tier 4 draws here, three values per arrival in component order, so the tier
            // changes what later draws receive.
            if (shots.tier == 4) {
                NativeVec4 mark = shot.position;
                for (std::size_t k = 0; k < 3; ++k)
                    mark[k] = native_plus(mark[k], random_fraction(SHOTS_SCATTER, cinematic_draw(draw)));
                events.push_back(DelayedWordWriter<11>(SHOT_EVENT_RING).value(NATIVE_ONE).word(5).quad(mark)
                                     .word(0).word(0).word(0).value(NATIVE_ONE).done());
            }
            if (shake) {
                events.push_back(DelayedWordWriter<11>(SHOT_EVENT_SHAKE).word(20).done());
                events.push_back(delayed_rumble_event<11>(SHOT_EVENT_RUMBLE, 20));
            }
            events.push_back(DelayedWordWriter<11>(SHOT_EVENT_SPLASH).value(SHOTS_SPLASH).word(4).quad(shot.position)
                                 .quad(shot.rotation).done());
            // Only the first shot reports the moved position, which keeps it to a single event.
            if (moved && i == 0) events.push_back(DelayedWordWriter<11>(SHOT_EVENT_MOVED).quad(moved_position).done());
            events.push_back(DelayedWordWriter<11>(SHOT_EVENT_SOUND).word(SHOTS_SOUND).quad(shot.position).done());
            // The rest of the step still runs, so the arriving shot gets one last snapshot.
            shot.done = true;
        }
        // The new speed counts from the next step. It grows by 1.0 up to the limit: 99.5 becomes
        // 100.5 and is set to 100.0.
        shot.speed = native_plus(shot.speed, NATIVE_ONE);
        if (!native_less(shot.speed, SHOTS_FASTEST)) shot.speed = SHOTS_FASTEST;
        if (shot.fading_in) {
            shot.fade = native_plus(shot.fade, SHOTS_FADE_IN);
            // The test is strict, so a fade of exactly 1.0 keeps fading_in set for one more step.
            if (native_less(NATIVE_ONE, shot.fade)) {
                shot.fade = NATIVE_ONE;
                shot.fading_in = false;
            }
        }
        // Carries the shot's index because waiting and finished shots leave gaps in the list.
        snapshots.push_back(ShotSnapshot{shot.position, shot.rotation, i, shot.fade});
    }
    // Evaluated after the loop so that arrivals of this step count; no shots at all also means
    // finished.
    shots.finished = std::ranges::all_of(shots.shots, &DelayedShot::done);
}

}  // namespace ostwend::data
