/*
 * Checks how the two entrance points of a field are found: the positions of two named dummies are
 * added to the home of the first entrance clump. A dummy is looked up by name in the object index
 * and then by object id in the metadata, and a miss at either step gives the same error with the
 * dummy's name.
 */
#include "world/field/field_entrances.hpp"

#include "data/scene/scene_resource.hpp"
#include "world/field/field_clumps.hpp"

#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using support::f;

TEST(FieldEntrances, DummiesSitOnTheFirstEntranceClump) {
    data::SceneResource archive;
    archive.member_name = "xfield";
    // The position in this list is the object id. The higher-numbered name comes first, which
    // shows that the points are ordered by name and not by id.
    for (const char* name : {"ROOT", "DMY_inpoint1", "DMY_inpoint0", "DMY_inpoint0"}) archive.index.objects.push_back({name});
    archive.metadata.dummies[1].position = {f(-5.0f), f(6.0f), f(7.0f)};
    archive.metadata.dummies[2].position = {f(1.0f), f(2.0f), f(3.0f)};
    archive.metadata.dummies[3].position = {f(100.0f), f(100.0f), f(100.0f)};  // not the first of its name

    FieldClumpSet set;
    // Clumps 1 and 2 keep the default kind, which counts as an entrance. Clump 0 is set to Key so
    // that the search has something to skip.
    set.clumps.resize(3);
    set.clumps[0].kind = data::FieldObjectKind::Key;
    set.clumps[0].home = {f(9.0f), f(9.0f), f(9.0f), f(1.0f)};
    set.clumps[1].home = {f(1000.0f), f(47990.0f), f(-2.0f), f(1.0f)};
    set.clumps[2].home = {f(5.0f), f(5.0f), f(5.0f), f(1.0f)};  // a second entrance is not used
    const auto entrances = locate_field_entrances(set, archive);
    ASSERT_TRUE(entrances) << entrances.error().text();
    // Home plus offset for each axis: 1000 + 1, 47990 + 2 and -2 + 3.
    EXPECT_EQ(entrances->points[0], (data::NativeVec4{f(1001.0f), f(47992.0f), f(1.0f), f(1.0f)}));
    EXPECT_EQ(entrances->points[1], (data::NativeVec4{f(995.0f), f(47996.0f), f(5.0f), f(1.0f)}));

    // In the last case object 3 still has a dummy under the same name, and the lookup must fail
    // all the same: it settles on the first object of that name and does not try the next.
    const struct {
        const char* name;
        std::function<void(data::SceneResource&, FieldClumpSet&)> change;
        std::string expected;
    } failures[] = {
        {"no entrance", [](data::SceneResource&, FieldClumpSet& s) { s.clumps.erase(s.clumps.begin() + 1, s.clumps.end()); },
         "not found: Lathrim entrance"},
        {"second dummy missing", [](data::SceneResource& a, FieldClumpSet&) { a.metadata.dummies.erase(1); },
         "not found: xfield:DMY_inpoint1"},
        {"second name missing", [](data::SceneResource& a, FieldClumpSet&) { a.index.objects[1].name = "DMY_inpoint"; },
         "not found: xfield:DMY_inpoint1"},
        {"first dummy missing", [](data::SceneResource& a, FieldClumpSet&) { a.metadata.dummies.erase(2); },
         "not found: xfield:DMY_inpoint0"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        // Each change edits its arguments, so it works on copies to keep the following cases
        // intact.
        data::SceneResource a = archive;
        FieldClumpSet s = set;
        c.change(a, s);
        EXPECT_EQ(support::error_text(locate_field_entrances(s, a)), c.expected);
    }
}

}  // namespace
}  // namespace ostwend::world
