/*
 * Checks the decoding of one animation record into an AnimationClip, and the lookup of a clip by
 * name in an archive member. Most tests chain sub-records onto an AnimationBody; decode() wraps
 * that body in a scene, parses the index and then the metadata, and decodes the record its first
 * animation reference points to. The expectations cover the decoded contents, the per-object
 * tables that run parallel to clip->objects, and the exact error text of refused input.
 */
#include "data/scene/animation.hpp"

#include "data/scene/animation_curve.hpp"
#include "data/archive/archive.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_index.hpp"

#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/wbx_builder.hpp"
#include "support/wbx_fixture.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::AnimationBody;
using support::f32_bits;

using support::f;

struct Scene {
    WbxIndex index;
    SceneMetadata metadata;
};

// The metadata is parsed while the index is still a local, and only then are both moved into the
// Scene; moving the index first would hand the parser a moved-from object.
Scene parse_scene(const support::WbxBuilder& b) {
    WbxIndex index = support::parsed_index(b);
    auto metadata = parse_scene_metadata(index);
    EXPECT_TRUE(metadata.has_value()) << metadata.error().text();
    return {std::move(index), std::move(*metadata)};
}

// Each external is a triple whose first word is the bound object and whose third is the object it
// is bound to: {2, 0, 3} sends object 2 to object 3. A scene without animation references gives an
// error value, so element 0 is never taken from an empty list.
std::expected<AnimationClip, AssetError> decode(const AnimationBody& body, std::uint32_t frames = 10,
                                                const std::vector<std::array<std::uint32_t, 3>>& externals = {}) {
    const Scene s = parse_scene(support::animation_scene(body, frames, externals));
    if (s.metadata.animation_refs.empty()) return std::unexpected(AssetError::format("no reference"));
    return decode_animation_record(s.index, s.metadata, s.metadata.animation_refs[0].record_start);
}

TEST(AnimationRecord, DecodesEverySubRecordKind) {
    // Frame markers split the body: what stands before frame(4) belongs to frame 0, what follows
    // to frame 4, then to frame 6, and the last marker ends the record. In the 0x0202 words,
    // object 2 is followed by a mode word with three bits per channel: 1 makes u the constant
    // 0.25, and 2 << 3 makes v keyed with one key, frame 0 and value 1.0. Each 0x1901 lists an
    // object, a pair count, and target and weight pairs.
    AnimationBody body;
    body.track(2, support::constant_vec3(1, 2, 3), support::no_channel(), support::no_channel(),
               support::keyed_scalar({{0, 0.0f}, {10, 1.0f}}))
        .sub(0x0802, {7, 7})
        .pose(3, {4, 5, 6}, {0, 0, 0}, {1, 1, 1}, 0.5f, 0x1001, 99)
        .frame(4)
        .event(4, 11, 12)
        .sub(0x0202, {2, 1 | (2 << 3), f32_bits(0.25f), 1, 0, f32_bits(1.0f)})
        .sub(0x1901, {2, 0x00010002, 3, f32_bits(0.5f), 4, f32_bits(0.25f)})
        .sub(0x0802, {})
        .sub(0x0601, {1})
        .frame(6)
        .sub(0x1901, {2, 1, 5, f32_bits(1.0f)})
        .frame(0xFFFFFFFE);
    const auto clip = decode(body);
    ASSERT_TRUE(clip.has_value()) << clip.error().text();
    EXPECT_EQ(clip->object, 1u);
    EXPECT_EQ(clip->frame_count, 10u);
    EXPECT_TRUE(clip->ends_with_minus_two);
    ASSERT_EQ(clip->tracks.size(), 1u);
    EXPECT_EQ(clip->tracks[0].position.kind, CurveKind::Constant);
    EXPECT_EQ(clip->tracks[0].rotation.kind, RotationKind::Identity);
    // Keys are stored with the span to the next key: 10 frames times 256 gives 2560. The last key
    // has nothing after it, so its span is 0.
    EXPECT_EQ(clip->tracks[0].scalar.keyed, (KeyedCurve{{2560, f(0.0f), f(1.0f)}, {0, f(1.0f), f(0.0f)}}));
    ASSERT_EQ(clip->sparse_poses.size(), 1u);
    EXPECT_EQ(clip->sparse_poses[0].frame, 0u);  // before the first marker
    EXPECT_EQ(clip->sparse_poses[0].extra, 99u);
    EXPECT_EQ(clip->events, (std::vector<FrameEvent>{{4, 4, 11, 12}}));
    ASSERT_EQ(clip->uv_scrolls.size(), 1u);
    EXPECT_EQ(clip->uv_scrolls[0].u.constant, f(0.25f));
    EXPECT_EQ(clip->uv_scrolls[0].v.kind, CurveKind::Keyed);
    // The morph count's high half is not used; later keys of one object join its channel.
    ASSERT_EQ(clip->morphs.size(), 1u);
    // The count word 0x00010002 means two pairs, from its low half; taken whole it would ask for
    // 65538 pairs and run off the record.
    EXPECT_EQ(clip->morphs[0].object, 2u);
    ASSERT_EQ(clip->morphs[0].keys.size(), 2u);
    EXPECT_EQ(clip->morphs[0].keys[0].frame, 4u);
    EXPECT_EQ(clip->morphs[0].keys[0].weights, (std::vector<MorphWeight>{{3, f(0.5f)}, {4, f(0.25f)}}));
    EXPECT_EQ(clip->morphs[0].keys[1].frame, 6u);
    // Objects of tracks, poses and events only, in first appearance; scroll and morph objects are not listed.
    EXPECT_EQ(clip->objects, (std::vector<ClipObject>{{2, 2}, {3, 3}, {4, 4}}));
    EXPECT_EQ(clip->track_of_object, (std::vector<std::optional<std::uint32_t>>{0, std::nullopt, std::nullopt}));
    EXPECT_EQ(clip->poses_of_object, (std::vector<std::vector<std::uint32_t>>{{}, {0}, {}}));
    // Object 3's parent (its 0x0100 record) is object 2, which the clip animates.
    EXPECT_EQ(clip->object_sources, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 0, std::nullopt}));
    // Skipped kinds are tallied in first-seen order, so the two 0x0802 sub-records share one entry
    // although other kinds stand between them and only one of them carries words.
    EXPECT_EQ(clip->skipped_kinds, (std::vector<SkippedKind>{{0x0802, 2}, {0x0601, 1}}));
}

TEST(AnimationRecord, TerminalMarkersAndTracksOfOneObject) {
    // Not only -1 and -2 end a record: 0xFFFFFF00, also negative as a signed word, ends it too,
    // but only 0xFFFFFFFE sets ends_with_minus_two.
    const struct {
        std::uint32_t word;
        bool minus_two;
    } ends[] = {{0xFFFFFFFF, false}, {0xFFFFFFFE, true}, {0xFFFFFF00, false}};
    for (const auto& e : ends) {
        AnimationBody body;
        body.track(2, support::no_channel(), support::no_channel(), support::no_channel(), support::no_channel())
            .track(2, support::constant_vec3(1, 1, 1), support::no_channel(), support::no_channel(), support::no_channel())
            .frame(e.word);
        const auto clip = decode(body);
        ASSERT_TRUE(clip.has_value()) << clip.error().text();
        EXPECT_EQ(clip->ends_with_minus_two, e.minus_two);
        EXPECT_EQ(clip->tracks.size(), 2u);
        // Both tracks are kept, but the table points the object to the first, index 0, although
        // that one has no channels and the second has a constant position.
        EXPECT_EQ(clip->track_of_object, (std::vector<std::optional<std::uint32_t>>{0}));
    }
}

TEST(AnimationRecord, ExternalBindings) {
    AnimationBody body;
    body.track(2, support::no_channel(), support::no_channel(), support::no_channel(), support::no_channel()).end();
    // a -> b -> c resolves to c.
    const auto chained = decode(body, 10, {{2, 0, 3}, {3, 0, 4}});
    ASSERT_TRUE(chained.has_value()) << chained.error().text();
    // The chain from 2 over 3 to 4 is followed to its end, so the track targets 4, while the clip
    // still lists the object under its own number 2.
    EXPECT_EQ(chained->tracks[0].target, 4u);
    EXPECT_EQ(chained->objects, (std::vector<ClipObject>{{2, 4}}));
    const auto self = decode(body, 10, {{2, 0, 2}});
    ASSERT_FALSE(self.has_value());
    EXPECT_EQ(self.error().text(), "format: Lathrim animation source: cyclic external object binding");

    // Later records enter a chain already walked, in the middle or from before its start.
    AnimationBody entered;
    // The chain is 5 to 2 to 3 to 4. The events enter it at 3, then at 2, then at 5, so the later
    // walks run into links already followed; that must neither be taken for a cycle nor change the
    // common target 4.
    entered.event(3, 0, 0).event(2, 0, 0).event(5, 0, 0).end();
    const auto shared = decode(entered, 10, {{2, 0, 3}, {3, 0, 4}, {5, 0, 2}});
    ASSERT_TRUE(shared.has_value()) << shared.error().text();
    EXPECT_EQ(shared->objects, (std::vector<ClipObject>{{3, 4}, {2, 4}, {5, 4}}));
    // A cycle behind a chain walked before is still found.
    const auto late_cycle = decode(AnimationBody{}.event(2, 0, 0).event(5, 0, 0).end(), 10, {{2, 0, 3}, {5, 0, 5}});
    ASSERT_FALSE(late_cycle.has_value());
    EXPECT_EQ(late_cycle.error().text(), "format: Lathrim animation source: cyclic external object binding");
}

// Members of many entries keep the first-seen order: one event per link of a long chain, many morph channels.
TEST(AnimationRecord, LongChainsAndManyChannelsKeepTheirOrder) {
    constexpr std::uint32_t n = 2000;
    const Scene chain = parse_scene(support::external_chain_scene(n));
    const auto clip = decode_animation_record(chain.index, chain.metadata, chain.metadata.animation_refs[0].record_start);
    ASSERT_TRUE(clip.has_value()) << clip.error().text();
    // The objects run from 6 to 2004 in event order, n - 1 = 1999 entries, and each one resolves
    // to the end of the chain, object 5 + n = 2005.
    ASSERT_EQ(clip->objects.size(), n - 1);
    for (std::uint32_t i = 0; i + 1 < n; ++i) EXPECT_EQ(clip->objects[i], (ClipObject{6 + i, 5 + n}));

    const Scene morphs = parse_scene(support::morph_channels_scene(n));
    const auto morphed = decode_animation_record(morphs.index, morphs.metadata, morphs.metadata.animation_refs[0].record_start);
    ASSERT_TRUE(morphed.has_value()) << morphed.error().text();
    ASSERT_EQ(morphed->morphs.size(), n);
    for (std::uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(morphed->morphs[i].object, 6 + i);
        EXPECT_EQ(morphed->morphs[i].keys.size(), 1u);
    }
}

// Each body breaks one rule and must get that rule's message. The keyed cases use 2 << 9, mode 2
// in the fourth three-bit field, followed by the key count: 0 is refused as empty, and 2 because
// only one frame and value pair follows where two are needed. Bodies that fail inside a sub-record
// still have a terminal marker, so a missing marker cannot be what refuses them.
TEST(AnimationRecord, RefusesDamagedRecords) {
    const struct {
        const char* name;
        AnimationBody body;
        std::string_view text;
    } cases[] = {
        {"no terminal marker", AnimationBody{}.frame(3), "missing terminal frame marker"},
        {"words after the terminal marker", AnimationBody{}.end().sub(0x0005, {}), "unconsumed record words"},
        {"marker with two words", AnimationBody{}.sub(0xFF01, {0xFFFFFFFF, 0}), "unconsumed record words"},
        {"unknown kind", AnimationBody{}.sub(0x0103, {}).end(), "unknown animation command"},
        {"pose mode bit 1", AnimationBody{}.pose(2, {}, {}, {}, 1, 2).end(), "sparse object pose has no supported playback contract"},
        {"pose object outside", AnimationBody{}.pose(6, {}, {}, {}, 1).end(), "object outside source directory"},
        {"pose cut short", AnimationBody{}.sub(0x0101, {2, 0, 0, 0}).end(), "truncated record payload"},
        {"event with a fourth word", AnimationBody{}.sub(0x0108, {2, 0, 0, 0}).end(), "unconsumed record words"},
        {"keyed count 0", AnimationBody{}.sub(0x0102, {2, 2 << 9, 0}).end(), "empty or truncated keyed channel"},
        {"keyed count too large", AnimationBody{}.sub(0x0102, {2, 2 << 9, 2, 0, 0}).end(), "empty or truncated keyed channel"},
        {"channel mode 3", AnimationBody{}.sub(0x0102, {2, 3}).end(), "unsupported channel playback mode"},
        {"constant cut short", AnimationBody{}.sub(0x0102, {2, 1, 0}).end(), "truncated record payload"},
        {"morph pairs past the record", AnimationBody{}.sub(0x1901, {2, 2, 3, 0}).end(), "morph pairs exceed record"},
        {"morph target outside", AnimationBody{}.sub(0x1901, {2, 1, 9, 0}).end(), "object outside source directory"},
        {"sub-record past the body", AnimationBody{}.sub_with_count(0x0005, 9, {}).end(), "truncated record payload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = decode(c.body);
        ASSERT_FALSE(clip.has_value());
        EXPECT_EQ(clip.error().text(), "format: Lathrim animation source: " + std::string{c.text});
    }
    // A keyed rotation of one key fails with the curve's own message, without the prefix.
    AnimationBody rotation;
    rotation.track(2, support::no_channel(), support::keyed_vec3({{0, {0, 0, 0}}}), support::no_channel(), support::no_channel())
        .end();
    const auto one_key = decode(rotation);
    ASSERT_FALSE(one_key.has_value());
    EXPECT_EQ(one_key.error().text(), "format: Lathrim keyed rotation requires an established relative turn");
}

TEST(AnimationRecord, RefusesDamagedEnvelopes) {
    const Scene s = parse_scene(support::animation_scene(AnimationBody{}.end(), 10));
    const std::uint64_t at = s.metadata.animation_refs.at(0).record_start;
    const auto text = [&](std::uint64_t offset) {
        const auto clip = decode_animation_record(s.index, s.metadata, offset);
        return clip.has_value() ? std::string{"ok"} : clip.error().text();
    };
    EXPECT_EQ(text(at), "ok");
    EXPECT_EQ(text(s.index.member().size() + 1), "format: Lathrim animation source: animation outside asset");
    // An offset equal to the member size still counts as a position and fails for lack of bytes;
    // one byte further is refused as outside the asset.
    EXPECT_EQ(text(s.index.member().size()), "format: Lathrim animation source: truncated record payload");
    EXPECT_EQ(text(0), "format: Lathrim animation source: expected an animation envelope");

    // Envelopes written by hand: object outside the directory, body count disagreeing with the payload.
    const auto with_record = [](std::vector<std::uint8_t> payload) {
        support::WbxBuilder b;
        for (const char* name : {"ROOT", "ANM_x"}) b.object(name);
        b.record_with_words(WBX_KIND_ANIMATION, static_cast<std::uint32_t>(payload.size() / 4), payload);
        auto index = parse_wbx_index(b.shared()).value();
        // The record is the last thing in the member, so stepping back over the payload and 8
        // bytes of record header gives its start. Adding anything after it would break this.
        const std::uint64_t start = index.member().size() - payload.size() - 8;
        const auto clip = decode_animation_record(index, SceneMetadata{}, start);
        return clip.has_value() ? std::string{"ok"} : clip.error().text();
    };
    support::LeWriter outside, mismatch;
    // The first payload names object 2, one past a directory that holds only 0 and 1. The second
    // belongs to object 1 and claims 5 body words, but only 2 follow.
    outside.u32(2).u32(10).u32(0);
    mismatch.u32(1).u32(10).u32(5).u32(0xB7B7FF01).u32(1);
    EXPECT_EQ(with_record(outside.take()), "format: Lathrim animation source: object outside source directory");
    EXPECT_EQ(with_record(mismatch.take()), "format: Lathrim animation source: animation body size disagrees with envelope");
}

TEST(MemberAnimation, FindsTheNamedClipOrReportsItsName) {
    const auto archive_with = [](const std::vector<std::uint8_t>& member, const char* dir) {
        const auto bytes = support::ArchiveBuilder{}.add("particle.wbx", member, 1).bytes();
        return open_scanned_archive(support::source_over_bytes(dir, bytes), 0, bytes.size()).value();
    };
    support::WbxBuilder b;
    for (const char* name : {"ROOT", "ANM_x304", "ANM_x305"}) b.object(name);
    // animation_payload takes the object and its frame count. Objects are numbered in the order
    // they are added, so ANM_x305 is object 2, and a frame count of 7 instead of 3 shows that the
    // right clip was picked.
    b.record(WBX_KIND_ANIMATION, support::animation_payload(1, 3, AnimationBody{}.end()));
    b.record(WBX_KIND_ANIMATION, support::animation_payload(2, 7, AnimationBody{}.end()));
    const auto clip = load_member_animation(*archive_with(b.build(), "particle-found"), "particle", "ANM_x305");
    ASSERT_TRUE(clip.has_value()) << clip.error().text();
    EXPECT_EQ(clip->frame_count, 7u);

    support::WbxBuilder other;
    for (const char* name : {"ROOT", "ANM_x304"}) other.object(name);
    other.record(WBX_KIND_ANIMATION, support::animation_payload(1, 3, AnimationBody{}.end()));
    const auto missing = load_member_animation(*archive_with(other.build(), "particle-missing"), "particle", "ANM_x305");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), AssetError::not_found("particle:ANM_x305"));
}

}  // namespace
}  // namespace ostwend::data
