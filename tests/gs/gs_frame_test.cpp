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
using support::frame_sprite;
using support::scissor_word;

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
        EXPECT_EQ(r.y0, 0);
        EXPECT_EQ(r.y1, 447);
    }
}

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
    state.blend.fix = 77;
    state.alpha_test = {3, 0, 0};
    r = build_draw_template(state, {}, 0, false, 1.0f);
    EXPECT_EQ(r.fix, 0);
    EXPECT_EQ(r.key.alpha_not_written, 1);
    EXPECT_EQ(r.key.depth_write, 0);
    EXPECT_EQ(build_draw_template(state, {}, 0, true, 1.0f).key.alpha_not_written, 0);  // models write alpha
}

TEST(Widescreen, ClassesKeepTheirEdge) {
    const struct {
        std::uint8_t cls;
        float left, right;
    } cases[] = {{0, -0.75f, 0.75f}, {2, -1.0f, 0.5f}, {3, -0.5f, 1.0f}, {1, -1.0f, 1.0f}, {4, -0.75f, 0.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.cls});
        std::vector<GsVertex> vs(3, GsVertex{});
        vs[0].clip[0] = -1.0f;
        vs[1].clip[0] = 1.0f;
        vs[2].clip[0] = 1.0f;
        vs[2].params = params::DOWNSCALED_FRAME;
        for (auto& v : vs) v.clip[3] = 1.0f;
        widescreen_adjust(vs, 0.75f, c.cls);
        EXPECT_FLOAT_EQ(vs[0].clip[0], c.left);
        EXPECT_FLOAT_EQ(vs[1].clip[0], c.right);
        EXPECT_FLOAT_EQ(vs[2].clip[0], 1.0f);
    }
}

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
        b.vertices.assign(3, GsVertex{});
        for (auto& v : b.vertices) v.params = 1u << params::ALPHA_FAIL_SHIFT;
        DrawRecord templ;
        templ.key.depth_write = c.depth_write ? 1 : 0;
        templ.count = 3;
        push_draw(b, templ, 1u | std::uint32_t{c.method} << 8 | std::uint32_t{c.reference} << 16, 0, 3);
        ASSERT_EQ(b.draws.size(), c.draws);
        EXPECT_EQ(b.draws[0].first, 0u);
        EXPECT_EQ(b.draws[0].key.depth_write, c.first_depth_write);
        if (c.draws == 2) {
            ASSERT_EQ(b.vertices.size(), 6u);
            EXPECT_EQ(b.draws[1].first, 3u);
            EXPECT_EQ(b.draws[1].key.depth_write, 0);
            EXPECT_EQ(b.vertices[0].params, 0u);
            EXPECT_EQ(b.vertices[3].params, 1u << params::ALPHA_FAIL_SHIFT | params::FAILED_PIXELS_ONLY);
        } else {
            EXPECT_EQ(b.vertices.size(), 3u);
        }
    }
    FrameBuilder empty;
    push_draw(empty, DrawRecord{.count = 0}, 255, 0, 3);
    push_draw(empty, DrawRecord{.count = 3}, 255, 3, 3);
    EXPECT_TRUE(empty.draws.empty());
}

TEST(FrameSegments, EventsSplitTheDrawStream) {
    using S = FrameSegment;
    const struct {
        const char* name;
        std::uint64_t draws;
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
        for (const auto p : c.shadows) shadows.push_back({p, nullptr});
        EXPECT_EQ(build_frame_segments(c.draws, c.snapshots, shadows, c.runs), c.expected);
    }
}

TEST(FrameSegmentsDeathTest, MalformedEventsEndTheProgram) {
    const std::vector<RegionSnapshot> late{{.position = 4}};
    EXPECT_DEATH(build_frame_segments(3, late, {}, {}), "snapshot after draw stream");
    const std::vector<QueuedShadow> shadow{{4, nullptr}};
    EXPECT_DEATH(build_frame_segments(3, {}, shadow, {}), "shadow after draw stream");
    for (const auto& runs : {std::vector<HudRun>{{2, 2}}, std::vector<HudRun>{{0, 4}},
                             std::vector<HudRun>{{1, 3}, {2, 3}}}) {
        EXPECT_DEATH(build_frame_segments(3, {}, {}, runs), "invalid HUD run");
    }
}

class GsFrameTest : public GsDrawTest {
protected:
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

TEST_F(GsFrameTest, DrawsInCommandOrderWithScissors) {
    auto later = frame_sprite(100, 100, 300, 300, {0, 0, 255, 128});
    later.state.scissor = scissor_word(0, 199, 0, 447);
    const auto frame = render(list_of({frame_sprite(0, 0, 256, 224, {255, 0, 0, 128}), later}));
    EXPECT_EQ(pixel(frame, 10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 150, 150), (Rgba{0, 0, 255, 255}));  // the later draw covers the earlier
    EXPECT_EQ(pixel(frame, 250, 150), (Rgba{255, 0, 0, 255}));  // cut by the scissor at x 199
    EXPECT_EQ(pixel(frame, 400, 400), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(state.stats.draws, 2u);
    EXPECT_EQ(state.stats.vertices, 12u);
    EXPECT_EQ(state.last_segments, (std::vector<FrameSegment>{{FrameSegment::Draws, 0, 0, 2}}));
}

TEST_F(GsFrameTest, EmptyListClearsTheFrame) {
    render(list_of({frame_sprite(0, 0, 512, 448, {255, 255, 255, 128})}));
    const auto frame = render(list_of({}));
    EXPECT_EQ(pixel(frame, 100, 100), (Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(state.last_segments.empty());
}

TEST_F(GsFrameTest, RegionSnapshotReadsWhatWasDrawnBefore) {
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
    ASSERT_EQ(state.region_snapshots.size(), 3u);
    EXPECT_EQ(state.region_snapshots[2].desc.width, 512u);
    EXPECT_EQ(state.region_snapshots[2].desc.height, 448u);
    // A later frame with fewer snapshots keeps one spare image.
    auto one = frame_sprite(0, 0, 8, 8, {128, 128, 128, 128});
    one.state.texture = regions[0];
    render(list_of({one}));
    EXPECT_EQ(state.region_snapshots.size(), 2u);
}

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

TEST_F(GsFrameTest, UnavailableDiscTextureIsAskedForOncePerSource) {
    auto p = frame_sprite(0, 0, 8, 8, {128, 128, 128, 128});
    p.state.texture = draw::DiscTexture{"TEX_gone", 3, 4};
    const auto list = list_of({p, p});
    render(list);
    render(list);
    EXPECT_EQ(services.decode_calls, 1);
    EXPECT_EQ(state.last_draws[0].texture, TextureKey{std::monostate{}});
    const auto source = std::make_shared<int>(1);
    EXPECT_TRUE(sync_asset_loader(state, source));
    services.disc[{"TEX_gone", 3, 4}] = DecodedTexture{1, 1, {10, 20, 30, 128}};
    const auto frame = render(list);
    EXPECT_EQ(services.decode_calls, 2);
    EXPECT_EQ(state.last_draws[0].texture, (TextureKey{NamedTextureKey{"TEX_gone", 3, 4}}));
    EXPECT_EQ(pixel(frame, 4, 4), (Rgba{10, 20, 30, 255}));
    EXPECT_FALSE(sync_asset_loader(state, source));  // the same source keeps the cache
    EXPECT_EQ(state.textures.size(), 1u);
    EXPECT_TRUE(sync_asset_loader(state, nullptr));
    EXPECT_TRUE(state.textures.empty());
}

TEST_F(GsFrameTest, FrameImagesUploadOnceAndAgeOut) {
    const auto image = [](std::uint32_t id, std::uint16_t w, std::uint16_t h) {
        draw::DrawTexture t{.id = id, .width = w, .height = h, .format = draw::DrawTextureFormat::Direct32};
        t.pixels.assign(std::size_t{w} * h * 4, 200);
        return t;
    };
    draw::DrawList both;
    both.textures = {image(1, 256, 256), image(2, 255, 256)};
    render(both);
    render(both);
    EXPECT_EQ(services.image_conversions, 2);
    EXPECT_EQ(state.textures.size(), 2u);
    const draw::DrawList none;
    render(none);
    EXPECT_EQ(state.textures.size(), 1u);  // the 65,536-pixel image goes at once
    for (int i = 0; i < 298; ++i) render_gs_frame(*renderer, state, services, none);
    EXPECT_EQ(state.textures.size(), 1u);  // 299 unused frames
    render_gs_frame(*renderer, state, services, none);
    EXPECT_TRUE(state.textures.empty());
}

TEST_F(GsFrameTest, TrailingHudRunFinishesInTheHudTarget) {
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
    // Without a HUD target the flagged commands draw like the others.
    services.hud = nullptr;
    render_gs_frame(*renderer, state, services, list);
    EXPECT_EQ(state.last_segments, (std::vector<FrameSegment>{{FrameSegment::Draws, 0, 0, 3}}));
    EXPECT_FALSE(renderer->finished_in_hud_target);
}

TEST_F(GsFrameTest, ShadowsRunAtTheirDrawPosition) {
    draw::ShadowRequest shadow{.width = 7};
    const auto list = list_of({frame_sprite(0, 0, 8, 8, {1, 1, 1, 128}), draw::Box<draw::ShadowRequest>{shadow},
                               frame_sprite(0, 0, 8, 8, {1, 1, 1, 128})});
    render_gs_frame(*renderer, state, services, list);
    EXPECT_EQ(services.shadows, (std::vector<std::uint16_t>{7}));
    EXPECT_EQ(state.last_segments,
              (std::vector<FrameSegment>{{FrameSegment::Draws, 0, 0, 1}, {FrameSegment::Shadow, 0, 0, 0},
                                         {FrameSegment::Draws, 0, 1, 2}}));
}

}  // namespace
}  // namespace ostwend::gs
