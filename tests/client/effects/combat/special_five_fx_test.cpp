/*
 * Checks that the assets of "x703" load only in one exact layout. A small description of the scene
 * is turned into scene members, a cache serves them, and the loader returns either the scene with
 * two cursors or an error text. The default description is the accepted one, and the refusal test
 * departs from it one case at a time.
 */
#include "client/effects/combat/special_five_fx.hpp"

#include "support/effect_state_scenes.hpp"
#include "world/model/scene_cache.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

// "x703" with its two looping clips of 31 and 16 frames, each posing 6 drawable objects and one without a model.
struct SpecialFiveDisc {
    // Name of the clip, or of the whole member, to leave out.
    std::string left_out;
    std::uint32_t atc_frames = 16;
    bool atc_loops = true;
    std::uint32_t nut_drawn = 6;
    std::uint32_t nut_bare = 1;
    bool linked = false;
    bool display_record = false;

    support::SceneMembers members() const {
        support::SceneSpec spec{.member = "x703"};
        if (left_out != "ANM_x703nut0")
            spec.clips.push_back({.name = "ANM_x703nut0", .frames = 31, .loops = true, .objects = nut_drawn,
                                  .extra = nut_bare, .link_word = linked});
        if (left_out != "ANM_x703atc0")
            spec.clips.push_back({.name = "ANM_x703atc0", .frames = atc_frames, .loops = atc_loops, .objects = 6, .extra = 1});
        auto scene = support::spec_scene(spec);
        // The extra pose is added to a copy of the scene and goes to its last clip.
        if (display_record) {
            auto edited = std::make_shared<data::SceneResource>(*scene);
            edited->clips.back().sparse_poses.push_back({});
            scene = edited;
        }
        // With no members at all the source has nothing to serve, which produces the not-found
        // message.
        if (left_out == "x703") return {};
        return {{"x703", scene}};
    }
};

TEST(SpecialFiveAssets, LoadsBothCursorsAtFrameZero) {
    world::SceneResourceCache cache{support::scene_members_source(SpecialFiveDisc{}.members())};
    const auto assets = load_special_five_assets(cache);
    ASSERT_TRUE(assets.has_value()) << assets.error();
    EXPECT_EQ(assets->scene->member_name, "x703");
    // The cursors follow a fixed order, ANM_x703nut0 first and ANM_x703atc0 second. Both clips are
    // added in that order, hence clip indices 0 and 1.
    EXPECT_EQ(assets->cursors[0], (world::ClipCursor{.clip = 0, .frame = 0, .sample_frame = 0, .step = 256}));
    EXPECT_EQ(assets->cursors[1].clip, 1u);
}

TEST(SpecialFiveAssets, RefuseAnyOtherLayout) {
    constexpr const char* layout = "unresolved Lathrim x703 animation/model layout";
    // A missing member or clip is named in its own message, while every wrong layout shares one
    // text. Seven drawable objects with no bare one still make seven posed objects, so that case
    // fails on the drawable count alone; six drawable and two bare make eight and fail on the
    // total.
    const struct {
        const char* name;
        SpecialFiveDisc disc;
        std::string message;
    } cases[] = {
        {"no member", {.left_out = "x703"}, "not found: x703"},
        {"no attack clip", {.left_out = "ANM_x703atc0"}, "missing Lathrim ANM_x703atc0"},
        {"an attack clip of 17 frames", {.atc_frames = 17}, layout},
        {"a clip that does not loop", {.atc_loops = false}, layout},
        {"seven drawable objects", {.nut_drawn = 7, .nut_bare = 0}, layout},
        {"eight posed objects", {.nut_bare = 2}, layout},
        {"a model with a link word", {.linked = true}, layout},
        {"a clip with a display record", {.display_record = true}, layout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world::SceneResourceCache cache{support::scene_members_source(c.disc.members())};
        const auto assets = load_special_five_assets(cache);
        ASSERT_FALSE(assets.has_value());
        EXPECT_EQ(assets.error(), c.message);
    }
}

}  // namespace
}  // namespace ostwend::client
