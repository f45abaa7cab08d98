/*
 * Checks how the homing cinematic's assets are loaded from a synthetic member and what a reset
 * leaves of them. The first test loads a complete member and compares clumps, clips, palettes and
 * sprites with the names they should resolve to. The second removes or damages one piece at a time
 * and compares the exact error text, then makes the source itself fail. The last fills the state
 * that changes during play, resets it and expects the loaded assets to be unchanged. Palette
 * expectations are looked up by name in the loaded scene, so they do not depend on the order of
 * objects in the member.
 */
#include "client/effects/cinematic/homing_fx.hpp"

#include "data/scene/scene_resource.hpp"
#include "support/homing_member.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace ostwend::client {
namespace {

// A linear search in which the first object of that name wins. An unknown name records a failure
// and still returns 0, which may be the index of a real object, so the recorded failure is what
// marks the comparison as void.
std::uint32_t homing_index(const HomingCinematicFx& fx, std::string_view name) {
    const auto& objects = fx.scene->index.objects;
    for (std::uint32_t i = 0; i < objects.size(); ++i)
        if (objects[i].name == name) return i;
    ADD_FAILURE() << name << " is not in the member";
    return 0;
}

// The base palette comes first and its replacement second. Naming the same palette twice describes
// a slot that keeps its colours, as in slot 0 of the flash palettes.
draw::WordPair homing_pair(const HomingCinematicFx& fx, std::string_view base, std::string_view variant) {
    return {homing_index(fx, base), homing_index(fx, variant)};
}

TEST(HomingCinematicAssets, LoadsEveryNameTheDrawingReads) {
    auto loaded = load_homing_cinematic_assets(support::homing_member_source());
    ASSERT_TRUE(loaded) << loaded.error();
    const HomingCinematicFx& fx = *loaded;

    // The count complements the loop: the loop finds missing names, the total would expose extra
    // ones.
    EXPECT_EQ(fx.clumps.size(), 29u);
    for (const std::string& name : support::homing_clump_names()) {
        ASSERT_TRUE(fx.clumps.contains(name)) << name;
        EXPECT_EQ(fx.clumps.at(name).size(), 1u) << name;
    }
    ASSERT_EQ(fx.clips.size(), 6u);
    for (const std::string& name : support::homing_clip_names()) {
        const world::ClipCursor& cursor = fx.clips.at(name);
        // Two hops lead back to the name: the cursor's clip number selects a clip of the scene,
        // and that clip's object number selects the entry in the index.
        EXPECT_EQ(fx.scene->index.objects[fx.scene->clips.at(cursor.clip).object].name, name);
        EXPECT_EQ(cursor.frame, 0u);
        // Cursors count in 256ths of a frame, so this step moves one whole frame at a time.
        EXPECT_EQ(cursor.step, 256u);
    }
    // The shared copies and the world's clip follow the member's frame counts (12 + the clip's position).
    ASSERT_TRUE(fx.shared_clips[0] && fx.shared_clips[1] && fx.shared_clips[2]);
    EXPECT_EQ(fx.shared_clips[0]->frame_count, 12u);
    EXPECT_EQ(fx.shared_clips[1]->frame_count, 13u);
    EXPECT_EQ(fx.shared_clips[2]->frame_count, 14u);
    ASSERT_TRUE(fx.world.clip);
    // By the rule above, 15 is 12 + 3: the world's clip is the one at position 3, right after the
    // three shared copies.
    EXPECT_EQ(*fx.world.clip, (data::CinematicClip{.frame_count = 15, .loop = true}));

    EXPECT_EQ(fx.flash_palettes[0], homing_pair(fx, "CLT_x030", "CLT_x030"));
    EXPECT_EQ(fx.flash_palettes[4], homing_pair(fx, "CLT_x030", "CLT_x030c4"));
    // The slot number is not the variant's suffix: slot 0 takes c6, slot 1 keeps the base and slot
    // 5 takes c4.
    EXPECT_EQ(fx.swaps.x031[0], homing_pair(fx, "CLT_x031", "CLT_x031c6"));
    EXPECT_EQ(fx.swaps.x031[1], homing_pair(fx, "CLT_x031", "CLT_x031"));
    EXPECT_EQ(fx.swaps.x031[5], homing_pair(fx, "CLT_x031", "CLT_x031c4"));
    EXPECT_EQ(fx.swaps.x037[0], homing_pair(fx, "CLT_x037", "CLT_x037"));
    EXPECT_EQ(fx.swaps.x037[2], homing_pair(fx, "CLT_x037", "CLT_x037c4"));
    EXPECT_EQ(fx.swaps.x003[0], homing_pair(fx, "CLT_x003", "CLT_x003c3"));
    EXPECT_EQ(fx.swaps.x003[1], homing_pair(fx, "CLT_x003", "CLT_x003c5"));
    // Element 16 keeps its four palettes; element 4 takes the c5 variants.
    EXPECT_EQ(fx.element_palettes.at(16),
              (std::vector<draw::WordPair>{homing_pair(fx, "CLT_x048", "CLT_x048"), homing_pair(fx, "CLT_x049", "CLT_x049"),
                                           homing_pair(fx, "CLT_x050", "CLT_x050"), homing_pair(fx, "CLT_x051", "CLT_x051")}));
    // Index 1 is the second of the four palettes in the order listed for element 16, hence
    // CLT_x049.
    EXPECT_EQ(fx.element_palettes.at(4)[1], homing_pair(fx, "CLT_x049", "CLT_x049c5"));
    EXPECT_EQ(fx.element_palettes.size(), 6u);

    for (const SharedEffSprite& sprite : fx.sprites) ASSERT_TRUE(sprite);
    // The mask keeps the low three bits of the blend word, which hold the mode; the other bits are
    // not checked.
    EXPECT_EQ(fx.sprites[HOMING_SPRITE_CENTRE]->object.blend & 7u, 2u);  // set to subtractive after loading
    EXPECT_EQ(fx.sprites[0]->texture.palette, homing_index(fx, "CLT_x005c2"));
    EXPECT_EQ(fx.sprites[HOMING_SPRITE_DROP]->texture.palette, support::EFFECT_SCENE_PALETTE);  // no palette named

    EXPECT_TRUE(fx.pending.empty() && fx.screen_rects.empty() && fx.gathered_groups.empty());
    EXPECT_FALSE(fx.screen_quad);
    EXPECT_EQ(fx.tint, HomingTint{});
    EXPECT_EQ(fx.flash_channels, data::ScreenEffect{});
    EXPECT_TRUE(fx.world.outputs.empty());
}

TEST(HomingCinematicAssets, TheFirstMissingAssetNamesItself) {
    // Each row spoils one piece of an otherwise complete member. An object left out, a clump
    // without its record and an object without models give differently worded errors, and the
    // wording also varies between palettes, so the texts are compared whole. The flash palette row
    // is the one whose text gives a role and not the asset's name.
    const struct {
        support::HomingMember edit;
        const char* text;
    } cases[] = {
        {{.left_out = "CMP_x012"}, "missing Lathrim CMP_x012"},
        {{.no_clump_record = "CMP_x406e"}, "missing Lathrim CMP_x406e clump"},
        {{.modelless = "CMP_x038"}, "unresolved Lathrim CMP_x038 models"},
        {{.left_out = "ANM_x605"}, "missing Lathrim ANM_x605"},
        {{.modelless = "ANM_x603"}, "unresolved Lathrim ANM_x603 objects"},
        {{.left_out = "CLT_x030"}, "missing Lathrim CLT_x030"},
        {{.left_out = "CLT_x030c4"}, "missing Lathrim homing flash palette"},
        {{.left_out = "CLT_x003"}, "missing Lathrim CLT_x003"},
        {{.left_out = "CLT_x003c5"}, "missing Lathrim CLT_x003c5"},
        {{.left_out = "CLT_x037"}, "missing CLT_x037"},
        {{.left_out = "CLT_x031c6"}, "missing CLT_x031c6"},
        {{.left_out = "CLT_x005c2"}, "missing Lathrim CLT_x005c2"},
        {{.left_out = "CLT_x003c3"}, "missing CLT_x003c3"},
        {{.left_out = "CLT_x000c7"}, "missing Lathrim CLT_x000c7"},
        {{.left_out = "CLT_x037c4"}, "missing CLT_x037c4"},
        {{.left_out = "EFF_x006"}, "missing Lathrim EFF_x006"},
        {{.left_out = "CLT_x049"}, "missing Lathrim CLT_x049"},
        {{.left_out = "CLT_x051c4"}, "missing Lathrim CLT_x051c4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto loaded = load_homing_cinematic_assets(support::homing_member_source(c.edit));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), c.text);
    }

    const world::SceneSource none = [](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        return std::unexpected(data::AssetError::not_found(std::string(name)));
    };
    EXPECT_EQ(load_homing_cinematic_assets(none).error(), "not found: particle");
    // The world's clip comes from a second fetch of the member, whose failure is the load's.
    const auto fetches = std::make_shared<std::size_t>(0);
    // The counter is shared with the source, so the test can see that the load ended at the
    // failing second fetch and did not try again.
    const auto again = load_homing_cinematic_assets(support::homing_member_source({}, fetches, 2));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "disc read failed");
    EXPECT_EQ(*fetches, 2u);
}

TEST(HomingCinematicAssets, ResetClearsTheDriversStateAndKeepsTheAssets) {
    auto loaded = load_homing_cinematic_assets(support::homing_member_source());
    ASSERT_TRUE(loaded) << loaded.error();
    HomingCinematicFx& fx = *loaded;
    const auto scene = fx.scene;
    const auto clip = fx.world.clip;
    // Copied by value before the reset, so the comparison at the end is not of the map with
    // itself.
    const HomingNameMap clumps = fx.clumps;

    // Everything that the reset should clear is first given a value other than its default; a
    // field left alone here would pass the checks below without proving anything.
    fx.pending.push_back({.kind = PARTICLE_REQUEST_DARK, .effect = 3, .emitters = {EmitterSpec{.key = 1}}});
    fx.screen_rects.push_back({.rect = {}, .channel = 0, .colour = 0x80FFFFFFu});
    fx.screen_quad = HomingScreenQuad{5, 0x3F839581u, 0x40FFFFFFu};
    fx.gathered_groups[7] = GatheredGroup{};
    fx.flash_channels.channels[2].flags = data::TINT_ACTIVE;
    fx.tint = {.hold = 4, .fade = 9, .colour = 0x10203040u};
    // Inserting works on the globals and the pool together, which is why both are checked after
    // the reset. The assertion makes sure there was an object to clear.
    ASSERT_TRUE(data::insert_cinematic_object(fx.world.globals, fx.world.pool, data::GroundFadeObject{}));
    fx.world.outputs.emplace_back(data::CentreOutput{});

    reset_homing_cinematics(fx);
    EXPECT_TRUE(fx.pending.empty() && fx.screen_rects.empty() && fx.gathered_groups.empty());
    EXPECT_FALSE(fx.screen_quad);
    EXPECT_EQ(fx.flash_channels, data::ScreenEffect{});
    EXPECT_EQ(fx.tint, HomingTint{});
    EXPECT_TRUE(fx.world.outputs.empty());
    EXPECT_EQ(fx.world.pool, data::CinematicPool{});
    EXPECT_FALSE(fx.world.globals[0]);
    EXPECT_EQ(fx.world.clip, clip);
    EXPECT_EQ(fx.scene, scene);
    EXPECT_EQ(fx.clumps, clumps);
}

}  // namespace
}  // namespace ostwend::client
