/*
 * Follows phase effects from loading to drawing. A synthetic scene supplies the clips;
 * bind_phase_animation ties an effect to the clip of its kind and, if it has one, to its actor.
 * step_phase_animation then advances that animation once per call, using the callbacks of a
 * PhaseFrame for the camera and visibility, appending sound cues and returning a PhaseDraw, which
 * draw_phase_actor turns into posed models. The animation carries its state from one step to the
 * next, so the step tables must be read in order. Broken preconditions end the process and are
 * covered by death tests.
 */
#include "client/effects/cinematic/phase_fx.hpp"

#include "client/effects/spells/spell_recording_sink.hpp"
#include "data/native/host_single.hpp"
#include "support/effect_state_scenes.hpp"
#include "world/model/scene_cache.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using data::native_word;

NativeVec4 phase_quad(float x, float y, float z) { return {native_word(x), native_word(y), native_word(z), data::NATIVE_ONE}; }

// The order matters: the binding test expects kind 19 + i to use clip i, so kind 21 gets the third
// name, ANM_xdhprol0.
const char* const DRAIN_CLIPS[] = {"ANM_xdhpros0", "ANM_xdhprom0", "ANM_xdhprol0",
                                   "ANM_xdhpros1", "ANM_xdhprom1", "ANM_xdhprol1"};

// The drain clips (10 frames, the second a one-frame looping clip) and "ANM_x071" of 5 frames, less `left_out`.
std::shared_ptr<const data::SceneResource> phase_scene(const std::string& member, const std::string& left_out = "") {
    support::SceneSpec spec{.member = member};
    for (const char* name : DRAIN_CLIPS)
        if (name != left_out) spec.clips.push_back({.name = name, .frames = 10});
    // Index 1 is ANM_xdhprom0 provided neither of the first two names is left out; the callers
    // here leave out only later ones. Kind 20 binds this clip in the step tables.
    spec.clips[1].frames = 1;
    spec.clips[1].loops = true;
    // Added last so that the drain clips keep the indexes 0 to 5 on which the kinds depend.
    if (left_out != "ANM_x071") spec.clips.push_back({.name = "ANM_x071", .frames = 5, .objects = 2});
    return support::spec_scene(spec);
}

// A frame with the camera at `camera`, no ring and every position in view unless told otherwise.
struct PhaseTestFrame {
    NativeVec4 camera = phase_quad(0, 0, 0);
    bool in_view = true;
    int ring_calls = 0;
    // The callbacks hold a pointer to this object and read its fields when called. A changed
    // camera or in_view therefore takes effect at once, and the returned frame must not outlive
    // the object. Returning the position unchanged stands for having no ring.
    PhaseFrame frame() {
        return {.ring_nearest_position = [this](const NativeVec4& p) { ++ring_calls; return p; },
                .stored_position = [this] { return camera; },
                .arc_test = [this](const NativeVec4&) { return in_view; }};
    }
};

// The x of 100 is what the drawing test finds again as the translation of the first posed object.
PhaseEffect block_effect() {
    return {.position = phase_quad(100, 0, 0), .instance = 1, .kind = PHASE_KIND_BLOCK, .flags = 0x13};
}

TEST(PhaseResources, LoadTheBlockAndDrainClips) {
    const auto block = load_x071_animation(phase_scene("particle"));
    ASSERT_TRUE(block.has_value()) << block.error();
    EXPECT_EQ(block->scene->member_name, "particle");

    // Unlike the block loader, which is handed a scene, the drain loader fetches its member by
    // name through the cache.
    world::SceneResourceCache cache{support::scene_members_source({{"drain", phase_scene("drain")}})};
    const auto drain = load_drain_animations(cache);
    ASSERT_TRUE(drain.has_value()) << drain.error();
    EXPECT_EQ(drain->scene->member_name, "drain");
}

TEST(PhaseResources, NameTheFirstMissingPiece) {
    const auto block = load_x071_animation(phase_scene("particle", "ANM_x071"));
    ASSERT_FALSE(block.has_value());
    EXPECT_EQ(block.error(), "missing Lathrim ANM_x071");

    const struct {
        const char* name;
        support::SceneMembers members;
        std::string message;
    } cases[] = {
        {"no drain member", {}, "not found: drain"},
        {"one clip of six missing", {{"drain", phase_scene("drain", "ANM_xdhprom1")}}, "missing Lathrim ANM_xdhprom1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each case, so a scene kept from an earlier case cannot answer for this
        // one.
        world::SceneResourceCache cache{support::scene_members_source(c.members)};
        const auto drain = load_drain_animations(cache);
        ASSERT_FALSE(drain.has_value());
        EXPECT_EQ(drain.error(), c.message);
    }
}

TEST(PhaseEffects, BindTheKindsClipOrNothingWithoutAnInstance) {
    const auto scene = phase_scene("drain");
    for (std::uint16_t kind = 19; kind <= 24; ++kind) {
        SCOPED_TRACE(kind);
        const auto bound = bind_phase_animation(scene, {.instance = 1, .kind = kind}, nullptr, 0);
        ASSERT_TRUE(bound.has_value());
        ASSERT_TRUE(bound->binding.has_value());
        EXPECT_EQ(bound->binding->cursor.clip, kind - 19u);
    }
    // Having no instance is not an error: the bind succeeds and merely leaves the binding empty.
    const auto idle = bind_phase_animation(scene, {.instance = 0, .kind = 20}, nullptr, 0);
    ASSERT_TRUE(idle.has_value());
    EXPECT_FALSE(idle->binding.has_value());

    const auto missing = bind_phase_animation(phase_scene("drain", "ANM_xdhprol0"), {.instance = 1, .kind = 21}, nullptr, 0);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing Lathrim boss animation ANM_xdhprol0");

    // Kind 25 lies just past the drain range, and beyond that only 170 is accepted. The pattern is
    // a regular expression, so its brackets and bar are escaped.
    EXPECT_DEATH((void)bind_phase_animation(scene, {.kind = 25}, nullptr, 0), "matches!\\(effect.kind, 19..=24 \\| 170\\)");
    // The ids agree here, both being 4, so it is the null actor pointer alone that ends the
    // process.
    EXPECT_DEATH((void)bind_phase_animation(scene, {.actor_id = 4, .kind = 19}, nullptr, 4),
                 "phase actor pointer must be bound");
}

// One row per step of an effect: drawn, the cursor's frame after it, its flags and alive byte, cues so far.
struct PhaseStepRow {
    bool drawn;
    // Counted in 256ths of a frame. It is not compared once the binding has been released, so the
    // 0 in a closing row is only a filler.
    std::uint32_t frame;
    std::uint8_t finished;
    std::uint8_t alive;
};

// One animation goes through all the rows, each row being a single step. A failure in an early row
// therefore tends to bring down the later ones.
void expect_phase_steps(PhaseAnimation& animation, PhaseTestFrame& view, const std::vector<PhaseStepRow>& rows) {
    std::vector<FieldSoundCue> cues;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const PhaseDraw draw = step_phase_animation(animation, view.frame(), cues);
        EXPECT_EQ(draw.drawn, rows[i].drawn);
        if (animation.binding) EXPECT_EQ(animation.binding->cursor.frame, rows[i].frame);
        EXPECT_EQ((animation.effect.flags & PHASE_FINISHED) != 0, rows[i].finished != 0);
        EXPECT_EQ(animation.effect.alive, rows[i].alive);
    }
}

// Ending takes two steps in these tables: one sets the finished flag while the effect is still
// alive, and the next releases it without drawing.
TEST(PhaseEffects, StepTablesOfTheirLives) {
    const auto scene = phase_scene("drain");
    PhaseTestFrame view;
    {
        SCOPED_TRACE("a one-frame looping clip finishes on its first advance, is released a step later");
        auto a = bind_phase_animation(scene, {.instance = 1, .kind = 20, .flags = 0x13}, nullptr, 0).value();
        expect_phase_steps(a, view, {{true, 0, 1, 1}, {false, 0, 1, 0}});
        EXPECT_FALSE(a.binding.has_value());
        EXPECT_EQ(a.effect.instance, 0u);
        // Two steps were taken but the age is 1, so the releasing step does not add to it.
        EXPECT_EQ(a.effect.age, 1u);
    }
    {
        SCOPED_TRACE("duration 0 finishes on the second step");
        auto a = bind_phase_animation(scene, {.instance = 1, .kind = 19, .duration = 0, .flags = 0x13}, nullptr, 0).value();
        expect_phase_steps(a, view, {{true, 256, 0, 1}, {true, 512, 1, 1}, {false, 0, 1, 0}});
    }
    {
        SCOPED_TRACE("duration 2 finishes on the fourth step");
        // The last live step is number duration + 2, here the fourth. The clip has ten frames and
        // the cursor is only at 1024, or frame 4, so it is the timer that ends the effect and not
        // the clip.
        auto a = bind_phase_animation(scene, {.instance = 1, .kind = 22, .duration = 2, .flags = 0x13}, nullptr, 0).value();
        expect_phase_steps(a, view, {{true, 256, 0, 1}, {true, 512, 0, 1}, {true, 768, 0, 1}, {true, 1024, 1, 1},
                                     {false, 0, 1, 0}});
    }
    {
        SCOPED_TRACE("hidden: the cursor stands while the timers run");
        // 0x17 is the usual 0x13 with bit 0x04 added, and that bit hides the effect. It finishes
        // on the second step, just as the visible effect of duration 0 does.
        auto a = bind_phase_animation(scene, {.instance = 1, .kind = 19, .duration = 0, .flags = 0x17}, nullptr, 0).value();
        expect_phase_steps(a, view, {{false, 0, 0, 1}, {false, 0, 1, 1}, {false, 0, 1, 0}});
    }
    {
        SCOPED_TRACE("a far effect is not drawn but its clip advances");
        PhaseTestFrame far;
        // The camera is moved 6000 along x, beyond the distance at which effects are drawn.
        far.camera = phase_quad(6000, 0, 0);
        auto a = bind_phase_animation(scene, {.instance = 1, .kind = 19, .flags = 0x13}, nullptr, 0).value();
        expect_phase_steps(a, far, {{false, 256, 0, 1}, {false, 512, 0, 1}});
        EXPECT_EQ(a.effect.flags & PHASE_VISIBLE, 0);
    }
    {
        SCOPED_TRACE("the clip's end finishes a block effect");
        // A clip of five frames ends on frame 4, and 4 * 256 is 1024, the value reached on the
        // fourth step.
        auto a = bind_phase_animation(phase_scene("particle"), block_effect(), nullptr, 0).value();
        expect_phase_steps(a, view, {{true, 256, 0, 1}, {true, 512, 0, 1}, {true, 768, 0, 1}, {true, 1024, 1, 1},
                                     {false, 0, 1, 0}});
    }
}

TEST(PhaseEffects, DrainKindsBelow22CueOnceAtAge30EvenWithoutAnInstance) {
    const auto scene = phase_scene("drain");
    PhaseTestFrame view;
    for (const std::uint16_t kind : {19, 20, 21, 22, 24, 170}) {
        SCOPED_TRACE(kind);
        // A duration of 40 keeps the effect running through all 40 steps, so age and timer both
        // reach 40.
        auto a = bind_phase_animation(scene, {.position = phase_quad(5, 6, 7), .instance = 0, .kind = kind, .duration = 40},
                                      nullptr, 0)
                     .value();
        std::vector<FieldSoundCue> cues;
        std::vector<std::size_t> cued_steps;
        for (std::size_t step = 0; step < 40; ++step) {
            const std::size_t before = cues.size();
            EXPECT_FALSE(step_phase_animation(a, view.frame(), cues).drawn);
            if (cues.size() != before) cued_steps.push_back(step);
        }
        EXPECT_EQ(a.effect.age, 40u);
        EXPECT_EQ(a.effect.timer, 40u);
        if (kind < 22) {
            // Step 30 is the 31st call: the age starts at 0 and is compared before it is raised.
            EXPECT_EQ(cued_steps, std::vector<std::size_t>{30});
            ASSERT_EQ(cues.size(), 1u);
            EXPECT_EQ(cues[0], (FieldSoundCue{.sound = 79, .position = phase_quad(5, 6, 7)}));
        } else {
            EXPECT_TRUE(cues.empty());
        }
    }
}

TEST(PhaseEffects, FollowTheirActorAndDrawAtItsPlace) {
    const auto scene = phase_scene("drain");
    // The animation shares this actor, so moving it later in the test moves the effect without a
    // new bind.
    auto actor = std::make_shared<PhaseActor>(PhaseActor{.position = phase_quad(40, 50, 60)});
    PhaseTestFrame view;
    auto a = bind_phase_animation(scene,
                                  {.scale = phase_quad(2, 2, 2), .actor_id = 9, .instance = 1, .alpha = native_word(0.5f),
                                   .kind = 19, .flags = 0x13},
                                  actor, 9)
                 .value();
    std::vector<FieldSoundCue> cues;
    PhaseDraw draw = step_phase_animation(a, view.frame(), cues);
    ASSERT_TRUE(draw.drawn);
    // Row 3 of the matrix is the translation. It holds the actor's position, which replaces
    // whatever the effect itself was given.
    EXPECT_EQ(draw.world[3], phase_quad(40, 50, 60));
    EXPECT_NEAR(data::host_single(draw.world[0][0]), 2.0f, 1e-6f);
    EXPECT_EQ(draw.alpha, native_word(0.5f));  // near the camera the fade is 1
    EXPECT_EQ(draw.cursor.frame, 256u);
    // A single step puts two positions through the ring callback.
    EXPECT_EQ(view.ring_calls, 2);

    actor->position = phase_quad(41, 50, 60);
    draw = step_phase_animation(a, view.frame(), cues);
    EXPECT_EQ(draw.world[3][0], native_word(41.0f));

    // The effect still names actor 9, so a bound id of 8 means the pointer belongs to another
    // actor. The death test runs in a child process, which leaves the animation usable for the
    // next check.
    a.bound_actor_id = 8;
    EXPECT_DEATH(step_phase_animation(a, view.frame(), cues), "phase actor pointer changed without rebinding");
    // The id is still wrong at this point, yet the message is the one about the missing pointer,
    // so the null check comes before the id check.
    a.actor = nullptr;
    EXPECT_DEATH(step_phase_animation(a, view.frame(), cues), "phase actor pointer must be bound");
}

TEST(PhaseEffects, TheDrawPosesTheClipAtTheEntry) {
    const auto block = load_x071_animation(phase_scene("particle")).value();
    PhaseTestFrame view;
    auto a = bind_phase_animation(block.scene, block_effect(), nullptr, 0).value();
    std::vector<FieldSoundCue> cues;
    const PhaseDraw draw = step_phase_animation(a, view.frame(), cues);
    ASSERT_TRUE(draw.drawn);
    RecordingSpellDraws sink;
    const AnimatedClumpFaults faults = draw_phase_actor(block, draw, sink);
    EXPECT_FALSE(faults.ungrouped_skin.has_value());
    ASSERT_EQ(sink.posed.size(), 2u);  // both objects of the clip
    // Element 12 of the flat matrix is the x translation. The first object sits at the effect's
    // 100 and the second one unit further along.
    EXPECT_FLOAT_EQ(sink.posed[0].request.world[12], 100.0f);
    EXPECT_FLOAT_EQ(sink.posed[1].request.world[12], 101.0f);
    EXPECT_FLOAT_EQ(sink.posed[0].request.alpha, 1.0f);

    // 1/256 is about 0.0039, below the limit of 1/128, about 0.0078. Only the alpha differs from
    // the draw that posed two objects, so the empty sink is due to the fade alone.
    PhaseDraw faint = draw;
    faint.alpha = native_word(1.0f / 256.0f);  // at or below 1/128: skipped
    RecordingSpellDraws none;
    draw_phase_actor(block, faint, none);
    EXPECT_TRUE(none.posed.empty());
}

}  // namespace
}  // namespace ostwend::client
