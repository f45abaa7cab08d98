/*
 * Checks how a body resource name and a state number become an animation clip name, and which
 * error text comes back when either is refused.
 */
#include "data/scene/motion_clip_names.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

// The name is cut at the underscore and its final b is dropped, then the rest goes between ANM_
// and a suffix chosen by the state: pc01b_x gives pc01, and b_y leaves nothing, hence ANM_ski2.
// Several states share one suffix, as 11, 14, 22 and 23 do.
TEST(MotionClipName, BuildsClipNamesFromTheBodyAndState) {
    const struct {
        const char* body;
        std::uint32_t state;
        const char* clip;
    } cases[] = {
        {"pc01b_x", 5, "ANM_pc01run0"}, {"pc01b", 5, "ANM_pc01run0"},   {"pc01b", 0, "ANM_pc01nut0"},
        {"pc01b", 11, "ANM_pc01nut2"},  {"pc01b", 14, "ANM_pc01nut2"},  {"pc01b", 22, "ANM_pc01nut2"},
        {"pc01b", 23, "ANM_pc01nut2"},  {"pc01b", 9, "ANM_pc01dwn0"},   {"pc01b", 10, "ANM_pc01dwn0"},
        {"pc01b", 15, "ANM_pc01atc0"},  {"pc01b", 25, "ANM_pc01atc0"},  {"pc01b", 24, "ANM_pc01zev4b"},
        {"b_y", 19, "ANM_ski2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.body << " " << c.state);
        const auto clip = motion_clip_name(c.body, c.state);
        ASSERT_TRUE(clip.has_value()) << clip.error().text();
        EXPECT_EQ(*clip, c.clip);
    }
}

// The part before the underscore must end in b: pc01_b leaves pc01 and _pc01b leaves nothing, so
// both fail. State 25 is accepted above, while 26 is refused.
TEST(MotionClipName, RejectsOtherBodiesAndStates) {
    const struct {
        const char* body;
        std::uint32_t state;
        const char* text;
    } cases[] = {
        {"pc01_b", 0, "format: invalid Lathrim body resource pc01_b"},
        {"_pc01b", 0, "format: invalid Lathrim body resource _pc01b"},
        {"", 0, "format: invalid Lathrim body resource "},
        {"pc01b", 26, "format: invalid Lathrim player act 26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto clip = motion_clip_name(c.body, c.state);
        ASSERT_FALSE(clip.has_value());
        EXPECT_EQ(clip.error().text(), c.text);
    }
}

}  // namespace
}  // namespace ostwend::data
