// A field's spring figure and a statue built through the field's spring placement and statue sync, stepped by
// the frame's hooks, driven by a pond snapshot through the pond sync, then drawn by the frame's statue and pond
// passes and rendered through the headless renderer twice.

#include "client/field/field_statues_pond.hpp"

#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/trails/trail_fx.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/pond_state.hpp"
#include "client/field/statues_symbols.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"
#include "support/pond_statue_rows.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace ostwend::client {
namespace {

using support::f;

// Owns the particle state and hands out its address, so each step of one scene works on the same
// state. The scene's effects hold this object, and the state ends with them.
class StatuesPondParticles final : public FieldParticleFx {
public:
    FieldParticleState* particle_state() override { return &state_; }

private:
    FieldParticleState state_{.fx = support::every_sprite_particle_fx(), .casts = {}};
};

class StatuesPondHoming final : public HomingCinematicAssets {
public:
    HomingCinematicFx& cinematics() override { return fx_; }

private:
    HomingCinematicFx fx_;
};

// The first clip becomes the body's own looping clip and the rest its motion clips, so the three
// names given for "xgsabod1" yield one loop and a motion_clips of 2. The list must not be empty:
// clips[0] is read unchecked, and size() - 1 would wrap.
std::vector<std::uint8_t> statues_pond_scene(const std::string& name, const std::string& model,
                                             std::vector<std::string> clips) {
    support::BodyScene body{.name = name, .model_name = model};
    body.clip_name = clips[0];
    body.loops = true;
    for (std::size_t i = 1; i < clips.size(); ++i) body.motion_clip_names.push_back(clips[i]);
    body.motion_clips = static_cast<std::uint32_t>(clips.size() - 1);
    return support::body_scene(body).build();
}

// Copies the four floats bit for bit in host byte order. Four floats of 4 bytes fill the 16-byte
// block exactly, which is why the length is fixed.
std::array<std::uint8_t, 16> statues_pond_block(const std::array<float, 4>& v) {
    std::array<std::uint8_t, 16> out{};
    std::memcpy(out.data(), v.data(), 16);
    return out;
}

// Entries differ just in id, x and tag. The w of 1 makes the block a point, and the default tag
// stands for an entry nobody has claimed.
StatueUpdate statues_pond_entry(std::uint64_t id, float x, std::uint64_t tag = FIELD_ENTRY_ABSENT) {
    return StatueUpdate{.tag = tag, .id = id, .first_block = statues_pond_block({x, 0.0f, 0.0f, 1.0f}), .kind = 38};
}

class FieldStatuesPond : public gs::fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "field-statues-pond",
        {{"xgwater0", statues_pond_scene("xgwater0", "CMP_trall1", {"ANM_xgwater1a"})},
         {"xgsabod1", statues_pond_scene("xgsabod1", "CMP_trall", {"ANM_xgsanut0", "ANM_xgsadwn0", "ANM_xgsanut1"})}});
    // Built from the archive above, so it must stay declared after it: members are initialised in
    // declaration order.
    gs::AssetServices services{gs::GsAssets{archive}};
    gs::GsFrameState frame_state;

    // Builds a new scene on each call, with the same archive behind it. The effects are filled in
    // completely before they are moved into the scene, since the local is spent after that.
    std::unique_ptr<FieldScene> field_scene() {
        auto scene = std::make_unique<FieldScene>();
        scene->area_kind = 1;
        scene->player_id = 3;
        scene->motion.position = {f(0), f(-500), f(0), f(1)};
        scene->event_listener = {.eye = {f(0), f(-500), f(0), f(1)}, .target = {f(0), f(0), f(0), f(1)}};
        FieldEffects effects;
        effects.assets.scene_resources = std::make_shared<world::SceneResourceCache>(world::archive_scene_source(archive));
        effects.assets.particles = std::make_unique<StatuesPondParticles>();
        effects.assets.homing = std::make_unique<StatuesPondHoming>();
        install_field_effects(*scene, std::move(effects));
        return scene;
    }

    // Runs the whole path on a scene of its own, so two calls start from equal field state. The
    // renderer, frame_state and services belong to the fixture and carry over, which lets a second
    // call show whether anything kept there changes the picture.
    std::vector<std::uint8_t> step_and_render() {
        const std::unique_ptr<FieldScene> scene = field_scene();
        EXPECT_TRUE(place_field_spring(*scene, {f(0), f(0), f(0), f(1)}, 16).has_value());
        const std::vector<StatueUpdate> entries{statues_pond_entry(5, 160.0f), statues_pond_entry(6, -160.0f)};
        const auto synced = sync_field_statues(*scene, true, true, false, entries);
        EXPECT_TRUE(synced.has_value()) << (synced ? std::string{} : synced.error());
        EXPECT_EQ(scene->statues.size(), 2u);

        const std::unique_ptr<FieldFrameHooks> hooks = field_frame_hooks();
        for (int i = 0; i < 8; ++i) {
            hooks->update_statues(*scene, false);
            // The pond is dereferenced here, so the spring has to be placed before the first step.
            // Until a snapshot is applied, stepping leaves the pond's busy at 0.
            hooks->update_pond_particles(*scene, *scene->pond, scene->code_queue);
        }
        EXPECT_EQ(scene->pond->busy, 0);

        // The snapshot and the PondState that carries it agree on sequence 1 and on the scene's
        // own player. Keep the two in step when changing either.
        support::PondSnapshotSpec spec{.sequence = 1, .position = {0, 0, 40, 1}, .scale = {1.5f, 1.5f, 1.5f, 1},
                                       .flags = 7, .clip_steps = 2, .player = scene->player_id};
        spec.events[0] = {.kind = 0, .code = 21};
        spec.events[1] = {.kind = 3, .word_a = 0, .word_b = 8};
        spec.events[2] = {.kind = 6, .position = std::array<float, 4>{0, 0, 0, 1}};
        PondState state{.sequence = 1, .actor = scene->player_id};
        state.record = support::pond_snapshot_bytes(spec);
        apply_pond_state(*scene, state);
        EXPECT_EQ(scene->pond->busy, 1);
        // The kind 0 event's code 21 is the sole entry expected. The exact comparison also shows
        // that the eight steps before the snapshot left nothing in the queue.
        EXPECT_EQ(scene->code_queue, (std::vector<std::uint32_t>{21}));
        EXPECT_EQ(scene->effects->homing->cinematics().flash_channels.channels[0].flags, 3);

        desktop::Layers layers;
        const FieldFrameView view{.view = gs::fixture::top_down_view(0.0f, 0.0f, 800.0f)};
        const world::LightEntry sun{.direction = {0.0f, 0.0f, -1.0f}, .colour = {1.0f, 1.0f, 1.0f}, .intensity = 1.0f};
        const std::vector<world::LightEntry> lights{sun};
        hooks->draw_world_pass(*scene, FieldDrawPass::StatueModels, layers, view, lights);
        hooks->draw_world_pass(*scene, FieldDrawPass::Pond, layers, view, lights);
        // Checked before finish_layers, which takes the layers by move. Both passes draw into this
        // one object, so the list holds statues and pond together.
        EXPECT_EQ(layers.presentations_enabled, 0);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }
};

TEST_F(FieldStatuesPond, FigureAndStatuesDrawTheSameFrameTwice) {
    const auto frame = step_and_render();
    ASSERT_EQ(frame.size(), std::size_t{512} * 448 * 4);
    EXPECT_EQ(step_and_render(), frame);
    const std::size_t drawn = sparse_drawn_pixels(frame);
    // Two blank frames would also compare equal, so the picture must hold more than 100 drawn
    // pixels for the comparison above to mean anything.
    EXPECT_GT(drawn, 100u);
    expect_checked_png("field-statues-pond", frame);
}

TEST_F(FieldStatuesPond, SpringStaysWhereItWasPlaced) {
    const std::unique_ptr<FieldScene> scene = field_scene();
    ASSERT_TRUE(place_field_spring(*scene, {f(0), f(0), f(0), f(1)}, 16));
    EXPECT_TRUE(place_field_spring(*scene, {f(0), f(0), f(0), f(1)}, 16));
    // Repeating the same position succeeds; here x alone goes from 0 to 10 while the last argument
    // stays 16, so the refusal can come from nothing but the move.
    const auto moved = place_field_spring(*scene, {f(10), f(0), f(0), f(1)}, 16);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), SPRING_POSITION_CHANGED);
}

TEST_F(FieldStatuesPond, SyncBuildsTriggersAndFinishesStatues) {
    const std::unique_ptr<FieldScene> scene = field_scene();
    ASSERT_TRUE(sync_field_statues(*scene, true, true, false, std::vector{statues_pond_entry(5, 160.0f)}));
    ASSERT_TRUE(scene->statues[0].idol);
    // This reference is used again after the second sync, so the test relies on an entry with the
    // same id keeping its Idol in place instead of building another.
    Idol& idol = *scene->statues[0].idol;
    EXPECT_EQ(idol.row.position, (data::NativeVec4{f(160), f(0), f(0), f(1)}));
    // An emitter the figure owns finishes with the down row that resets it.
    idol.state.mode = data::STATUE_ACTIVE;
    // With the mode set to active by hand, a single step is enough to create the emitter and queue
    // cue 73.
    step_field_statues(*scene);
    ASSERT_TRUE(idol.emitter);
    ASSERT_FALSE(scene->actors.cue_list.empty());
    EXPECT_EQ(scene->actors.cue_list[0].code, 73u);
    // The same id comes back owned and with the last flag set. That one sync drops the emitter,
    // moves the statue to its ending mode and selects the closing clip, with no step in between.
    ASSERT_TRUE(sync_field_statues(*scene, true, true, true, std::vector{statues_pond_entry(5, 160.0f, FIELD_ENTRY_OWNED)}));
    EXPECT_FALSE(idol.emitter);
    EXPECT_EQ(idol.state.mode, data::STATUE_ENDING);
    EXPECT_EQ(idol.cursor.clip, idol.scene->clip_by_name.at("ANM_xgsanut1"));
    // A bad kind is refused by the sync before the builder.
    StatueUpdate bad = statues_pond_entry(9, 0.0f);
    bad.kind = 45;
    EXPECT_FALSE(sync_field_statues(*scene, false, false, false, std::vector{bad}));
}

TEST(FieldStatueRings, AShownRingDrawsItsSixteenQuadsOnScreen) {
    // Screen coordinates under the identity (the screen centre at 0x8000 sixteenths): a ring round the centre is
    // drawn, one far off is not, and a statue whose ring was not shown on its step draws nothing.
    const auto ring_at = [](float x) {
        // Every corner of a quad sits on one point, so the quads have no area. The test therefore
        // counts vertices in the draw list and needs no rendered pixels.
        RingQuads quads{};
        for (RingQuad& q : quads) q.corners.fill({f(x), f(32768), f(10), f(1)});
        return quads;
    };
    const struct {
        const char* name;
        std::optional<RingQuads> quads;
        bool drawn;
    } cases[] = {
        {"on screen", ring_at(32768.0f), true},
        {"off screen", ring_at(9000.0f), false},
        {"not shown", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldScene scene;
        FieldStatue statue;
        statue.idol.emplace();
        statue.idol->orbit_quads = c.quads;
        scene.statues.push_back(std::move(statue));
        scene.statues.emplace_back();  // no figure
        FieldFrameView view;
        view.camera.world_to_screen = data::native_identity_matrix();
        desktop::Layers layers;
        draw_field_statue_rings(scene, layers, view);
        std::size_t vertices = 0;
        // find gives null when no trail layer was made, and the count then stays 0, as the undrawn
        // cases expect.
        if (const desktop::Layer* layer = layers.layers.find(TRAIL_LAYER))
            for (const auto& entry : layer->sorted)
                if (const auto* prim = std::get_if<draw::Prim>(&entry.entry.cmd)) vertices += prim->vertices.size();
        // Sixteen quads of two triangles make 16 * 6 = 96 vertices, all from the first statue, as
        // the second has no figure.
        EXPECT_EQ(vertices, c.drawn ? 16u * 6u : 0u);
    }
}

TEST_F(FieldStatuesPond, AnOpeningChestsRingTurnsItsFiftyThreeStepsAndIsDrawnBeforeTheStatues) {
    const std::unique_ptr<FieldScene> scene = field_scene();
    FieldObject chest;
    chest.ring = start_orbit_ring({f(32768), f(32768), f(10), f(1)});  // the screen centre under the identity
    chest.ring_tag = OBJECT_RING_UNNAMED;
    scene->actors.field_objects.push_back(std::move(chest));
    scene->actors.field_objects.emplace_back();  // a closed chest has no ring
    *scene->effects->effect_ids = 40;
    const std::unique_ptr<FieldFrameHooks> hooks = field_frame_hooks();
    FieldFrameView view;
    view.camera.world_to_screen = data::native_identity_matrix();

    int shown = 0;
    int drawn = 0;
    int lit = 0;
    std::vector<KeyedLight> lights;
    // Eighty steps run well past the 53 the ring turns, so the remaining 27 check that an ended
    // ring stays ended.
    for (int step = 0; step < 80; ++step) {
        hooks->step_field_rings(*scene);
        const FieldObject& turning = scene->actors.field_objects[0];
        EXPECT_FALSE(scene->actors.field_objects[1].ring_quads.has_value());
        // A named ring lights its chest, keyed by its name, in its inner colour.
        lights.clear();
        gather_object_ring_lights(*scene, lights);
        // The tag alone decides the count, and the check runs before the skip below, so steps
        // without quads are covered too.
        ASSERT_EQ(lights.size(), turning.ring_tag == OBJECT_RING_NAMED ? 1u : 0u);
        if (!lights.empty()) {
            ++lit;
            EXPECT_EQ(lights[0].key, 40u);
            EXPECT_EQ(lights[0].light.kind, 4);
            // The expected light sits at the ring's position after bring_near has taken it
            // relative to the player, with the raise added to z alone.
            const data::NativeVec4 near =
                bring_near(scene->area_kind == AREA_SURFACE, scene->motion.position, turning.ring.position);
            EXPECT_EQ(lights[0].light.position, (std::array<float, 3>{data::host_single(near[0]),
                                                                       data::host_single(near[1]),
                                                                       data::host_single(near[2]) + RING_LIGHT_RAISE}));
            // The low byte of the packed inner colour is the first channel, scaled to 0..1: 0x80
            // would give 128 / 255, about 0.502.
            EXPECT_EQ(lights[0].light.colour[0], static_cast<float>(turning.ring.inner_colour & 0xFFu) / 255.0f);
            EXPECT_EQ(lights[0].light.range, RING_LIGHT_RANGE);
        }
        if (!turning.ring_quads) continue;
        ++shown;
        // Quads can be present while the ring is no longer active, so the name is checked just for
        // active steps.
        if (turning.ring.active != 0) {
            EXPECT_EQ(turning.ring_tag, OBJECT_RING_NAMED);
            EXPECT_EQ(turning.ring_id, 40u) << "named once, by the effects' counter";
        }
        desktop::Layers layers;
        hooks->draw_world_pass(*scene, FieldDrawPass::Rings, layers, view, {});
        if (const desktop::Layer* layer = layers.layers.find(TRAIL_LAYER); layer && !layer->sorted.empty()) ++drawn;
    }
    // The number of shown steps is exact, while lit and drawn have only lower bounds, because a
    // faded ring may have quads and still put nothing in the layer.
    EXPECT_EQ(shown, 53);
    EXPECT_GT(lit, 40) << "lit while it turns";
    EXPECT_GT(drawn, 20) << "the ring shows while it is not faded out";
    // The counter started at 40 and ends at 41 after eighty steps, so one name was taken for the
    // whole turn and the ringless chest took none.
    EXPECT_EQ(*scene->effects->effect_ids, 41u);
    EXPECT_EQ(scene->actors.field_objects[0].ring_tag, OBJECT_RING_UNNAMED) << "an ended ring loses its name";
    EXPECT_EQ(scene->actors.field_objects[0].ring_id, 0u);
}

}  // namespace
}  // namespace ostwend::client
