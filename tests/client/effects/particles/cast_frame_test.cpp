// End to end: a frame's casts of every kind, a cast flash and both marks, loaded from a synthetic "particle"
// member, drawn by the field's spell pass and rendered headless; the same member's particle state holding sprite,
// static model and animated model particles, stepped by the particle world and drawn plainly and halfway to the
// next step; a model particle alone, drawn where the camera puts it.

#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/direct_particles.hpp"

#include "client/effects/particles/particle_draw.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "data/effect/particles/particle_definitions.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/spells/spell_draw_pass.hpp"
#include "data/archive/archive.hpp"
#include "data/native/host_single.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/cast_fx_fixture.hpp"
#include "support/headless_frame.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace ostwend::client {
namespace {

using support::f;

// Packs a position into native words with the fourth component fixed at 1, so a matrix's
// translation applies to it; z may be left out for points on the z = 0 plane.
data::NativeVec4 cast_frame_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

class CastDrawFrame : public support::HeadlessFrameTest {
protected:
    // The archive holds only the member named "particle", which is the name the loader asks its
    // source for.
    CastDrawFrame() : HeadlessFrameTest(support::scanned_archive(
        "client-cast-frame", {{"particle", support::cast_effect_member(support::cast_full_member())}})) {}
};

TEST_F(CastDrawFrame, CastsFlashAndMarksDrawTheSameFrameTwice) {
    auto loaded = load_cast_assets(world::archive_scene_source(archive_));
    ASSERT_TRUE(loaded) << loaded.error();
    CastEffectState& casts = loaded->casts;

    // Four casters along x, each casting one kind at age 10; kind 0 in the wind element, the others in fire.
    data::ActorMap anchors;
    // The draw entries pushed below name a record by family and index only, so each record has to
    // be in its list before the pass runs.
    FieldEffectState field;
    const data::ViewFrame view_frame{.space = {}, .eye = cast_frame_at(0, -500, 700), .look_at = cast_frame_at(0, 60, 0)};
    for (std::uint64_t kind = 0; kind < 4; ++kind) {
        // Kinds 0 to 3 stand at x = -180, -60, 60 and 180.
        anchors[data::ActorKey::narrow(static_cast<std::uint32_t>(kind))] = {
            .position = {-180.0f + 120.0f * static_cast<float>(kind), 0.0f, 0.0f}, .height = 100.0f};
        // The slot carries its height as the raw bits of a float, here 20, which lifts only kind
        // 0. Age 10 is inside the life of each kind, the shortest ending after age 21, and no kind
        // has alpha 0 there.
        HitPartSlot slot{.target = data::ActorKey::narrow(static_cast<std::uint32_t>(kind)),
                         .part = kind,
                         .hit_flags = kind == 0 ? 0x10u : 0x04u,
                         .value = f(20).bits,
                         .counter = 10};
        // The step appends to the casts and returns the new entry's index; without an index there
        // is nothing for the draw entry to name, so the test stops.
        const auto index = step_cast_effect(casts, anchors, view_frame, slot);
        ASSERT_TRUE(index);
        field.spell_draws.entries.push_back({SPELL_DRAW_CAST, CastDraw{.variant = CAST_FAMILY_MODEL, .index = *index}});
    }
    // The tag and value together pick the flash's sprite from the loaded set, so the pair must
    // exist there. A record is set in view by hand because no step computes it here.
    casts.records.cast_flash.push_back(
        {.value = 0x40, .point = {f(-120), f(160), f(40)}, .scale = f(2), .alpha = f(1), .tag = 0, .in_view = true});
    casts.records.weakness.push_back(
        {.point = cast_frame_at(0, 160, 40), .scale = f(2), .alpha = f(1), .sprite_id = 240, .in_view = true});
    casts.records.level_up.push_back({.point = cast_frame_at(120, 160, 40), .alpha = f(1), .in_view = true});
    // Index 0 is right for all three entries, since each record list got exactly one element.
    field.spell_draws.entries.push_back({SPELL_DRAW_CAST, CastDraw{.variant = CAST_FAMILY_FLASH, .index = 0}});
    field.spell_draws.entries.push_back({SPELL_DRAW_CAST, CastDraw{.variant = CAST_FAMILY_WEAKNESS, .index = 0}});
    field.spell_draws.entries.push_back({SPELL_DRAW_CAST, CastDraw{.variant = CAST_FAMILY_LEVEL_UP, .index = 0}});

    // A rig with no offset and identity rows leaves the camera set by the eye and the look-at
    // point alone.
    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::CameraMatrices camera =
        data::build_field_camera(view_frame.eye, view_frame.look_at, {}, 0, rig);
    const data::CameraRotation rotation = support::camera_rotation_of(camera);
    const world::LightRig lights;
    const std::unique_ptr<SpellFamilyDrawers> families = spell_family_drawers(casts, field);

    // Each call builds new layers, because finishing them consumes them. The field and the casts
    // are reused, so the counts inside also check that drawing one frame does not use up the
    // entries for the next.
    const auto frame = [&] {
        desktop::Layers layers;
        const SpellPassView view{.layers = layers,
                                 .camera = rotation,
                                 .screen = camera.world_to_screen,
                                 .eye = {f(0), f(-500), f(700)},
                                 .space = {.kind = data::COORDINATE_PLAIN},
                                 .lights = lights};
        step_spell_effects(field, *families, view);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        const auto [models, prims] = support::list_counts(list);
        EXPECT_EQ(models, 4u);  // one cast model of each kind
        EXPECT_EQ(prims, 3u);   // the flash and the two marks
        return render(list);
    };
    expect_steady_frame(frame, 2000u, "the casts and sprites cover part of the frame", "client-cast-frame");
}

// Answers every lookup with no target. The particles stepped here hang on fixed anchors or fly
// freely, so none of them needs an actor.
class ParticleFrameNoActors final : public data::FrameTargetLookup {
public:
    std::optional<data::FrameTarget> lookup_frame_target(const data::FrameTargetKey&) const override {
        return std::nullopt;
    }
};

// What the stepped world's last draw list holds, by the way each entry is drawn.
struct ParticleFrameKinds {
    // The first three counts split the draws between them, while direct overlaps them: a scattered
    // sprite adds one to sprites and one to direct.
    std::size_t sprites = 0, models = 0, animated = 0, direct = 0;
};

class ParticleFxFrame : public support::HeadlessFrameTest {
protected:
    ParticleFxFrame()
        : HeadlessFrameTest(support::scanned_archive(
              "client-particle-frame", {{"particle", support::cast_effect_member(support::cast_full_member())}})) {}

    // The particle step and the camera matrices both take this view, so the draws are made for the
    // same eye that later projects them.
    const data::ViewFrame view_frame{.space = {}, .eye = {f(0), f(-500), f(700), f(1)}, .look_at = {f(0), f(60), f(0), f(1)}};

    // The state after eight steps of a sprite, two static models and the animated particle spawned along x, and
    // of the direct particles put into the pool three steps before the end: one scattered, a ring of six.
    ParticleFx stepped(ParticleFrameKinds& kinds) {
        auto loaded = load_cast_assets(world::archive_scene_source(archive_));
        EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
        // A fatal assertion cannot leave a function that returns a value, so a failed load returns
        // an empty state, and the caller's check for empty draws ends the test.
        if (!loaded) return {};
        ParticleFx fx = std::move(loaded->fx);
        // In order: the sprite, the two static models and the animated particle, 100 apart along
        // x.
        const struct { std::uint16_t particle; float x; } spawns[] = {{2, -200}, {130, -100}, {213, 0}, {240, 100}};
        for (const auto& s : spawns)
            spawn_particle(fx, data::particle_resource_for(s.particle), data::fixed_anchor({f(s.x), f(0), f(0)}), false);
        // The fixed seed makes the random draws, and so the frame, repeat from run to run.
        data::LcgStream stream{0x51u};
        for (int step = 0; step < 8; ++step) {
            // The direct particles go in before the world steps in this same pass, so steps 5, 6
            // and 7 move them: three steps in all.
            if (step == 5) {
                scatter_resource_particle(fx, 204, {.point = {f(-60), f(40), f(20)}, .motion = {f(2), f(0), f(1)},
                                                    .scale = f(1)},
                                          stream);
                emit_resource_particle(fx, {.speed = f(3), .radius = f(40), .count = 6, .mode = 12},
                                       {f(60), f(40), f(20), f(1)}, 44, stream);
            }
            data::render_online_particles(fx.world, {view_frame.eye[0], view_frame.eye[1], view_frame.eye[2]},
                                          view_frame, ParticleFrameNoActors{}, stream);
            fx.camera.view = view_frame;
        }
        // Each step leaves its own draws in the list, so only the eighth step is counted.
        for (const data::ParticleDraw& d : fx.world.draws) {
            // An emitter's particles sit in live slots; the ones put straight into the pool carry
            // another state, which is how they are told apart.
            if (d.slot_state != data::PARTICLE_SLOT_LIVE) ++kinds.direct;
            // The clip cursor is looked up first, so a resource that has one counts as animated
            // even if it is a model resource as well.
            if (fx.clip_cursors.contains(d.resource)) ++kinds.animated;
            else if (data::model_resource(d.resource)) ++kinds.models;
            else ++kinds.sprites;
        }
        return fx;
    }

    // Draws one stepped state at blend position t, 0 being the step as it stands and 0.5 halfway
    // to the next. The state is const, so frames at different t differ only by the blend.
    std::vector<std::uint8_t> frame(const ParticleFx& fx, float t, std::size_t& blended) {
        const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
        const data::CameraMatrices camera = data::build_field_camera(view_frame.eye, view_frame.look_at, {}, 0, rig);
        const world::LightEntry sun{.direction = {0.0f, 0.3f, -1.0f}, .colour = {1.0f, 1.0f, 1.0f}, .intensity = 1.0f};
        world::LightRig lights;
        lights.lights = {sun};
        desktop::Layers layers;
        // The last argument is true here, where the list goes on to be interpolated, and false in
        // the test that renders its list as it is.
        draw_particle_entries(fx, layers, support::camera_rotation_of(camera), camera.world_to_screen, lights, true);
        draw::DrawList list = desktop::finish_layers(std::move(layers));
        // Read before the interpolation, which takes the list by move; the count therefore does
        // not depend on t.
        blended = list.prim_callbacks.size();
        return render(draw::interpolate_draw_list(std::move(list), t));
    }
};

TEST_F(ParticleFxFrame, SpritesAndModelsDrawTheSameFramesTwice) {
    ParticleFrameKinds kinds;
    const ParticleFx fx = stepped(kinds);
    ASSERT_FALSE(fx.world.draws.empty());
    EXPECT_GT(kinds.sprites, 0u);
    EXPECT_GT(kinds.models, 0u);
    EXPECT_GT(kinds.animated, 0u);
    // One scattered particle and a ring of six make the seven.
    EXPECT_GE(kinds.direct, 7u) << "the scattered particle and the ring fly without an emitter";

    std::size_t blended = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    for (const float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        expect_steady_frame([&] { return frame(fx, t, blended); }, 100, "the particles",
                            t == 0.0f ? "client-particle-frame-plain" : "client-particle-frame-half");
        // Rendered once more to keep the pixels, so that the two values of t can be compared after
        // the loop.
        frames.push_back(frame(fx, t, blended));
    }
    EXPECT_GT(blended, 0u) << "sprites whose records still hold them blend toward their next step";
    // Without blending both values of t would give the same pixels.
    EXPECT_NE(frames[0], frames[1]);
}

// A model particle shows on the frame where the camera puts its position, as a sprite does: the static models (one
// under its own palette, one under an element's swap) and the animated one, each alone in the world.
TEST_F(ParticleFxFrame, ModelParticlesShowWhereTheCameraPutsThem) {
    const struct {
        const char* name;
        std::uint16_t particle;
        float x, y;
    } cases[] = {{"a static model", 130, -120, 40},
                 {"a static model under an element's palette", 136, 90, -30},
                 {"the animated model", 240, 30, 120}};
    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::CameraMatrices camera = data::build_field_camera(view_frame.eye, view_frame.look_at, {}, 0, rig);
    // The same matrix the draw call gets, turned into host floats, so the test can project a
    // position by itself.
    const draw::Matrix4 screen = world::host_matrix_of(camera.world_to_screen);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded again for each case, so that no particle of an earlier case is left in the world.
        auto loaded = load_cast_assets(world::archive_scene_source(archive_));
        ASSERT_TRUE(loaded) << loaded.error();
        ParticleFx fx = std::move(loaded->fx);
        spawn_particle(fx, data::particle_resource_for(c.particle), data::fixed_anchor({f(c.x), f(c.y), f(0)}), false);
        data::LcgStream stream{0x51u};
        for (int step = 0; step < 8; ++step)
            data::render_online_particles(fx.world, {view_frame.eye[0], view_frame.eye[1], view_frame.eye[2]},
                                          view_frame, ParticleFrameNoActors{}, stream);
        ASSERT_FALSE(fx.world.draws.empty());
        desktop::Layers layers;
        draw_particle_entries(fx, layers, support::camera_rotation_of(camera), camera.world_to_screen,
                              world::LightRig{}, false);
        const std::vector<std::uint8_t> picture = render(desktop::finish_layers(std::move(layers)));
        // 512 by 448 pixels of four bytes each, which the indexing below relies on.
        ASSERT_EQ(picture.size(), 512u * 448 * 4);
        std::size_t models = 0;
        for (const data::ParticleDraw& d : fx.world.draws) {
            // Draws that are neither animated nor static models are passed over; the count after
            // the loop keeps the test from passing when no model was drawn.
            if (!fx.clip_cursors.contains(d.resource) && !data::model_resource(d.resource)) continue;
            ++models;
            ASSERT_GT(data::host_single(d.draw.alpha), 0.0078125f) << "a particle drawn at this step";
            // The screen matrix gives GS pixels; the frame's top-left pixel is GS (1792, 1824).
            const std::array<float, 4> at = world::host_point_mul(
                {data::host_single(d.draw.position[0]), data::host_single(d.draw.position[1]),
                 data::host_single(d.draw.position[2])},
                screen);
            // Dividing by the fourth component finishes the projection, and subtracting the corner
            // gives the pixel: GS (2048, 2048) becomes (256, 224), the middle of the frame.
            const long px = std::lround(at[0] / at[3] - 1792.0f), py = std::lround(at[1] / at[3] - 1824.0f);
            // The margin of 2 keeps the whole 5 by 5 block read below inside the picture.
            ASSERT_TRUE(px >= 2 && px < 510 && py >= 2 && py < 446) << px << ", " << py;
            std::size_t lit = 0;
            for (long y = py - 2; y <= py + 2; ++y)
                for (long x = px - 2; x <= px + 2; ++x) {
                    // Rows are stored one after another: pixel (256, 224) starts at byte (224 *
                    // 512 + 256) * 4 = 459776.
                    const std::size_t i = (static_cast<std::size_t>(y) * 512 + static_cast<std::size_t>(x)) * 4;
                    // A pixel counts as lit when any of its first three bytes is not 0; the fourth
                    // is left out, as it says nothing about colour.
                    lit += (picture[i] | picture[i + 1] | picture[i + 2]) != 0 ? 1 : 0;
                }
            // 25 is the full 5 by 5 block, so a model shifted off its position or only grazing it
            // fails.
            EXPECT_EQ(lit, 25u) << "the model covers its position's pixel at " << px << ", " << py;
        }
        EXPECT_GT(models, 0u);
    }
}

}  // namespace
}  // namespace ostwend::client
