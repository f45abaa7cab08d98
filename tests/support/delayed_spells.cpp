/*
 * Builds spell states field by field from round numbers, so that each expected step can be worked
 * out without running the code. Host floats become native words by their bit pattern, mostly
 * through delayed_quad, which the builders use for positions, rotations and scales alike. Each
 * builder returns a fresh value that a test may alter freely. constructed_delayed_owner then puts
 * such a state into an owner record.
 */
#include "support/delayed_spells.hpp"

#include <bit>

namespace ostwend::support {

namespace {

data::NativeFloat spells_word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

}  // namespace

data::NativeVec4 delayed_quad(float x, float y, float z, float w) {
    return {spells_word(x), spells_word(y), spells_word(z), spells_word(w)};
}

data::DelayedAnchor delayed_anchor() { return {data::RingReference{}, delayed_quad(500, 0, 0)}; }

data::DelayedThunder small_delayed_thunder(std::uint8_t tier) {
    data::DelayedThunder thunder;
    thunder.tier = tier;
    thunder.target = thunder.anchor = delayed_quad(100, 0, 0);
    // Start and end share x and y, so each bolt falls straight down: bolt 3 goes from (130, 50,
    // 2000) to (130, 50, 0).
    for (std::size_t i = 0; i < thunder.falls.size(); ++i) {
        data::FallingThunder& fall = thunder.falls[i];
        fall.end = delayed_quad(100.0f + 10.0f * static_cast<float>(i), 50, 0);
        fall.start = delayed_quad(100.0f + 10.0f * static_cast<float>(i), 50, 2000);
        fall.fade = data::NATIVE_ONE;
    }
    return thunder;
}

data::DelayedWood small_delayed_wood(std::uint8_t tier) {
    data::DelayedWood wood;
    wood.core_position = wood.centre = delayed_quad(100, 0, 0);
    // Point 0 lies on the centre and the others follow it along y, so point 2 is at (100, 20, 0).
    for (std::size_t i = 0; i < wood.points.size(); ++i) wood.points[i] = delayed_quad(100, 10.0f * i, 0);
    wood.core.scale = delayed_quad(1, 1, 1);
    wood.core.limit = delayed_quad(2, 2, 2, 0);
    wood.core.step = delayed_quad(1, 1, 1, 0);
    wood.core.fade = spells_word(1);
    wood.core.growing = 1;
    wood.tier = tier;
    // Only tier 4 has petals; for other tiers the list stays as default-constructed.
    if (tier == 4) {
        for (int k = 0; k < 2; ++k) {
            data::WoodPetal petal;
            petal.a = petal.b = petal.c = petal.d = delayed_quad(100, 0, 0);
            petal.position = delayed_quad(100, 0, 0);
            petal.rotation = delayed_quad(0, 0, 0);
            petal.asset = k == 0 ? "petal-a" : "petal-b";
            petal.countdown = -1 + k;  // petal 1 waits one step longer
            petal.scale.scale = delayed_quad(1, 1, 1);
            petal.scale.fade = spells_word(1);
            wood.petals.push_back(petal);
        }
    }
    return wood;
}

data::DelayedDarkInput small_delayed_dark(std::uint8_t tier) {
    data::DelayedDarkInput input;
    input.dark.centre = delayed_quad(0, 0, 0);
    input.dark.target = delayed_quad(900, 0, 0);
    input.dark.sound_position = delayed_quad(0, 0, 0);
    input.dark.tier = tier;
    // Any tier but 4 gets three orbs of variant 0. The orbs are alike, so only their index tells
    // them apart.
    const std::size_t orbs = tier == 4 ? 4 : 3;
    for (std::size_t i = 0; i < orbs; ++i) {
        data::DarkOrb orb;
        orb.variant = tier == 4 ? data::DARK_ORB_CIRCLING : 0;
        orb.dt = spells_word(0.25f);
        input.dark.orbs.push_back(orb);
    }
    // Kept equal to the number of orbs: 4 for tier 4, otherwise 3.
    input.clocks = orbs;
    input.position = delayed_quad(0, 0, 0);
    return input;
}

data::DelayedShots small_delayed_shots(std::uint8_t tier) {
    data::DelayedShots shots;
    // Both shots start at the origin and aim along y, so the distance to cover is just target_y:
    // the first has 300 to go at speed 50.
    const auto shot = [](float target_y, float speed, std::int32_t delay, std::string_view asset) {
        data::DelayedShot s;
        s.position = delayed_quad(0, 0, 0);
        s.rotation = delayed_quad(0, 0, 0);
        s.target = delayed_quad(0, target_y, 0);
        s.asset = asset;
        s.speed = spells_word(speed);
        s.delay = delay;
        s.fading_in = true;
        return s;
    };
    shots.shots = {shot(300, 50, 0, "shot-a"), shot(25, 5, 2, "shot-b")};
    shots.sound_position = delayed_quad(0, 0, 0);
    shots.tier = tier;
    return shots;
}

data::DelayedWater small_delayed_water() {
    data::DelayedWater water;
    for (int d = 0; d < 6; ++d) {
        data::WaterDrop drop;
        drop.position = delayed_quad(100.0f * d, 0, 0);
        drop.second = delayed_quad(0, 0, 1);
        // The second carried word is the drop's own index, which gives each drop a different value
        // to check.
        drop.carried = {spells_word(0.5f), spells_word(static_cast<float>(d))};
        // Drop 0 starts at 1 and drop 5 at 6, so no two countdowns are equal.
        drop.countdown = d + 1;
        water.drops.push_back(drop);
    }
    water.sound_position = delayed_quad(0, 0, 0);
    return water;
}

data::DelayedPoints small_delayed_points() {
    data::DelayedPoints points;
    // The countdowns fall along the list, so the point with the least left to wait is the last,
    // not the first.
    points.points = {{delayed_quad(100, 0, 0), 2, false}, {delayed_quad(200, 0, 0), 1, false},
                     {delayed_quad(300, 0, 0), 0, false}};
    points.near_position = delayed_quad(0, 0, 0);
    return points;
}

// The factory builds the record round the anchor's moved position, then the caller's state
// replaces the one it set. Nothing here compares the state with `variant` or `tier`, so the caller
// must pass ones that belong together.
data::DelayedOwner constructed_delayed_owner(std::uint8_t variant, data::DelayedState state,
                                             const data::DelayedAnchor& anchor, std::uint8_t tier) {
    data::DelayedOwner record = data::tier_delayed_owner(variant, tier, anchor, anchor.moved_position, false);
    record.state = std::move(state);
    return record;
}

}  // namespace ostwend::support
