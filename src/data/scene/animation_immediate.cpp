/*
 * Decodes one animation record straight into a list of poses and word records, each stamped with
 * its frame, without building curves. After the envelope checks, decode_immediate_animation walks
 * the sub-records in stored order, and a frame marker sets the frame for the records after it. The
 * sole successful exit is a terminal marker with nothing behind it; anything malformed or of
 * unknown kind ends the decode with a format error.
 */
#include "data/scene/animation_immediate.hpp"

#include "data/scene/animation.hpp"
#include "data/scene/wbx_types.hpp"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_set>

namespace ostwend::data {
namespace {

constexpr const char* IMMEDIATE_EXTENT = "record exceeds its enclosing extent";
constexpr const char* IMMEDIATE_UNCONSUMED = "unconsumed record words";

AssetError immediate_error(const char* reason) {
    return AssetError::format(std::string{"Lathrim immediate animation: "} + reason);
}

// Passed to the shared readers as their short-payload callback, so a cut-off record is reported
// with this decoder's prefix instead of their default text.
AssetError outside_extent() { return immediate_error(IMMEDIATE_EXTENT); }

// Records of these kinds are skipped without looking at their payload; tracks, events, texture
// scrolls and morphs therefore leave no trace in the result.
bool is_ignored_kind(std::uint16_t kind) {
    return kind == 0x0005 || kind == 0x0102 || kind == 0x0108 || kind == 0x0201 || kind == 0x0202 ||
           (kind >= 0x0601 && kind <= 0x0609) || kind == 0x0802 || kind == 0x0803 || kind == ANIMATION_SUB_MORPH;
}

/// max(0, x) then min(1, m), each keeping its second operand unless the first is strictly beyond it, so
/// a NaN and −0.0 pass through.
NativeFloat clamp_unit(NativeFloat x) {
    const float value = std::bit_cast<float>(x.bits);
    // Operand order matters: written as value > 0 ? value : 0, a NaN would turn into 0. With this
    // form -0.25 gives 0 and 1.5 goes on to become 1.
    const float m = 0.0f > value ? 0.0f : value;
    const float out = 1.0f < m ? 1.0f : m;
    return {std::bit_cast<std::uint32_t>(out)};
}

}  // namespace

std::expected<ImmediateAnimation, AssetError> decode_immediate_animation(Bytes member, std::uint64_t offset) {
    // An offset equal to the size passes and leaves an empty rest, which the record reader then
    // has to refuse.
    if (offset > member.size()) return std::unexpected(immediate_error("animation offset outside asset"));
    Bytes rest = member.subspan(static_cast<std::size_t>(offset));
    auto envelope = read_sub_record(rest, outside_extent);
    if (!envelope) return std::unexpected(envelope.error());
    if (envelope->kind != WBX_KIND_ANIMATION) return std::unexpected(immediate_error("expected an animation header"));
    Bytes payload = envelope->payload;
    // Guards both the load at byte 8 and the subspan that skips the three header words.
    if (payload.size() < 12) return std::unexpected(outside_extent());
    const std::uint32_t body_words = load_le_u32(payload, 8);
    Bytes body = payload.subspan(12);
    // Widened to 64 bits because a count such as 0x40000000 times 4 would wrap to 0 in 32 bits and
    // match an empty body.
    if (body.size() != std::uint64_t{body_words} * 4)
        return std::unexpected(immediate_error("animation body size disagrees with its envelope"));
    ImmediateAnimation out;
    std::unordered_set<std::uint32_t> seen_objects;  // out.objects keeps the first-seen order
    // Records ahead of the first marker belong to frame 0.
    std::uint32_t frame = 0;
    while (true) {
        if (body.empty()) return std::unexpected(immediate_error("animation has no terminal frame marker"));
        auto sub = read_sub_record(body, outside_extent);
        if (!sub) return std::unexpected(sub.error());
        Bytes p = sub->payload;
        switch (sub->kind) {
            case ANIMATION_SUB_POSE: {
                // Thirteen words: object, mode, three each for position, rotation and scale, then
                // the scalar and the flag.
                if (p.size() != 52) return std::unexpected(immediate_error("expected a complete object pose"));
                const std::uint32_t mode = load_le_u32(p, 4);
                // Bits 1 to 11 must be clear; bit 0 and the bits above 11 are not checked.
                if ((mode & 0x0FFEu) != 0) return std::unexpected(immediate_error("sparse object pose is unsupported"));
                ImmediatePose pose;
                pose.frame = frame;
                pose.object = load_le_u32(p, 0);
                for (std::size_t c = 0; c < 3; ++c) {
                    pose.position[c] = {load_le_u32(p, 8 + 4 * c)};
                    pose.rotation_degrees[c] = {load_le_u32(p, 20 + 4 * c)};
                    pose.scale[c] = {load_le_u32(p, 32 + 4 * c)};
                }
                pose.scalar = clamp_unit({load_le_u32(p, 44)});
                pose.flag = (load_le_u32(p, 48) & 1u) != 0;
                if (seen_objects.insert(pose.object).second) out.objects.push_back(pose.object);
                out.poses.push_back(pose);
                break;
            }
            case ANIMATION_SUB_WORDS: {
                auto object = read_word(p, outside_extent);
                if (!object) return std::unexpected(object.error());
                auto mask = read_word(p, outside_extent);
                if (!mask) return std::unexpected(mask.error());
                ImmediateWordRecord record;
                record.frame = frame;
                record.object = *object;
                record.mask = *mask;
                for (std::size_t slot = 0; slot < 8; ++slot) {
                    // A set bit means the slot is absent, and slot n is governed by bit n + 1.
                    // Mask 0x06 omits slots 0 and 1, so six words follow and the payload is 32
                    // bytes in total.
                    if ((*mask >> (slot + 1)) & 1u) continue;
                    auto word = read_word(p, outside_extent);
                    if (!word) return std::unexpected(word.error());
                    record.words[slot] = *word;
                }
                if (!p.empty()) return std::unexpected(immediate_error(IMMEDIATE_UNCONSUMED));
                out.word_records.push_back(record);
                break;
            }
            case ANIMATION_SUB_FRAME: {
                auto word = read_word(p, outside_extent);
                if (!word) return std::unexpected(word.error());
                if (!p.empty()) return std::unexpected(immediate_error(IMMEDIATE_UNCONSUMED));
                frame = *word;
                // An ordinary marker leaves just the switch, and the loop goes on with the new
                // frame.
                if (*word < ANIMATION_TERMINAL_FRAME) break;
                // The terminal marker has to be the last record, so leftover body bytes are an
                // error.
                if (!body.empty()) return std::unexpected(immediate_error(IMMEDIATE_UNCONSUMED));
                return out;
            }
            default:
                if (!is_ignored_kind(sub->kind)) return std::unexpected(immediate_error("unknown animation record kind"));
                break;
        }
    }
}

}  // namespace ostwend::data
