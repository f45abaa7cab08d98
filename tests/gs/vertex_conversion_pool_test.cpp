/*
 * Converts frames of 15 and 16 model draws through convert_model_draws and checks the results byte
 * for byte against the same draws given one at a time to convert_model_draw. Lights, fog and morph
 * weights vary with the draw's index, so a frame mixes differently equipped draws. The loaded
 * models are shared by pointer and have to outlive both conversions.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "gs/vertex_conversion.hpp"
#include "support/gs_builders.hpp"

namespace ostwend::gs {
namespace {

// Vertices are compared by memcmp, so 0 and -0 count as different and equal NaN words as the same.
// The size checks come first, as they keep the accesses inside both lists.
bool same_bytes(const std::vector<ConvertedModel>& a, const std::vector<ConvertedModel>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].objects.size() != b[i].objects.size()) return false;
        for (std::size_t k = 0; k < a[i].objects.size(); ++k) {
            const auto& x = a[i].objects[k];
            const auto& y = b[i].objects[k];
            if (x.vertices.size() != y.vertices.size() || x.indices != y.indices) return false;
            if (std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(GpuVertex)) != 0)
                return false;
        }
    }
    return true;
}

// 15 draws convert on the calling thread, 16 on the pool; objects of 1,024 vertices or more split their
// vertex steps over the pool as well. Every path gives the bytes of one draw converted alone.
TEST(VertexConversionPool, GivesTheBytesOfTheCallingThread) {
    LoadedModels models;
    models.emplace(1, support::model_of({support::rigid_strip_mesh(6), support::weighted_strip_mesh(5),
                                          support::rigid_strip_mesh(2048, 16), support::weighted_strip_mesh(1500)}));
    models.emplace(2, support::model_of({support::rigid_strip_mesh(6, 640)}));
    LightBlock lights;
    lights.directions[0] = {0, 0, 1};
    lights.colours[0] = {0.5f, 0.5f, 0.5f};
    lights.ambient = {0.25f, 0.25f, 0.25f};
    const FrameExtent target{512, 448, 2};
    for (const std::size_t count : {std::size_t{15}, std::size_t{16}}) {
        SCOPED_TRACE(count);
        std::vector<ConversionRequest> requests;
        std::vector<ConvertedModel> one_by_one;
        // Draw 0 has fog and a morph target, draw 1 lights, draw 9 lights and fog, and draw 2 none
        // of them.
        for (std::size_t i = 0; i < count; ++i) {
            auto d = support::model_draw_of(1, 4);
            d.objects[0].alpha_factor = 0.5f + static_cast<float>(i) / 64.0f;
            if (i % 2 == 1) d.lights = lights;
            if (i % 3 == 0) d.fog = FogBlock{.scale = 1.0f, .offset = static_cast<float>(i), .max = 255.0f};
            if (i % 4 == 0) d.morph_weights = {{2, 0.5f}};
            const std::vector<std::uint32_t> words(4, params::TEXTURED);
            requests.push_back({std::nullopt, d, words, &models});
            one_by_one.push_back(convert_model_draw({std::nullopt, d, words, &models}, target));
        }
        const auto converted = convert_model_draws(std::move(requests), target);
        EXPECT_TRUE(same_bytes(converted, one_by_one));
        // Sizes are checked too, because two equally empty results would compare equal. A strip of
        // 1,500 vertices has 1,498 triangles.
        EXPECT_EQ(converted.back().objects[2].vertices.size(), 2048u);
        EXPECT_EQ(converted.back().objects[3].indices.size(), 1498u * 3);
    }
}

}  // namespace
}  // namespace ostwend::gs
