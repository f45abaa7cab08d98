/*
 * Builds the town scene once and looks up dummies by object name, expecting a tagged position,
 * with angles for a rotated dummy, or nothing.
 */
#include "data/scene/named_record.hpp"

#include <gtest/gtest.h>

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/native_words.hpp"
#include "support/town_scene.hpp"

namespace ostwend::data {
namespace {

using support::f;

TEST(NamedRecord, PositionAndRotationUnderTheObjectName) {
    LoadProfile off("named-record-test", "town07", false);
    const auto scene = build_scene_resource("town07", support::town_scene().shared(), off);
    ASSERT_TRUE(scene.has_value()) << scene.error().text();
    // The lambda reads the index and the dummies of the same scene, because the name has to be
    // turned into an object before its dummy is found. It dereferences scene, so it must come
    // after the success check.
    const auto lookup = [&](std::optional<std::string_view> name) {
        return lookup_named_record(name, scene->index, scene->metadata.dummies);
    };
    EXPECT_EQ(lookup("DMY_wall"), (NamedRecord{.tag = NAMED_RECORD_POSITION, .angles_degrees = {},
                                               .position = {f(100), f(200), f(0)}}));
    EXPECT_EQ(lookup("DMY_mill"), (NamedRecord{.tag = NAMED_RECORD_ROTATED, .angles_degrees = {f(0), f(0), f(90)},
                                               .position = {f(1000), f(0), f(0)}}));
    // An object name alone is not enough: it needs a dummy record too. An empty or absent name is
    // an ordinary miss, not an error.
    const struct {
        const char* why;
        std::optional<std::string_view> name;
    } absent[] = {{"no record", "MDL_wall"}, {"unknown", "DMY_none"}, {"empty", ""}, {"no name", std::nullopt}};
    for (const auto& a : absent) {
        SCOPED_TRACE(a.why);
        EXPECT_FALSE(lookup(a.name).has_value());
    }
}

}  // namespace
}  // namespace ostwend::data
