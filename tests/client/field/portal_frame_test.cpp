// Portal pages applied to the field's portal state, their circles stepped and drawn, and the frame rendered through
// the real headless renderer.

#include "client/field/portal_states.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "protocol/admission/location.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/magic_circle_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// The number fills both cell bytes of the key, so different numbers give different keys and a
// later page reaches the same portal by repeating its number.
PortalRecord portal_at(std::uint8_t cell, float x, float y, std::uint16_t state) {
    PortalRecord r;
    r.key = {0, 1, cell, cell, 0, 0, 0, 0};
    r.position = {x, y, 0.0f, 1.0f};
    r.state = state;
    return r;
}

// The archive is declared before the services because members are initialised in that order and
// the services are built from it. Services and frame state last for the whole test, while each
// call of play_and_render makes its own portal state.
class PortalFrame : public gs::fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "portal-frame", {{"xmagcir", support::magic_circle_scene({.closed_clip = true, .open_clip = true})}});
    gs::AssetServices services{gs::GsAssets{archive}};
    gs::GsFrameState frame_state;

    // Two pages: the portals appear closed and opening, then one opens and one settles; the circles step between.
    std::vector<std::uint8_t> play_and_render() {
        const std::uint32_t surface = portal_scene_word(protocol::Surface{});
        auto state = new_portal_state(*archive, surface, std::vector{portal_at(1, 960.0f, 1980.0f, 1),
                                                                      portal_at(2, 1060.0f, 2040.0f, 0)});
        EXPECT_TRUE(state) << state.error();
        // ASSERT cannot be used in a function that returns a value, so a failed load gives back an
        // empty frame and the caller's ASSERT_FALSE stops the test.
        if (!state) return {};
        const data::NativeVec4 eye{f(1000.0f), f(1400.0f), f(600.0f), f(1.0f)};
        const data::NativeVec4 target{f(1000.0f), f(2000.0f), f(0.0f), f(1.0f)};
        const world::CameraRecord camera{.setups = {world::CameraSetup{.eye = eye, .target = target}, {}, {}}};
        world::CirclePortalParticleRules rules;
        const auto step = [&](int steps) {
            // Every circle takes one step before any circle takes its next.
            for (int i = 0; i < steps; ++i)
                for (PortalItem& item : state->items)
                    world::update_magic_circle(item.circle, state->assets, rules, item.circle.position, eye, false,
                                               true);
        };
        step(6);
        // Keys and positions repeat the first page and only the states move, 1 to 3 and 0 to 5, so
        // the update reaches the two portals already held.
        const std::vector second_page{portal_at(1, 960.0f, 1980.0f, 3), portal_at(2, 1060.0f, 2040.0f, 5)};
        EXPECT_TRUE(update_portal_states(*state, false, true, second_page));
        EXPECT_EQ(state->sounds.size(), 4u);  // 215 for the first; 216, 217 and 215 for the second
        step(6);

        desktop::Layers layers;
        const world::Matrix4 view = gs::fixture::top_down_view(1000.0f, 2000.0f, 400.0f);
        std::size_t drawn = 0;
        for (const PortalItem& item : state->items)
            drawn += world::present_magic_circle(item.circle, state->assets, layers, view, camera,
                                                 item.circle.position, item.circle.angles, world::LightRig{})
                         ? 1
                         : 0;
        EXPECT_EQ(drawn, 2u);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }
};

TEST_F(PortalFrame, PortalPagesDrawTheSameCirclesTwice) {
    const auto frame = play_and_render();
    ASSERT_FALSE(frame.empty());
    // The second run uses the same renderer, services and frame state, so equal pixels show that
    // the first run left nothing behind that changes the picture.
    EXPECT_EQ(play_and_render(), frame);
    // Each circle is drawn round its own portal: (960, 1980) and (1060, 2040) on screen.
    const auto lit_near = [&](int cx, int cy) {
        // Counts the pixels with any colour channel set in a square of 81 by 81, 6561 in all. Both
        // centres lie further than 40 from zero, so the casts to unsigned do not wrap.
        std::size_t n = 0;
        for (int y = cy - 40; y <= cy + 40; ++y)
            for (int x = cx - 40; x <= cx + 40; ++x) {
                const gs::fixture::Rgba c = pixel(frame, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                n += (c.r | c.g | c.b) != 0 ? 1 : 0;
            }
        return n;
    };
    // The centres fit 1.28 pixels per world unit about (256, 224): the portal at x 960 is 40 units
    // left, 256 - 51.2 = 204.8, and y 1980 gives 224 - 25.6 = 198.4.
    EXPECT_GT(lit_near(205, 198), 400u);
    EXPECT_GT(lit_near(333, 275), 400u);
    expect_checked_png("portal-frame-png", frame);
}

}  // namespace
}  // namespace ostwend::client
