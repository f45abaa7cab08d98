/*
 * Flattens decoded server field events into the records the shared handler reads.
 * map_shared_events walks a batch and hands each event to map_shared_event, which looks the wire
 * kind up in MAPPING_KINDS and then lets MappingVisit copy the body's fields according to the
 * body's type. Cinematic bodies become a typed record that mapping_cinematic stores whole inside
 * the flat one. Table and visitor have to agree: a kind listed in the table without its own
 * overload would pass through with nothing but its kind filled in.
 */
#include "client/field/shared_event_mapping.hpp"

#include "platform/logging.hpp"
#include "protocol/admission/field_events.hpp"

#include <atomic>
#include <bit>

namespace ostwend::client {

namespace {

namespace fe = protocol::field_events;
namespace ce = data::cinematic_event;

// The logger is built on first use, and the language runs that construction once even when threads
// race for it.
const platform::Logger& mapping_log() {
    static const platform::Logger log("ostwend_client::lathrim_field");
    return log;
}

// The handler's kind of each wire kind; 0 where the handler has none (its kind 0 is a pond state, which no
// wire kind carries).
constexpr std::array<std::uint8_t, 256> MAPPING_KINDS = [] {
    // Value-initialising the array makes unlisted entries 0, which shared_kind_of_wire reads as
    // "no mapping". With 256 entries, a one-byte wire kind cannot index past the end.
    std::array<std::uint8_t, 256> k{};
    k[0] = 7;    // statue trigger
    k[1] = 8;    // symbol trigger
    k[5] = 34;   // enemy animation, named with a player
    k[9] = 39;   // cast
    k[11] = 42;  // enemy animation
    k[12] = 36;  // support with a skip flag
    k[13] = 31;  // experience
    k[16] = 50;  // element burst: the burst skills, two positions, a value and three angles
    k[17] = 51;  // element travel
    k[18] = 52;  // ground spray
    k[22] = 55;
    k[23] = 56;
    k[24] = 70;
    k[25] = 71;
    k[26] = 69;  // ground element
    k[27] = 65;
    k[28] = 66;
    // The two numberings do not run in step here: 29 to 32 give 57 to 60, but 33 gives 63, 35
    // gives 61 and 39 gives 53. A fixed offset cannot replace the entries.
    k[29] = 57;
    k[30] = 58;
    k[31] = 59;
    k[32] = 60;
    k[33] = 63;
    k[34] = 64;
    k[35] = 61;
    k[36] = 62;
    k[37] = 67;
    k[38] = 68;
    k[39] = 53;
    k[40] = 54;
    k[42] = 21;  // tint
    k[46] = 23;  // two targets
    k[51] = 16;  // chest opened
    k[52] = 17;  // interaction answer
    k[53] = 14;  // point effect
    k[54] = 13;  // party change
    k[55] = 25;  // ground effect
    k[56] = 26;  // two points and a byte
    k[58] = 10;  // sound at a point
    k[59] = 11;  // place the local player
    k[60] = 43;  // support
    k[61] = 9;   // symbol buff
    return k;
}();

std::array<float, 4> mapping_host(const protocol::Placement& p) { return {p.x, p.y, p.z, p.w}; }
// A three-float position has no fourth word, so it is filled with zero rather than left undefined.
std::array<float, 4> mapping_host(const protocol::Finite3& p) { return {p.x, p.y, p.z, 0.0f}; }

// Copies bit patterns instead of converting numbers, so 1.0f arrives as 0x3F800000 and NaN
// payloads or a negative zero survive unchanged.
data::NativeVec4 mapping_native(const protocol::Placement& p) {
    return {data::NativeFloat{std::bit_cast<std::uint32_t>(p.x)}, data::NativeFloat{std::bit_cast<std::uint32_t>(p.y)},
            data::NativeFloat{std::bit_cast<std::uint32_t>(p.z)}, data::NativeFloat{std::bit_cast<std::uint32_t>(p.w)}};
}

// A player goes into the character field and an entity into the id field, so readers must test the
// tag before they use either. std::get throws if the reference holds something other than an
// entity at that point.
EventTarget mapping_target(const protocol::ActorRef& actor) {
    if (const auto* player = std::get_if<protocol::PlayerId>(&actor))
        return {.tag = EVENT_TARGET_CHARACTER, .character = static_cast<std::uint32_t>(*player)};
    return {.tag = EVENT_TARGET_OBJECT, .id = static_cast<std::uint64_t>(std::get<protocol::EntityId>(actor))};
}

EventTarget mapping_player(protocol::PlayerId player) {
    return {.tag = EVENT_TARGET_CHARACTER, .character = static_cast<std::uint32_t>(player)};
}

std::uint64_t mapping_entity(protocol::EntityId id) { return static_cast<std::uint64_t>(id); }

// The two random values the server drew for a part, the first in the low half.
std::uint64_t mapping_values(float first, float second) {
    // Both halves are widened before they are combined, because shifting a 32-bit value by 32 is
    // undefined. For 1.0 and 2.0 the result is 0x400000003F800000.
    return std::uint64_t{std::bit_cast<std::uint32_t>(first)} |
           (std::uint64_t{std::bit_cast<std::uint32_t>(second)} << 32);
}

// Shared by the bodies that carry two placements and two scalars. The kind passed in is the
// cinematic record's own number, not the handler's: wire kind 29 has handler kind 57 in the table
// but record kind 50 here.
ce::Part mapping_part(std::uint8_t kind, const fe::SkillVariantSpan& e) {
    return {.kind = kind, .owner = mapping_entity(e.entity), .effect = e.skill, .part_index = e.variant,
            .anchor = mapping_native(e.placement), .origin = mapping_native(e.second_placement),
            .value = mapping_values(e.scalar_a, e.scalar_b)};
}

// The matching helper for bodies with one placement and a flag. As with mapping_part, the kind is
// the record's number, which for these callers lies 7 below the handler kind (wire 30: handler 58,
// record 51).
ce::Steer mapping_steer(std::uint8_t kind, const fe::EntityPlacementFlag& e) {
    return {.kind = kind, .owner = mapping_entity(e.entity), .target = mapping_native(e.placement),
            .steer = std::uint8_t{e.flag}};
}

// Fills the handler's fields of a cinematic record, so that the handler's own steps read the same values.
void mapping_cinematic(SharedFieldEvent& out, data::ServerCinematicEvent record) {
    // The owner has to be read before the next line moves the record away.
    out.id = data::server_cinematic_owner(record);
    out.cinematic = std::move(record);
}

// One overload per mapped body type, chosen by std::visit. Each writes just the fields its kind
// uses; the others keep what a fresh SharedFieldEvent starts with, so the handler must not read
// meaning into them.
struct MappingVisit {
    SharedFieldEvent& out;
    std::uint64_t event_id;

    void operator()(const fe::Kind0& e) {
        out.id = mapping_entity(e.entity);
        out.target = mapping_player(e.player);
    }
    void operator()(const fe::Kind1& e) {
        out.id = mapping_entity(e.entity);
        out.target = mapping_player(e.player);
        out.points[0] = mapping_host(e.placement);
    }
    // Differs from Kind11 only in the target, which is a player here and another entity there. The
    // id names the enemy to animate in both.
    void operator()(const fe::Kind5& e) {
        out.id = mapping_entity(e.entity);
        out.target = mapping_player(e.player);
        enemy_animation(e.selector, e.value);
    }
    void operator()(const fe::Kind11& e) {
        out.id = mapping_entity(e.entity);
        out.target = {.tag = EVENT_TARGET_OBJECT, .id = mapping_entity(e.other_entity)};
        enemy_animation(e.selector, e.value);
    }
    void operator()(const fe::Kind9& e) {
        out.origin = mapping_entity(e.entity);
        // The two actors are crossed on purpose of the field layout: other_actor becomes the main
        // target and actor the second. Kind12 does the same, while Kind16 and Kind46 keep them in
        // wire order.
        out.target = mapping_target(e.other_actor);
        out.second_target = mapping_target(e.actor);
        out.points[0] = mapping_host(e.placement);
        out.skill = e.skill;
    }
    void operator()(const fe::Kind12& e) {
        out.origin = mapping_entity(e.entity);
        out.target = mapping_target(e.other_actor);
        out.second_target = mapping_target(e.actor);
        out.points[0] = mapping_host(e.placement);
        out.skill = e.skill;
        out.flags[0] = std::uint8_t{e.flag};
    }
    void operator()(const fe::Kind13& e) {
        // The id comes from the body's source field, since this kind is not filled from an entity.
        out.id = e.source;
        out.target = mapping_target(e.actor);
        out.points[0] = mapping_host(e.placement);
        out.value = e.value;
        out.skill = e.skill;
    }
    // The handler plays its ground effect at points[0] and builds the burst from points[1] and
    // points[2], so the order of the points matters.
    void operator()(const fe::Kind16& e) {
        out.origin = mapping_entity(e.entity);
        out.target = mapping_target(e.actor);
        out.second_target = mapping_target(e.other_actor);
        out.points[0] = mapping_host(e.placement);
        out.points[1] = mapping_host(e.triple_a);
        out.points[2] = mapping_host(e.triple_b);
        out.skill = e.skill;
        // The float travels as raw bits in an integer field; reading it as a count would give
        // nonsense.
        out.value = std::bit_cast<std::uint32_t>(e.scalar);
        // Three 16-bit values are packed from the low end: 1, 2 and 3 give 0x0000000300020001. The
        // handler takes the first back by truncating to 16 bits.
        out.word = std::uint64_t{e.values[0]} | (std::uint64_t{e.values[1]} << 16) | (std::uint64_t{e.values[2]} << 32);
    }
    void operator()(const fe::Kind17& e) {
        out.id = mapping_entity(e.entity);
        out.origin = out.id;
        out.skill = e.skill;
        out.amount = e.variant;
        out.points[0] = mapping_host(e.triple_a);
        out.points[1] = mapping_host(e.triple_b);
        // Going through 32 bits first keeps one half out of the other: a count_a of -1 fills the
        // low half with ones and leaves the high half to count_b.
        out.word = std::uint64_t{static_cast<std::uint32_t>(e.count_a)} |
                   (std::uint64_t{static_cast<std::uint32_t>(e.count_b)} << 32);
    }
    void operator()(const fe::Kind18& e) {
        out.origin = mapping_entity(e.entity);
        out.skill = e.skill;
        // The variant becomes the code by which events_ground_spray picks its request.
        out.code = e.variant;
        // For example, skill 203 gives mode 3 and skill 204 gives mode 4.
        out.mode = (e.skill & 1u) != 0 ? 3u : 4u;  // odd skills are the lower tier
        out.points[0] = mapping_host(e.placement);
        out.points[1] = mapping_host(e.second_placement);
    }
    void operator()(const fe::Kind22& e) {
        ce::PointPart part{.anchor = mapping_native(e.placement), .owner = mapping_entity(e.entity),
                           .effect = e.skill, .part_index = e.variant, .part_byte = e.subvariant};
        // The three extra floats are stored as bit patterns, like the native placements beside
        // them.
        for (std::size_t i = 0; i < 3; ++i) part.part_point[i] = std::bit_cast<std::uint32_t>(e.extra[i]);
        mapping_cinematic(out, part);
    }
    void operator()(const fe::Kind23& e) { mapping_cinematic(out, mapping_steer(49, e)); }
    // The three placements become anchor, origin and part position in that order. The value has no
    // second scalar here, unlike the parts built by mapping_part.
    void operator()(const fe::Kind24& e) {
        // The low half of the value is the part word; the wire carries no delay.
        mapping_cinematic(out, ce::Part{.kind = 63, .owner = mapping_entity(e.entity), .effect = e.skill,
                                        .part_index = e.variant, .anchor = mapping_native(e.placements[0]),
                                        .origin = mapping_native(e.placements[1]), .value = e.subvariant,
                                        .part_position = mapping_native(e.placements[2])});
    }
    void operator()(const fe::Kind25& e) { mapping_cinematic(out, mapping_steer(64, e)); }
    void operator()(const fe::Kind26& e) {
        out.origin = mapping_entity(e.entity);
        out.skill = e.skill;
        out.points[0] = mapping_host(e.placement);
    }
    void operator()(const fe::Kind27& e) { mapping_cinematic(out, mapping_part(58, e)); }
    void operator()(const fe::Kind28& e) { mapping_cinematic(out, mapping_steer(59, e)); }
    void operator()(const fe::Kind29& e) { mapping_cinematic(out, mapping_part(50, e)); }
    void operator()(const fe::Kind30& e) { mapping_cinematic(out, mapping_steer(51, e)); }
    void operator()(const fe::Kind31& e) { mapping_cinematic(out, mapping_part(52, e)); }
    void operator()(const fe::Kind32& e) { mapping_cinematic(out, mapping_steer(53, e)); }
    void operator()(const fe::Kind33& e) { mapping_cinematic(out, mapping_part(56, e)); }
    void operator()(const fe::Kind34& e) { mapping_cinematic(out, mapping_steer(57, e)); }
    void operator()(const fe::Kind35& e) {
        // Spelled out instead of using mapping_part because the record may still grow by the
        // optional third placement.
        ce::Part part{.kind = 54, .owner = mapping_entity(e.entity), .effect = e.skill, .part_index = e.variant,
                      .anchor = mapping_native(e.placement), .origin = mapping_native(e.second_placement),
                      .value = mapping_values(e.scalar_a, e.scalar_b)};
        // Without a third placement group_words stays empty; with one it holds exactly four words,
        // in x, y, z, w order.
        if (e.third_placement) {
            const data::NativeVec4 third = mapping_native(*e.third_placement);
            for (const data::NativeFloat& w : third) part.group_words.push_back(w.bits);
        }
        mapping_cinematic(out, std::move(part));
    }
    void operator()(const fe::Kind36& e) {
        mapping_cinematic(out, ce::SteerPair{.owner = mapping_entity(e.entity), .target = mapping_native(e.placement),
                                             .second = mapping_native(e.second_placement),
                                             .steer = std::uint8_t{e.flag}});
    }
    void operator()(const fe::Kind37& e) {
        mapping_cinematic(out, ce::Animation{.owner = mapping_entity(e.entity), .effect = e.skill,
                                             .anchor = mapping_native(e.placement),
                                             .origin = mapping_native(e.second_placement)});
    }
    void operator()(const fe::Kind38& e) {
        // value_present keeps a real value of 0 apart from a missing one, since both store 0 in
        // value.
        mapping_cinematic(out, ce::SteerSpawn{.value_present = e.value ? 1u : 0u, .value = e.value.value_or(0),
                                              .owner = mapping_entity(e.entity),
                                              .target = mapping_native(e.placement), .steer = std::uint8_t{e.flag}});
    }
    void operator()(const fe::Kind39& e) {
        mapping_cinematic(out, ce::Start{.anchor = mapping_native(e.placement), .owner = mapping_entity(e.entity),
                                         .effect = e.skill});
    }
    void operator()(const fe::Kind40& e) {
        ce::Steer47 steer{.owner = mapping_entity(e.entity)};
        // When flag_a is not set, the steer member stays as constructed, and both the placement
        // and flag_b are ignored.
        if (e.flag_a) steer.steer = ce::SteerPoint{mapping_native(e.placement), std::uint8_t{e.flag_b}};
        mapping_cinematic(out, steer);
    }
    void operator()(const fe::Kind42& e) {
        // The target is tagged as an object, which sends events_tint to the enemy list rather than
        // to the character states.
        out.target = {.tag = EVENT_TARGET_OBJECT, .id = mapping_entity(e.entity)};
        out.points[0] = mapping_host(e.placement);
        out.code = e.selector;
        out.amount = e.value;
    }
    void operator()(const fe::Kind46& e) {
        out.origin = mapping_entity(e.entity);
        out.target = mapping_target(e.actor);
        out.second_target = mapping_target(e.other_actor);
        out.points[0] = mapping_host(e.placement);
        // Points 1 and 2 hold a rotation and a scale, not positions; the second placement comes
        // last, in points[3].
        out.points[1] = {e.rotation.x, e.rotation.y, e.rotation.z, e.rotation.w};
        out.points[2] = {e.scale.x, e.scale.y, e.scale.z, e.scale.w};
        out.points[3] = mapping_host(e.second_placement);
    }
    void operator()(const fe::Kind51& e) {
        // A condition trap names its skill; a damage trap its amount.
        out.id = mapping_entity(e.entity);
        out.target = mapping_player(e.player);
        out.points[0] = mapping_host(e.placement);
        const bool condition = e.result_kind == 1;
        // flags[0] tells the handler that skill is meaningful. With result_kind 1, a value of 162
        // becomes skill 162 and amount 0; with another result_kind it becomes skill 0 and amount
        // 162.
        out.flags = {std::uint8_t{condition}, std::uint8_t{e.flag}};
        out.skill = condition ? e.value : 0;
        out.amount = condition ? 0 : e.value;
    }
    void operator()(const fe::Kind52& e) {
        out.id = mapping_entity(e.entity);
        out.target = mapping_player(e.player);
        out.points[0] = mapping_host(e.placement);
        out.flags[0] = std::uint8_t{e.flag};
    }
    void operator()(const fe::Kind53& e) {
        out.id = mapping_entity(e.entity);
        out.points[0] = mapping_host(e.placement);
    }
    void operator()(const fe::Kind54& e) {
        out.target = mapping_player(e.player);
        out.flags[0] = std::uint8_t{e.flag};
    }
    void operator()(const fe::Kind55& e) {
        out.origin = mapping_entity(e.entity);
        out.target = mapping_player(e.player);
        // The skill sits in the low half and the mode in the high half: mode 0x8002 with skill 57
        // gives 0x80020039. events_ground_effect splits the word again to choose its path.
        out.action = std::uint32_t{e.skill} | (std::uint32_t{e.mode} << 16);
        out.skill = e.skill;
        out.value = e.value;
        out.points[0] = mapping_host(e.placement);
    }
    void operator()(const fe::Kind56& e) {
        out.origin = mapping_entity(e.entity);
        out.points[0] = mapping_host(e.placement);
        out.points[1] = mapping_host(e.second_placement);
        out.code = e.selector;
    }
    void operator()(const fe::Kind58& e) {
        out.code = e.selector;
        out.points[0] = mapping_host(e.placement);
    }
    void operator()(const fe::Kind59& e) {
        // The point's fourth word is the facing.
        out.points[0] = {e.point.x, e.point.y, e.point.z, 1.0f};
        out.facing = e.point.w;
        out.flags[0] = std::uint8_t{e.flag};
    }
    void operator()(const fe::Kind60& e) {
        out.origin = mapping_entity(e.entity);
        out.target = mapping_player(e.player);
        out.skill = e.skill;
        out.points[0] = mapping_host(e.placement);
    }
    // Both entities are kept: origin is the first and id the second. The handler passes origin on
    // with the buff's effect.
    void operator()(const fe::Kind61& e) {
        out.origin = mapping_entity(e.entity);
        out.id = mapping_entity(e.other_entity);
        out.target = mapping_player(e.player);
        out.skill = e.skill;
        out.points[0] = mapping_host(e.placement);
    }
    // std::visit needs a call for each alternative of the body, and this one accepts the types
    // that have no overload above. It leaves the record untouched, and a non-template overload
    // wins over it on an exact match.
    template <typename Other>
    void operator()(const Other&) {}

    // The event id orders a server's animation events, so it serves as their serial.
    void enemy_animation(std::uint8_t slot, std::uint16_t value) {
        // The handler ignores an animation whose serial is not above the enemy's last one, so
        // repeats and late arrivals drop out.
        out.serial = event_id;
        // The slot is written twice because the handler looks up the clip by code and stores
        // variant as the enemy's current slot.
        out.code = slot;
        out.variant = slot;
        out.amount = value;
    }
};

}  // namespace

std::optional<std::uint8_t> shared_kind_of_wire(std::uint8_t wire_kind) {
    const std::uint8_t kind = MAPPING_KINDS[wire_kind];
    if (kind == 0) return std::nullopt;
    return kind;
}

std::optional<SharedFieldEvent> map_shared_event(const protocol::FieldEvent& event) {
    // The lookup comes before the visit, so an event without a mapping costs no record.
    const auto kind = shared_kind_of_wire(protocol::field_event_kind(event));
    if (!kind) return std::nullopt;
    SharedFieldEvent out;
    out.kind = *kind;
    std::visit(MappingVisit{out, event.id}, event.body);
    return out;
}

// Adds to whatever the vector already holds and does not clear it, so a caller that reuses the
// vector must empty it first.
void map_shared_events(std::span<const protocol::FieldEvent> events, std::vector<SharedFieldEvent>& out) {
    // The flags live for the whole process, so a kind is logged once in total, not once per batch.
    static std::array<std::atomic<bool>, 256> noted{};
    for (const protocol::FieldEvent& event : events) {
        if (auto mapped = map_shared_event(event)) {
            out.push_back(std::move(*mapped));
            continue;
        }
        const std::uint8_t kind = protocol::field_event_kind(event);
        // exchange returns the old value while setting the new one, so of several threads meeting
        // the same kind just one sees false and logs.
        if (!noted[kind].exchange(true))
            mapping_log().info("dropped a field event of kind {}: the field does not apply it yet", kind);
    }
}

}  // namespace ostwend::client
