// The defeat presentation of the field: built from a key, run by server frame, its experience cost once, and the
// pictures the frame lays over its list.

#include "client/field/field_defeat.hpp"

#include "client/effects/overlays/defeat_overlay.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_scene.hpp"

#include "data/effect/random_streams.hpp"
#include "draw/draw_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace ostwend::client {
namespace {

// Packs the three words one after another, lowest byte first. For start 100, item 5 and experience
// 250, byte 0 is 0x64, byte 8 is 0x05 and byte 16 is 0xFA.
std::array<std::uint8_t, 24> defeat_test_key(std::uint64_t start, std::uint64_t item, std::uint64_t experience) {
    std::array<std::uint8_t, 24> key{};
    const std::uint64_t words[] = {start, item, experience};
    for (std::size_t w = 0; w < 3; ++w)
        for (std::size_t b = 0; b < 8; ++b) key[8 * w + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
    return key;
}

TEST(FieldDefeat, APresentationTakesOneDrawOfTheFieldsStream) {
    std::uint64_t rng_state = 7;
    const DefeatPresentation presentation = build_defeat_static(defeat_test_key(100, 5, 250), rng_state);
    // A second stream from the same state 7 is advanced by one draw. Matching both its state and
    // its result shows that building the presentation moves the field's stream exactly once.
    data::LcgStream once{7};
    const std::uint32_t seed = data::lcg_next(once);
    EXPECT_EQ(rng_state, once.state);
    EXPECT_EQ(presentation.seed, seed);
    EXPECT_EQ(presentation.tag, 0u);
    EXPECT_EQ(presentation.steps, 0u);
    ASSERT_TRUE(presentation.replay);
    EXPECT_EQ(presentation.replay->stamp, (DefeatStamp{100, 5, 250}));
    // The picture is the one a replay of that stamp over the same stream builds.
    data::LcgStream same{7};
    // The comparison stream starts again at 7, the state before the seed was drawn, because the
    // replay's picture is built from that point.
    EXPECT_EQ(presentation.replay->overlay, new_defeat_replay({100, 5, 250}, same).overlay);
}

TEST(FieldDefeat, TheReplayFollowsServerFramesAndCostsItsExperienceOnce) {
    FieldScene scene;
    scene.rng_state = 0x1234;
    scene.defeat_static = build_defeat_static(defeat_test_key(100, 0, 250), scene.rng_state);
    // Saved after the build has taken its own draw, so the later comparison covers just the
    // running of the replay.
    const std::uint64_t stream = scene.rng_state;

    // The rows share one scene and must run in this order, since each starts from the tag and
    // steps the previous one left. Steps count from the start frame: 180 - 100 = 80, while 900 -
    // 100 = 800 is held at 262.
    const struct {
        std::uint64_t frame;
        std::optional<std::int64_t> experience;
        std::uint32_t tag;
        std::uint32_t steps;
    } cases[] = {
        {99, std::nullopt, 0, 0},   // before the start frame nothing runs
        {100, 250, 1, 0},           // the first index costs the experience
        {100, std::nullopt, 1, 0},  // the same frame again runs nothing
        {180, std::nullopt, 1, 80},
        {900, std::nullopt, 1, 262},  // a long jump stops at the last index
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(defeat_experience(scene, c.frame), c.experience);
        EXPECT_EQ(scene.defeat_static->tag, c.tag);
        EXPECT_EQ(scene.defeat_static->steps, c.steps);
    }
    EXPECT_EQ(scene.rng_state, stream) << "the picture draws from a copy of the field's stream";
    // Index 75 falls inside the single jump from frame 100 to 180, so the request appears only if
    // the skipped indices are run one by one. The later calls must not add a second.
    EXPECT_EQ(std::count_if(scene.sound_requests.begin(), scene.sound_requests.end(),
                            [](const SoundRequest& r) { return r.kind == 4; }),
              1)
        << "the music stops once, at index 75";

    FieldScene none;
    EXPECT_EQ(defeat_experience(none, 100), std::nullopt);
    // Having a presentation is not enough: with no replay there is no stamp to read a start frame
    // or an experience from.
    none.defeat_static = DefeatPresentation{.tag = 1};
    EXPECT_EQ(defeat_experience(none, 100), std::nullopt) << "a presentation without its replay";
}

TEST(FieldDefeat, AnExperienceBeyondTheSignedRangeIsHeldAtItsTop) {
    FieldScene scene;
    // All 64 bits set is 2^64 - 1, which a plain conversion to a signed value would turn into -1.
    // Start and frame are both 0, so the first call already reports the cost.
    scene.defeat_static = build_defeat_static(defeat_test_key(0, 0, ~0ull), scene.rng_state);
    EXPECT_EQ(defeat_experience(scene, 0), std::numeric_limits<std::int64_t>::max());
}

TEST(FieldDefeat, TheFramesHooksLayTheTornPictureOverTheList) {
    FieldScene scene;
    scene.defeat_static = build_defeat_static(defeat_test_key(10, 0, 1), scene.rng_state);
    std::unique_ptr<FieldFrameHooks> hooks = field_frame_hooks();
    // A reference, so the sizes read in the loop follow the replay as it advances. It is valid as
    // long as the scene's presentation is not replaced.
    const DefeatStatic& picture = scene.defeat_static->replay->overlay;
    std::size_t items = 0;
    // Run the replay until its script tears the picture (from its 75th frame on).
    for (std::uint64_t frame = 10; frame <= 10 + 201 && items == 0; ++frame) {
        (void)hooks->defeat_experience(scene, frame);
        items = picture.tint_items.size() + picture.overlay_items.size();
        if (items != 0) EXPECT_GE(scene.defeat_static->steps, 75u);
    }
    ASSERT_GT(items, 0u);

    draw::DrawList list;
    // One item is already in the list, so the counts show that overlays are appended and the
    // earlier content is kept.
    list.cmds.emplace_back(draw::Prim{});
    hooks->push_overlays(scene, false, false, list);
    EXPECT_EQ(list.cmds.size(), 1u);
    // Only the first flag differs from the call before, so it alone decides whether the picture is
    // laid over the list.
    hooks->push_overlays(scene, true, false, list);
    EXPECT_EQ(list.cmds.size(), 1u + items);
}

TEST(FieldDefeat, TheClosingPictureShowsAfterItsQuietStepsAndEnds) {
    std::uint64_t rng_state = 99;
    std::unique_ptr<DefeatStaticExit> exit = start_defeat_static_exit(rng_state);
    EXPECT_NE(rng_state, 99u) << "its bands come from the field's stream";
    std::vector<SoundRequest> sounds;
    int steps = 0;
    bool finished = false;
    bool drew_before_91 = false;
    bool drew_after = false;
    // The limit of 200 lies above the expected 150, so an exit that never finishes fails the
    // checks instead of hanging the test.
    while (!finished && steps < 200) {
        finished = exit->step(rng_state, sounds);
        ++steps;
        draw::DrawList list;
        exit->push_overlay(list);
        // Progress is read after the step, so 91 is the first value at which a picture may appear.
        if (exit->progress() < 91 && !list.cmds.empty()) drew_before_91 = true;
        if (exit->progress() >= 91 && !list.cmds.empty()) drew_after = true;
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(steps, 150);
    EXPECT_EQ(exit->progress(), 150);
    EXPECT_FALSE(drew_before_91);
    EXPECT_TRUE(drew_after);
    // Reading the front of an empty vector is undefined, so the test must stop here if no sound
    // was requested.
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.front().kind, 15) << "the lead-in's ping";
}

}  // namespace
}  // namespace ostwend::client
