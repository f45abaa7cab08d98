/*
 * Runs check_portal one step at a time and checks both its answer and the held mark it leaves in
 * the PortalTouch. The mark links one call to the next: a visit is reported when the focus is
 * within reach of an open circle and the mark is unset, and the call then sets it. A focus out of
 * reach or a closed circle clears it.
 */
#include "world/field/portal_touch.hpp"

#include "world/field/field_helpers.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using support::f;

data::NativeVec4 at(float x, float y) { return {f(x), f(y), f(0.0f), f(1.0f)}; }

PortalCircle circle(bool open) {
    PortalCircle c;
    c.open = open;
    return c;
}

TEST(CheckPortal, CountsOnceAVisitOnAnOpenCircle) {
    const struct {
        const char* name;
        bool open;
        data::NativeVec4 focus;
        bool not_surface;
        bool held_before;
        bool active;
        bool held_after;
    } cases[] = {
        {"arriving on the circle is no visit", true, at(1100.0f, 2000.0f), true, true, false, true},
        {"stepping on after being seen off it", true, at(1100.0f, 2000.0f), true, false, true, true},
        {"at the reach exactly", true, at(1165.0f, 2000.0f), true, false, true, true},
        {"a hair beyond the reach", true, at(1165.01f, 2000.0f), true, false, false, false},
        {"the reach is on the ground only", true, at(1000.0f, 2100.0f), true, false, true, true},
        {"leaving lets go", true, at(1400.0f, 2000.0f), true, true, false, false},
        {"a closed circle takes nobody", false, at(1000.0f, 2000.0f), true, false, false, false},
        {"standing on it while closed lets go", false, at(1000.0f, 2000.0f), true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortalTouch touched{.held = c.held_before};
        data::NativeVec4 portal = at(1000.0f, 2000.0f);
        // The focus stays at height 0. The case 100 away in y is within the reach of 165 only
        // because this 250 is left out; with it the distance would be about 269.
        portal[2] = f(250.0f);  // raised over the ground, as its sounds are
        EXPECT_EQ(check_portal(circle(c.open), touched, portal, c.focus, c.not_surface), c.active);
        EXPECT_EQ(touched.held, c.held_after);
    }
}

TEST(CheckPortal, MeasuresAcrossTheFieldRingOnASurfaceOnly) {
    PortalTouch touched{.held = false};
    EXPECT_TRUE(check_portal(circle(true), touched, at(20.0f, 500.0f), at(47950.0f, 500.0f), false));
    // The visit above set the mark. Left set, it could make the next answer false whatever the
    // distance.
    touched.held = false;
    EXPECT_FALSE(check_portal(circle(true), touched, at(20.0f, 500.0f), at(47950.0f, 500.0f), true));
}

}  // namespace
}  // namespace ostwend::world
