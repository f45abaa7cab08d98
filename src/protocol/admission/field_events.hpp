/*
 * Defines the types of a field event: a struct for each wire kind, joined in one variant that
 * forms the event's body, and small value types for the fields. Each struct lists its fields again
 * in wire(); the decoder fills the struct through that tie and the checks walk the same tie, so
 * the argument order there decides the layout on the wire. A field gets its common checks from its
 * type, so choosing Placement over Finite4 is already a rule, and limits that depend on the kind
 * are tested separately. A default-made event is not valid, since its id is zero.
 */
#pragma once

// Field events: one batch of what happens around the player in a field, each event with its id, its frame and a
// body per wire kind. A batch is accepted only when every event in it is well formed.

#include "protocol/admission/message.hpp"
#include "protocol/admission/player_state.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

namespace ostwend::protocol {

// The two id types are distinct so that a player and an entity cannot be swapped by mistake, and
// so that the checks can refuse zero for ids while plain integers may be zero.
enum class PlayerId : std::uint32_t {};
enum class EntityId : std::uint64_t {};
/// Wire tag 0 a player (u32), tag 1 an entity (u64).
using ActorRef = std::variant<PlayerId, EntityId>;

/// w exactly 1.0 or 2.0; x, y, z finite.
struct Placement {
    // The default w of 0 is neither 1.0 nor 2.0, so a placement left unset fails its check.
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend bool operator==(const Placement&, const Placement&) = default;
};
// For four floats without a rule on w beyond being finite; zeros pass.
struct Finite4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend bool operator==(const Finite4&, const Finite4&) = default;
};
// Takes 12 bytes on the wire where the four-float types take 16. A plain float field carries no
// rule, so one that must be finite is tested in its kind's own rules, as Kind16 does with its
// scalar.
struct Finite3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    friend bool operator==(const Finite3&, const Finite3&) = default;
};
/// x, y, z finite; w exactly +0.0.
struct Direction {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    // Equality compares numbers, not bits, so a w of -0.0 equals +0.0 here although is_direction
    // refuses the first.
    friend bool operator==(const Direction&, const Direction&) = default;
};
/// x, y, w exactly +0.0; z finite.
struct Rotation {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend bool operator==(const Rotation&, const Rotation&) = default;
};
/// w exactly +0.0; x = y = z, one of 1.0, 2.0 or 3.5.
struct UniformScale {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend bool operator==(const UniformScale&, const UniformScale&) = default;
};
/// x, y, z bounded coordinates; w finite.
struct BoundedPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend bool operator==(const BoundedPoint&, const BoundedPoint&) = default;
};
// Travels as the value and then the two flags, and carries no rule. As a TailBlock it follows a
// presence tag.
struct FieldEventTail {
    std::uint16_t value = 0;
    bool flag_a = false;
    bool flag_b = false;
    friend bool operator==(const FieldEventTail&, const FieldEventTail&) = default;
};
using TailBlock = std::optional<FieldEventTail>;

// These tests look at one value alone and change nothing. The batch decoder applies them by field
// type, also to elements of arrays and to present optionals.
bool is_placement(const Placement& p);
bool is_finite4(const Finite4& q);
bool is_finite3(const Finite3& t);
bool is_direction(const Direction& d);
bool is_rotation(const Rotation& r);
bool is_uniform_scale(const UniformScale& s);
bool is_bounded_point(const BoundedPoint& p);

// The body's fields in wire order, for the one generic reader and for tests that write them back. `wire` is a
// template whose tie depends on its parameter, so that a file including this header makes none of the 130 tuple
// types until it reads the fields (they took most of the header's compile time in every file).
template <class, class... Fields>
auto field_event_wire(Fields&... fields) {
    // The tuple holds references to the struct's own fields, so writing through it fills the
    // struct, and it must not outlive the object it came from.
    return std::tie(fields...);
}
// The first form hands out writable references for reading a body in, the const one read-only
// references for checking it. Changing the order of the arguments changes the wire format, even if
// the declarations stay as they are.
#define OSTWEND_FIELD_EVENT_WIRE(...)                                  \
    template <class Self = void>                                       \
    auto wire() { return field_event_wire<Self>(__VA_ARGS__); }        \
    template <class Self = void>                                       \
    auto wire() const { return field_event_wire<Self>(__VA_ARGS__); }

namespace field_events {

// Makes a kind from a shared layout: fields and wire() come from the base, while the kind is a
// type of its own. That lets the variant hold kinds 8 and 10 side by side and lets the rule
// overloads tell them apart.
#define OSTWEND_FIELD_EVENT_KIND(n, name)                                 \
    struct Kind##n : name {                                               \
        static constexpr std::uint8_t KIND = n;                           \
        friend bool operator==(const Kind##n&, const Kind##n&) = default; \
    }

// The body is 12 bytes, 4 for the player and 8 for the entity, and both ids must be nonzero.
struct Kind0 {
    static constexpr std::uint8_t KIND = 0;
    PlayerId player{};
    EntityId entity{};
    OSTWEND_FIELD_EVENT_WIRE(player, entity)
    friend bool operator==(const Kind0&, const Kind0&) = default;
};
// Without a tail, the body ends with the tail's presence tag.
struct Kind1 {
    static constexpr std::uint8_t KIND = 1;
    PlayerId player{};
    EntityId entity{};
    Placement placement;
    TailBlock tail;
    OSTWEND_FIELD_EVENT_WIRE(player, entity, placement, tail)
    friend bool operator==(const Kind1&, const Kind1&) = default;
};
// The two players may be the same here, unlike in Kind19, and the value may be zero.
struct Kind2 {
    static constexpr std::uint8_t KIND = 2;
    PlayerId player{};
    PlayerId other_player{};
    std::uint64_t value = 0;
    Finite4 quad;
    OSTWEND_FIELD_EVENT_WIRE(player, other_player, value, quad)
    friend bool operator==(const Kind2&, const Kind2&) = default;
};
struct Kind3 {
    static constexpr std::uint8_t KIND = 3;
    PlayerId player{};
    ItemRef item;
    OSTWEND_FIELD_EVENT_WIRE(player, item)
    friend bool operator==(const Kind3&, const Kind3&) = default;
};
struct Kind4 {
    static constexpr std::uint8_t KIND = 4;
    EntityId entity{};
    ActorRef actor;
    Placement placement;
    // Accepts 0..5.
    std::uint8_t selector = 0;
    TailBlock tail;
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, placement, selector, tail)
    friend bool operator==(const Kind4&, const Kind4&) = default;
};
// Accepts selectors 0..5 and values 256..768, both ends included. The default value of 0 is
// therefore not valid.
struct Kind5 {
    static constexpr std::uint8_t KIND = 5;
    EntityId entity{};
    PlayerId player{};
    std::uint8_t selector = 0;
    EntityId other_entity{};
    std::uint16_t value = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, player, selector, other_entity, value)
    friend bool operator==(const Kind5&, const Kind5&) = default;
};
// The skill lies in 156..174. Of the three flags, flag_b and flag_c may not both be set; flag_a is
// free.
struct Kind6 {
    static constexpr std::uint8_t KIND = 6;
    EntityId entity{};
    ActorRef actor;
    ActorRef other_actor;
    bool flag_a = false;
    Placement placement;
    std::uint16_t skill = 0;
    bool flag_b = false;
    bool flag_c = false;
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, other_actor, flag_a, placement, skill, flag_b, flag_c)
    friend bool operator==(const Kind6&, const Kind6&) = default;
};
struct Kind7 {
    static constexpr std::uint8_t KIND = 7;
    PlayerId player{};
    Placement placement;
    // Must not be 0.
    std::uint16_t value = 0;
    bool flag = false;
    OSTWEND_FIELD_EVENT_WIRE(player, placement, value, flag)
    friend bool operator==(const Kind7&, const Kind7&) = default;
};
// Layout of kinds 8, 10 and 43; of these only kind 8 refuses a value of 0.
struct PlayerPlacementValue {
    PlayerId player{};
    Placement placement;
    std::uint16_t value = 0;
    OSTWEND_FIELD_EVENT_WIRE(player, placement, value)
    friend bool operator==(const PlayerPlacementValue&, const PlayerPlacementValue&) = default;
};
OSTWEND_FIELD_EVENT_KIND(8, PlayerPlacementValue);
// Accepts skills 6..149, 193..288, 291 and 292, and also 289 when actor, not other_actor, is a
// player.
struct Kind9 {
    static constexpr std::uint8_t KIND = 9;
    EntityId entity{};
    ActorRef actor;
    ActorRef other_actor;
    Placement placement;
    std::uint16_t skill = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, other_actor, placement, skill)
    friend bool operator==(const Kind9&, const Kind9&) = default;
};
OSTWEND_FIELD_EVENT_KIND(10, PlayerPlacementValue);
// Has the limits of Kind5, selector 0..5 and value 256..768, with an entity where that kind has a
// player.
struct Kind11 {
    static constexpr std::uint8_t KIND = 11;
    EntityId entity{};
    EntityId other_entity{};
    std::uint8_t selector = 0;
    EntityId third_entity{};
    std::uint16_t value = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, other_entity, selector, third_entity, value)
    friend bool operator==(const Kind11&, const Kind11&) = default;
};
// Accepts skills 175..177, 181..192 and 296..303; the gap 178..180 is what Kind20 takes.
struct Kind12 {
    static constexpr std::uint8_t KIND = 12;
    EntityId entity{};
    ActorRef actor;
    ActorRef other_actor;
    bool flag = false;
    Placement placement;
    std::uint16_t skill = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, other_actor, flag, placement, skill)
    friend bool operator==(const Kind12&, const Kind12&) = default;
};
struct Kind13 {
    static constexpr std::uint8_t KIND = 13;
    // A plain integer because an EntityId field would refuse zero. It is 0 exactly when the skill
    // is 0.
    std::uint64_t source = 0;  // 0 none
    ActorRef actor;
    Placement placement;
    // Must not be 0, even when source and skill are.
    std::uint32_t value = 0;
    std::uint16_t skill = 0;  // 0 none
    OSTWEND_FIELD_EVENT_WIRE(source, actor, placement, value, skill)
    friend bool operator==(const Kind13&, const Kind13&) = default;
};
struct Kind14 {
    static constexpr std::uint8_t KIND = 14;
    EntityId entity{};
    ActorRef actor;
    // Finite and not below zero, while scalar_b may be negative.
    float scalar_a = 0.0f;
    Placement placement;
    float scalar_b = 0.0f;
    Placement second_placement;
    std::uint16_t skill = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, scalar_a, placement, scalar_b, second_placement, skill)
    friend bool operator==(const Kind14&, const Kind14&) = default;
};
// Layout of kinds 15 and 20, which differ in their skills: 20 takes 178..180, and 15 takes 291,
// 292 and the first four of each run of sixteen from 205 to 288.
struct EntityActorPlacementSkill {
    EntityId entity{};
    ActorRef actor;
    Placement placement;
    std::uint16_t skill = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, placement, skill)
    friend bool operator==(const EntityActorPlacementSkill&, const EntityActorPlacementSkill&) = default;
};
OSTWEND_FIELD_EVENT_KIND(15, EntityActorPlacementSkill);
struct Kind16 {
    static constexpr std::uint8_t KIND = 16;
    EntityId entity{};
    ActorRef actor;
    ActorRef other_actor;
    Placement placement;
    std::uint16_t skill = 0;
    Finite3 triple_a;
    Finite3 triple_b;
    // Must be finite; zero and negative numbers pass.
    float scalar = 0.0f;
    std::array<std::uint16_t, 3> values{};
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, other_actor, placement, skill, triple_a, triple_b, scalar, values)
    friend bool operator==(const Kind16&, const Kind16&) = default;
};
struct Kind17 {
    static constexpr std::uint8_t KIND = 17;
    EntityId entity{};
    std::uint16_t skill = 0;
    // Two bytes on the wire, where the other kinds with a variant send one, so the types cannot be
    // made alike without breaking the format.
    std::uint16_t variant = 0;
    Finite3 triple_a;
    Finite3 triple_b;
    // Both counts are signed on the wire and refused when negative.
    std::int32_t count_a = 0;
    std::int32_t count_b = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, skill, variant, triple_a, triple_b, count_a, count_b)
    friend bool operator==(const Kind17&, const Kind17&) = default;
};
struct Kind18 {
    static constexpr std::uint8_t KIND = 18;
    EntityId entity{};
    std::uint16_t skill = 0;
    // Accepts 0..3 for each of the kind's skills.
    std::uint8_t variant = 0;
    Placement placement;
    Placement second_placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, skill, variant, placement, second_placement)
    friend bool operator==(const Kind18&, const Kind18&) = default;
};
// The two players must differ, on top of both being nonzero.
struct Kind19 {
    static constexpr std::uint8_t KIND = 19;
    PlayerId player{};
    PlayerId other_player{};
    Placement placement;
    TailBlock tail;
    OSTWEND_FIELD_EVENT_WIRE(player, other_player, placement, tail)
    friend bool operator==(const Kind19&, const Kind19&) = default;
};
OSTWEND_FIELD_EVENT_KIND(20, EntityActorPlacementSkill);
struct Kind22 {
    static constexpr std::uint8_t KIND = 22;
    EntityId entity{};
    std::uint16_t skill = 0;
    std::uint8_t variant = 0;
    // Reaches 3 for skills 215, 216, 247 and 248 and must be 0 for the others.
    std::uint8_t subvariant = 0;
    Placement placement;
    std::array<float, 3> extra{};
    OSTWEND_FIELD_EVENT_WIRE(entity, skill, variant, subvariant, placement, extra)
    friend bool operator==(const Kind22&, const Kind22&) = default;
};
// Layout of the even kinds 28, 30, 32 and 34 and of 23 and 25. None of them has rules beyond those
// of the field types.
struct EntityPlacementFlag {
    EntityId entity{};
    Placement placement;
    bool flag = false;
    OSTWEND_FIELD_EVENT_WIRE(entity, placement, flag)
    friend bool operator==(const EntityPlacementFlag&, const EntityPlacementFlag&) = default;
};
OSTWEND_FIELD_EVENT_KIND(23, EntityPlacementFlag);
struct Kind24 {
    static constexpr std::uint8_t KIND = 24;
    EntityId entity{};
    std::uint16_t skill = 0;
    std::uint8_t variant = 0;
    std::uint8_t subvariant = 0;
    // All five are sent, with no count in front, which makes 80 bytes; one bad placement fails the
    // event.
    std::array<Placement, 5> placements{};
    OSTWEND_FIELD_EVENT_WIRE(entity, skill, variant, subvariant, placements)
    friend bool operator==(const Kind24&, const Kind24&) = default;
};
OSTWEND_FIELD_EVENT_KIND(25, EntityPlacementFlag);
struct Kind26 {
    static constexpr std::uint8_t KIND = 26;
    EntityId entity{};
    std::uint16_t skill = 0;
    // This and the subvariant must both be 0, although they are still sent.
    std::uint8_t variant = 0;
    std::uint8_t subvariant = 0;
    Placement placement;
    // Not the Rotation type, which wants a w of +0.0: this kind accepts only 0, 0, 0, 1, so the
    // default of four zeros is not valid.
    std::array<float, 4> rotation{};
    float scale = 0.0f;
    OSTWEND_FIELD_EVENT_WIRE(entity, skill, variant, subvariant, placement, rotation, scale)
    friend bool operator==(const Kind26&, const Kind26&) = default;
};
// Layout of kinds 27, 29, 31 and 33. Each of them accepts one odd skill and the even one after it,
// with a separate variant bound for the two.
struct SkillVariantSpan {
    EntityId entity{};
    std::uint16_t skill = 0;
    std::uint8_t variant = 0;
    Placement placement;
    Placement second_placement;
    float scalar_a = 0.0f;
    float scalar_b = 0.0f;
    OSTWEND_FIELD_EVENT_WIRE(entity, skill, variant, placement, second_placement, scalar_a, scalar_b)
    friend bool operator==(const SkillVariantSpan&, const SkillVariantSpan&) = default;
};
// From here to 34 the kinds alternate between the span layout and the entity, placement and flag
// layout. The skill pairs are 219 and 220 for kind 27, 207 and 208 for 29, 239 and 240 for 31, and
// 223 and 224 for 33.
OSTWEND_FIELD_EVENT_KIND(27, SkillVariantSpan);
OSTWEND_FIELD_EVENT_KIND(28, EntityPlacementFlag);
OSTWEND_FIELD_EVENT_KIND(29, SkillVariantSpan);
OSTWEND_FIELD_EVENT_KIND(30, EntityPlacementFlag);
OSTWEND_FIELD_EVENT_KIND(31, SkillVariantSpan);
OSTWEND_FIELD_EVENT_KIND(32, EntityPlacementFlag);
OSTWEND_FIELD_EVENT_KIND(33, SkillVariantSpan);
OSTWEND_FIELD_EVENT_KIND(34, EntityPlacementFlag);
// Close to the span layout, but the optional placement is sent before the scalars, so the shared
// struct cannot serve. Its skills are 255, 256, 271, 272, 287 and 288.
struct Kind35 {
    static constexpr std::uint8_t KIND = 35;
    EntityId entity{};
    std::uint16_t skill = 0;
    std::uint8_t variant = 0;
    Placement placement;
    Placement second_placement;
    std::optional<Placement> third_placement;
    float scalar_a = 0.0f;
    float scalar_b = 0.0f;
    OSTWEND_FIELD_EVENT_WIRE(entity, skill, variant, placement, second_placement, third_placement, scalar_a, scalar_b)
    friend bool operator==(const Kind35&, const Kind35&) = default;
};
struct Kind36 {
    static constexpr std::uint8_t KIND = 36;
    EntityId entity{};
    Placement placement;
    Placement second_placement;
    bool flag = false;
    OSTWEND_FIELD_EVENT_WIRE(entity, placement, second_placement, flag)
    friend bool operator==(const Kind36&, const Kind36&) = default;
};
// Accepts the skills of Kind26 except 219 and 220.
struct Kind37 {
    static constexpr std::uint8_t KIND = 37;
    EntityId entity{};
    std::uint16_t skill = 0;
    Placement placement;
    Placement second_placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, skill, placement, second_placement)
    friend bool operator==(const Kind37&, const Kind37&) = default;
};
struct Kind38 {
    static constexpr std::uint8_t KIND = 38;
    EntityId entity{};
    Placement placement;
    bool flag = false;
    // May be present and 0, which is different from being absent.
    std::optional<std::uint32_t> value;
    OSTWEND_FIELD_EVENT_WIRE(entity, placement, flag, value)
    friend bool operator==(const Kind38&, const Kind38&) = default;
};
// Has the same fields as Kind41, but the skill comes before the placement, so the two cannot share
// a layout.
struct Kind39 {
    static constexpr std::uint8_t KIND = 39;
    EntityId entity{};
    std::uint16_t skill = 0;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, skill, placement)
    friend bool operator==(const Kind39&, const Kind39&) = default;
};
struct Kind40 {
    static constexpr std::uint8_t KIND = 40;
    EntityId entity{};
    Placement placement;
    bool flag_a = false;
    bool flag_b = false;
    OSTWEND_FIELD_EVENT_WIRE(entity, placement, flag_a, flag_b)
    friend bool operator==(const Kind40&, const Kind40&) = default;
};
// Accepts skills 150..155 and 295. Kind13 takes the same set but also allows 0.
struct Kind41 {
    static constexpr std::uint8_t KIND = 41;
    EntityId entity{};
    Placement placement;
    std::uint16_t skill = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, placement, skill)
    friend bool operator==(const Kind41&, const Kind41&) = default;
};
// The selector is 3, 4 or 10, and the value must not be 0.
struct Kind42 {
    static constexpr std::uint8_t KIND = 42;
    EntityId entity{};
    Placement placement;
    std::uint8_t selector = 0;
    std::uint16_t value = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, placement, selector, value)
    friend bool operator==(const Kind42&, const Kind42&) = default;
};
OSTWEND_FIELD_EVENT_KIND(43, PlayerPlacementValue);
struct Kind44 {
    static constexpr std::uint8_t KIND = 44;
    PlayerId player{};
    // Accepts 6..289, 291, 292 and 295..303.
    std::uint16_t skill = 0;
    bool flag = false;
    // Must be greater than zero, so the default does not pass.
    float scalar = 0.0f;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(player, skill, flag, scalar, placement)
    friend bool operator==(const Kind44&, const Kind44&) = default;
};
struct Kind45 {
    static constexpr std::uint8_t KIND = 45;
    EntityId entity{};
    ActorRef actor;
    // Accepts 2..7 and 0xFFFF; the default of 0 is refused.
    std::uint16_t mode = 0;
    float scalar = 0.0f;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, mode, scalar, placement)
    friend bool operator==(const Kind45&, const Kind45&) = default;
};
// Has no rules of its own, because its field types do the work: a scale of 2, 2, 2, 0 passes,
// while 1, 2, 1, 0 fails for unequal sides.
struct Kind46 {
    static constexpr std::uint8_t KIND = 46;
    EntityId entity{};
    ActorRef actor;
    ActorRef other_actor;
    Placement placement;
    Rotation rotation;
    UniformScale scale;
    Placement second_placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, other_actor, placement, rotation, scale, second_placement)
    friend bool operator==(const Kind46&, const Kind46&) = default;
};
// Either actor may be a player or an entity, so the length varies by up to 8 bytes.
struct Kind47 {
    static constexpr std::uint8_t KIND = 47;
    ActorRef actor;
    ActorRef other_actor;
    Placement placement;
    Direction direction_a;
    Direction direction_b;
    OSTWEND_FIELD_EVENT_WIRE(actor, other_actor, placement, direction_a, direction_b)
    friend bool operator==(const Kind47&, const Kind47&) = default;
};
// Takes 6 bytes when the actor is a player and 10 when it is an entity.
struct Kind48 {
    static constexpr std::uint8_t KIND = 48;
    ActorRef actor;
    std::uint8_t state = 0;
    OSTWEND_FIELD_EVENT_WIRE(actor, state)
    friend bool operator==(const Kind48&, const Kind48&) = default;
};
struct Kind49 {
    static constexpr std::uint8_t KIND = 49;
    PlayerId player{};
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(player, placement)
    friend bool operator==(const Kind49&, const Kind49&) = default;
};
struct Kind50 {
    static constexpr std::uint8_t KIND = 50;
    EntityId entity{};
    ActorRef actor;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, actor, placement)
    friend bool operator==(const Kind50&, const Kind50&) = default;
};
/// A chest trap's result on a player: result_kind 0 damage (value the amount), 1 a condition (156 or 162).
struct Kind51 {
    static constexpr std::uint8_t KIND = 51;
    EntityId entity{};
    PlayerId player{};
    Placement placement;
    std::uint8_t result_kind = 0;
    // An amount runs from 1 to 9999, so damage of 0 is refused.
    std::uint16_t value = 0;
    bool flag = false;
    OSTWEND_FIELD_EVENT_WIRE(entity, player, placement, result_kind, value, flag)
    friend bool operator==(const Kind51&, const Kind51&) = default;
};
struct Kind52 {
    static constexpr std::uint8_t KIND = 52;
    EntityId entity{};
    PlayerId player{};
    Placement placement;
    bool flag = false;
    OSTWEND_FIELD_EVENT_WIRE(entity, player, placement, flag)
    friend bool operator==(const Kind52&, const Kind52&) = default;
};
struct Kind53 {
    static constexpr std::uint8_t KIND = 53;
    EntityId entity{};
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, placement)
    friend bool operator==(const Kind53&, const Kind53&) = default;
};
struct Kind54 {
    static constexpr std::uint8_t KIND = 54;
    PlayerId player{};
    bool flag = false;
    OSTWEND_FIELD_EVENT_WIRE(player, flag)
    friend bool operator==(const Kind54&, const Kind54&) = default;
};
/// Mode 0x8002 names a normal skill (technique) of the player.
struct Kind55 {
    static constexpr std::uint8_t KIND = 55;
    EntityId entity{};
    PlayerId player{};
    // Accepts 6..149 in either mode.
    std::uint16_t skill = 0;
    std::uint16_t mode = 0;
    // With mode 2 it runs from 0 to 12; with mode 0x8002 it must be 0.
    std::uint32_t value = 0;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, player, skill, mode, value, placement)
    friend bool operator==(const Kind55&, const Kind55&) = default;
};
struct Kind56 {
    static constexpr std::uint8_t KIND = 56;
    EntityId entity{};
    Placement placement;
    Placement second_placement;
    // Accepts 0..2.
    std::uint8_t selector = 0;
    OSTWEND_FIELD_EVENT_WIRE(entity, placement, second_placement, selector)
    friend bool operator==(const Kind56&, const Kind56&) = default;
};
// The record is read whole by read_player_state, so its layout and its failures are decided there.
struct Kind57 {
    static constexpr std::uint8_t KIND = 57;
    PlayerStateRecord state;
    OSTWEND_FIELD_EVENT_WIRE(state)
    friend bool operator==(const Kind57&, const Kind57&) = default;
};
struct Kind58 {
    static constexpr std::uint8_t KIND = 58;
    // Accepts 45..48 and 51, so the default is not valid.
    std::uint8_t selector = 0;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(selector, placement)
    friend bool operator==(const Kind58&, const Kind58&) = default;
};
// Carries no id. The point's x, y and z are held to the coordinate bounds, a stricter test than
// the finite one used for placements.
struct Kind59 {
    static constexpr std::uint8_t KIND = 59;
    bool flag = false;
    BoundedPoint point;
    OSTWEND_FIELD_EVENT_WIRE(flag, point)
    friend bool operator==(const Kind59&, const Kind59&) = default;
};
// Accepts skills 187..192 and 296..303, the same set as Kind61.
struct Kind60 {
    static constexpr std::uint8_t KIND = 60;
    EntityId entity{};
    PlayerId player{};
    std::uint16_t skill = 0;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, player, skill, placement)
    friend bool operator==(const Kind60&, const Kind60&) = default;
};
/// A symbol's buff; the skill is one of the catalogue's normal skills.
struct Kind61 {
    static constexpr std::uint8_t KIND = 61;
    EntityId entity{};
    EntityId other_entity{};
    PlayerId player{};
    std::uint16_t skill = 0;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, other_entity, player, skill, placement)
    friend bool operator==(const Kind61&, const Kind61&) = default;
};
struct Kind62 {
    static constexpr std::uint8_t KIND = 62;
    EntityId entity{};
    PlayerId player{};
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(entity, player, placement)
    friend bool operator==(const Kind62&, const Kind62&) = default;
};
// The selector runs from 0 to 4 and the scalar must be greater than zero.
struct Kind63 {
    static constexpr std::uint8_t KIND = 63;
    ActorRef actor;
    ActorRef other_actor;
    std::uint8_t selector = 0;
    float scalar = 0.0f;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(actor, other_actor, selector, scalar, placement)
    friend bool operator==(const Kind63&, const Kind63&) = default;
};
struct Kind64 {
    static constexpr std::uint8_t KIND = 64;
    ActorRef actor;
    // Accepts 19..21.
    std::uint8_t selector = 0;
    // Signed, with -1 as the lowest value allowed.
    std::int16_t value = 0;
    Placement placement;
    OSTWEND_FIELD_EVENT_WIRE(actor, selector, value, placement)
    friend bool operator==(const Kind64&, const Kind64&) = default;
};
/// The local player's field UI data; applied only when its revision is newer than the last one applied.
struct Kind250 {
    static constexpr std::uint8_t KIND = 250;
    PlayerId player{};
    // At least 2. The decoder tests only this bound and keeps no memory of earlier revisions.
    std::int16_t revision = 0;
    std::uint64_t value_a = 0;
    std::uint32_t value_b = 0;
    std::uint64_t value_c = 0;
    // The three word blocks take 16, 12 and 4 bytes, and each is tested for its full length before
    // its first word is read.
    std::array<std::uint16_t, 8> words_a{};
    std::array<std::uint16_t, 6> words_b{};
    std::array<std::uint16_t, 2> words_c{};
    Finite4 quad;
    OSTWEND_FIELD_EVENT_WIRE(player, revision, value_a, value_b, value_c, words_a, words_b, words_c, quad)
    friend bool operator==(const Kind250&, const Kind250&) = default;
};

#undef OSTWEND_FIELD_EVENT_KIND

}  // namespace field_events

#undef OSTWEND_FIELD_EVENT_WIRE

/// One alternative per wire kind, in kind order; each alternative's KIND is its wire kind.
using FieldEventBody = std::variant<
    field_events::Kind0, field_events::Kind1, field_events::Kind2, field_events::Kind3, field_events::Kind4,
    field_events::Kind5, field_events::Kind6, field_events::Kind7, field_events::Kind8, field_events::Kind9,
    field_events::Kind10, field_events::Kind11, field_events::Kind12, field_events::Kind13, field_events::Kind14,
    field_events::Kind15, field_events::Kind16, field_events::Kind17, field_events::Kind18, field_events::Kind19,
    field_events::Kind20, field_events::Kind22, field_events::Kind23, field_events::Kind24, field_events::Kind25,
    field_events::Kind26, field_events::Kind27, field_events::Kind28, field_events::Kind29, field_events::Kind30,
    field_events::Kind31, field_events::Kind32, field_events::Kind33, field_events::Kind34, field_events::Kind35,
    field_events::Kind36, field_events::Kind37, field_events::Kind38, field_events::Kind39, field_events::Kind40,
    field_events::Kind41, field_events::Kind42, field_events::Kind43, field_events::Kind44, field_events::Kind45,
    field_events::Kind46, field_events::Kind47, field_events::Kind48, field_events::Kind49, field_events::Kind50,
    field_events::Kind51, field_events::Kind52, field_events::Kind53, field_events::Kind54, field_events::Kind55,
    field_events::Kind56, field_events::Kind57, field_events::Kind58, field_events::Kind59, field_events::Kind60,
    field_events::Kind61, field_events::Kind62, field_events::Kind63, field_events::Kind64, field_events::Kind250>;

// On the wire the id and frame take 8 bytes each and the kind byte follows, so 17 bytes come
// before the body. The kind is not stored; the alternative held by the body tells it.
struct FieldEvent {
    std::uint64_t id = 0;  // never 0
    std::uint64_t frame = 0;
    // Starts as Kind0 with zero ids, which is not a valid body.
    FieldEventBody body;
    friend bool operator==(const FieldEvent&, const FieldEvent&) = default;
};

// The count is sent as a byte, so counts of 65..255 can arrive and are refused as InvalidValue.
inline constexpr std::size_t FIELD_EVENT_BATCH_LIMIT = 64;

// Returns the wire kind, not the variant's index: Kind250 gives 250 although it is alternative 64.
std::uint8_t field_event_kind(const FieldEvent& event);

/// Tag byte then the id: Truncated when short, InvalidValue for a tag above 1; the id may be zero.
std::expected<ActorRef, MessageError> read_actor_ref(BodyReader& reader);
// This and the next two take their block whole or fail with Truncated before taking a word.
std::expected<std::array<std::uint16_t, 2>, MessageError> read_u16_pair(BodyReader& reader);
std::expected<std::array<std::uint16_t, 6>, MessageError> read_u16x6(BodyReader& reader);
std::expected<std::array<std::uint16_t, 8>, MessageError> read_u16x8(BodyReader& reader);

/// The event's id, the common rules of every field and its kind's own rules.
bool is_valid_field_event(const FieldEvent& event);

/// One batch at the reader's position, the reader left just past it; the first failure ends the whole batch.
std::expected<std::vector<FieldEvent>, MessageError> decode_field_events(BodyReader& reader);

}  // namespace ostwend::protocol
