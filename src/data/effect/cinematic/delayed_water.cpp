/*
 * Advances delayed water by one step in whichever form it holds: the falling cinematic if there is
 * one, otherwise the list of drops. Both forms append snapshots for display and events for
 * effects, sounds and rumble to the caller's lists. Drops count down, hit once and then play their
 * own animation, while the falling form turns each landing reported by the falling pieces into
 * water events. Either form sets `finished`, after which a step does nothing.
 */
#include "data/effect/cinematic/delayed_water.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic/delayed_points.hpp"
#include "data/effect/coordinate_space.hpp"

#include <algorithm>

namespace ostwend::data {

namespace {

constexpr NativeFloat DELAYED_WATER_MINUS_HALF_PI{0xBFC90FDBu};  // −1.5707964
constexpr NativeFloat DELAYED_WATER_HIT_SIZE{0x42340000u};       // 45.0
constexpr NativeFloat DELAYED_WATER_LANDING_SIZE{0x41A00000u};   // 20.0
constexpr NativeFloat DELAYED_WATER_RING_SIZE{0x40000000u};      // 2.0
constexpr std::uint32_t DELAYED_WATER_HIT_EFFECT = 161;
constexpr std::uint32_t DELAYED_WATER_SPRAY_EFFECT = 190;

WaterEvent water_sound(std::uint32_t id, const NativeVec4& at, std::optional<std::uint32_t> parameter) {
    return delayed_sound_event<10>(WATER_EVENT_SOUND, id, at, parameter);
}

WaterEvent water_moved(const NativeVec4& moved_position) {
    return DelayedWordWriter<10>(WATER_EVENT_MOVED).quad(moved_position).done();
}

void water_drops(DelayedWater& water, const NativeVec4& moved_position, const RingReference& ring, bool moved,
                 const CinematicDraw& draw, std::vector<WaterSnapshot>& snapshots, std::vector<WaterEvent>& events) {
    for (std::size_t d = 0; d < water.drops.size(); ++d) {
        WaterDrop& drop = water.drops[d];
        if (drop.done) continue;
        // The subtraction is done unsigned because signed overflow would be undefined at the
        // lowest value. A countdown of 3 passes two silent steps and hits on the third; one that
        // starts at 0 goes straight to −1 and animates without a hit.
        drop.countdown = static_cast<std::int32_t>(static_cast<std::uint32_t>(drop.countdown) - 1u);
        if (drop.countdown > 0) continue;
        if (drop.countdown == 0) {
            // One angle serves both the splash and the effect, so the two are turned alike. It
            // must be drawn before the spray below takes its own values from the same source.
            const NativeFloat alpha = random_angle(cinematic_draw(draw));
            events.push_back(DelayedWordWriter<10>(WATER_EVENT_SPLASH).value(DELAYED_WATER_HIT_SIZE).word(10)
                                 .quad(drop.position).value(DELAYED_WATER_MINUS_HALF_PI).value(NATIVE_ZERO).value(alpha)
                                 .value(NATIVE_ONE).done());
            events.push_back(delayed_effect_event<10>(WATER_EVENT_EFFECT, DELAYED_WATER_HIT_EFFECT, drop.position,
                                                      DELAYED_WATER_MINUS_HALF_PI, NATIVE_ZERO, alpha));
            // The index decides the extras: drops 0, 4, 8 and so on sound, odd drops spray, and
            // drop 0 alone reports the moved position.
            if (d % 4 == 0) {
                events.push_back(water_sound(35, water.sound_position, std::nullopt));
                events.push_back(water_sound(66, water.sound_position, 52));
            }
            if (d % 2 == 1) {
                NativeFloat a;
                NativeFloat b;
                // The call also fills `a` and `b`, which become the last two angles of the spray
                // effect.
                const NativeVec4 spot = delayed_spray_spot(drop.position, ring, draw, a, b);
                events.push_back(
                    delayed_effect_event<10>(WATER_EVENT_EFFECT, DELAYED_WATER_SPRAY_EFFECT, spot, NATIVE_ZERO, a, b));
            } else if (d == 0 && moved) {
                events.push_back(water_moved(moved_position));
            }
        }
        // Reached from the hit step onwards, so a waiting drop is not shown, while the step that
        // ends a drop still shows it.
        snapshots.emplace_back(WaterDropSnapshot{drop.carried, d, drop.position, drop.second});
        step_water_drop(drop);
    }
    // An empty list counts as all done, so water without drops or a falling form finishes on its
    // first step.
    water.finished = std::ranges::all_of(water.drops, &WaterDrop::done);
}

void water_falling(DelayedWater& water, FallingCinematic& falling, const NativeVec4& moved_position,
                   const RingReference& ring, bool moved, const ViewFrame& view, const CinematicDraw& draw,
                   std::vector<WaterSnapshot>& snapshots, std::vector<WaterEvent>& events) {
    FallingStep step;
    step_falling_pieces(falling, ring, moved, draw, step);
    // Only the first `snapshot_count` entries belong to this step, and likewise for the events
    // below.
    for (std::size_t i = 0; i < step.snapshot_count; ++i) snapshots.emplace_back(step.snapshots[i]);
    for (std::size_t i = 0; i < step.event_count; ++i) {
        const FallingEvent& landing = step.events[i];
        // Landings are the one kind of event handled here; any other kind is treated as a broken
        // invariant instead of being skipped.
        if (landing.kind != FALLING_LANDED) invariant_failure("internal error: entered unreachable code");
        // The ring lies unrotated, with three zero words and 1.0, while the splash takes the
        // landing's own angles.
        events.push_back(DelayedWordWriter<10>(WATER_EVENT_RING).value(DELAYED_WATER_RING_SIZE).word(1).quad(landing.point)
                             .word(0).word(0).word(0).value(NATIVE_ONE).done());
        events.push_back(DelayedWordWriter<10>(WATER_EVENT_SPLASH).value(DELAYED_WATER_LANDING_SIZE).word(4)
                             .quad(landing.point).quad(landing.angles).done());
        if (within_arc_and_reach(view, landing.point)) events.push_back(delayed_rumble_event<10>(WATER_EVENT_RUMBLE, 3));
        events.push_back(water_sound(65, landing.point, std::nullopt));
        // Sound 65 plays at every landing, sound 66 only at the first one of the whole effect.
        if (!water.landing_sound_made) {
            water.landing_sound_made = true;
            events.push_back(water_sound(66, landing.point, 48));
        }
    }
    // The moved position is reported once, on the step that ends the fall, because `finished`
    // keeps later steps from getting here.
    if (!falling.finished) return;
    if (moved) events.push_back(water_moved(moved_position));
    water.finished = true;
}

}  // namespace

void step_water_drop(WaterDrop& drop) {
    if (grow_fade_step(drop.animation)) drop.done = true;
}

void step_delayed_water(DelayedWater& water, const NativeVec4& moved_position, const RingReference& ring, bool moved,
                        const ViewFrame& view, const CinematicDraw& draw, std::vector<WaterSnapshot>& snapshots,
                        std::vector<WaterEvent>& events) {
    if (water.finished) return;
    // Only the drops read this position; the falling form plays its sounds at the landing points.
    if (moved) water.sound_position = moved_position;
    if (water.falling) water_falling(water, *water.falling, moved_position, ring, moved, view, draw, snapshots, events);
    else water_drops(water, moved_position, ring, moved, draw, snapshots, events);
}

}  // namespace ostwend::data
