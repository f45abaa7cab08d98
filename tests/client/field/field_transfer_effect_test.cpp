/*
 * Draws the field's transfer effect into desktop layers and reads back the models to see who was
 * drawn and where. Sparkles refer to their characters by owner, so the scene has to hold the
 * positions before the draw; the draw call also ages the effect, which both tests check
 * afterwards.
 */
#include "client/field/field_transfer_effect.hpp"

#include "client/effects/transfer/transfer_effect.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"

#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "support/layer_models.hpp"
#include "support/warp_particle.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::client {
namespace {

// "CMP_x032" over one plain node.
TransferEffect field_warp_model() {
    // The loader callback ignores the name it is asked for and returns this same scene each time.
    const data::SceneResource scene = support::warp_particle_scene();
    auto loaded = load_transfer_effect([scene](std::string_view) -> std::expected<data::SceneResource, data::AssetError> {
        return scene;
    });
    EXPECT_TRUE(loaded.has_value());
    // A failed load is recorded by the EXPECT above and yields an empty effect, so the calling
    // test goes on without reading a missing value.
    return loaded ? std::move(*loaded) : TransferEffect{};
}

data::NativeFloat word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

TEST(FieldTransferEffect, DrawsTheLocalCharacterAndThePlayersInDrawDistanceThenAges) {
    FieldScene scene;
    scene.area_kind = 1;  // a room: positions stay as they are
    scene.draw_distance = 1000.0f;
    scene.motion.position = {word(500.0f), word(600.0f), word(0.0f), data::NATIVE_ONE};
    scene.remote_players[7].shown = {900.0f, 600.0f, 0.0f};   // 400 away
    scene.remote_players[8].shown = {1500.0f, 600.0f, 0.0f};  // exactly the draw distance: in
    scene.remote_players[9].shown = {1501.0f, 600.0f, 0.0f};  // out
    scene.transfer_effect = field_warp_model();
    TransferEffect& effect = scene.transfer_effect;
    // Pushed in the order in which the models are compared below: local, 7, 8, then 9, which lies
    // beyond the draw distance.
    for (const TransferOwner owner : {transfer_local(), transfer_remote(7), transfer_remote(8), transfer_remote(9)})
        effect.sparkles.push_back({.owner = owner, .start_angle = 0.0f, .age = 10});
    effect.sparkles.push_back({.owner = transfer_remote(12), .start_angle = 0.0f, .age = 10});  // no such player

    FieldFrameView view;
    view.view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // the world as it is: the translation is the place
    desktop::Layers layers;
    draw_field_transfer_effect(scene, layers, view, {});
    const auto models = support::layer_models(layers);
    // Three of the five sparkles are drawn; player 9 at 1001 away and the unknown player 12 are
    // left out.
    ASSERT_EQ(models.size(), 3u);
    const float xs[] = {500.0f, 900.0f, 1500.0f};
    for (std::size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(models[i].layer, TRANSFER_LAYER);
        EXPECT_EQ(models[i].at[0], xs[i]);
    }
    // Sparkles that were not drawn age as well, from 10 to 11.
    for (const TransferSparkle& s : effect.sparkles) EXPECT_EQ(s.age, 11u);
}

TEST(FieldTransferEffect, AQuietEffectDrawsNothingAndStillAges) {
    FieldScene scene;
    scene.transfer_effect = field_warp_model();
    // The effect holds one marker and no sparkles.
    scene.transfer_effect.markers.push_back({.owner = transfer_local(), .age = 3});
    desktop::Layers layers;
    draw_field_transfer_effect(scene, layers, FieldFrameView{}, {});
    EXPECT_TRUE(support::layer_models(layers).empty());
    ASSERT_EQ(scene.transfer_effect.markers.size(), 1u);
    EXPECT_EQ(scene.transfer_effect.markers[0].age, 4u);
}

}  // namespace
}  // namespace ostwend::client
