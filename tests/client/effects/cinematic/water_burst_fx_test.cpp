/*
 * Checks two effect helpers: spawn_water_burst, which puts four shards into free slots, and
 * distance_falloff, which turns a distance into a factor and updates a state byte. The shard tests
 * run a copy of the random stream alongside the call, so they pin the order and number of draws as
 * well as the result. The falloff tests use distances whose factors come out exactly and compare
 * them without a tolerance.
 */
#include "client/effects/cinematic/water_burst_fx.hpp"

#include "client/effects/cinematic/cinematic_helpers.hpp"
#include "data/effect/pieces/shards.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::client {
namespace {

NativeVec4 water_t_quad(float x, float y, float z) {
    return {NativeFloat{std::bit_cast<std::uint32_t>(x)}, NativeFloat{std::bit_cast<std::uint32_t>(y)},
            NativeFloat{std::bit_cast<std::uint32_t>(z)}, data::NATIVE_ONE};
}

data::command::Burst2 water_t_request(std::uint8_t burst) {
    data::command::Burst2 request;
    request.burst = burst;
    request.position = water_t_quad(10, 20, 30);
    request.second = {0, 0x3F000000u, 0};
    request.value = 0xABCD;
    return request;
}

TEST(WaterBurst, FourShardsOfOneModelIntoFreeSlotsWithTheirSerials) {
    for (const std::uint8_t burst : {1, 0}) {
        // Cast to int because a std::uint8_t would be traced as a character.
        SCOPED_TRACE(static_cast<int>(burst));
        FieldEffectState effects;
        effects.serial_counter = 0xFFFFFFFEu;  // the serials wrap
        data::LcgStream random{12345};
        // Copied before the call, then stepped by hand in the order the burst has to draw: the
        // model first, then one value a shard.
        data::LcgStream expected = random;
        const std::uint32_t pick = data::lcg_next(expected);
        // Bits 3 and 4 of the first draw pick one of four neighbouring models, 114 to 117 or 155
        // to 158. The pick is made once, so the four shards share it.
        const auto model = static_cast<std::uint16_t>((burst != 0 ? 114 : 155) + ((pick >> 3) & 3));
        const WaterBurstPlaced placed = spawn_water_burst(water_t_request(burst), random, effects);
        // The second field is the serial after the last one used: 0xFFFFFFFE + 4 wraps round to 2.
        EXPECT_EQ(placed, (WaterBurstPlaced{true, 2}));
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const auto* slot = std::get_if<ImpactShardSlot>(&effects.slots[i]);
            ASSERT_NE(slot, nullptr);
            const auto u = static_cast<std::int32_t>(data::lcg_next(expected));
            // Unsigned addition wraps, so the serials are 0xFFFFFFFE, 0xFFFFFFFF, 0 and 1.
            const std::uint32_t serial = 0xFFFFFFFEu + static_cast<std::uint32_t>(i);
            EXPECT_EQ(slot->shard, data::impact_shard_transform({NativeFloat{0x3F000000u}, model, 0, 0},
                                                                water_t_quad(10, 20, 30),
                                                                {data::NATIVE_ZERO, NativeFloat{0x3F000000u},
                                                                 data::NATIVE_ZERO},
                                                                NativeFloat{0x42340000u}, u, serial));
            EXPECT_EQ(slot->value, 0xABCDu);
            EXPECT_EQ(effects.activity[i], (SlotActivity{1, serial}));
        }
        EXPECT_EQ(random, expected);  // five draws
    }
}

TEST(WaterBurst, ShardsWithoutAFreeSlotAreSkippedAndTheBurstReportsTheLast) {
    const struct {
        const char* name;
        std::size_t free;
        bool placed;
    } cases[] = {{"none free", 0, false}, {"two free", 2, false}, {"four free", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldEffectState effects;
        // Occupies the slots from c.free on, which leaves just the first c.free of them empty.
        for (std::size_t i = c.free; i < effects.slots.size(); ++i) effects.slots[i] = PlainGroundSlot{};
        data::LcgStream random{7};
        data::LcgStream expected = random;
        for (int i = 0; i < 5; ++i) data::lcg_next(expected);
        const WaterBurstPlaced placed = spawn_water_burst(water_t_request(1), random, effects);
        // With two free, the first two shards are placed, but the flag is false because the fourth
        // finds no slot. The count shows that a skipped shard uses up no serial.
        EXPECT_EQ(placed, (WaterBurstPlaced{c.placed, static_cast<std::uint32_t>(c.free)}));
        EXPECT_EQ(random, expected);  // every shard draws its value, placed or not
    }
}

TEST(WaterBurst, AFlashNeverAllocatesShards) {
    FieldEffectState effects;
    data::LcgStream random{1};
    data::command::Burst2 flash = water_t_request(1);
    flash.flash = 1;
    // EXPECT_DEATH runs the call in a child process and matches the text against what it prints on
    // dying.
    EXPECT_DEATH(spawn_water_burst(flash, random, effects), "a flash does not allocate impact particles");
}

float water_t_host(NativeFloat v) { return std::bit_cast<float>(v.bits); }

NativeFloat water_t_f(float x) { return NativeFloat{std::bit_cast<std::uint32_t>(x)}; }

// With the state at 0 the factor rises from 0.8 R to 1.25 R and is 0 outside. For R = 400 that is
// 320 to 500, so 410 gives 90 / 180 = 0.5. R is at least 180: a radius of 100 gives 144 to 225,
// and 184.5 lies halfway.
TEST(DistanceFalloff, RisesPastFourFifthsOfTheRadiusAndFallsOffBeyondTheInnerRadius) {
    const struct {
        const char* name;
        // The first two are the ends between which R is blended; inner and width shape the factor
        // when the state is set. There 200 gives 1 - (200 - 100) / 200 = 0.5, and an inner radius
        // of 0 gives 1 at 250 although that is beyond the width.
        float low, high, inner, width;
        // Counts in 8192ths: 4096 between 200 and 600 makes R = 400, and 8192 makes it 600.
        std::int16_t blend;
        float x;
        std::uint8_t state;
        float factor;
        // A set state is cleared by the call. A clear one becomes 1 within 1.25 R, even where the
        // factor is still 0, and stays 0 beyond.
        std::uint8_t state_after;
    } cases[] = {
        {"inside 0.8 R", 400, 400, 100, 200, 0, 300, 0, 0.0f, 1},
        {"between 0.8 R and 1.25 R", 400, 400, 100, 200, 0, 410, 0, 0.5f, 1},
        {"flag set: beyond the width", 400, 400, 100, 200, 0, 410, 1, 0.0f, 0},
        {"flag set: inside the inner radius", 400, 400, 100, 200, 0, 50, 1, 1.0f, 0},
        {"flag set: half the width", 400, 400, 100, 200, 0, 200, 1, 0.5f, 0},
        {"no inner radius", 400, 400, 0, 200, 0, 250, 1, 1.0f, 0},
        {"beyond 1.25 R", 400, 400, 100, 200, 0, 600, 0, 0.0f, 0},
        {"a radius raised to 180", 100, 100, 100, 200, 0, 184.5f, 0, 0.5f, 1},
        {"half blend", 200, 600, 100, 200, 4096, 410, 0, 0.5f, 1},
        {"full blend", 200, 600, 100, 200, 8192, 615, 0, 0.5f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FalloffEmitter emitter{water_t_quad(0, 0, 0), water_t_f(c.low), water_t_f(c.high), water_t_f(c.inner),
                                     water_t_f(c.width), c.blend};
        std::uint8_t state = c.state;
        EXPECT_EQ(water_t_host(distance_falloff(emitter, water_t_quad(c.x, 0, 0), state, std::nullopt)), c.factor);
        EXPECT_EQ(state, c.state_after);
    }
}

TEST(DistanceFalloff, MeasuresAcrossTheRingSeamRoundTheReference) {
    const FalloffEmitter emitter{water_t_quad(47900, 0, 0), water_t_f(400), water_t_f(400), water_t_f(100),
                                 water_t_f(400), 0};
    std::uint8_t state = 1;
    // 300 apart across the seam: half the width past the inner radius.
    EXPECT_EQ(water_t_host(distance_falloff(emitter, water_t_quad(200, 0, 0), state, water_t_quad(0, 0, 0))), 0.5f);
    // Set again because the call before cleared it. Without a reference the distance is the plain
    // 47700, far beyond the width.
    state = 1;
    EXPECT_EQ(water_t_host(distance_falloff(emitter, water_t_quad(200, 0, 0), state, std::nullopt)), 0.0f);
}

}  // namespace
}  // namespace ostwend::client
