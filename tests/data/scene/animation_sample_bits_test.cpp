// Exact bits of sampled curves and clips, pinned as digests of every output word: any change to the
// arithmetic, its order or the segment chosen for a time shows up here.
#include "data/scene/animation.hpp"
#include "data/scene/animation_curve.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_index.hpp"

#include "support/animation_builder.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostwend::data {
namespace {

using support::f32_bits;

using support::f;

/// FNV-1a over 32-bit words.
class Digest {
public:
    // Takes the bytes by shifting, lowest first, so the digest does not depend on the host's byte
    // order. As FNV-1a requires, each byte is mixed in before the multiply, which wraps modulo
    // 2^64.
    void word(std::uint32_t w) {
        for (int i = 0; i < 4; ++i) {
            value_ ^= (w >> (8 * i)) & 0xFFu;
            value_ *= 0x100000001B3u;
        }
    }
    void word(NativeFloat x) { word(x.bits); }
    template <std::size_t N>
    void words(const std::array<NativeFloat, N>& xs) {
        for (const NativeFloat x : xs) word(x);
    }
    void matrix(const NativeMat4& m) {
        for (const NativeVec4& row : m) words(row);
    }
    // The field order is part of the pinned values: changing it alters every pose digest although
    // no sample changed.
    void pose(const PoseSample& s) {
        words(s.position);
        words(s.rotation);
        words(s.scale);
        word(s.scalar);
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325u;
};

AnimationClip decoded_clip(const support::WbxBuilder& scene, std::size_t animation) {
    const auto index = parse_wbx_index(scene.shared()).value();
    const auto metadata = parse_scene_metadata(index).value();
    auto clip = decode_animation_record(index, metadata, metadata.animation_refs.at(animation).record_start);
    EXPECT_TRUE(clip.has_value()) << clip.error().text();
    return std::move(*clip);
}

/// The 30-bone clip of the pose benchmark: keyed position, rotation and scalar per bone.
const AnimationClip& bone_clip() {
    // Decoded once on first use and shared by all rows of the table, each of which samples it
    // twice.
    static const AnimationClip clip = decoded_clip(support::animated_scene(30), 2);
    return clip;
}

/// Holds at both ends, a wrapping terminal hold, a constant rotation, sparse poses and a shared target.
AnimationClip mixed_clip() {
    // The scalar's key at frame 12 lies beyond the clip's 10 frames, and the position's last key
    // is on its final frame, 9. Object 2 has both a track and a sparse pose, while object 4 has
    // sparse poses alone, starting at frames 2 and 5.
    support::AnimationBody body;
    body.track(2, support::keyed_vec3({{3, {1.5f, -2, 0.25f}}, {7, {4, 8, -16}}, {9, {0.1f, 0.2f, 0.3f}}}),
               support::keyed_vec3({{2, {10, 20, 30}}, {5, {-45, 60, 5}}, {8, {170, -100, 33}}}),
               support::keyed_vec3({{0, {1, 1, 1}}, {6, {2, 0.5f, 3}}}), support::keyed_scalar({{1, 0.3f}, {12, 0.9f}}))
        .track(3, support::constant_vec3(7, -7, 0.5f), support::constant_vec3(15, 25, 35), support::no_channel(),
               support::constant_scalar(0.75f))
        .frame(2)
        .pose(4, {1, 2, 3}, {30, -60, 90}, {2, 3, 4}, 0.5f)
        .frame(5)
        .pose(4, {5, 6, 7}, {-10, 20, 200}, {1, 1, 1}, 2.0f)
        .pose(2, {9, 9, 9}, {1, 2, 3}, {1, 1, 1}, 1)
        .end();
    return decoded_clip(support::animation_scene(body, 10), 0);
}

std::uint64_t poses_digest(const AnimationClip& clip, std::uint32_t time) {
    Digest d;
    for (const auto& pose : sample_clip_poses(clip, time)) {
        // The presence word goes in first, so an object without a pose still changes the digest
        // and cannot be mistaken for a shorter list.
        d.word(pose.has_value() ? 1u : 0u);
        if (pose) d.pose(*pose);
    }
    return d.value();
}

std::uint64_t map_digest(const AnimationClip& clip, std::uint32_t time) {
    const auto map = clip_pose_map(clip, time);
    std::vector<std::uint32_t> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    // The map's iteration order is not specified, so keys are sorted to make the digest depend on
    // the contents alone.
    std::ranges::sort(keys);
    Digest d;
    for (const std::uint32_t key : keys) {
        d.word(key);
        d.matrix(map.at(key));
    }
    return d.value();
}

TEST(SampleBits, BoneClipPosesAndMap) {
    // The times include both ends of the range and 2559, 2560 and 2561, the steps around frame 10.
    // Digests cover raw words, so a change in the last bit of one value is enough to fail a row.
    const struct {
        std::uint32_t time;
        std::uint64_t poses, map;
    } cases[] = {
        {0, 0x4CBC88B9E3AF9CB2u, 0x1FBB469636CEE509u},
        {1, 0x7D5A1DBFBAEEB003u, 0x7B59D87A9844ED78u},
        {77, 0x992A62208E56C125u, 0x74F988AE73C72382u},
        {2559, 0x5611D7F64329DDE5u, 0x9B30D1BFF464658Eu},
        {2560, 0xB64261D15805C496u, 0xEA44C9C8B3FBA9CDu},
        {2561, 0x39D47C6B0D0F29F8u, 0x1F54E5A1262E5153u},
        {3840, 0xFD37D169D92B3E5Bu, 0xC9D3410CD280BD8Cu},
        {6000, 0x8FE675B7CFB17699u, 0x61D31074070F6E26u},
        {7423, 0x112F5F4D251493C0u, 0x85481F9013835663u},
        {0xFFFFFFFFu, 0xC18B2C4FC27C84Au, 0x3ED1E17BA268FB8Du},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(poses_digest(bone_clip(), c.time), c.poses);
        EXPECT_EQ(map_digest(bone_clip(), c.time), c.map);
    }
}

TEST(SampleBits, MixedClipPosesAndMap) {
    const AnimationClip clip = mixed_clip();
    // 512 is frame 2, where object 4 gets its first sparse pose, and 1280 is frame 5, where its
    // second takes over. 1791 is one step before the position key on frame 7. The last two rows
    // have equal digests because 0x80000000 is held to the last frame, 9 * 256 = 2304.
    const struct {
        std::uint32_t time;
        std::uint64_t poses, map;
    } cases[] = {
        {0, 0xCAC3BE4D30AD16FBu, 0x8ADE7EEF9ECF860Du},
        {256, 0xA9DB7DBBDD63F8C0u, 0xFAA815D2230E3518u},
        {512, 0xC931F512C73348u, 0x8EC555BCD94AE526u},
        {700, 0x4873C9E39F13C9F4u, 0x9D94B0DD483F0CD8u},
        {768, 0xD762AB955D9891BBu, 0xBA777B8E6BF99923u},
        {1280, 0xF0E92A9F167694E3u, 0x947DB137610DE46Fu},
        {1281, 0xACC29AA95124F38Cu, 0xE966752223B36C10u},
        {1791, 0xB36BBCCD0EF62F9u, 0x437E0314AB9ACEAFu},
        {2048, 0xC5E0451883D4B23u, 0x257C7225430313u},
        {2304, 0x8D4B81624B9BAC88u, 0x1366F60D90E62D9Cu},
        {0x80000000u, 0x8D4B81624B9BAC88u, 0x1366F60D90E62D9Cu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(poses_digest(clip, c.time), c.poses);
        EXPECT_EQ(map_digest(clip, c.time), c.map);
    }
}

TEST(SampleBits, CurvesAtEverySegmentBoundary) {
    // Opening hold, uneven segments, a zero-length segment and a terminal hold that wraps.
    const std::vector<ScalarKey> scalar_keys{{2, f(0.1f)}, {5, f(-3.7f)}, {5, f(2.2f)}, {11, f(1e-3f)}, {14, f(5.5f)}};
    const std::vector<Vec3Key> vec3_keys{
        {0, {f(1), f(-2), f(3)}}, {4, {f(0.5f), f(0.25f), f(-8)}}, {9, {f(100), f(1e-6f), f(-0.3f)}}};
    const std::vector<Vec3Key> rotation_keys{{3, {f(10), f(20), f(30)}},
                                             {6, {f(-80), f(45), f(12)}},
                                             {10, {f(170), f(-170), f(95)}},
                                             {12, {f(1), f(2), f(3)}}};
    const KeyedCurve scalar = build_scalar_curve(scalar_keys, 12);
    const KeyedVec3Curve vec3 = build_vec3_curve(vec3_keys, 15);
    const RotationCurve rotation{RotationKind::Keyed, {}, build_rotation_curve(rotation_keys, 16).value()};
    // At 256 per frame, these fall on and around the keys: 511 to 513 surround frame 2, 1279 to
    // 1281 the double key on frame 5, 2303 to 2305 frame 9 and 2559 to 2561 frame 10. The curves
    // are sampled directly, without a clip's clamp, so 0xFFFFFFFF reaches the samplers as it is.
    const std::uint32_t times[] = {0,    1,    511,  512,  513,  767,  768,  1279, 1280, 1281, 1536, 2303,
                                   2304, 2305, 2559, 2560, 2561, 2816, 3071, 3072, 3584, 3840, 4096, 0xFFFFFFFFu};
    // One digest per sampler, so a failure names the one that changed. The matrix and basis forms
    // of the rotation are pinned separately.
    Digest scalars, vectors, rotations, bases;
    for (const std::uint32_t t : times) {
        scalars.word(sample_scalar_curve(scalar, t));
        vectors.words(sample_vec3_curve(vec3, t));
        rotations.matrix(sample_rotation_curve(rotation, t));
        bases.words(sample_rotation_basis(rotation, t));
    }
    EXPECT_EQ(scalars.value(), 0x9DBCCAD1781978DDu);
    EXPECT_EQ(vectors.value(), 0xF021394854BC601Fu);
    EXPECT_EQ(rotations.value(), 0x91191E637A10227Cu);
    EXPECT_EQ(bases.value(), 0xB6858BEC486E939Cu);
}

}  // namespace
}  // namespace ostwend::data
