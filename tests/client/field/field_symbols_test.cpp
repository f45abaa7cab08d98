// The field's symbols end to end: a place's bodies built for the server's rows from its scene cache and
// particle state, triggered, stepped by the field frame with their cue and light, spent after their activation,
// and drawn headless through the frame's sprite and model passes, the same picture twice.

#include "client/field/field_symbols.hpp"

#include "client/field/field_assets.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/statues_symbols.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/scene/wbx_types.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "world/model/scene_cache.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"
#include "support/quiet_field_seams.hpp"
#include "support/refusing_field_ui.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostwend::client {
namespace {

using support::f;

constexpr std::uint64_t FSYM_TEST_ID = 0x77;

// "xgsymbol": the body scene's model as "CMP_xgsymbo0" with its looping clip, and the halo sprite "EFF_x008" cut
// from the body's texture.
std::vector<std::uint8_t> fsym_member() {
    support::BodyScene body{.name = "xgsymbol", .model_name = "CMP_xgsymbo0"};
    body.clip_name = "ANM_xgsymbol";
    body.loops = true;
    support::EffSceneSprite halo{.texture = 9};
    body.extra_records.emplace_back(data::WBX_KIND_0E00, support::eff_object_payload(halo, 13));
    support::WbxBuilder b = support::body_scene(body);
    b.object("EFF_x008");
    return b.build();
}

SymbolUpdate fsym_entry(std::uint8_t kind, std::uint64_t tag = FIELD_ENTRY_ABSENT) {
    SymbolUpdate entry{.tag = tag, .id = FSYM_TEST_ID, .value = 3, .byte = kind};
    const auto word = [](float lo, float hi) {
        return std::uint64_t{support::f32_bits(lo)} | std::uint64_t{support::f32_bits(hi)} << 32;
    };
    entry.placement = {word(0.0f, 0.0f), word(0.0f, 1.0f), 5, 6};
    return entry;
}

class FieldSymbolsFrame : public gs::fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive =
        support::scanned_archive("field-symbols-frame", {{"xgsymbol", fsym_member()}});
    gs::AssetServices assets{gs::GsAssets{archive}};
    data::Catalog catalog;

    /// A Doze Rivero place without its ground: the player at the origin, the camera above and behind.
    std::unique_ptr<FieldScene> place(bool with_particles = true) {
        auto scene = std::make_unique<FieldScene>();
        scene->area_kind = 2;
        scene->arrival_released = 1;
        scene->scene_phase = {SCENE_SETTLED, 0};
        scene->player_id = 1;
        scene->motion.position = {f(0), f(0), f(0), f(1)};
        scene->camera.slot1.a = {f(0), f(-700), f(500), f(1)};
        scene->camera.slot1.b = {f(0), f(0), f(80), f(1)};
        scene->ui = std::make_unique<support::RefusingFieldUi>();
        FieldEffects effects;
        if (with_particles)
            effects.assets.particles =
                std::make_unique<FieldParticles>(FieldParticleState{.fx = support::every_sprite_particle_fx()});
        effects.assets.scene_resources = std::make_shared<world::SceneResourceCache>(world::archive_scene_source(archive));
        install_field_effects(*scene, std::move(effects));
        scene->event_timeline.cursor = 1;
        return scene;
    }

    FieldFrameServices services() {
        return support::quiet_field_frame_services(catalog, field_frame_hooks());
    }

    /// One frame step with exactly one due frame.
    static draw::DrawList step(FieldScene& scene, FieldFrameServices& services, FieldFrameScratch& scratch) {
        scene.event_timeline.latest = *scene.event_timeline.cursor + 2;
        return update_field_frame(scene, scene.frame_input, services, scratch);
    }

    /// The positional sounds the frame made of the step's cues.
    static std::size_t cues(const FieldScene& scene, std::uint64_t code) {
        return static_cast<std::size_t>(std::ranges::count_if(scene.sound_requests, [&](const SoundRequest& r) {
            return r.kind == 1 && r.effect == static_cast<std::int64_t>(code);
        }));
    }
};

TEST_F(FieldSymbolsFrame, RowsBecomeBodiesWithTheirPlacementAndPhase) {
    auto scene = place();
    ASSERT_TRUE(sync_field_symbols(*scene, true, false, false,
                                   std::vector{fsym_entry(SYMBOL_KIND_MODEL), fsym_entry(SYMBOL_KIND_MODEL, 1)}));
    ASSERT_EQ(scene->symbols.size(), 1u);  // one id: the second entry is the same symbol, now claimed
    EXPECT_EQ(scene->symbols[0].phase, 2u);
    const SymbolRow row = symbol_row(fsym_entry(SYMBOL_KIND_MODEL, 1));
    EXPECT_EQ(row.position, (data::NativeVec4{f(0), f(0), f(0), f(1)}));
    EXPECT_EQ(row.kept, (std::array<std::uint64_t, 2>{5, 6}));
    EXPECT_EQ(row.claimed, 1u);
    EXPECT_EQ(row.h, 3);
    EXPECT_EQ(row.kind, SYMBOL_KIND_MODEL);

    const auto* held = dynamic_cast<const FieldSymbolBody*>(scene->symbols[0].body.get());
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->body.model);
    EXPECT_EQ(held->body.row.identity, FSYM_TEST_ID);

    // A claimed row is spent from the start, in the field's phase as in the body's.
    auto claimed = place();
    ASSERT_TRUE(sync_field_symbols(*claimed, true, false, false, std::vector{fsym_entry(SYMBOL_KIND_MODEL, 1)}));
    EXPECT_EQ(claimed->symbols[0].phase, 2u);

    // A bad row stops the sync with the builder's text; a place without particle state keeps bare symbols.
    auto bad = place();
    const auto refused = sync_field_symbols(*bad, true, false, false, std::vector{fsym_entry(16)});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid Symbol row");
    auto bare = place(false);
    ASSERT_TRUE(sync_field_symbols(*bare, true, false, false, std::vector{fsym_entry(SYMBOL_KIND_MODEL)}));
    EXPECT_EQ(bare->symbols[0].body, nullptr);
}

TEST_F(FieldSymbolsFrame, ATriggeredSymbolActivatesOnceWithItsCueAndLightThenIsSpent) {
    auto scene = place();
    ASSERT_TRUE(sync_field_symbols(*scene, true, true, false, std::vector{fsym_entry(SYMBOL_KIND_MODEL)}));
    FieldFrameServices s = services();
    FieldFrameScratch scratch;
    for (int i = 0; i < 3; ++i) step(*scene, s, scratch);
    EXPECT_EQ(cues(*scene, SYMBOL_ACTIVATION_CUE), 0u);
    std::vector<KeyedLight> lights;
    gather_symbol_lights(*scene, lights);
    ASSERT_EQ(lights.size(), 1u);  // an idle body glows under its serial
    EXPECT_EQ(lights[0].order, 1);
    EXPECT_EQ(lights[0].light.kind, 4);

    trigger_symbol(*scene, FSYM_TEST_ID);
    std::vector<std::uint64_t> keys{lights[0].key};
    for (int i = 0; i < 40; ++i) {
        scene->sound_requests.clear();
        step(*scene, s, scratch);
        lights.clear();
        gather_symbol_lights(*scene, lights);
        for (const KeyedLight& light : lights) keys.push_back(light.key);
        if (i == 0) {
            EXPECT_EQ(cues(*scene, SYMBOL_ACTIVATION_CUE), 1u);
        } else {
            EXPECT_EQ(cues(*scene, SYMBOL_ACTIVATION_CUE), 0u) << i;
        }
    }
    // One serial from the idle glow to the end of the activation, then no more light; the field sees the symbol
    // spent.
    EXPECT_EQ(keys.size(), 1u + 29u);  // the idle glow, 29 activating steps; the thirtieth spends the body
    EXPECT_TRUE(std::ranges::all_of(keys, [&](std::uint64_t k) { return k == keys.front(); }));
    EXPECT_EQ(scene->symbols[0].phase, 2u);
    EXPECT_EQ(scene->symbol_serials, 1u);

    // A second trigger of a used symbol changes nothing.
    trigger_symbol(*scene, FSYM_TEST_ID);
    step(*scene, s, scratch);
    lights.clear();
    gather_symbol_lights(*scene, lights);
    EXPECT_TRUE(lights.empty());
}

TEST_F(FieldSymbolsFrame, TheFrameDrawsAnActivatingSymbolTheSameTwice) {
    const auto render = [&] {
        auto scene = place();
        EXPECT_TRUE(sync_field_symbols(*scene, true, true, false, std::vector{fsym_entry(SYMBOL_KIND_MODEL)}));
        trigger_symbol(*scene, FSYM_TEST_ID);
        FieldFrameServices s = services();
        FieldFrameScratch scratch;
        draw::DrawList list;
        for (int i = 0; i < 8; ++i) list = step(*scene, s, scratch);
        gs::GsFrameState frame_state;
        gs::render_gs_frame(*renderer, frame_state, assets, list);
        return capture();
    };
    const auto frame = render();
    ASSERT_EQ(frame.size(), std::size_t{512} * 448 * 4);
    EXPECT_EQ(render(), frame);
    const std::size_t drawn = sparse_drawn_pixels(frame);
    EXPECT_GT(drawn, 20u);
    expect_checked_png("field-symbols-frame", frame);
}

}  // namespace
}  // namespace ostwend::client
