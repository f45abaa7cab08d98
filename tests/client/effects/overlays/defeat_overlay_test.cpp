/*
 * Drives the defeat static through three layers: command lists applied to one DefeatStatic, the
 * stepped DefeatOverlay, and the frame-indexed DefeatReplay. Many checks keep the random state
 * from before a call, replay the same draws on a second stream and compare the results, so both
 * the number and the order of draws are part of what is fixed here. Commands change counters and
 * bands inside the overlay, and a render command turns them into draw items and uses the counters
 * up. The step functions run a script on top of this and append sound requests to a list owned by
 * the caller.
 */
#include "client/effects/overlays/defeat_overlay.hpp"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <variant>

namespace ostwend::client {
namespace {

using data::LcgStream;

// The stream advanced n times from the state: a reference for counting draws.
LcgStream defeat_advanced(std::uint64_t state, int n) {
    LcgStream s{state};
    for (int i = 0; i < n; ++i) (void)data::lcg_next(s);
    return s;
}

// Rectangle fields hold a single's raw bits, so they are reinterpreted rather than converted:
// 0x43800000 reads as 256.
float defeat_float(data::NativeFloat f) { return std::bit_cast<float>(f.bits); }

// The signed value travels in an unsigned word, so −1 is stored as 0xFFFFFFFF and has to be read
// back as signed for the negative cases below to hold.
StaticCommand defeat_value(std::uint16_t kind, std::int32_t v) {
    return StaticCommand{.kind = kind, .words = {static_cast<std::uint32_t>(v)}};
}

TEST(DefeatStaticNoise, ValuesComeFromOneAdvancingStream) {
    LcgStream zero{0};
    const auto first = fill_static_noise(zero, 512, 0, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], -512);  // state 1: (1 >> 32) mod 1024 − 512
    EXPECT_EQ(zero.state, 1u);

    // An empty range (5 to 5) and a reversed one (6 to 2) return no values and leave the stream
    // where it was, so such a call cannot shift later draws.
    LcgStream untouched{77};
    EXPECT_TRUE(fill_static_noise(untouched, 512, 5, 5).empty());
    EXPECT_TRUE(fill_static_noise(untouched, 512, 6, 2).empty());
    EXPECT_EQ(untouched.state, 77u);

    // Eight bands of 27 values take 216 draws, and building the overlay draws nothing else from
    // the stream.
    LcgStream a{0x1234};
    const DefeatStatic overlay = new_defeat_static(a);
    EXPECT_EQ(a, defeat_advanced(0x1234, 8 * 27));
    LcgStream b{0x1234};
    for (const StaticBand& band : overlay.bands) {
        // 27 values of amplitude 512, row k continuing where row k − 1 ended.
        EXPECT_EQ(band.noise, fill_static_noise(b, 512, 0, 27));
        // A value mod 1024 less 512 runs from −512 to 511, so the range is one short on the
        // positive side.
        for (const std::int16_t v : band.noise) {
            EXPECT_GE(v, -512);
            EXPECT_LE(v, 511);
        }
    }
    LcgStream c{0x1234};
    EXPECT_EQ(new_defeat_static(c), overlay);
    // The raw words are singles: 512 wide, 384 high, centre (256, 192). The script works in 384
    // rows, while the rendered frame has 448.
    EXPECT_EQ(overlay.rect, (StaticRect{.x = {0}, .y = {0}, .width = {0x44000000u}, .height = {0x43C00000u},
                                        .centre_x = {0x43800000u}, .centre_y = {0x43400000u},
                                        .scale_x = data::NATIVE_ONE, .scale_y = data::NATIVE_ONE}));
    EXPECT_TRUE(overlay.overlay_items.empty());
    EXPECT_TRUE(overlay.tint_items.empty());
}

// One command list with the counters it should leave behind. The list holds no render command, so
// the counters are seen before anything uses them up.
struct GhostCase {
    const char* name;
    std::vector<StaticCommand> commands;
    std::int32_t hold;
    std::int32_t fade;
    std::int32_t flash;
};

TEST(DefeatStaticCommands, GhostFlashAndListEnd) {
    const std::vector<GhostCase> cases = {
        {"ghost", {defeat_value(STATIC_GHOST, 5)}, 5, 6, 0},
        {"zero stops the hold, the fade runs on", {defeat_value(STATIC_GHOST, 5), defeat_value(STATIC_GHOST, 0)}, 0, 6, 0},
        {"negative ignored", {defeat_value(STATIC_GHOST, 5), defeat_value(STATIC_GHOST, -1)}, 5, 6, 0},
        {"flash", {defeat_value(STATIC_FLASH, 3), defeat_value(STATIC_FLASH, -2)}, 0, 0, 3},
        {"a kind above 8 ends the list", {defeat_value(STATIC_FLASH, 3), defeat_value(9, 0), defeat_value(STATIC_GHOST, 4)}, 0, 0, 3},
    };
    for (const GhostCase& c : cases) {
        SCOPED_TRACE(c.name);
        LcgStream rng{9};
        DefeatStatic overlay = new_defeat_static(rng);
        apply_static_commands(overlay, c.commands, rng);
        EXPECT_EQ(overlay.ghost_hold, c.hold);
        EXPECT_EQ(overlay.ghost_fade, c.fade);
        EXPECT_EQ(overlay.flash_steps, c.flash);
        // The top byte 0x50 is the alpha 80 that the first ghost frame is drawn with; the other
        // three bytes are mid grey. A list without an accepted ghost command leaves the colour at
        // 0.
        EXPECT_EQ(overlay.ghost_colour, c.fade > 0 ? 0x50808080u : 0u);
    }
}

TEST(DefeatStaticCommands, GhostAlphaHoldsThenFades) {
    LcgStream rng{3};
    DefeatStatic overlay = new_defeat_static(rng);
    apply_static_commands(overlay, {defeat_value(STATIC_GHOST, 2)}, rng);
    // A hold of 2 gives two frames at 80, then six fade frames of 80 × n / 6 rounded down for n
    // from 6 to 1: 80, 66, 53, 40, 26, 13. The third 80 is therefore the first fade step, not a
    // longer hold.
    const std::vector<std::uint32_t> alphas = {80, 80, 80, 66, 53, 40, 26, 13};
    for (const std::uint32_t alpha : alphas) {
        SCOPED_TRACE(alpha);
        apply_static_commands(overlay, {{.kind = STATIC_RENDER}}, rng);
        ASSERT_EQ(overlay.overlay_items.size(), 1u);
        const draw::Prim& ghost = overlay.overlay_items[0];
        ASSERT_EQ(ghost.vertices.size(), 4u);
        EXPECT_EQ(ghost.vertices[0].rgba, (std::array<std::uint8_t, 4>{0x80, 0x80, 0x80, static_cast<std::uint8_t>(alpha)}));
        EXPECT_EQ(ghost.vertices[0].z, 0x7FFFFFFFu);
        EXPECT_TRUE(std::holds_alternative<draw::FrameTexture>(*ghost.state.texture));
    }
    // The ninth render finds both hold and fade at zero, so the list comes back empty instead of
    // keeping the last ghost.
    apply_static_commands(overlay, {{.kind = STATIC_RENDER}}, rng);
    EXPECT_TRUE(overlay.overlay_items.empty());
    // Enlarged by 2.8 percent about the centre of the 512 × 448 frame.
    apply_static_commands(overlay, {defeat_value(STATIC_GHOST, 1), {.kind = STATIC_RENDER}}, rng);
    const draw::Prim& ghost = overlay.overlay_items.at(0);
    // 256 × 1.028 is 263.168, so the left edge lies near −7.17, and the bottom edge below near
    // 454.27. The tolerance of 0.6 leaves room for coordinate rounding.
    EXPECT_NEAR(ghost.vertices[0].x, 256.0f - 256.0f * 1.028f, 0.6f);
    EXPECT_NEAR(ghost.vertices[3].y, 224.0f + 224.0f * 1.028f, 0.6f);
}

// The default rectangle's vertical factor, 16 × 7/6 as a single.
constexpr double DEFEAT_V = 18.66666603088379;

TEST(DefeatStaticCommands, BandsRegenerateFromThreeDrawsEach) {
    LcgStream rng{0xABCDEF};
    DefeatStatic overlay = new_defeat_static(rng);
    const std::uint64_t before = rng.state;
    apply_static_commands(overlay, {defeat_value(STATIC_NOISE, 2)}, rng);
    // Three draws for each of the eight bands. The noise values are not drawn again by this
    // command, or the count would be far higher.
    EXPECT_EQ(rng, defeat_advanced(before, 24));
    EXPECT_EQ(overlay.static_steps, 2);
    // Starting from the saved state, the reference must take its draws in the order a, b, c, band
    // by band; swapping two of them would compare the wrong fields.
    LcgStream ref{before};
    for (std::int32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const std::uint32_t a = data::lcg_next(ref);
        const std::uint32_t b = data::lcg_next(ref);
        const std::uint32_t c = data::lcg_next(ref);
        const StaticBand& band = overlay.bands[static_cast<std::size_t>(k)];
        // Bands start 48 rows apart with a jitter of 0 to 49, so neighbours can overlap: band 0
        // may start at 49 and band 1 at 48.
        const std::int32_t phase = 48 * k + static_cast<std::int32_t>(a % 50);
        // The factor is in sixteenths of a pixel, hence the shift by 4. Its value as a single
        // matters: 12 × 18.666666 floors to 223, giving 13 lines, where an exact 7/6 would give
        // 224 and 14.
        const auto height = static_cast<std::int32_t>(std::floor((b % 11 + 2) * DEFEAT_V)) >> 4;
        // The cap keeps the band inside the 448 lines. For phase 385 the scaled line is 449, and a
        // height of 13 pulls it back to 435.
        const std::int32_t top = std::min(static_cast<std::int32_t>(std::floor(phase * DEFEAT_V)) >> 4, 448 - height);
        EXPECT_EQ(band.phase, phase);
        // The low five bits less 16 give a shift from −16 to 15.
        EXPECT_EQ(band.shift, static_cast<std::int32_t>(c & 31) - 16);
        EXPECT_EQ(band.height, height);
        EXPECT_EQ(band.top, top);
        EXPECT_GE(band.height, 2);
        EXPECT_LE(band.height, 13);
    }
    // A zero count sets the steps but draws nothing.
    const std::uint64_t after = rng.state;
    apply_static_commands(overlay, {defeat_value(STATIC_NOISE, 0)}, rng);
    EXPECT_EQ(rng.state, after);
    EXPECT_EQ(overlay.static_steps, 0);
}

// Items come out in the reverse of the order in which the effects are built: the flash at 0, the
// ghost at 1, then bands 7 down to 0 at 2 to 9. The order of the commands is not what decides
// this.
TEST(DefeatStaticCommands, RenderListIsReversedFlashFirstBandsLast) {
    LcgStream rng{0x55};
    DefeatStatic overlay = new_defeat_static(rng);
    apply_static_commands(overlay,
                          {defeat_value(STATIC_FLASH, 1), defeat_value(STATIC_GHOST, 1),
                           defeat_value(STATIC_NOISE, 1), {.kind = STATIC_RENDER}},
                          rng);
    ASSERT_EQ(overlay.overlay_items.size(), 10u);
    const draw::Prim& flash = overlay.overlay_items[0];
    EXPECT_FALSE(flash.state.texture.has_value());
    // Two vertices, the top left and bottom right corners, describe the whole flash rectangle,
    // unlike the four of the ghost.
    ASSERT_EQ(flash.vertices.size(), 2u);
    EXPECT_EQ(flash.vertices[0], (draw::Vertex{.x = 0, .y = 0, .z = 0xFFFFFFFFu, .u = 0, .v = 0, .rgba = {255, 255, 255, 0x80}}));
    EXPECT_EQ(flash.vertices[1], (draw::Vertex{.x = 512, .y = 448, .z = 0xFFFFFFFFu, .u = 512, .v = 448, .rgba = {255, 255, 255, 0x80}}));
    EXPECT_TRUE(std::holds_alternative<draw::FrameTexture>(*overlay.overlay_items[1].state.texture));
    for (std::size_t i = 2; i < 10; ++i) {
        const StaticBand& band = overlay.bands[9 - i];  // band 7 first
        SCOPED_TRACE(i);
        const draw::Prim& p = overlay.overlay_items[i];
        ASSERT_EQ(p.vertices.size(), static_cast<std::size_t>(2 * band.height));
        const std::int32_t source = band.top + band.height >= 416 ? band.top - 32 : band.top;
        EXPECT_EQ(std::get<draw::FrameRegionTexture>(*p.state.texture),
                  (draw::FrameRegionTexture{.x = 0, .y = static_cast<std::uint16_t>(source), .width = 512, .height = 32}));
        // Each line is the screen line at its place, shifted by its noise value in sixteenths of a pixel.
        for (std::int32_t j = 0; j < band.height; ++j) {
            const draw::Vertex& left = p.vertices[static_cast<std::size_t>(2 * j)];
            // Noise of −512 to 511 moves a line between 32 pixels left and just under 32 right. A
            // band has at most 13 lines, so its 27 values are enough.
            const float shift = static_cast<float>(band.noise[static_cast<std::size_t>(j)]) / 16.0f;
            EXPECT_FLOAT_EQ(left.x, shift);
            EXPECT_FLOAT_EQ(left.y, static_cast<float>(band.top + j));
            EXPECT_FLOAT_EQ(left.v, static_cast<float>(band.top + j - source));
            EXPECT_FLOAT_EQ(p.vertices[static_cast<std::size_t>(2 * j + 1)].x, 512.0f + shift);
        }
    }
    // The single render has used up both counts of 1, because a render is what decrements them.
    EXPECT_EQ(overlay.static_steps, 0);
    EXPECT_EQ(overlay.flash_steps, 0);
    // With the counts spent, a render draws nothing.
    apply_static_commands(overlay, {{.kind = STATIC_RENDER}}, rng);
    ASSERT_EQ(overlay.overlay_items.size(), 1u);  // the ghost's fade
}

TEST(DefeatStaticCommands, WhiteChannelTintAndRectangle) {
    LcgStream rng{1};
    DefeatStatic overlay = new_defeat_static(rng);
    apply_static_commands(overlay, {{.kind = STATIC_WHITE_CHANNEL}, {.kind = STATIC_TINT}}, rng);
    const data::ScreenEffectChannel& c = overlay.tint_channels.channels[0];
    // The top byte is alpha, so the channel goes from white at 0x80 to white at 0 and fades
    // without changing colour.
    EXPECT_EQ(c.start_colour, 0x80FFFFFFu);
    EXPECT_EQ(c.target_colour, 0x00FFFFFFu);
    EXPECT_EQ(c.duration, 6);
    ASSERT_EQ(overlay.tint_items.size(), 1u);
    const draw::Prim& tint = overlay.tint_items[0];
    // Read as four 16-bit fields from the low end: x from 0 to 0x1FF (511), y from 0 to 0x1BF
    // (447). The bounds are inclusive, so this is the full 512 × 448 frame.
    EXPECT_EQ(tint.state.scissor, 0x1BF000001FF0000ull);
    ASSERT_EQ(tint.vertices.size(), 4u);
    const std::array<std::array<float, 2>, 4> corners{{{0, 0}, {0, 448}, {512, 0}, {512, 448}}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(tint.vertices[k].x, corners[k][0]);
        EXPECT_EQ(tint.vertices[k].y, corners[k][1]);
    }
    // The flash fades over seven tints, then its channel is free.
    std::uint8_t last_alpha = 0xFF;
    // With the tint already made above, these six make seven, one more than the duration of 6
    // since the starting colour is drawn too. Alpha has to fall at each step.
    for (int step = 0; step < 6; ++step) {
        apply_static_commands(overlay, {{.kind = STATIC_TINT}}, rng);
        ASSERT_EQ(overlay.tint_items.size(), 1u) << step;
        EXPECT_LT(overlay.tint_items[0].vertices[0].rgba[3], last_alpha);
        last_alpha = overlay.tint_items[0].vertices[0].rgba[3];
    }
    // The last visible tint also clears the flags, so the channel is free before the next command
    // and the following tint yields no item.
    EXPECT_EQ(overlay.tint_channels.channels[0].flags, 0u);
    apply_static_commands(overlay, {{.kind = STATIC_TINT}}, rng);
    EXPECT_TRUE(overlay.tint_items.empty());

    // Every channel busy: kind 6 does nothing.
    for (data::ScreenEffectChannel& ch : overlay.tint_channels.channels) ch.flags = data::TINT_ACTIVE;
    const data::ScreenEffect busy = overlay.tint_channels;
    apply_static_commands(overlay, {{.kind = STATIC_WHITE_CHANNEL}}, rng);
    EXPECT_EQ(overlay.tint_channels, busy);

    // The eight words land in the rectangle's fields in declaration order as raw bits, so small
    // integers are enough to show a swapped pair.
    apply_static_commands(overlay, {{.kind = STATIC_RECT, .words = {1, 2, 3, 4, 5, 6, 7, 8}}, {.kind = STATIC_END}}, rng);
    EXPECT_EQ(overlay.rect, (StaticRect{{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}));
    EXPECT_EQ(overlay.end, 1);
}

TEST(DefeatOverlay, LeadInThenScriptForSixtySteps) {
    LcgStream rng{0x600D};
    DefeatOverlay overlay{.overlay = new_defeat_static(rng)};
    std::vector<SoundRequest> sounds;
    const std::uint64_t start = rng.state;
    // The lead-in takes 90 steps, draws nothing from the stream and asks for one sound, so the
    // script's first draw does not depend on how the lead-in went.
    for (int step = 1; step <= 90; ++step) ASSERT_FALSE(step_defeat_overlay(overlay, rng, sounds));
    EXPECT_EQ(rng.state, start);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0], SoundRequest{.kind = 15});
    bool finished = false;
    int steps = 90;
    while (!finished) {
        finished = step_defeat_overlay(overlay, rng, sounds);
        ++steps;
        const float cx = defeat_float(overlay.overlay.rect.centre_x);
        const float cy = defeat_float(overlay.overlay.rect.centre_y);
        // The centre moves by at most two whole units around (256, 192).
        EXPECT_TRUE(cx >= 254 && cx <= 258 && cx == std::floor(cx)) << cx;
        EXPECT_TRUE(cy >= 190 && cy <= 194 && cy == std::floor(cy)) << cy;
    }
    // 90 lead-in steps plus 60 script steps; the call that returns true is itself counted as the
    // last one.
    EXPECT_EQ(steps, 150);
    // Sixty steps of mode 1 and 2 never reach the collapse.
    EXPECT_EQ(overlay.script.script_mode, 2u);
    EXPECT_EQ(overlay.script.mode_steps, 9);
    EXPECT_EQ(overlay.script.collapse_phase, 0u);
    for (std::size_t i = 1; i < sounds.size(); ++i) EXPECT_EQ(sounds[i], (SoundRequest{.kind = 2, .a = 94}));
}

TEST(DefeatOverlay, ScriptModeThreeTracedByHand) {
    // Mode 3: rand(120) + 30, both countdowns drawn, 24 band draws, then the two centre draws.
    LcgStream rng{0xFEED};
    // Setting steps to 90 skips the lead-in, so the next call runs the script in mode 3 at once.
    DefeatOverlay overlay{.overlay = new_defeat_static(rng), .script = DefeatScript{.script_mode = 3}, .steps = 90};
    const std::uint64_t start = rng.state;
    LcgStream ref{start};
    // Drawn first, before the bands, and lies between 30 and 149.
    const std::int32_t burst = static_cast<std::int32_t>(data::lcg_next(ref) % 120) + 30;
    std::vector<SoundRequest> sounds;
    EXPECT_FALSE(step_defeat_overlay(overlay, rng, sounds));
    EXPECT_EQ(rng, defeat_advanced(start, 1 + 2 + 24 + 2));
    EXPECT_TRUE(sounds.empty());  // the collapse has begun, so no 94
    const DefeatScript& s = overlay.script;
    // The step that starts the burst also spends one of its steps, so one less than the drawn
    // value remains. The flash and ghost counts below are one lower for the same reason: the
    // render has already run.
    EXPECT_EQ(s.burst_steps, burst - 1);
    EXPECT_EQ(s.script_mode, 0u);
    EXPECT_EQ(s.collapse_phase, 1u);
    // One halving from 384 to 192, kept centred: (384 − 192) / 2 = 96 for the top.
    EXPECT_EQ(s.height, 192);
    EXPECT_EQ(s.top, 96);
    EXPECT_EQ(s.vertical_scale, data::NATIVE_HALF);
    EXPECT_EQ(s.flash_pending, 1u);  // 0.5 is not below 0.5
    const DefeatStatic& o = overlay.overlay;
    EXPECT_EQ(o.end, 1);
    EXPECT_EQ(o.flash_steps, burst - 1);
    EXPECT_EQ(o.ghost_hold, burst - 1);
    EXPECT_EQ(o.overlay_items.size(), 10u);
    EXPECT_EQ(o.rect.y, data::NativeFloat{0x42C00000u});       // 96
    EXPECT_EQ(o.rect.height, data::NativeFloat{0x43400000u});  // 192
    EXPECT_EQ(o.rect.scale_y, data::NATIVE_HALF);
}

// Steps a replay frame by frame from its start, recording the script's size after each frame.
struct DefeatReplayRun {
    std::vector<std::int32_t> heights;
    std::vector<std::int32_t> widths;
    std::vector<SoundRequest> sounds;
};

// Looks at the last entry alone, so a run of equal sizes leaves one value: 384, 384, 192 becomes
// 384, 192. This reduces 301 frames to the steps of the collapse.
void defeat_push_changed(std::vector<std::int32_t>& list, std::int32_t v) {
    if (list.empty() || list.back() != v) list.push_back(v);
}

TEST(DefeatReplay, RunsTheWholeCollapseOnceAnIndex) {
    LcgStream rng{0xD00D};
    const DefeatStamp stamp{1000, 7, 8};
    DefeatReplay stepped = new_defeat_replay(stamp, rng);
    const LcgStream after_build = rng;
    // Building a replay takes one draw from the field stream beyond the 216 for the band noise.
    EXPECT_EQ(after_build, defeat_advanced(0xD00D, 1 + 8 * 27));
    // The overlay, script and stream are copied together with the field stream, so the single jump
    // further down starts from exactly the state the stepped run had.
    DefeatReplay jumped = stepped;
    LcgStream jumped_rng = rng;

    DefeatReplayRun run;
    // Frame 999 lies before the start frame 1000 of the stamp, so nothing runs and the run counter
    // stays at 0.
    EXPECT_FALSE(advance_defeat_replay(stepped, 999, rng, run.sounds));
    EXPECT_EQ(stepped.run, 0);
    for (std::uint64_t f = 1000; f <= 1300; ++f) {
        const bool zero = advance_defeat_replay(stepped, f, rng, run.sounds);
        // The result is true for the call that processes index 0, not for the end of the replay.
        EXPECT_EQ(zero, f == 1000) << f;
        defeat_push_changed(run.heights, stepped.script.height);
        defeat_push_changed(run.widths, stepped.script.width);
        // The same frame again processes nothing.
        const DefeatReplay copy = stepped;
        const LcgStream rng_copy = rng;
        const std::size_t sounds = run.sounds.size();
        EXPECT_FALSE(advance_defeat_replay(stepped, f, rng, run.sounds));
        EXPECT_EQ(stepped.script, copy.script);
        EXPECT_EQ(stepped.stream, copy.stream);
        EXPECT_EQ(rng, rng_copy);
        EXPECT_EQ(run.sounds.size(), sounds);
    }
    // Frames up to 1300 would reach index 300, but processing stops at 262; the later frames
    // change nothing.
    EXPECT_EQ(stepped.last_index, 262u);
    // Each height loses half of itself rounded down, so 3 − 1 gives 2. Each width loses a quarter
    // rounded down, but at least 1: 162 − 40 = 122, and 3 − 1 = 2. Without that minimum the width
    // would stop at 3.
    EXPECT_EQ(run.heights, (std::vector<std::int32_t>{384, 192, 96, 48, 24, 12, 6, 3, 2, 1}));
    EXPECT_EQ(run.widths, (std::vector<std::int32_t>{512, 384, 288, 216, 162, 122, 92, 69, 52, 39, 30, 23, 18, 14, 11,
                                                      9, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(stepped.script.script_mode, 4u);
    EXPECT_EQ(stepped.script.collapse_enabled, 0);
    EXPECT_EQ(stepped.script.left, 255);
    EXPECT_EQ(stepped.overlay.end, 1);
    ASSERT_FALSE(run.sounds.empty());
    EXPECT_EQ(run.sounds[0], SoundRequest{.kind = 4});
    EXPECT_EQ(std::count(run.sounds.begin(), run.sounds.end(), SoundRequest{.kind = 4}), 1);
    EXPECT_EQ(std::count(run.sounds.begin(), run.sounds.end(), (SoundRequest{.kind = 2, .a = 90})), 1);

    // One jump past the cap processes the same indices in order.
    std::vector<SoundRequest> jumped_sounds;
    // Frame 5000 is index 4000, held to 262. Index 0 is among those processed, hence true, and the
    // sounds of the whole run arrive in this one call.
    EXPECT_TRUE(advance_defeat_replay(jumped, 5000, jumped_rng, jumped_sounds));
    EXPECT_EQ(jumped.last_index, 262u);
    EXPECT_EQ(jumped.script, stepped.script);
    EXPECT_EQ(jumped.stream, stepped.stream);
    EXPECT_EQ(jumped.overlay, stepped.overlay);
    EXPECT_EQ(jumped_rng, rng);
    EXPECT_EQ(jumped_sounds, run.sounds);
}

TEST(DefeatReplay, ScriptDrawsFromTheTwisterAndBandsFromTheField) {
    LcgStream rng{0xBEEF};
    DefeatReplay replay = new_defeat_replay({0, 0, 0}, rng);
    replay.script.script_mode = 3;
    replay.run = 1;
    // With the last index at 74, frame 75 processes one index, so the draws counted below belong
    // to a single step.
    replay.last_index = 74;
    const data::Mt19937 twister = replay.stream;
    const std::uint64_t field = rng.state;
    std::vector<SoundRequest> sounds;
    EXPECT_FALSE(advance_defeat_replay(replay, 75, rng, sounds));
    // The field stream pays for the 24 band draws alone; the script's own values come from the
    // twister, so the two counts can be checked apart.
    EXPECT_EQ(rng, defeat_advanced(field, 24));
    data::Mt19937 ref = twister;
    const auto t = static_cast<std::int32_t>(data::mt19937_next_u32(ref));
    // Two more outputs for the countdowns make three. The overlay's step in mode 3 takes two
    // further draws for its centre, which the replay does not.
    for (int i = 0; i < 2; ++i) (void)data::mt19937_next_u32(ref);
    EXPECT_EQ(replay.stream, ref);
    // The output is taken as signed, so its remainder can be negative and abs brings it back to 0
    // to 119. For t = −7 the burst is 37, and 36 remain after this step.
    EXPECT_EQ(replay.script.burst_steps, std::abs(t % 120) + 30 - 1);
    EXPECT_EQ(sounds, (std::vector<SoundRequest>{{.kind = 4}}));
}

}  // namespace
}  // namespace ostwend::client
