/*
 * Checks that a scene resource is loaded through a counting source once and then served from the
 * cache, while a failed lookup leaves nothing behind and goes back to the source.
 */
#include "world/model/scene_cache.hpp"

#include "model_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

TEST(SceneResourceCache, LoadsOnceAndRetriesFailures) {
    fixture::CountingSceneSource members{.members = {{"body", support::body_scene()}}};
    SceneResourceCache cache(members.source());
    const auto first = cached_scene_resource(cache, "body");
    const auto second = cached_scene_resource(cache, "body");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(*members.loads, 1);

    const struct {
        const char* name;
        std::string text;
    } failures[] = {{"wpn", "not found: wpn"}, {"", "not found: "}};
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        // The counter runs on across rows, so each row measures from its own start; two failing
        // calls must add two loads.
        const int before = *members.loads;
        EXPECT_EQ(support::error_text(cached_scene_resource(cache, c.name)), c.text);
        EXPECT_EQ(support::error_text(cached_scene_resource(cache, c.name)), c.text);
        EXPECT_EQ(*members.loads, before + 2);  // a failure is not kept
    }
}

}  // namespace
}  // namespace ostwend::world
