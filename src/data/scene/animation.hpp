#pragma once

// Animation records (kind 0x0700): the envelope and its sub-records decoded into an AnimationClip with
// curves, sparse poses, events, texture scrolls, morph weights and the per-object indices of the sampler.

#include "data/scene/animation_types.hpp"
#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_types.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostwend::data {

class Archive;

inline constexpr std::uint16_t ANIMATION_SUB_POSE = 0x0101;
inline constexpr std::uint16_t ANIMATION_SUB_TRACK = 0x0102;
inline constexpr std::uint16_t ANIMATION_SUB_EVENT = 0x0108;
inline constexpr std::uint16_t ANIMATION_SUB_UV_SCROLL = 0x0202;
inline constexpr std::uint16_t ANIMATION_SUB_WORDS = 0x0502;
inline constexpr std::uint16_t ANIMATION_SUB_AMBIENT = 0x0601;
inline constexpr std::uint16_t ANIMATION_SUB_MORPH = 0x1901;
inline constexpr std::uint16_t ANIMATION_SUB_FRAME = 0xFF01;
/// Frame marker words from here on end the body.
inline constexpr std::uint32_t ANIMATION_TERMINAL_FRAME = 0xFFFFFF00u;

/// The shared record readers; every error is Format with the prefix "Lathrim animation source: ", but for
/// a caller's own short-payload error.
/// The cursor is the unread rest of a payload and shrinks from the front.
AssetError animation_source_error(const char* reason);

struct SubRecord {
    std::uint16_t kind = 0;
    Bytes payload;
};

/// The error for a payload cut short; by default "truncated record payload".
using ShortPayloadError = AssetError (*)();
AssetError truncated_animation_payload();

std::expected<std::uint32_t, AssetError> read_word(Bytes& cursor,
                                                   ShortPayloadError short_payload = truncated_animation_payload);
/// A kind word (low 16 bits), a payload word count and the payload.
std::expected<SubRecord, AssetError> read_sub_record(Bytes& cursor,
                                                     ShortPayloadError short_payload = truncated_animation_payload);
/// A word below the directory's object count.
std::expected<std::uint32_t, AssetError> read_object_index(Bytes& cursor, std::uint64_t object_count);
std::expected<NativeVec3, AssetError> read_vec3(Bytes& cursor);
/// A channel by its 3-bit mode: 0 none, 1 constant, 2 keyed; 3 to 7 are refused.
std::expected<ScalarChannel, AssetError> read_scalar_channel(Bytes& cursor, std::uint32_t mode);
std::expected<Vec3Channel, AssetError> read_vec3_channel(Bytes& cursor, std::uint32_t mode);
/// "unconsumed record words" when bytes remain.
std::expected<void, AssetError> expect_consumed(Bytes cursor);

/// The header of a 0x0700 record: its object, frame count and body.
struct AnimationEnvelope {
    std::uint32_t object = 0;
    std::uint32_t frame_count = 0;
    Bytes body;
};

/// What a reader of 0x0700 records says when the offset lies past the member, the record is no animation,
/// or the body length disagrees with the header; other failures are the shared readers' own.
struct AnimationEnvelopeTexts {
    AssetError (*error)(const char* reason);
    const char* outside;
    const char* wrong_kind;
    const char* body_size;
};

/// The header of the 0x0700 record at the member offset, its object checked against the object count.
std::expected<AnimationEnvelope, AssetError> read_animation_envelope(Bytes member, std::uint64_t offset,
                                                                     std::uint64_t object_count,
                                                                     const AnimationEnvelopeTexts& texts);

/// The ends of chains already resolved for one record, by every id on them (successes only: a failure ends the record).
using ExternalBindingMemo = std::unordered_map<std::uint32_t, std::uint32_t>;

/// The object after following the metadata's external targets; cyclic or out-of-directory chains fail.
/// With a memo, each id of the map is walked once over all the calls that share it.
std::expected<std::uint32_t, AssetError> resolve_external_binding(std::uint32_t object, const SceneMetadata& metadata,
                                                                  std::uint64_t object_count,
                                                                  ExternalBindingMemo* memo = nullptr);

/// The clip of the 0x0700 record at the member offset.
std::expected<AnimationClip, AssetError> decode_animation_record(const WbxIndex& index, const SceneMetadata& metadata,
                                                                 std::uint64_t offset);

/// Every referenced animation record in reference order; the first failure ends it.
std::expected<std::vector<AnimationClip>, AssetError> decode_scene_animations(std::span<const AnimationRef> refs,
                                                                              const WbxIndex& index,
                                                                              const SceneMetadata& metadata);

/// The clip of the first animation record of the member whose object is named exactly `animation`; NotFound
/// "{member}:{animation}" when none is.
std::expected<AnimationClip, AssetError> member_animation(const WbxIndex& index, const SceneMetadata& metadata,
                                                          std::string_view member, std::string_view animation);

/// The member fetched from the archive again, its container and scene parsed, and `member_animation` of it.
std::expected<AnimationClip, AssetError> load_member_animation(const Archive& archive, std::string_view member,
                                                               std::string_view animation);

}  // namespace ostwend::data
