// The particle harness standing in for the particle world: a few hundred frames over mixed ids, records and
// a model particle, and end to end, one frame's draws turned into quads of a fixture sheet, rendered headless
// and written as a PNG.

#include "support/headless_frame.hpp"
#include "support/particle_harness.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/particle_initialisers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/frame_capture.hpp"
#include "gs/gs_frame.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/png_writer.hpp"
#include "support/iso_builder.hpp"
#include "support/native_words.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;
using support::host_value;
using support::particle_word;

// The look point is the origin, and populate places its emitters within 900 units of it on each
// axis, well nearer than the eye's 3000.
const ViewFrame TOP_VIEW{.eye = {f(0), f(-3000), f(0), f(1)}, .look_at = {f(0), f(0), f(0), f(1)}};
const NativeVec3 LISTENER{f(0), f(0), f(0)};

/// Emitters of table ids, records and sprite sheets round the origin, and an animated model particle.
void populate(support::ParticleHarness& h) {
    const std::uint16_t ids[] = {2, 37, 93, 98, 110, 140, 118, 212, 218, 197, 31, 65};
    // Each emitter gets the next seed, so the order of the calls fixes which emitter has which
    // seed. Inserting a call in the middle changes the random run of the emitters after it.
    std::uint64_t seed = 17;
    float x = -900;
    // The twelve emitters stand 150 units apart, from −900 to 750.
    for (const std::uint16_t id : ids) {
        h.add_emitter(particle_word(id), {f(x), f(200), f(0)}, seed++, 4);
        x += 150;
    }
    h.add_emitter(particle_word(122), {f(-300), f(-400), f(0)}, seed++);
    h.add_emitter(particle_word(225), {f(300), f(-400), f(0)}, seed++, 4);
    // Record particles are added through their definition's word. Their draws carry ids from
    // 0x8000 up, so record 9 appears as 0x8009 and record 19 as 0x8013 in the test below.
    h.add_emitter(record_particle_definition(9).word, {f(0), f(-200), f(0)}, seed++, 4);
    h.add_emitter(record_particle_definition(0).word, {f(600), f(600), f(0)}, seed++);
    h.add_emitter(record_particle_definition(19).word, {f(-600), f(600), f(0)}, seed++, 3);
    h.add_emitter(particle_word(24), {f(0), f(0), f(0)}, seed++);
    h.add_emitter(particle_word(240), {f(200), f(400), f(0)}, seed++);
    // This particle is put in directly, without an emitter, and is drawn under id 65535.
    h.add_particle(new_resource132_particle({f(50), f(50), f(0)}, {f(1), f(0), f(0)}, 4, 800, 3));
}

struct FrameSummary {
    std::size_t draws = 0;
    std::size_t models = 0;
    std::size_t live = 0;
};

// Checks every draw of 400 frames against its limits, then judges the run as a whole from the
// frame summaries and the ids seen.
TEST(ParticleHarness, RunsMixedEmittersForHundredsOfFrames) {
    support::ParticleHarness h;
    populate(h);
    std::vector<FrameSummary> frames;
    std::set<std::uint16_t> drawn_ids;
    for (int frame = 0; frame < 400; ++frame) {
        const auto draws = h.frame(TOP_VIEW, LISTENER);
        // The live count is taken after the frame has run, so it describes the same moment as the
        // draws. The model count starts at zero and is filled in the loop.
        FrameSummary s{.draws = draws.size(), .live = h.live_slots()};
        // The set is new in each frame, because a slot may be used again by a later particle but
        // must not be drawn twice in one frame.
        std::set<std::uint32_t> slots;
        for (const support::HarnessDraw& d : draws) {
            EXPECT_TRUE(slots.insert(d.slot).second) << "one draw per slot";
            drawn_ids.insert(d.particle);
            if (d.draw.kind == PARTICLE_DRAW_MODEL) ++s.models;
            EXPECT_GE(host_value(d.draw.alpha), 0.0f);
            EXPECT_LE(host_value(d.draw.alpha), 1.0f);
            EXPECT_GE(d.draw.pattern_frame, 0);
            // A draw with a pattern count of zero is held to frame 0 by the lower limit of one.
            EXPECT_LT(d.draw.pattern_frame, std::max<int>(d.pattern_count, 1));
        }
        ASSERT_LE(s.live, support::HARNESS_SLOTS);
        frames.push_back(s);
    }
    // Every emitter put particles on screen, the model particle among them.
    for (const std::uint16_t id : {2, 37, 93, 98, 110, 140, 118, 212, 218, 197, 31, 65, 122, 225, 0x8009, 0x8000,
                                   0x8013, 24, 240, 65535})
        EXPECT_TRUE(drawn_ids.count(id)) << id;
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const FrameSummary& s) { return s.models > 0; }));
    // The limited emitters end and their particles fade out; the unlimited ones (37, 197, 24, 122) keep a
    // steady population well inside the pool.
    EXPECT_GT(h.spawned(), 1000u);
    // Frame 30 stands for the time when the limited emitters have contributed, so the last frame
    // must hold fewer particles.
    EXPECT_LT(frames.back().live, frames[30].live);
    EXPECT_GT(frames.back().live, 0u);
    std::size_t removed = 0;
    // The harness keeps removed emitters in its list with a mark, which lets them be counted
    // afterwards. Ten is a floor for the nineteen that populate adds.
    for (const support::HarnessEmitter& e : h.emitters()) removed += e.removed ? 1 : 0;
    EXPECT_GE(removed, 10u);
}

TEST(ParticleHarness, SpawnsIntoAlternateEndsWithTheEmittedCountPlusOne) {
    support::ParticleHarness h;
    h.add_emitter(particle_word(24), {}, 1);  // a burst of two (rate 2), spaced half a turn
    const auto draws = h.frame(TOP_VIEW, {f(0), f(0), f(0)});
    std::vector<std::uint32_t> slots;
    for (const auto& d : draws) slots.push_back(d.slot);
    // Sorted so that the check depends on which slots were taken, not on the order of the draws.
    std::sort(slots.begin(), slots.end());
    ASSERT_EQ(slots, (std::vector<std::uint32_t>{0, support::HARNESS_SLOTS - 1}));
    EXPECT_EQ(h.emitters()[0].state.emitted, 2);
    // Index 1 sits at heading π and index 2 a whole turn on: opposite points of the 80-unit circle, which
    // their orbit turns together.
    ASSERT_EQ(draws.size(), 2u);
    const NativeVec3& a = draws[0].draw.position;
    const NativeVec3& b = draws[1].draw.position;
    // Opposite points on a circle round the origin cancel, so each coordinate pair sums to nearly
    // zero. The radius is then measured on one draw alone, since the other's follows from it.
    EXPECT_NEAR(host_value(a[0]) + host_value(b[0]), 0.0f, 1e-2f);
    EXPECT_NEAR(host_value(a[1]) + host_value(b[1]), 0.0f, 1e-2f);
    EXPECT_NEAR(std::hypot(host_value(a[0]), host_value(a[1])), 80.0f, 1e-2f);
}

TEST(ParticleHarness, TheSameRunGivesTheSameDraws) {
    support::ParticleHarness a, b;
    populate(a);
    populate(b);
    for (int frame = 0; frame < 120; ++frame) {
        const auto da = a.frame(TOP_VIEW, LISTENER);
        const auto db = b.frame(TOP_VIEW, LISTENER);
        // The sizes must agree first, because the loop indexes both lists by the length of one.
        ASSERT_EQ(da.size(), db.size()) << frame;
        for (std::size_t i = 0; i < da.size(); ++i) ASSERT_EQ(da[i].draw, db[i].draw) << frame;
    }
}

// ---- end to end: quads of a fixture sheet -------------------------------------------------------------

constexpr std::uint32_t SHEET_ID = 41;
// Four cells of 8 by 8 pixels side by side make a sheet 32 pixels wide and 8 high.
constexpr std::uint16_t CELL = 8;
constexpr std::uint16_t CELLS = 4;

draw::DrawTexture fixture_sheet() {
    draw::DrawTexture t{.id = SHEET_ID, .width = CELL * CELLS, .height = CELL};
    const std::uint8_t colours[CELLS][3] = {{250, 80, 40}, {60, 220, 90}, {70, 110, 250}, {240, 230, 60}};
    for (std::uint16_t y = 0; y < CELL; ++y)
        for (std::uint16_t x = 0; x < CELL * CELLS; ++x) {
            // Pixels are appended row by row, so x ÷ 8 names the cell. Pixel x = 17, y = 3 falls
            // in cell 2 at full strength, while x = 16 is that cell's first column and gets the
            // weaker rim alpha of 40.
            const auto& c = colours[x / CELL];
            const bool rim = x % CELL == 0 || y == 0;
            t.pixels.insert(t.pixels.end(), {c[0], c[1], c[2], static_cast<std::uint8_t>(rim ? 40 : 128)});
        }
    return t;
}

/// The frame's draws seen from above: a sheet cell per sprite, a flat quad per model.
draw::DrawList particle_quads(std::span<const support::HarnessDraw> draws) {
    draw::DrawList list;
    // The render test counts pixels that differ from exactly this colour, so change the two
    // together.
    list.clear_colour = {12, 16, 28};
    list.textures.push_back(fixture_sheet());
    for (const support::HarnessDraw& d : draws) {
        // Six units make a pixel, measured from the middle of the 512 by 448 frame, with the
        // second axis pointing up. A particle at (600, 600) lands on pixel (356, 124).
        const float cx = 256.0f + host_value(d.draw.position[0]) / 6.0f;
        const float cy = 224.0f - host_value(d.draw.position[1]) / 6.0f;
        // Half the side in pixels: scale 4 gives 12, and scale 10 would give 30 but stops at 24.
        // The lower limit keeps tiny particles visible.
        const float half = std::clamp(host_value(d.draw.scale[0]) * 3.0f, 1.0f, 24.0f);
        // Alpha 0 to 1 becomes 0 to 128, so 0.5 is 64. Clamping before the cast keeps the value
        // within a byte.
        const auto alpha = static_cast<std::uint8_t>(std::lround(std::clamp(host_value(d.draw.alpha), 0.0f, 1.0f) * 128.0f));
        draw::Prim quad;
        quad.state.blend = draw::Blend::ALPHA;
        if (d.draw.kind == PARTICLE_DRAW_SPRITE) {
            quad.state.texture = draw::GeneratedTexture{SHEET_ID};
            // Pattern frames beyond the fixture's four cells wrap round: frame 5 uses cell 1,
            // whose left edge is at u = 8.
            const float u = static_cast<float>((d.draw.pattern_frame % CELLS) * CELL);
            quad.vertices.push_back({.x = cx - half, .y = cy - half, .u = u, .v = 0, .rgba = {128, 128, 128, alpha}});
            quad.vertices.push_back({.x = cx + half, .y = cy + half, .u = u + CELL, .v = CELL, .rgba = {128, 128, 128, alpha}});
        } else {
            // No texture is set on this branch, so the quad shows its plain vertex colour. Two
            // opposite corners describe it, as for sprites.
            quad.vertices.push_back({.x = cx - half, .y = cy - half, .rgba = {200, 200, 255, alpha}});
            quad.vertices.push_back({.x = cx + half, .y = cy + half, .rgba = {200, 200, 255, alpha}});
        }
        list.cmds.emplace_back(std::move(quad));
    }
    return list;
}

TEST(ParticleHarness, AFrameOfDrawsRendersToTheSamePngTwice) {
    auto gs = gs::new_headless_gs(gs::GsAssets{}, gs::headless_device_factory(true));
    // Skipping returns from the test, so the dereference below is reached only with a renderer in
    // hand.
    if (!gs) GTEST_SKIP() << "no EGL surfaceless context: " << gs.error();
    gs::GsRenderer& renderer = **gs;
    gs::AssetServices services{gs::GsAssets{}};
    gs::GsFrameState state;

    support::ParticleHarness h;
    populate(h);
    std::vector<support::HarnessDraw> kept;
    for (int frame = 0; frame < 60; ++frame) {
        const auto draws = h.frame(TOP_VIEW, LISTENER);
        // The first 59 frames only let the emitters build up a population; the draws of the
        // sixtieth are what gets rendered.
        if (frame == 59) kept.assign(draws.begin(), draws.end());
    }
    ASSERT_GT(kept.size(), 50u);
    const draw::DrawList list = particle_quads(kept);
    // Both renders share the renderer, state and services, so the second starts from whatever the
    // first left behind. Equal bytes then show that nothing carried over alters the picture.
    const auto render = [&] {
        gs::render_gs_frame(renderer, state, services, list);
        return gs::capture_frame(*renderer.render_image().colour, renderer.device());
    };
    const std::vector<std::uint8_t> first = render();
    const std::vector<std::uint8_t> second = render();
    // Four bytes a pixel give 917,504 in all. The counting loop relies on whole pixels, as it
    // reads three bytes from each step.
    ASSERT_EQ(first.size(), 512u * 448 * 4);
    EXPECT_EQ(first, second);
    std::size_t lit = 0;
    for (std::size_t i = 0; i < first.size(); i += 4) lit += first[i] != 12 || first[i + 1] != 16 || first[i + 2] != 28;
    EXPECT_GT(lit, 500u) << "the particles cover part of the frame";
    for (const auto& e : renderer.device().take_errors()) ADD_FAILURE() << "GL error: " << e;

    // The pixel comparisons are done by now, so a machine without the tool misses only the check
    // of the written file.
    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    support::expect_checked_png(support::scratch_dir("data-particle-harness") / "frame.png", first);
}

}  // namespace
}  // namespace ostwend::data
