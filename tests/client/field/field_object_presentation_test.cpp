/*
 * Steps field objects one frame at a time and checks the state, clip, alpha and transform that
 * come out, then the ground lights that append_chest_lights adds. objpass_model builds a scene of
 * bare named clips, objpass_object sets one object on one of those clips by index, and
 * objpass_alphas turns a run of steps into a list of alphas. Objects carry their state from step
 * to step, so an expectation holds only for the step count it was written for.
 */
#include "client/field/field_object_presentation.hpp"

#include "client/field/field_actors.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

// Clips by name with their frame counts; "loop" clips restart at their last frame.
std::shared_ptr<const TreasureModel> objpass_model(const std::vector<std::tuple<std::string, std::uint32_t, bool>>& clips) {
    auto scene = std::make_shared<data::SceneResource>();
    for (const auto& [name, frames, loops] : clips) {
        data::AnimationClip clip;
        clip.frame_count = frames;
        clip.ends_with_minus_two = loops;
        // The index is read before push_back, so it is the slot this clip is about to fill: 0 for
        // the first, 1 for the second. With the two lines swapped, a name would point one past its
        // clip.
        scene->clip_by_name.emplace(name, static_cast<std::uint32_t>(scene->clips.size()));
        scene->clips.push_back(std::move(clip));
    }
    auto model = std::make_shared<TreasureModel>();
    model->scene = std::move(scene);
    return model;
}

// clip is an index into the list given to objpass_model. Fields not set here keep their defaults,
// so a test that needs a clip rate or a state step count sets it afterwards.
FieldObject objpass_object(std::uint8_t kind, std::uint8_t state, std::uint64_t clip,
                           const std::shared_ptr<const TreasureModel>& model) {
    FieldObject object;
    object.update.kind = kind;
    object.update.position = {100.0f, 200.0f, 10.0f, 1.0f};
    object.model = model;
    object.clip = clip;
    object.state = state;
    return object;
}

// The alpha of each step, -1 for a step without a draw.
std::vector<float> objpass_alphas(std::vector<FieldObject>& objects, const ObjectPassView& view, int steps) {
    std::vector<float> alphas;
    std::vector<FieldObjectDraw> draws;
    for (int i = 0; i < steps; ++i) {
        // The same draws vector goes into each step, so a -1 depends on the step replacing the old
        // list; leftover draws would hide that the object is gone.
        step_field_objects(objects, view, draws);
        alphas.push_back(draws.empty() ? -1.0f : draws.front().alpha);
    }
    return alphas;
}

TEST(FieldObjectPresentation, ChestOpensFadesOverThirtyStepsAndFinishesTwoStepsAfterDone) {
    const auto model = objpass_model({{"ANM_xgbbox00", 4, true}, {"ANM_xgbbox02", 10, false}});
    // A 10-frame opening clip ends long before its 30th step; the fade starts on the step after the 30th.
    std::vector objects{objpass_object(0, OBJECT_OPENING, 1, model)};
    const ObjectPassView view;
    // One entry per step: 30 opaque opening steps, 30 fading ones and three without a draw make
    // the 63 steps run below.
    std::vector<float> expected(30, 1.0f);
    // The level is 1 - c/30, so c = 0 still gives 1.0 and the 31st step looks opaque although the
    // fade has begun. The sum is done in native words because the vectors are compared exactly and
    // a host float formula could round differently.
    for (int c = 0; c < 30; ++c)
        expected.push_back(data::host_single(data::native_minus(
            data::NATIVE_ONE, data::native_div(data::native_i32_to_f32(c), data::native_word(30.0f)))));
    expected.insert(expected.end(), {-1.0f, -1.0f, -1.0f});
    EXPECT_EQ(objpass_alphas(objects, view, 63), expected);
    EXPECT_EQ(objects[0].state, OBJECT_DONE);
    EXPECT_EQ(objects[0].finished, 1);
    EXPECT_FLOAT_EQ(expected[31], 29.0f / 30.0f);
    EXPECT_NEAR(expected[59], 1.0f / 30.0f, 1e-7);
}

TEST(FieldObjectPresentation, FinishedIsSetTwoStepsAfterTheDoneState) {
    const auto model = objpass_model({{"ANM_xgbcont0", 4, true}});
    std::vector objects{objpass_object(7, OBJECT_BROKEN, 0, model)};
    std::vector<FieldObjectDraw> draws;
    std::vector<int> finished;
    for (int i = 0; i < 9; ++i) {
        step_field_objects(objects, {}, draws);
        finished.push_back(objects[0].finished);
    }
    // Six broken steps (the sixth enters the done state), then two steps of the countdown.
    EXPECT_EQ(finished, (std::vector{0, 0, 0, 0, 0, 0, 0, 1, 1}));
}

TEST(FieldObjectPresentation, OpeningWaitsForTheClipToHaveEndedOnThePreviousStep) {
    // A 40-frame opening clip reaches its last frame on step 39: the fade starts on step 40.
    const auto model = objpass_model({{"ANM_xgbbox00", 4, true}, {"ANM_xgbbox02", 40, false}});
    std::vector objects{objpass_object(1, OBJECT_OPENING, 1, model)};
    std::vector<FieldObjectDraw> draws;
    // Zero means no fade seen yet. Steps count from 1, so a found step can't be mistaken for it,
    // and the limit of 45 ends the loop if the fade never comes.
    int fading_from = 0;
    for (int i = 1; i <= 45 && fading_from == 0; ++i) {
        step_field_objects(objects, {}, draws);
        if (objects[0].state == OBJECT_FADING) fading_from = i;
    }
    EXPECT_EQ(fading_from, 40);
}

TEST(FieldObjectPresentation, BrokenPropFadesOutOverFiveStepsAndIsRemoved) {
    const auto model = objpass_model({{"ANM_xgbpot1", 4, true}});
    std::vector objects{objpass_object(9, OBJECT_BROKEN, 0, model)};
    // The first broken step turns the fade out on; the level then falls by a fifth per step.
    const auto alphas = objpass_alphas(objects, {}, 8);
    ASSERT_EQ(alphas.size(), 8u);
    EXPECT_FLOAT_EQ(alphas[0], 1.0f);
    EXPECT_NEAR(alphas[1], 0.8f, 1e-6);
    EXPECT_NEAR(alphas[2], 0.6f, 1e-6);
    // Five falls of 0.2 bring the level from 1.0 to about 0 at index 5. That step still yields a
    // draw; the draw is missing from the next step on.
    EXPECT_NEAR(alphas[5], 0.0f, 1e-6);
    EXPECT_EQ(alphas[6], -1.0f);
    EXPECT_EQ(objects[0].state, OBJECT_DONE);
    EXPECT_EQ(objects[0].removal, 1);
}

TEST(FieldObjectPresentation, ClosedObjectRestartsItsKindsClosedClip) {
    // A prop sitting on another clip goes back to its own closed clip once that clip ends.
    const auto model = objpass_model({{"ANM_other", 5, false}, {"ANM_xgbegg1", 4, true}});
    std::vector objects{objpass_object(14, OBJECT_CLOSED, 0, model)};
    // Clip time counts 256 to a frame, so 512 moves two frames a step: the second step reaches
    // 1024, which is frame 4 of the 5-frame clip.
    objects[0].clip_rate = 512;
    std::vector<FieldObjectDraw> draws;
    step_field_objects(objects, {}, draws);
    EXPECT_EQ(objects[0].clip, 0u);
    EXPECT_EQ(objects[0].clip_time, 512u);
    step_field_objects(objects, {}, draws);  // reaches frame 4, the last
    // The restart also puts the rate back to 256, one frame a step, so the closed clip does not
    // inherit the speed of the clip before it.
    EXPECT_EQ(objects[0].clip, 1u);
    EXPECT_EQ(objects[0].clip_time, 0u);
    EXPECT_EQ(objects[0].clip_rate, 256u);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].alpha, 1.0f);
}

TEST(FieldObjectPresentation, ChestsOfTheGlowingAreaLightTheGroundAndAreScaled) {
    const auto model = objpass_model({{"ANM_xgbbox00", 4, true}});
    std::vector objects{objpass_object(0, OBJECT_CLOSED, 0, model), objpass_object(7, OBJECT_CLOSED, 0, model),
                        objpass_object(1, OBJECT_FADING, 0, model)};
    // After 15 of the 30 fading steps half the level is left, so this chest's light is 0.7 * 0.5 =
    // 0.35.
    objects[2].state_steps = 15;
    const struct {
        std::uint32_t scene_code;
        std::size_t lights;
    } cases[] = {{GLOWING_CHEST_AREA, 2}, {513, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene_code);
        const ObjectPassView view{.scene_code = c.scene_code};
        std::vector<world::LightEntry> lights;
        // The kind 7 object adds no light, so lights[1] belongs to the fading chest, which is
        // objects[2].
        append_chest_lights(objects, view, lights);
        ASSERT_EQ(lights.size(), c.lights);
        if (c.lights == 0) continue;
        EXPECT_EQ(lights[0].position, (std::array{100.0f, 200.0f, 75.0f}));
        EXPECT_EQ(lights[0].colour, (std::array{1.0f, 0.68f, 0.25f}));
        EXPECT_FLOAT_EQ(lights[0].intensity, 0.7f);
        EXPECT_FLOAT_EQ(lights[1].intensity, 0.35f);
        EXPECT_EQ(lights[0].kind, 4);
        EXPECT_EQ(lights[0].range_start, 30.0f);
        EXPECT_EQ(lights[0].range, 280.0f);
    }
    std::vector<FieldObjectDraw> draws;
    std::vector one{objpass_object(0, OBJECT_CLOSED, 0, model)};
    step_field_objects(one, {.scene_code = GLOWING_CHEST_AREA}, draws);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].glow);
    EXPECT_NEAR(data::host_single(draws[0].transform[0][0]), 1.6f, 1e-6);
    EXPECT_NEAR(data::host_single(draws[0].transform[2][2]), 1.6f, 1e-6);
}

TEST(FieldObjectPresentation, SurfaceFieldBringsObjectsNextToThePlayerOnTheRing) {
    const auto model = objpass_model({{"ANM_xgbbox00", 4, true}});
    std::vector objects{objpass_object(0, OBJECT_CLOSED, 0, model)};
    objects[0].update.position = {47900.0f, 100.0f, 5.0f, 1.0f};
    // The ring is 48000 long in x. From a player at 50, an object at 47900 is nearer going
    // backwards, so it is drawn at 47900 - 48000 = -100, which is 150 away instead of 47850. y and
    // z are not wrapped.
    const ObjectPassView view{.ring = true, .origin = {data::native_word(50.0f), data::native_word(100.0f),
                                                       data::NATIVE_ZERO, data::NATIVE_ONE}};
    std::vector<FieldObjectDraw> draws;
    step_field_objects(objects, view, draws);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(data::host_single(draws[0].transform[3][0]), -100.0f);
    EXPECT_EQ(data::host_single(draws[0].transform[3][1]), 100.0f);
    EXPECT_EQ(data::host_single(draws[0].transform[3][2]), 5.0f);
}

}  // namespace
}  // namespace ostwend::client
