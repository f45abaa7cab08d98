/*
 * Checks the tables that turn an effect kind, an element mask, a support id or a track id into a
 * list of particles, each with a height factor, a height offset and a resource. Lists are
 * flattened to SpecRow so that expected tables can be written as plain numbers and compared whole,
 * with order and duplicates included. Sampled rows come first, then a sweep over wide input ranges
 * confirms that the ids named can be looked up, and death tests cover inputs that callers must not
 * pass.
 */
#include "data/effect/particles/spawn_lists.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;

/// (factor, offset, id, resource) of each list entry.
struct SpecRow {
    float factor, offset;
    std::uint16_t id, resource;
    friend bool operator==(const SpecRow&, const SpecRow&) = default;
};

// GoogleTest picks this operator up for failure messages, which then show readable rows instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const SpecRow& r) {
    return out << '(' << r.factor << ", " << r.offset << ", " << r.id << " -> " << r.resource << ')';
}

// Id and resource are read through the entry's own definition, so a resource replaced for one list
// shows up here in place of the id's usual one.
std::vector<SpecRow> rows(const std::vector<ParticleSpec>& specs) {
    std::vector<SpecRow> out;
    for (const ParticleSpec& s : specs)
        out.push_back({std::bit_cast<float>(s.height_factor.bits), std::bit_cast<float>(s.height_offset.bits),
                       s.definition.particle(), s.definition.resource()});
    return out;
}

TEST(SpawnLists, GroundEffectKinds) {
    // The resource belongs to the list and not to the id alone: 198 appears with 235, 158, 143,
    // 145, 147 and 144. Kinds 2 and 22 share resource 16 but repeat different ids, 201 and 202. A
    // kind without a list gives an empty vector, not an error.
    const struct {
        std::uint8_t kind;
        std::vector<SpecRow> rows;
    } cases[] = {
        {0, {{1, 0, 197, 142}, {0.5f, 0, 198, 235}}},
        {1, {{0.5f, 0, 198, 158}, {0.5f, 0, 198, 143}}},
        {2, {{1, 0, 200, 16}, {1, 0, 201, 16}, {1, 0, 201, 16}, {1, 0, 201, 16}, {0.5f, 0, 198, 145}}},
        {4, {{1, 0, 200, 18}, {1, 0, 201, 18}, {1, 0, 201, 18}, {1, 0, 201, 18}, {0.5f, 0, 198, 145}}},
        {6, {{1, 0, 200, 36}, {1, 0, 201, 36}, {1, 0, 201, 36}, {1, 0, 201, 36}, {0.5f, 0, 198, 147}}},
        {22, {{1, 0, 200, 16}, {1, 0, 202, 16}, {1, 0, 202, 16}, {1, 0, 202, 16}, {0.5f, 0, 198, 145}}},
        {3, {{1, 0, 197, 17}, {0.5f, 0, 198, 144}}},
        {5, {{1, 0, 199, 19}, {0.5f, 0, 198, 145}}},
        {7, {{1, 20, 23, 21}, {1, 20, 24, 22}}},
        {11, {{1, 20, 27, 23}, {1, 20, 25, 26}}},
        {25, {{1, 20, 23, 21}, {1, 20, 30, 27}}},
        {28, {{1, 20, 27, 23}, {1, 20, 30, 27}}},
        {13, {{0.5f, 0, 31, 107}, {0.5f, 0, 204, 202}}},
        {14, {{0.5f, 0, 31, 0}, {0.5f, 0, 204, 198}}},
        {34, {{0.5f, 0, 37, 105}, {0.5f, 0, 203, 201}}},
        {20, {{1, 0, 205, 119}, {1, 20, 15, 125}, {1, 20, 16, 125}, {1, 20, 17, 125}, {1, 20, 18, 125}}},
        {21, {{1, 0, 205, 118}, {1, 20, 19, 126}, {1, 20, 20, 126}, {1, 20, 21, 126}, {1, 20, 22, 126}}},
        {19, {}},
        {35, {}},
        {255, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.kind});
        const std::vector<ParticleSpec> specs = particle_resources_for_type(c.kind);
        EXPECT_EQ(rows(specs), c.rows);
        // Replaced resources keep the id's own flags; only kinds 20 and 21 set the sheet flag on their first.
        for (std::size_t i = 0; i < specs.size(); ++i)
            EXPECT_EQ(specs[i].definition.sheet(), (c.kind == 20 || c.kind == 21) && i == 0) << i;
    }
}

TEST(SpawnLists, ElementPairsSupportEffectsAndIdPairs) {
    EXPECT_EQ(rows(particle_pair_for_bit(128, 0)), (std::vector<SpecRow>{{0, 20, 134, 194}, {0, 0, 141, 122}}));
    // A second argument of 1 keeps the first entry, at height 20, and drops the one at height 0.
    EXPECT_EQ(rows(particle_pair_for_bit(128, 1)), (std::vector<SpecRow>{{0, 20, 134, 194}}));
    EXPECT_EQ(rows(particle_pair_for_bit(4, 0)), (std::vector<SpecRow>{{0, 20, 136, 196}, {0, 0, 140, 121}}));
    // The mask is matched as a whole value: 4 alone has a pair, yet 12, which also contains that
    // bit, has none.
    for (const std::uint32_t mask : {0u, 1u, 2u, 12u, 256u, 0x80000000u}) EXPECT_TRUE(particle_pair_for_bit(mask, 0).empty()) << mask;

    // An empty list and nullopt are different answers: support 150 has a row at frame 0, an empty
    // list at 3 and nullopt at 4, and 155 follows the same pattern 20 frames later. For 178 to 180
    // the height is half the value on the later frames, so 10 gives 5, and the value plus 100 at
    // frame −1, so 20 gives 120.
    const struct {
        std::uint16_t support;
        std::int16_t frame;
        float value;
        std::optional<std::vector<SpecRow>> rows;
    } cases[] = {
        {150, 3, 1, std::vector<SpecRow>{}},
        {150, 0, 1, std::vector<SpecRow>{{0, 0, 211, 198}}},
        {150, 4, 1, std::nullopt},
        {155, 20, 1, std::vector<SpecRow>{{0, 0, 211, 198}}},
        {155, 21, 1, std::vector<SpecRow>{}},
        {155, 24, 1, std::nullopt},
        {150, -1, 1, std::vector<SpecRow>{}},
        {178, 12, 10, std::vector<SpecRow>{{0, 5, 99, 119}, {0, 5, 101, 104}}},
        {179, 30, 2.5f, std::vector<SpecRow>{{0, 1.25f, 106, 101}}},
        {180, 55, 2, std::vector<SpecRow>{{0, 1, 96, 200}}},
        {178, -1, 0, std::vector<SpecRow>{{0, 100, 107, 141}}},
        {180, -1, 20, std::vector<SpecRow>{{0, 120, 61, 29}}},
        {178, 13, 0, std::vector<SpecRow>{}},
        {178, 121, 0, std::nullopt},
        {177, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.support);
        SCOPED_TRACE(c.frame);
        const auto specs = support_effect_particles(c.support, c.frame, f(c.value));
        // This must be the fatal form: it leaves the test before an expected optional without rows
        // could be dereferenced below.
        ASSERT_EQ(specs.has_value(), c.rows.has_value());
        if (specs) {
            EXPECT_EQ(rows(*specs), *c.rows);
        }
    }
    // Kind 0 uses neither the support id nor the value, since the offset stays 0 with a value of
    // 3. Kind 1 adds 100 to the value, so 5 gives 105.
    EXPECT_EQ(rows(support_effect_spawn({.kind = 0, .support = 999, .value = f(3)})), (std::vector<SpecRow>{{0, 0, 2, 0}}));
    EXPECT_EQ(rows(support_effect_spawn({.kind = 1, .support = 179, .value = f(5)})),
              (std::vector<SpecRow>{{0, 105, 108, 20}}));
    // The packed word is split low half first: 0x0002 is id 2, 0x00F3 is id 243, and both are
    // placed at height 900.
    EXPECT_EQ(rows(particle_id_pair(0x00F3'0002u)), (std::vector<SpecRow>{{0, 900, 2, 0}, {0, 900, 243, 86}}));
}

TEST(SpawnLists, TrackTableByIdFrameAndKind) {
    // Frames are matched by a signed remainder, so some negative frames hit too: for id −21, 30 −
    // 30 = 0 and −15 − 30 = −45 both leave 0 when divided by 45. For id −22, frames 60 and −30
    // likewise give the same rows. Id 5 yields nothing even for kind 13, which has rows under −22.
    const struct {
        std::uint8_t kind;
        std::int16_t id, frame;
        std::vector<SpecRow> rows;
    } cases[] = {
        {13, -22, 60, {{0, 0, 220, 107}, {0, 0, 221, 114}, {0, 50, 219, 202}}},
        {13, -22, -30, {{0, 0, 220, 107}, {0, 0, 221, 114}, {0, 50, 219, 202}}},
        {13, -22, 61, {}},
        {0, -21, 30, {{0, 0, 212, 105}, {0, 50, 213, 201}}},
        {0, -21, -15, {{0, 0, 212, 105}, {0, 50, 213, 201}}},
        {2, -21, 50, {{0, 0, 214, 123}}},
        {2, -21, 5, {}},  // (5 − 30) rem 45 is −25, not 20
        {20, -20, 4, {{0, 0, 214, 119}}},
        {21, -20, 10, {{0, 0, 215, 5}}},
        {18, -1, 0, {{0, 0, 217, 105}, {0, 0, 218, 113}, {0, 0, 219, 113}}},
        {29, -1, 0, {{0, 0, 212, 107}, {0, 50, 213, 202}}},
        {19, -1, 0, {}},
        {35, -22, 0, {}},
        {13, 5, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.kind});
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(rows(online_particle_track_table(c.kind, c.id, c.frame)), c.rows);
    }
}

TEST(SpawnLists, EveryIdAListNamesHasADefinition) {
    // A list naming an id without a definition stops the program, so walking every input proves the tables.
    std::size_t specs = 0;
    // Looks at each id in two ways, through the entry's definition and by its particle number, and
    // counts the entries for the final check.
    const auto check = [&](const std::vector<ParticleSpec>& list) {
        for (const ParticleSpec& s : list) {
            EXPECT_FALSE(s.definition.none());
            EXPECT_FALSE(particle_resource_for(s.definition.particle()).none()) << s.definition.particle();
            ++specs;
        }
    };
    // The counter is an int because a std::uint8_t could never reach 256, and the loop would not
    // end.
    for (int kind = 0; kind < 256; ++kind) {
        check(particle_resources_for_type(static_cast<std::uint8_t>(kind)));
        for (const std::int16_t id : {-22, -21, -20, -1})
            for (std::int16_t frame = -60; frame <= 120; ++frame)
                check(online_particle_track_table(static_cast<std::uint8_t>(kind), id, frame));
    }
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        check(particle_pair_for_bit(1u << bit, 0));
        check(particle_pair_for_bit(1u << bit, 1));
    }
    // The range reaches beyond the supports sampled above on both sides, and a nullopt answer is
    // skipped because it holds no list to walk.
    for (std::uint16_t a = 140; a < 190; ++a)
        for (std::int16_t frame = -1; frame <= 125; ++frame)
            if (const auto list = support_effect_particles(a, frame, f(1))) check(*list);
    // An empty list passes check without a single expectation, so this count shows that the sweep
    // really met entries.
    EXPECT_GT(specs, 1000u);
}

TEST(SpawnListsDeathTest, CallersInvariants) {
    // EXPECT_DEATH runs the call in a child process and matches the text against its error output.
    // Kind 1 accepts support 179 in the test above, but 150 stops the program.
    EXPECT_DEATH(support_effect_spawn({.kind = 1, .support = 150, .value = f(0)}), "internal error: entered unreachable code");
    // Id 2 is defined, as the pair test above shows, so the id that stops this call is 3, from the
    // high half.
    EXPECT_DEATH(particle_id_pair(0x0003'0002u), "without a definition");
    EXPECT_DEATH(element_column_resource(5, 0), "element column");
    // The first id is valid and the second is not, so a good entry at the front does not keep the
    // call from stopping.
    const std::uint16_t ids[] = {2, 4};
    EXPECT_DEATH(specs_at_height_20(ids), "without a definition");
}

}  // namespace
}  // namespace ostwend::data
