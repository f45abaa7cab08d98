// The 2D overlays of a busy field step: the defeat static in a burst (bands, ghost and flash rebuilt), 32 rings
// of three flying numbers stepped, drawn and sent to the number layer, and the weapon ribbon's 16 samples
// projected.

#include <benchmark/benchmark.h>

#include <bit>

#include "client/effects/overlays/defeat_overlay.hpp"
#include "client/effects/overlays/fly_draw.hpp"
#include "client/effects/overlays/fly_font.hpp"
#include "client/effects/overlays/player_ribbon.hpp"
#include "desktop/layers.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

// Times one busy overlay step from start to end: the static's commands, the number rings, the
// flush of their sprites and the ribbon's quads. Rings and commands are prepared once, and each
// iteration copies the rings back and empties the layers, spans and sprite count before using
// them. The static and its random stream carry on from one iteration to the next. The allocation
// count is read around the whole body and reported as an average.
data::NativeFloat overlay_bench_word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

// Describes a full history: 16 samples taken, the newest at index 0 and the oldest at 15, all
// marked as written.
RibbonHistory overlay_bench_ribbon() {
    RibbonHistory h;
    h.endpoints = 3;
    h.colour_kind = 2;
    h.newest = 0;
    h.oldest = 15;
    h.taken = 16;
    h.ready = 1;
    for (std::size_t f = 0; f < 16; ++f) {
        h.samples[f].written = 1;
        // The samples step along x and the three ends spread over y and z. Sample 15 with end 2
        // gives x = 1792 + 60 = 1852, y = 1824 + 16 = 1840 and z = 5.
        for (std::size_t e = 0; e < 3; ++e)
            h.samples[f].ends[e] = {overlay_bench_word(static_cast<float>(0x700 + 4 * f)),
                                    overlay_bench_word(static_cast<float>(0x720 + 8 * e)),
                                    overlay_bench_word(static_cast<float>(1 + 2 * e)), data::NATIVE_ONE};
    }
    return h;
}

// 32 rings across the screen, each holding three texts of up to four digits.
std::vector<FlyFontRing> overlay_bench_rings(desktop::SpriteCursor& pen) {
    std::vector<FlyFontRing> rings;
    for (std::int16_t r = 0; r < 32; ++r) {
        FlyFontRing ring = new_fly_font_ring();
        // The anchors run diagonally from (40, 120) for ring 0 to (474, 306) for ring 31.
        ring.anchor_x = static_cast<std::int16_t>(40 + 14 * r);
        ring.anchor_y = static_cast<std::int16_t>(120 + 6 * r);
        for (std::int32_t t = 0; t < 3; ++t) {
            // The number depends on r + t alone, so neighbouring rings share values. It runs from
            // 7 for the first text to 7 + 311 * 33 = 10270 for the last.
            const FlyText text = format_fly_number(0, 7 + 311 * (r + t), 0, 0);
            // The formatted text is const, so the glyphs are copied before a zero is appended for
            // the slot call.
            std::vector<std::uint8_t> glyphs = text.glyphs;
            glyphs.push_back(0);
            (void)fly_font_ring_slot(ring, glyphs, 2 + t, 0, 0x3F8000003F800000ull, pen);
        }
        rings.push_back(ring);
    }
    return rings;
}

// Scales x and y by 16 and shifts them by 28672, leaving z as it is: x = 100 becomes 1600 + 28672
// = 30272.
data::NativeMat4 overlay_bench_gs_view() {
    data::NativeMat4 m{};
    m[0][0] = overlay_bench_word(16.0f);
    m[1][1] = overlay_bench_word(16.0f);
    m[2][2] = data::NATIVE_ONE;
    m[3] = {overlay_bench_word(28672.0f), overlay_bench_word(28672.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    return m;
}

void BM_DefeatBurstRingsAndRibbon(benchmark::State& state) {
    data::LcgStream rng{0x0B5E55ED};
    // Creation draws from the same stream that the timed commands go on using, so the random
    // values differ between iterations but repeat from run to run.
    DefeatStatic overlay = new_defeat_static(rng);
    const std::vector<StaticCommand> burst{{.kind = STATIC_FLASH, .words = {1}},
                                           {.kind = STATIC_GHOST, .words = {3}},
                                           {.kind = STATIC_NOISE, .words = {1}},
                                           {.kind = STATIC_RENDER}};
    // With an identity projection the ribbon's points keep their coordinates, and w stays one.
    data::NativeMat4 projection{};
    for (std::size_t i = 0; i < 4; ++i) projection[i][i] = data::NATIVE_ONE;
    const RibbonWrap wrap{.no_wrap = 1};
    RibbonDraw ribbon_draw;
    desktop::SpriteCursor pen;
    pen.fade = data::NATIVE_ONE;
    const std::vector<FlyFontRing> prepared = overlay_bench_rings(pen);
    std::vector<FlyFontRing> rings = prepared;
    FlySpriteBatch batch{.texture = draw::FrameTexture{}};
    std::vector<FlyRingSpan> spans;
    desktop::Layers layers;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        apply_static_commands(overlay, burst, rng);

        // Copying over existing elements lets storage they own be reused, where building a new
        // vector would add allocations to the count. Both vectors must keep the same length.
        std::copy(prepared.begin(), prepared.end(), rings.begin());
        layers.layers.clear();
        spans.clear();
        // Preparing and drawing the rings share this pen, so its count has to go back to zero
        // before a new frame.
        pen.count = 0;
        FlyDrawContext ctx{.pen = pen, .matrix = overlay_bench_gs_view(), .texture_word = FLY_NUMBER_TEX0,
                           .sprites = batch.sprites};
        for (FlyFontRing& ring : rings) {
            step_fly_font_ring(ring);
            benchmark::DoNotOptimize(draw_fly_numeric_string(ring, ctx));
            // Records the sprite total after this ring, so a ring's sprites lie between the
            // previous span's total and its own. A ring that adds none repeats the previous total.
            spans.push_back({batch.sprites.size(), ring.anchor_x, ring.anchor_y});
        }
        // The batch is marked as pending and changed just before the flush, once the sprites of
        // all 32 rings are in it.
        batch.header = {.pending = 1, .changed = 1};
        flush_fly_sprites(batch, layers, spans, 1.5f);

        // The history is rebuilt and its timers set to 6 in each iteration, so the quads are built
        // from the same input every time.
        RibbonHistory ribbon = overlay_bench_ribbon();
        for (std::int16_t& t : ribbon.timers) t = 6;
        benchmark::DoNotOptimize(build_ribbon_quads_into(ribbon, projection, wrap, ribbon_draw));
        benchmark::DoNotOptimize(overlay.overlay_items.data());
        benchmark::DoNotOptimize(ribbon_draw.quads.data());
        allocations += allocation_count() - before;
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DefeatBurstRingsAndRibbon)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
