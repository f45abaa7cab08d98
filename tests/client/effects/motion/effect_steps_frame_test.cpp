// End to end: a lightning bolt and a kind-2 element burst stepped for 30 frames over a synthetic segment model,
// pushed through the spell clump sink and rendered headless, the same frames on a second run.

#include "client/effects/motion/element_burst.hpp"
#include "client/effects/motion/lightning_segments.hpp"

#include "client/effects/spells/family_clump.hpp"
#include "data/archive/archive.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/headless_frame.hpp"
#include "support/native_words.hpp"
#include "support/spell_scene.hpp"
#include "world/model/scene_lights.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::client {
namespace {

using support::f;

constexpr std::size_t STEPS_FRAMES = 30;
constexpr std::array<std::uint32_t, 3> STEPS_AXES{0, 1, 2};

data::NativeVec4 steps_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

// Holds the shared frame loop, so that a test can run it several times over one scene and compare
// the resulting pixels. The archive is built in the constructor with a single member, "spells",
// the name the test later loads by.
class EffectStepsFrame : public support::HeadlessFrameTest {
protected:
    EffectStepsFrame()
        : HeadlessFrameTest(
              support::scanned_archive("client-effect-steps", {{"spells", support::spell_effect_member()}})) {}

    // The 30 frames of one run from a freshly seeded stream: a bolt of three rays, decoded again each time
    // it has drawn its two sets, and a burst started again each time it ends.
    std::vector<std::vector<std::uint8_t>> run(const data::SceneResource& scene) {
        // An identity rig without offset leaves the view to the two points passed to
        // build_field_camera below.
        const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
        const data::CameraMatrices camera =
            data::build_field_camera(steps_at(0, -2600, 1400), steps_at(0, 0, 500), {}, 0, rig);
        const data::CameraRotation rotation = support::camera_rotation_of(camera);
        const world::LightRig lights;
        const std::array<std::uint32_t, 1> segment{support::SPELL_MEMBER_SQUARE};

        // Seeding inside run, not in the fixture, is what lets a second run repeat the first: the
        // bolts and their segments draw from this one stream in call order.
        data::Mt19937 random = data::mt19937_seed(4352);
        // The stream is captured by reference, so a later bolt carries on from where the last
        // segments left it instead of repeating the first bolt.
        const auto new_bolt = [&] { return data::decode_lightning_rays(steps_at(-200, 0), 3, f(300), random); };
        // Kept constant as the starting state; assigning it over the stepped burst puts back both
        // the frame count and the angle, which stepping changes.
        const ElementBurst fresh_burst{.position = steps_at(300, 0), .kind = 2, .angle = f(0), .strength = 3};
        data::LightningRays bolt = new_bolt();
        ElementBurst burst = fresh_burst;

        std::vector<std::vector<std::uint8_t>> frames;
        for (std::size_t i = 0; i < STEPS_FRAMES; ++i) {
            // Layers are made anew for each frame because finish_layers takes them by move at the
            // end of the loop body, and the sink has to draw into the current ones.
            desktop::Layers layers;
            LayersSpellDrawSink sink(layers, rotation, camera.world_to_screen, lights);
            // A bolt gives two sets and then empty ones, so the check comes before placing: frames
            // 0 and 1 share the first bolt, frame 2 decodes the next, and no frame is left without
            // segments.
            if (lightning_finished(bolt)) bolt = new_bolt();
            const LightningSegments segments = place_lightning_segments(bolt, random);
            EXPECT_FALSE(segments.transforms.empty());
            for (const data::NativeMat4& m : segments.transforms)
                draw_ground_model_set(sink, scene, segment, spell_host_matrix(m), 1.0f, nullptr);

            std::optional<ElementBurstDraw> d = step_element_burst(burst);
            // An empty result means the burst had already ended and nothing was produced for this
            // frame. Restarting and stepping at once fills the gap, so d holds a value when it is
            // read below.
            if (!d) {
                burst = fresh_burst;
                d = step_element_burst(burst);
            }
            // The first scale goes to x and y, the second to z, and the burst's angle is the third
            // of the three turns. The position's fourth component is dropped.
            const data::NativeMat4 world =
                spell_native_world({d->scale_1[0], d->scale_1[1], d->scale_2}, {f(0), f(0), d->angle},
                                   {d->position[0], d->position[1], d->position[2]}, STEPS_AXES);
            draw_family_clump(sink, scene, segment, spell_host_matrix(world), data::host_single(d->fade), {},
                              MissingSpellModel::Invariant, "the segment model draws", nullptr);
            frames.push_back(render(desktop::finish_layers(std::move(layers))));
        }
        return frames;
    }
};

TEST_F(EffectStepsFrame, BoltAndBurstDrawTheSameThirtyFramesTwice) {
    // Loaded once and shared by both runs, which take it by const reference, so a difference
    // between them can't come from loading.
    auto loaded = data::load_scene_resource(*archive_, "spells");
    ASSERT_TRUE(loaded) << loaded.error().text();
    const data::SceneResource scene = std::move(*loaded);

    const auto first = run(scene);
    const auto second = run(scene);
    ASSERT_EQ(first.size(), STEPS_FRAMES);
    ASSERT_EQ(second.size(), STEPS_FRAMES);
    std::size_t changes = 0;
    for (std::size_t i = 0; i < STEPS_FRAMES; ++i) {
        SCOPED_TRACE(i);
        // Four bytes per pixel, 917504 in total. Asserted before the pixel loop, which reads three
        // bytes at a time from offsets that are multiples of four.
        ASSERT_EQ(first[i].size(), 512u * 448 * 4);
        EXPECT_EQ(first[i], second[i]);
        // A pixel counts as lit when any of its first three bytes is nonzero; the fourth is
        // ignored, so an opaque black background adds nothing.
        std::size_t lit = 0;
        for (std::size_t p = 0; p < first[i].size(); p += 4)
            lit += (first[i][p] | first[i][p + 1] | first[i][p + 2]) != 0 ? 1 : 0;
        EXPECT_GT(lit, 500u) << "the segments and the burst cover part of the frame";
        // Frame 0 has no predecessor, so 30 frames can give at most 29 changes, and the check
        // below asks for exactly that many.
        if (i > 0) changes += first[i] != first[i - 1] ? 1 : 0;
    }
    EXPECT_EQ(changes, STEPS_FRAMES - 1) << "every frame throws new segments";

    // Skipping here leaves the comparisons above already made; what is skipped is the PNG check of
    // the first run's frames, named frame00.png to frame29.png.
    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    const auto dir = support::scratch_dir("client-effect-steps");
    for (std::size_t i = 0; i < STEPS_FRAMES; ++i) {
        SCOPED_TRACE(i);
        support::expect_checked_png(dir / fmt::format("frame{:02}.png", i), first[i]);
    }
}

}  // namespace
}  // namespace ostwend::client
