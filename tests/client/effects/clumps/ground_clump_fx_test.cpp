/*
 * Follows ground clumps from loading through stepping to drawing. load_ground_clump_assets
 * resolves three model sets with their palettes, or returns the text of a fault. step_ground_clump
 * ages a GroundSpraySlot by one and hands out a GroundClumpDraw until the ages run out, and
 * draw_ground_clump turns such an entry into one request per node. An entry names its set and
 * variant by number only, so the order in which the loader stores them has to match the numbers
 * the step picks.
 */
#include "client/effects/clumps/ground_clump_fx.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/spells/spell_recording_sink.hpp"
#include "data/native/host_single.hpp"
#include "data/effect/pieces/spray_params.hpp"
#include "data/native/host_trig.hpp"
#include "support/effect_state_scenes.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using data::native_word;

NativeVec4 ground_quad(float x, float y, float z) { return {native_word(x), native_word(y), native_word(z), data::NATIVE_ONE}; }

// The effect scene's three ground clump models (CMP_x042 with two nodes) and their palettes, less `left_out`.
std::shared_ptr<const data::SceneResource> ground_scene(const std::string& left_out = "", const std::string& bare = "",
                                                        const std::string& no_record = "") {
    support::SceneSpec spec{.member = "particle"};
    // A family adds five names, the base and then its variants 1, 2, 3 and 6, so the second
    // family's base falls on index 5. The order of the bases here therefore decides the palette
    // numbers the load test expects. Leaving out a name shifts the later ones.
    for (const char* base : {"CLT_x033", "CLT_x030", "CLT_x041"})
        for (const std::string& name : support::palette_family(base, {1, 2, 3, 6}))
            if (name != left_out) spec.names.push_back(name);
    // `left_out` is compared with palettes and models alike, so one argument can remove either
    // kind. `bare` and `no_record` keep the model's name in the scene and spoil only what belongs
    // to it.
    for (const char* model : {"CMP_x033", "CMP_x042", "CMP_x041"})
        if (model != left_out)
            spec.clumps.push_back({.name = model,
                                   .nodes = std::string{model} == "CMP_x042" ? 2u : 1u,
                                   .bare = model == bare,
                                   .record = model != no_record});
    return support::spec_scene(spec);
}

TEST(GroundClumpAssets, LoadThreeSetsWithFourVariantsEach) {
    const auto assets = load_ground_clump_assets(ground_scene());
    ASSERT_TRUE(assets.has_value()) << assets.error();
    // Names run base, c1, c2, c3, c6 in the scene: the variants are the four after each base.
    for (std::size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const ClumpModelSet& set = assets->sets[s];
        EXPECT_EQ(set.variants, (std::vector<std::uint32_t>{set.base + 1, set.base + 2, set.base + 3, set.base + 4}));
    }
    EXPECT_EQ(assets->sets[1].base, 5u);  // CMP_x042 takes the CLT_x030 palettes
    EXPECT_EQ(assets->sets[1].nodes.size(), 2u);
}

TEST(GroundClumpAssets, TheFirstFaultNamesItself) {
    // The cases spoil one thing each in an otherwise complete scene. An absent model or palette is
    // named in the message, while a missing record or an unresolved node gives a fixed text. A
    // family whose variants are all present still fails without its base.
    const struct {
        const char* name;
        std::shared_ptr<const data::SceneResource> scene;
        std::string message;
    } cases[] = {
        {"a model", ground_scene("CMP_x042"), "missing Lathrim ground-spell asset CMP_x042"},
        {"a clump record", ground_scene("", "", "CMP_x033"), "Lathrim ground clump has no nodes"},
        {"a node without a model", ground_scene("", "CMP_x041"), "Lathrim ground clump has unresolved model nodes"},
        {"a variant", ground_scene("CLT_x030c6"), "missing Lathrim ground-spell asset CLT_x030c6"},
        {"a base palette after its variants", ground_scene("CLT_x041"), "missing Lathrim ground-spell asset CLT_x041"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto assets = load_ground_clump_assets(c.scene);
        ASSERT_FALSE(assets.has_value());
        EXPECT_EQ(assets.error(), c.message);
    }
}

// Position and origin start equal and `second` is the offset. The entries go on reporting the
// starting position, while the slot's origin is moved to the place the clump has reached.
GroundSpraySlot ground_piece(std::uint64_t type, std::uint32_t element, std::uint8_t tier = 2) {
    return {.position = ground_quad(100, 200, 10), .second = ground_quad(5, -5, 2), .origin = ground_quad(100, 200, 10),
            .piece = type, .value = element, .tier = tier};
}

TEST(GroundClumps, StepBySetAndElementForAges0To61) {
    // Types 1 and 2 share set 1, and types 3 and 6 share set 2. Elements are single bits, but the
    // variants do not follow bit order: 8, 16, 64, 32 and 4 give variants 0, 1, 2, 3 and 4.
    const struct {
        const char* name;
        std::uint64_t type;
        std::uint32_t element;
        std::uint64_t set, variant;
    } cases[] = {
        {"type 0, element 8: set 0, base palette", 0, 8, 0, 0}, {"type 1, element 16", 1, 16, 1, 1},
        {"type 2 uses set 1", 2, 64, 1, 2},                      {"type 3, element 32", 3, 32, 2, 3},
        {"type 6, element 4: c6", 6, 4, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GroundSpraySlot slot = ground_piece(c.type, c.element);
        std::vector<GroundClumpDraw> entries;
        while (const auto entry = step_ground_clump(slot)) entries.push_back(*entry);
        // The loop ends when the step returns no entry, which leaves the counter at 62, one past
        // the last drawn age.
        ASSERT_EQ(entries.size(), 62u);  // ages 0 to 61
        EXPECT_EQ(slot.counter, 62u);
        for (const GroundClumpDraw& e : entries) {
            EXPECT_EQ(e.set, c.set);
            EXPECT_EQ(e.variant, c.variant);
            EXPECT_EQ(e.position, ground_quad(100, 200, 10));
            EXPECT_EQ(e.offset, ground_quad(5, -5, 2));
        }
        // Each step's shape comes from the attribute table, turned on from the previous angle.
        const auto frame = data::ground_clump_frame(static_cast<std::uint8_t>(c.type), 1, 61, entries[60].angle).value();
        EXPECT_EQ(entries[61].angle, frame.angle);
        EXPECT_EQ(entries[61].alpha, frame.fade);
        EXPECT_EQ(entries[61].lift, frame.rise);
        // The origin is position plus offset, with the rise added to z: 100 + 5, 200 - 5 and 10 +
        // 2 + rise. Its w stays one and is not summed.
        EXPECT_EQ(slot.origin, (NativeVec4{native_word(105), native_word(195),
                                           data::native_plus(native_word(12), frame.rise), data::NATIVE_ONE}));
    }
    // 12 is 4 and 8 together: it lies between the limits but is not a single element bit, so it
    // has no variant.
    GroundSpraySlot odd = ground_piece(0, 12);
    EXPECT_DEATH(step_ground_clump(odd), "ground clump element outside the bits 4..64");
}

TEST(GroundClumps, DrawTurnedByTheHostTrigWithTheVariantsPalette) {
    const GroundClumpAssets assets = load_ground_clump_assets(ground_scene()).value();
    const GroundClumpDraw entry{.position = ground_quad(100, 200, 10), .offset = ground_quad(5, -5, 2), .set = 1,
                                .variant = 4, .lift = native_word(3), .scale = {native_word(2), native_word(3), native_word(4)},
                                .angle = native_word(0.7f), .alpha = native_word(0.5f)};
    RecordingSpellDraws sink;
    // The point passed in lies 100 above the clump, near enough for the entry's alpha of 0.5 to
    // come through whole.
    draw_ground_clump(assets, entry, sink, {native_word(105), native_word(195), native_word(115)}, {});
    ASSERT_EQ(sink.requests.size(), 2u);
    const float s = data::host_sinf(0.7f), c = data::host_cosf(0.7f);
    // The scale is applied before the turn about z, so the first row is 2 * (c, s) and the second
    // 3 * (-s, c). The translation is position plus offset, with the lift in z: 10 + 2 + 3 = 15.
    // The comparison is exact, so the expected values must come from the same host trig functions
    // as the draw.
    const draw::Matrix4 expected{2 * c, 2 * s, 0, 0, -3 * s, 3 * c, 0, 0, 0, 0, 4, 0, 105, 195, 15, 1};
    EXPECT_EQ(sink.requests[0].world, expected);
    EXPECT_FLOAT_EQ(sink.requests[0].alpha, 0.5f);
    const ClumpModelSet& set = assets.sets[1];
    // Variant 4 counts from 1, so it is variants[3]; variant 0 below sends no override.
    EXPECT_EQ(sink.requests[0].overrides, (std::vector<draw::WordPair>{{set.base, set.variants[3]}}));  // c6

    GroundClumpDraw plain = entry;
    plain.variant = 0;
    RecordingSpellDraws base;
    draw_ground_clump(assets, plain, base, {native_word(105), native_word(195), native_word(115)}, {});
    ASSERT_EQ(base.requests.size(), 2u);
    EXPECT_TRUE(base.requests[0].overrides.empty());

    RecordingSpellDraws far;
    // Moving the point to x = 9000 puts it 8895 away, and the distance fade then drops both nodes.
    draw_ground_clump(assets, entry, far, {native_word(9000), native_word(195), native_word(15)}, {});
    EXPECT_TRUE(far.requests.empty());
}

}  // namespace
}  // namespace ostwend::client
