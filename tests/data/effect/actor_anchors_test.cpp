/*
 * Checks how actor keys compare and hash, and what the anchor and mark tables keyed by them answer
 * for present and absent keys. A key is a tag plus a value, so a wide and a narrow key with the
 * same number are different actors, and both tables must keep them apart. Each test builds its own
 * table, so their order does not matter.
 */
#include "data/effect/actor_anchors.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(ActorKey, EqualityByTagThenValue) {
    struct Case {
        ActorKey a;
        ActorKey b;
        bool equal;
    };
    const Case cases[] = {
        {ActorKey::wide(7), ActorKey::wide(7), true},
        {ActorKey::wide(7), ActorKey::wide(8), false},
        {ActorKey::wide(7), ActorKey::narrow(7), false},  // same value, other tag
        {ActorKey::narrow(0xFFFFFFFFu), ActorKey::narrow(0xFFFFFFFFu), true},
        {ActorKey{ACTOR_KEY_NARROW, 0x500000007ull}, ActorKey::narrow(7), true},  // an id is 32 bits
        {ActorKey{ACTOR_KEY_WIDE, 0x500000007ull}, ActorKey::wide(7), false},
        {ActorKey{}, ActorKey{ACTOR_KEY_EMPTY, 99}, true},  // an empty key's payload is not compared
        {ActorKey{}, ActorKey::wide(0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.tag << ':' << c.a.value << " vs " << c.b.tag << ':' << c.b.value;
        if (c.equal) {
            // Equal keys must hash alike, or a hash table could miss an entry it holds. The row
            // with 0x500000007 shows the catch: its low 32 bits are 7, so for a narrow key the
            // hash has to drop the upper bits just as the comparison does.
            EXPECT_EQ(ActorKeyHash{}(c.a), ActorKeyHash{}(c.b));
        }
    }
}

TEST(ActorAnchors, LookupFindsOnlyTheSameKey) {
    ActorMap anchors;
    EXPECT_FALSE(find_actor_anchor(anchors, ActorKey::wide(1)).has_value());

    anchors[ActorKey::wide(1)] = ActorAnchor{{1.0f, 2.0f, 3.0f}, 40.0f};
    anchors[ActorKey::narrow(1)] = ActorAnchor{{-1.0f, 0.0f, 5.0f}, 20.0f};
    const auto wide = find_actor_anchor(anchors, ActorKey::wide(1));
    const auto narrow = find_actor_anchor(anchors, ActorKey::narrow(1));
    ASSERT_TRUE(wide && narrow);
    EXPECT_EQ(wide->height, 40.0f);
    EXPECT_EQ(narrow->position[0], -1.0f);
    EXPECT_FALSE(find_actor_anchor(anchors, ActorKey::wide(2)).has_value());
    EXPECT_FALSE(find_actor_anchor(anchors, ActorKey{}).has_value());
}

TEST(ActorAnchors, MarkChangedWhenAbsentOrDifferent) {
    ActorMarks marks;
    EXPECT_TRUE(anchor_mark_changed(marks, ActorKey::wide(3), 0));  // empty table: everything changed
    marks[ActorKey::wide(3)] = 5;
    EXPECT_FALSE(anchor_mark_changed(marks, ActorKey::wide(3), 5));
    EXPECT_TRUE(anchor_mark_changed(marks, ActorKey::wide(3), 6));
    // The mark 5 belongs to wide 3. Narrow 3 has no entry and so counts as changed, although
    // number and mark both match.
    EXPECT_TRUE(anchor_mark_changed(marks, ActorKey::narrow(3), 5));
}

}  // namespace
}  // namespace ostwend::data
