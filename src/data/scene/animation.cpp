/*
 * Turns an animation record of a scene member into an AnimationClip that can be looked up by
 * object. decode_animation_record opens the envelope, then cuts its body into sub-records and
 * hands the payload of those it decodes to a Decoder method, which appends to the clip. The
 * readers share one convention: they take a byte cursor by reference, move it past what they read,
 * and return an error that the callers pass up unchanged, so a bad record gives no partial clip.
 * Frame markers set the frame stamped on the poses, events and morph keys after them, so
 * sub-records must be handled in file order. The terminal marker must come last; it builds the
 * per-object indices and releases the clip.
 */
#include "data/scene/animation.hpp"

#include "data/scene/animation_curve.hpp"
#include "data/archive/archive.hpp"
#include "data/scene/wbx_index.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace ostwend::data {
namespace {

using Step = std::expected<void, AssetError>;

// A pose with one of these bits set is rejected, while bit 0 and bits 12 and up pass without
// effect here. Mode 0x1001 is accepted, for example, and 0x0002 is not.
constexpr std::uint32_t POSE_UNSUPPORTED_MODES = 0x0FFEu;  // bits 1 to 11

// Kinds that may appear in a body without being decoded: they are counted in the clip and their
// payload is dropped. A kind that is neither here nor in the decoder's switch fails the whole
// record, so adding one here turns that error into a tally.
bool is_skipped_kind(std::uint16_t kind) {
    return kind == 0x0005 || kind == 0x0201 || kind == ANIMATION_SUB_WORDS || (kind >= 0x0601 && kind <= 0x0609) ||
           kind == 0x0802 || kind == 0x0803;
}

// Relabels the raw word as a native float; the bits stay as they are, with no numeric conversion.
NativeFloat f32(std::uint32_t word) { return NativeFloat{word}; }

/// Reads the sub-record kinds that name objects; `object` is set for the seen-object bookkeeping.
struct Decoder {
    // Held by reference, so the metadata must outlive the decoder.
    const SceneMetadata& metadata;
    std::uint64_t object_count;
    AnimationClip clip;
    // The value of the last frame marker, or 0 before the first one. Tracks and UV scrolls do not
    // use it, since their keys carry their own frames.
    std::uint32_t frame = 0;
    // Ids already in clip.objects, which keeps that list free of duplicates.
    std::unordered_set<std::uint32_t> seen;
    std::unordered_map<std::uint32_t, std::size_t> morph_of_object;  // position in clip.morphs
    // Chains already resolved for this record. Sharing it between the methods is sound because
    // metadata and object_count stay fixed for the decoder's lifetime.
    ExternalBindingMemo bindings;

    // Lists an object once, in order of first appearance, with the target of that first sighting.
    // finish_indices looks up the objects of tracks and poses with at(), so the methods that store
    // those must call this too.
    void see(std::uint32_t object, std::uint32_t target) {
        if (seen.insert(object).second) clip.objects.push_back({object, target});
    }

    // A fixed layout of 13 words: object, mode, three vectors of three words, scalar and extra. A
    // payload of another length fails, either in a read or in the final expect_consumed.
    Step pose(Bytes& p) {
        auto object = read_object_index(p, object_count);
        if (!object) return std::unexpected(object.error());
        auto mode = read_word(p);
        if (!mode) return std::unexpected(mode.error());
        if ((*mode & POSE_UNSUPPORTED_MODES) != 0)
            return std::unexpected(animation_source_error("sparse object pose has no supported playback contract"));
        auto target = resolve_external_binding(*object, metadata, object_count, &bindings);
        if (!target) return std::unexpected(target.error());
        SparsePose pose;
        pose.frame = frame;
        pose.object = *object;
        pose.target = *target;
        // The list order is the file order of the three vectors, so reordering it would swap their
        // values without an error.
        for (NativeVec3* v : {&pose.position, &pose.rotation_degrees, &pose.scale}) {
            auto read = read_vec3(p);
            if (!read) return std::unexpected(read.error());
            *v = *read;
        }
        auto scalar = read_word(p);
        if (!scalar) return std::unexpected(scalar.error());
        auto extra = read_word(p);
        if (!extra) return std::unexpected(extra.error());
        pose.scalar = f32(*scalar);
        pose.extra = *extra;
        if (auto done = expect_consumed(p); !done) return done;
        clip.sparse_poses.push_back(pose);
        see(pose.object, pose.target);
        return {};
    }

    // The mode word holds four 3-bit channel modes: position in bits 0 to 2, rotation in 3 to 5,
    // scale in 6 to 8, scalar in 9 to 11. For 0x211 they are 1, 2, 0 and 1: a constant position, a
    // keyed rotation, no scale data and a constant scalar. Channels vary in length and follow one
    // another directly, so they must be read in this order.
    Step track(Bytes& p) {
        auto object = read_word(p);
        if (!object) return std::unexpected(object.error());
        auto mode = read_word(p);
        if (!mode) return std::unexpected(mode.error());
        auto position = read_vec3_channel(p, *mode & 7);
        if (!position) return std::unexpected(position.error());
        auto rotation = read_vec3_channel(p, (*mode >> 3) & 7);
        if (!rotation) return std::unexpected(rotation.error());
        auto scale = read_vec3_channel(p, (*mode >> 6) & 7);
        if (!scale) return std::unexpected(scale.error());
        auto scalar = read_scalar_channel(p, (*mode >> 9) & 7);
        if (!scalar) return std::unexpected(scalar.error());
        auto target = resolve_external_binding(*object, metadata, object_count, &bindings);
        if (!target) return std::unexpected(target.error());
        // The curves are built against the clip's length, so frame_count must be set before the
        // first track is decoded; decode_animation_record copies it from the envelope ahead of its
        // loop.
        const std::uint32_t end = clip.frame_count;
        ObjectTrack track;
        track.object = *object;
        track.target = *target;
        track.modes = *mode;
        track.position = vec3_channel_curve(*position, end);
        // Unlike the other three conversions, the one for rotation can fail, so its result is
        // checked before it is moved into the track.
        auto rotation_curve = rotation_channel_curve(*rotation, end);
        if (!rotation_curve) return std::unexpected(rotation_curve.error());
        track.rotation = std::move(*rotation_curve);
        track.scale = vec3_channel_curve(*scale, end);
        track.scalar = scalar_channel_curve(*scalar, end);
        if (auto done = expect_consumed(p); !done) return done;
        see(track.object, track.target);
        clip.tracks.push_back(std::move(track));
        return {};
    }

    // Three words: the object, then two values stored as they are. The event gets the current
    // frame.
    Step event(Bytes& p) {
        std::uint32_t words[3];
        for (auto& w : words) {
            auto read = read_word(p);
            if (!read) return std::unexpected(read.error());
            w = *read;
        }
        // Stored before the object is resolved and the length checked. If either fails, the error
        // ends the decode and the clip is dropped with the decoder, so the early entry does not
        // get out.
        clip.events.push_back({.frame = frame, .object = words[0], .first = words[1], .second = words[2]});
        auto target = resolve_external_binding(words[0], metadata, object_count, &bindings);
        if (!target) return std::unexpected(target.error());
        if (auto done = expect_consumed(p); !done) return done;
        see(words[0], *target);
        return {};
    }

    // Mode bits 0 to 2 select the u channel and bits 3 to 5 the v channel. The object is stored as
    // read: its binding is not resolved and it is not added to clip.objects.
    Step uv_scroll(Bytes& p) {
        auto object = read_word(p);
        if (!object) return std::unexpected(object.error());
        auto mode = read_word(p);
        if (!mode) return std::unexpected(mode.error());
        auto u = read_scalar_channel(p, *mode & 7);
        if (!u) return std::unexpected(u.error());
        auto v = read_scalar_channel(p, (*mode >> 3) & 7);
        if (!v) return std::unexpected(v.error());
        if (auto done = expect_consumed(p); !done) return done;
        clip.uv_scrolls.push_back({scalar_channel_curve(*u, clip.frame_count), scalar_channel_curve(*v, clip.frame_count),
                                   *object});
        return {};
    }

    // One key of a morph channel: the object, a count, then pairs of target index and weight. The
    // targets are checked against the object directory; the object itself is not, nor is it added
    // to clip.objects.
    Step morph(Bytes& p) {
        auto object = read_word(p);
        if (!object) return std::unexpected(object.error());
        auto count = read_word(p);
        if (!count) return std::unexpected(count.error());
        // The low 16 bits are the pair count; the upper half is ignored.
        const std::uint32_t n = *count & 0xFFFFu;
        // A pair takes 8 bytes. Checking before the reserve ties the allocation to the data
        // present: with 20 bytes left, 20 / 8 is 2, so a count of 3 fails here.
        if (p.size() / 8 < n) return std::unexpected(animation_source_error("morph pairs exceed record"));
        MorphKey key;
        key.frame = frame;
        key.weights.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto target = read_object_index(p, object_count);
            if (!target) return std::unexpected(target.error());
            auto weight = read_word(p);
            if (!weight) return std::unexpected(weight.error());
            key.weights.push_back({*target, f32(*weight)});
        }
        if (auto done = expect_consumed(p); !done) return done;
        // Records for the same object add keys to one channel, in file order. The map holds a
        // position, not a pointer, because clip.morphs may reallocate as it grows; size() is taken
        // before the push, so it is the new channel's index.
        const auto [channel, added] = morph_of_object.try_emplace(*object, clip.morphs.size());
        if (added) clip.morphs.push_back({{}, *object});
        clip.morphs[channel->second].keys.push_back(std::move(key));
        return {};
    }

    // Keeps one entry per kind, in order of first appearance, and raises its count on repeats.
    void skip(std::uint16_t kind) {
        auto entry = std::find_if(clip.skipped_kinds.begin(), clip.skipped_kinds.end(),
                                  [&](const SkippedKind& s) { return s.kind == kind; });
        if (entry == clip.skipped_kinds.end()) clip.skipped_kinds.push_back({kind, 1});
        else ++entry->count;
    }

    // Builds the lookup tables, indexed by position in clip.objects. It must run after the last
    // sub-record, because the tables are sized from the final object list.
    void finish_indices() {
        const std::size_t n = clip.objects.size();
        clip.object_position.clear();
        for (std::size_t i = 0; i < n; ++i) clip.object_position.emplace(clip.objects[i].object, static_cast<std::uint32_t>(i));
        clip.track_of_object.assign(n, std::nullopt);
        for (std::size_t t = 0; t < clip.tracks.size(); ++t) {
            auto& entry = clip.track_of_object[clip.object_position.at(clip.tracks[t].object)];
            // When an object has several tracks, the first in file order is the one indexed; later
            // ones remain in clip.tracks.
            if (!entry) entry = static_cast<std::uint32_t>(t);
        }
        clip.poses_of_object.assign(n, {});
        // Unlike tracks, all poses of an object are kept, as indices into clip.sparse_poses in
        // file order.
        for (std::size_t s = 0; s < clip.sparse_poses.size(); ++s)
            clip.poses_of_object[clip.object_position.at(clip.sparse_poses[s].object)].push_back(static_cast<std::uint32_t>(s));
        clip.object_sources.assign(n, std::nullopt);
        for (std::size_t i = 0; i < n; ++i) {
            // An entry in external_firsts takes precedence, and the parent is consulted only when
            // there is none, even if that entry is 0.
            const std::uint32_t object = clip.objects[i].object;
            std::uint32_t source = 0;
            if (auto first = metadata.external_firsts.find(object); first != metadata.external_firsts.end())
                source = first->second;
            else if (auto parent = metadata.parents.find(object); parent != metadata.parents.end())
                source = parent->second;
            // A source of 0 counts as none, and an object cannot be its own source. A source that
            // does not appear in the clip also leaves the entry empty, with no search further up
            // the parents.
            if (source == 0 || source == object) continue;
            if (auto position = clip.object_position.find(source); position != clip.object_position.end())
                clip.object_sources[i] = position->second;
        }
    }
};

// Reads a count, then that many keys of a frame word plus a value. key_bytes is the size of the
// whole key with its frame, and read_value must advance the cursor by key_bytes - 4, or the
// following keys are read from the wrong place.
template <typename Key, typename ReadValue>
std::expected<std::vector<Key>, AssetError> read_keys(Bytes& cursor, std::size_t key_bytes, ReadValue read_value) {
    auto count = read_word(cursor);
    if (!count) return std::unexpected(count.error());
    // Dividing the remaining size avoids a product that could overflow. This one check covers the
    // whole loop, whose loads have no length check of their own.
    if (*count == 0 || cursor.size() / key_bytes < *count)
        return std::unexpected(animation_source_error("empty or truncated keyed channel"));
    std::vector<Key> keys;
    keys.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::uint32_t frame = load_le_u32(cursor, 0);
        cursor = cursor.subspan(4);
        // Keys stay in file order; frames are neither sorted nor checked for order here.
        keys.push_back({frame, read_value(cursor)});
    }
    return keys;
}

}  // namespace

AssetError animation_source_error(const char* reason) {
    return AssetError::format(std::string{"Lathrim animation source: "} + reason);
}

AssetError truncated_animation_payload() { return animation_source_error("truncated record payload"); }

// On failure the cursor stays where it was. short_payload is called only then, which lets a caller
// choose the error for truncated data.
std::expected<std::uint32_t, AssetError> read_word(Bytes& cursor, ShortPayloadError short_payload) {
    if (cursor.size() < 4) return std::unexpected(short_payload());
    const std::uint32_t word = load_le_u32(cursor, 0);
    cursor = cursor.subspan(4);
    return word;
}

// Layout: a kind word of which the low 16 bits count, a payload length in words, then the payload.
// On success the cursor stands at the next sub-record, whether or not the caller understands this
// one, which is what makes skipping kinds possible.
std::expected<SubRecord, AssetError> read_sub_record(Bytes& cursor, ShortPayloadError short_payload) {
    auto kind = read_word(cursor, short_payload);
    if (!kind) return std::unexpected(kind.error());
    auto words = read_word(cursor, short_payload);
    if (!words) return std::unexpected(words.error());
    // Widened before multiplying: a length of 0x40000000 words is 2^32 bytes, which would wrap to
    // 0 in 32 bits and pass the check below.
    const std::uint64_t bytes = std::uint64_t{*words} * 4;
    if (bytes > cursor.size()) return std::unexpected(short_payload());
    SubRecord sub{static_cast<std::uint16_t>(*kind & 0xFFFFu), cursor.first(static_cast<std::size_t>(bytes))};
    cursor = cursor.subspan(static_cast<std::size_t>(bytes));
    return sub;
}

// Accepts 0 to object_count - 1. The cursor has already moved past the word when the range check
// fails.
std::expected<std::uint32_t, AssetError> read_object_index(Bytes& cursor, std::uint64_t object_count) {
    auto object = read_word(cursor);
    if (!object) return object;
    if (*object >= object_count) return std::unexpected(animation_source_error("object outside source directory"));
    return object;
}

// Checks all 12 bytes at once, so a short payload leaves the cursor unmoved.
std::expected<NativeVec3, AssetError> read_vec3(Bytes& cursor) {
    if (cursor.size() < 12) return std::unexpected(truncated_animation_payload());
    const NativeVec3 v{f32(load_le_u32(cursor, 0)), f32(load_le_u32(cursor, 4)), f32(load_le_u32(cursor, 8))};
    cursor = cursor.subspan(12);
    return v;
}

// Mode 0 reads nothing and gives a default channel, 1 reads one value, 2 reads a counted key list;
// 3 to 7 are errors, since their length is not known here. A keyed channel with two keys takes 4 +
// 2 × 8 = 20 bytes.
std::expected<ScalarChannel, AssetError> read_scalar_channel(Bytes& cursor, std::uint32_t mode) {
    switch (mode) {
        case 0: return ScalarChannel{};
        case 1: {
            auto value = read_word(cursor);
            if (!value) return std::unexpected(value.error());
            return ScalarChannel{CurveKind::Constant, f32(*value), {}};
        }
        case 2: {
            auto keys = read_keys<ScalarKey>(cursor, 8, [](Bytes& c) {
                const NativeFloat v = f32(load_le_u32(c, 0));
                c = c.subspan(4);
                return v;
            });
            if (!keys) return std::unexpected(keys.error());
            return ScalarChannel{CurveKind::Keyed, {}, std::move(*keys)};
        }
        default: return std::unexpected(animation_source_error("unsupported channel playback mode"));
    }
}

// The same modes as the scalar channel with three words per value, so a key is 16 bytes: the frame
// and 12 bytes of vector. Two keys take 4 + 2 × 16 = 36 bytes.
std::expected<Vec3Channel, AssetError> read_vec3_channel(Bytes& cursor, std::uint32_t mode) {
    switch (mode) {
        case 0: return Vec3Channel{};
        case 1: {
            auto value = read_vec3(cursor);
            if (!value) return std::unexpected(value.error());
            return Vec3Channel{CurveKind::Constant, *value, {}};
        }
        case 2: {
            auto keys = read_keys<Vec3Key>(cursor, 16, [](Bytes& c) {
                const NativeVec3 v{f32(load_le_u32(c, 0)), f32(load_le_u32(c, 4)), f32(load_le_u32(c, 8))};
                c = c.subspan(12);
                return v;
            });
            if (!keys) return std::unexpected(keys.error());
            return Vec3Channel{CurveKind::Keyed, {}, std::move(*keys)};
        }
        default: return std::unexpected(animation_source_error("unsupported channel playback mode"));
    }
}

// Called once a payload has been read in full. Leftover bytes mean that its layout differs from
// the one assumed, so the record is refused rather than half understood.
std::expected<void, AssetError> expect_consumed(Bytes cursor) {
    if (!cursor.empty()) return std::unexpected(animation_source_error("unconsumed record words"));
    return {};
}

// Follows external targets until an id has no entry, and returns that id. With 5 bound to 9 and 9
// to 12, object 5 gives 12, and the memo then maps both 5 and 9 to 12. An object without an entry
// is returned as it is, without a range check. memo may be null; if given, it must be reused with
// the same metadata and object_count, because a hit skips the checks.
std::expected<std::uint32_t, AssetError> resolve_external_binding(std::uint32_t object, const SceneMetadata& metadata,
                                                                  std::uint64_t object_count, ExternalBindingMemo* memo) {
    const auto& targets = metadata.external_targets;
    std::unordered_set<std::uint32_t> visited;
    std::vector<std::uint32_t> path;
    std::uint32_t current = object;
    for (auto entry = targets.find(current); entry != targets.end(); entry = targets.find(current)) {
        // Every id of a resolved chain ends where the chain does, so a known id ends this walk too.
        if (memo) {
            if (const auto known = memo->find(current); known != memo->end()) {
                current = known->second;
                break;
            }
        }
        // With 5 bound to 9 and 9 to 5, the third pass meets 5 again and stops here; without this
        // the walk would not end.
        if (!visited.insert(current).second)
            return std::unexpected(animation_source_error("cyclic external object binding"));
        if (entry->second >= object_count)
            return std::unexpected(animation_source_error("external target outside source directory"));
        if (memo) path.push_back(current);
        current = entry->second;
    }
    // Reached only when the chain resolved, so ids of a cyclic or out-of-range chain do not enter
    // the memo.
    if (memo)
        for (const std::uint32_t id : path) memo->emplace(id, current);
    return current;
}

// The payload is three words (object, frame count, body length in words) and then the body, which
// must fill the rest exactly. Bytes of the member after the envelope are not looked at. texts
// supplies the wording for a bad offset, kind or body size, while truncation and a bad object
// index use the shared errors.
std::expected<AnimationEnvelope, AssetError> read_animation_envelope(Bytes member, std::uint64_t offset,
                                                                     std::uint64_t object_count,
                                                                     const AnimationEnvelopeTexts& texts) {
    // Guards the subspan below. An offset equal to the size passes and then fails as a truncated
    // sub-record.
    if (offset > member.size()) return std::unexpected(texts.error(texts.outside));
    Bytes rest = member.subspan(static_cast<std::size_t>(offset));
    auto envelope = read_sub_record(rest);
    if (!envelope) return std::unexpected(envelope.error());
    if (envelope->kind != WBX_KIND_ANIMATION) return std::unexpected(texts.error(texts.wrong_kind));
    Bytes payload = envelope->payload;
    auto object = read_object_index(payload, object_count);
    if (!object) return std::unexpected(object.error());
    auto frames = read_word(payload);
    if (!frames) return std::unexpected(frames.error());
    auto body_words = read_word(payload);
    if (!body_words) return std::unexpected(body_words.error());
    if (payload.size() != std::uint64_t{*body_words} * 4) return std::unexpected(texts.error(texts.body_size));
    return AnimationEnvelope{*object, *frames, payload};
}

std::expected<AnimationClip, AssetError> decode_animation_record(const WbxIndex& index, const SceneMetadata& metadata,
                                                                 std::uint64_t offset) {
    static constexpr AnimationEnvelopeTexts TEXTS{animation_source_error, "animation outside asset",
                                                  "expected an animation envelope",
                                                  "animation body size disagrees with envelope"};
    // Positional initialisation, so the values must follow the order of Decoder's fields.
    Decoder decoder{metadata, index.objects.size(), {}, 0, {}, {}, {}};
    auto envelope = read_animation_envelope(index.member(), offset, decoder.object_count, TEXTS);
    if (!envelope) return std::unexpected(envelope.error());
    // A reference into the decoder, so what is set here is visible to its methods.
    AnimationClip& clip = decoder.clip;
    clip.record_offset = offset;
    clip.object = envelope->object;
    clip.frame_count = envelope->frame_count;
    Bytes body = envelope->body;
    while (true) {
        if (body.empty()) return std::unexpected(animation_source_error("missing terminal frame marker"));
        auto sub = read_sub_record(body);
        if (!sub) return std::unexpected(sub.error());
        Bytes p = sub->payload;
        // Starts as success, so the cases that do not assign it, frame markers and skipped kinds,
        // pass the check after the switch.
        Step step;
        switch (sub->kind) {
            case ANIMATION_SUB_POSE: step = decoder.pose(p); break;
            case ANIMATION_SUB_TRACK: step = decoder.track(p); break;
            case ANIMATION_SUB_EVENT: step = decoder.event(p); break;
            case ANIMATION_SUB_UV_SCROLL: step = decoder.uv_scroll(p); break;
            case ANIMATION_SUB_MORPH: step = decoder.morph(p); break;
            case ANIMATION_SUB_FRAME: {
                auto word = read_word(p);
                if (!word) return std::unexpected(word.error());
                if (auto done = expect_consumed(p); !done) return std::unexpected(done.error());
                decoder.frame = *word;
                // A smaller value is an ordinary marker and decoding goes on; from the terminal
                // value upward it ends the clip.
                if (*word < ANIMATION_TERMINAL_FRAME) break;
                if (!body.empty()) return std::unexpected(animation_source_error("unconsumed record words"));
                // 0xFFFFFFFE is -2 as a signed word; the clip records whether it ended with this
                // value or another terminal one.
                clip.ends_with_minus_two = *word == 0xFFFFFFFEu;
                decoder.finish_indices();
                // The indices must be complete before this move, which empties the decoder's clip.
                return std::move(decoder.clip);
            }
            default:
                if (!is_skipped_kind(sub->kind)) return std::unexpected(animation_source_error("unknown animation command"));
                decoder.skip(sub->kind);
                break;
        }
        if (!step) return std::unexpected(step.error());
    }
}

// The result runs parallel to refs: clip i comes from refs[i]. The first record that fails
// discards the clips decoded before it.
std::expected<std::vector<AnimationClip>, AssetError> decode_scene_animations(std::span<const AnimationRef> refs,
                                                                              const WbxIndex& index,
                                                                              const SceneMetadata& metadata) {
    std::vector<AnimationClip> clips;
    clips.reserve(refs.size());
    for (const AnimationRef& ref : refs) {
        auto clip = decode_animation_record(index, metadata, ref.record_start);
        if (!clip) return std::unexpected(clip.error());
        clips.push_back(std::move(*clip));
    }
    return clips;
}

// Decodes the first reference whose object bears the name; later ones with the same name are not
// reached. member serves only the not-found message.
std::expected<AnimationClip, AssetError> member_animation(const WbxIndex& index, const SceneMetadata& metadata,
                                                          std::string_view member, std::string_view animation) {
    for (const AnimationRef& ref : metadata.animation_refs) {
        // The range test must come first, as it guards the indexing; a reference outside the
        // directory is passed over, not reported.
        if (ref.object < index.objects.size() && index.objects[ref.object].name == animation)
            return decode_animation_record(index, metadata, ref.record_start);
    }
    return std::unexpected(AssetError::not_found(std::string{member} + ":" + std::string{animation}));
}

// Each call goes through the fetch and both parsers. A caller that needs several animations of one
// member can keep the index and metadata and call member_animation instead.
std::expected<AnimationClip, AssetError> load_member_animation(const Archive& archive, std::string_view member,
                                                               std::string_view animation) {
    auto bytes = fetch_archive_member(archive, member);
    if (!bytes) return std::unexpected(bytes.error());
    auto index = parse_wbx_index(*bytes);
    if (!index) return std::unexpected(index.error());
    auto metadata = parse_scene_metadata(*index);
    if (!metadata) return std::unexpected(metadata.error());
    return member_animation(*index, *metadata, member, animation);
}

}  // namespace ostwend::data
