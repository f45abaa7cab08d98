/*
 * Checks the path from a clip position to world matrices. A cursor is advanced through a clip in
 * steps of 1/256 frame, its sample position picks the tracks' local matrices, and these are
 * composed on their parents down to a root. The composition exists in a map form and a list form;
 * the seeded tests use the map form as the reference for the list form, over broken hierarchies
 * and unusual float words. The remaining tests cover the events a step crosses and the packing of
 * texture scroll offsets.
 */
#include "world/model/pose.hpp"

#include "world/model/host_matrix.hpp"
#include "world/model/posed_matrices.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/animation_curve.hpp"
#include "model_fixture.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

namespace ostwend::world {
namespace {

// A scene with a single clip and no tracks, enough for the cursor tests. Each event's first value
// is 10 plus its frame, so a reported 12 tells that frame 2 was crossed. The events stay at frames
// 0 to 3 whatever the frame count.
data::SceneResource pose_scene_of_clip(std::uint32_t frames, bool loops) {
    data::SceneResource scene;
    data::AnimationClip clip;
    clip.frame_count = frames;
    clip.ends_with_minus_two = loops;
    clip.events = {{.frame = 0, .first = 10}, {.frame = 1, .first = 11}, {.frame = 2, .first = 12},
                   {.frame = 3, .first = 13}};
    scene.clips.push_back(clip);
    return scene;
}

// Positions count 256 to a frame, so a clip of 4 frames ends at 3 * 256 = 768. sample_frame is the
// position to show now and frame is where the next step starts. They differ only at a loop's end:
// from 512 a step shows 768 while frame is already 0, so the last frame is seen before the
// restart. A looping clip does not report itself finished there.
TEST(ClipCursor, AdvancesLoopingAndStoppingClips) {
    const struct {
        const char* name;
        bool loops;
        std::uint32_t step;
        std::vector<std::tuple<bool, std::uint32_t, std::uint32_t>> advances;  // finished, frame, sample_frame
    } cases[] = {
        {"looping restarts after showing its last frame", true, 256,
         {{false, 256, 256}, {false, 512, 512}, {false, 0, 768}, {false, 256, 256}, {false, 512, 512}, {false, 0, 768}}},
        {"stopping reports every advance from its last frame", false, 256,
         {{false, 256, 256}, {false, 512, 512}, {true, 768, 768}, {true, 768, 768}}},
        {"half steps finish on reaching the last frame", false, 128,
         {{false, 128, 128}, {false, 256, 256}, {false, 384, 384}, {false, 512, 512}, {false, 640, 640},
          {true, 768, 768}, {true, 768, 768}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::SceneResource scene = pose_scene_of_clip(4, c.loops);
        // The cursor is kept across the whole list, so each expected entry depends on the ones
        // before it.
        ClipCursor cursor{.step = c.step};
        for (const auto& [finished, frame, sample] : c.advances) {
            EXPECT_EQ(advance_clip_cursor(cursor, scene), finished);
            EXPECT_EQ(cursor.frame, frame);
            EXPECT_EQ(cursor.sample_frame, sample);
        }
    }
    // With one frame the last position is 0, so the first advance already reports the end, even
    // though the clip is marked as looping.
    const data::SceneResource one_frame = pose_scene_of_clip(1, true);
    ClipCursor cursor;
    EXPECT_TRUE(advance_clip_cursor(cursor, one_frame));
}

TEST(ClipCursor, EventsOfTheCrossedFrames) {
    const data::SceneResource scene = pose_scene_of_clip(4, false);
    ClipCursor cursor;
    auto first = advance_clip_cursor_events(cursor, scene);
    EXPECT_EQ(first.events, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{11, 0}}));  // never frame 0
    // From 256 a step of 512 reaches 768, crossing frames 2 and 3. The event of the later frame is
    // reported first, and frame 1, where the step began, is not reported again.
    cursor = {.frame = 256, .sample_frame = 256, .step = 512};
    auto second = advance_clip_cursor_events(cursor, scene);
    EXPECT_EQ(second.events, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{13, 0}, {12, 0}}));
    EXPECT_TRUE(second.finished);
}

TEST(ClipPose, LoadedBodyClipComposesChildrenOnParents) {
    const data::SceneResource scene = fixture::load_model_scene(support::body_scene(), "body");
    auto cursor = find_animation_index(scene, "ANM_walk");
    ASSERT_TRUE(cursor.has_value());
    EXPECT_FALSE(find_animation_index(scene, "ANM_run").has_value());
    // Set by hand instead of advancing, since the pose functions read the sample position and not
    // the frame.
    cursor->sample_frame = 768;  // the last key: the torso at x 30
    // Only z is used for the root, so its share of each result can be told apart from the tracks'
    // movement along x.
    const Matrix4 root = host_translation(0, 0, 100);
    const std::vector<PosedObject> posed = evaluate_clip_pose(*cursor, scene, root);
    ASSERT_EQ(posed.size(), 2u);
    EXPECT_EQ(posed[0].track_object_id, 3u);
    EXPECT_EQ(posed[0].world, host_translation(30, 0, 100));
    EXPECT_EQ(posed[1].world, host_translation(40, 0, 100));  // the hand at 10 from the torso
    EXPECT_EQ(posed[1].scalar, 1.0f);

    // The left hand is not animated: it hangs on its parent; a pre-seeded torso is kept and used.
    const std::uint32_t extra[] = {5};
    // A seeded matrix is a finished world matrix: the root is not applied to it again. The hand
    // keeps its own offset of 10 and lands at 7 + 10 = 17, while object 5 has no local matrix and
    // takes its parent's unchanged.
    ObjectTransformMap seeded{{3, host_translation(7, 7, 7)}};
    const ObjectTransformMap map = pose_objects_into_map(*cursor, scene, root, extra, seeded);
    EXPECT_EQ(map.at(3), host_translation(7, 7, 7));
    EXPECT_EQ(map.at(4), host_translation(17, 7, 7));
    EXPECT_EQ(map.at(5), host_translation(7, 7, 7));
    const ObjectTransformMap plain = pose_objects_into_map(*cursor, scene, root, extra, {});
    EXPECT_EQ(plain.at(5), host_translation(30, 0, 100));

    // The listed objects over the posed ones, in list order; an id nothing poses hangs on the root.
    const std::uint32_t listed[] = {5, 4, 77, 3};
    // The vector starts with a stale entry to show that the call replaces the contents and does
    // not append to them.
    std::vector<Matrix4> matrices{host_translation(9, 9, 9)};
    pose_listed_objects(*cursor, scene, root, posed, listed, matrices);
    // The expected values come from the map form, seeded with the same posed objects; the list
    // form has to give the same matrices without the caller building a map.
    const ObjectTransformMap over_posed = pose_objects_into_map(*cursor, scene, root, listed, index_pose_object_slice(posed));
    EXPECT_EQ(matrices, (std::vector<Matrix4>{over_posed.at(5), over_posed.at(4), over_posed.at(77), over_posed.at(3)}));
    EXPECT_EQ(matrices[0], host_translation(30, 0, 100));
    EXPECT_EQ(matrices[2], root);

    // An empty relation must not detach the hand from the torso; otherwise its x would be 10
    // instead of 30 + 10.
    const ParentRelation none;
    const ObjectTransformMap unparented = compose_object_world_with_parents(*cursor, scene, root, extra, none, {});
    EXPECT_EQ(unparented.at(4), host_translation(40, 0, 100));  // the scene's own relation still answers
}

TEST(ClipPose, HierarchyFaultsHangObjectsOnTheRoot) {
    data::SceneResource scene = fixture::load_model_scene(support::body_scene(), "body");
    data::AnimationClip& clip = scene.clips[0];
    const Matrix4 root = host_translation(1, 2, 3);
    {
        SCOPED_TRACE("an object that names itself as parent");
        clip.object_sources.clear();  // derived from the relations
        // This entry stays in the scene for the next block, where the explicit sources take
        // precedence over it.
        scene.metadata.parents[4] = 4;
        const auto posed = evaluate_clip_pose({.sample_frame = 0}, scene, root);
        // The self link is dropped and the hand is composed once on the root, which puts it at x 1
        // + 10 = 11.
        EXPECT_EQ(posed[1].world, host_mat4_mul(host_translation(10, 0, 0), root));
    }
    {
        SCOPED_TRACE("a two-object cycle ends at the depth limit");
        // The sources are indices into the clip's tracks, not object ids: track 0 hangs on track 1
        // and track 1 on track 0.
        clip.object_sources = {1, 0};
        const auto posed = evaluate_clip_pose({.sample_frame = 0}, scene, root);
        // 64 levels of alternating 0 and 10 over the root: 32 steps of 10.
        EXPECT_EQ(posed[0].world[12], 321.0f);
        EXPECT_EQ(posed[1].world[12], 321.0f);
    }
}

TEST(ClipPose, ListedObjectsComposeAsTheMapsDo) {
    // Seeded hierarchies over a few ids: self parents, cycles, duplicate pairs and ids, pre-posed objects, and
    // chains past the depth limit, against the map recursion.
    data::SceneResource scene = fixture::load_model_scene(support::body_scene(), "body");
    auto cursor = find_animation_index(scene, "ANM_walk");
    ASSERT_TRUE(cursor.has_value());
    const Matrix4 root = host_translation(1, 2, 3);
    // Differs from both the root and the identity, so a matrix taken from the wrong default shows
    // up in the comparison.
    const Matrix4 fallback = host_translation(-5, 0, 0);
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
        // Seeds 9, 19, 29 and so on build one long chain instead of a random graph, which random
        // parents over 12 ids could not give.
        const bool long_chain = seed % 10 == 9;
        const std::uint32_t span = long_chain ? 90 : 12;
        scene.metadata.parents.clear();
        scene.metadata.external_firsts.clear();
        if (long_chain) {
            // Every id from 1 to 89 hangs on the next one, so the chain from 1 has 89 links, more
            // than the 64 levels at which composition stops.
            for (std::uint32_t id = 1; id < span; ++id) scene.metadata.parents[id] = id + 1;
        } else {
            // About three of four ids get a parent, drawn from all ids including their own, so
            // self links and cycles arise without being built on purpose.
            for (std::uint32_t id = 0; id < span; ++id)
                if (below(4) != 0) scene.metadata.parents[id] = below(span);
            for (std::uint32_t k = below(3); k-- > 0;) scene.metadata.external_firsts[below(span)] = below(span);
        }
        cursor->sample_frame = below(4) * 256;
        std::vector<PosedObject> posed = evaluate_clip_pose(*cursor, scene, root);
        // Up to three more entries follow those of the clip. Their ids may repeat each other or
        // the clip's own, so both forms must agree on which duplicate counts.
        for (std::uint32_t k = below(4); k-- > 0;)
            posed.push_back({.world = host_translation(static_cast<float>(below(50)), 0, 0), .object_id = below(span)});
        std::vector<std::uint32_t> ids;
        for (std::uint32_t k = below(long_chain ? 3 : 9); k-- > 0;) ids.push_back(below(span));
        // Id 1 is the head of the chain; random ids alone might all lie too near its end to reach
        // the depth limit.
        if (long_chain) ids.push_back(1);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        for (std::uint32_t k = below(6); k-- > 0;) pairs.emplace_back(below(span), below(span));
        ParentRelation relation;
        // try_emplace keeps the first parent of a repeated child: pairs {2, 5} and {2, 7} leave 5.
        // The list form receives the raw pairs and must settle duplicates the same way.
        for (const auto& [child, parent] : pairs) relation.try_emplace(child, parent);

        std::vector<Matrix4> with_parents{root};
        compose_listed_objects_with_parents(*cursor, scene, root, posed, ids, pairs, fallback, with_parents);
        // posed_matrices reads the map out in the order of ids, duplicates included, and gives the
        // fallback for an id the map lacks, which makes the two forms comparable.
        EXPECT_EQ(with_parents, posed_matrices(ids,
                                               compose_object_world_with_parents(*cursor, scene, root, ids, relation,
                                                                                 index_pose_object_slice(posed)),
                                               fallback));
        std::vector<Matrix4> listed;
        pose_listed_objects(*cursor, scene, root, posed, ids, listed);
        EXPECT_EQ(listed, posed_matrices(ids, pose_objects_into_map(*cursor, scene, root, ids,
                                                                    index_pose_object_slice(posed)),
                                         IDENTITY_MATRIX));
    }
}

TEST(ClipPose, ListedObjectsSampleTheLocalsTheirChainsCompose) {
    // Seeded clips of several tracks a target and sparse poses in and out of force, with only some of their
    // targets posed beforehand, so that chains compose through the tracks' and poses' local matrices; edge words
    // in positions, rotations and scales. Every word is the map recursion's, which samples every entry.
    const std::uint32_t edges[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F7FFFFFu,
                                   0x00000001u, 0x807FFFFFu, 0x3F800000u, 0xBF800000u, 0x4B800001u};
    // Compares bits because float equality would not do here: a NaN is unequal to itself, and -0
    // equals 0. The size check comes first so that b is not read past its end.
    const auto same_bits = [](const std::vector<Matrix4>& a, const std::vector<Matrix4>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t k = 0; k < 16; ++k)
                if (std::bit_cast<std::uint32_t>(a[i][k]) != std::bit_cast<std::uint32_t>(b[i][k])) return false;
        return true;
    };
    const Matrix4 root = host_translation(1, 2, 3);
    const Matrix4 fallback = host_translation(-5, 0, 0);
    // Counts how often the interesting case occurs, so the test cannot pass by producing scenes
    // that never reach it.
    std::size_t sampled = 0;
    for (std::uint32_t seed = 0; seed < 600; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
        // One word in eight is an edge word. The rest are whole multiples of 1/64 from -15.625 to
        // 15.625, which a float holds exactly.
        const auto word = [&] {
            if (below(8) == 0) return data::NativeFloat{edges[below(std::size(edges))]};
            return data::native_word(static_cast<float>(static_cast<std::int32_t>(random() % 2001) - 1000) / 64.0f);
        };
        const auto vec3 = [&] { return data::NativeVec3{word(), word(), word()}; };
        constexpr std::uint32_t SPAN = 10;
        data::SceneResource scene;
        data::AnimationClip clip;
        clip.frame_count = 1 + below(6);
        // Zero to five tracks over ten ids, so several may share a target and many ids have none.
        for (std::uint32_t k = below(6); k-- > 0;) {
            data::ObjectTrack track;
            track.position = {.kind = data::CurveKind::Constant, .constant = vec3()};
            if (below(3) == 0)  // keyed: the time, held to the last frame, picks the value
                track.position = {.kind = data::CurveKind::Keyed,
                                  .keyed = {{.length = 256, .start = vec3(), .delta = vec3()},
                                            {.length = 512, .start = vec3(), .delta = vec3()},
                                            {.length = 0x7FFFFFFF, .start = vec3(), .delta = {}}}};
            track.scale = {.kind = data::CurveKind::Constant, .constant = vec3()};
            // A third of the tracks keep the default rotation kind. The others get nine unrelated
            // words, which need not form a true rotation; only equal arithmetic is asked for.
            if (below(3) != 0) {
                track.rotation.kind = data::RotationKind::Constant;
                for (auto& row : track.rotation.constant)
                    for (auto& v : row) v = word();
            }
            // Object and target are drawn apart and usually differ. The listed ids are matched
            // against the target, as the count at the end of the loop does.
            track.object = below(SPAN);
            track.target = below(SPAN);
            clip.tracks.push_back(track);
        }
        // Sparse poses lie at frames 0 to 4 while the clip may have a single frame, so some lie
        // beyond its end.
        for (std::uint32_t k = below(5); k-- > 0;)
            clip.sparse_poses.push_back({.frame = below(5), .object = below(SPAN), .target = below(SPAN),
                                         .position = vec3(), .rotation_degrees = vec3(), .scale = vec3(),
                                         .scalar = data::NATIVE_ONE});
        scene.clips.push_back(clip);
        for (std::uint32_t id = 0; id < SPAN; ++id)
            if (below(3) != 0) scene.metadata.parents[id] = below(SPAN);
        // Positions run from 0 to 6 * 256 + 100 = 1636. The added 100 falls between frames, and a
        // clip of at most 6 frames ends at 1280, so positions past the end occur as well.
        const ClipCursor cursor{.clip = 0, .sample_frame = below(7) * 256 + below(2) * 100};
        // Unlike in the test above, the clip's own pose is not evaluated into this list. At most
        // two ids are posed, so the other chains have to sample local matrices themselves.
        std::vector<PosedObject> posed;
        for (std::uint32_t k = below(3); k-- > 0;)
            posed.push_back({.world = host_translation(static_cast<float>(below(50)), 0, 0), .object_id = below(SPAN)});
        std::vector<std::uint32_t> ids;
        for (std::uint32_t k = 1 + below(8); k-- > 0;) ids.push_back(below(SPAN));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        for (std::uint32_t k = below(4); k-- > 0;) pairs.emplace_back(below(SPAN), below(SPAN));
        ParentRelation relation;
        for (const auto& [child, parent] : pairs) relation.try_emplace(child, parent);

        std::vector<Matrix4> with_parents;
        compose_listed_objects_with_parents(cursor, scene, root, posed, ids, pairs, fallback, with_parents);
        EXPECT_TRUE(same_bits(with_parents,
                              posed_matrices(ids,
                                             compose_object_world_with_parents(cursor, scene, root, ids, relation,
                                                                               index_pose_object_slice(posed)),
                                             fallback)));
        std::vector<Matrix4> listed;
        pose_listed_objects(cursor, scene, root, posed, ids, listed);
        EXPECT_TRUE(same_bits(listed, posed_matrices(ids, pose_objects_into_map(cursor, scene, root, ids,
                                                                              index_pose_object_slice(posed)),
                                                     IDENTITY_MATRIX)));
        // Counts pairs of a listed id and a track that targets it while nothing has posed that id.
        // A repeated id or a second track on the same target counts again.
        for (const std::uint32_t id : ids)
            for (const data::ObjectTrack& track : clip.tracks)
                if (track.target == id && std::none_of(posed.begin(), posed.end(),
                                                       [&](const PosedObject& p) { return p.object_id == id; }))
                    ++sampled;
    }
    EXPECT_GT(sampled, 300u);  // many ids compose through a track's local matrix
}

TEST(ClipPose, UvOffsetsPackTheirMiddleBits) {
    data::SceneResource scene;
    data::AnimationClip clip;
    clip.frame_count = 1;
    // Dividing by 4096 only changes the exponent, so the small whole numbers used here come back
    // exactly when scaled up again.
    const auto constant = [](float units) {  // the track's values are in 1/4096 of a texel step
        return data::ScalarCurve{.kind = data::CurveKind::Constant, .constant = support::f(units / 4096.0f)};
    };
    clip.uv_scrolls = {{.u = constant(0x0123), .v = constant(0x0456), .object = 8},
                       {.u = constant(0x0030), .v = constant(0x0010), .object = 9}};
    scene.clips.push_back(clip);
    scene.uv_bases = {{9, {.u = 0x10, .v = 0x20}}};
    const UvOffsetMap map = evaluate_clip_uv_animations({}, scene);
    // Bits 4 to 11 of each value are kept, V in the high byte and U in the low one: 0x0456 gives
    // 0x45 and 0x0123 gives 0x12. Object 8 has no base, so nothing is subtracted.
    EXPECT_EQ(map.at(8), 0x4512);
    // U is 0x30 - 0x10 = 0x20, packed as 0x02. V is -0x10, whose middle bits are 0xFF.
    EXPECT_EQ(map.at(9), 0xFF02);  // V 0x10 − 0x20 wraps
    const UvOffsetMap uniform = uniform_uv_scroll_map(scene.uv_bases, 0x0345);
    // One V scroll for every object that has a base: 0x0345 - 0x20 = 0x0325 packs to 0x32. U stays
    // 0 and its base is not applied. Object 8 is missing because it has no base.
    EXPECT_EQ(uniform, (UvOffsetMap{{9, 0x3200}}));
}

// The test above writes its bases by hand; this one shows that the loader fills the same map,
// keyed by object id, from a container.
TEST(ClipPose, LoaderKeepsMaterialScrollBasesAndPairs) {
    const data::SceneResource scene = fixture::load_model_scene(support::body_scene(), "body");
    EXPECT_EQ(scene.uv_bases.at(8), (data::UvBase{.u = 0x0030, .v = 0x0010}));
    EXPECT_TRUE(scene.object_pairs.empty());
}

}  // namespace
}  // namespace ostwend::world
