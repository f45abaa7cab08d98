/*
 * Checks how the two sections of a Doze Rivero scene are built from one scene resource and then
 * drawn into layers. The helpers make a test scene, build a section from it and look objects up by
 * name, so expected draws are written as names and turned into indexes of the section's own
 * resource. Build tests compare placements, fog, background and collision, and the text of each
 * refusal. Drawing tests call present_holy_ground and read the layers back. The section itself
 * carries the state that drawing steps, its clip cursor and its phase.
 */
#include "world/field/holy_ground.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <variant>
#include <vector>

#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"
#include "support/holy_ground_scene.hpp"
#include "support/layer_models.hpp"
#include "support/native_words.hpp"
#include "world/model/body.hpp"
#include "world/model/model_fixture.hpp"

namespace ostwend::world {
namespace {

using support::f;
using support::LayerModel;

SharedScene doze_scene(const support::HolyGroundSceneOptions& options = {}) {
    return fixture::shared_model_scene(support::holy_ground_scene(options), "se1_2");
}

// The check is non-fatal: a failed build is reported with its error text and the caller receives a
// default section.
HolyGroundSection doze_section(std::uint8_t section) {
    auto built = build_holy_ground_section_from(doze_scene(), section);
    EXPECT_TRUE(built.has_value()) << support::error_text(built);
    return built ? std::move(*built) : HolyGroundSection{};
}

// A name the resource lacks becomes 0xFFFFFFFF, so it shows up as a mismatch in the comparison
// instead of reading an empty optional.
std::uint32_t doze_id(const HolyGroundSection& s, std::string_view name) {
    return scene_object_index(*s.resource, name).value_or(0xFFFFFFFFu);
}

// The first archive has no se1_2 member. Section 0 therefore fails on the absent scene while
// section 2 fails on its number, which shows that the section check runs before the lookup. With
// the two steps swapped, both would report se1_2.
TEST(HolyGroundSection, SectionTwoFailsBeforeTheDiscIsRead) {
    const auto archive = support::scanned_archive("doze-empty", {{"other", support::holy_ground_scene().build()}});
    ASSERT_TRUE(archive);
    EXPECT_EQ(support::error_text(build_holy_ground_section(*archive, 2)), "format: unknown Doze Rivero section");
    EXPECT_EQ(support::error_text(build_holy_ground_section(*archive, 0)), "not found: se1_2");
    const auto disc = support::scanned_archive("doze", {{"se1_2", support::holy_ground_scene().build()}});
    ASSERT_TRUE(disc);
    EXPECT_EQ(support::error_text(build_holy_ground_section(*disc, 1)), "ok");
}

TEST(HolyGroundSection, PlacesTheSectionsModelsWithTheirClassesAndAnchors) {
    const HolyGroundSection zero = doze_section(0);
    // Vector equality checks order as well as content. The number is the placement's class, which
    // shows in the section 0 drawing test: classes 2 and 3 land in layer -10, class 1 in layer 0
    // and lit.
    const std::vector<HolyGroundPlacement> placements0 = {
        {doze_id(zero, "MDL_se1_2fl1_1"), 1, IDENTITY_MATRIX},
        {doze_id(zero, "MDL_se1_2ob1_1"), 2, IDENTITY_MATRIX},
        {doze_id(zero, "MDL_se1_2mou1"), 3, IDENTITY_MATRIX},
        {doze_id(zero, "MDL_se1_2ob2_1"), 3, IDENTITY_MATRIX},
    };
    EXPECT_EQ(zero.placements, placements0);
    EXPECT_EQ(zero.background, (std::vector<std::uint32_t>{doze_id(zero, "MDL_bg1_1"), doze_id(zero, "MDL_wa1_1"),
                                                           doze_id(zero, "MDL_cl1_1")}));
    EXPECT_EQ(zero.has_clip, 0u);
    EXPECT_EQ(zero.section, 0);
    EXPECT_EQ(zero.phase, data::NATIVE_ZERO);
    // -229.5 / 7550 and 255 - (-57375 / 7550) in single precision, the division first.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(zero.fog_scale), 0xBCF903DEu);
    // The fog line reaches 255 at an input of 250, since 229.5 * 250 = 57375, and falls to 25.5 at
    // 7800. Comparing bits pins the order of operations, which can change the last bit.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(zero.fog_offset), 0x43834CB7u);
    ASSERT_EQ(zero.collision.shapes.size(), 1u);
    EXPECT_EQ(zero.collision.shapes[0].word1, 0x10u);
    EXPECT_EQ(zero.geometry.markers[1].position, (std::array<data::NativeFloat, 3>{f(-50), f(0), f(0)}));

    const HolyGroundSection one = doze_section(1);
    // Elements 12 to 14 hold the translation. The last two placements stand at this anchor, the
    // others at the origin.
    Matrix4 anchored = IDENTITY_MATRIX;
    anchored[12] = 500.0f;
    anchored[13] = 600.0f;
    anchored[14] = 70.0f;
    const std::vector<HolyGroundPlacement> placements1 = {
        {doze_id(one, "MDL_se1_2fl1_2"), 1, IDENTITY_MATRIX}, {doze_id(one, "MDL_se1_2ob1_2"), 2, IDENTITY_MATRIX},
        {doze_id(one, "MDL_se1_2ob1_3"), 2, IDENTITY_MATRIX}, {doze_id(one, "MDL_se1_2do2_1"), 2, IDENTITY_MATRIX},
        {doze_id(one, "MDL_se1_2do2_2"), 2, IDENTITY_MATRIX}, {doze_id(one, "MDL_se1_2ob1_4"), 2, anchored},
        {doze_id(one, "MDL_se1_2ob1_5"), 2, anchored},
    };
    EXPECT_EQ(one.placements, placements1);
    EXPECT_EQ(one.background, (std::vector<std::uint32_t>{doze_id(one, "MDL_bg1_2")}));
    EXPECT_EQ(one.has_clip, 1u);
    // Naming just the clip leaves the cursor's other fields at their defaults, so building must
    // not step it.
    EXPECT_EQ(one.clip, (RoomCursor{.clip = *data::scene_animation_index(*one.resource, "ANM_se1_2la1a")}));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(one.fog_scale), 0xBD3C01A3u);
    // The slope above is -229.5 / 5000 = -0.0459. With it, 714 gives 714 - 459 = 255 at 10000 and
    // 714 - 688.5 = 25.5 at 15000, the two limits checked next.
    EXPECT_EQ(one.fog_offset, 714.0f);
    EXPECT_EQ(one.fog_low, 25.5f);
    EXPECT_EQ(one.fog_high, 255.0f);
    EXPECT_EQ(one.fog_colour, (std::array<std::uint8_t, 3>{50, 50, 50}));
    ASSERT_EQ(one.collision.shapes.size(), 1u);
    EXPECT_EQ(one.collision.shapes[0].word1, 0x20u);
}

TEST(HolyGroundSection, RefusesWhatTheSectionCannotDraw) {
    // Each row takes out or spoils one thing and picks a section that needs it. The lighting
    // message gives a general name rather than ANM_se1_2bac1a, and the geometry row is a format
    // error because the marker exists but has no facing.
    const struct {
        const char* label;
        support::HolyGroundSceneOptions options;
        std::uint8_t section;
        const char* text;
    } cases[] = {
        {"model", {.missing = "MDL_se1_2ob1_3"}, 1, "not found: MDL_se1_2ob1_3"},
        {"anchor", {.missing = "DMY_marker04_2"}, 1, "not found: DMY_marker04_2"},
        {"lighting", {.missing = "ANM_se1_2bac1a"}, 0, "not found: Doze Rivero lighting"},
        {"a light", {.missing = "LGT_omni03"}, 1, "not found: LGT_omni03"},
        {"clip", {.missing = "ANM_se1_2la1a"}, 1, "not found: ANM_se1_2la1a"},
        {"geometry", {.marker01_faced = false}, 0, "format: DMY_marker01 has no facing"},
        {"scroll bases", {.scroll_bases = false}, 0, "not found: MAT_se1_2cl1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(support::error_text(build_holy_ground_section_from(doze_scene(c.options), c.section)), c.text);
    }
    // What only one section uses leaves the other one whole.
    EXPECT_EQ(support::error_text(build_holy_ground_section_from(doze_scene({.missing = "ANM_se1_2la1a"}), 0)), "ok");
    EXPECT_EQ(support::error_text(build_holy_ground_section_from(doze_scene({.scroll_bases = false}), 1)), "ok");
    // Section 0 still builds with this name left out, whereas the scroll bases row stops it at
    // MAT_se1_2cl1.
    EXPECT_EQ(support::error_text(build_holy_ground_section_from(doze_scene({.missing = "MAT_se1_2wa1"}), 0)), "ok");
}

TEST(PresentHolyGround, SectionZeroDrawsBackdropThenClassesThreeToZero) {
    HolyGroundSection zero = doze_section(0);
    desktop::Layers layers;
    present_holy_ground(zero, layers, IDENTITY_MATRIX, true);
    // The scroll offsets expected below belong to phase 0.01, so the step from 0 has to come
    // before the drawing.
    EXPECT_EQ(zero.phase, f(0.01f));
    // MDL_se1_2mou1 is expected without this fog although it shares class 3 with MDL_se1_2ob2_1,
    // so the class alone does not decide fogging.
    const draw::ModelFog fog{.present = true, .slope = zero.fog_scale, .offset = zero.fog_offset, .min = 25.5f,
                             .max = 255.0f, .colour = 0x323232u};
    // t = 40 at phase 0.01: cl1 (base v 0x40) scrolls to 0xFE, wa1 (base v 0x100) to 0xF2.
    const std::vector<LayerModel> expected = {
        {.layer = -100, .clump = doze_id(zero, "MDL_bg1_1")},
        {.layer = -100, .clump = doze_id(zero, "MDL_wa1_1"), .offset = 0xF200},
        {.layer = -100, .clump = doze_id(zero, "MDL_cl1_1"), .offset = 0xFE00},
        {.layer = -10, .clump = doze_id(zero, "MDL_se1_2mou1")},
        {.layer = -10, .clump = doze_id(zero, "MDL_se1_2ob2_1"), .fog = fog},
        {.layer = -10, .clump = doze_id(zero, "MDL_se1_2ob1_1"), .fog = fog},
        {.layer = 0, .clump = doze_id(zero, "MDL_se1_2fl1_1"), .fog = fog, .lit = true},
    };
    // Both offsets agree with (t - base v) / 16 rounded down, stored in the high byte: (40 - 64) /
    // 16 = -1.5 gives -2, which is 0xFE, and (40 - 256) / 16 = -13.5 gives -14, which is 0xF2.
    EXPECT_EQ(support::layer_models(layers), expected);
}

TEST(PresentHolyGround, SectionOneFogsEveryPlacementAndDrawsItsClipUnderTheFixedRoot) {
    HolyGroundSection one = doze_section(1);
    desktop::Layers layers;
    present_holy_ground(one, layers, IDENTITY_MATRIX, false);
    const std::vector<LayerModel> drawn = support::layer_models(layers);
    // One background, seven placements and the clip. Indexes 1 to 6 must be fogged and the floor
    // comes last, so the clip, which has no fog, is left with index 7.
    ASSERT_EQ(drawn.size(), 1u + 7u + 1u);
    EXPECT_EQ(drawn[0], (LayerModel{.layer = -100, .clump = doze_id(one, "MDL_bg1_2")}));
    for (std::size_t i = 1; i < 7; ++i) EXPECT_TRUE(drawn[i].fog.present) << i;
    const auto clip_draw = std::find_if(drawn.begin(), drawn.end(),
                                        [&](const LayerModel& m) { return m.clump == doze_id(one, "MDL_se1_2la1"); });
    ASSERT_NE(clip_draw, drawn.end());
    EXPECT_EQ(clip_draw->layer, -10);
    EXPECT_FALSE(clip_draw->fog.present);
    EXPECT_EQ(drawn.back(), (LayerModel{.layer = 0, .clump = doze_id(one, "MDL_se1_2fl1_2"),
                                        .fog = drawn.back().fog, .lit = true}));

    // At frame 0 the clip's object sits at its origin, so it is drawn with the root matrix itself.
    const std::uint32_t root_bits[16] = {0x3F7FFFD6, 0x3AD0BCFA, 0xBAD0BD0B, 0, 0x3AD0BD0B, 0xBF7FFFEB, 0, 0,
                                         0xBAD0BCFA, 0xB62A33BD, 0xBF7FFFEB, 0, 0,          0x45A8C000, 0, 0x3F800000};
    bool found = false;
    // The matrix is read from the raw ModelDraw. The view passed in is the identity, so model_view
    // is the root unchanged, with a translation of 0, 5400, 0 in elements 12 to 14. The found flag
    // is needed because the loops would pass without comparing anything if no draw matched.
    layers.layers.for_each([&](std::int16_t, const desktop::Layer& layer) {
        for (std::size_t g = 0; g < layer.groups.group_count(); ++g)
            for (const desktop::LayerEntry& entry : layer.groups.group(g))
                if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&entry.cmd);
                    model && (**model).clump_id == doze_id(one, "MDL_se1_2la1")) {
                    found = true;
                    for (std::size_t i = 0; i < 16; ++i)
                        EXPECT_EQ((**model).model_view[i], std::bit_cast<float>(root_bits[i])) << i;
                }
    });
    EXPECT_TRUE(found);
}

TEST(PresentHolyGround, SteppingMovesTheClipAndThePhaseOnly) {
    const struct {
        float start;
        data::NativeFloat after;
    } phases[] = {
        {0.0f, f(0.01f)},
        {0.5f, data::native_plus(f(0.5f), f(0.01f))},
        {0.995f, data::NATIVE_ZERO},  // past 1.0
        {1.0f, data::NATIVE_ZERO},
    };
    // A new section for each row keeps the previous row's phase out. 0.995 + 0.01 = 1.005 and 1.0
    // + 0.01 = 1.01 both pass 1.0 and restart at exactly 0, dropping the excess.
    for (const auto& p : phases) {
        HolyGroundSection one = doze_section(1);
        one.phase = f(p.start);
        desktop::Layers layers;
        present_holy_ground(one, layers, IDENTITY_MATRIX, true);
        EXPECT_EQ(one.phase, p.after) << p.start;
    }
    HolyGroundSection one = doze_section(1);
    desktop::Layers layers;
    // Drawing without a step leaves cursor and phase as built, so the three stepped calls below
    // count from frame 0.
    present_holy_ground(one, layers, IDENTITY_MATRIX, false);
    EXPECT_EQ(one.clip.frame, 0u);
    EXPECT_EQ(one.phase, data::NATIVE_ZERO);
    for (int i = 0; i < 3; ++i) present_holy_ground(one, layers, IDENTITY_MATRIX, true);
    // A looping clip of four frames: 1, 2, then back to 0 on entering frame 3.
    EXPECT_EQ(one.clip.frame, 0u);
    // The reached value does not wrap with the frame: three steps of 256 make 768 while the frame
    // is back at 0.
    EXPECT_EQ(one.clip.reached, 3u * 256u);
}

}  // namespace
}  // namespace ostwend::world
