/*
 * Pins down how a draw list's model command becomes a ModelDrawRecord and when two such records
 * count as equal. The equality test changes one aspect of a base record at a time; the conversion
 * test fills a command with distinct values and looks for each in the record. The second test
 * relies on the value comparison of vectors, matrices and the optional fog block.
 */
#include "gs/model_draw_record.hpp"

#include <bit>
#include <limits>

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

// Equality has to work on values, not on bytes or addresses. A bytewise comparison would separate
// 0.0 from -0.0 and would call a NaN equal to itself.
TEST(ModelDrawRecord, EqualityComparesEveryFieldByValue) {
    ModelDrawRecord base;
    base.objects = {{.geometry_object = 1, .alpha_factor = 0.0f}};
    base.overrides = std::make_shared<VertexOverrides>(VertexOverrides{.colours = {{0, 1, {1, 2, 3}}}});

    ModelDrawRecord negative_zero = base;
    negative_zero.objects[0].alpha_factor = -0.0f;
    EXPECT_EQ(base, negative_zero);

    ModelDrawRecord same_overrides = base;
    // A second allocation with the same contents must compare equal, so comparing the two pointers
    // alone is not enough.
    same_overrides.overrides = std::make_shared<VertexOverrides>(*base.overrides);
    EXPECT_EQ(base, same_overrides);

    ModelDrawRecord nan = base;
    nan.model_matrix[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(nan, nan);

    ModelDrawRecord other_overrides = base;
    other_overrides.overrides = std::make_shared<VertexOverrides>(VertexOverrides{.colours = {{0, 1, {1, 2, 4}}}});
    EXPECT_NE(base, other_overrides);

    ModelDrawRecord no_overrides = base;
    // One side is null here, so the comparison has to handle that before looking at the contents.
    no_overrides.overrides = nullptr;
    EXPECT_NE(base, no_overrides);

    ModelDrawRecord fogged = base;
    // A default fog block still differs from having no fog block.
    fogged.fog = FogBlock{};
    EXPECT_NE(base, fogged);
}

TEST(ModelDrawRecord, ReadsTheDrawListsModelCommand) {
    draw::ModelDraw d;
    d.source = "CMP_x";
    d.clump_id = 12;
    d.parts = {{.part_index = 3, .alpha = 0.5f, .part_flag = 1, .override_low = 7, .override_high = 9, .alpha_byte = 40}};
    // The weight travels as the bit pattern of a float in an integer field. The record must give
    // back 0.25, not the integer converted to a float.
    d.extra_bound_clumps = {{21, std::bit_cast<std::uint32_t>(0.25f)}};
    d.object_view = {draw::Matrix4{2}};
    d.model_view[0] = 3.0f;
    d.state.function = draw::TextureFunction::Decal;
    d.state.tcc = false;
    d.state.alpha_test = {1, 5, 0};
    d.fog = {.present = true, .slope = 1.0f, .offset = 2.0f, .min = 3.0f, .max = 4.0f, .colour = 0x00332211};
    d.attachment = std::make_shared<draw::VertexOverrides>();

    const ModelDrawRecord r = model_draw_record(d);
    EXPECT_EQ(r.member, "CMP_x");
    EXPECT_EQ(r.model, 12u);
    EXPECT_EQ(r.objects, (std::vector<DrawObject>{{.geometry_object = 3, .alpha_factor = 0.5f, .texture_offset_u = 7,
                                                   .texture_offset_v = 9, .alpha_reference = 40}}));
    EXPECT_EQ(r.morph_weights, (std::vector<MorphWeight>{{21, 0.25f}}));
    EXPECT_EQ(r.bone_matrices, d.object_view);
    EXPECT_EQ(r.model_matrix, d.model_view);
    EXPECT_EQ(std::tuple(r.texture_function, r.tcc, r.alpha_method, r.alpha_fail), std::tuple(1, 0, 5, 1));
    // The packed colour is taken apart from its lowest byte: 0x00332211 becomes 0x11, 0x22, 0x33.
    EXPECT_EQ(r.fog, (FogBlock{1.0f, 2.0f, 3.0f, 4.0f, {0x11, 0x22, 0x33}}));
    EXPECT_FALSE(r.fog_word.has_value());
    // Shared pointers compare by address, so the record must share the command's attachment and
    // not hold a copy.
    EXPECT_EQ(r.overrides, d.attachment);

    // The same command is reused with only its fog fields changed. The stale slope and colour must
    // not produce a fog block once present is false, while the fog word is carried over.
    d.fog.present = false;
    d.fog_word = 0xAABBCCDD;
    const ModelDrawRecord unfogged = model_draw_record(d);
    EXPECT_FALSE(unfogged.fog.has_value());
    EXPECT_EQ(unfogged.fog_word, 0xAABBCCDDu);
}

}  // namespace
}  // namespace ostwend::gs
