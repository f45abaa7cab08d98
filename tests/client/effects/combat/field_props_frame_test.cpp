// End to end: an activating symbol body with its halo and model, an enabled food breakable and the player's
// weapon ribbon, pushed into one step's layers and rendered through the headless GS frame twice.

#include "client/effects/actors/symbol_step.hpp"
#include "client/effects/combat/field_props.hpp"
#include "client/effects/overlays/ribbon_binding.hpp"
#include "client/effects/particles/particle_fx.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/wbx_types.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "world/character/avatar.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/scene_cache.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/catalog_builder.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::client {
namespace {

using support::f;

// Builds the weapon with two dummies that mark points on it. Records refer to objects by their
// place in the name list, counted from 0, so 4 and 5 are the two DMY objects and the order of the
// names matters.
std::vector<std::uint8_t> props_frame_weapon() {
    support::WbxBuilder b;
    b.version(0x100).name("wpn");
    for (const char* name : {"ROOT", "MDL_wpnr", "MDL_wpnl", "MDL_wpn", "DMY_xdummy_w01", "DMY_xdummy_w02"}) b.object(name);
    b.record(data::WBX_KIND_DUMMY, support::LeWriter{}.u32(4).u32(support::f32_bits(0)).u32(0).u32(0).take());
    // The second dummy lies 40 units from the first along the third coordinate. The plain zeros
    // are also the bits of 0.0f.
    b.record(data::WBX_KIND_DUMMY, support::LeWriter{}.u32(5).u32(support::f32_bits(0)).u32(0).u32(support::f32_bits(40)).take());
    b.record(0x0005, {});
    return b.build();
}

// Builds a looping body scene with one named clip and 26 motion clips, ANM_m00 to ANM_m25. The
// avatar below asks for its clips by the same names, so the two lists must be changed together.
std::vector<std::uint8_t> props_frame_body(const std::string& name, const std::string& model, const std::string& clip) {
    support::BodyScene body{.name = name, .model_name = model};
    body.clip_name = clip;
    body.loops = true;
    for (int i = 0; i < 26; ++i) body.motion_clip_names.push_back(fmt::format("ANM_m{:02}", i));
    body.motion_clips = 26;
    // One bit for each motion clip, 0 to 25, so all of them loop.
    body.motion_loop_mask = (1u << 26) - 1;
    return support::body_scene(body).build();
}

class FieldPropsFrame : public gs::fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "field-props-frame", {{"particle", support::effect_scene()},
                              {"xgfood0f", props_frame_body("xgfood0f", "CMP_trall", "ANM_xgfood0f")},
                              {"body", props_frame_body("body", "CMP_trall", "ANM_walk")},
                              {"wpn", props_frame_weapon()}});
    // Built from archive, so it must be declared after it: members are initialised in the order of
    // declaration.
    gs::AssetServices services{gs::GsAssets{archive}};
    // Kept between calls of render, so the second frame starts from the state the first one left
    // and must still come out the same.
    gs::GsFrameState frame_state;

    std::vector<std::uint8_t> render() {
        // The cache, the layers and the effects are made anew in each call, so both frames take
        // the same steps from the same start.
        world::SceneResourceCache cache(world::archive_scene_source(archive));
        desktop::Layers layers;
        const world::Matrix4 view = gs::fixture::top_down_view(0.0f, 0.0f, 800.0f);
        const world::LightRig rig;

        // The symbol: ten activating steps of a body with the halo sprite and the body model.
        auto scene = world::cached_scene_resource(cache, "body");
        EXPECT_TRUE(scene.has_value());
        // ASSERT macros need a void function, so a failed step returns an empty image here, which
        // the size check in the test then reports.
        if (!scene) return {};
        auto model = world::new_model_instance(*scene, "CMP_trall");
        EXPECT_TRUE(model.has_value());
        if (!model) return {};
        auto sprite = load_eff_resource(support::effect_scene_index(), "EFF_x008");
        EXPECT_TRUE(sprite.has_value());
        if (!sprite) return {};
        SymbolBody symbol;
        symbol.row.position = {f(150), f(0), f(0), f(1)};
        symbol.halo.base = {f(0), f(0), f(0), f(1)};
        symbol.animated = true;
        // at() throws if the scene lacks the clip, so a wrong name cannot pass for clip 0.
        symbol.cursor = {.clip = (*scene)->clip_by_name.at("ANM_walk"), .step = 256};
        symbol.model = std::make_shared<world::ModelInstance>(std::move(*model));
        symbol.sprite = std::make_shared<const EffSprite>(std::move(*sprite));
        symbol.phase = SYMBOL_STATE_ACTIVATING;
        ParticleFx particles = support::every_sprite_particle_fx();
        const data::ViewFrame reference{.space = {.kind = data::COORDINATE_PLAIN},
                                        .eye = {f(0), f(-500), f(0), f(1)},
                                        .look_at = {f(0), f(0), f(0), f(1)}};
        const std::vector<data::NativeVec4> points{{f(0), f(0), f(0), f(1)}};
        std::uint64_t serials = 0;
        // The serial counter lives outside the loop, so the steps draw from one running count.
        for (int i = 0; i < 10; ++i) step_symbol_body(symbol, reference, points, particles, serials);
        // The steps must have put something into the halo, or the sprite call below would have no
        // halo to draw and the frame would show less than it claims.
        EXPECT_FALSE(symbol.halo.slots.entries.empty());
        draw_symbol_sprites(symbol, layers, support::effect_scene_camera(), support::effect_scene_view());
        draw_symbol_model(symbol, layers, view, rig);

        // The food breakable, enabled.
        auto food = build_food_object(cache, {.position = {f(-150), f(0), f(0), f(1)}, .kind = 37});
        EXPECT_TRUE(food.has_value()) << (food ? std::string{} : food.error());
        if (!food) return {};
        // Switched on by hand, as no game step runs here that would do it.
        food->enabled = true;
        draw_breakable_object(*food, layers, view, {.kind = data::COORDINATE_PLAIN}, rig);

        // The ribbon of a class-1 player walking across the screen.
        const std::vector<std::string> clips = [] {
            std::vector<std::string> names;
            for (int i = 0; i < 26; ++i) names.push_back(fmt::format("ANM_m{:02}", i));
            return names;
        }();
        auto avatar = world::build_avatar(cache, "body", clips, "wpn", 1);
        EXPECT_TRUE(avatar.has_value());
        if (!avatar) return {};
        // A catalog with the one row the ribbon is looked up by: the pair 3 and 7 here must match
        // the pair given to bind_player_ribbon.
        const data::Catalog catalog =
            data::build_catalog(support::catalog_document({support::equipment_row(3, 7).set("aura", "4").text()}).text())
                .value();
        auto ribbon = bind_player_ribbon(avatar->body, 1, catalog, 3, 7);
        EXPECT_TRUE(ribbon.has_value()) << (ribbon ? std::string{} : ribbon.error());
        if (!ribbon) return {};
        // Maps world units to GS-like screen units, with the last row as the offset. A point at x
        // -80, y 0, z 40 lands at 2 * -80 + 2048 = 1888 across and -2 * 40 + 2016 = 1936 down.
        data::NativeMat4 projection = data::native_identity_matrix();
        projection[0][0] = f(2);
        projection[2][1] = f(-2);
        projection[3] = {f(2048), f(2016), f(1), f(1)};
        RibbonPlayer player{.motion = 2, .flags = {1, 1, 1, 1}};
        for (int i = 0; i < 20; ++i) {
            // Walks from x -80 to 72 in steps of 8. The ribbon is updated after each move, so its
            // strip gathers a different place every time.
            player.position = {static_cast<float>(8 * i - 80), 0.0f, 0.0f};
            update_player_ribbon(*ribbon, *avatar, player, projection, {.no_wrap = 1});
        }
        // Checked before drawing, so a missing ribbon shows up here and is not hidden by the other
        // two effects in the image.
        EXPECT_TRUE(ribbon->hands[0].strip.has_value());
        draw_player_ribbon(*ribbon, layers);

        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }
};

TEST_F(FieldPropsFrame, SymbolFoodAndRibbonDrawTheSameFrameTwice) {
    const auto frame = render();
    // Four bytes for each of 512 by 448 pixels; this also catches the empty image of a failed
    // render.
    ASSERT_EQ(frame.size(), std::size_t{512} * 448 * 4);
    // Renders everything a second time and compares byte for byte.
    EXPECT_EQ(render(), frame);
    const std::size_t drawn = sparse_drawn_pixels(frame);
    // Two blank frames would be equal as well, so some pixels must really be drawn.
    EXPECT_GT(drawn, 100u);
    expect_checked_png("field-props-frame", frame);
}

}  // namespace
}  // namespace ostwend::client
