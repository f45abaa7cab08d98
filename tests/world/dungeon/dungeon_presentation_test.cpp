/*
 * Checks how dungeon_presentation turns raw dungeon tables into a room's resource name, fog,
 * ambient light, texture swaps and optional backdrop. A hand-built table set with three fog rows,
 * two texture lists and four backdrop entries serves both tests. The first test asks for
 * combinations whose rows exist and compares the decoded result; the second asks for combinations
 * that must come back as an error with an exact text.
 */
#include "world/dungeon/dungeon_presentation.hpp"

#include "data/tables/dungeon_room_catalog.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::world {
namespace {

using support::f;

// Keeps the bit pattern of the float rather than its numeric value, because the tables hold raw
// 32-bit words: 16.0f becomes 0x41800000.
constexpr std::uint32_t word_of(float v) { return std::bit_cast<std::uint32_t>(v); }

// Style 2's tier-3 record of the alternate set and style 8's variants 0 and 2, with their decoration lists.
data::DungeonPresentationTables dressing_tables() {
    data::DungeonPresentationTables t;
    // Colours 16, 32, 48; fog from 500 to 4000 reaching 80 %; light 255, 127.5, 0.
    const std::array<std::uint32_t, 9> fog{word_of(16.0f),   word_of(32.0f),  word_of(48.0f),
                                           word_of(500.0f),  word_of(4000.0f), word_of(80.0f),
                                           word_of(255.0f),  word_of(127.5f), 0};
    // A row is nine 4-byte words, 36 bytes, so + 72 is the third row from a base: tier 3 for style
    // 2, variant 2 for style 8. Nothing is stored at + 36, which is why variant 1 is refused below
    // as a missing row.
    t.records[0x6B02E0 + 72] = fog;
    t.records[0x6B0790] = fog;
    t.records[0x6B0790 + 72] = fog;
    t.name_lists[2] = {"TEX_moss", "TEX_vine"};
    t.name_lists[4] = {"TEX_leaf"};
    t.texts = {"_b", "_c", "_d"};
    // Word w of entry e is 0.5 * (w + e), so the same word differs between entries and a wrong
    // entry shows up. Halves are exact in binary, so the test can compare with ==.
    for (std::uint32_t e = 0; e < 4; ++e) {
        data::DungeonPresentationEntry& entry = t.entries[e];
        entry.texts = {"CMP_jg0", "CMP_jg1", "CMP_jg2", "CMP_jg3"};
        for (std::uint32_t w = 0; w < 12; ++w) entry.words[w] = word_of(0.5f * static_cast<float>(w + e));
        entry.label = "MAT_jungle" + std::to_string(e);
        entry.word = word_of(0.125f);
    }
    return t;
}

TEST(DungeonPresentation, GivesTheRoomsFogTheirTiersTwinsAndTheJungleBackdrop) {
    const data::DungeonPresentationTables tables = dressing_tables();
    struct Case {
        const char* what;
        std::uint8_t style, alternate, tier;
        std::uint32_t variant;
        const char* resource;
        std::vector<RoomPaletteName> swaps;
        int backdrop;  // the entry, or -1 for none
    };
    // In the jungle cases the row follows the variant. Tiers 2 and 4 would lead to + 36 and + 108,
    // where no row is stored.
    const Case cases[] = {
        {"a tier-3 style of the alternate set", 2, 1, 3, 0, "sd3a", {{"TEX_moss", "TEX_moss_b"}, {"TEX_vine", "TEX_vine_b"}}, -1},
        {"the jungle's variant 2", 8, 0, 2, 2, "sd4", {{"TEX_leaf", "TEX_leaf_c"}}, 2},
        {"the jungle's variant 0 keeps its textures", 8, 0, 4, 0, "sd4", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = dungeon_presentation(tables, c.style, c.alternate, c.tier, c.variant);
        ASSERT_TRUE(p.has_value()) << support::error_text(p);
        EXPECT_EQ(p->resource_name, c.resource);
        ASSERT_EQ(p->settings.palettes.size(), c.swaps.size());
        for (std::size_t i = 0; i < c.swaps.size(); ++i) {
            EXPECT_EQ(p->settings.palettes[i].texture, c.swaps[i].texture);
            EXPECT_EQ(p->settings.palettes[i].palette, c.swaps[i].palette);
        }
        EXPECT_EQ(p->settings.fog_start, 500.0f);
        EXPECT_EQ(p->settings.fog_end, 4000.0f);
        EXPECT_EQ(p->settings.fog_start_percent, 0.0f);  // clear at the near range, as the field's fog
        EXPECT_EQ(p->settings.fog_end_percent, 80.0f);
        // The first colour word goes to the lowest byte: 16, 32, 48 are 0x10, 0x20, 0x30. The
        // light words are divided by 255, so 127.5 becomes 0.5.
        EXPECT_EQ(p->settings.fog_colour, 0x302010u);
        EXPECT_EQ(p->settings.ambient, (std::array<float, 3>{1.0f, 0.5f, 0.0f}));
        ASSERT_EQ(p->background.has_value(), c.backdrop >= 0);
        if (c.backdrop < 0) continue;
        const auto e = static_cast<float>(c.backdrop);
        EXPECT_EQ(p->background->layer_names, (std::array<std::string, 4>{"CMP_jg0", "CMP_jg1", "CMP_jg2", "CMP_jg3"}));
        EXPECT_EQ(p->background->material_name, "MAT_jungle" + std::to_string(c.backdrop));
        // The twelve words are read as four layers of three angles. For entry 2, layer 0 gets 1.0,
        // 1.5, 2.0 and the last angle of layer 3, word 11, is 6.5.
        EXPECT_EQ(p->background->layer_angles[0], (data::NativeVec3{f(0.5f * e), f(0.5f * (e + 1)), f(0.5f * (e + 2))}));
        EXPECT_EQ(p->background->layer_angles[3][2], f(0.5f * (e + 11)));
        EXPECT_EQ(p->background->speed, f(0.125f));
    }
}

TEST(DungeonPresentation, RefusalsOfTheAppearancePassThrough) {
    const data::DungeonPresentationTables tables = dressing_tables();
    const struct {
        std::uint8_t style, alternate, tier;
        std::uint32_t variant;
        const char* text;
    } cases[] = {
        {2, 1, 1, 0, "format: invalid Lathrim dungeon appearance"},
        {8, 0, 2, 4, "format: unrecovered Lathrim dungeon presentation route"},  // a weather past the variants
        {10, 0, 3, 0, "format: unrecovered Lathrim dungeon presentation route"},
        {8, 0, 2, 1, "format: missing Lathrim fog row"},
    };
    // The style is cast to int because a std::uint8_t would be streamed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(support::error_text(dungeon_presentation(tables, c.style, c.alternate, c.tier, c.variant)), c.text)
            << int(c.style) << " " << c.variant;
}

}  // namespace
}  // namespace ostwend::world
