/*
 * Checks how cast flash sprites are loaded from an asset index and then turned into draw requests.
 * Loading yields a map keyed by set and element key, with a palette chosen for each entry. Drawing
 * picks one record of the frame by index, reduces its element word to a key, looks up the sprite
 * under set and key, and passes a request to a recording sink. The load has to succeed before
 * anything can be drawn, so the draw tests build their state from the complete scene.
 */
#include "client/effects/actors/cast_flash_draw.hpp"

#include "../spells/spell_recording_sink.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostwend::client {
namespace {

using support::f;

// An object's id is its position in index.objects, so the distance from begin() is the number the
// loader should have stored. A name that is not found records a failure but does not stop the
// test; the result is then the object count, one past the last valid id.
std::uint32_t flash_object(const data::WbxIndex& index, const std::string& name) {
    const auto it = std::ranges::find(index.objects, name, &data::WbxObjectEntry::name);
    EXPECT_NE(it, index.objects.end()) << name;
    return static_cast<std::uint32_t>(it - index.objects.begin());
}

TEST(CastFlashAssets, EverySetAndElementHasItsPalette) {
    const data::WbxIndex index = support::effect_scene_index(support::cast_mark_scene());
    auto state = load_cast_flash_assets(index);
    ASSERT_TRUE(state) << state.error();
    // Two sets times seven element keys: zero and the six single bits 0x04, 0x08, 0x10, 0x20, 0x40
    // and 0x80.
    EXPECT_EQ(state->sprites.size(), 14u);
    const std::uint32_t own = support::EFFECT_SCENE_PALETTE;  // the sheet's own palette
    const struct {
        std::uint8_t set, element;
        const char* sprite;
        const char* palette;  // null: the texture's own
    } cases[] = {
        {0, 0x00, "EFF_x003", "CLT_x003c6"}, {0, 0x04, "EFF_x003", "CLT_x003c5"}, {0, 0x08, "EFF_x003", "CLT_x003c1"},
        {0, 0x10, "EFF_x003", "CLT_x003c2"}, {0, 0x20, "EFF_x003", nullptr},      {0, 0x40, "EFF_x003", "CLT_x003c3"},
        {0, 0x80, "EFF_x003", "CLT_x003c4"}, {1, 0x00, "EFF_x047", "CLT_x031c5"}, {1, 0x04, "EFF_x047", "CLT_x031c6"},
        {1, 0x08, "EFF_x047", nullptr},      {1, 0x10, "EFF_x047", "CLT_x031c1"}, {1, 0x20, "EFF_x047", "CLT_x031c3"},
        {1, 0x40, "EFF_x047", "CLT_x031c2"}, {1, 0x80, "EFF_x047", "CLT_x031c4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sprite) + " " + std::to_string(c.element));
        // at() throws on an absent key, so a wrong pair fails here and cannot insert an empty
        // sprite. A null palette in the table means no override: set 0 with 0x20 and set 1 with
        // 0x08 keep the sheet's palette.
        const auto& sprite = *state->sprites.at({c.set, c.element});
        EXPECT_EQ(sprite.object.id, flash_object(index, c.sprite));
        EXPECT_EQ(sprite.texture.palette, c.palette ? flash_object(index, c.palette) : own);
    }
}

TEST(CastFlashAssets, TheFirstMissingNameEndsTheLoad) {
    // The names cover a sprite, the first palette in the table above and the last one, so a loader
    // that stopped checking early would miss the third row.
    const struct {
        const char* left_out;
        const char* message;
    } cases[] = {
        {"EFF_x003", "missing Lathrim EFF_x003"},
        {"CLT_x003c6", "missing Lathrim CLT_x003c6"},
        {"CLT_x031c4", "missing Lathrim CLT_x031c4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left_out);
        const auto state = load_cast_flash_assets(support::effect_scene_index(support::cast_mark_scene(c.left_out)));
        ASSERT_FALSE(state);
        EXPECT_EQ(state.error(), c.message);
    }
}

TEST(CastFlashDraw, ElementKeysKeepOneBit) {
    const struct {
        std::uint32_t word;
        std::uint8_t key;
    } cases[] = {{0x00, 0}, {0x07, 0x04}, {0x0C, 0}, {0x20, 0x20}, {0x83, 0x80}, {0x100, 0}, {0x104, 0}};
    for (const auto& c : cases) EXPECT_EQ(cast_flash_element_key(c.word), c.key) << c.word;
}

TEST(CastFlashDraw, FadesWithDistanceAndTintsByElement) {
    const CastFlashState state = *load_cast_flash_assets(support::effect_scene_index(support::cast_mark_scene()));
    const struct {
        const char* name;
        float distance;
        std::uint32_t element;
        std::uint8_t set;
        bool active;
        std::optional<float> alpha;
        // The alpha values follow a linear fade from 3000 to 5000 units. At 4000, (5000 - 4000) /
        // 2000 = 0.5, and 0.5 times the record's 0.5 is 0.25. At 5000 the factor reaches 0 and no
        // request is sent at all.
        std::uint8_t key;
    } cases[] = {
        {"3000 away: the whole alpha", 3000, 0x10, 0, true, 0.5f, 0x10},
        {"4000 away: half", 4000, 0x10, 0, true, 0.25f, 0x10},
        {"5000 away: nothing", 5000, 0x10, 0, true, std::nullopt, 0},
        {"farther: nothing", 9000, 0x10, 0, true, std::nullopt, 0},
        {"inactive: nothing", 100, 0x10, 0, false, std::nullopt, 0},
        {"two bits: key 0", 100, 0x0C, 1, true, 0.5f, 0x00},
        {"0x07: key 4", 100, 0x07, 1, true, 0.5f, 0x04},
        {"set 0, element 0x20: own palette", 100, 0x20, 0, true, 0.5f, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty record in front makes index 1 the one under test, so code that ignored the
        // index would pick the wrong record.
        const std::vector<CastFlashDraw> records{
            {},
            {.value = c.element, .point = {f(0), f(c.distance), f(0)}, .scale = f(1.5f), .alpha = f(0.5f),
             .tag = c.set, .in_view = c.active}};
        RecordingSpellDraws sink;
        draw_cast_flash(state, records, 1, sink, {f(0), f(0), f(0)});
        ASSERT_EQ(sink.sprites.size(), c.alpha ? 1u : 0u);
        // Nothing was recorded in this case, so reading sprites[0] below would run past the end.
        if (!c.alpha) continue;
        EXPECT_EQ(sink.sprites[0].first, state.sprites.at({c.set, c.key}).get());
        const SpellSpriteRequest& r = sink.sprites[0].second;
        EXPECT_EQ(r.alpha, f(*c.alpha));
        EXPECT_EQ(r.frame, 0);
        EXPECT_EQ(r.scale[0], f(1.5f));
        EXPECT_EQ(r.scale[1], f(1.5f));
        EXPECT_EQ(r.roll, f(0));
        EXPECT_EQ(r.position, records[1].point);
    }
}

TEST(CastFlashDraw, AnIndexPastTheRecordsIsAnInvariant) {
    const CastFlashState state = *load_cast_flash_assets(support::effect_scene_index(support::cast_mark_scene()));
    RecordingSpellDraws sink;
    const std::vector<CastFlashDraw> records(2);
    // Index 2 is the first one past two records, which pins the exact bound. The call runs in a
    // child process, so its abort does not end the test run.
    EXPECT_DEATH(draw_cast_flash(state, records, 2, sink, {}), "cast flash index past the frame's flash records");
}

}  // namespace
}  // namespace ostwend::client
