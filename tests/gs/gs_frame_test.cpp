/*
 * Checks how a list of draw commands becomes a frame, from single steps up to pixels read back.
 * The first tests call the steps directly: building a draw template, narrowing for widescreen,
 * pushing draws and cutting the draw stream into segments. The fixtures after them render whole
 * lists through one frame state and one set of fake services, then compare pixels, segments, draw
 * records and call counts. That state lives on between the renders of a test, so caches, the
 * previous frame and image ages depend on the order of those renders.
 */
#include "gs/gs_frame.hpp"

#include <gtest/gtest.h>

#include "draw/draw_list.hpp"
#include "gs_draw_fixture.hpp"
#include "support/gs_frame_fakes.hpp"

namespace ostwend::gs {
namespace {

using fixture::GsDrawTest;
using fixture::Rgba;
using support::FakeFrameServices;
using support::pixel_model;
using support::pixel_model_draw;
using support::quad_mesh;
using support::frame_sprite;
using support::scissor_word;

// Edges are inclusive, so the arithmetic works on x1 + 1. About the centre 256 with factor 0.75, 0
// moves to 256 - 192 = 64 and 512 to 448, stored as 447. Left scales from 0: 256 * 0.75 = 192,
// stored as 191. Right scales from 512: 512 - 256 * 0.75 = 320. A full-frame scissor stays whole
// under Centre, while CentreWithScissor narrows it too.
TEST(DrawTemplate, WidescreenNarrowsScissorsByClass) {
    const struct {
        std::uint64_t scissor;
        draw::ScaleClass cls;
        float factor;
        std::uint16_t x0, x1;
    } cases[] = {
        {draw::FULL_FRAME_SCISSOR, draw::ScaleClass::Centre, 0.75f, 0, 511},
        {draw::FULL_FRAME_SCISSOR, draw::ScaleClass::CentreWithScissor, 0.75f, 64, 447},
        {scissor_word(0, 255, 0, 447), draw::ScaleClass::Centre, 0.75f, 64, 255},
        {scissor_word(0, 255, 0, 447), draw::ScaleClass::Left, 0.75f, 0, 191},
        {scissor_word(256, 511, 0, 447), draw::ScaleClass::Right, 0.75f, 320, 511},
        {scissor_word(0, 255, 0, 447), draw::ScaleClass::Fixed, 0.75f, 0, 255},
        {scissor_word(0, 255, 0, 447), draw::ScaleClass::Centre, 1.0f, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.scissor << " class " << int(c.cls));
        draw::GsState state;
        state.scissor = c.scissor;
        state.scale_class = c.cls;
        const auto r = build_draw_template(state, {}, 0, false, c.factor);
        EXPECT_EQ(r.x0, c.x0);
        EXPECT_EQ(r.x1, c.x1);
        // Widescreen changes x alone, so the rows stay at 0 to 447 for every class.
        EXPECT_EQ(r.y0, 0);
        EXPECT_EQ(r.y1, 447);
    }
}

// Covers what goes into the pipeline key and what stays beside it: depth and blend selectors are
// key fields, while the FIX value and the sampler travel in the record.
TEST(DrawTemplate, KeyFixAndRgbOnlyNever) {
    draw::GsState state;
    state.depth = {true, 2};
    state.blend = {0, 1, 2, 1, 77};
    auto r = build_draw_template(state, {}, 3, false, 1.0f);
    EXPECT_EQ(r.key, (DrawStateKey{.depth_write = 1, .blend_a = 0, .blend_b = 1, .blend_c = 2, .blend_d = 1,
                                   .depth_test = 2}));
    EXPECT_EQ(r.fix, 77);
    EXPECT_EQ(r.sampler, 3);
    state.blend = draw::Blend::NONE;
    // FIX is set again after blending is switched off, to show that a leftover value is dropped to
    // 0 and cannot make otherwise equal draws differ.
    state.blend.fix = 77;
    // Action 3 with method 0 is RGB_ONLY with NEVER: every pixel fails the test, so the whole draw
    // can be expressed in the key as colour written, alpha and Z not.
    state.alpha_test = {3, 0, 0};
    r = build_draw_template(state, {}, 0, false, 1.0f);
    EXPECT_EQ(r.fix, 0);
    EXPECT_EQ(r.key.alpha_not_written, 1);
    EXPECT_EQ(r.key.depth_write, 0);
    EXPECT_EQ(build_draw_template(state, {}, 0, true, 1.0f).key.alpha_not_written, 0);  // models write alpha
}

// Works in clip space, where the frame runs from -1 to 1. Classes 0 and 4 scale about 0. Class 2
// keeps the left edge, so 1 becomes -1 + 2 * 0.75 = 0.5; class 3 keeps the right edge, so -1
// becomes 1 - 2 * 0.75 = -0.5. Class 1 is left alone.
TEST(Widescreen, ClassesKeepTheirEdge) {
    const struct {
        std::uint8_t cls;
        float left, right;
    } cases[] = {{0, -0.75f, 0.75f}, {2, -1.0f, 0.5f}, {3, -0.5f, 1.0f}, {1, -1.0f, 1.0f}, {4, -0.75f, 0.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.cls});
        std::vector<GpuVertex> vs(3, GpuVertex{});
        vs[0].clip[0] = -1.0f;
        vs[1].clip[0] = 1.0f;
        vs[2].clip[0] = 1.0f;
        // The third vertex starts at the same x as the second but carries the downscaled-frame
        // flag, which must exempt it from narrowing in every class.
        vs[2].params = params::DOWNSCALED_FRAME;
        for (auto& v : vs) v.clip[3] = 1.0f;
        widescreen_adjust(vs, 0.75f, c.cls);
        EXPECT_FLOAT_EQ(vs[0].clip[0], c.left);
        EXPECT_FLOAT_EQ(vs[1].clip[0], c.right);
        EXPECT_FLOAT_EQ(vs[2].clip[0], 1.0f);
    }
}

// With the FB_ONLY fail action, failing pixels still write colour but no Z. One draw cannot switch
// its Z write per pixel, so a test that may go either way needs two draws. Where the outcome is
// the same for all pixels, or Z is not written anyway, one draw with the right depth_write is
// enough.
TEST(PushDraw, FrameBufferOnlySplits) {
    const struct {
        std::uint8_t method, reference;
        bool depth_write;
        std::size_t draws;
        std::uint8_t first_depth_write;
    } cases[] = {
        {6, 10, true, 2, 1},   // GREATER with Z: pass with Z, then the failing pixels without
        {1, 0, true, 1, 1},    // ALWAYS
        {5, 0, true, 1, 1},    // GEQUAL 0 always passes
        {6, 10, false, 1, 0},  // nothing to keep apart without Z
        {0, 0, true, 1, 0},    // NEVER: every pixel fails, none writes Z
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.method} << ' ' << c.depth_write);
        FrameBuilder b;
        b.vertices.assign(3, GpuVertex{});
        // Each vertex starts with fail action 1 in its params, so the checks below can tell
        // whether push_draw rewrote the originals or only the copies.
        for (auto& v : b.vertices) v.params = 1u << params::ALPHA_FAIL_SHIFT;
        DrawRecord templ;
        templ.key.depth_write = c.depth_write ? 1 : 0;
        templ.count = 3;
        // The alpha test is packed as action in the low byte, method in the next and reference
        // above them. GREATER than 10 gives 1 | 6 << 8 | 10 << 16.
        push_draw(b, templ, 1u | std::uint32_t{c.method} << 8 | std::uint32_t{c.reference} << 16, 0, 3);
        ASSERT_EQ(b.draws.size(), c.draws);
        EXPECT_EQ(b.draws[0].first, 0u);
        EXPECT_EQ(b.draws[0].key.depth_write, c.first_depth_write);
        if (c.draws == 2) {
            // The second draw has its own copy of the three vertices, because the two passes need
            // different params. The originals at 0 to 2 lose their fail action, and the copies at
            // 3 to 5 keep it and gain the failed-pixels flag.
            ASSERT_EQ(b.vertices.size(), 6u);
            EXPECT_EQ(b.draws[1].first, 3u);
            EXPECT_EQ(b.draws[1].key.depth_write, 0);
            EXPECT_EQ(b.vertices[0].params, 0u);
            EXPECT_EQ(b.vertices[3].params, 1u << params::ALPHA_FAIL_SHIFT | params::FAILED_PIXELS_ONLY);
        } else {
            EXPECT_EQ(b.vertices.size(), 3u);
        }
    }
    // Nothing may be recorded for a count of zero, nor when the last two arguments are equal, here
    // 3 and 3.
    FrameBuilder empty;
    push_draw(empty, DrawRecord{.count = 0}, 255, 0, 3);
    push_draw(empty, DrawRecord{.count = 3}, 255, 3, 3);
    EXPECT_TRUE(empty.draws.empty());
}

// A segment holds its kind, a number that is 1 for HUD draws, and then either a draw range with an
// exclusive end or the index of a queued event. An event at position p comes before draw p, and at
// a shared position snapshots precede shadows. Adjacent HUD runs stay separate segments, and empty
// draw ranges are left out, so a frame without draws or events has no segments.
TEST(FrameSegments, EventsSplitTheDrawStream) {
    using S = FrameSegment;
    const struct {
        const char* name;
        std::uint64_t draws;
        // Positions count draws, not commands, and may equal the draw count: the last case puts a
        // snapshot at 3 after draws 0 to 2.
        std::vector<RegionSnapshot> snapshots;
        std::vector<std::uint64_t> shadows;
        std::vector<HudRun> runs;
        std::vector<FrameSegment> expected;
    } cases[] = {
        {"no events", 5, {}, {}, {}, {{S::Draws, 0, 0, 5}}},
        {"no draws", 0, {}, {}, {}, {}},
        {"snapshot first", 3, {{.position = 0}}, {}, {}, {{S::Snapshot, 0, 0, 0}, {S::Draws, 0, 0, 3}}},
        {"snapshots keep queue order, before the shadow", 4, {{.position = 2}, {.position = 2}}, {2}, {},
         {{S::Draws, 0, 0, 2}, {S::Snapshot, 0, 0, 0}, {S::Snapshot, 0, 1, 0}, {S::Shadow, 0, 0, 0},
          {S::Draws, 0, 2, 4}}},
        {"hud run in the middle", 6, {}, {}, {{2, 4}},
         {{S::Draws, 0, 0, 2}, {S::Draws, 1, 2, 4}, {S::Draws, 0, 4, 6}}},
        {"adjacent hud runs", 4, {}, {}, {{0, 2}, {2, 4}}, {{S::Draws, 1, 0, 2}, {S::Draws, 1, 2, 4}}},
        {"whole frame hud", 3, {{.position = 3}}, {}, {{0, 3}}, {{S::Draws, 1, 0, 3}, {S::Snapshot, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QueuedShadow> shadows;
        // A null request is enough here, since a segment refers to a shadow by its index in the
        // queue.
        for (const auto p : c.shadows) shadows.push_back({p, nullptr});
        EXPECT_EQ(build_frame_segments(c.draws, c.snapshots, shadows, c.runs), c.expected);
    }
}

// Position 4 lies beyond the end of a stream of three draws. Such input has to stop the program
// with its own message instead of yielding segments that point outside the stream.
TEST(FrameSegmentsDeathTest, MalformedEventsEndTheProgram) {
    const std::vector<RegionSnapshot> late{{.position = 4}};
    EXPECT_DEATH(build_frame_segments(3, late, {}, {}), "snapshot after draw stream");
    const std::vector<QueuedShadow> shadow{{4, nullptr}};
    EXPECT_DEATH(build_frame_segments(3, {}, shadow, {}), "shadow after draw stream");
    // The runs are, in turn, empty, longer than the three draws, and overlapping at draw 2.
    for (const auto& runs : {std::vector<HudRun>{{2, 2}}, std::vector<HudRun>{{0, 4}},
                             std::vector<HudRun>{{1, 3}, {2, 3}}}) {
        EXPECT_DEATH(build_frame_segments(3, {}, {}, runs), "invalid HUD run");
    }
}

// Renders command lists with a frame state and fake services that a test can inspect or alter
// between renders. GoogleTest builds a new fixture for each test, so nothing cached here reaches
// the next one.
class GsFrameTest : public GsDrawTest {
protected:
    // Draws the list and reads the finished picture back. Tests that need just the counters call
    // render_gs_frame directly and skip the read-back.
    std::vector<std::uint8_t> render(const draw::DrawList& list) {
        render_gs_frame(*renderer, state, services, list);
        return capture();
    }

    static draw::DrawList list_of(std::vector<draw::Cmd> cmds) {
        draw::DrawList list;
        list.cmds = std::move(cmds);
        return list;
    }

    GsFrameState state;
    FakeFrameServices services;
};

// The second sprite spans x 100 to 300, but its inclusive scissor ends at 199. At y 150 it
// therefore covers the red at x 150 and leaves it visible at x 250.
TEST_F(GsFrameTest, DrawsInCommandOrderWithScissors) {
    auto later = frame_sprite(100, 100, 300, 300, {0, 0, 255, 128});
    later.state.scissor = scissor_word(0, 199, 0, 447);
    const auto frame = render(list_of({frame_sprite(0, 0, 256, 224, {255, 0, 0, 128}), later}));
    EXPECT_EQ(pixel(frame, 10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 150, 150), (Rgba{0, 0, 255, 255}));  // the later draw covers the earlier
    EXPECT_EQ(pixel(frame, 250, 150), (Rgba{255, 0, 0, 255}));  // cut by the scissor at x 199
    EXPECT_EQ(pixel(frame, 400, 400), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(state.stats.draws, 2u);
    // Each sprite is stored as two triangles without indices, so two sprites make 2 * 6 = 12
    // vertices.
    EXPECT_EQ(state.stats.vertices, 12u);
    EXPECT_EQ(state.last_segments, (std::vector<FrameSegment>{{FrameSegment::Draws, 0, 0, 2}}));
}

// The white frame comes first so that a skipped clear would show as leftover white. A list without
// commands has no segments, yet its clear colour must still reach the target.
TEST_F(GsFrameTest, EmptyListClearsTheFrame) {
    render(list_of({frame_sprite(0, 0, 512, 448, {255, 255, 255, 128})}));
    auto empty = list_of({});
    empty.clear_colour = {0, 51, 255};
    const auto frame = render(empty);
    EXPECT_EQ(pixel(frame, 100, 100), (Rgba{0, 51, 255, 255}));
    EXPECT_TRUE(state.last_segments.empty());
}

// A draw that samples part of the current frame needs a copy of it, as the target cannot be read
// while it is being drawn to. The copy splits the stream just before that draw: green is in it,
// and the red drawn later over the same area is not.
TEST_F(GsFrameTest, RegionSnapshotReadsWhatWasDrawnBefore) {
    // A vertex colour of 128 multiplies a texel by one, so the sprite shows the copied pixels
    // unchanged.
    auto copy = frame_sprite(300, 0, 340, 40, {128, 128, 128, 128});
    copy.state.texture = draw::FrameRegionTexture{.x = 0, .y = 0, .width = 40, .height = 40};
    const auto frame = render(list_of({frame_sprite(0, 0, 40, 40, {0, 255, 0, 128}), copy,
                                       frame_sprite(0, 0, 40, 40, {255, 0, 0, 128})}));
    EXPECT_EQ(pixel(frame, 320, 20), (Rgba{0, 255, 0, 255}));  // taken before the red draw
    EXPECT_EQ(pixel(frame, 20, 20), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(state.last_segments,
              (std::vector<FrameSegment>{{FrameSegment::Draws, 0, 0, 1}, {FrameSegment::Snapshot, 0, 0, 0},
                                         {FrameSegment::Draws, 0, 1, 3}}));
    ASSERT_EQ(state.last_draws.size(), 3u);
    EXPECT_EQ(state.last_draws[1].texture, TextureKey{RegionSnapshotKey{0}});
}

// The coordinates are stored unsigned, so -16 arrives as 65520 and has to be read as negative
// again. Of the 32 by 32 region at -16, only 16 by 16 pixels overlap the frame; the region at x
// 600 overlaps none of its 512 columns.
TEST_F(GsFrameTest, RegionsOutsideTheFrameCopyOnlyWhatOverlaps) {
    // A region left of and above the frame, one past its right edge, and one far larger than the frame.
    const draw::FrameRegionTexture regions[] = {
        {.x = static_cast<std::uint16_t>(-16), .y = static_cast<std::uint16_t>(-16), .width = 32, .height = 32},
        {.x = 600, .y = 0, .width = 32, .height = 32},
        {.x = 0, .y = 0, .width = 65535, .height = 65535},
    };
    std::vector<draw::Cmd> cmds{frame_sprite(0, 0, 512, 448, {0, 0, 255, 128})};
    for (const auto& r : regions) {
        auto p = frame_sprite(0, 0, 8, 8, {128, 128, 128, 128});
        p.state.texture = r;
        cmds.push_back(p);
    }
    render(list_of(cmds));
    // Even the region without any overlap gets an entry, which keeps one snapshot for each draw
    // that asked for one. The oversized region is cut to the frame's 512 by 448.
    ASSERT_EQ(state.region_snapshots.size(), 3u);
    EXPECT_EQ(state.region_snapshots[2].desc.width, 512u);
    EXPECT_EQ(state.region_snapshots[2].desc.height, 448u);
    // A later frame with fewer snapshots keeps one spare image.
    auto one = frame_sprite(0, 0, 8, 8, {128, 128, 128, 128});
    one.state.texture = regions[0];
    render(list_of({one}));
    // One image in use plus one spare makes two, so the third is released.
    EXPECT_EQ(state.region_snapshots.size(), 2u);
}

// The first render leaves a yellow picture. The echo sprite in the second one must show that
// yellow, although blue has already been drawn beneath it in the current frame.
TEST_F(GsFrameTest, PreviousFrameIsLastFramesPicture) {
    render(list_of({frame_sprite(0, 0, 512, 448, {255, 255, 0, 128})}));
    auto echo = frame_sprite(0, 0, 64, 64, {128, 128, 128, 128});
    echo.state.texture = draw::FrameTexture{};
    const auto frame = render(list_of({frame_sprite(0, 0, 512, 448, {0, 0, 255, 128}), echo}));
    EXPECT_EQ(pixel(frame, 10, 10), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(pixel(frame, 100, 100), (Rgba{0, 0, 255, 255}));
    ASSERT_TRUE(state.previous_frame.has_value());
    EXPECT_EQ(state.previous_frame->desc.width, 512u);
}

// A failed lookup is cached like a successful one. Without that, a missing texture would be
// decoded again for each draw of each frame; here two draws over two renders cost one call.
TEST_F(GsFrameTest, UnavailableDiscTextureIsAskedForOncePerSource) {
    auto p = frame_sprite(0, 0, 8, 8, {128, 128, 128, 128});
    p.state.texture = draw::DiscTexture{"TEX_gone", 3, 4};
    const auto list = list_of({p, p});
    render(list);
    render(list);
    EXPECT_EQ(services.decode_calls, 1);
    EXPECT_EQ(state.last_draws[0].texture, TextureKey{std::monostate{}});
    const auto source = std::make_shared<int>(1);
    // A new source empties the texture cache, and the remembered failure goes with it. That is
    // what lets the next render ask again and find the texture added below.
    EXPECT_TRUE(sync_asset_loader(state, services, source));
    services.disc[{"TEX_gone", 3, 4}] = DecodedTexture{1, 1, {10, 20, 30, 128}};
    const auto frame = render(list);
    EXPECT_EQ(services.decode_calls, 2);
    EXPECT_EQ(state.last_draws[0].texture, (TextureKey{NamedTextureKey{"TEX_gone", 3, 4}}));
    EXPECT_EQ(pixel(frame, 4, 4), (Rgba{10, 20, 30, 255}));
    EXPECT_FALSE(sync_asset_loader(state, services, source));  // the same source keeps the cache
    EXPECT_EQ(state.textures.size(), 1u);
    // Losing the source counts as a change as well, so textures of the old one do not linger.
    EXPECT_TRUE(sync_asset_loader(state, services, nullptr));
    EXPECT_TRUE(state.textures.empty());
}

// Images that come with the list are cached by use. Both stay while each frame supplies them; once
// unused, the size decides: 256 * 256 = 65,536 pixels is dropped after one frame, while 255 * 256
// = 65,280 lasts until its 300th unused frame.
TEST_F(GsFrameTest, FrameImagesUploadOnceAndAgeOut) {
    const auto image = [](std::uint32_t id, std::uint16_t w, std::uint16_t h) {
        draw::DrawTexture t{.id = id, .width = w, .height = h, .format = draw::DrawTextureFormat::Direct32};
        t.pixels.assign(std::size_t{w} * h * 4, 200);
        return t;
    };
    draw::DrawList both;
    // The list has no draw commands, so being in the list is enough for an image to be converted
    // and kept.
    both.textures = {image(1, 256, 256), image(2, 255, 256)};
    render(both);
    render(both);
    // Two images over two renders give two conversions, hence the second render converted nothing.
    EXPECT_EQ(services.image_conversions, 2);
    EXPECT_EQ(state.textures.size(), 2u);
    const draw::DrawList none;
    render(none);
    EXPECT_EQ(state.textures.size(), 1u);  // the 65,536-pixel image goes at once
    for (int i = 0; i < 298; ++i) render_gs_frame(*renderer, state, services, none);
    EXPECT_EQ(state.textures.size(), 1u);  // 299 unused frames
    // The render of the empty list and the 298 in the loop make 299, so this is the 300th unused
    // frame.
    render_gs_frame(*renderer, state, services, none);
    EXPECT_TRUE(state.textures.empty());
}

// HUD commands at the end of a frame are drawn into a separate target with its own scale. The run
// grows backwards from the flagged command 2 over command 1, and stops at command 0, which uses
// depth.
TEST_F(GsFrameTest, TrailingHudRunFinishesInTheHudTarget) {
    // The target has four times the 512 by 448 frame in each direction, matching the HUD scale set
    // below. The services hold a plain pointer to it, so it has to outlive the renders.
    auto hud = new_render_image(device(), 2048, 1792);
    services.hud = &hud;
    renderer->settings.hud_render_scale = 4;
    auto depth_draw = frame_sprite(0, 0, 8, 8, {128, 128, 128, 128});
    depth_draw.state.depth = {true, 2};
    draw::DrawList list = list_of({depth_draw, frame_sprite(0, 0, 8, 8, {1, 1, 1, 128}),
                                   frame_sprite(0, 0, 8, 8, {1, 1, 1, 128})});
    list.flagged = {2};
    render_gs_frame(*renderer, state, services, list);
    // Both trailing 2D commands are HUD, the flagged one and the one before it.
    EXPECT_EQ(state.last_segments,
              (std::vector<FrameSegment>{{FrameSegment::Draws, 0, 0, 1}, {FrameSegment::Draws, 1, 1, 3}}));
    EXPECT_TRUE(renderer->finished_in_hud_target);
    EXPECT_EQ(services.hud_prepares, 1);
    EXPECT_EQ(services.hud_transfers, 1);
    // At one scale for both the flagged commands draw like the others.
    renderer->settings.hud_render_scale = 1;
    render_gs_frame(*renderer, state, services, list);
    EXPECT_EQ(state.last_segments, (std::vector<FrameSegment>{{FrameSegment::Draws, 0, 0, 3}}));
    EXPECT_FALSE(renderer->finished_in_hud_target);
    // The counter runs on across renders, so still being 1 means that the second render prepared
    // no HUD target.
    EXPECT_EQ(services.hud_prepares, 1);
}

TEST_F(GsFrameTest, HudRunWithoutATargetStops) {
    // The child runs the test again with a context of its own; a forked child has none.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The scale must differ from the render scale. With equal scales the flagged draw would take
    // the ordinary path and never ask for the target that is absent here.
    renderer->settings.hud_render_scale = 2;
    draw::DrawList list = list_of({frame_sprite(0, 0, 8, 8, {1, 1, 1, 128})});
    list.flagged = {0};
    EXPECT_DEATH(render_gs_frame(*renderer, state, services, list), "prepared HUD target");
}

// A shadow request is a command but not a draw. The three commands give two draws, and the shadow
// runs between them at draw position 1. The width of 7 is a marker by which the fake shows which
// request it received.
TEST_F(GsFrameTest, ShadowsRunAtTheirDrawPosition) {
    draw::ShadowRequest shadow{.width = 7};
    const auto list = list_of({frame_sprite(0, 0, 8, 8, {1, 1, 1, 128}), draw::Box<draw::ShadowRequest>{shadow},
                               frame_sprite(0, 0, 8, 8, {1, 1, 1, 128})});
    render_gs_frame(*renderer, state, services, list);
    EXPECT_EQ(services.shadows, (std::vector<std::uint16_t>{7}));
    EXPECT_EQ(services.shadow_frames, 1);
    EXPECT_EQ(state.last_segments,
              (std::vector<FrameSegment>{{FrameSegment::Draws, 0, 0, 1}, {FrameSegment::Shadow, 0, 0, 0},
                                         {FrameSegment::Draws, 0, 1, 2}}));
}


// Model 7 of "CMP_a": a quad at x 0..64 with material 0 (texture 5, clamped) and one at x 64..128 with the
// untextured material 1.
class GsModelFrameTest : public GsFrameTest {
protected:
    // The scene is filled through a non-const pointer and then shared as const, so a test that
    // wants other models has to register a copy.
    void SetUp() override {
        GsFrameTest::SetUp();
        auto made = std::make_shared<LoadedScene>();
        made->records[7] = pixel_model({quad_mesh(0, 0, 64, 64, {128, 128, 128, 128}),
                                       quad_mesh(64, 0, 128, 64, {0, 128, 0, 128})});
        made->materials[7] = {{.kind = 1, .texture = 5, .wrap = 1}, {.kind = 0}};
        made->texture_palettes = {{5, 9}, {6, 11}};
        scene = made;
        services.scenes["CMP_a"] = scene;
        services.disc[{"CMP_a", 5, 9}] = DecodedTexture{1, 1, {200, 0, 0, 128}};
        // Texture 6 has 11 as its own palette, but the disc holds it with palette 12 alone. A draw
        // can therefore show it only when the palette is replaced as well.
        services.disc[{"CMP_a", 6, 12}] = DecodedTexture{1, 1, {10, 20, 30, 128}};
    }

    static draw::Cmd model_cmd(draw::ModelDraw d) { return draw::Box<draw::ModelDraw>{std::move(d)}; }

    std::shared_ptr<const LoadedScene> scene;
};

// Follows a part from its material to the final texture: 5 is rebound to 6, whose palette 11 is
// rebound to 12, giving the key 6, 12. The second part has no texture and keeps its vertex colour.
TEST_F(GsModelFrameTest, PartsDrawIndexedWithTheirMaterialsTextures) {
    auto d = pixel_model_draw("CMP_a", 7, 2);
    d.parts.push_back({.part_index = 2});  // no such material: not drawn
    d.palette_bindings = {{5, 6}};         // texture 5 drawn as texture 6,
    d.extra_palette_bindings = {{11, 12}}; // through palette 12 in place of 6's own 11
    const auto frame = render(list_of({model_cmd(d)}));
    EXPECT_EQ(pixel(frame, 32, 32), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(pixel(frame, 96, 32), (Rgba{0, 128, 0, 255}));
    EXPECT_EQ(pixel(frame, 160, 32), (Rgba{0, 0, 0, 255}));
    ASSERT_EQ(state.last_draws.size(), 2u);
    const DrawRecord& textured = state.last_draws[0];
    EXPECT_EQ(textured.texture, (TextureKey{NamedTextureKey{"CMP_a", 6, 12}}));
    EXPECT_EQ(textured.sampler, 1);  // nearest, clamped by the material
    EXPECT_EQ(textured.indexed, 1);
    EXPECT_EQ(std::tuple(textured.first, textured.count, textured.base_vertex), std::tuple(0u, 6u, 0u));
    const DrawRecord& plain = state.last_draws[1];
    EXPECT_EQ(plain.texture, TextureKey{std::monostate{}});
    // Each quad adds four vertices and six indices to the shared buffers. The indices count from
    // the part's own first vertex, so the second part starts at index 6 with base vertex 4.
    EXPECT_EQ(std::tuple(plain.first, plain.count, plain.base_vertex), std::tuple(6u, 6u, 4u));
    EXPECT_EQ(state.stats.models, 1u);
    EXPECT_EQ(state.stats.indices, 12u);
}

// Converted geometry may be reused just when command index, draw, scene and render scale all match
// the previous frame. Each step below changes one of them and expects a fresh conversion; the
// reuse count starts at zero in each frame.
TEST_F(GsModelFrameTest, ConversionIsReusedOnlyForTheSameCommandAndScene) {
    const auto d = pixel_model_draw("CMP_a", 7, 2);
    const auto alone = list_of({model_cmd(d)});
    render(alone);
    EXPECT_EQ(state.stats.reused, 0u);
    render(alone);
    EXPECT_EQ(state.stats.reused, 1u);

    auto moved = d;
    moved.model_view[12] = 16.0f;  // one pixel to the right
    render(list_of({model_cmd(moved)}));
    EXPECT_EQ(state.stats.reused, 0u);

    const auto shifted = list_of({frame_sprite(300, 300, 301, 301, {1, 1, 1, 128}), model_cmd(moved)});
    render(shifted);
    EXPECT_EQ(state.stats.reused, 0u);  // same draw at another command index
    render(shifted);
    EXPECT_EQ(state.stats.reused, 1u);

    renderer->settings.render_scale = 2;
    render(shifted);
    EXPECT_EQ(state.stats.reused, 0u);

    // Cached models came from the old source's scenes, so they are dropped together with the
    // textures.
    EXPECT_TRUE(sync_asset_loader(state, services, std::make_shared<int>(2)));
    EXPECT_TRUE(state.model_cache.empty());
    const auto frame = render(shifted);
    EXPECT_EQ(state.stats.reused, 0u);
    // The capture is twice as large now, so the frame position 33, 32 is read at 66, 64.
    EXPECT_EQ(pixel(frame, 2 * 33, 2 * 32), (Rgba{200, 0, 0, 255}));
}

// Two strips would need about 20.8 MB, more than the 16.8 MB that 16 MiB allows. Going over the
// budget drops the one model that does not fit; the small one after it still draws.
TEST_F(GsModelFrameTest, ConvertedGeometryStopsAtTheFramesBudget) {
    // Model 8: a strip of 130,000 vertices on the frame, about 10.4 MB converted; two pass the 16 MiB budget.
    constexpr std::uint32_t VERTICES = 130'000;
    data::ModelMesh strip;
    for (std::uint32_t i = 0; i < VERTICES; ++i) {
        // x wraps at 500 and y alternates between 0 and 10, which keeps the strip inside the frame
        // and its coordinates within 16 bits.
        strip.positions.push_back({static_cast<std::int16_t>(i % 500), static_cast<std::int16_t>(i % 2 * 10), 0});
        if (i >= 2) strip.triangles.push_back({i - 2, i - 1, i});
    }
    // The copy keeps model 7, which the last command of the list still needs.
    auto made = std::make_shared<LoadedScene>(*scene);
    made->records[8] = pixel_model({strip});
    made->materials[8] = {{.kind = 0}};
    services.scenes["CMP_a"] = made;
    const auto big = model_cmd(pixel_model_draw("CMP_a", 8, 1));
    render(list_of({big, big, model_cmd(pixel_model_draw("CMP_a", 7, 2))}));
    // The first strip and both parts of the quads; the second strip is dropped.
    ASSERT_EQ(state.last_draws.size(), 3u);
    EXPECT_EQ(state.stats.vertices, VERTICES + 8);
    // A strip of n vertices has n - 2 triangles, so this is 3 * 129,998 + 12 = 390,006.
    EXPECT_EQ(state.stats.indices, 3 * (VERTICES - 2) + 12);
}

// A scene that is not there yet must not be remembered as missing, or the model would stay
// invisible after loading. Both commands count as models even while neither draws, and model 99
// still draws nothing in the second render.
TEST_F(GsModelFrameTest, ModelOfAMemberNotLoadedYetDrawsLater) {
    const auto list = list_of({model_cmd(pixel_model_draw("CMP_later", 7, 1)),
                               model_cmd(pixel_model_draw("CMP_a", 99, 1))});  // no model 99
    render(list);
    EXPECT_TRUE(state.last_draws.empty());
    EXPECT_EQ(state.stats.models, 2u);
    services.scenes["CMP_later"] = scene;
    services.disc[{"CMP_later", 5, 9}] = DecodedTexture{1, 1, {200, 0, 0, 128}};
    const auto frame = render(list);
    EXPECT_EQ(state.last_draws.size(), 1u);
    EXPECT_EQ(pixel(frame, 32, 32), (Rgba{200, 0, 0, 255}));
}

// An attachment may bring a texture that replaces those of the parts, but not every texture form
// counts. The cases share one state and differ in the attachment alone, so a conversion cached for
// one case must not be used for the next.
TEST_F(GsModelFrameTest, OwnTextureOfTheOverridesTakesThePartsPlace) {
    const struct {
        draw::TextureRef own;
        TextureKey key;
        std::size_t snapshots;
    } cases[] = {
        {draw::DiscBlendTexture{.member = "CMP_a", .texture = 6, .palette = 12}, NamedTextureKey{"CMP_a", 6, 12}, 0},
        {draw::DiscTexture{"CMP_a", 6, 12}, NamedTextureKey{"CMP_a", 5, 9}, 0},  // not an own-texture form
        {draw::FrameScaledTexture{.width = 64, .height = 64}, RegionSnapshotKey{0}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own.index());
        auto d = pixel_model_draw("CMP_a", 7, 2);
        d.attachment = std::make_shared<draw::VertexOverrides>(draw::VertexOverrides{.texture = c.own});
        render(list_of({model_cmd(d)}));
        ASSERT_EQ(state.last_draws.size(), 2u);
        EXPECT_EQ(state.last_draws[0].texture, c.key);
        if (c.snapshots == 0) continue;
        // Each part takes its own copy of the frame drawn before it.
        EXPECT_EQ(state.last_draws[1].texture, TextureKey{RegionSnapshotKey{1}});
        EXPECT_EQ(state.last_segments,
                  (std::vector<FrameSegment>{{FrameSegment::Snapshot, 0, 0, 0}, {FrameSegment::Draws, 0, 0, 1},
                                             {FrameSegment::Snapshot, 0, 1, 0}, {FrameSegment::Draws, 0, 1, 2}}));
    }
}

// Splitting for the alpha test copies vertices, and both copies have to be narrowed. If the second
// were missed, the quad would show at its old place, x 0 to 64, and pixel 100 would be black.
TEST_F(GsModelFrameTest, WidescreenSplitDrawsBothHalvesNarrowed) {
    renderer->settings.aspect_mode = 1;
    auto d = pixel_model_draw("CMP_a", 7, 1);
    d.state.depth = {true, 1};
    d.state.alpha_test = {1, 6, 0};  // FB_ONLY, GREATER than 0
    d.parts[0].alpha_byte = 200;     // alpha 128 fails: only the second draw shows
    const auto frame = render(list_of({model_cmd(d)}));
    ASSERT_EQ(state.last_draws.size(), 2u);
    // Both draws use the same six indices; base vertex 4 points the second at its copied vertices.
    EXPECT_EQ(std::tuple(state.last_draws[1].first, state.last_draws[1].count, state.last_draws[1].base_vertex),
              std::tuple(0u, 6u, 4u));
    EXPECT_EQ(state.last_draws[1].key.depth_write, 0);
    // x 0..64 narrows about the centre to 64..112.
    EXPECT_EQ(pixel(frame, 20, 32), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 100, 32), (Rgba{200, 0, 0, 255}));
}

// When a quad shows a captured frame, its picture has to be narrowed along with its outline. The
// coordinate moves about the middle: 0.5 + (0.2 - 0.5) * 0.75 = 0.275.
TEST_F(GsModelFrameTest, WidescreenFrameCaptureNarrowsTextureCoordinates) {
    // Four texels across: at a fifth of the quad's width u is 0.2 (texel 0), narrowed 0.275 (texel 1).
    services.disc[{"CMP_a", 5, 9}] = DecodedTexture{4, 1, {255, 0, 0, 128, 0, 255, 0, 128, 0, 0, 255, 128, 9, 9, 9, 128}};
    auto d = pixel_model_draw("CMP_a", 7, 1);
    d.attachment = std::make_shared<draw::VertexOverrides>(draw::VertexOverrides{.frame_capture = true});
    renderer->settings.aspect_mode = 1;
    // The quad covers x 64 to 112 here, so pixel 74 lies about a fifth of the way across, as pixel
    // 13 does in the unnarrowed quad.
    EXPECT_EQ(pixel(render(list_of({model_cmd(d)})), 74, 32), (Rgba{0, 255, 0, 255}));
    renderer->settings.aspect_mode = 0;
    EXPECT_EQ(pixel(render(list_of({model_cmd(d)})), 13, 32), (Rgba{255, 0, 0, 255}));
}

}  // namespace
}  // namespace ostwend::gs
