/*
 * Decodes counted lists of placed objects, actors, entities, dungeon page entries and markers from
 * a BodyReader, refusing values that break the field rules. Each public list decoder reads a
 * count, then calls a per-entry reader in the anonymous namespace that often many times. The
 * readers take fields in wire order, so a read moved, added or dropped shifts everything after it.
 * Apart from placed objects, entries are also checked against the AreaScene passed in. Actors,
 * entities and page entries share a set of seen ids across their own list. One bad entry fails the
 * whole list, and entries already read are discarded.
 */
#include "protocol/admission/field_objects.hpp"
#include "protocol/expected_try.hpp"

#include <bit>
#include <unordered_set>

namespace ostwend::protocol {

namespace {

// These are the IEEE 754 single-precision bit patterns of 1.0 and 2.0, the two values a w
// component may hold.
constexpr std::uint32_t FIELD_OBJECTS_ONE_BITS = 0x3F800000u;
constexpr std::uint32_t FIELD_OBJECTS_TWO_BITS = 0x40000000u;
// An exclusive limit: 34359738367 is the largest amount accepted, and 34359738368 is refused.
constexpr std::uint64_t FIELD_OBJECTS_AMOUNT_LIMIT = std::uint64_t{1} << 35;

// Compares bits, so exactly one pattern passes. The next float up, 0x3F800001, is refused, and no
// tolerance is applied.
bool field_objects_is_one(float v) { return std::bit_cast<std::uint32_t>(v) == FIELD_OBJECTS_ONE_BITS; }
bool field_objects_is_two(float v) { return std::bit_cast<std::uint32_t>(v) == FIELD_OBJECTS_TWO_BITS; }

// Reads N floats in wire order and checks nothing about their values. Callers must test for
// finiteness themselves, and w is instead matched against its exact bit patterns.
template <std::size_t N>
std::expected<std::array<float, N>, MessageError> field_objects_read_floats(BodyReader& reader) {
    std::array<float, N> out{};
    for (auto& v : out) {
        OSTWEND_PROTOCOL_TRY(f, reader.read_f32());
        v = *f;
    }
    return out;
}

template <std::size_t N>
bool field_objects_all_finite(const std::array<float, N>& values) {
    for (const float v : values)
        if (!is_finite_bits(v)) return false;
    return true;
}

// Accepts 0 to 5, with 255 as the one value outside that range. The actor rules give 255 a special
// role for both actor_class and class_b.
bool field_objects_class_ok(std::uint8_t c) { return c <= 5 || c == 255; }
// The gap is deliberate to the check: 18 and 20 pass while 19 fails, as does everything from 35 to
// 254.
bool field_objects_code_ok(std::uint8_t c) { return c <= 18 || (c >= 20 && c <= 34) || c == 255; }

// The u64 follows on the wire only when the tag is set. An absent reference comes back as an empty
// optional, which stays distinct from a present reference whose value is 0.
std::expected<std::optional<std::uint64_t>, MessageError> field_objects_read_ref(BodyReader& reader) {
    OSTWEND_PROTOCOL_TRY(tag, reader.read_tag());
    if (!*tag) return std::optional<std::uint64_t>{};
    OSTWEND_PROTOCOL_TRY(v, reader.read_u64());
    return std::optional<std::uint64_t>{*v};
}

// The count byte against the list's maximum; storage is sized once from it.
template <typename T>
std::expected<std::vector<T>, MessageError> field_objects_start_list(BodyReader& reader, std::size_t limit,
                                                                     std::size_t& count) {
    OSTWEND_PROTOCOL_TRY(n, reader.read_u8());
    // A count equal to the limit is accepted. The test comes before reserve, so a refused count
    // allocates nothing.
    if (*n > limit) return std::unexpected(MessageError::InvalidValue);
    // The count goes back through the reference because the returned vector is still empty, with
    // only its capacity set, and the caller needs the number for its loop.
    count = *n;
    std::vector<T> out;
    out.reserve(count);
    return out;
}

// Reads one object whose tail varies in length: the choice and extra tags decide which fields
// follow. It takes no scene, so the coordinate limits come from the object's own place.
std::expected<PlacedObject, MessageError> field_objects_read_placed(BodyReader& reader) {
    PlacedObject o;
    OSTWEND_PROTOCOL_TRY(place, read_object_place(reader));
    o.place = *place;
    OSTWEND_PROTOCOL_TRY(xyzw, field_objects_read_floats<4>(reader));
    OSTWEND_PROTOCOL_TRY(r, field_objects_read_floats<4>(reader));
    o.x = (*xyzw)[0], o.y = (*xyzw)[1], o.z = (*xyzw)[2], o.w = (*xyzw)[3];
    o.r = *r;
    if (!is_finite_bits(o.x)) return std::unexpected(MessageError::InvalidValue);
    // z has no range check below, so this is its only restriction. The same holds for the four r
    // values.
    if (!is_finite_bits(o.y) || !is_finite_bits(o.z) || !field_objects_all_finite(o.r))
        return std::unexpected(MessageError::InvalidValue);
    // The place decides how far x and y may reach, both ends included. For example, x = 50000
    // passes for a dungeon room but fails for a surface cell.
    const float bound = std::holds_alternative<DungeonRoomPlace>(o.place) ? 60000.0f : 48000.0f;
    if (!(o.x >= 0.0f && o.x <= bound && o.y >= 0.0f && o.y <= bound))
        return std::unexpected(MessageError::InvalidValue);
    if (!field_objects_is_one(o.w)) return std::unexpected(MessageError::InvalidValue);

    OSTWEND_PROTOCOL_TRY(tag_a, reader.read_u8());
    if (*tag_a > 5) return std::unexpected(MessageError::InvalidValue);
    o.choice_a.tag = *tag_a;
    // Only tags 1, 2 and 4 carry a u16. Tags 0, 3 and 5 are complete on their own, and reading a
    // value for them would consume the start of choice_b.
    if (*tag_a == 1 || *tag_a == 2 || *tag_a == 4) {
        OSTWEND_PROTOCOL_TRY(v, reader.read_u16());
        o.choice_a.value = *v;
    }
    OSTWEND_PROTOCOL_TRY(tag_b, reader.read_u8());
    if (*tag_b > 3) return std::unexpected(MessageError::InvalidValue);
    o.choice_b.tag = *tag_b;
    // Tag 0 carries nothing, tags 1 and 2 carry two u16 values, and tag 3 carries just the first.
    // With tag 3, second keeps whatever value PlacedObject gives it by default.
    if (*tag_b != 0) {
        OSTWEND_PROTOCOL_TRY(first, reader.read_u16());
        o.choice_b.first = *first;
        if (*tag_b != 3) {
            OSTWEND_PROTOCOL_TRY(second, reader.read_u16());
            o.choice_b.second = *second;
        }
    }
    OSTWEND_PROTOCOL_TRY(extra_tag, reader.read_tag());
    if (*extra_tag) {
        OSTWEND_PROTOCOL_TRY(flag, reader.read_flag());
        OSTWEND_PROTOCOL_TRY(value, reader.read_u32());
        o.extra = ObjectExtra{*flag, *value};
    }
    OSTWEND_PROTOCOL_TRY(id, reader.read_u64());
    o.object_id = *id;
    return o;
}

// Reads a kind byte and then one of three layouts. Only local ranges are checked here; whether the
// place suits the scene is decided afterwards by field_objects_actor_place_fits.
std::expected<ActorPlace, MessageError> field_objects_read_actor_place(BodyReader& reader) {
    OSTWEND_PROTOCOL_TRY(kind, reader.read_u8());
    switch (*kind) {
        case 0: {
            OSTWEND_PROTOCOL_TRY(value, reader.read_u8());
            OSTWEND_PROTOCOL_TRY(cx, reader.read_u8());
            // Cell coordinates run from 0 to 39, the same range read_object_place applies to
            // surface cells. The value byte read before them is not restricted.
            if (*cx > 39) return std::unexpected(MessageError::InvalidValue);
            OSTWEND_PROTOCOL_TRY(cy, reader.read_u8());
            if (*cy > 39) return std::unexpected(MessageError::InvalidValue);
            return ActorCell{*value, *cx, *cy};
        }
        case 1: {
            // This kind nests a second tag: read_object_place reads its own byte to choose between
            // a surface cell and a dungeon room.
            OSTWEND_PROTOCOL_TRY(place, read_object_place(reader));
            return *place;
        }
        case 2: {
            OSTWEND_PROTOCOL_TRY(ref, reader.read_u64());
            return ActorPlaceRef{*ref};
        }
        default: return std::unexpected(MessageError::InvalidValue);
    }
}

// Matches a place to the scene. Cells need a Surface, a reference must be non-zero and is refused
// on HolyGround, and an object place must be of the kind that belongs to the scene.
bool field_objects_actor_place_fits(const ActorPlace& place, const AreaScene& scene) {
    const bool holy = std::holds_alternative<HolyGround>(scene);
    if (std::holds_alternative<ActorCell>(place)) return std::holds_alternative<Surface>(scene);
    if (const auto* ref = std::get_if<ActorPlaceRef>(&place)) return ref->place_ref != 0 && !holy;
    // Reached only once the cell and reference alternatives are ruled out. std::get throws on a
    // mismatch, so a new ActorPlace alternative needs its own branch above this line.
    const auto& object = std::get<ObjectPlace>(place);
    if (std::holds_alternative<Surface>(scene)) return std::holds_alternative<SurfaceCell>(object);
    if (const auto* d = std::get_if<Dungeon>(&scene)) {
        const auto* room = std::get_if<DungeonRoomPlace>(&object);
        // Index, floor and room must all equal the scene's. An actor in room 4 is refused when the
        // scene is room 5 of the same floor. The epoch carried by the place takes no part in the
        // comparison.
        return room != nullptr && room->index == d->index && room->floor == d->floor && room->room == d->room;
    }
    return false;
}

// True only for an object place that is a dungeon room with index 2; cells and references give
// false. Actors with a class other than 255 depend on it.
bool field_objects_in_room_of_index_two(const ActorPlace& place) {
    const auto* object = std::get_if<ObjectPlace>(&place);
    if (object == nullptr) return false;
    const auto* room = std::get_if<DungeonRoomPlace>(object);
    return room != nullptr && room->index == 2;
}

// Works in two halves: identity, position and place are read and checked first, then the state
// fields, whose combined rules are tested at the end. The seen set belongs to the caller and lasts
// for the whole list.
std::expected<FieldActor, MessageError> field_objects_read_actor(BodyReader& reader, const AreaScene& scene,
                                                                 std::unordered_set<std::uint64_t>& seen) {
    FieldActor a;
    OSTWEND_PROTOCOL_TRY(id, reader.read_u64());
    OSTWEND_PROTOCOL_TRY(word, reader.read_u32());
    OSTWEND_PROTOCOL_TRY(cls, reader.read_u8());
    if (!field_objects_class_ok(*cls)) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(xyzw, field_objects_read_floats<4>(reader));
    OSTWEND_PROTOCOL_TRY(r, field_objects_read_floats<5>(reader));
    OSTWEND_PROTOCOL_TRY(current, reader.read_u32());
    OSTWEND_PROTOCOL_TRY(maximum, reader.read_u32());
    OSTWEND_PROTOCOL_TRY(place, field_objects_read_actor_place(reader));
    a.actor_id = *id, a.actor_word = *word, a.actor_class = *cls;
    a.x = (*xyzw)[0], a.y = (*xyzw)[1], a.z = (*xyzw)[2], a.w = (*xyzw)[3];
    a.r = *r;
    // The wire word is reinterpreted as signed, so 0xFFFFFFFF becomes -1. Negative values
    // therefore reach the checks below and are not huge positive ones.
    a.current = static_cast<std::int32_t>(*current);
    a.maximum = static_cast<std::int32_t>(*maximum);
    a.place = *place;

    if (!field_objects_actor_place_fits(a.place, scene)) return std::unexpected(MessageError::InvalidValue);
    // insert reports false when the id is already present, so one call both records the id and
    // detects a duplicate. Zero is refused before it can enter the set.
    if (a.actor_id == 0 || !seen.insert(a.actor_id).second) return std::unexpected(MessageError::InvalidValue);
    // Class 255 may appear in any place that fits the scene, while classes 0 to 5 are confined to
    // dungeon rooms of index 2.
    if (a.actor_class != 255 && !field_objects_in_room_of_index_two(a.place))
        return std::unexpected(MessageError::InvalidValue);
    // Sets only the upper end for current. A negative current passes here and is settled by the
    // last clause of the rules, once group is known.
    if (a.maximum < 1 || a.current > a.maximum) return std::unexpected(MessageError::InvalidValue);
    if (!is_finite_bits(a.x) || !is_finite_bits(a.y) || !is_finite_bits(a.z)) return std::unexpected(MessageError::InvalidValue);
    for (const float v : a.r)
        if (!is_finite_bits(v)) return std::unexpected(MessageError::InvalidValue);
    // The fifth r value has a sign rule on top of finiteness; the other four may be negative.
    if (a.r[4] < 0.0f) return std::unexpected(MessageError::InvalidValue);
    if (!validate_location_position(scene, Position{a.x, a.y, a.z})) return std::unexpected(MessageError::InvalidValue);
    // Actors may have a w of exactly 1.0 or 2.0, whereas placed objects and markers accept 1.0
    // alone.
    if (!field_objects_is_one(a.w) && !field_objects_is_two(a.w)) return std::unexpected(MessageError::InvalidValue);

    OSTWEND_PROTOCOL_TRY(u64, reader.read_u64());
    OSTWEND_PROTOCOL_TRY(u32, reader.read_u32());
    OSTWEND_PROTOCOL_TRY(phase, reader.read_f32());
    OSTWEND_PROTOCOL_TRY(tag_a, reader.read_u8());
    OSTWEND_PROTOCOL_TRY(mode, reader.read_u8());
    OSTWEND_PROTOCOL_TRY(group, reader.read_u8());
    if (*group > 9) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(ref, reader.read_u64());
    OSTWEND_PROTOCOL_TRY(u16, reader.read_u16());
    OSTWEND_PROTOCOL_TRY(byte, reader.read_u8());
    OSTWEND_PROTOCOL_TRY(magnitude, reader.read_u16());
    OSTWEND_PROTOCOL_TRY(class_b, reader.read_u8());
    if (!field_objects_class_ok(*class_b)) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(sub_kind, reader.read_u8());
    OSTWEND_PROTOCOL_TRY(code, reader.read_u8());
    if (!field_objects_code_ok(*code)) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(flag, reader.read_flag());
    OSTWEND_PROTOCOL_TRY(amount, reader.read_u64());
    if (*amount >= FIELD_OBJECTS_AMOUNT_LIMIT) return std::unexpected(MessageError::InvalidValue);
    a.actor_u64 = *u64, a.actor_u32 = *u32, a.phase = *phase, a.tag_a = *tag_a, a.mode = *mode, a.group = *group;
    a.actor_ref = *ref, a.actor_u16 = *u16, a.actor_byte = *byte, a.magnitude = *magnitude, a.class_b = *class_b;
    a.sub_kind = *sub_kind, a.code = *code, a.flag = *flag, a.amount = *amount;

    // Cross-field rules, tested once everything is read. Group 6 and a class_b other than 255 must
    // occur together: group 6 with class_b 3, sub_kind 3 and magnitude 500 satisfies its clauses,
    // but sub_kind 4 would fail. Group 7 needs sub_kind 8 or 9. A current of -1 is allowed for
    // groups 8 and 9 only. A NaN phase fails because both comparisons are false.
    const bool rules = (a.mode == 0 || a.mode == 2 || a.mode == 3) && (a.phase >= 0.0f && a.phase <= 1.0f) &&
                       (a.tag_a == 0 || a.tag_a == 2) && a.actor_ref != 0 &&
                       ((a.group == 6) == (a.class_b != 255)) && a.magnitude >= 64 && a.sub_kind <= 12 &&
                       (a.group != 7 || a.sub_kind == 8 || a.sub_kind == 9) &&
                       (a.group != 6 || (a.class_b == a.sub_kind && a.sub_kind <= 5 && a.magnitude >= 256 &&
                                         a.magnitude <= 768)) &&
                       (a.current >= 0 || a.group == 8 || a.group == 9);
    if (!rules) return std::unexpected(MessageError::InvalidValue);
    return a;
}

// Accepts 0, 1, 7 to 14 and 22 to 37. Marker kinds 17, 18 and 38 to 43 fall outside these ranges,
// so the two sets never overlap.
bool field_objects_entity_kind_ok(std::uint8_t k) { return k <= 1 || (k >= 7 && k <= 14) || (k >= 22 && k <= 37); }

std::expected<FieldEntity, MessageError> field_objects_read_entity(BodyReader& reader, const AreaScene& scene,
                                                                   std::unordered_set<std::uint64_t>& seen) {
    FieldEntity e;
    OSTWEND_PROTOCOL_TRY(id, reader.read_u64());
    OSTWEND_PROTOCOL_TRY(kind, reader.read_u8());
    OSTWEND_PROTOCOL_TRY(xyzw, field_objects_read_floats<4>(reader));
    OSTWEND_PROTOCOL_TRY(r, field_objects_read_floats<4>(reader));
    OSTWEND_PROTOCOL_TRY(value, reader.read_u64());
    e.entity_id = *id, e.entity_kind = *kind;
    e.x = (*xyzw)[0], e.y = (*xyzw)[1], e.z = (*xyzw)[2], e.w = (*xyzw)[3];
    e.r = *r;
    e.entity_value = *value;
    // Kinds 0 and 1 get two allowances further down: a w of 2.0 and an owner identity.
    const bool owner_kind = e.entity_kind <= 1;
    if (e.entity_id == 0 || !seen.insert(e.entity_id).second) return std::unexpected(MessageError::InvalidValue);
    if (!field_objects_entity_kind_ok(e.entity_kind) || !is_finite_bits(e.x) || !is_finite_bits(e.y) ||
        !is_finite_bits(e.z) || !field_objects_all_finite(e.r))
        return std::unexpected(MessageError::InvalidValue);
    if (!validate_location_position(scene, Position{e.x, e.y, e.z})) return std::unexpected(MessageError::InvalidValue);
    if (!field_objects_is_one(e.w) && !(owner_kind && field_objects_is_two(e.w)))
        return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(tag, reader.read_tag());
    if (*tag) {
        // A set tag on any other kind is an error, not something to skip. For kinds 0 and 1 the
        // identity remains optional, and a clear tag leaves owner_identity unset.
        if (!owner_kind) return std::unexpected(MessageError::InvalidValue);
        OSTWEND_PROTOCOL_TRY(identity, reader.read_array<16>());
        e.owner_identity = *identity;
    }
    return e;
}

std::expected<DungeonObjectEntry, MessageError> field_objects_read_page_entry(BodyReader& reader,
                                                                             const AreaScene& scene,
                                                                             std::unordered_set<std::uint64_t>& seen) {
    DungeonObjectEntry e;
    OSTWEND_PROTOCOL_TRY(id, reader.read_u64());
    OSTWEND_PROTOCOL_TRY(bytes, reader.read_array<4>());
    OSTWEND_PROTOCOL_TRY(flag, reader.read_flag());
    OSTWEND_PROTOCOL_TRY(xyzw, field_objects_read_floats<4>(reader));
    e.id = *id;
    // The four bytes arrive in the order index, floor, room, kind. Swapping them here would make
    // validation compare the wrong values.
    e.index = (*bytes)[0], e.floor = (*bytes)[1], e.room = (*bytes)[2], e.kind = (*bytes)[3];
    e.flag = *flag;
    e.x = (*xyzw)[0], e.y = (*xyzw)[1], e.z = (*xyzw)[2], e.w = (*xyzw)[3];
    // Validation needs the filled entry, so it comes after every assignment. It also runs before
    // insert, so an id is recorded only for an entry that passed.
    if (!validate_dungeon_object_entry(e, scene) || !seen.insert(e.id).second)
        return std::unexpected(MessageError::InvalidValue);
    return e;
}

// Two separate ranges, 187 to 192 and 296 to 303. The second lies above 255, so the code has to be
// read as a u16.
bool field_objects_marker_code_ok(std::uint16_t c) { return (c >= 187 && c <= 192) || (c >= 296 && c <= 303); }

std::expected<MarkerEntry, MessageError> field_objects_read_marker(BodyReader& reader, const AreaScene& scene) {
    MarkerEntry m;
    OSTWEND_PROTOCOL_TRY(id, reader.read_u64());
    OSTWEND_PROTOCOL_TRY(kind, reader.read_u8());
    OSTWEND_PROTOCOL_TRY(xyzw, field_objects_read_floats<4>(reader));
    OSTWEND_PROTOCOL_TRY(r, field_objects_read_floats<4>(reader));
    OSTWEND_PROTOCOL_TRY(code, reader.read_u16());
    OSTWEND_PROTOCOL_TRY(ref, field_objects_read_ref(reader));
    m.marker_id = *id, m.marker_kind = *kind;
    m.x = (*xyzw)[0], m.y = (*xyzw)[1], m.z = (*xyzw)[2], m.w = (*xyzw)[3];
    m.r = *r, m.marker_code = *code, m.marker_ref = *ref;
    // The kind must be 17 or 18 and the position must suit the scene. The optional marker_ref is
    // stored as read, with no condition on it.
    if (m.marker_id == 0 || (m.marker_kind != 17 && m.marker_kind != 18) ||
        !validate_location_position(scene, Position{m.x, m.y, m.z}) || !field_objects_is_one(m.w) ||
        !field_objects_all_finite(m.r) || !field_objects_marker_code_ok(m.marker_code))
        return std::unexpected(MessageError::InvalidValue);
    return m;
}

// Follows the same layout as field_objects_read_marker except that no code sits between the r
// values and the reference, so the two readers are not interchangeable.
std::expected<DungeonMarker, MessageError> field_objects_read_dungeon_marker(BodyReader& reader,
                                                                            const AreaScene& scene) {
    DungeonMarker m;
    OSTWEND_PROTOCOL_TRY(id, reader.read_u64());
    OSTWEND_PROTOCOL_TRY(kind, reader.read_u8());
    OSTWEND_PROTOCOL_TRY(xyzw, field_objects_read_floats<4>(reader));
    OSTWEND_PROTOCOL_TRY(r, field_objects_read_floats<4>(reader));
    OSTWEND_PROTOCOL_TRY(ref, field_objects_read_ref(reader));
    m.marker_id = *id, m.marker_kind = *kind;
    m.x = (*xyzw)[0], m.y = (*xyzw)[1], m.z = (*xyzw)[2], m.w = (*xyzw)[3];
    m.r = *r, m.marker_ref = *ref;
    // Kinds 38 to 43 pass, both ends included.
    if (m.marker_id == 0 || m.marker_kind < 38 || m.marker_kind > 43 ||
        !validate_location_position(scene, Position{m.x, m.y, m.z}) || !field_objects_is_one(m.w) ||
        !field_objects_all_finite(m.r))
        return std::unexpected(MessageError::InvalidValue);
    return m;
}

}  // namespace

// Used both for placed objects and for actor places of kind 1. It checks ranges only, since it has
// no scene to compare with. Tags other than 0 and 1 are refused.
std::expected<ObjectPlace, MessageError> read_object_place(BodyReader& reader) {
    OSTWEND_PROTOCOL_TRY(tag, reader.read_u8());
    if (*tag == 0) {
        OSTWEND_PROTOCOL_TRY(b, reader.read_array<3>());
        // Only the second and third bytes are limited to 0 to 39; the first may hold any value.
        if ((*b)[1] > 39 || (*b)[2] > 39) return std::unexpected(MessageError::InvalidValue);
        return SurfaceCell{(*b)[0], (*b)[1], (*b)[2]};
    }
    if (*tag == 1) {
        OSTWEND_PROTOCOL_TRY(epoch, reader.read_u32());
        OSTWEND_PROTOCOL_TRY(b, reader.read_array<3>());
        // The limits are inclusive, giving 3, 10 and 15 possible values for the three bytes. For
        // example, 2, 9, 14 passes and 2, 10, 14 fails. The epoch is taken as read.
        if ((*b)[0] > 2 || (*b)[1] > 9 || (*b)[2] > 14) return std::unexpected(MessageError::InvalidValue);
        return DungeonRoomPlace{*epoch, (*b)[0], (*b)[1], (*b)[2]};
    }
    return std::unexpected(MessageError::InvalidValue);
}

// A count of 0 yields an empty vector, which is a success. Reading ends right after the last
// entry, so the caller can go on with the next field from the same reader.
std::expected<std::vector<PlacedObject>, MessageError> decode_placed_objects(BodyReader& reader) {
    std::size_t count = 0;
    OSTWEND_PROTOCOL_TRY(out, field_objects_start_list<PlacedObject>(reader, PLACED_OBJECT_LIMIT, count));
    for (std::size_t i = 0; i < count; ++i) {
        OSTWEND_PROTOCOL_TRY(o, field_objects_read_placed(reader));
        out->push_back(*o);
    }
    // Dereferencing gives an lvalue, so without the move the vector would be copied into the
    // result.
    return std::move(*out);
}

std::expected<std::vector<FieldActor>, MessageError> decode_field_actors(BodyReader& reader, const AreaScene& scene) {
    std::size_t count = 0;
    OSTWEND_PROTOCOL_TRY(out, field_objects_start_list<FieldActor>(reader, FIELD_ACTOR_LIMIT, count));
    // Created anew for each call, so ids must be unique within one list but are not compared with
    // those of other lists.
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        OSTWEND_PROTOCOL_TRY(a, field_objects_read_actor(reader, scene, seen));
        out->push_back(*a);
    }
    return std::move(*out);
}

// Has the same shape as decode_field_actors, but with its own seen set: an entity may carry the
// same id as an actor without being refused here.
std::expected<std::vector<FieldEntity>, MessageError> decode_field_entities(BodyReader& reader,
                                                                            const AreaScene& scene) {
    std::size_t count = 0;
    OSTWEND_PROTOCOL_TRY(out, field_objects_start_list<FieldEntity>(reader, FIELD_ENTITY_LIMIT, count));
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        OSTWEND_PROTOCOL_TRY(e, field_objects_read_entity(reader, scene, seen));
        out->push_back(*e);
    }
    return std::move(*out);
}

std::expected<std::vector<DungeonObjectEntry>, MessageError> decode_dungeon_object_page(BodyReader& reader,
                                                                                        const AreaScene& scene) {
    std::size_t count = 0;
    OSTWEND_PROTOCOL_TRY(out, field_objects_start_list<DungeonObjectEntry>(reader, DUNGEON_OBJECT_PAGE_LIMIT, count));
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The reader adds to seen itself, so the loop only has to pass the same set each time for
        // duplicates across the page to be caught.
        OSTWEND_PROTOCOL_TRY(e, field_objects_read_page_entry(reader, scene, seen));
        out->push_back(*e);
    }
    return std::move(*out);
}

std::expected<std::vector<MarkerEntry>, MessageError> decode_markers(BodyReader& reader, const AreaScene& scene) {
    std::size_t count = 0;
    OSTWEND_PROTOCOL_TRY(out, field_objects_start_list<MarkerEntry>(reader, MARKER_LIMIT, count));
    for (std::size_t i = 0; i < count; ++i) {
        OSTWEND_PROTOCOL_TRY(m, field_objects_read_marker(reader, scene));
        out->push_back(*m);
    }
    return std::move(*out);
}

std::expected<std::vector<DungeonMarker>, MessageError> decode_dungeon_markers(BodyReader& reader,
                                                                               const AreaScene& scene) {
    std::size_t count = 0;
    OSTWEND_PROTOCOL_TRY(out, field_objects_start_list<DungeonMarker>(reader, DUNGEON_MARKER_LIMIT, count));
    // An empty list is valid in any scene, but a non-empty one needs a Dungeon. Testing this
    // before the loop refuses the list without reading any entry.
    if (count > 0 && !std::holds_alternative<Dungeon>(scene)) return std::unexpected(MessageError::InvalidValue);
    for (std::size_t i = 0; i < count; ++i) {
        OSTWEND_PROTOCOL_TRY(m, field_objects_read_dungeon_marker(reader, scene));
        out->push_back(*m);
    }
    return std::move(*out);
}

}  // namespace ostwend::protocol
