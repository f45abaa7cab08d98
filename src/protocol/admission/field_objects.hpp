/*
 * Plain value records for the lists and the decoders that fill them from one shared BodyReader.
 * The reader is passed by reference and keeps its position, so a caller has to run the decoders in
 * the order in which the lists stand in the message. The placed object decoder takes no scene,
 * because each object carries its own place; the other decoders are given the area's scene to
 * check their records against.
 */
#pragma once

// The counted lists of things in an area besides its players: placed objects, field actors, field entities, the
// dungeon object map page, markers and dungeon markers, each checked against the area's scene.

#include "protocol/admission/location.hpp"
#include "protocol/admission/message.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace ostwend::protocol {

// The limits all lie below 255, so a full list still fits the single count byte that leads it.
inline constexpr std::size_t PLACED_OBJECT_LIMIT = 75;
inline constexpr std::size_t FIELD_ACTOR_LIMIT = 96;
inline constexpr std::size_t FIELD_ENTITY_LIMIT = 96;
inline constexpr std::size_t DUNGEON_OBJECT_PAGE_LIMIT = 24;
inline constexpr std::size_t MARKER_LIMIT = 24;
inline constexpr std::size_t DUNGEON_MARKER_LIMIT = 24;

// First alternative of ObjectPlace and so wire tag 0. Reordering the alternatives would change the
// wire format, not just the memory layout.
struct SurfaceCell {
    std::uint8_t cell_area = 0;
    std::uint8_t cell_x = 0;
    std::uint8_t cell_y = 0;
    friend bool operator==(const SurfaceCell&, const SurfaceCell&) = default;
};
// Wire tag 1 of ObjectPlace. It brings its own epoch beside the room numbers, which a surface cell
// does not.
struct DungeonRoomPlace {
    std::uint32_t epoch = 0;
    std::uint8_t index = 0;
    std::uint8_t floor = 0;
    std::uint8_t room = 0;
    friend bool operator==(const DungeonRoomPlace&, const DungeonRoomPlace&) = default;
};
/// The index is the wire tag.
using ObjectPlace = std::variant<SurfaceCell, DungeonRoomPlace>;

/// The tag and its payload; the cell or room bounds are tested as soon as the payload is read.
std::expected<ObjectPlace, MessageError> read_object_place(BodyReader& reader);

// Equality compares the value whatever the tag is, so under tags 0, 3 and 5 it has to stay at 0
// for two equal choices to match.
struct ObjectChoiceA {
    std::uint8_t tag = 0;  // 0..5; tags 1, 2 and 4 carry the value
    std::uint16_t value = 0;
    friend bool operator==(const ObjectChoiceA&, const ObjectChoiceA&) = default;
};
// As in ObjectChoiceA, unused values take part in equality: both under tag 0, and the second under
// tag 3.
struct ObjectChoiceB {
    std::uint8_t tag = 0;  // 0..3; tags 1 and 2 carry both values, tag 3 the first
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    friend bool operator==(const ObjectChoiceB&, const ObjectChoiceB&) = default;
};
// Held as an optional by PlacedObject, so an absent extra differs from a present one with false
// and 0.
struct ObjectExtra {
    bool flag = false;
    std::uint32_t value = 0;
    friend bool operator==(const ObjectExtra&, const ObjectExtra&) = default;
};

// Equality compares floats by value: 0.0 equals -0.0, and a NaN makes a record unequal even to
// itself. It is therefore no test for identical wire bytes; the same goes for the other records
// with coordinates.
struct PlacedObject {
    ObjectPlace place;
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    std::array<float, 4> r{};
    ObjectChoiceA choice_a;
    ObjectChoiceB choice_b;
    std::optional<ObjectExtra> extra;
    std::uint64_t object_id = 0;
    friend bool operator==(const PlacedObject&, const PlacedObject&) = default;
};

struct ActorCell {
    std::uint8_t place_value = 0;
    std::uint8_t cell_x = 0;
    std::uint8_t cell_y = 0;
    friend bool operator==(const ActorCell&, const ActorCell&) = default;
};
// Third alternative of ActorPlace, so `place_kind` 2: the place is given by a reference instead of
// by coordinates of a cell or room.
struct ActorPlaceRef {
    std::uint64_t place_ref = 0;
    friend bool operator==(const ActorPlaceRef&, const ActorPlaceRef&) = default;
};
/// The index is the wire `place_kind`.
using ActorPlace = std::variant<ActorCell, ObjectPlace, ActorPlaceRef>;

struct FieldActor {
    std::uint64_t actor_id = 0;
    std::uint32_t actor_word = 0;
    std::uint8_t actor_class = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    std::array<float, 5> r{};
    std::int32_t current = 0;
    std::int32_t maximum = 0;
    // Two variants are nested here. Index 1 holds an ObjectPlace with a tag of its own, so an
    // actor in a dungeon room has outer index 1 and inner index 1.
    ActorPlace place;
    std::uint64_t actor_u64 = 0;
    std::uint32_t actor_u32 = 0;
    float phase = 0.0f;
    std::uint8_t tag_a = 0;
    std::uint8_t mode = 0;
    std::uint8_t group = 0;
    std::uint64_t actor_ref = 0;
    std::uint16_t actor_u16 = 0;
    std::uint8_t actor_byte = 0;
    std::uint16_t magnitude = 0;
    std::uint8_t class_b = 0;
    std::uint8_t sub_kind = 0;
    std::uint8_t code = 0;
    bool flag = false;
    std::uint64_t amount = 0;
    friend bool operator==(const FieldActor&, const FieldActor&) = default;
};

struct FieldEntity {
    std::uint64_t entity_id = 0;
    std::uint8_t entity_kind = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    std::array<float, 4> r{};
    std::uint64_t entity_value = 0;
    // Empty means that no identity was given, which is distinct from a default-constructed
    // Identity.
    std::optional<Identity> owner_identity;
    friend bool operator==(const FieldEntity&, const FieldEntity&) = default;
};

struct MarkerEntry {
    std::uint64_t marker_id = 0;
    std::uint8_t marker_kind = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    std::array<float, 4> r{};
    std::uint16_t marker_code = 0;
    // An absent reference is not the same as a reference of 0, so test the optional before using
    // the number.
    std::optional<std::uint64_t> marker_ref;
    friend bool operator==(const MarkerEntry&, const MarkerEntry&) = default;
};

// Like MarkerEntry but without a marker code; as a separate type it cannot be mixed into the other
// list by accident.
struct DungeonMarker {
    std::uint64_t marker_id = 0;
    std::uint8_t marker_kind = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    std::array<float, 4> r{};
    std::optional<std::uint64_t> marker_ref;
    friend bool operator==(const DungeonMarker&, const DungeonMarker&) = default;
};

/// Each reads the count byte, then the records one at a time; the first failure releases the whole list.
std::expected<std::vector<PlacedObject>, MessageError> decode_placed_objects(BodyReader& reader);
std::expected<std::vector<FieldActor>, MessageError> decode_field_actors(BodyReader& reader, const AreaScene& scene);
std::expected<std::vector<FieldEntity>, MessageError> decode_field_entities(BodyReader& reader,
                                                                            const AreaScene& scene);
// The entry type and its check, validate_dungeon_object_entry, live with the locations. That check
// refuses every entry unless the scene is a dungeon.
std::expected<std::vector<DungeonObjectEntry>, MessageError> decode_dungeon_object_page(BodyReader& reader,
                                                                                        const AreaScene& scene);
std::expected<std::vector<MarkerEntry>, MessageError> decode_markers(BodyReader& reader, const AreaScene& scene);
std::expected<std::vector<DungeonMarker>, MessageError> decode_dungeon_markers(BodyReader& reader,
                                                                               const AreaScene& scene);

}  // namespace ostwend::protocol
