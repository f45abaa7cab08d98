#include "data/scene/animation_instances.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

AnimationClip clip_with(std::vector<ClipObject> objects, std::vector<std::uint32_t> track_objects = {}) {
    AnimationClip clip;
    clip.objects = std::move(objects);
    for (std::uint32_t o : track_objects) {
        ObjectTrack track;
        track.object = o;
        clip.tracks.push_back(track);
    }
    return clip;
}

TEST(InstanceSet, ParentsComeBeforeChildren) {
    SceneMetadata m;
    // 10 <- 11 <- 12 by object records; 13's 0x0A00 first word (11) overrides its object record's parent (12).
    m.parents = {{11, 10}, {12, 11}, {13, 12}, {14, 99}};
    m.external_firsts = {{13, 11}};
    m.object_kinds = {{10, WBX_KIND_OBJECT}, {21, WBX_KIND_0E00}, {22, WBX_KIND_0D00}, {13, WBX_KIND_OBJECT}};
    m.models = {{21, 500}};
    m.bindings = {{22, 1}, {12, 3}, {11, 1}};
    // Instance 12 is described by object 22 and 11 by 21 (bound targets).
    const AnimationClip clip = clip_with({{12, 22}, {13, 13}, {11, 21}, {10, 10}, {14, 14}}, {11, 13, 11});
    const auto set = build_instance_set(clip, m);
    ASSERT_TRUE(set.has_value()) << set.error().text();
    ASSERT_EQ(set->entries.size(), 5u);
    EXPECT_EQ(set->entries[0].parent, 2u);       // 12 -> 11
    EXPECT_EQ(set->entries[1].parent, 2u);       // 13 -> 11 through the 0x0A00 record
    EXPECT_EQ(set->entries[2].parent, 3u);       // 11 -> 10
    EXPECT_FALSE(set->entries[3].parent);        // 10 has no parent record
    EXPECT_FALSE(set->entries[4].parent);        // 14's parent is not in the clip
    EXPECT_EQ(set->entries[2].drawable, 500u);
    EXPECT_TRUE(set->entries[2].is_model);       // 0x0E00
    EXPECT_TRUE(set->entries[0].has_transform);
    EXPECT_FALSE(set->entries[0].is_model);      // 0x0D00
    EXPECT_FALSE(set->entries[4].has_transform);
    // Roots come in the order their first descendant is met.
    EXPECT_EQ(set->order, (std::vector<std::uint32_t>{3, 2, 0, 1, 4}));
    // The later track of an identity replaces the earlier one; entries are walked from the last.
    EXPECT_EQ(set->tracks, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 2}, {1, 1}}));
    EXPECT_EQ(set->identities.at(10), 3u);
    // 12 (object 22) inherits; its parent 11 (object 21) does not, so the chain stops there.
    EXPECT_TRUE(set->entries[0].inherits_opacity);
    EXPECT_EQ(set->opacity_chains, (std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>{{0, {0, 2}}}));
}

TEST(InstanceSet, RefusesRepeatsAndCycles) {
    SceneMetadata m;
    m.parents = {{1, 2}, {2, 3}, {3, 1}};
    const struct {
        const char* name;
        AnimationClip clip;
        std::string_view text;
    } cases[] = {
        {"repeated identity", clip_with({{1, 1}, {5, 5}, {1, 7}}), "format: Lathrim animation contains repeated instance identities"},
        {"cycle", clip_with({{5, 5}, {1, 1}, {2, 2}, {3, 3}}), "format: Lathrim animation contains cyclic coordinate parents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto set = build_instance_set(c.clip, m);
        ASSERT_FALSE(set.has_value());
        EXPECT_EQ(set.error().text(), c.text);
    }
    // The same objects without the closing link form a chain.
    m.parents.erase(3);
    EXPECT_TRUE(build_instance_set(clip_with({{1, 1}, {2, 2}, {3, 3}}), m).has_value());
}

}  // namespace
}  // namespace ostwend::data
