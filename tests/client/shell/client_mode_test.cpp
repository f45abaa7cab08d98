/*
 * Checks the answers a mode gives when it overrides just the two operations that have no default.
 * BareMode supplies those two, and the first test asks the inherited ones through a ClientMode
 * reference. The second test sets distances and compares the returned values with the limits.
 */
#include "client/shell/client_mode.hpp"

#include "draw/draw_list.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::client {
namespace {

/// A mode with only the two operations every mode must have.
class BareMode final : public ClientMode {
public:
    draw::DrawList step(const input::PadFrame&) override { return {}; }
    std::string status_label() override { return "bare"; }
};

TEST(ClientModeDefaults, AnswerAsAModeWithoutItsOwnOperations) {
    BareMode mode;
    ClientMode& m = mode;
    EXPECT_EQ(m.console_command("help"), "no console commands here");
    EXPECT_EQ(m.console_command("fps"), "no console commands here");
    EXPECT_EQ(m.start_synthetic_crowd(10), "the active mode has no synthetic crowd stress harness");
    EXPECT_EQ(m.start_route_crowd(10), "the active mode has no Lathrim route crowd harness");
    EXPECT_FALSE(m.take_quit_request());
    EXPECT_TRUE(m.take_sound_requests().empty());
    EXPECT_EQ(m.fields_per_step(), 1u);
    EXPECT_EQ(m.asset_source(), nullptr);
    EXPECT_FALSE(m.synthetic_crowd_size().has_value());
    EXPECT_FALSE(m.take_chat_snapshot().has_value());
    EXPECT_FALSE(m.export_notification_feed().has_value());
    EXPECT_FALSE(m.set_pointer_position(ScreenPoint{10, 10}));
    EXPECT_FALSE(m.run_hook("title"));
    EXPECT_FALSE(m.wants_long_run());
}

TEST(ClientModeDefaults, DistancesAreHeldToTheirRanges) {
    BareMode mode;
    // The columns draw and shadow hold the values the setters return. Draw distance is held to 250
    // to 24000 and shadow distance to 0 to 24000, so -5 gives 250 and 0. NAN must give the lower
    // bound, since a NaN result would compare unequal to everything.
    const struct {
        float given, draw, shadow;
    } cases[] = {
        {100.0f, 250.0f, 100.0f}, {30000.0f, 24000.0f, 24000.0f}, {-5.0f, 250.0f, 0.0f},
        {NAN, 250.0f, 0.0f},      {5000.0f, 5000.0f, 5000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(mode.set_draw_distance(c.given), c.draw);
        EXPECT_EQ(mode.set_shadow_distance(c.given), c.shadow);
    }
}

}  // namespace
}  // namespace ostwend::client
