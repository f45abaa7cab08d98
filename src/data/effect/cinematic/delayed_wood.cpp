/*
 * Grows a core, then either holds and fades it (tier 3) or lets petals grow, fly, land and fade
 * (tier 4), writing all that is to be shown or triggered into one list of tagged items. `started`
 * separates the core's growth from the rest, `counter` times the beats and the hold, and each
 * petal carries its own phase. Items are appended in the order the step reaches them. `finished`
 * is set for the caller to read; the step itself does not test it.
 */
#include "data/effect/cinematic/delayed_wood.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/coordinate_space.hpp"

namespace ostwend::data {

namespace {

constexpr NativeVec4 WOOD_UPRIGHT{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
// Fifteen of these add up to about −1.0, the whole way from full to nothing.
constexpr NativeFloat WOOD_FADE_OUT{0xBD888888u};     // −0.06666666
// A flight that starts at 0 passes 1.0 on its 34th step: 33 steps make 0.99, 34 make 1.02.
constexpr NativeFloat WOOD_FLIGHT_STEP{0x3CF5C28Fu};  // 0.029999999
constexpr std::uint32_t WOOD_SCORCH_CODE = 196;
constexpr std::uint32_t WOOD_MARK_CODE = 32;
constexpr std::uint32_t WOOD_HOLD_STEPS = 120;

void wood_start_fade_out(ScaleFade& scale) {
    scale.fade = NATIVE_ONE;
    scale.fade_start = NATIVE_ONE;
    scale.fade_target = NATIVE_ZERO;
    scale.fade_delta = WOOD_FADE_OUT;
    scale.fading = 1;
}

void wood_push(std::vector<DelayedWoodItem>& items, std::uint8_t tag, const NativeVec4& position = {},
               std::uint32_t word = 0) {
    items.push_back(DelayedWoodItem{tag, 0, word, 0, position, {}, {}});
}

// The fade travels as raw bits in the item's word field, so a reader must turn it back into a
// float. Model 0 is the core and petal k is model k + 1.
void wood_model(std::vector<DelayedWoodItem>& items, std::uint8_t tag, NativeFloat fade, std::uint64_t model,
                const NativeVec4& position, const NativeVec4& rotation, const NativeVec4& scale) {
    items.push_back(DelayedWoodItem{tag, 0, fade.bits, model, position, rotation, scale});
}

void wood_core_items(const DelayedWood& wood, std::vector<DelayedWoodItem>& items) {
    wood_model(items, WOOD_TAG_MODEL, wood.core.fade, 0, wood.core_position, WOOD_UPRIGHT, wood.core.scale);
    wood_model(items, WOOD_TAG_CLIP, wood.core.fade, 0, wood.core_position, WOOD_UPRIGHT, wood.core.scale);
}

void wood_beat(const DelayedWood& wood, bool near, std::vector<DelayedWoodItem>& items) {
    // At tier 4 the counter is raised before this test, at tier 3 after it. Counting from 0, the
    // first beat thus falls on step 16 at tier 4 and on the first started step at tier 3.
    if (wood.counter % 16 != 0) return;
    wood_push(items, WOOD_TAG_CENTRE, wood.centre);
    if (!near) return;
    wood_push(items, WOOD_TAG_SHAKE, {}, 20);
    wood_push(items, WOOD_TAG_RUMBLE);
}

void wood_stage(std::vector<DelayedWoodItem>& items, std::uint8_t stage) {
    items.push_back(DelayedWoodItem{WOOD_TAG_STAGE, stage, 0, 0, {}, {}, {}});
}

// Flies the petal one step along its curve; true when it has landed.
bool wood_fly(WoodPetal& petal, const RingReference& ring, ReturnAddressStore& store) {
    const bool plain = ring.mode == COORDINATE_PLAIN;
    const auto local = [&](const NativeVec4& p) { return plain ? p : field_ring_delta(ring.origin, p); };
    const NativeVec4 v = bezier_point(petal.t, {local(petal.c), local(petal.a), local(petal.b), local(petal.d)});
    // Kept because the petal is aimed from where it was to where it is now, and the position is
    // overwritten next.
    const NativeVec4 old = petal.position;
    if (plain) {
        petal.position = v;
        store_position(store, old);
        petal.rotation = aim_angles_towards(old, v);
    } else {
        // The position is stored in converted form, but the aim needs both ends relative to the
        // ring's origin, so the old and the new position are each converted back.
        petal.position = field_ring_offset(ring.origin, v);
        const NativeVec4 from = field_ring_delta(ring.origin, old);
        store_position(store, from);
        petal.rotation = aim_angles_towards(from, field_ring_delta(ring.origin, petal.position));
    }
    // Raised after the point was taken, so the landing step places the petal at the last value not
    // above 1.0, such as 0.99, and not at the curve's very end.
    petal.t = native_plus(petal.t, WOOD_FLIGHT_STEP);
    return native_less(NATIVE_ONE, petal.t);
}

void wood_petals(DelayedWood& wood, const NativeVec4& moved_position, bool moved, const RingReference& ring,
                 const CinematicDraw& draw, ReturnAddressStore& store, std::vector<DelayedWoodItem>& items) {
    bool busy = false;
    for (std::size_t k = 0; k < wood.petals.size(); ++k) {
        WoodPetal& petal = wood.petals[k];
        // Listed before the phase runs, so it shows the petal as the previous step left it. Petals
        // that are gone are still listed.
        wood_model(items, WOOD_TAG_MODEL, petal.scale.fade, k + 1, petal.position, petal.rotation, petal.scale.scale);
        // Also read before the phase runs: the effect finishes one step after its last petal is
        // gone, or at once if there are no petals.
        busy = busy || petal.phase < PETAL_GONE;
        switch (petal.phase) {
            case PETAL_WAITING: {
                // The old value is tested, so a countdown of 2 is seen as 2, 1, 0 and −1, and the
                // petal leaves this phase on the fourth step. Growth itself begins a step later.
                const std::int32_t old = petal.countdown;
                petal.countdown = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) - 1u);
                if (old < 0) petal.phase = PETAL_GROWING;
                break;
            }
            case PETAL_GROWING:
                if (scale_fade_grow_step(petal.scale)) petal.phase = PETAL_FLYING;
                break;
            case PETAL_FLYING: {
                if (!wood_fly(petal, ring, store)) break;
                petal.phase = PETAL_FADING;
                // The countdown is reused from here on to count upwards from 0.
                petal.countdown = 0;
                wood_start_fade_out(petal.scale);
                // The two draws turn the scorch and must keep their order for the same random
                // sequence to give the same picture.
                const NativeFloat first = random_angle(cinematic_draw(draw));
                const NativeFloat second = random_angle(cinematic_draw(draw));
                items.push_back(DelayedWoodItem{WOOD_TAG_SCORCH, 0, WOOD_SCORCH_CODE, 0, petal.position,
                                                {NATIVE_ZERO, first, second, NATIVE_ONE}, {}});
                wood_push(items, WOOD_TAG_MARK, petal.position, WOOD_MARK_CODE);
                if (k == 0 && moved) wood_push(items, WOOD_TAG_MOVED, moved_position);
                break;
            }
            case PETAL_FADING: {
                const std::int32_t old = petal.countdown;
                petal.countdown = static_cast<std::int32_t>(static_cast<std::uint32_t>(old) + 1u);
                // The old values 0 to 15 only wait; the fade step first runs on the 17th step, as
                // the left side keeps it from being called earlier.
                if (old >= 16 && scale_fade_fade_step(petal.scale)) petal.phase = PETAL_GONE;
                break;
            }
            default: break;
        }
    }
    if (!busy) wood.finished = true;
}

}  // namespace

void step_delayed_wood(DelayedWood& wood, const NativeVec4& moved_position, bool moved, bool near,
                       const RingReference& ring, const CinematicDraw& draw, ReturnAddressStore& store,
                       std::vector<DelayedWoodItem>& items) {
    if (moved) wood.centre = moved_position;
    // Taken before the core grows below, so the clips at the points follow the core's scale and
    // fade of the previous step.
    const NativeVec4 half = native_vec4_half(wood.core.scale);
    for (const NativeVec4& point : wood.points)
        wood_model(items, WOOD_TAG_CLIP, wood.core.fade, 0, point, WOOD_UPRIGHT, half);
    // Tier 4 counts and beats from its first step, even while the core is growing; tier 3 starts
    // counting only after that.
    if (wood.tier == 4) {
        ++wood.counter;
        wood_beat(wood, near, items);
    }
    if (wood.started == 0) {
        const bool grown = scale_fade_grow_step(wood.core);
        // On the step that completes the growth the core is listed here and once more below.
        wood_core_items(wood, items);
        if (!grown) return;
        // This only prepares the fade. The core stays at full strength until the hold is over and
        // the fade step is called.
        if (wood.tier == 3) wood_start_fade_out(wood.core);
        wood.held = 0;
        wood_stage(items, 0);
        wood.started = 1;
    }
    // The step that starts the spell runs its first started step too.
    wood_core_items(wood, items);
    // At tier 4 the petals alone decide when the effect ends; the core is neither held nor faded
    // out.
    if (wood.tier == 4) {
        wood_petals(wood, moved_position, moved, ring, draw, store, items);
        return;
    }
    if (wood.counter >= WOOD_HOLD_STEPS) {
        // The hold covers counters 0 to 119. Testing for equality sends the stage change and the
        // moved position just once, and the fade begins in that same step.
        if (wood.counter == WOOD_HOLD_STEPS) {
            wood.held = 1;
            wood_stage(items, 1);
            if (moved) wood_push(items, WOOD_TAG_MOVED, moved_position);
        }
        if (scale_fade_fade_step(wood.core)) wood.finished = true;
    }
    // Beats go on through the fade, for example at counter 128.
    wood_beat(wood, near, items);
    ++wood.counter;
}

}  // namespace ostwend::data
