// A town step with a synthetic crowd round the player and the player's chat bubble, rendered through the real
// headless renderer: the crowd is seen beside the bubble, the frame is written as a PNG, checked with pngcheck,
// and drawn the same twice.

#include "client/town/lathrim_town.hpp"

#include "draw/draw_list.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "gs/png_writer.hpp"
#include "world/character/player_camera.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/crowd_town.hpp"
#include "support/font_bundle.hpp"
#include "support/headless_frame.hpp"
#include "support/manual_clock.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace ostwend::client {
namespace {

class TownCapture : public gs::fixture::GsDrawTest {
protected:
    std::vector<std::uint8_t> capture_steps(const std::string& dir) {
        auto members = support::avatar_members(support::crowd_avatar_list(8, 0));
        for (auto& m : support::window_skin_members()) members.push_back(std::move(m));
        const auto archive = support::scanned_archive(dir, members);
        support::ManualClock clock(10.0);

        auto town = std::make_unique<TownMode>();
        town->archive = archive;
        town->clock = &clock;
        town->town_id = TownId{2};
        town->motion.clock.state = 2;
        town->town.base.collision = support::crowd_floor_world(false);
        const data::NativeVec4 at{data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
        world::reset_player_camera(town->camera, at, {}, 3, world::CameraControls{});

        fieldui::FieldUi& ui = town->ui.field_ui;
        auto skins = fieldui::load_window_skins(*archive, support::synthetic_font_bundle(),
                                                support::synthetic_font_bundle());
        EXPECT_TRUE(skins.has_value());
        if (!skins) return {};
        ui.window_skins = std::move(*skins);
        fieldui::CharacterIdentity me{};
        me[15] = 1;
        town->identity = me;
        ui.local_identity = me;
        ui.bubble_slots[0] = {.text = std::string("Hello there"), .speaker = me, .age = 4};

        EXPECT_EQ(spawn_synthetic_crowd(*town, 8), std::nullopt);
        draw::DrawList list;
        for (int step = 0; step < 3; ++step) {
            clock.advance(1.0 / 29.97);
            list = town_mode_step(*town);
        }
        EXPECT_TRUE(ui.bubble_slots[0].text.has_value());  // the speaker stands in the town
        // The bubble is the list's only primitive run: its box, so that what lies outside it is the crowd's.
        bubble_box = {512.0f, 448.0f, 0.0f, 0.0f};
        for (const draw::Cmd& cmd : list.cmds)
            if (const auto* prim = std::get_if<draw::Prim>(&cmd))
                for (const draw::Vertex& v : prim->vertices) {
                    bubble_box[0] = std::min(bubble_box[0], v.x), bubble_box[1] = std::min(bubble_box[1], v.y);
                    bubble_box[2] = std::max(bubble_box[2], v.x), bubble_box[3] = std::max(bubble_box[3], v.y);
                }
        gs::AssetServices services{gs::GsAssets{archive}};
        gs::GsFrameState state;
        gs::render_gs_frame(*renderer, state, services, list);
        return capture();
    }

    std::array<float, 4> bubble_box{};  // x0, y0, x1, y1
};

TEST_F(TownCapture, ACrowdAndABubbleDrawTheSameTwice) {
    const auto frame = capture_steps("town-capture-1");
    ASSERT_EQ(frame.size(), std::size_t{512} * 448 * 4);
    // Not a cleared frame: some pixel differs from the corner's.
    const auto corner = pixel(frame, 0, 0);
    bool drawn = false;
    for (std::uint32_t y = 0; y < 448 && !drawn; y += 2)
        for (std::uint32_t x = 0; x < 512 && !drawn; x += 2) drawn = !(pixel(frame, x, y) == corner);
    EXPECT_TRUE(drawn);
    // The crowd stands round the player, on both sides of the picture and away from the bubble.
    bool left = false, right = false;
    for (std::uint32_t y = 0; y < 448; ++y)
        for (std::uint32_t x = 0; x < 512; ++x) {
            const bool in_bubble = x + 1 >= bubble_box[0] && x <= bubble_box[2] + 1 && y + 1 >= bubble_box[1] &&
                                   y <= bubble_box[3] + 1;
            if (in_bubble || pixel(frame, x, y) == corner) continue;
            (x < 256 ? left : right) = true;
        }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
    EXPECT_EQ(capture_steps("town-capture-2"), frame);

    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    support::expect_checked_png(support::scratch_dir("town-capture-png") / "town.png", frame);
}

}  // namespace
}  // namespace ostwend::client
