/*
 * Checks how numbered effect assets are named and how walks over a number range turn those names
 * into container positions or loaded sprites. The tests build small containers from lists of names
 * and compare whole results. A walk either gives its full list in number order or, at the first
 * missing name, an error with that name.
 */
#include "client/effects/assets/effect_asset_names.hpp"

#include "support/effect_scene.hpp"
#include "support/wbx_fixture.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

// The position of a name in the list is the index the walks are expected to return.
data::WbxIndex asset_names_container(std::initializer_list<const char*> names) {
    support::WbxBuilder b;
    for (const char* n : names) b.object(n);
    return support::parsed_index(b);
}

TEST(EffectAssetNames, NamesFollowEachFamilysRule) {
    // Number 0 means the bare name for spell and falling-spell clumps, while a cast clump writes
    // the suffix even then, as c0.
    EXPECT_EQ(spell_clump_asset_name("CLT_x104", 0), "CLT_x104");
    EXPECT_EQ(spell_clump_asset_name("CLT_x104", 12), "CLT_x104c12");
    EXPECT_EQ(cast_clump_asset_name("CLT_x104", 0), "CLT_x104c0");
    EXPECT_EQ(falling_spell_asset_name(0), "CLT_x037");
    EXPECT_EQ(falling_spell_asset_name(3), "CLT_x037c3");
}

TEST(EffectAssetNames, WalksGiveNameIndicesInRangeOrder) {
    // The duplicate "CLT_xbc1" must resolve to its first position.
    const data::WbxIndex c = asset_names_container(
        {"TEX_a", "CLT_xbc2", "CLT_xb", "CLT_xbc1", "CLT_xbc1", "CLT_xbc0", "CLT_x037c1", "CLT_x037", "CLT_x037c2"});
    // Results follow the numbers and not the container's order: 0, 1 and 2 give the bare name at
    // 2, c1 at 3 and c2 at 1. The cast walk differs only at 0, where it finds c0 at 5.
    EXPECT_EQ(spell_clump_assets(c, "CLT_xb", 0, 2), (std::vector<std::uint32_t>{2, 3, 1}));
    EXPECT_EQ(cast_clump_assets(c, "CLT_xb", 0, 2), (std::vector<std::uint32_t>{5, 3, 1}));
    EXPECT_EQ(falling_spell_assets(c, 0, 2), (std::vector<std::uint32_t>{7, 6, 8}));
    EXPECT_EQ(spell_clump_assets(c, "CLT_xb", 2, 2), (std::vector<std::uint32_t>{1}));
    // A range whose start lies past its end gives an empty list and not an error.
    EXPECT_EQ(spell_clump_assets(c, "CLT_xb", 3, 2), (std::vector<std::uint32_t>{}));
    EXPECT_EQ(ground_spray_part(c, 2, 77), (std::pair<std::uint32_t, std::uint32_t>{77, 8}));
}

TEST(EffectAssetNames, FirstMissingNameEndsTheWalk) {
    const data::WbxIndex c = asset_names_container({"CLT_xb", "CLT_xbc1", "CLT_xbc3", "CLT_x037c1", "CLT_x037cc"});
    struct Case {
        std::expected<std::vector<std::uint32_t>, std::string> got;
        const char* message;
    };
    // CLT_xbc3 is in the container, but the first walk must still stop at the gap before it.
    const Case cases[] = {
        {spell_clump_assets(c, "CLT_xb", 0, 3), "missing Lathrim spell asset CLT_xbc2"},
        {cast_clump_assets(c, "CLT_xb", 0, 1), "missing Lathrim cast asset CLT_xbc0"},
        {falling_spell_assets(c, 0, 1), "missing Lathrim falling-spell asset CLT_x037"},
        // Names compare whole: a prefix of a longer name is not a match.
        {spell_clump_assets(c, "CLT_x", 0, 0), "missing Lathrim spell asset CLT_x"},
    };
    for (const Case& k : cases) {
        ASSERT_FALSE(k.got.has_value()) << k.message;
        EXPECT_EQ(k.got.error(), k.message);
    }
    const auto part = ground_spray_part(c, 4, 0);
    ASSERT_FALSE(part.has_value());
    EXPECT_EQ(part.error(), "missing Lathrim CLT_x037c4");
}

TEST(EffectAssetNames, RangeEndingAtTheLastNumberStops) {
    // The walk must end at hi even when hi is the largest number.
    const data::WbxIndex c = asset_names_container({"b"});
    const auto got = spell_clump_assets(c, "b", 0xFFFFFFFFu, 0xFFFFFFFFu);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "missing Lathrim spell asset bc4294967295");
}

support::EffScene asset_names_sprite_scene(std::initializer_list<const char*> names) {
    support::EffScene scene;
    // The default sprites are cleared so that only the names given here can be found.
    scene.sprites.clear();
    for (const char* n : names) scene.sprites.push_back({.name = n});
    return scene;
}

std::vector<std::string> asset_names_objects(const data::WbxIndex& c,
                                             const std::expected<std::vector<SharedEffSprite>, std::string>& got) {
    std::vector<std::string> names;
    // An error becomes a one-element list, so one comparison covers both outcomes.
    if (!got) return {got.error()};
    for (const SharedEffSprite& s : *got) {
        // Sprite records carry their object id.
        names.push_back(c.objects.at(s->object.id).name);
    }
    return names;
}

TEST(EffectAssetNames, SpriteWalksLoadEachSpriteInOrder) {
    const data::WbxIndex c = support::effect_scene_index(asset_names_sprite_scene(
        {"EFF_sfa8fir1", "EFF_sfa8fir0", "EFF_sfp8thu2", "EFF_sfp8rai1", "EFF_sfp8rai2", "EFF_sfp8rai7",
         "EFF_sfp8rai8"}));
    using Names = std::vector<std::string>;
    EXPECT_EQ(asset_names_objects(c, weather_sprites(c, "EFF_sfa8fir", 0, 1)), (Names{"EFF_sfa8fir0", "EFF_sfa8fir1"}));
    EXPECT_EQ(asset_names_objects(c, thunder_sprites(c, 2, 2)), (Names{"EFF_sfp8thu2"}));
    // The rain range leaves out its end: 0 to 2 gives two names and 1 to 1 gives none, whereas
    // weather 0 to 1 gives two. The argument after the container picks the starting number: 2
    // starts at rai1 and 0 starts at rai7.
    EXPECT_EQ(asset_names_objects(c, rain_sprites(c, 2, 0, 2)), (Names{"EFF_sfp8rai1", "EFF_sfp8rai2"}));
    EXPECT_EQ(asset_names_objects(c, rain_sprites(c, 0, 0, 2)), (Names{"EFF_sfp8rai7", "EFF_sfp8rai8"}));
    EXPECT_EQ(asset_names_objects(c, rain_sprites(c, 2, 1, 1)), (Names{}));
    // The loader's own message is the walk's.
    EXPECT_EQ(asset_names_objects(c, thunder_sprites(c, 1, 2)), (Names{"missing Lathrim EFF_sfp8thu1"}));
    EXPECT_EQ(asset_names_objects(c, rain_sprites(c, 3, 0, 4)), (Names{"missing Lathrim EFF_sfp8rai9"}));
}

}  // namespace
}  // namespace ostwend::client
