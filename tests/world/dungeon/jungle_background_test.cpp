/*
 * Tests the jungle backdrop from construction to drawing. build_jungle_background resolves the
 * names of a spec against a room scene and places four layers around the room;
 * advance_jungle_phase moves a shared phase cell, and present_jungle_background turns the current
 * phase into a texture offset on the models it draws. The tests cover the layer matrices, the
 * resolved models and material, the refused names, and the phase and scroll arithmetic.
 */
#include "world/dungeon/jungle_background.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "data/native/native_float.hpp"
#include "desktop/layers.hpp"
#include "support/layer_models.hpp"
#include "world/model/host_matrix.hpp"
#include "room_fixture.hpp"

namespace ostwend::world {
namespace {

using support::f;

SharedScene jungle_scene(const support::DungeonRoomSceneOptions& options = {}) {
    return fixture::shared_model_scene(support::dungeon_room_scene(options), "sd1");
}

// Returns a copy, so a test can change names in it without affecting another. The optional is
// dereferenced unchecked: the fixture has to supply a backdrop for this room.
JungleBackgroundSpec jungle_spec() { return *fixture::room_presentation("sd1", true).background; }

// The height of 55 differs from 0 so that a matrix which picked it up would fail the comparison
// below.
const data::NativeVec4 ROOM_AT{f(1000.0f), f(2000.0f), f(55.0f), f(1.0f)};

// The factor is 0.5 + 0.5 * size class for classes 0 to 2, and class 3 is refused with an error.
TEST(JungleBackground, ScalesTheTurnedLayersByTheSizeClass) {
    const struct {
        std::uint8_t size_class;
        float scale;
    } cases[] = {{0, 0.5f}, {1, 1.0f}, {2, 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.size_class});
        const auto background = build_jungle_background(jungle_scene(), jungle_spec(), ROOM_AT, c.size_class);
        ASSERT_TRUE(background.has_value()) << support::error_text(background);
        // Layer 0 is unturned; layer 1 is a quarter turn about z. The room's height is not used.
        EXPECT_EQ(background->layer_matrices[0],
                  (Matrix4{c.scale, 0, 0, 0, 0, c.scale, 0, 0, 0, 0, c.scale, 0, 1000, 2000, 0, 1}));
        // The expected turn is built with the same native rotation routine, so the exact
        // comparison does not depend on how the host's sine and cosine round.
        const Matrix4 turned = host_matrix_of(data::vu_rotate_matrix(data::native_identity_matrix(), 2,
                                                                     f(std::numbers::pi_v<float> / 2.0f)));
        // The factor applies to the first twelve elements, the three axis rows. Elements 12 and 13
        // hold the position and must stay 1000 and 2000 at each size.
        for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(background->layer_matrices[1][i], turned[i] * c.scale) << i;
        EXPECT_EQ(background->layer_matrices[1][12], 1000.0f);
        EXPECT_EQ(background->layer_matrices[1][13], 2000.0f);
    }
    EXPECT_EQ(support::error_text(build_jungle_background(jungle_scene(), jungle_spec(), ROOM_AT, 3)),
              "format: invalid Lathrim jungle room size");
}

TEST(JungleBackground, ListsEachClumpsModelsAndTheMaterial) {
    const auto background = build_jungle_background(jungle_scene(), jungle_spec(), ROOM_AT, 1);
    ASSERT_TRUE(background.has_value()) << support::error_text(background);
    for (std::uint32_t i = 0; i < 4; ++i)  // the bare object of the last clump has no model
        EXPECT_EQ(background->layers[i], (std::vector<std::uint32_t>{support::ROOM_JUNGLE_MODEL + i}));
    EXPECT_EQ(background->material, support::ROOM_JUNGLE_MATERIAL);
    EXPECT_EQ(*background->shared_phase, data::NATIVE_ZERO);
    EXPECT_EQ(background->spec, jungle_spec());

    // A scene without jungle models still builds: missing models are no error, in contrast to
    // missing names. Presenting the result adds nothing to the layers.
    const auto bare = build_jungle_background(jungle_scene({.jungle_models = false}), jungle_spec(), ROOM_AT, 1);
    ASSERT_TRUE(bare.has_value());
    desktop::Layers layers;
    present_jungle_background(*bare, layers, IDENTITY_MATRIX);
    EXPECT_TRUE(support::layer_models(layers).empty());
}

TEST(JungleBackground, RefusesNamesItCannotUse) {
    // Names must match in full and refer to the right kind of object. The error text ends with the
    // offending name, and OBJ_room shows that an object of another kind is reported as a missing
    // material.
    const struct {
        const char* label;
        std::size_t layer;  // 4: the material
        const char* name;
        const char* text;
    } cases[] = {
        {"missing layer", 2, "CMP_jg9", "not found: Lathrim jungle background CMP_jg9"},
        {"empty layer", 0, "", "not found: Lathrim jungle background "},
        {"a prefix is no match", 1, "CMP_jg", "not found: Lathrim jungle background CMP_jg"},
        {"not a clump", 3, "OBJ_jg3", "format: Lathrim jungle background is not a clump: OBJ_jg3"},
        {"missing material", 4, "MAT_none", "not found: Lathrim jungle material MAT_none"},
        {"material without scroll bases", 4, "OBJ_room", "not found: Lathrim jungle material OBJ_room"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh spec for each case keeps exactly one name wrong. Index 4 is diverted to the
        // material because layer_names has just the indices 0 to 3.
        JungleBackgroundSpec spec = jungle_spec();
        (c.layer == 4 ? spec.material_name : spec.layer_names[c.layer]) = c.name;
        EXPECT_EQ(support::error_text(build_jungle_background(jungle_scene(), spec, ROOM_AT, 1)), c.text);
    }
}

TEST(JungleBackground, PhaseRunsOnTheSharedCellAndScrollsVertically) {
    auto background = build_jungle_background(jungle_scene(), jungle_spec(), ROOM_AT, 1);
    ASSERT_TRUE(background.has_value());
    // Speed 0.25: the drawn phase trails the cell by one step, and the cell drops by 1.0 only past 1.0.
    const float drawn[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.25f};
    const float cells[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    for (std::size_t i = 0; i < 6; ++i) {
        advance_jungle_phase(*background);
        EXPECT_EQ(background->phase, f(drawn[i])) << i;
        EXPECT_EQ(*background->shared_phase, f(cells[i])) << i;
    }
    // The base v of MAT_jungle is 0x30; t = phase x 4096 and the difference is taken modulo 65536.
    const struct {
        float phase;
        std::uint16_t offset;
    } scrolls[] = {{0.0f, 0xFD00}, {0.25f, 0x3D00}, {0.5f, 0x7D00}, {1.0f, 0xFD00}, {0.01f, 0xFF00}};
    for (const auto& s : scrolls) {
        // Setting the phase directly leaves the shared cell at 0.5 from the steps above, so the
        // offsets also show that drawing reads the background's own phase and not the cell.
        background->phase = f(s.phase);
        desktop::Layers layers;
        present_jungle_background(*background, layers, IDENTITY_MATRIX);
        const auto models = support::layer_models(layers);
        ASSERT_EQ(models.size(), 4u);
        // The four models come out in layer order, ten apart in depth, starting at -100.
        const std::int16_t depths[] = {-100, -90, -80, -70};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(models[i].layer, depths[i]);
            EXPECT_EQ(models[i].offset, s.offset) << s.phase;
            EXPECT_FALSE(models[i].fog.present);
            EXPECT_FALSE(models[i].lit);
        }
        EXPECT_EQ(vertical_scroll_offset(f(s.phase), 0x30), s.offset);
    }
}

}  // namespace
}  // namespace ostwend::world
