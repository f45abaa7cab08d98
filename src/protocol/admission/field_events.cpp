/*
 * Decodes a batch of field events from the wire and tests that each one is well formed.
 * decode_field_events reads the id, frame and kind byte, finds the kind's reader in a 256-entry
 * table built at compile time, and that reader fills the matching variant alternative in wire
 * order. Overloads chosen by field type do the reading; once the whole body is in,
 * field_event_body_ok runs the rules of the field types and then the kind's own.
 * is_valid_field_event runs the same tests on an event already in memory, so the two paths cannot
 * drift apart.
 */
#include "protocol/admission/field_events.hpp"

#include "protocol/admission/location.hpp"

#include <bit>
#include <initializer_list>
#include <utility>

namespace ostwend::protocol {

namespace {

using namespace field_events;

// The rules compare these as bit patterns, so exactly one encoding of each number passes and no
// rounding or tolerance comes in.
constexpr std::uint32_t FIELD_EVENT_ONE_BITS = 0x3F800000u;
constexpr std::uint32_t FIELD_EVENT_TWO_BITS = 0x40000000u;
// The exponent field 0x80 gives a factor of 2 and the mantissa 0x600000 adds 0.75, so the value is
// 2 * 1.75 = 3.5.
constexpr std::uint32_t FIELD_EVENT_THREE_HALVES_BITS = 0x40600000u;  // 3.5

// Comparing bits tells +0.0 from -0.0, which the float == treats as equal.
std::uint32_t field_event_bits(float v) { return std::bit_cast<std::uint32_t>(v); }
bool field_event_finite(float v) { return is_finite_bits(v); }
// -0.0 passes; NaN and the infinities fail.
bool field_event_not_negative(float v) { return field_event_finite(v) && !(v < 0.0f); }
// Zero of either sign fails, as do NaN and the infinities.
bool field_event_positive(float v) { return field_event_finite(v) && v > 0.0f; }

// Both ends belong to the range.
bool field_event_in(std::uint16_t v, std::uint16_t lo, std::uint16_t hi) { return v >= lo && v <= hi; }
bool field_event_one_of(std::uint16_t v, std::initializer_list<std::uint16_t> set) {
    for (const auto s : set)
        if (v == s) return true;
    return false;
}

// The gaps are 290, 293 and 294; 289 is still inside the first range.
bool field_event_action_skill(std::uint16_t s) {
    return field_event_in(s, 6, 289) || s == 291 || s == 292 || field_event_in(s, 295, 303);
}
// Leaves out 289 and 290. Kind9, which accepts 289 only when its actor is a player, adds that case
// in its own rule.
bool field_event_effect_skill(std::uint16_t s) { return field_event_in(s, 193, 288) || s == 291 || s == 292; }
bool field_event_paired_193(std::uint16_t s) { return field_event_one_of(s, {193, 194, 225, 226, 257, 258, 273, 274}); }
bool field_event_paired_199(std::uint16_t s) {
    return field_event_one_of(s, {199, 200, 211, 212, 231, 232, 243, 244, 263, 264});
}
bool field_event_grouped_205(std::uint16_t s) {
    if (s == 291 || s == 292) return true;
    // This test has to come before the remainder: 200 - 205 is -5 in int arithmetic, and -5 % 16
    // is -5, which would pass as less than 4.
    if (s < 205 || s > 288) return false;
    return (s - 205) % 16 < 4;  // 205..208, 221..224, ..., 285..288
}
bool field_event_paired_213(std::uint16_t s) {
    return field_event_one_of(s, {213, 214, 233, 234, 245, 246, 265, 266, 277, 278});
}
bool field_event_paired_215(std::uint16_t s) {
    return field_event_one_of(s, {215, 216, 235, 236, 247, 248, 267, 268, 279, 280});
}
bool field_event_buff_skill(std::uint16_t s) { return field_event_in(s, 187, 192) || field_event_in(s, 296, 303); }
bool field_event_trap_skill(std::uint16_t s) { return field_event_in(s, 150, 155) || s == 295; }
bool field_event_is_player(const ActorRef& a) { return std::holds_alternative<PlayerId>(a); }

// The common rules, one per field type; types not listed carry no rule.
template <typename T>
bool field_event_field_ok(const T&) {
    return true;
}
// Readers let a zero id through, so this overload and the next are where a body with one is
// refused.
bool field_event_field_ok(PlayerId p) { return p != PlayerId{}; }
bool field_event_field_ok(EntityId e) { return e != EntityId{}; }
// Picks the id overload of whichever alternative is held, so a zero id fails for players and
// entities alike.
bool field_event_field_ok(const ActorRef& a) {
    return std::visit([](auto id) { return field_event_field_ok(id); }, a);
}
bool field_event_field_ok(const Placement& p) { return is_placement(p); }
bool field_event_field_ok(const Finite4& q) { return is_finite4(q); }
bool field_event_field_ok(const Finite3& t) { return is_finite3(t); }
bool field_event_field_ok(const Direction& d) { return is_direction(d); }
bool field_event_field_ok(const Rotation& r) { return is_rotation(r); }
bool field_event_field_ok(const UniformScale& s) { return is_uniform_scale(s); }
bool field_event_field_ok(const BoundedPoint& p) { return is_bounded_point(p); }
// More specialised than the fallback, so an array is tested element by element: five placements
// must all pass, while an array of plain words or floats passes through the fallback.
template <typename T, std::size_t N>
bool field_event_field_ok(const std::array<T, N>& values) {
    for (const auto& v : values)
        if (!field_event_field_ok(v)) return false;
    return true;
}
// An absent value passes; a present one must meet the rule of its own type.
template <typename T>
bool field_event_field_ok(const std::optional<T>& v) {
    return !v || field_event_field_ok(*v);
}

// Each kind's own rules; kinds without any take the fallback.
template <typename K>
bool field_event_rules(const K&) {
    return true;
}
bool field_event_rules(const Kind4& e) { return e.selector < 6; }
bool field_event_rules(const Kind5& e) { return e.selector <= 5 && field_event_in(e.value, 256, 768); }
bool field_event_rules(const Kind6& e) { return field_event_in(e.skill, 156, 174) && !(e.flag_b && e.flag_c); }
bool field_event_rules(const Kind7& e) { return e.value != 0; }
// Kinds 10 and 43 share this kind's layout but are types of their own without an overload here, so
// a zero value passes for them.
bool field_event_rules(const Kind8& e) { return e.value != 0; }
bool field_event_rules(const Kind9& e) {
    return field_event_in(e.skill, 6, 149) || field_event_effect_skill(e.skill) ||
           (e.skill == 289 && field_event_is_player(e.actor));
}
bool field_event_rules(const Kind11& e) { return e.selector <= 5 && field_event_in(e.value, 256, 768); }
bool field_event_rules(const Kind12& e) {
    return field_event_in(e.skill, 175, 177) || field_event_in(e.skill, 181, 192) || field_event_in(e.skill, 296, 303);
}
// Source and skill are zero together or set together: source 0 with skill 150 fails, and so does
// source 7 with skill 0. With both zero, only the value is left to test.
bool field_event_rules(const Kind13& e) {
    if ((e.source == 0) != (e.skill == 0)) return false;
    if (e.skill != 0 && !field_event_trap_skill(e.skill)) return false;
    return e.value != 0;
}
// Skill 289 lies outside the grouped set and counts only for a player actor. The first scalar may
// be zero but not negative, the second may be any finite number.
bool field_event_rules(const Kind14& e) {
    return field_event_not_negative(e.scalar_a) && field_event_finite(e.scalar_b) &&
           (field_event_grouped_205(e.skill) || (e.skill == 289 && field_event_is_player(e.actor)));
}
bool field_event_rules(const Kind15& e) { return field_event_grouped_205(e.skill); }
bool field_event_rules(const Kind16& e) { return field_event_paired_193(e.skill) && field_event_finite(e.scalar); }
bool field_event_rules(const Kind17& e) {
    // The skill test runs first, so here an odd skill is the first of its pair: 213 takes variants
    // 0..7 and 214 takes 0..15. The counts are signed and may be zero.
    return field_event_paired_213(e.skill) && e.variant < (e.skill % 2 == 1 ? 8 : 16) && e.count_a >= 0 &&
           e.count_b >= 0;
}
bool field_event_rules(const Kind18& e) { return field_event_paired_213(e.skill) && e.variant <= 3; }
bool field_event_rules(const Kind19& e) { return e.other_player != e.player; }
bool field_event_rules(const Kind20& e) { return field_event_in(e.skill, 178, 180); }
bool field_event_rules(const Kind22& e) {
    // The odd skill of a pair takes variants 0..7, the even one 0..23.
    if (!field_event_paired_215(e.skill) || e.variant >= (e.skill % 2 == 1 ? 8 : 24)) return false;
    // Only two of the five pairs use the subvariant; the other skills must send 0, so 235 with
    // subvariant 1 fails while 215 with subvariant 3 passes.
    return field_event_one_of(e.skill, {215, 216, 247, 248}) ? e.subvariant <= 3 : e.subvariant == 0;
}
// Every accepted skill has its own line, since the bounds follow no common formula: 259 takes
// variants 0..2 and 260 takes 0..7. A skill without a case is refused, whatever its variant.
bool field_event_rules(const Kind24& e) {
    switch (e.skill) {
        case 195: return e.variant < 8 && e.subvariant <= 3;
        case 196: return e.variant < 15 && e.subvariant <= 3;
        case 227:
        case 275: return e.variant < 8 && e.subvariant == 0;
        case 228:
        case 276: return e.variant < 15 && e.subvariant == 0;
        case 223: return e.variant < 15 && e.subvariant < 4;
        case 259: return e.variant < 3 && e.subvariant == 0;
        case 260: return e.variant < 8 && e.subvariant == 0;
        default: return false;
    }
}
// The rotation must be exactly 0, 0, 0, 1 and the scale exactly 1, both by bits, so a -0.0 in one
// of the first three components fails.
bool field_event_rules(const Kind26& e) {
    return field_event_one_of(e.skill, {203, 204, 219, 220, 251, 252, 283, 284}) && e.variant == 0 &&
           e.subvariant == 0 && field_event_bits(e.rotation[0]) == 0 && field_event_bits(e.rotation[1]) == 0 &&
           field_event_bits(e.rotation[2]) == 0 && field_event_bits(e.rotation[3]) == FIELD_EVENT_ONE_BITS &&
           field_event_bits(e.scale) == FIELD_EVENT_ONE_BITS;
}
// The skill pairs of the span kinds: the odd skill with its variant bound, the even one with its own.
bool field_event_span_rule(const SkillVariantSpan& e, std::uint16_t odd, std::uint8_t odd_limit,
                           std::uint8_t even_limit) {
    if (e.skill == odd) return e.variant < odd_limit;
    if (e.skill == odd + 1) return e.variant < even_limit;
    return false;
}
// Skill 219 takes variants 0..31 and skill 220 takes 0..127; any other skill fails. The limits are
// exclusive in each of these span rules.
bool field_event_rules(const Kind27& e) { return field_event_span_rule(e, 219, 32, 128); }
bool field_event_rules(const Kind29& e) { return field_event_span_rule(e, 207, 48, 96); }
bool field_event_rules(const Kind31& e) { return field_event_span_rule(e, 239, 10, 40); }
bool field_event_rules(const Kind33& e) { return field_event_span_rule(e, 223, 4, 40); }
bool field_event_rules(const Kind35& e) {
    // The default case returns, so the zero is never used as a limit.
    std::uint8_t limit = 0;
    switch (e.skill) {
        case 255: limit = 8; break;
        case 256: limit = 96; break;
        case 271: limit = 20; break;
        case 272: limit = 28; break;
        case 287: limit = 16; break;
        case 288: limit = 18; break;
        default: return false;
    }
    if (e.variant >= limit) return false;
    // The third placement may be sent with 255 and 256 but need not be; with the other four skills
    // its presence alone fails the event. Its contents were already tested as a field.
    return !e.third_placement || e.skill == 255 || e.skill == 256;
}
bool field_event_rules(const Kind37& e) { return field_event_one_of(e.skill, {203, 204, 251, 252, 283, 284}); }
bool field_event_rules(const Kind39& e) { return field_event_paired_199(e.skill); }
bool field_event_rules(const Kind41& e) { return field_event_trap_skill(e.skill); }
bool field_event_rules(const Kind42& e) {
    return (e.selector == 3 || e.selector == 4 || e.selector == 10) && e.value != 0;
}
bool field_event_rules(const Kind44& e) { return field_event_action_skill(e.skill) && field_event_positive(e.scalar); }
bool field_event_rules(const Kind45& e) {
    return (field_event_in(e.mode, 2, 7) || e.mode == 0xFFFF) && field_event_positive(e.scalar);
}
// Leaves out 0, 5, 6, 11..15, 19 and everything above 20.
bool field_event_rules(const Kind48& e) {
    return field_event_one_of(e.state, {1, 2, 3, 4, 7, 8, 9, 10, 16, 17, 18, 20});
}
// The result kind decides how the value is tested: 157 passes with result kind 0 and fails with 1,
// and a result kind above 1 fails with any value.
bool field_event_rules(const Kind51& e) {
    if (e.result_kind == 0) return field_event_in(e.value, 1, 9999);
    if (e.result_kind == 1) return e.value == 156 || e.value == 162;
    return false;
}
// Mode 2 allows values 0..12, mode 0x8002 only 0, and no other mode passes.
bool field_event_rules(const Kind55& e) {
    if (!field_event_in(e.skill, 6, 149)) return false;
    return (e.mode == 2 && e.value < 13) || (e.mode == 0x8002 && e.value == 0);
}
bool field_event_rules(const Kind56& e) { return e.selector <= 2; }
bool field_event_rules(const Kind58& e) { return field_event_in(e.selector, 45, 48) || e.selector == 51; }
bool field_event_rules(const Kind60& e) { return field_event_buff_skill(e.skill); }
bool field_event_rules(const Kind61& e) { return field_event_buff_skill(e.skill); }
bool field_event_rules(const Kind63& e) { return e.selector <= 4 && field_event_positive(e.scalar); }
bool field_event_rules(const Kind64& e) { return field_event_in(e.selector, 19, 21) && e.value >= -1; }
// The field is signed, so negative revisions fail here along with 0 and 1.
bool field_event_rules(const Kind250& e) { return e.revision >= 2; }

// The fold stops at the first bad field, and the kind's rules run only after all fields passed, so
// they can count on nonzero ids and proper placements. Overloads of both checks must be declared
// above this point: argument lookup does not search the unnamed namespace, so one added further
// down would be passed over and the fallback would accept the value.
template <typename K>
bool field_event_body_ok(const K& body) {
    const bool fields_ok = std::apply([](const auto&... f) { return (field_event_field_ok(f) && ...); }, body.wire());
    return fields_ok && field_event_rules(body);
}

// Field readers by type. Each reports its failure in err and stops the fold.
template <typename T, std::size_t N>
bool field_event_read(BodyReader& r, std::array<T, N>& values, MessageError& err);
// Takes any type with a w member, so the six four-float types share one reader; Finite3 has no w
// and gets its own. The templates are declared ahead so that each can find the others for nested
// element types.
template <typename Quad>
    requires requires(Quad q) { q.w; }
bool field_event_read(BodyReader& r, Quad& q, MessageError& err);
template <typename T>
bool field_event_read(BodyReader& r, std::optional<T>& v, MessageError& err);

// On success v gets the value; on failure err gets the reader's error and v keeps what it had. The
// false result is what stops the caller's && chain.
template <typename T>
bool field_event_take(std::expected<T, MessageError>&& got, T& v, MessageError& err) {
    if (!got) {
        err = got.error();
        return false;
    }
    v = *got;
    return true;
}

bool field_event_read(BodyReader& r, std::uint8_t& v, MessageError& err) {
    return field_event_take(r.read_u8(), v, err);
}
bool field_event_read(BodyReader& r, std::uint16_t& v, MessageError& err) {
    return field_event_take(r.read_u16(), v, err);
}
bool field_event_read(BodyReader& r, std::int16_t& v, MessageError& err) {
    return field_event_take(r.read_i16(), v, err);
}
bool field_event_read(BodyReader& r, std::uint32_t& v, MessageError& err) {
    return field_event_take(r.read_u32(), v, err);
}
bool field_event_read(BodyReader& r, std::int32_t& v, MessageError& err) {
    std::uint32_t u = 0;
    if (!field_event_take(r.read_u32(), u, err)) return false;
    // The conversion keeps the bits, so 0xFFFFFFFF becomes -1.
    v = static_cast<std::int32_t>(u);
    return true;
}
bool field_event_read(BodyReader& r, std::uint64_t& v, MessageError& err) {
    return field_event_take(r.read_u64(), v, err);
}
bool field_event_read(BodyReader& r, float& v, MessageError& err) { return field_event_take(r.read_f32(), v, err); }
bool field_event_read(BodyReader& r, bool& v, MessageError& err) { return field_event_take(r.read_flag(), v, err); }
// A zero id is read without complaint; it is refused when the whole body is checked.
bool field_event_read(BodyReader& r, PlayerId& v, MessageError& err) {
    std::uint32_t u = 0;
    if (!field_event_take(r.read_u32(), u, err)) return false;
    v = PlayerId{u};
    return true;
}
bool field_event_read(BodyReader& r, EntityId& v, MessageError& err) {
    std::uint64_t u = 0;
    if (!field_event_take(r.read_u64(), u, err)) return false;
    v = EntityId{u};
    return true;
}
bool field_event_read(BodyReader& r, ActorRef& v, MessageError& err) {
    return field_event_take(read_actor_ref(r), v, err);
}
bool field_event_read(BodyReader& r, ItemRef& v, MessageError& err) {
    return field_event_take(read_item_ref(r), v, err);
}
bool field_event_read(BodyReader& r, PlayerStateRecord& v, MessageError& err) {
    return field_event_take(read_player_state(r), v, err);
}
// This overload and the next two win over the array template for their sizes and test the whole
// length before reading a word. Other sizes, such as the three words of Kind16, are read one
// element at a time.
bool field_event_read(BodyReader& r, std::array<std::uint16_t, 2>& v, MessageError& err) {
    return field_event_take(read_u16_pair(r), v, err);
}
bool field_event_read(BodyReader& r, std::array<std::uint16_t, 6>& v, MessageError& err) {
    return field_event_take(read_u16x6(r), v, err);
}
bool field_event_read(BodyReader& r, std::array<std::uint16_t, 8>& v, MessageError& err) {
    return field_event_take(read_u16x8(r), v, err);
}
template <typename T, std::size_t N>
bool field_event_read(BodyReader& r, std::array<T, N>& values, MessageError& err) {
    for (auto& v : values)
        if (!field_event_read(r, v, err)) return false;
    return true;
}
template <typename Quad>
    requires requires(Quad q) { q.w; }
bool field_event_read(BodyReader& r, Quad& q, MessageError& err) {
    // The && chain fixes the order x, y, z, w and stops at the first component that fails.
    return field_event_read(r, q.x, err) && field_event_read(r, q.y, err) && field_event_read(r, q.z, err) &&
           field_event_read(r, q.w, err);
}
bool field_event_read(BodyReader& r, Finite3& t, MessageError& err) {
    return field_event_read(r, t.x, err) && field_event_read(r, t.y, err) && field_event_read(r, t.z, err);
}
bool field_event_read(BodyReader& r, FieldEventTail& t, MessageError& err) {
    return field_event_read(r, t.value, err) && field_event_read(r, t.flag_a, err) &&
           field_event_read(r, t.flag_b, err);
}
template <typename T>
bool field_event_read(BodyReader& r, std::optional<T>& v, MessageError& err) {
    bool present = false;
    if (!field_event_take(r.read_tag(), present, err)) return false;
    // Absent takes only the tag from the wire. The optional is already empty here, because the
    // body was newly built before its fields were read.
    if (!present) return true;
    // Builds a default value in place and fills it, so a failure part way leaves a half-read
    // value; the error then ends the batch.
    return field_event_read(r, v.emplace(), err);
}

template <std::size_t I>
std::expected<void, MessageError> field_event_read_body(BodyReader& r, FieldEventBody& body) {
    // Building the alternative afresh resets every field to its default before reading, so nothing
    // is left over from the alternative held before.
    auto& alt = body.emplace<I>();
    // Only a starting value; the read that fails puts its own error here.
    MessageError err = MessageError::InvalidValue;
    // The fold runs left to right over the tie, so the order of the arguments to the wire macro is
    // the order in which bytes are taken.
    const bool read = std::apply([&](auto&... f) { return (field_event_read(r, f, err) && ...); }, alt.wire());
    if (!read) return std::unexpected(err);
    // The rules wait until the whole body is read, so a body that is both cut short and out of
    // range reports the read error.
    if (!field_event_body_ok(alt)) return std::unexpected(MessageError::InvalidValue);
    return {};
}

using FieldEventBodyReader = std::expected<void, MessageError> (*)(BodyReader&, FieldEventBody&);

// Entries start as null and each alternative fills the slot of its own KIND, not of its position:
// Kind22 sits at index 21 of the variant but goes into slot 22. Two alternatives with the same
// KIND would leave only the later one reachable.
template <std::size_t... I>
constexpr std::array<FieldEventBodyReader, 256> field_event_reader_table(std::index_sequence<I...>) {
    std::array<FieldEventBodyReader, 256> table{};
    ((table[std::variant_alternative_t<I, FieldEventBody>::KIND] = &field_event_read_body<I>), ...);
    return table;
}

// Null where the kind is undefined (21, 65..249, 251..255).
constexpr auto FIELD_EVENT_READERS =
    field_event_reader_table(std::make_index_sequence<std::variant_size_v<FieldEventBody>>{});

template <std::size_t N>
std::expected<std::array<std::uint16_t, N>, MessageError> field_event_read_words(BodyReader& reader) {
    // Testing the full length first lets the loop dereference each word without a check, and a
    // short input fails before any word is taken. Eight words need 16 bytes.
    if (reader.remaining() < 2 * N) return std::unexpected(MessageError::Truncated);
    std::array<std::uint16_t, N> out{};
    for (auto& v : out) v = *reader.read_u16();
    return out;
}

}  // namespace

bool is_placement(const Placement& p) {
    const auto w = field_event_bits(p.w);
    return field_event_finite(p.x) && field_event_finite(p.y) && field_event_finite(p.z) &&
           (w == FIELD_EVENT_ONE_BITS || w == FIELD_EVENT_TWO_BITS);
}
bool is_finite4(const Finite4& q) {
    return field_event_finite(q.x) && field_event_finite(q.y) && field_event_finite(q.z) && field_event_finite(q.w);
}
bool is_finite3(const Finite3& t) {
    return field_event_finite(t.x) && field_event_finite(t.y) && field_event_finite(t.z);
}
bool is_direction(const Direction& d) {
    return field_event_finite(d.x) && field_event_finite(d.y) && field_event_finite(d.z) && field_event_bits(d.w) == 0;
}
// Only z is free; the other three must be +0.0 by bits, so -0.0 is refused.
bool is_rotation(const Rotation& r) {
    return field_event_bits(r.x) == 0 && field_event_bits(r.y) == 0 && field_event_finite(r.z) &&
           field_event_bits(r.w) == 0;
}
bool is_uniform_scale(const UniformScale& s) {
    const auto x = field_event_bits(s.x);
    // Comparing y and z with x first means one test of x against the three sizes covers all of
    // them.
    return field_event_bits(s.w) == 0 && x == field_event_bits(s.y) && x == field_event_bits(s.z) &&
           (x == FIELD_EVENT_ONE_BITS || x == FIELD_EVENT_TWO_BITS || x == FIELD_EVENT_THREE_HALVES_BITS);
}
bool is_bounded_point(const BoundedPoint& p) {
    return is_bounded_coordinate(p.x) && is_bounded_coordinate(p.y) && is_bounded_coordinate(p.z) &&
           field_event_finite(p.w);
}

std::uint8_t field_event_kind(const FieldEvent& event) {
    // Takes the number from the type, since the variant's index differs from the kind from Kind22
    // on.
    return std::visit([](const auto& body) { return std::decay_t<decltype(body)>::KIND; }, event.body);
}

// The tag sets the length: a player takes 5 bytes in all, an entity 9. After an unknown tag the
// length is not known, so nothing more is read.
std::expected<ActorRef, MessageError> read_actor_ref(BodyReader& reader) {
    auto tag = reader.read_u8();
    if (!tag) return std::unexpected(tag.error());
    if (*tag == 0) {
        auto id = reader.read_u32();
        if (!id) return std::unexpected(id.error());
        return PlayerId{*id};
    }
    if (*tag == 1) {
        auto id = reader.read_u64();
        if (!id) return std::unexpected(id.error());
        return EntityId{*id};
    }
    return std::unexpected(MessageError::InvalidValue);
}

std::expected<std::array<std::uint16_t, 2>, MessageError> read_u16_pair(BodyReader& reader) {
    return field_event_read_words<2>(reader);
}
std::expected<std::array<std::uint16_t, 6>, MessageError> read_u16x6(BodyReader& reader) {
    return field_event_read_words<6>(reader);
}
std::expected<std::array<std::uint16_t, 8>, MessageError> read_u16x8(BodyReader& reader) {
    return field_event_read_words<8>(reader);
}

// The frame carries no rule, so any value passes.
bool is_valid_field_event(const FieldEvent& event) {
    return event.id != 0 && std::visit([](const auto& body) { return field_event_body_ok(body); }, event.body);
}

std::expected<std::vector<FieldEvent>, MessageError> decode_field_events(BodyReader& reader) {
    auto count = reader.read_u8();
    if (!count) return std::unexpected(count.error());
    // Tested before anything is reserved or read: 64 events pass, 65 fail, and a count of 0 gives
    // an empty batch.
    if (*count > FIELD_EVENT_BATCH_LIMIT) return std::unexpected(MessageError::InvalidValue);
    std::vector<FieldEvent> events;
    events.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        auto id = reader.read_u64();
        if (!id) return std::unexpected(id.error());
        if (*id == 0) return std::unexpected(MessageError::InvalidValue);
        auto frame = reader.read_u64();
        if (!frame) return std::unexpected(frame.error());
        auto kind = reader.read_u8();
        if (!kind) return std::unexpected(kind.error());
        // A byte cannot exceed 255, so the lookup stays inside the table without a bounds test.
        const FieldEventBodyReader read_body = FIELD_EVENT_READERS[*kind];
        if (read_body == nullptr) return std::unexpected(MessageError::InvalidValue);
        // The event is added only once its kind is known, and the body is read straight into its
        // place in the vector.
        FieldEvent& event = events.emplace_back();
        event.id = *id;
        event.frame = *frame;
        // Returning here discards the events already decoded, and the reader stays where the
        // failure left it.
        if (auto body = read_body(reader, event.body); !body) return std::unexpected(body.error());
    }
    return events;
}

}  // namespace ostwend::protocol
