/*
 * Byte uploads into growing GPU buffers are checked first by capacity and buffer identity, then by
 * a real indexed draw. The second test converts a small model to vertices and indices, uploads
 * both to the renderer's own streams and draws them with hand-made bindings.
 */
#include "gs/geometry_stream.hpp"

#include <gtest/gtest.h>

#include "gs/vertex_conversion.hpp"
#include "gs_draw_fixture.hpp"
#include "support/gs_builders.hpp"

namespace ostwend::gs {
namespace {

using fixture::GsDrawTest;
using fixture::Rgba;

// The capacity is the next power of two that holds the bytes: 512 stays 512, and 1,000 becomes
// 1,024. A smaller or empty upload changes the used count and keeps the buffer, so 600 bytes go
// into the same 1,024.
TEST_F(GsDrawTest, GeometryStreamGrowsToPowersOfTwoAndKeepsItsBuffer) {
    GeometryStream stream{platform::buffer_usage::VERTEX};
    const std::vector<std::uint8_t> bytes(1000, 7);
    upload_geometry_stream(stream, device(), std::span{bytes}.first(512));
    EXPECT_EQ(stream.capacity, 512u);
    upload_geometry_stream(stream, device(), bytes);
    EXPECT_EQ(stream.capacity, 1024u);
    EXPECT_EQ(stream.buffer->desc().size, 1024u);
    const auto* buffer = stream.buffer.get();
    upload_geometry_stream(stream, device(), {});
    EXPECT_EQ(stream.used, 0u);
    EXPECT_EQ(stream.buffer.get(), buffer);
    upload_geometry_stream(stream, device(), std::span{bytes}.first(600));
    EXPECT_EQ(stream.buffer.get(), buffer);
    EXPECT_EQ(stream.used, 600u);
}

TEST_F(GsDrawTest, ConvertedModelDrawsThroughTheIndexStream) {
    // A mesh quad on the frame's top-left 64 x 64 GS pixels: exactly those pixels are drawn, since a GS
    // pixel's corner lands on a render pixel's centre and only top and left edges take such pixels.
    data::ModelMesh mesh;
    mesh.positions = {{0, 0, 0}, {0, 4096, 0}, {4096, 0, 0}, {4096, 4096, 0}};
    mesh.colours = {{255, 0, 0, 128}, {255, 0, 0, 128}, {255, 0, 0, 128}, {255, 0, 0, 128}};
    // The two triangles share the edge from corner 1 to corner 2 and together fill the square.
    mesh.triangles = {{0, 1, 2}, {2, 1, 3}};
    LoadedModels models;
    models.emplace(5, support::model_of({mesh}));
    auto d = support::model_draw_of(5, 1);
    // GS pixel (64 x, 64 y) at w = 8, on the near plane and still inside.
    d.model_matrix = {512, 0, 0, 0, 0, 512, 0, 0, 0, 0, 1, 0, 0, 0, 0, 8};
    // A corner at 4096 counts as 1.0 and lands on 512 / 8 = 64 pixels.
    const auto converted = convert_model_draw({std::nullopt, d, {0}, &models}, {512, 448, 1});
    const auto& object = converted.objects[0];
    ASSERT_EQ(object.indices.size(), 6u);

    // The span views the list without copying, so the list must outlive the upload.
    const auto as_bytes = [](const auto& list) {
        return std::span{reinterpret_cast<const std::uint8_t*>(list.data()), list.size() * sizeof(list[0])};
    };
    // Both uploads come before the bindings take their buffer pointers, because a stream that
    // grows gets a new buffer.
    upload_geometry_stream(renderer->vertex_stream(), device(), as_bytes(object.vertices));
    upload_geometry_stream(renderer->index_stream(), device(), as_bytes(object.indices));
    clear();
    const auto& target = renderer->render_image();
    platform::DrawBindings bindings;
    bindings.vertices = renderer->vertex_stream().buffer.get();
    bindings.indices = renderer->index_stream().buffer.get();
    bindings.textures[0] = renderer->default_image().bindings[0];
    bindings.scissor = {0, 0, target.width, target.height};
    bindings.viewport = platform::ViewportRect::of(bindings.scissor);
    device().draw(renderer->ensure_pipeline({}), bindings, {0, 6, 0});
    const auto frame = capture();
    // The first two pixels lie in different triangles, so both must be drawn. The last two are
    // just past the right and bottom edges.
    EXPECT_EQ(pixel(frame, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 63, 63), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 64, 10), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 10, 64), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace ostwend::gs
