/*
 * Checks the lookups that turn a table id, a record number, an element bit or a resource number
 * into a ParticleDefinition, and then what is derived from a definition: sheet, clump and
 * animation names and the spawn parameters. Expected values are mostly built with
 * make_particle_definition and compared whole, so a wrong flag fails as surely as a wrong
 * resource. Other tests walk whole id ranges to hold the definition table and the emitter records
 * in step. The tests share no state and can run in any order.
 */
#include "data/effect/particles/particle_definitions.hpp"

#include "data/effect/particles/emitter_tables.hpp"
#include "data/effect/particles/spawn_lists.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ostwend::data {
namespace {

using support::f;

// Id 2 is defined with resource 0, so a zero resource does not mean a missing row; none() has to
// be asked. Ids 157 and 171 both give resource 107 and differ in the variant flag alone.
TEST(ParticleDefinitions, TableIdsResolveToTheirRows) {
    const struct {
        std::uint16_t id;
        bool defined;
        std::uint16_t resource;
        bool variant, sheet;
    } cases[] = {
        {0, false, 0, false, false},     {244, false, 0, false, false},  {3, false, 0, false, false},
        {192, false, 0, false, false},   {2, true, 0, false, false},     {243, true, 86, false, false},
        {157, true, 107, false, false},  {171, true, 107, true, false},  {164, true, 121, false, true},
        {178, true, 121, true, true},    {184, true, 123, true, true},   {131, true, 191, false, false},
        {134, true, 194, false, false},  {138, true, 119, false, true},  {141, true, 122, false, true},
        {150, true, 107, false, false},  {156, true, 106, false, false}, {15, true, 125, false, false},
        {22, true, 126, false, false},   {86, true, 151, false, true},   {198, true, 235, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ParticleDefinition d = particle_resource_for(c.id);
        // A mismatch ends the test here, before a row is compared that one side says does not
        // exist.
        ASSERT_EQ(!d.none(), c.defined);
        if (!c.defined) continue;
        EXPECT_EQ(d, make_particle_definition(c.id, c.resource, c.variant, c.sheet));
    }
}

TEST(ParticleDefinitions, OnlyTheListedIdsLackADefinition) {
    // The ids the game's table leaves out; every other id up to 243 has a row.
    const std::pair<int, int> without[] = {{0, 0},     {3, 14},    {32, 36},   {38, 60},   {62, 64},   {67, 84},
                                           {90, 90},   {92, 92},   {109, 109}, {111, 112}, {115, 117}, {126, 129},
                                           {135, 135}, {142, 143}, {147, 149}, {192, 195}, {206, 210}, {216, 216},
                                           {227, 237}, {244, 400}};
    // The closed ranges are unfolded into single ids, so {3, 14} adds twelve of them. The last
    // range ends at 400 because the lookup loop below does; move both ends together.
    std::set<int> expected;
    for (const auto& [a, b] : without)
        for (int id = a; id <= b; ++id) expected.insert(id);
    std::set<int> none;
    for (int id = 0; id <= 400; ++id)
        if (particle_resource_for(static_cast<std::uint16_t>(id)).none()) none.insert(id);
    EXPECT_EQ(none, expected);
    // The variant flag belongs to the second set of hit sparks alone.
    for (int id = 1; id <= 243; ++id) {
        // Ids inside 171 to 184 must carry the flag and defined ids outside must not, so the check
        // works in both directions.
        const ParticleDefinition d = particle_resource_for(static_cast<std::uint16_t>(id));
        if (!d.none()) {
            EXPECT_EQ(d.variant(), id >= 171 && id <= 184) << id;
        }
    }
}

TEST(ParticleDefinitions, NoneIsTheSheetByteAlone) {
    // The byte at bits 40 to 47 decides: 2 there means none even though the id and resource bits
    // below are all ones, while 1 there is a real definition with its sheet flag set.
    EXPECT_TRUE(ParticleDefinition{0x0000'0200'FFFF'FFFFull}.none());
    EXPECT_FALSE(ParticleDefinition{0x0000'0100'0000'0002ull}.none());
    EXPECT_TRUE(ParticleDefinition{0x0000'0100'0000'0002ull}.sheet());
}

TEST(ParticleDefinitions, RecordParticlesTakeTheirRecordsResources) {
    const std::pair<std::uint16_t, std::uint16_t> in_use[] = {{0, 68},   {1, 71},   {9, 110},  {12, 31},
                                                              {13, 116}, {14, 114}, {18, 123}, {19, 118},
                                                              {20, 119}, {21, 120}, {22, 121}, {23, 122}};
    for (const auto& [n, resource] : in_use) {
        SCOPED_TRACE(n);
        // The sheet flag is expected from record 18 upwards: record 14 gives resource 114 without
        // it, record 18 gives resource 123 with it.
        EXPECT_EQ(record_particle_definition(n), make_particle_definition(record_particle_id(n), resource, false, n >= 18));
    }
    // 2, 8, 11 and 17 are gaps among the records, while 24 and the larger numbers lie past the
    // last one. Both kinds must yield none rather than read out of range.
    for (const std::uint16_t n : {2, 8, 11, 17, 24, 0x7FFF, 0xFFFF}) EXPECT_TRUE(record_particle_definition(n).none()) << n;
}

TEST(ParticleDefinitions, EveryRecordDrawsItsDefinitionsResource) {
    for (std::uint16_t n = 0; n < 24; ++n) {
        const EmitterRecord* r = emitter_record_for(record_particle_id(n));
        // An emitter record and a definition must exist for the same numbers; one without the
        // other would leave a particle that can be emitted but not drawn, or the reverse.
        EXPECT_EQ(r != nullptr, !record_particle_definition(n).none()) << n;
        if (r != nullptr) {
            EXPECT_EQ(record_particle_definition(n).resource(), r->resource) << n;
        }
    }
    for (const std::uint16_t id : {120, 121, 122, 123, 124, 125, 222, 223, 224, 225, 226, 238}) {
        const EmitterRecord* r = emitter_record_for(id);
        // This has to be fatal, since the next line dereferences the record.
        ASSERT_NE(r, nullptr) << id;
        EXPECT_EQ(particle_resource_for(id).resource(), r->resource) << id;
    }
}

TEST(ParticleDefinitions, EverySpriteResourceHasAnEffSheetAndTheListedOnesAClump) {
    // Gathers definitions from five sources into one list: table ids, records, element bits,
    // direct dust and resource particles. A new source needs its own loop here to be covered by
    // the name checks.
    std::vector<ParticleDefinition> all;
    for (std::uint16_t id = 0; id < 244; ++id)
        if (!particle_resource_for(id).none()) all.push_back(particle_resource_for(id));
    for (std::uint16_t n = 0; n < 24; ++n)
        if (!record_particle_definition(n).none()) all.push_back(record_particle_definition(n));
    // The element lookups take one bit at a time; a combined value such as 12 aborts, as the death
    // test shows.
    for (const std::uint32_t bit : {4u, 8u, 16u, 32u, 64u}) {
        all.push_back(element_hit_definition(bit));
        all.push_back(ground_element_definition(bit));
    }
    for (const std::uint16_t r : {4, 133}) all.push_back(direct_dust_definition(r));
    for (const std::uint16_t r : {44, 110, 116, 117, 132, 204, 209}) all.push_back(resource_particle_definition(r));
    for (const ParticleDefinition& d : all) {
        SCOPED_TRACE(d.particle());
        // Resource 86 is drawn from an animation, and eff_sheet_name aborts for such a definition,
        // so the loop must move on before the sheet check.
        if (d.resource() == 86) {
            EXPECT_EQ(d.animation_name(), "ANM_x305");
            continue;
        }
        EXPECT_FALSE(d.animation_name().has_value());
        EXPECT_EQ(eff_sheet_name(d).substr(0, 5), "EFF_x");
    }
}

TEST(ParticleDefinitions, SheetAndClumpNames) {
    // The sheet name is asked of the whole definition, the clump name of the resource number
    // alone. The two need not share a number: id 198 uses EFF_x054 with CLT_x007c4.
    const struct {
        ParticleDefinition d;
        std::string_view eff;
        std::optional<std::string_view> clt;
    } cases[] = {
        {particle_resource_for(97), "EFF_x000", "CLT_x000c2"},
        {particle_resource_for(94), "EFF_x002", "CLT_x002c3"},
        {make_particle_definition(193, 153, false, true), "EFF_x009", "CLT_x009c3"},
        {particle_resource_for(203), "EFF_x000", std::nullopt},  // resource 3: shared sheet, not in the clump lists
        {particle_resource_for(241), "EFF_x004", "CLT_x004c1"},
        {particle_resource_for(198), "EFF_x054", "CLT_x007c4"},
        {make_particle_definition(1, 128, false, false), "EFF_x003", "CLT_x003c3"},
        {make_particle_definition(1, 147, false, false), "EFF_x007", "CLT_x007c4"},
        {make_particle_definition(1, 138, false, false), "EFF_x005", "CLT_x005c4"},
        {particle_resource_for(130), "EFF_x000", std::nullopt},  // a model
        {particle_resource_for(91), "EFF_x010", "CLT_x010c1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d.resource());
        EXPECT_EQ(eff_sheet_name(c.d), c.eff);
        // clt_sheet_name aborts on resource 3, so that row can check its sheet name only.
        if (c.d.resource() == 3) continue;
        EXPECT_EQ(clt_sheet_name(c.d.resource()), c.clt);
    }
    EXPECT_TRUE(particle_resource_for(130).model());
    EXPECT_FALSE(particle_resource_for(97).model());
}

TEST(ParticleDefinitions, ElementAndDirectDefinitions) {
    // Hit definitions share id 196 and ground definitions id 193; the bit picks the resource and
    // sheet flag. Bit 4 gives resource 114 to both, whereas bit 16 gives 8 for a hit and 151 for
    // the ground.
    const struct {
        std::uint32_t bit;
        ParticleDefinition hit, ground;
    } cases[] = {
        {4, make_particle_definition(196, 114, false, false), make_particle_definition(193, 114, false, false)},
        {8, make_particle_definition(196, 110, false, false), make_particle_definition(193, 110, false, false)},
        {16, make_particle_definition(196, 8, false, true), make_particle_definition(193, 151, false, true)},
        {32, make_particle_definition(196, 112, false, false), make_particle_definition(193, 153, false, true)},
        {64, make_particle_definition(196, 11, false, false), make_particle_definition(193, 152, false, true)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(element_hit_definition(c.bit), c.hit) << c.bit;
        EXPECT_EQ(ground_element_definition(c.bit), c.ground) << c.bit;
    }
    EXPECT_EQ(direct_dust_definition(133), make_particle_definition(65515, 133, false, false));
    EXPECT_EQ(resource_particle_definition(207), make_particle_definition(65535, 207, false, false));
}

TEST(ParticleDefinitionsDeathTest, ValuesOutsideTheirDomainsAreInvariants) {
    // EXPECT_DEATH matches its text as a regular expression against the error output, hence the
    // escaped brackets and bar.
    EXPECT_DEATH(direct_dust_definition(5), "assertion failed: matches!\\(resource, 4 \\| 133\\)");
    EXPECT_DEATH(resource_particle_definition(203), "204..=209");
    // 12 is bits 4 and 8 together, which matches no single element.
    EXPECT_DEATH(element_hit_definition(12), "internal error: entered unreachable code");
    EXPECT_DEATH(ground_element_definition(128), "native ground element");
    EXPECT_DEATH(eff_sheet_name(particle_resource_for(243)), "animation particle requires its ANM asset");
    EXPECT_DEATH(clt_sheet_name(3), "internal error: entered unreachable code");
    EXPECT_DEATH(particle_spawn_params(make_particle_definition(65520, 0, false, false)), "direct spark has no emitter");
}

TEST(ParticleDefinitions, SpawnParamsFollowTheEmitterRate) {
    // The factors fit 1 − rate ÷ 30, held at zero from rate 30 up: rate 10 gives two thirds, rate
    // 15 gives 0.5, and rate 90 gives 0 instead of −2.
    const struct {
        std::uint16_t id;
        float factor;
        bool kind_flag;
    } cases[] = {
        {1, 0.96666664f, false},  // rate 1; 1 − (1 ÷ 30) truncated
        {31, 0.6666667f, true},   // rate 10
        {65, 0.5f, false},        // rate 15
        {2, 0.0f, false},         // rate 90
        {98, 0.0f, false},        // rate 30
        {158, 0.0f, false},       // the default descriptor, rate 60
        {37, 0.6666667f, true},
        {205, 0.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const SpawnParams p = particle_spawn_params(particle_resource_for(c.id));
        EXPECT_EQ(p.factor, f(c.factor));
        EXPECT_EQ(p.second, f(0.0f));
        EXPECT_EQ(p.definition, particle_resource_for(c.id));
        EXPECT_EQ(p.kind_flag, c.kind_flag);
    }
}

}  // namespace
}  // namespace ostwend::data
