#include "data/effect/cinematic/delayed_wood.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include "support/cinematic_driver.hpp"
#include "support/delayed_spells.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

std::vector<std::uint8_t> wood_t_tags(const std::vector<DelayedWoodItem>& items, std::size_t from = 0) {
    std::vector<std::uint8_t> tags;
    for (std::size_t i = from; i < items.size(); ++i) tags.push_back(items[i].tag);
    return tags;
}

TEST(DelayedWood, ATierThreeSpellGrowsHoldsAtOneHundredTwentyAndFades) {
    DelayedWood wood = support::small_delayed_wood(3);
    support::ListedCinematicRandom random;
    const CinematicDraw draw{&random, 3, true};
    ReturnAddressStore store;
    std::vector<DelayedWoodItem> items;
    const auto step = [&](bool moved, bool near) {
        items.clear();
        step_delayed_wood(wood, delayed_quad(500, 0, 0), moved, near, RingReference{}, draw, store, items);
    };
    // Step 1: the eight models at half the core's scale of before, the core grown to its limit.
    step(false, true);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0], (DelayedWoodItem{WOOD_TAG_CLIP, 0, 0x3F800000u, 0, delayed_quad(100, 0, 0), delayed_quad(0, 0, 0),
                                         delayed_quad(0.5f, 0.5f, 0.5f, 0.5f)}));
    EXPECT_EQ(items[8], (DelayedWoodItem{WOOD_TAG_MODEL, 0, 0x3F800000u, 0, delayed_quad(100, 0, 0),
                                         delayed_quad(0, 0, 0), delayed_quad(2, 2, 2)}));
    EXPECT_EQ(wood_t_tags(items, 8), (std::vector<std::uint8_t>{9, 8}));
    // Step 2: grown; the stage, then the first started step with its beat at counter 0 (near: shake and rumble).
    step(false, true);
    EXPECT_EQ(wood_t_tags(items, 8), (std::vector<std::uint8_t>{9, 8, 6, 9, 8, 1, 4, 5}));
    EXPECT_EQ(wood.started, 1u);
    EXPECT_EQ(wood.core.fading, 1);
    std::vector<std::uint32_t> held_at;
    std::uint32_t finished_at = 0;
    for (int s = 0; s < 200 && !wood.finished; ++s) {
        const std::uint32_t counter = wood.counter;
        step(true, false);
        for (const DelayedWoodItem& item : items)
            if (item.tag == WOOD_TAG_STAGE) {
                EXPECT_EQ(item.stage, 1);
                held_at.push_back(counter);
            }
        // The held step (120 is no beat) reports the stage and the moved position.
        if (counter == 120) {
            EXPECT_EQ(wood_t_tags(items, 8), (std::vector<std::uint8_t>{9, 8, 6, 0}));
        } else {
            EXPECT_EQ(items.back().tag, counter % 16 == 0 ? WOOD_TAG_CENTRE : WOOD_TAG_CLIP) << counter;
        }
        if (counter < 120) {
            EXPECT_EQ(wood.core.fade, NATIVE_ONE);
        }
        finished_at = counter;
    }
    EXPECT_EQ(held_at, (std::vector<std::uint32_t>{120}));
    EXPECT_EQ(wood.held, 1);
    EXPECT_TRUE(wood.finished);
    EXPECT_EQ(wood.core.fade, NATIVE_ZERO);
    EXPECT_GE(finished_at, 135u);
    EXPECT_LE(finished_at, 136u);
    EXPECT_TRUE(random.draws.empty());
}

TEST(DelayedWood, TierFourPetalsFlyThirtyFourStepsAndDrawOnlyWhenTheyLand) {
    DelayedWood wood = support::small_delayed_wood(4);
    support::ListedCinematicRandom random;
    random.values = {{0, 0x40000000u}};
    const CinematicDraw draw{&random, 3, true};
    ReturnAddressStore store;
    std::vector<DelayedWoodItem> items;
    std::vector<int> draw_steps;
    int finished_step = 0;
    for (int s = 1; s <= 120 && !wood.finished; ++s) {
        items.clear();
        const std::size_t before = random.draws.size();
        const std::array<std::uint32_t, 2> phases{wood.petals[0].phase, wood.petals[1].phase};
        const NativeVec4 old = wood.petals[0].position;
        step_delayed_wood(wood, delayed_quad(500, 0, 0), true, false, RingReference{}, draw, store, items);
        if (random.draws.size() != before) {
            draw_steps.push_back(s);
            EXPECT_EQ(random.draws.size() - before, 2u);
        }
        if (s == 4) {
            // Petal 0's first flight step (petal 1 still grows) leaves its previous place in the store.
            EXPECT_EQ(phases[0], PETAL_FLYING);
            EXPECT_EQ(store.state, 0);
            EXPECT_EQ(NativeFloat{store.payload[0]}, old[0]);
        }
        if (s == 37) {
            // Petal 0 lands: its model, the scorch with the two drawn angles, the mark, the moved position; then
            // petal 1's model.
            const std::size_t petal_items = items.size() - 5;
            EXPECT_EQ(wood_t_tags(items, petal_items), (std::vector<std::uint8_t>{9, 2, 3, 0, 9}));
            EXPECT_EQ(items[petal_items + 1],
                      (DelayedWoodItem{WOOD_TAG_SCORCH, 0, 196, 0, wood.petals[0].position,
                                       {NATIVE_ZERO, NativeFloat{0x3FC90FDBu}, NATIVE_ZERO, NATIVE_ONE}, {}}));
            EXPECT_EQ(items[petal_items + 2].word, 32u);
            EXPECT_EQ(wood.petals[0].phase, PETAL_FADING);
            EXPECT_EQ(wood.petals[0].scale.fading, 1);
        }
        if (s == 38) {
            EXPECT_EQ(wood_t_tags(items, items.size() - 4), (std::vector<std::uint8_t>{9, 9, 2, 3}));
        }
        finished_step = s;
    }
    EXPECT_EQ(draw_steps, (std::vector<int>{37, 38}));
    EXPECT_TRUE(wood.finished);
    EXPECT_EQ(wood.petals[1].phase, PETAL_GONE);
    // Both petals fade out over the sixteen steps after landing and then their fade.
    EXPECT_GT(finished_step, 38 + 16);

    // Without petals a tier-4 spell ends in the step that starts it.
    DelayedWood bare = support::small_delayed_wood(4);
    bare.petals.clear();
    for (int s = 0; s < 2; ++s) {
        items.clear();
        step_delayed_wood(bare, delayed_quad(500, 0, 0), false, false, RingReference{}, draw, store, items);
    }
    EXPECT_TRUE(bare.finished);
}

TEST(DelayedWood, InRingCoordinatesTheStoreHoldsTheRelativePlaceAndTheMovedOwnerBecomesTheCentre) {
    DelayedWood wood = support::small_delayed_wood(4);
    wood.started = 1;
    wood.petals.resize(1);
    wood.petals[0].phase = PETAL_FLYING;
    wood.petals[0].position = delayed_quad(1100, 50, 0);
    const RingReference ring{0, delayed_quad(1000, 0, 0)};
    support::ListedCinematicRandom random;
    const CinematicDraw draw{&random, 3, true};
    ReturnAddressStore store;
    std::vector<DelayedWoodItem> items;
    step_delayed_wood(wood, delayed_quad(700, 0, 0), true, false, ring, draw, store, items);
    EXPECT_EQ(store.state, 0);
    EXPECT_EQ(NativeFloat{store.payload[0]}, support::delayed_quad(100, 0, 0)[0]);
    EXPECT_EQ(NativeFloat{store.payload[1]}, support::delayed_quad(0, 50, 0)[1]);
    // The curve's controls (100, 0, 0) are field points: relative −900, back on the field at 100.
    EXPECT_EQ(wood.petals[0].position[0], support::delayed_quad(100, 0, 0)[0]);
    EXPECT_EQ(wood.centre, delayed_quad(700, 0, 0));
}

}  // namespace
}  // namespace ostwend::data
