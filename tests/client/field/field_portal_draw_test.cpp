/*
 * Checks how walking onto portal circles becomes the eight-byte notice of the next report, and how
 * a notice turns back into a place on the map. The fixture holds one circle in state 3 and one in
 * state 1; each pass moves the character, runs the portal drawing and takes the notice out of the
 * scene. Scene and portal state carry over between passes, so the expected notices depend on the
 * order of the calls. The second test needs no scene and hands notices straight to the conversion.
 */
#include "client/field/field_portal_draw.hpp"

#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/portal_states.hpp"
#include "desktop/layers.hpp"

#include "support/archive_fixture.hpp"
#include "support/magic_circle_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

data::NativeVec4 at(float x, float y) { return {f(x), f(y), f(0.0f), f(1.0f)}; }

PortalRecord portal_drawn_on_surface(std::uint8_t cell, float x, std::uint16_t state) {
    PortalRecord r;
    // Bytes 1 to 3 come back below as cell area, cell x and cell y: cell 3 gives area 9, x 3, y 7.
    r.key = {0, 9, cell, 7, 0, 0, 0, 0};
    r.position = {x, 2000.0f, 0.0f, 1.0f};
    r.state = state;
    return r;
}

class FieldPortalPass : public testing::Test {
protected:
    FieldScene scene;
    desktop::Layers layers;
    world::LightRig rig;

    void SetUp() override {
        const auto archive = support::scanned_archive(
            "field-portal-pass", {{"xmagcir", support::magic_circle_scene({.closed_clip = true, .open_clip = true})}});
        ASSERT_TRUE(archive);
        auto state = new_portal_state(*archive, portal_scene_word(protocol::Surface{}),
                                      std::vector{portal_drawn_on_surface(1, 1000.0f, 3), portal_drawn_on_surface(2, 3000.0f, 1)});
        // A fatal failure in SetUp makes gtest skip the test body, so no pass runs without
        // portals.
        ASSERT_TRUE(state) << state.error();
        scene.portals = std::move(*state);
        scene.area_kind = AREA_SURFACE;
    }

    // One pass with the character at x; the notice it leaves, taken as the report takes it.
    std::array<std::uint8_t, 8> pass_at(float x) {
        scene.motion.position = at(x, 2000.0f);
        present_field_portals(scene, layers, FieldFrameView{}, {}, rig);
        // Leaves the empty notice behind, so a pass that reports nothing cannot return the circle
        // of an earlier pass.
        return std::exchange(scene.outgoing_notice, std::array<std::uint8_t, 8>{2});
    }
};

TEST_F(FieldPortalPass, TheCircleSteppedOntoIsTheNextReportsNotice) {
    const std::array<std::uint8_t, 8> none{2};
    const std::array<std::uint8_t, 8> first{0, 9, 1, 7, 0, 0, 0, 0};
    const std::array<std::uint8_t, 8> second{0, 9, 2, 7, 0, 0, 0, 0};
    EXPECT_EQ(pass_at(1050.0f), none);    // arrived on the open circle
    EXPECT_EQ(pass_at(1050.0f), none);
    EXPECT_EQ(pass_at(1500.0f), none);    // off it
    EXPECT_EQ(pass_at(1100.0f), first);   // back on: once
    EXPECT_EQ(pass_at(1100.0f), none);
    EXPECT_EQ(pass_at(3000.0f), none);    // the second circle is closed
    // Circle 2 goes from state 1 to 2 while the character stays at 3000, so the next notice comes
    // without a move.
    ASSERT_TRUE(update_portal_states(*scene.portals, false, true,
                                     std::vector{portal_drawn_on_surface(1, 1000.0f, 3), portal_drawn_on_surface(2, 3000.0f, 2)}));
    EXPECT_EQ(pass_at(3000.0f), second);  // it opened under the character
    ASSERT_TRUE(update_portal_states(*scene.portals, false, true,
                                     std::vector{portal_drawn_on_surface(1, 1000.0f, 5), portal_drawn_on_surface(2, 3000.0f, 2)}));
    EXPECT_EQ(pass_at(1500.0f), none);
    EXPECT_EQ(pass_at(1000.0f), none);    // a settled circle is neither drawn nor stepped onto
}

TEST(PortalNotice, TheReportsMapPointCarriesTheKey) {
    PortalRecord dungeon;
    // The last four bytes are the epoch, low byte first: 78 56 34 12 reads as 0x12345678. Byte 0
    // is 3, whose lowest bit marks a dungeon.
    dungeon.key = {0x03, 1, 4, 12, 0x78, 0x56, 0x34, 0x12};
    PortalRecord odd_surface;
    odd_surface.key = {0x02, 5, 39, 38, 9, 9, 9, 9};  // byte 0 is only its dungeon bit: never the empty notice
    const struct {
        const char* name;
        std::array<std::uint8_t, 8> notice;
        std::optional<protocol::ObjectPlace> point;
    } cases[] = {
        {"none", {2, 1, 2, 3, 4, 5, 6, 7}, std::nullopt},
        {"surface", portal_notice(portal_drawn_on_surface(3, 0.0f, 3)),
         protocol::SurfaceCell{.cell_area = 9, .cell_x = 3, .cell_y = 7}},
        {"dungeon", portal_notice(dungeon),
         protocol::DungeonRoomPlace{.epoch = 0x12345678u, .index = 1, .floor = 4, .room = 12}},
        {"surface key with byte 0 of 2", portal_notice(odd_surface),
         protocol::SurfaceCell{.cell_area = 5, .cell_x = 39, .cell_y = 38}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notice_map_point(c.notice), c.point);
    }
}

}  // namespace
}  // namespace ostwend::client
