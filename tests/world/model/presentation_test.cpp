/*
 * Checks how drawing between two simulation steps moves models and shadows. A pose cell holds a
 * scene, a cursor and a pose source; a blend factor t from 0 to 1 is turned into a clip position,
 * the source poses it, and the result rewrites the matrices of draw commands already recorded. The
 * counting source makes each position readable as an x translation and shows when a stored pose is
 * used again. A separate test covers projection to integer screen coordinates.
 */
#include "world/model/presentation.hpp"

#include "world/model/clump_draw.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "model_fixture.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::world {
namespace {

// Poses the torso (track 3) at x = the sample position and counts its calls.
class CountingPoseSource final : public PoseSource {
public:
    // The counter is shared because the source itself moves into the cell, where the test can no
    // longer reach it.
    explicit CountingPoseSource(std::shared_ptr<int> calls) : calls_(std::move(calls)) {}
    PoseResult pose(const ClipCursor& cursor) override {
        ++*calls_;
        Matrix4 world = IDENTITY_MATRIX;
        // Writing the position into x lets a test read from the matrix which position was asked
        // for.
        world[12] = static_cast<float>(cursor.sample_frame);
        return {.posed = {{.world = world, .track_object_id = 3, .object_id = 3, .scalar = 1.0f}},
                .object_matrices = {world}};
    }

private:
    std::shared_ptr<int> calls_;
};

class PresentationTest : public ::testing::Test {
protected:
    SharedScene scene = fixture::shared_model_scene(support::body_scene(), "body");
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    // Each call makes a new cell, so no pose stored for one case can answer another; the counter,
    // however, is shared by the cells of a test.
    std::shared_ptr<PoseCell> cell_at(const ClipCursor& cursor) {
        return make_pose_cell(scene, cursor, std::make_unique<CountingPoseSource>(calls));
    }
};

// The position is sample_frame + t * step, held at the clip's last position. Half a step from 256
// gives 256 + 128 = 384, and 640 + 256 = 896 is held at 768. After a loop restart it starts from
// sample_frame 768, not from frame 0. t is limited to 0 to 1, so 7 acts as 1, and a NaN acts as 0.
TEST_F(PresentationTest, BlendPositions) {
    const struct {
        const char* name;
        ClipCursor cursor;
        float t;
        float x;
    } cases[] = {
        {"t 0 is the step's pose", {.frame = 256, .sample_frame = 256, .step = 256}, 0.0f, 256},
        {"t 0 after a loop restarted", {.frame = 0, .sample_frame = 768, .step = 256}, 0.0f, 768},
        {"half a step", {.frame = 256, .sample_frame = 256, .step = 256}, 0.5f, 384},
        {"a whole step, held at the last frame", {.frame = 640, .sample_frame = 640, .step = 256}, 1.0f, 768},
        {"t below 0", {.frame = 256, .sample_frame = 256, .step = 256}, -3.0f, 256},
        {"t above 1", {.frame = 0, .sample_frame = 0, .step = 256}, 7.0f, 256},
        {"t not a number", {.frame = 0, .sample_frame = 0, .step = 256}, NAN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cell = cell_at(c.cursor);
        EXPECT_EQ(pose_at_blend(*cell, c.t).posed.at(0).world[12], c.x);
    }
}

TEST_F(PresentationTest, DrawListBlendingRewritesCommandsOncePerPosition) {
    const auto cell = cell_at({.frame = 0, .sample_frame = 0, .step = 256});
    // The view moves only y, so x in the results comes from the pose and y from the view.
    const Matrix4 view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1000, 0, 1};
    LightRig rig{.lights = {{.direction = {0, 0, -1}, .colour = {1, 1, 1}, .intensity = 1}}, .gs_fog = std::nullopt,
                 .ambient = {}};
    desktop::Layers layers;
    // The callback has to be in place before the clump is pushed, since the commands recorded by
    // the push take their presentation from it.
    layers.model_callback = model_draw_callback(
        {.view = view, .rig = std::make_shared<const LightRig>(rig), .fixed_directional = 0, .cell = cell, .track = 3});
    const std::vector<Matrix4> objects{IDENTITY_MATRIX};
    // The clump is recorded with an empty LightSet, so any light colour found after blending must
    // have been gathered anew.
    push_clump_draw(layers, 5, view,
                    ClumpDraw{.objects = objects, .scene = scene.get(), .lights = LightSet{}, .clump_id = 6}, nullptr,
                    {}, {}, false, 0, CLUMP_FAR, 1);
    // Clearing the callback does not affect the commands already pushed; they still blend below.
    layers.model_callback.reset();
    const draw::DrawList list = desktop::finish_layers(std::move(layers));
    ASSERT_EQ(list.cmds.size(), 2u);

    const draw::DrawList half = draw::interpolate_draw_list(list, 0.5f);
    EXPECT_EQ(*calls, 1);  // both commands of the clump share one evaluation
    // The same t again is answered from the pose the cell has stored, so the count stays at 1.
    draw::interpolate_draw_list(list, 0.5f);
    EXPECT_EQ(*calls, 1);
    for (const draw::Cmd& cmd : half.cmds) {
        const auto& d = *std::get<draw::Box<draw::ModelDraw>>(cmd);
        // Half of the step of 256 from position 0. The placement is the posed torso followed by
        // the view.
        EXPECT_EQ(d.model_view[12], 128.0f);
        EXPECT_EQ(d.model_view[13], 1000.0f);
        ASSERT_EQ(d.object_view.size(), 1u);
        EXPECT_EQ(d.object_view[0][12], 128.0f);
        EXPECT_EQ(d.lights->colours[2], (std::array<float, 3>{2, 2, 2}));  // gathered again from the rig
    }
    // A new t is a new position and costs one more evaluation, again shared by both commands.
    draw::interpolate_draw_list(list, 1.0f);
    EXPECT_EQ(*calls, 2);

    // A command whose track is not posed keeps the step's matrices.
    draw::ModelDraw untouched = *std::get<draw::Box<draw::ModelDraw>>(list.cmds[0]);
    const draw::ModelDraw before = untouched;
    // The pose holds only track 3, so track 99 finds nothing and the command must stay equal to
    // its copy, even at t = 1.
    ModelDrawPresentation{.view = view, .rig = nullptr, .fixed_directional = 0, .cell = cell, .track = 99}.present(
        1.0f, untouched);
    EXPECT_EQ(untouched, before);
}

TEST_F(PresentationTest, ShadowsFollowTheirTrack) {
    const auto cell = cell_at({.frame = 0, .sample_frame = 0, .step = 256});
    // Starts as all zeros, so the 256 can only come from the pose at t = 1.
    Matrix4 placement{};
    ShadowPresentation{cell, 3}.present(1.0f, placement);
    EXPECT_EQ(placement[12], 256.0f);
    Matrix4 kept = IDENTITY_MATRIX;
    ShadowPresentation{cell, 7}.present(1.0f, kept);
    EXPECT_EQ(kept, IDENTITY_MATRIX);
}

TEST(ProjectPointGs, NativeDivisionAndTruncation) {
    using support::f;
    // With an identity matrix the input passes through unchanged, leaving just the division by w
    // and the conversion to integers.
    data::NativeMat4 m = data::native_identity_matrix();
    const struct {
        const char* name;
        data::NativeVec4 p;
        std::array<std::int32_t, 4> expected;
    } cases[] = {
        {"w 1", {f(100), f(50), f(2), f(1)}, {1600, 800, 32, 16}},
        {"w 2 truncates", {f(101), f(-51), f(3), f(2)}, {808, -408, 24, 32}},
        {"zero w gives the saturated quotient", {f(1), f(-1), f(0), f(0)}, {0x7FFFFFFF, INT32_MIN, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(project_point_gs(m, c.p), c.expected);
    }
}

}  // namespace
}  // namespace ostwend::world
