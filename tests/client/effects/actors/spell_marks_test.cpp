/*
 * Checks loading and drawing of the level-up mark and the weakness marks. The level-up state holds
 * a single sprite, while the weakness state maps sprite ids to sprites that share sheets but may
 * differ in palette. Both draw functions take the loaded state, the frame's records and an index,
 * fade the record's alpha by its distance from the eye, and send at most one request to the sink.
 * A missing object is reported as a load error, whereas a bad index or an unknown id while drawing
 * aborts the program.
 */
#include "client/effects/actors/spell_marks.hpp"

#include "../spells/spell_recording_sink.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostwend::client {
namespace {

using support::f;

// The position in index.objects serves as the object id. A missing name records a failure and
// gives the object count, which matches no object, so the comparison that follows fails too.
std::uint32_t mark_object(const data::WbxIndex& index, const std::string& name) {
    const auto it = std::ranges::find(index.objects, name, &data::WbxObjectEntry::name);
    EXPECT_NE(it, index.objects.end()) << name;
    return static_cast<std::uint32_t>(it - index.objects.begin());
}

TEST(SpellMarkAssets, SpritesDrawWithoutDepthOnTheirLayers) {
    const data::WbxIndex index = support::effect_scene_index(support::cast_mark_scene());
    auto level_up = load_level_up_assets(index);
    auto weakness = load_weakness_assets(index);
    ASSERT_TRUE(level_up) << level_up.error();
    ASSERT_TRUE(weakness) << weakness.error();
    EXPECT_EQ(level_up->sprite->object.id, mark_object(index, "EFF_x035"));
    EXPECT_EQ(level_up->sprite->depth, draw::Depth::NONE);
    // Level-up sprites use layer 60 and weakness sprites layer 20. With depth off for both, the
    // layer is what is left to set their order.
    EXPECT_EQ(level_up->sprite->layer, 60);

    const struct {
        std::uint16_t id;
        const char* sprite;
        const char* palette;  // null: the texture's own
    } cases[] = {
        {237, "EFF_x061", "CLT_x061"},   {238, "EFF_x061", "CLT_x061c1"}, {240, "EFF_x061", "CLT_x061c3"},
        {242, "EFF_x061", "CLT_x061c5"}, {150, "EFF_x055", nullptr},      {154, "EFF_x059", nullptr},
    };
    EXPECT_EQ(weakness->sprites.size(), 11u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // at() throws for an absent id, so a missing entry fails the test and is not created by
        // the lookup.
        const EffSprite& s = *weakness->sprites.at(c.id);
        EXPECT_EQ(s.object.id, mark_object(index, c.sprite));
        EXPECT_EQ(s.texture.palette, c.palette ? mark_object(index, c.palette) : support::EFFECT_SCENE_PALETTE);
        EXPECT_EQ(s.depth, draw::Depth::NONE);
        EXPECT_EQ(s.layer, 20);
    }
}

TEST(SpellMarkAssets, TheFirstMissingNameEndsTheLoad) {
    const struct {
        const char* left_out;
        // Selects which loader has to fail. It must be the one that needs the left-out object,
        // because error() may be read only from a load that failed.
        bool level_up;
        const char* message;
    } cases[] = {
        {"EFF_x035", true, "missing Lathrim EFF_x035"},
        {"CLT_x061c3", false, "missing Lathrim CLT_x061c3"},
        {"EFF_x057", false, "missing Lathrim EFF_x057"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left_out);
        const data::WbxIndex index = support::effect_scene_index(support::cast_mark_scene(c.left_out));
        const std::string error =
            c.level_up ? load_level_up_assets(index).error() : load_weakness_assets(index).error();
        EXPECT_EQ(error, c.message);
    }
}

TEST(SpellMarkDraw, MarksFadeWithDistanceAndTheirFlag) {
    const data::WbxIndex index = support::effect_scene_index(support::cast_mark_scene());
    const LevelUpState level_up = *load_level_up_assets(index);
    const WeaknessState weakness = *load_weakness_assets(index);
    const struct {
        const char* name;
        float distance;
        bool flag;
        std::optional<float> alpha;
    } cases[] = {
        {"3000 away: the whole alpha", 3000, true, 0.5f},
        {"nearer", 10, true, 0.5f},
        {"4000 away: half", 4000, true, 0.25f},
        {"5000 away: nothing", 5000, true, std::nullopt},
        {"flag clear: nothing", 100, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both marks are placed at this point and the eye is at the origin, so the distance is
        // simply x.
        const NativeVec4 point{f(c.distance), f(0), f(0), f(1)};
        const std::vector<LevelUpDraw> ups{{.point = point, .alpha = f(0.5f), .in_view = c.flag}};
        // The empty first record forces the draw to honour index 1. The level-up list has one
        // entry and uses index 0.
        const std::vector<WeaknessMarkerDraw> marks{
            {}, {.point = point, .scale = f(2.5f), .alpha = f(0.5f), .sprite_id = 240, .in_view = c.flag}};
        RecordingSpellDraws sink;
        // The sink keeps call order, so the level-up request is entry 0 and the weakness request
        // entry 1 in the checks below.
        draw_level_up_mark(level_up, ups, 0, sink, {f(0), f(0), f(0)});
        draw_weakness_mark(weakness, marks, 1, sink, {f(0), f(0), f(0)});
        // Both marks must fade alike: the whole 0.5 up to 3000 units, half of it at 4000, and no
        // request at 5000. A clear in_view flag also drops the request, even at 100 units.
        ASSERT_EQ(sink.sprites.size(), c.alpha ? 2u : 0u);
        if (!c.alpha) continue;
        EXPECT_EQ(sink.sprites[0].first, level_up.sprite.get());
        EXPECT_EQ(sink.sprites[0].second.alpha, f(*c.alpha));
        // The level-up record sets no scale, so the 3 comes from the draw function; the weakness
        // request takes 2.5 from its record.
        EXPECT_EQ(sink.sprites[0].second.scale[0], f(3));
        EXPECT_EQ(sink.sprites[0].second.scale[1], f(3));
        EXPECT_EQ(sink.sprites[1].first, weakness.sprites.at(240).get());
        EXPECT_EQ(sink.sprites[1].second.alpha, f(*c.alpha));
        EXPECT_EQ(sink.sprites[1].second.scale[0], f(2.5f));
        EXPECT_EQ(sink.sprites[1].second.frame, 0);
        // The record's point has four components and the request's position three, so the last one
        // is dropped.
        EXPECT_EQ(sink.sprites[1].second.position, (data::NativeVec3{f(c.distance), f(0), f(0)}));
    }
}

TEST(SpellMarkDraw, UnknownIdsAndIndexesAreInvariants) {
    const data::WbxIndex index = support::effect_scene_index(support::cast_mark_scene());
    const WeaknessState weakness = *load_weakness_assets(index);
    const LevelUpState level_up = *load_level_up_assets(index);
    RecordingSpellDraws sink;
    // In view, at alpha 1 and at the origin, so neither the flag nor the fade tested above drops
    // the record before its id is looked up. Id 155 is not among the loaded sprites.
    const std::vector<WeaknessMarkerDraw> marks{{.point = {f(0), f(0), f(0), f(1)}, .alpha = f(1), .sprite_id = 155, .in_view = true}};
    EXPECT_DEATH(draw_weakness_mark(weakness, marks, 0, sink, {}), "no entry found for key");
    // The list has one record, so index 1 is the first invalid one. For the level-up call below
    // the list is empty, which makes even index 0 invalid. The expected text tells these aborts
    // apart from the failed id lookup.
    EXPECT_DEATH(draw_weakness_mark(weakness, marks, 1, sink, {}), "weakness index past the frame's weakness records");
    EXPECT_DEATH(draw_level_up_mark(level_up, {}, 0, sink, {}), "level-up index past the frame's level-up records");
}

}  // namespace
}  // namespace ostwend::client
