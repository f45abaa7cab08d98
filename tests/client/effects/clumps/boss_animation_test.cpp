/*
 * Checks how a named clip is bound to a boss, how its cursor advances and where its channel states
 * come from. Binding looks the clip up in the scene, resets the cursor and makes one state a
 * channel, or shares the state of an attached clump; advance then moves the cursor and tells
 * whether the clip has ended. Binding has to come first, as advancing or reading the cursor of an
 * unbound binding dies. States are shared pointers, so the tests compare them by identity to tell
 * a shared state from a new one.
 */
#include "client/effects/clumps/boss_animation.hpp"

#include "support/anm_scene.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

// A scene of clips "ANM_a" (10 frames, not looping), "ANM_loop" (10 looping), "ANM_one" (1 looping) and
// "ANM_none" (0 frames); each clip's channels are tracks of objects 5, 6 and 5 again, object 6 with a model.
std::shared_ptr<const data::SceneResource> binding_scene() {
    support::AnmSceneBuilder b{"xboss"};
    // Five objects come first so that the next two get the ids 5 and 6, which the tests use as
    // literals.
    for (int i = 0; i < 5; ++i) b.object("OBJ_pad" + std::to_string(i));
    const std::uint32_t five = b.object("OBJ_five");
    const std::uint32_t six = b.object("OBJ_six");
    b.model(900, {{}});
    b.instance(six, {.model = 900});
    const struct {
        const char* name;
        std::uint32_t frames;
        bool loops;
    } clips[] = {{"ANM_a", 10, false}, {"ANM_loop", 10, true}, {"ANM_one", 1, true}, {"ANM_none", 0, false}};
    // The order of this table sets the clip indices: ANM_loop is clip 1, as the first test expects
    // in its cursor.
    for (const auto& c : clips) {
        data::AnimationClip& clip = b.clip(b.object(c.name), c.frames, c.loops, {five, six});
        // Object 5 has two tracks in the clip, which lets the tests tell a state made for a
        // channel from one made for an object.
        for (const std::uint32_t id : {five, six, five}) clip.tracks.push_back(support::anm_track(id, support::anm_v3(0, 0, 0)));
    }
    return b.build();
}

TEST(AnimationBinding, BindsTheNamedClipAndMakesItsChannelStates) {
    const auto scene = binding_scene();
    AnimationBinding binding{.default_step = 512};
    ASSERT_TRUE(bind_boss_animation(binding, scene, "ANM_loop").has_value());
    EXPECT_EQ(binding.scene, scene);
    EXPECT_EQ(binding.cursor, (world::ClipCursor{.clip = 1, .frame = 0, .sample_frame = 0, .step = 512}));
    ASSERT_TRUE(binding.channels.has_value());
    ASSERT_EQ(binding.channels->size(), 3u);
    // Only object 6 has a model; every channel has its own state.
    EXPECT_FALSE((*binding.channels)[0]->flag);
    EXPECT_TRUE((*binding.channels)[1]->flag);
    // Both channels belong to object 5 and have equal contents, so only the comparison of pointers
    // shows that they are separate.
    EXPECT_NE((*binding.channels)[0], (*binding.channels)[2]);
}

TEST(AnimationBinding, AttachedClumpsShareTheLastChannelOfTheirObject) {
    const auto scene = binding_scene();
    // Both clumps carry the very scene that is bound, since a clump of another resource makes the
    // bind fail.
    auto first = std::make_shared<AttachedClump>(AttachedClump{.scene = scene});
    auto second = std::make_shared<AttachedClump>(AttachedClump{.scene = scene});
    const auto a = std::make_shared<AnimationChannelState>();
    const auto b = std::make_shared<AnimationChannelState>();
    const auto c = std::make_shared<AnimationChannelState>();
    first->states = {{5, a}, {6, b}};
    second->states = {{5, c}};  // a later clump replaces the earlier one's entry
    // The order counts: second comes later, so its c wins over a for object 5, while b stays for
    // object 6, which second does not name.
    AnimationBinding binding{.attached = {first, second}};
    ASSERT_TRUE(bind_boss_animation(binding, scene, "ANM_a").has_value());
    ASSERT_EQ(binding.channels->size(), 3u);
    EXPECT_EQ((*binding.channels)[1], b);
    EXPECT_EQ((*binding.channels)[2], c);  // the last channel of object 5
    // The earlier channel of object 5 shares with neither clump and gets a state of its own.
    EXPECT_NE((*binding.channels)[0], a);
    EXPECT_NE((*binding.channels)[0], c);
}

TEST(AnimationBinding, AFailedBindLeavesTheBindingAsItWas) {
    const auto scene = binding_scene();
    // A copy has the same contents at another address, so the bind can refuse it only by comparing
    // the resource's identity.
    auto other = std::make_shared<const data::SceneResource>(*scene);  // equal, but another resource
    const struct {
        const char* name;
        std::string clip;
        bool foreign_clump;
        std::string message;
    } cases[] = {
        {"a name the scene lacks", "ANM_gone", false, "missing Lathrim boss animation ANM_gone"},
        {"a clump of another resource", "ANM_a", true,
         "Lathrim boss animation and attached clump use different resources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationBinding binding;
        ASSERT_TRUE(bind_boss_animation(binding, scene, "ANM_loop").has_value());
        advance(binding);
        const world::ClipCursor running = binding.cursor;
        // Copies the pointers, which also keeps the states alive: a state made by the failed bind
        // could not reuse an old address and pass as unchanged.
        const auto channels = binding.channels;
        // Added only after the first bind, which would otherwise fail for the same reason.
        if (c.foreign_clump) binding.attached.push_back(std::make_shared<AttachedClump>(AttachedClump{.scene = other}));
        const auto bound = bind_boss_animation(binding, scene, c.clip);
        ASSERT_FALSE(bound.has_value());
        EXPECT_EQ(bound.error(), c.message);
        EXPECT_EQ(binding.cursor, running);
        EXPECT_EQ(binding.channels, channels);
        EXPECT_EQ(binding.scene, scene);
    }
}

// Positions count in 256ths of a frame, so the last frame of a ten-frame clip is 9 * 256 = 2304.
// From 2048 a step of 512 would reach 2560 and is held at 2304. A looping clip that reaches 2304
// still shows it, while its frame already goes back to 0 for the next step.
TEST(AnimationBinding, AdvancesInIntegerSteps) {
    const struct {
        const char* name;
        std::string clip;
        std::uint16_t step;
        std::uint32_t from;
        bool ended;
        std::uint32_t frame, shown;
    } cases[] = {
        {"one frame ends at once though it loops", "ANM_one", 256, 0, true, 0, 0},
        {"zero frames end at once", "ANM_none", 256, 0, true, 0, 0},
        {"a step inside the clip", "ANM_a", 256, 0, false, 256, 256},
        {"half a frame", "ANM_a", 128, 0, false, 128, 128},
        {"reaching frame 9 ends a plain clip", "ANM_a", 256, 2048, true, 2304, 2304},
        {"then it stays there", "ANM_a", 256, 2304, true, 2304, 2304},
        {"a step of 512 from frame 8 is clamped", "ANM_a", 512, 2048, true, 2304, 2304},
        {"a looping clip shows frame 9, then 0", "ANM_loop", 256, 2048, false, 0, 2304},
        {"a looping clip from 0 again", "ANM_loop", 256, 0, false, 256, 256},
    };
    const auto scene = binding_scene();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationBinding binding{.default_step = c.step};
        ASSERT_TRUE(bind_boss_animation(binding, scene, c.clip).has_value());
        // Binding sets the cursor to 0, so the starting point has to be written after it.
        binding.cursor.frame = c.from;
        binding.cursor.sample_frame = c.from;
        EXPECT_EQ(advance(binding), c.ended);
        EXPECT_EQ(binding.cursor.frame, c.frame);
        EXPECT_EQ(binding.cursor.sample_frame, c.shown);
        // The step comes from default_step and stays as it was, even when the move was clamped.
        EXPECT_EQ(binding.cursor.step, c.step);
    }
}

TEST(AnimationBinding, UnboundUseIsAnInvariant) {
    AnimationBinding binding;
    EXPECT_DEATH(advance(binding), "advance requires a bound animation");
    EXPECT_DEATH(bound_animation_cursor(binding), "draw requires a bound animation");
}

TEST(BossAnimationFlags, TakesTheCacheFirstAndNeverFillsIt) {
    // The flag is false, the opposite of what object 7's model would give, so a lookup that
    // skipped the cache would be noticed.
    const auto cached = std::make_shared<AnimationChannelState>(AnimationChannelState{.flag = false});
    const std::map<std::uint64_t, SharedChannelState> cache{{11, cached}};
    const std::unordered_map<std::uint32_t, std::uint32_t> models{{7, 900}};
    // The first number is added to the base key 10 for the cache lookup, the second is the object
    // looked up among the models. Key 10 is not cached and object 7 has a model, so the flag is
    // true; key 12 is not cached and object 8 has none, so it is false.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> objects{{0, 7}, {1, 7}, {2, 8}};
    const auto flags = boss_animation_flags(objects, cache, 10, models);
    ASSERT_EQ(flags.size(), 3u);
    EXPECT_TRUE(flags[0]->flag);
    EXPECT_EQ(flags[1], cached);  // key 10 + 1, although object 7 has a model
    EXPECT_FALSE(flags[2]->flag);
    EXPECT_EQ(cache.size(), 1u);
    // The first result is still held here, so the second call's state cannot land on the same
    // address.
    EXPECT_NE(flags[0], boss_animation_flags(objects, cache, 10, models)[0]);  // a new allocation each time
}

}  // namespace
}  // namespace ostwend::client
