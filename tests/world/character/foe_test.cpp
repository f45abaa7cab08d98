/*
 * Covers a foe from its table row to its pose. A row's file name becomes a member name, that
 * member is loaded from the cache, and its model, palette and names make up the foe. The posing
 * tests then hold two routes against each other: a map keyed by object id, and a flat list of
 * matrices in the body's object order.
 */
#include "world/character/foe.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "character_fixture.hpp"
#include "world/model/pose.hpp"

namespace ostwend::world {
namespace {

// The name ends at the first dot, so "a.b.c" gives "a". The bytes C3 89 are an upper-case accented
// letter in UTF-8 and must stay as they are, while the ASCII Z after them is lowered.
TEST(EnemyMemberName, StemLowerCasedAsciiOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"FOE01.WBX", "foe01"}, {"Foe01", "foe01"}, {"a.b.c", "a"}, {"X9\xC3\x89Z.wbx", "x9\xC3\x89z"}, {"", ""}};
    for (const auto& [file, member] : cases) EXPECT_EQ(enemy_member_name(file), member) << file;
}

TEST(BuildEnemyModel, RowsToFoes) {
    SceneResourceCache cache{fixture::chara_members().source()};
    const EnemyTableRow row{.model_file = "FOE01.WBX", .palette = "CLT_skin", .names = {"slime", "bad\xFF"},
                            .presentation_count = 1, .kept_word = 0x1122334455667788u};
    const auto foe = build_enemy_model(cache, row, 7);
    ASSERT_TRUE(foe.has_value()) << support::error_text(foe);
    ASSERT_EQ(foe->instance.palette_bindings.size(), 1u);
    // MAT_clut's texture id, paired below with the index that CLT_skin resolves to.
    EXPECT_EQ(foe->instance.palette_bindings[0].texture_id, 9u);
    EXPECT_EQ(foe->instance.palette_bindings[0].palette_index, 10u);
    // The byte FF can't occur in UTF-8 and is replaced by U+FFFD, encoded as EF BF BD.
    EXPECT_EQ(foe->names, (std::vector<std::string>{"slime", "bad\xEF\xBF\xBD"}));
    EXPECT_EQ(foe->row_index, 7u);
    EXPECT_EQ(foe->row_index_copy, 7u);
    EXPECT_EQ(foe->zero, 0u);
    EXPECT_FALSE(foe->slot.has_value());
    EXPECT_EQ(foe->kept_word, 0x1122334455667788u);

    // An empty palette name is no error: the foe is built without a binding.
    EnemyTableRow plain = row;
    plain.palette.clear();
    EXPECT_TRUE(build_enemy_model(cache, plain, 7).value().instance.palette_bindings.empty());

    struct Case {
        EnemyTableRow row;
        std::string error;
    };
    // Each copy differs from the good row in one field, so its error has a single cause.
    EnemyTableRow no_file = row, no_count = row, missing = row, wrong_palette = row, no_model = row;
    no_file.model_file.clear();
    no_count.presentation_count = 0;
    missing.model_file = "foe99.wbx";
    wrong_palette.palette = "CLT_none";
    no_model.model_file = "plain";
    const Case cases[] = {
        {no_file, "not found: Lathrim enemyTbl row 3 presentation"},
        {no_count, "not found: Lathrim enemyTbl row 3 presentation"},
        {missing, "not found: foe99"},
        {wrong_palette, "not found: CLT_none"},
        {no_model, "not found: CMP_trall"},
    };
    // Row index 3 shows up only in the errors for a row without a file or a count. The others name
    // what was not found, with the file already reduced to its member name.
    for (const Case& c : cases) EXPECT_EQ(support::error_text(build_enemy_model(cache, c.row, 3)), c.error);
}

TEST(PoseFoeBody, AnimatedObjectsMatchTheClipAndTheRestFollowParents) {
    SceneResourceCache cache{fixture::chara_members().source()};
    const SharedScene scene = cache.get("chara").value();
    const Body body = new_body(scene, "CMP_trall").value();
    const ClipCursor cursor = find_animation_index(*scene, "ANM_walk").value();
    const Matrix4 placement = body_placement({5, 6, 7}, {0, 0, 0});
    const ObjectTransformMap map = pose_foe_body(body, cursor, placement);
    // Evaluates the same cursor and placement separately; the map must hold exactly these matrices
    // for the animated objects.
    for (const PosedObject& p : evaluate_clip_pose(cursor, *scene, placement)) {
        ASSERT_TRUE(map.contains(p.object_id));
        EXPECT_EQ(map.at(p.object_id), p.world);
    }
    // Object 5 is not animated and hangs from object 3 with no pose of its own.
    ASSERT_TRUE(map.contains(5));
    EXPECT_EQ(map.at(5), map.at(3));
    // The clip count is the first index out of range, and posing with it must abort instead of
    // returning an empty map.
    const ClipCursor outside{.clip = scene->clips.size()};
    EXPECT_DEATH(pose_foe_body(body, outside, placement), "clip cursor outside");
}

// The map holds one matrix per id, while the list needs one per entry of the body, repeats
// included. The map therefore serves as the reference for every clip at several frames.
TEST(PoseFoeBody, ObjectMatricesAreTheMapsInTheBodysOrder) {
    SceneResourceCache cache{fixture::chara_members().source()};
    const SharedScene scene = cache.get("chara").value();
    Body body = new_body(scene, "CMP_trall").value();
    // Repeated, unposed and unknown ids, and the objects in another order.
    body.objects.push_back(body.objects.front());
    body.objects.push_back(999);
    // Objects 3, 4, 5 with 3 and 999 appended become 999, 3, 5, 4, 3, so the list can't pass by
    // following ascending ids.
    std::reverse(body.objects.begin(), body.objects.end());
    std::vector<Matrix4> out{IDENTITY_MATRIX};  // storage that must be replaced, not appended to
    for (std::uint64_t clip = 0; clip < scene->clips.size(); ++clip)
        for (const std::uint32_t frame : {0u, 128u, 256u, 700u}) {
            SCOPED_TRACE(::testing::Message() << "clip " << clip << " frame " << frame);
            const ClipCursor cursor{.clip = clip, .frame = frame, .sample_frame = frame};
            const Matrix4 placement = body_placement({5, -6, 7}, {0.5f, -1.25f, 2.0f});
            const ObjectTransformMap map = pose_foe_body(body, cursor, placement);
            // Takes the evaluated clip pose as an argument, whereas pose_foe_body gets only the
            // cursor.
            pose_foe_object_matrices(body, cursor, placement, evaluate_clip_pose(cursor, *scene, placement), out);
            ASSERT_EQ(out.size(), body.objects.size());
            for (std::size_t i = 0; i < out.size(); ++i) {
                const auto found = map.find(body.objects[i]);
                // An id without an entry in the map, such as 999, must come out as the bare
                // placement.
                EXPECT_EQ(out[i], found != map.end() ? found->second : placement) << "object " << body.objects[i];
            }
        }
}

}  // namespace
}  // namespace ostwend::world
