// The field's visual effects drawn headless: three players arriving in the area-transfer effect on different frames
// beside a breakable's orbit ring, over 60 frames; a foe's breath from its head bone; a weapon's smoothed ribbon
// swung round a circle with its control-point lines and its tip's eight blades.

#include "client/effects/breath/breath.hpp"
#include "client/effects/ring/orbit_ring.hpp"
#include "client/effects/trails/trail_fx.hpp"
#include "client/effects/transfer/transfer_effect.hpp"

#include "data/effect/trails/trail_blades.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "world/effect/ground_queries.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>

namespace ostwend::client {
namespace {

using support::f;

// The fixture's top-down view as the GS screen matrix the quads are projected with: x and y in sixteenths with the
// screen's corner at 1792, 1824, depth and w unscaled.
data::NativeMat4 effects_screen_matrix(const draw::Matrix4& view) {
    // Columns 0 and 1 are taken over as they stand, while columns 2 and 3 are divided by 16, which
    // is what leaves depth and w unscaled beside x and y in sixteenths.
    data::NativeMat4 m{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) m[r][c] = f(c < 2 ? view[r * 4 + c] : view[r * 4 + c] / 16.0f);
    // Points are row vectors here, so row 3 holds the translation. The screen corner is added in
    // sixteenths as well: 1792 * 16 = 28672 for x and, on the next line, 1824 * 16 = 29184 for y.
    m[3][0] = f(view[12] + 1792.0f * 16.0f);
    m[3][1] = f(view[13] + 1824.0f * 16.0f);
    return m;
}

class FieldEffectsFrame : public gs::fixture::GsDrawTest {
protected:
    // The archive has to be declared before the services, because members are initialised in
    // declaration order and the services are built from it.
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "field-effects-frame", {{"particle", support::effect_member({.clumps = {"CMP_x032"}})}});
    gs::AssetServices services{gs::GsAssets{archive}};
    // This belongs to the fixture and not to run(), so a second run renders with the same object
    // the first one used and must still give equal pictures.
    gs::GsFrameState frame_state;

    struct Run {
        std::vector<std::vector<std::uint8_t>> frames;  // frames 20 and 40
        std::size_t ring_steps = 0;                     // steps whose ring quads were drawn
    };

    // Everything that advances from frame to frame, including both random generators with their
    // fixed seeds, is created inside the call. That is what lets two calls be compared byte for
    // byte.
    Run run() {
        Run out;
        auto loaded = load_transfer_effect(world::archive_scene_source(archive));
        // An ASSERT cannot be used in a function that returns a value. A failed load therefore
        // returns an empty Run, and the caller's check for two frames stops the test there.
        EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error());
        if (!loaded) return out;
        TransferEffect effect = std::move(*loaded);
        data::LcgStream random{0x5EEDu};
        data::Mt19937 twister = data::mt19937_seed(4357);
        OrbitRing ring = start_orbit_ring({f(0), f(60), f(0), f(1)});
        // The keys must match the owners whose markers are started in the loop below. All three
        // positions are present from frame 0, although two of the owners arrive later.
        const OwnerPositions positions{{transfer_local(), {0.0f, 0.0f, 0.0f}},
                                       {transfer_remote(7), {-140.0f, -60.0f, 0.0f}},
                                       {transfer_remote(9), {140.0f, -60.0f, 0.0f}}};
        const draw::Matrix4 view = gs::fixture::top_down_view(0.0f, 0.0f, 600.0f);
        const data::NativeMat4 screen = effects_screen_matrix(view);
        const world::LightEntry sun{.direction = {0.0f, 0.0f, -1.0f}, .colour = {1.0f, 1.0f, 1.0f}, .intensity = 1.0f};
        world::LightRig rig;
        rig.lights = {sun};
        for (int frame = 0; frame < 60; ++frame) {
            // The arrivals at frames 0, 8 and 16 all precede the first capture at 20, so each
            // picture has three markers started 8 frames apart.
            if (frame == 0) start_transfer_marker(effect, transfer_local(), false);
            if (frame == 8) start_transfer_marker(effect, transfer_remote(7), false);
            if (frame == 16) start_transfer_marker(effect, transfer_remote(9), false);
            // Sparkles are seeded before the draw and aged after it, so those seeded in a frame
            // are drawn once before their first ageing.
            seed_transfer_sparkles(effect, random);
            desktop::Layers layers;
            draw_transfer_effect(effect, layers, view, positions, rig);
            // The ring joins at frame 4 and is then stepped on every frame, captured or not,
            // because both the ring and the twister are handed to each step. That makes 56 steps
            // at most, for frames 4 to 59.
            if (frame >= 4) {
                if (const auto quads = step_idol_orbit(ring, twister, data::CoordinateSpace{})) {
                    std::array<data::TrailBlade, ORBIT_QUADS> blades{};
                    for (std::size_t i = 0; i < ORBIT_QUADS; ++i)
                        blades[i] = {.corners = (*quads)[i].corners, .colours = (*quads)[i].colours};
                    emit_projected_quads(layers, screen, blades);
                    // The layers are new in each frame, so a trail layer found here cannot be left
                    // over from an earlier one.
                    if (layers.layers.find(TRAIL_LAYER) != nullptr) ++out.ring_steps;
                }
            }
            // Ageing stays above the continue so that it also happens on frames that are not
            // captured. Moving it below would age the sparkles on two frames out of sixty.
            age_transfer_sparkles(effect);
            // Layers of other frames are simply dropped. The loop still runs on after frame 40,
            // which adds to ring_steps but not to the pictures.
            if (frame != 20 && frame != 40) continue;
            const draw::DrawList list = desktop::finish_layers(std::move(layers));
            gs::render_gs_frame(*renderer, frame_state, services, list);
            out.frames.push_back(capture());
        }
        return out;
    }
};

TEST_F(FieldEffectsFrame, ArrivalsAndARingDrawTheSameFramesTwice) {
    const Run first = run();
    ASSERT_EQ(first.frames.size(), 2u);
    EXPECT_GT(first.ring_steps, 0u);
    for (const auto& frame : first.frames) {
        // Four bytes a pixel on a 512 by 448 screen, 917504 bytes in all.
        ASSERT_EQ(frame.size(), std::size_t{512} * 448 * 4);
        // Two blank pictures would also compare equal, so some drawn pixels are demanded before
        // the runs are compared.
        EXPECT_GT(sparse_drawn_pixels(frame), 50u);
    }
    EXPECT_NE(first.frames[0], first.frames[1]);
    const Run second = run();
    EXPECT_EQ(second.frames, first.frames);
    EXPECT_EQ(second.ring_steps, first.ring_steps);
    expect_checked_png("field-effects-frame-20", first.frames[0]);
    expect_checked_png("field-effects-frame-40", first.frames[1]);
}

// A breathing foe's body: its breath sprite sheet with the head bone after it.
class FieldBreathFrame : public gs::fixture::GsDrawTest {
protected:
    // Declared before the archive, which is built from it. run() derives its index from the same
    // scene, so the names in the index and the archive's contents agree.
    support::EffScene body_scene = [] {
        support::EffScene scene;
        scene.name = "elw1";
        scene.sprites = {support::EffSceneSprite{.name = "EFF_plane01", .half_size = 12.0f}};
        return scene;
    }();
    std::shared_ptr<const data::Archive> archive =
        support::scanned_archive("field-breath-frame", {{"elw1", support::effect_scene(body_scene)}});
    gs::AssetServices services{gs::GsAssets{archive}};
    gs::GsFrameState frame_state;

    // Row 211 breathes program 1 in its animation 4 on even frames 122..168; frames 130 and 150 are drawn.
    std::vector<std::vector<std::uint8_t>> run() {
        std::vector<std::vector<std::uint8_t>> out;
        data::WbxIndex index = support::effect_scene_index(body_scene);
        // The head bone is appended to the index alone. Its object number is then the last one,
        // since the iota below gives each index entry its own position as its object.
        index.objects.push_back({.name = "OBJ_t0 head"});
        std::vector<std::uint32_t> objects(index.objects.size());
        std::iota(objects.begin(), objects.end(), 0u);
        auto built = build_breath_state(211, objects, index);
        // The result is nested: the outer level tells whether building succeeded and the inner one
        // whether it gave a state. Both must hold before the double dereference below.
        EXPECT_TRUE(built.has_value() && built->has_value());
        if (!built || !*built) return out;
        BreathState state = std::move(**built);
        world::ObjectTransformMap poses;
        world::Matrix4 head = world::IDENTITY_MATRIX;
        // Elements 12 to 14 are the translation, so the head stands at x -120 and z 40 with no
        // rotation.
        head[12] = -120.0f;
        head[14] = 40.0f;
        // The pose is filed under the bone the built emitter names, not under a fixed number, so
        // it stays right if the scene gains sprites.
        poses[state.emitters[0].bone] = head;
        const world::GroundScene ground{};
        std::vector<BreathPuff> puffs;
        // Starting at 120 gives two updates before the first breathing frame. Counting even frames
        // from 122, five have come by frame 130 and fifteen by frame 150, so the two pictures
        // differ.
        for (std::uint16_t at = 120; at <= 150; ++at) {
            update_breath_effects(state,
                                  BreathFrame{.ground = &ground, .poses = &poses, .spawn = true, .animation = 4,
                                              .frame = at, .fade = data::NATIVE_ONE},
                                  puffs);
            // The update above runs on every frame because the state carries over; only the
            // drawing is skipped.
            if (at != 130 && at != 150) continue;
            desktop::Layers layers;
            draw_breath_sprites(state, layers, support::effect_scene_camera(), support::effect_scene_view());
            const draw::DrawList list = desktop::finish_layers(std::move(layers));
            gs::render_gs_frame(*renderer, frame_state, services, list);
            out.push_back(capture());
        }
        return out;
    }
};

TEST_F(FieldBreathFrame, AFoesBreathDrawsTheSameFramesTwice) {
    const auto first = run();
    ASSERT_EQ(first.size(), 2u);
    for (const auto& frame : first) EXPECT_GT(sparse_drawn_pixels(frame), 20u);
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(run(), first);
    expect_checked_png("field-breath-frame-130", first[0]);
    expect_checked_png("field-breath-frame-150", first[1]);
}

// The blade's frame at step k: turned about z to face along the circle of radius 150, its foot on the circle.
data::NativeMat4 trail_frame_blade(int k) {
    // A step turns the blade by 0.15 radians. Step 20 is at 3.0 and step 36 at 5.4, short of a
    // full turn of about 6.28, so the sweep does not reach its start again.
    const float a = 0.15f * static_cast<float>(k);
    data::NativeMat4 m = data::native_identity_matrix();
    // Row 0 points outward from the circle's centre and row 1 along the circle. Row 3 is the
    // outward direction times 150, raised to z 40.
    m[0] = {f(std::cos(a)), f(std::sin(a)), f(0), f(0)};
    m[1] = {f(-std::sin(a)), f(std::cos(a)), f(0), f(0)};
    m[3] = {f(150.0f * std::cos(a)), f(150.0f * std::sin(a)), f(40), f(1)};
    return m;
}

class TrailFrame : public gs::fixture::GsDrawTest {
protected:
    gs::AssetServices services{gs::GsAssets{}};
    gs::GsFrameState frame_state;

    struct Run {
        std::vector<std::vector<std::uint8_t>> frames;  // steps 20 and 36
        std::vector<std::size_t> segments;              // segments in use at each
    };

    Run run() {
        Run out;
        data::TrailDefinition d;
        d.point_count = 3;
        // The control points lie on the blade's own x axis, which points outward. With the foot at
        // radius 150, the offsets 0, -40 and -80 sweep circles of radius 150, 110 and 70.
        d.points[0] = {f(0), f(0), f(0), f(1)};
        d.points[1] = {f(-40), f(0), f(0), f(1)};
        d.points[2] = {f(-80), f(0), f(0), f(1)};
        d.flags = data::TRAIL_RAMP_COLOURS | 0x40;
        d.subdivisions = 2;
        d.life = 10;
        TrailSet set;
        set.visible = true;
        TrailEffect& trail = set.trails.emplace_back();
        trail.state = data::new_trail(d);
        data::update_trail_segment(trail.state, 3);
        trail.flags = TRAIL_DRAW_QUADS | TRAIL_DRAW_POINTS;
        const data::NativeMat4 screen = effects_screen_matrix(gs::fixture::top_down_view(0.0f, 0.0f, 600.0f));
        for (int step = 0; step <= 36; ++step) {
            // Fading comes before extending, so the segment laid in this step is drawn without
            // having been faded in it.
            data::fade_trail(trail.state);
            data::extend_trail(trail.state, trail_frame_blade(step), data::CoordinateSpace{});
            if (step != 20 && step != 36) continue;
            desktop::Layers layers;
            draw_trail_set(set, layers, screen);
            // Read after this step's extension, so the blades are placed at the newest segment's
            // first point and not at the previous step's.
            const data::TrailSegment& head = trail.state.segments[*trail.state.head];
            // The same angle trail_frame_blade uses for this step; the two factors must be changed
            // together or the blades no longer turn with the ribbon.
            const float a = 0.15f * static_cast<float>(step);
            const data::TrailBlades blades = data::trail_blades(
                data::TrailPoint{.position = head.points[0], .colour_a = 0x80FFE0A0u, .colour_b = 0x40FF8020u,
                                 .length = f(30), .tilt = f(0.3f), .alpha_scale = f(1), .height_factor = f(1),
                                 .width_factor = f(1), .taper = f(2)},
                {f(a), f(0), f(-a)});
            // The blades go into the same layers as the ribbon, so one picture covers both.
            emit_projected_quads(layers, screen, blades);
            const draw::DrawList list = desktop::finish_layers(std::move(layers));
            gs::render_gs_frame(*renderer, frame_state, services, list);
            out.frames.push_back(capture());
            out.segments.push_back(trail.state.in_use);
        }
        return out;
    }
};

TEST_F(TrailFrame, ASmoothedRibbonAndItsBladesDrawTheSameFramesTwice) {
    const Run first = run();
    ASSERT_EQ(first.frames.size(), 2u);
    for (const std::size_t used : first.segments) EXPECT_GT(used, 10u) << "smoothing inserts segments between laid ones";
    for (const auto& frame : first.frames) {
        ASSERT_EQ(frame.size(), std::size_t{512} * 448 * 4);
        EXPECT_GT(sparse_drawn_pixels(frame), 50u);
    }
    EXPECT_NE(first.frames[0], first.frames[1]);
    const Run second = run();
    EXPECT_EQ(second.frames, first.frames);
    expect_checked_png("trail-frame-20", first.frames[0]);
    expect_checked_png("trail-frame-36", first.frames[1]);
}

}  // namespace
}  // namespace ostwend::client
