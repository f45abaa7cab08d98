/*
 * Tests small helpers that share no state: byte packing, node and clip lookup by name, particle id
 * lookup, and a reader of random values handed over in pairs. A lookup that finds nothing returns
 * an empty optional or an error text, while a broken precondition ends the process with a message,
 * which the death tests match.
 */
#include "client/effects/common/effect_helpers.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "data/scene/scene_resource.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

// The third argument lands in bits 16 to 23 and the fourth in the top byte. 256 does not fit in a
// byte and ends the process, so it cannot spill into its neighbour.
TEST(EffectHelpers, ShakeArgumentPacksFourBytesLowFirst) {
    EXPECT_EQ(field_shake_argument(0x01, 0x22, 0x03, 0xFF), 0xFF032201u);
    EXPECT_EQ(field_shake_argument(0, 0, 0, 0), 0u);
    EXPECT_DEATH(field_shake_argument(1, 256, 0, 0), "native shake argument");
}

// The first three characters are skipped and the rest is compared, so CMP_sword finds DMY_sword
// through "_sword". Names shorter than three characters have no rest and match only each other;
// "DMY" has an empty rest, which is a different thing.
TEST(EffectHelpers, DummyNodesMatchPastTheirKindPrefix) {
    const std::vector<std::string> names{"DMY_sword", "CMP_sword", "DMY_swordA", "", "DM", "XY", "OBJ_sword", "DMY"};
    const struct {
        const char* name;
        std::vector<std::uint32_t> index;
        std::string_view wanted;
        std::optional<std::uint32_t> found;
    } cases[] = {
        {"another prefix, the same rest", {0}, "CMP_sword", 0},
        {"a trailing character differs", {2}, "CMP_sword", std::nullopt},
        {"the lowest index wins whatever the order", {6, 1, 0}, "XXX_sword", 0},
        {"a later lower index replaces the best", {6, 1}, "XXX_sword", 1},
        {"indexes past the names and empty names never qualify", {9, 3}, "", std::nullopt},
        {"short names match only short names", {4, 0}, "AB", 4},
        {"a short wanted name never matches a long one", {0, 7}, "A", std::nullopt},
        {"a bare prefix has an empty rest", {5, 7}, "CMP", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_dummy_node(c.index, names, c.wanted), c.found);
    }
}

// Each slot gets its own result, so a missing clip does not spoil the others. Names are compared
// exactly, down to a trailing space.
TEST(EffectHelpers, DrainClipsAreFoundByNameOrNamedMissing) {
    data::SceneResource scene;
    scene.clip_by_name = {{"ANM_drain0", 4}, {"ANM_drain2", 1}};
    const auto found = drain_animation_indexes(
        scene, {"ANM_drain0", "ANM_drain1", "ANM_drain2", "ANM_drain0", "", "ANM_drain2 "});
    EXPECT_EQ(found[0], 4u);
    EXPECT_EQ(found[1].error(), "missing Lathrim ANM_drain1");
    EXPECT_EQ(found[2], 1u);
    EXPECT_EQ(found[3], 4u);
    EXPECT_EQ(found[4].error(), "missing Lathrim ");
    EXPECT_EQ(found[5].error(), "missing Lathrim ANM_drain2 ");
}

TEST(EffectHelpers, ParticleIdsResolveToTheirDescriptors) {
    const auto defs = resolve_particle_ids({123, 124, 125});
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(defs[i], data::particle_resource_for(static_cast<std::uint16_t>(123 + i)));
        EXPECT_NE(defs[i], data::NO_PARTICLE_DEFINITION);
    }
    EXPECT_DEATH(resolve_particle_ids({123, 0, 125}), "unresolved Lathrim particle id");
}

TEST(EffectHelpers, TransportedValuesComePairByPairThenEnd) {
    using Pair = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    const std::vector<Pair> two{std::pair{1u, 2u}, std::pair{3u, 4u}};
    TransportedRandoms values{.pairs = two};
    for (const std::uint32_t expected : {1u, 2u, 3u, 4u}) EXPECT_EQ(next_transported_random(values), expected);
    EXPECT_EQ(next_transported_random(values), std::nullopt);
    EXPECT_EQ(next_transported_random(values), std::nullopt);

    TransportedRandoms none{};
    EXPECT_EQ(next_transported_random(none), std::nullopt);

    const std::vector<Pair> gap{std::pair{1u, 2u}, std::nullopt};
    TransportedRandoms broken{.pairs = gap};
    // Two calls use up the first pair. The absent second pair is noticed only when a value is
    // taken from it.
    next_transported_random(broken);
    next_transported_random(broken);
    EXPECT_DEATH(next_transported_random(broken), "absent Lathrim transported random pair");
}

}  // namespace
}  // namespace ostwend::client
