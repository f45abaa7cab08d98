/*
 * Checks what push_viewport_overlay appends to a draw list and when it changes the clear colour.
 * With the viewport at its default values, only the two overlay lists are added, after whatever
 * the list already holds. Once a viewport value differs, a textured sprite of the frame and four
 * black quads go in ahead of them. The marker commands carry distinct x values, so the tests can
 * read the order back out of the list.
 */
#include "client/field/viewport_overlay.hpp"

#include "data/native/host_single.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

data::NativeFloat overlay_word(float v) { return data::native_word(v); }

// A marker command, told apart by its first vertex's x.
draw::Cmd overlay_marker(float x) {
    draw::Prim prim;
    prim.vertices.push_back({.x = x});
    prim.vertices.push_back({.x = x + 1.0f});
    return prim;
}

// std::get throws if the command holds something other than a Prim, and the index is not checked
// here, so the callers assert the list's size first.
const draw::Prim& overlay_prim(const draw::DrawList& list, std::size_t i) { return std::get<draw::Prim>(list.cmds[i]); }

TEST(ViewportOverlay, TheDefaultViewportAddsOnlyTheOverlayLists) {
    FieldOverlayFrame frame{.first_overlay = {overlay_marker(1.0f), overlay_marker(2.0f)},
                            .second_overlay = {overlay_marker(3.0f)}};
    draw::DrawList list;
    list.clear_colour = {10, 20, 30};
    list.cmds.push_back(overlay_marker(0.0f));
    push_viewport_overlay(frame, list);
    ASSERT_EQ(list.cmds.size(), 4u);
    // The marker already in the list stays at index 0, the first overlay takes 1 and 2 and the
    // second takes 3, so each x equals its index.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(overlay_prim(list, i).vertices[0].x, static_cast<float>(i));
    EXPECT_EQ(list.clear_colour, (std::array<std::uint8_t, 3>{10, 20, 30}));

    // The same list is pushed to again and its commands grow further; only the colour matters
    // here. Without black_clear the caller's colour was left as it stood.
    frame.black_clear = true;
    push_viewport_overlay(frame, list);
    EXPECT_EQ(list.clear_colour, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(ViewportOverlay, AShrunkenViewIsDrawnInsideItsScissorWithBlackAroundIt) {
    // The left half of the frame's width, the full height, the view at half size about the viewport's centre.
    const FieldOverlayFrame frame{.viewport = {overlay_word(64.0f), overlay_word(0.0f), overlay_word(256.0f),
                                               overlay_word(192.0f), overlay_word(128.0f), overlay_word(96.0f),
                                               overlay_word(0.5f), overlay_word(0.5f)},
                                  .first_overlay = {overlay_marker(7.0f)},
                                  .second_overlay = {overlay_marker(8.0f)}};
    draw::DrawList list;
    push_viewport_overlay(frame, list);
    // One view sprite, four black quads and one command from each overlay: 1 + 4 + 2 = 7.
    ASSERT_EQ(list.cmds.size(), 7u);

    const draw::Prim& view = overlay_prim(list, 0);
    EXPECT_EQ(view.kind, draw::PrimKind::Sprites);
    EXPECT_EQ(view.state.texture, std::optional<draw::TextureRef>(draw::FrameTexture{}));
    // Columns 64..319 and rows 0..223.
    EXPECT_EQ(view.state.scissor, 64ull | 319ull << 16 | 0ull << 32 | 223ull << 48);
    // Two opposite corners give the sprite. Its centre lies at column 64 + 128 = 192 and half of
    // 512 at scale 0.5 is 128, so it spans 64 to 320. The right corner is exclusive, while the
    // scissor's last column, 319, is inclusive.
    ASSERT_EQ(view.vertices.size(), 2u);
    EXPECT_EQ(view.vertices[0].x, 64.0f);
    EXPECT_EQ(view.vertices[1].x, 320.0f);
    // Rows pass through the desktop's 7/6 stretch in single precision.
    EXPECT_NEAR(view.vertices[0].y, 0.0f, 1e-3f);
    // The viewport's 192 rows become 192 * 7 / 6 = 224. 7/6 has no exact single-precision value,
    // hence the tolerance.
    EXPECT_NEAR(view.vertices[1].y, 224.0f, 1e-3f);
    // The texture coordinates cover the whole 512 by 448 frame, so the picture is shrunk rather
    // than cropped.
    EXPECT_EQ(view.vertices[0].u, 0.0f);
    EXPECT_EQ(view.vertices[0].v, 0.0f);
    EXPECT_EQ(view.vertices[1].u, 512.0f);
    EXPECT_EQ(view.vertices[1].v, 448.0f);
    for (const draw::Vertex& v : view.vertices) EXPECT_EQ(v.rgba, (std::array<std::uint8_t, 4>{128, 128, 128, 128}));

    // Above (empty here), below, left and right of the scissor, over the whole frame.
    const std::array<std::array<float, 4>, 4> black{{{0, 0, 512, 0}, {0, 224, 512, 448}, {0, 0, 64, 224},
                                                      {320, 0, 512, 224}}};
    for (std::size_t i = 0; i < black.size(); ++i) {
        const draw::Prim& quad = overlay_prim(list, 1 + i);
        SCOPED_TRACE(i);
        EXPECT_EQ(quad.kind, draw::PrimKind::Sprites);
        EXPECT_FALSE(quad.state.texture.has_value());
        // These quads lie outside the view's scissor, which would clip them away, so they carry
        // the full-frame one.
        EXPECT_EQ(quad.state.scissor, draw::FULL_FRAME_SCISSOR);
        ASSERT_EQ(quad.vertices.size(), 2u);
        EXPECT_EQ((std::array<float, 4>{quad.vertices[0].x, quad.vertices[0].y, quad.vertices[1].x,
                                        quad.vertices[1].y}),
                  black[i]);
        for (const draw::Vertex& v : quad.vertices) EXPECT_EQ(v.rgba, (std::array<std::uint8_t, 4>{0, 0, 0, 128}));
    }
    // The overlays follow the black quads, so the black cannot cover them.
    EXPECT_EQ(overlay_prim(list, 5).vertices[0].x, 7.0f);
    EXPECT_EQ(overlay_prim(list, 6).vertices[0].x, 8.0f);
}

TEST(ViewportOverlay, AnyOneValueOffTheDefaultPushesTheView) {
    for (std::size_t field = 0; field < 8; ++field) {
        SCOPED_TRACE(field);
        // A new frame on each pass keeps the other seven values at their defaults.
        FieldOverlayFrame frame;
        std::array<data::NativeFloat*, 8> values{&frame.viewport.x,        &frame.viewport.y,
                                                 &frame.viewport.width,    &frame.viewport.height,
                                                 &frame.viewport.centre_x, &frame.viewport.centre_y,
                                                 &frame.viewport.scale_x,  &frame.viewport.scale_y};
        *values[field] = data::native_word(data::host_single(*values[field]) + 1.0f);
        draw::DrawList list;
        push_viewport_overlay(frame, list);
        // Both overlay lists are empty here, which leaves the view and its four black quads.
        EXPECT_EQ(list.cmds.size(), 5u);
    }
}

}  // namespace
}  // namespace ostwend::client
