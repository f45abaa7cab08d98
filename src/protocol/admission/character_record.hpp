#pragma once

// A character as an area reports it: where, who, how it looks and holds itself, its points and what it is doing;
// and the pose reader the response bodies share.

#include "protocol/admission/appearance.hpp"
#include "protocol/admission/location.hpp"
#include "protocol/admission/message.hpp"
#include "protocol/codec/pose.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace ostwend::protocol {

inline constexpr std::size_t POSE_WIRE_BYTES = 21;

/// Four f32, the mode byte (above 2 is InvalidValue at once), the word; the bounds are tested last.
std::expected<Pose, MessageError> read_pose(BodyReader& reader);
void append_pose(std::vector<std::uint8_t>& out, const Pose& pose);

struct CharacterLink {
    std::uint64_t link_id = 0;
    std::int32_t link_index = 0;
    std::uint64_t link_value = 0;
    friend bool operator==(const CharacterLink&, const CharacterLink&) = default;
};

struct Activity {
    std::uint8_t mode = 0;
    float phase = 0.0f;
    bool active = false;
    std::int16_t value_a = 0;
    std::uint16_t value_b = 0;
    std::int16_t value_c = 0;
    std::int16_t value_d = 0;
    std::uint8_t kind = 0;
    std::uint32_t word_a = 0;
    std::uint32_t word_b = 0;
    float point_x = 0.0f;
    float point_y = 0.0f;
    friend bool operator==(const Activity&, const Activity&) = default;
};

inline constexpr std::uint16_t CHARACTER_OPTION_C_MAX = 121;
inline constexpr std::uint64_t CHARACTER_CONDITION_LIMIT = std::uint64_t{1} << 35;

struct CharacterRecord {
    AreaLocation location;
    std::optional<CharacterLink> link;
    std::optional<std::uint32_t> extra;
    Identity identity{};
    std::uint32_t player = 0;
    Appearance appearance;
    ItemRef weapon;
    Pose pose;
    std::uint32_t word = 0;
    std::optional<std::uint16_t> option_a;
    std::optional<std::uint16_t> option_b;
    std::optional<std::uint16_t> option_c;
    std::int16_t hp = 0;
    std::int16_t hp_max = 0;
    std::int16_t sp = 0;
    std::int16_t sp_max = 0;
    std::uint64_t condition_bits = 0;
    std::uint8_t code = 0;
    bool flag = false;
    std::optional<Activity> activity;
    friend bool operator==(const CharacterRecord&, const CharacterRecord&) = default;
};

/// 0..18, 20..34 or 255.
bool is_valid_character_code(std::uint8_t code);

/// The activity's own rules and its point inside the scene's extent.
bool is_valid_activity(const Activity& activity, const AreaScene& scene);

/// The appearance (class, variant and colour tested as read, then the model count) and a weapon of its class.
std::expected<std::pair<Appearance, ItemRef>, MessageError> read_appearance_and_weapon(BodyReader& reader);

/// One record in wire order; each field's rule is tested as it is read, the activity's after its last field.
std::expected<CharacterRecord, MessageError> decode_character_record(BodyReader& reader);

}  // namespace ostwend::protocol
