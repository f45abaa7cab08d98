/*
 * Reads a character record from a message body field by field in wire order, with the pose, the
 * look with its weapon, and the activity rules in functions of their own. A broken rule ends the
 * decode with InvalidValue, so a record comes back only when all its parts have passed. The
 * location is read first and its scene kept, because the activity at the very end is judged
 * against it. A pose can also be written back out in the order it is read.
 */
#include "protocol/admission/character_record.hpp"
#include "protocol/expected_try.hpp"

#include <variant>

namespace ostwend::protocol {

namespace {

template <typename T>
std::expected<std::optional<T>, MessageError> character_read_optional_u16(BodyReader& reader) {
    OSTWEND_PROTOCOL_TRY(tag, reader.read_tag());
    // An absent value is a success that holds nullopt, not an error, and only the tag has been
    // consumed.
    if (!*tag) return std::nullopt;
    OSTWEND_PROTOCOL_TRY(v, reader.read_u16());
    return std::optional<T>{static_cast<T>(*v)};
}

// Zero current points are allowed but a zero maximum is not: 0 of 1 passes, while 0 of 0 and 5 of
// 4 fail.
bool character_points_valid(std::int16_t current, std::int16_t max) {
    return current >= 0 && current <= max && max > 0;
}

}  // namespace

std::expected<Pose, MessageError> read_pose(BodyReader& reader) {
    Pose pose;
    OSTWEND_PROTOCOL_TRY(x, reader.read_f32());
    OSTWEND_PROTOCOL_TRY(y, reader.read_f32());
    OSTWEND_PROTOCOL_TRY(z, reader.read_f32());
    OSTWEND_PROTOCOL_TRY(facing, reader.read_f32());
    OSTWEND_PROTOCOL_TRY(mode, reader.read_u8());
    // Tested before the cast below, so no number above 2 is ever turned into a PoseMode.
    if (*mode > 2) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(word, reader.read_u32());
    pose.x = *x;
    pose.y = *y;
    pose.z = *z;
    pose.facing = *facing;
    pose.pose_mode = static_cast<PoseMode>(*mode);
    pose.pose_word = *word;
    // check_pose takes the whole pose, so it can run only once the fields are filled in.
    if (!check_pose(pose)) return std::unexpected(MessageError::InvalidValue);
    return pose;
}

// The order and widths must stay in step with read_pose. Nothing is checked here, so a pose that
// read_pose would refuse is still written.
void append_pose(std::vector<std::uint8_t>& out, const Pose& pose) {
    append_f32(out, pose.x);
    append_f32(out, pose.y);
    append_f32(out, pose.z);
    append_f32(out, pose.facing);
    append_u8(out, static_cast<std::uint8_t>(pose.pose_mode));
    append_u32(out, pose.pose_word);
}

// Of the byte's range this refuses 19 and 35 to 254.
bool is_valid_character_code(std::uint8_t code) { return code <= 18 || (code >= 20 && code <= 34) || code == 255; }

// Limits that hold in any scene are tested first, then the visit applies the range that belongs to
// the scene's own type.
bool is_valid_activity(const Activity& a, const AreaScene& scene) {
    if (a.mode == 1 || a.mode > 5) return false;
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(a.phase >= 0.0f && a.phase <= 1.0f)) return false;
    if (a.value_a < 0) return false;
    // Kinds 0 to 21 and 25 pass.
    if (a.kind >= 22 && a.kind != 25) return false;
    if (a.word_a > 0xFFFFFFu) return false;
    if (!is_bounded_coordinate(a.point_x) || !is_bounded_coordinate(a.point_y)) return false;
    return std::visit(
        [&a](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Surface>) {
                // Both ends are included here, so 48000 passes, whereas the dungeon range below
                // stops just short of 60000.
                return a.point_x >= 0.0f && a.point_x <= 48000.0f && a.point_y >= 0.0f && a.point_y <= 48000.0f;
            } else if constexpr (std::is_same_v<S, Dungeon>) {
                if (s.index > 2 || s.floor > 9 || s.room > 14) return false;
                return a.point_x >= 0.0f && a.point_x < 60000.0f && a.point_y >= 0.0f && a.point_y < 60000.0f;
            } else {
                // The remaining scene type adds no range for the point, which is held only by the
                // is_bounded_coordinate test above.
                return s.section <= 1;
            }
        },
        scene);
}

std::expected<std::pair<Appearance, ItemRef>, MessageError> read_appearance_and_weapon(BodyReader& reader) {
    OSTWEND_PROTOCOL_TRY(cls, reader.read_u8());
    // This must precede the model test below, which uses the class as an index into the counts.
    if (*cls >= APPEARANCE_MODEL_COUNTS.size()) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(model, reader.read_u8());
    OSTWEND_PROTOCOL_TRY(variant, reader.read_u8());
    if (*variant > APPEARANCE_MAX_VARIANT) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(colour, reader.read_u8());
    if (*colour > APPEARANCE_MAX_COLOUR) return std::unexpected(MessageError::InvalidValue);
    if (*model >= APPEARANCE_MODEL_COUNTS[*cls]) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(weapon, read_item_ref(reader));
    // The weapon has to belong to the character's class, so a look that is valid by itself can
    // still be refused here.
    if (weapon->category != *cls) return std::unexpected(MessageError::InvalidValue);
    // The initialiser follows the struct's member order, not the order of the reads above;
    // swapping two of these bytes would still compile.
    return std::pair{Appearance{*cls, *colour, *variant, *model}, *weapon};
}

std::expected<CharacterRecord, MessageError> decode_character_record(BodyReader& reader) {
    CharacterRecord r;
    OSTWEND_PROTOCOL_TRY(location, read_area_location(reader));
    r.location = *location;

    OSTWEND_PROTOCOL_TRY(link_tag, reader.read_tag());
    if (*link_tag) {
        CharacterLink link;
        OSTWEND_PROTOCOL_TRY(id, reader.read_u64());
        OSTWEND_PROTOCOL_TRY(index, reader.read_u32());
        link.link_id = *id;
        link.link_index = static_cast<std::int32_t>(*index);
        // The index travels unsigned, so wire values from 0x80000000 up turn negative in the cast
        // and are refused before the last link field is read.
        if (link.link_index < 0) return std::unexpected(MessageError::InvalidValue);
        OSTWEND_PROTOCOL_TRY(value, reader.read_u64());
        link.link_value = *value;
        r.link = link;
    }
    OSTWEND_PROTOCOL_TRY(extra_tag, reader.read_tag());
    if (*extra_tag) {
        OSTWEND_PROTOCOL_TRY(extra, reader.read_u32());
        r.extra = *extra;
    }

    OSTWEND_PROTOCOL_TRY(identity, reader.read_array<16>());
    r.identity = *identity;
    OSTWEND_PROTOCOL_TRY(player, reader.read_u32());
    if (*player == 0) return std::unexpected(MessageError::InvalidValue);
    r.player = *player;

    OSTWEND_PROTOCOL_TRY(looks, read_appearance_and_weapon(reader));
    r.appearance = looks->first;
    r.weapon = looks->second;

    OSTWEND_PROTOCOL_TRY(pose, read_pose(reader));
    r.pose = *pose;
    OSTWEND_PROTOCOL_TRY(word, reader.read_u32());
    r.word = *word;

    OSTWEND_PROTOCOL_TRY(option_a, character_read_optional_u16<std::uint16_t>(reader));
    OSTWEND_PROTOCOL_TRY(option_b, character_read_optional_u16<std::uint16_t>(reader));
    OSTWEND_PROTOCOL_TRY(option_c, character_read_optional_u16<std::uint16_t>(reader));
    // The limit applies only when the option is present, and it is tested after all three options
    // have been read.
    if (*option_c && **option_c > CHARACTER_OPTION_C_MAX) return std::unexpected(MessageError::InvalidValue);
    r.option_a = *option_a;
    r.option_b = *option_b;
    r.option_c = *option_c;

    OSTWEND_PROTOCOL_TRY(hp, reader.read_i16());
    OSTWEND_PROTOCOL_TRY(hp_max, reader.read_i16());
    OSTWEND_PROTOCOL_TRY(sp, reader.read_i16());
    OSTWEND_PROTOCOL_TRY(sp_max, reader.read_i16());
    // All four numbers are read before either pair is judged, so a body that ends within them
    // fails on the read rather than on the rule.
    if (!character_points_valid(*hp, *hp_max) || !character_points_valid(*sp, *sp_max))
        return std::unexpected(MessageError::InvalidValue);
    r.hp = *hp;
    r.hp_max = *hp_max;
    r.sp = *sp;
    r.sp_max = *sp_max;

    OSTWEND_PROTOCOL_TRY(conditions, reader.read_u64());
    if (*conditions >= CHARACTER_CONDITION_LIMIT) return std::unexpected(MessageError::InvalidValue);
    r.condition_bits = *conditions;
    OSTWEND_PROTOCOL_TRY(code, reader.read_u8());
    if (!is_valid_character_code(*code)) return std::unexpected(MessageError::InvalidValue);
    r.code = *code;
    OSTWEND_PROTOCOL_TRY(flag, reader.read_flag());
    r.flag = *flag;

    OSTWEND_PROTOCOL_TRY(activity_tag, reader.read_tag());
    if (*activity_tag) {
        Activity a;
        OSTWEND_PROTOCOL_TRY(mode, reader.read_u8());
        OSTWEND_PROTOCOL_TRY(phase, reader.read_f32());
        OSTWEND_PROTOCOL_TRY(active, reader.read_flag());
        OSTWEND_PROTOCOL_TRY(value_a, reader.read_i16());
        OSTWEND_PROTOCOL_TRY(value_b, reader.read_u16());
        OSTWEND_PROTOCOL_TRY(value_c, reader.read_i16());
        OSTWEND_PROTOCOL_TRY(value_d, reader.read_i16());
        OSTWEND_PROTOCOL_TRY(kind, reader.read_u8());
        OSTWEND_PROTOCOL_TRY(word_a, reader.read_u32());
        OSTWEND_PROTOCOL_TRY(word_b, reader.read_u32());
        OSTWEND_PROTOCOL_TRY(point_x, reader.read_f32());
        OSTWEND_PROTOCOL_TRY(point_y, reader.read_f32());
        a.mode = *mode;
        a.phase = *phase;
        a.active = *active;
        a.value_a = *value_a;
        a.value_b = *value_b;
        a.value_c = *value_c;
        a.value_d = *value_d;
        a.kind = *kind;
        a.word_a = *word_a;
        a.word_b = *word_b;
        a.point_x = *point_x;
        a.point_y = *point_y;
        // The rules run once the activity is complete, using the scene stored from the location at
        // the start. A point_x of 50000 is thus refused on a surface but within range in a
        // dungeon.
        if (!is_valid_activity(a, r.location.scene)) return std::unexpected(MessageError::InvalidValue);
        r.activity = a;
    }
    return r;
}

}  // namespace ostwend::protocol
