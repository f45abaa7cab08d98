// End to end: a textured square under the defeat static, in a burst and mid-collapse, rendered headless.

#include "client/effects/overlays/defeat_overlay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/draw_list.hpp"
#include "support/headless_frame.hpp"

namespace ostwend::client {
namespace {

constexpr std::uint32_t DEFEAT_FRAME_SHEET = 7;

draw::DrawTexture defeat_checker_sheet() {
    draw::DrawTexture t{.id = DEFEAT_FRAME_SHEET, .width = 32, .height = 32};
    for (std::uint16_t y = 0; y < 32; ++y)
        for (std::uint16_t x = 0; x < 32; ++x) {
            const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
            t.pixels.insert(t.pixels.end(), {static_cast<std::uint8_t>(dark ? 40 : 230), 120,
                                             static_cast<std::uint8_t>(dark ? 200 : 30), 128});
        }
    return t;
}

// The scene the overlay tears: a checkered square in the middle of the frame.
draw::DrawList defeat_square_scene(const DefeatStatic* overlay) {
    draw::DrawList list;
    list.clear_colour = {20, 24, 36};
    list.textures.push_back(defeat_checker_sheet());
    draw::Prim square;
    square.state.texture = draw::GeneratedTexture{DEFEAT_FRAME_SHEET};
    square.vertices.push_back({.x = 128, .y = 96, .u = 0, .v = 0, .rgba = {128, 128, 128, 128}});
    square.vertices.push_back({.x = 384, .y = 352, .u = 32, .v = 32, .rgba = {128, 128, 128, 128}});
    list.cmds.emplace_back(std::move(square));
    if (overlay != nullptr) {
        for (const draw::Prim& p : overlay->tint_items) list.cmds.emplace_back(p);
        for (const draw::Prim& p : overlay->overlay_items) list.cmds.emplace_back(p);
    }
    return list;
}

class DefeatFrame : public support::HeadlessFrameTest {
protected:
    // Renders the overlay over the scene twice (equal frames), checks it differs from the bare scene and
    // writes a checked PNG.
    void expect_torn_frame(const DefeatStatic& overlay, const std::string& name) {
        // The ghost samples the previous picture, so each overlay frame follows a bare one, as the frame
        // driver does for such lists.
        const std::vector<std::uint8_t> bare = render(defeat_square_scene(nullptr));
        const std::vector<std::uint8_t> first = render(defeat_square_scene(&overlay));
        (void)render(defeat_square_scene(nullptr));
        const std::vector<std::uint8_t> second = render(defeat_square_scene(&overlay));
        ASSERT_EQ(first.size(), 512u * 448 * 4);
        EXPECT_EQ(first, second);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < first.size(); i += 4) changed += first[i] != bare[i] || first[i + 2] != bare[i + 2];
        EXPECT_GT(changed, 1000u) << "the overlay changes the picture";
        if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
        support::expect_checked_png(support::scratch_dir("client-defeat-" + name) / "frame.png", first);
    }
};

TEST_F(DefeatFrame, BurstTearsTheSquareIntoShiftedBands) {
    data::LcgStream rng{0x5EED};
    DefeatStatic overlay = new_defeat_static(rng);
    apply_static_commands(overlay,
                          {{.kind = STATIC_GHOST, .words = {4}}, {.kind = STATIC_NOISE, .words = {1}},
                           {.kind = STATIC_RENDER}},
                          rng);
    ASSERT_EQ(overlay.overlay_items.size(), 9u);
    expect_torn_frame(overlay, "burst");
}

TEST_F(DefeatFrame, MidCollapseSquashesThePicture) {
    data::LcgStream rng{0xC0113};
    DefeatReplay replay = new_defeat_replay({0, 0, 0}, rng);
    std::vector<SoundRequest> sounds;
    // Step until the vertical collapse is under way with its white flash.
    std::uint64_t frame = 0;
    while (frame < 262 && !(replay.script.collapse_phase == 1 && replay.script.height <= 48)) {
        (void)advance_defeat_replay(replay, frame, rng, sounds);
        ++frame;
    }
    ASSERT_EQ(replay.script.collapse_phase, 1u);
    EXPECT_FALSE(replay.overlay.tint_items.empty());
    expect_torn_frame(replay.overlay, "collapse");
}

}  // namespace
}  // namespace ostwend::client
