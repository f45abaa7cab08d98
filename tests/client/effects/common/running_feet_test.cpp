/*
 * Builds small avatars and checks when running_feet_positions reports a pair of feet and where it
 * puts them. The table varies the object names and the listed ids separately, because a foot
 * counts only if its exact name belongs to a listed object.
 */
#include "client/effects/common/running_feet.hpp"

#include "support/native_words.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/avatar.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// A body of three listed objects over one clip that animates none of them: each sits at the placement.
world::Avatar feet_avatar(std::vector<std::string> names, std::vector<std::uint32_t> listed) {
    auto scene = std::make_shared<data::SceneResource>();
    // The position in this list is the id that the listed argument refers to.
    for (std::string& n : names) scene->index.objects.push_back({.name = std::move(n)});
    scene->clips.push_back(data::AnimationClip{.frame_count = 1});
    world::Avatar avatar;
    avatar.object_ids = std::move(listed);
    // Each motion state is bound to clip 0, the only clip, so the state passed below resolves to
    // it.
    avatar.clip_bindings.assign(world::AVATAR_MOTION_STATES, 0);
    avatar.scene = scene;
    return avatar;
}

TEST(RunningFeet, FindsBothFeetByExactNameInTheObjectList) {
    const struct {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::uint32_t> listed;
        bool present;
    } cases[] = {
        {"both feet", {"OBJ_t0 body", "OBJ_t0 l foot", "OBJ_t0 r foot"}, {0, 1, 2}, true},
        {"no right foot", {"OBJ_t0 body", "OBJ_t0 l foot", "OBJ_t0 r foo"}, {0, 1, 2}, false},
        {"right foot named but not listed", {"OBJ_t0 body", "OBJ_t0 l foot", "OBJ_t0 r foot"}, {0, 1}, false},
        {"a longer name is another name", {"OBJ_t0 l foot2", "OBJ_t0 l foot", "OBJ_t0 r foot"}, {0, 2}, false},
    };
    // In the last case ids {0, 2} reach "l foot2" and "r foot" but skip id 1, the true left foot.
    // Matching by prefix would wrongly report both feet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FeetPositions feet = running_feet_positions(feet_avatar(c.names, c.listed), 0, {100, 200, 300}, {0, 0, 0});
        EXPECT_EQ(feet.present, c.present);
        if (!c.present) continue;
        EXPECT_EQ(feet.left, (data::NativeVec4{f(100), f(200), f(300), f(1)}));
        EXPECT_EQ(feet.right, feet.left);
    }
}

}  // namespace
}  // namespace ostwend::client
