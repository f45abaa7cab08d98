/*
 * Checks how a decoded clip turns into object poses at a given time. Most clips are written with
 * AnimationBody, passed through the index, metadata and record decoders by clip_of, and then
 * sampled either as one optional pose per object or as local matrices keyed by target. The tests
 * pin the rules the samplers share: time is held to the last frame, a track beats sparse poses for
 * the same object, and a later sparse pose replaces an earlier one. The remaining tests cover UV
 * scroll, morph keys, frame events and the object pair map.
 */
#include "data/scene/animation_pose.hpp"

#include "data/scene/animation.hpp"
#include "data/scene/animation_curve.hpp"
#include "data/native/native_angle.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_index.hpp"

#include "support/animation_builder.hpp"
#include "support/wbx_builder.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace ostwend::data {
namespace {

using support::AnimationBody;
using support::f32_bits;

using support::f;

// Runs the full decode path, so a clip from here also carries the lookup indices the decoder
// fills, unlike one assembled by hand. The scene holds a single animation, hence at(0).
AnimationClip clip_of(const AnimationBody& body, std::uint32_t frames) {
    const auto index = parse_wbx_index(support::animation_scene(body, frames).shared()).value();
    const auto metadata = parse_scene_metadata(index).value();
    auto clip = decode_animation_record(index, metadata, metadata.animation_refs.at(0).record_start);
    EXPECT_TRUE(clip.has_value()) << clip.error().text();
    return std::move(*clip);
}

// Compares raw words, so that two zeros of different sign would count as different.
std::vector<std::uint32_t> bits(const NativeVec3& v) { return {v[0].bits, v[1].bits, v[2].bits}; }

TEST(ClipPoses, ClampTimeToTheLastFrame) {
    AnimationBody body;
    body.track(2, support::keyed_vec3({{0, {0, 0, 0}}, {20, {20, 0, 0}}}), support::no_channel(), support::no_channel(),
               support::no_channel())
        .end();
    AnimationClip clip = clip_of(body, 10);
    // Ten frames end at frame 9, and 9 * 256 = 2304.
    EXPECT_EQ(clamp_clip_time(clip, 20 * 256), 2304u);
    // The track's curve runs to frame 20 but the clip holds at frame 9.
    EXPECT_EQ(sample_clip_poses(clip, 20 * 256), sample_clip_poses(clip, 2304));
    // The position still moves by 1 per frame at this point, so one time step earlier must give
    // another pose. This shows the clamp stops at 2304 and not sooner.
    EXPECT_NE(sample_clip_poses(clip, 2304), sample_clip_poses(clip, 2303));
    // With no frames there is no last frame to hold, and frame_count - 1 would wrap; the clamp
    // gives 0.
    clip.frame_count = 0;
    EXPECT_EQ(clamp_clip_time(clip, 5000), 0u);
}

TEST(ClipPoses, FrameCountPastTheTimeRangeHoldsTheLastRotation) {
    // From 2^24 frames the clip's end does not fit 24.8: the clamp and the closing hold both stop at the
    // largest time, so every later time holds the last key's rotation.
    AnimationBody body;
    body.track(2, support::no_channel(), support::keyed_vec3({{0, {0, 0, 0}}, {1, {0, 0, 90}}}), support::no_channel(),
               support::no_channel())
        .end();
    for (const std::uint32_t frames : {1u << 24, (1u << 24) + 1, (1u << 24) + 2}) {
        SCOPED_TRACE(frames);
        const AnimationClip clip = clip_of(body, frames);
        ASSERT_EQ(clip.tracks.at(0).rotation.keyed.size(), 2u);  // the turn and the closing hold
        // The turn takes 256, and the hold takes what is left, so both lengths together reach
        // exactly 0xFFFFFFFF without wrapping.
        EXPECT_EQ(clip.tracks.at(0).rotation.keyed.back().length, 0xFFFFFFFFu - 256);
        // For 2^24 frames the last frame starts at (2^24 - 1) * 256 = 0xFFFFFF00, which still
        // fits. One frame more would need 2^32, so the clamp stops at 0xFFFFFFFF.
        EXPECT_EQ(clamp_clip_time(clip, 0xFFFFFFFFu), frames == 1u << 24 ? 0xFFFFFF00u : 0xFFFFFFFFu);
        EXPECT_EQ(sample_clip_poses(clip, 0xFFFFFF00u), sample_clip_poses(clip, 256));
        EXPECT_EQ(sample_clip_poses(clip, 0xFFFFFFFFu), sample_clip_poses(clip, 256));
        // Guards against the equalities above passing merely because the rotation never moved.
        EXPECT_NE(sample_clip_poses(clip, 0xFFFFFF00u), sample_clip_poses(clip, 0));
    }
}

TEST(ClipPoses, TracksBeforeSparsePosesAndPosesByFrame) {
    AnimationBody body;
    body.pose(3, {9, 9, 9}, {0, 0, 0}, {1, 1, 1}, 1)      // frame 0: never applies
        .pose(2, {7, 7, 7}, {0, 0, 0}, {1, 1, 1}, 1)      // object 2 also has a track
        .frame(3)
        .pose(3, {1, 2, 3}, {0, 0, 90}, {2, 2, 2}, 1.5f)  // applies from frame 3
        .frame(6)
        .pose(3, {4, 5, 6}, {0, 0, 0}, {1, 1, 1}, -1)     // applies from frame 6
        .track(2, support::constant_vec3(5, 5, 5), support::no_channel(), support::no_channel(), support::no_channel())
        .end();
    const AnimationClip clip = clip_of(body, 10);
    // Objects are listed in the order they first appear in the body, and the results of
    // sample_clip_poses use the same positions: [0] is object 3 and [1] is object 2.
    ASSERT_EQ(clip.objects.size(), 2u);  // 3, then 2
    const auto at = [&](std::uint32_t frame) { return sample_clip_poses(clip, frame * 256); };
    // Frame 2 lies before the first pose that applies, so there is no value, not an identity pose.
    EXPECT_FALSE(at(2)[0].has_value());
    ASSERT_TRUE(at(3)[0].has_value());
    const PoseSample p3 = *at(4)[0];
    EXPECT_EQ(bits(p3.position), bits({f(1), f(2), f(3)}));
    EXPECT_EQ(p3.scalar, f(1.0f));  // 1.5 held to 1.0
    // The expected rotation goes through the same native conversion and Euler routine as the
    // sampler, so the comparison can be exact. PoseSample keeps just the upper 3x3 part, row by
    // row.
    const NativeVec3 r = native_degrees_to_radians3({f(0), f(0), f(90)});
    const NativeMat4 turn = euler_rotation_matrix(r[0], r[1], r[2]);
    EXPECT_EQ(p3.rotation, (std::array<NativeFloat, 9>{turn[0][0], turn[0][1], turn[0][2], turn[1][0], turn[1][1],
                                                        turn[1][2], turn[2][0], turn[2][1], turn[2][2]}));
    EXPECT_EQ(at(7)[0]->position, (NativeVec3{f(4), f(5), f(6)}));
    // The stored scalar of -1 is held to 0, the lower end of the range.
    EXPECT_EQ(at(7)[0]->scalar, f(0.0f));
    // Object 2 always samples its track.
    for (std::uint32_t frame : {0u, 4u, 9u}) EXPECT_EQ(at(frame)[1]->position, (NativeVec3{f(5), f(5), f(5)}));
    // Without the indices the same answers come from searching.
    AnimationClip unindexed = clip;
    // An empty index must not change the answers, as clips can also be built without one.
    unindexed.track_of_object.clear();
    for (std::uint32_t frame : {2u, 4u, 7u}) EXPECT_EQ(sample_clip_poses(unindexed, frame * 256), at(frame)) << frame;
}

TEST(ClipPoseMap, FirstTrackWinsAndLaterSparsePoseWins) {
    AnimationBody body;
    body.frame(1)
        .pose(4, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}, 1)
        .pose(4, {2, 0, 0}, {0, 0, 0}, {1, 1, 1}, 1)
        .pose(2, {8, 0, 0}, {0, 0, 0}, {1, 1, 1}, 1)
        .track(2, support::constant_vec3(1, 2, 3), support::no_channel(), support::constant_vec3(0.1f, 2, 3),
               support::no_channel())
        .track(2, support::constant_vec3(7, 7, 7), support::no_channel(), support::no_channel(), support::no_channel())
        .end();
    const AnimationClip clip = clip_of(body, 10);
    // Time 512 is frame 2, past the sparse poses of frame 1, so those are in force.
    const auto map = clip_pose_map(clip, 512);
    ASSERT_EQ(map.size(), 2u);
    const NativeMat4& m2 = map.at(2);
    // Rotation rows scaled with the host's rounding product: 1.0 × 0.1 is exact either way, so check a
    // product that rounds: the identity's diagonal times the scale.
    EXPECT_EQ(m2[0][0], f(0.1f));
    EXPECT_EQ(m2[1][1], f(2.0f));
    EXPECT_EQ(m2[2][2], f(3.0f));
    EXPECT_EQ(m2[0][3], f(0.0f));
    // The scale of (0.1, 2, 3) applies to the three rotation rows but not to the translation in
    // row 3.
    EXPECT_EQ(m2[3], (NativeVec4{f(1), f(2), f(3), f(1)}));
    EXPECT_EQ(map.at(4)[3], (NativeVec4{f(2), f(0), f(0), f(1)}));

    // The inserts in order: both tracks, then each sparse target once with its latest pose.
    std::vector<std::pair<std::uint32_t, NativeMat4>> entries{{99, {}}};
    clip_pose_entries(clip, 512, entries);
    std::vector<std::uint32_t> targets;
    for (const auto& entry : entries) targets.push_back(entry.first);
    // Unlike the map, the entry list keeps duplicates. Object 2 appears for both tracks and again
    // for its sparse pose, and object 4 appears once although it has two poses.
    EXPECT_EQ(targets, (std::vector<std::uint32_t>{2, 2, 4, 2}));
    EXPECT_EQ(entries[0].second, m2);
    EXPECT_EQ(entries[2].second, map.at(4));
    EXPECT_EQ(entries[3].second[3], (NativeVec4{f(8), f(0), f(0), f(1)}));
    // Replayed into a map of the same room, they give clip_pose_map in its own iteration order.
    std::unordered_map<std::uint32_t, NativeMat4> replayed;
    // The iteration order of an unordered_map depends on its bucket count as well as on the
    // inserts, so the reserve has to match before the orders can be compared.
    replayed.reserve(clip_pose_map_reserve(clip));
    // try_emplace keeps the first value for a key, which is what makes the first track win over
    // the second track and over the sparse pose.
    for (const auto& [target, local] : entries) replayed.try_emplace(target, local);
    EXPECT_EQ(std::vector(replayed.begin(), replayed.end()), std::vector(map.begin(), map.end()));
}

TEST(ClipPoseMap, EntrySourcesGiveTheEntriesOneAtATime) {
    // Seeded clips with repeated track and sparse targets, sparse poses before, at and after the time, times
    // past the last frame, and edge words: each source's target and sampled local are the entry's, word for word.
    const std::uint32_t edges[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F7FFFFFu,
                                   0x00000001u, 0x807FFFFFu, 0x3F800000u, 0xBF800000u};
    // Every seed starts its own generator, so a failing clip can be rebuilt alone from the seed in
    // the trace.
    for (std::uint32_t seed = 0; seed < 500; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Uses % on the raw mt19937 output, which the standard fixes; the standard distributions
        // may give other numbers in another library.
        const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
        const auto word = [&] {
            // About one word in six is an edge pattern such as an infinity, a NaN or a signed
            // zero. The others are steps of 1/32 from -62.5 to 62.5, which a float holds exactly:
            // a draw of 2016 gives 16 / 32 = 0.5.
            if (below(6) == 0) return NativeFloat{edges[below(std::size(edges))]};
            return f(static_cast<float>(static_cast<std::int32_t>(random() % 4001) - 2000) / 32.0f);
        };
        const auto vec3 = [&] { return NativeVec3{word(), word(), word()}; };
        AnimationClip clip;
        // Ranges from 0 to 6, so clips without frames are included.
        clip.frame_count = below(7);
        for (std::uint32_t k = below(6); k-- > 0;) {
            ObjectTrack track;
            track.position = {.kind = below(4) == 0 ? CurveKind::Absent : CurveKind::Constant, .constant = vec3()};
            // The last segment has no delta and is longer than the largest time drawn below, 8 *
            // 256 + 2 * 85 = 2218, so the keys cover the whole range.
            if (below(3) == 0)  // keyed: the time, held to the last frame, picks the value
                track.position = {.kind = CurveKind::Keyed,
                                  .keyed = {{.length = 256, .start = vec3(), .delta = vec3()},
                                            {.length = 512, .start = vec3(), .delta = vec3()},
                                            {.length = 0x7FFFFFFF, .start = vec3(), .delta = {}}}};
            track.scale = {.kind = below(4) == 0 ? CurveKind::Absent : CurveKind::Constant, .constant = vec3()};
            if (below(2) != 0) {
                track.rotation.kind = RotationKind::Constant;
                for (auto& row : track.rotation.constant)
                    for (auto& v : row) v = word();
            }
            // Five possible targets for up to five tracks and six sparse poses make repeats
            // frequent, which the first-wins and last-wins rules need.
            track.target = below(5);
            clip.tracks.push_back(track);
        }
        for (std::uint32_t k = below(7); k-- > 0;)
            clip.sparse_poses.push_back({.frame = below(8), .object = below(5), .target = below(5),
                                         .position = vec3(), .rotation_degrees = vec3(), .scale = vec3(),
                                         .scalar = word()});
        const std::uint32_t time = below(9) * 256 + below(3) * 85;
        std::vector<std::pair<std::uint32_t, NativeMat4>> entries;
        clip_pose_entries(clip, time, entries);
        // Target 77 cannot be drawn above; if the call kept this element, the size check would
        // fail.
        std::vector<ClipPoseEntrySource> sources{{.target = 77}};
        clip_pose_entry_sources(clip, time, sources);
        ASSERT_EQ(sources.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(sources[i].target, entries[i].first) << "entry " << i;
            const NativeMat4 local = clip_pose_entry_local(clip, time, sources[i]);
            for (std::size_t r = 0; r < 4; ++r)
                for (std::size_t c = 0; c < 4; ++c)
                    EXPECT_EQ(local[r][c].bits, entries[i].second[r][c].bits) << "entry " << i << " " << r << c;
        }
    }
}

TEST(ClipPoseMap, ScalesRowsWithRoundToNearest) {
    // The one host product of the sampler: rotation elements times their row's scale, rounded to nearest.
    AnimationBody body;
    body.frame(1).pose(2, {0, 0, 0}, {10, 20, 30}, {3, 5, 7}, 1).end();
    const AnimationClip clip = clip_of(body, 4);
    // The sample holds rotation and scale separately, so the product can be redone here and
    // compared with the matrix.
    const PoseSample sample = sparse_key_pose_sample(clip.sparse_poses.at(0));
    const NativeMat4 m = clip_pose_map(clip, 256).at(2);
    // Keeps the test from passing emptily: at least one of the nine products must differ between
    // host rounding and native_mul, otherwise the check could not tell which one the sampler used.
    bool rounding_differs = false;
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t col = 0; col < 3; ++col) {
            const NativeFloat e = sample.rotation[row * 3 + col];
            const NativeFloat rounded{f32_bits(std::bit_cast<float>(e.bits) * std::bit_cast<float>(sample.scale[row].bits))};
            EXPECT_EQ(m[row][col], rounded) << row << col;
            rounding_differs |= rounded != native_mul(e, sample.scale[row]);
        }
    }
    EXPECT_TRUE(rounding_differs);
}

TEST(UvScroll, ScalesToTwelveBitUnitsAgainstTheBase) {
    // u fills the low 16 bits and v the high 16, each as value * 4096 less its base. In the last
    // case u is 0x0800 - 0x0900 = -0x100, kept as 0xFF00, and v is 0x0400 - 1 = 0x03FF. The
    // negative u must not borrow from v.
    const struct {
        float u, v;
        std::uint32_t base_u, base_v, want;
    } cases[] = {
        {0.5f, 0.0f, 0, 0, 0x00000800},
        {-0.25f, 0.0f, 0, 0, 0x0000FC00},
        {0.0f, 0.5f, 0, 0, 0x08000000},
        {0.5f, 0.25f, 0x0900, 1, 0x03FFFF00},
    };
    for (const auto& c : cases) {
        const UvScroll scroll{{CurveKind::Constant, f(c.u), {}}, {CurveKind::Constant, f(c.v), {}}, 0};
        EXPECT_EQ(sample_uv_scroll(scroll, 0, c.base_u, c.base_v), c.want) << c.u << " " << c.v;
    }
    const std::vector<ScalarKey> keys{{0, f(0.0f)}, {2, f(1.0f)}};
    // Only u is keyed; the default v curve adds nothing. Time 256 is halfway through the keys, so
    // 0.5 gives 0x0800.
    const UvScroll keyed{{CurveKind::Keyed, {}, build_scalar_curve(keys, 2)}, {}, 0};
    EXPECT_EQ(sample_uv_scroll(keyed, 256, 0, 0), 0x00000800u);
}

TEST(MorphsAndEvents, KeysInForceAndEventWindows) {
    // Each channel lists its keys by frame and then its object. At frame 5, object 2 uses its key
    // from frame 3, object 4 has not reached its first key, and object 5 has none, so one state
    // comes back. At frame 9 the key on that very frame already counts.
    const std::vector<MorphChannel> morphs{
        {{{3, {{7, f(0.5f)}}}, {6, {{7, f(1.0f)}}}}, 2},
        {{{9, {{8, f(0.25f)}}}}, 4},
        {{}, 5},
    };
    const auto at5 = collect_keyed_states_at(morphs, 5);
    ASSERT_EQ(at5.size(), 1u);
    EXPECT_EQ(at5[0].object, 2u);
    EXPECT_EQ(at5[0].weights[0].weight, f(0.5f));
    const auto at9 = collect_keyed_states_at(morphs, 9);
    ASSERT_EQ(at9.size(), 2u);
    EXPECT_EQ(at9[0].weights[0].weight, f(1.0f));
    EXPECT_EQ(at9[1].object, 4u);

    const std::vector<FrameEvent> events{{4, 0, 40, 41}, {5, 0, 50, 51}, {4, 0, 42, 43}};
    // The window includes its first frame and excludes its last, so the event on frame 5 is left
    // out. Matches come back in reverse list order: 42 before 40.
    EXPECT_EQ(collect_clip_events(events, 4, 5), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{42, 43}, {40, 41}}));
    EXPECT_TRUE(collect_clip_events(events, 6, 100).empty());
}

TEST(ObjectPairMap, ReadsRecordsBeforeTheFrameSection) {
    const auto pair = [](std::uint32_t key, std::uint32_t value) {
        support::LeWriter w;
        w.u32(key).u32(value);
        return w.take();
    };
    support::WbxBuilder b;
    b.object("ROOT");
    // Key 1 is written twice and the later value, 11, stays.
    b.record(WBX_KIND_OBJECT_PAIR, pair(1, 10)).record(WBX_KIND_OBJECT_PAIR, pair(1, 11)).record(WBX_KIND_OBJECT_PAIR, pair(2, 20));
    b.record(WBX_KIND_FRAME, {}).record(WBX_KIND_OBJECT_PAIR, pair(3, 30));
    const auto index = parse_wbx_index(b.shared()).value();
    const auto map = read_object_pair_map(index);
    ASSERT_TRUE(map.has_value()) << map.error().text();
    EXPECT_EQ(*map, (std::unordered_map<std::uint32_t, std::uint32_t>{{1, 11}, {2, 20}}));

    support::WbxBuilder cut;
    cut.object("ROOT");
    cut.record(WBX_KIND_OBJECT_PAIR, {1, 0, 0, 0});
    const auto index_cut = parse_wbx_index(cut.shared()).value();
    const auto refused = read_object_pair_map(index_cut);
    ASSERT_FALSE(refused.has_value());
    // The key's four bytes are the last in the member, so reading the value starts exactly at the
    // member's end; that offset and the size are the same number in the message.
    EXPECT_EQ(refused.error().text(), "format: " + read_past_end_message(4, index_cut.member().size(), index_cut.member().size()));
}

}  // namespace
}  // namespace ostwend::data
