/*
 * Converts decoded protocol records into the flat entries the field keeps, one record at a time
 * and without touching shared state. Floats that go into integer words or byte blocks are carried
 * as raw bits, so no conversion alters them. The enemy and statue converters pack bytes through
 * entries_put_le, while symbols and statues turn an optional owner reference into a tag plus a
 * value. The two list functions convert in input order, giving one entry for each record.
 */
#include "client/field/actor_entries.hpp"

#include <bit>
#include <type_traits>
#include <variant>

namespace ostwend::client {
namespace {

// Marks a missing value in the actor's class bytes; entries_optional turns it into an empty
// optional.
constexpr std::uint8_t ENTRIES_NO_VALUE = 255;

// Writes the low `width` bytes of the value, lowest first: 0x0102 with width 2 becomes 02 01. The
// caller must keep at + width within N and width at most 8, the size of the shifted value.
template <std::size_t N>
void entries_put_le(std::array<std::uint8_t, N>& out, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, 16> entries_look(const protocol::ActorPlace& place) {
    std::array<std::uint8_t, 16> look{};
    // The variant's index is the kind byte, so reordering the alternatives of ActorPlace changes
    // what the entry means.
    look[0] = static_cast<std::uint8_t>(place.index());
    std::visit(
        [&look](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, protocol::ActorCell>) {
                look[1] = p.place_value, look[2] = p.cell_x, look[3] = p.cell_y;
            } else if constexpr (std::is_same_v<P, protocol::ActorPlaceRef>) {
                entries_put_le(look, 8, p.place_ref, 8);
            } else {
                // This place is a variant of its own, and its index tells a surface cell from a
                // dungeon room; bytes that no branch writes stay 0.
                look[4] = static_cast<std::uint8_t>(p.index());
                if (const auto* cell = std::get_if<protocol::SurfaceCell>(&p)) {
                    look[5] = cell->cell_area, look[6] = cell->cell_x, look[7] = cell->cell_y;
                } else if (const auto* room = std::get_if<protocol::DungeonRoomPlace>(&p)) {
                    look[5] = room->index, look[6] = room->floor, look[7] = room->room;
                    entries_put_le(look, 8, room->epoch, 4);
                }
            }
        },
        place);
    return look;
}

std::optional<std::uint8_t> entries_optional(std::uint8_t value) {
    if (value == ENTRIES_NO_VALUE) return std::nullopt;
    return value;
}

}  // namespace

EnemyUpdate enemy_update_from(const protocol::FieldActor& actor) {
    EnemyUpdate out;
    out.position = {actor.x, actor.y, actor.z, actor.w};
    out.heading = {actor.r[0], actor.r[1], actor.r[2], actor.r[3]};
    out.look = entries_look(actor.place);
    entries_put_le(out.info, 0, actor.amount, 8);
    out.id = actor.actor_id;
    out.motion_serial = actor.actor_u64;
    out.action_serial = actor.actor_ref;
    out.row = actor.actor_word;
    // Copied as a bit pattern, like phase below: 1.0f arrives as 0x3F800000, not as 1.
    out.word_a = std::bit_cast<std::uint32_t>(actor.r[4]);
    out.vitality = actor.current;
    out.word_b = static_cast<std::uint32_t>(actor.maximum);
    out.action_code = static_cast<std::int32_t>(actor.actor_u32);
    out.motion_word = std::bit_cast<std::uint32_t>(actor.phase);
    out.clip_param_a = actor.actor_u16;
    out.clip_param_b = actor.magnitude;
    out.effect = actor.code;
    out.mode = actor.mode;
    out.motion_byte = actor.tag_a;
    out.action_kind = actor.group;
    out.clip_param_c = actor.actor_byte;
    out.clip_slot = actor.sub_kind;
    out.element = entries_optional(actor.actor_class);
    out.alt_slot = entries_optional(actor.class_b);
    out.alive = actor.flag ? 1 : 0;
    out.byte_b = 0;
    return out;
}

PickupUpdate pickup_update_from(const protocol::FieldEntity& entity) {
    PickupUpdate out;
    out.position = {entity.x, entity.y, entity.z, entity.w};
    if (entity.owner_identity) {
        // The 16 identity bytes only borrow the float array as storage, so they must not be used
        // in arithmetic; block[0] tells which of the two meanings `second` has.
        out.second = std::bit_cast<std::array<float, 4>>(*entity.owner_identity);
        out.block[0] = 1;
    } else {
        out.second = entity.r;
    }
    out.id = entity.entity_id;
    out.serial = 0;
    out.kind = entity.entity_kind;
    out.presence = 1;
    out.word = entity.entity_value;
    return out;
}

SymbolUpdate symbol_update_from(const protocol::MarkerEntry& marker) {
    // Puts the first float's bits in the low half: (1.0f, 2.0f) gives 0x400000003F800000.
    const auto pair = [](float lo, float hi) {
        return std::uint64_t{std::bit_cast<std::uint32_t>(lo)} | std::uint64_t{std::bit_cast<std::uint32_t>(hi)} << 32;
    };
    SymbolUpdate out;
    // The tag keeps a reference of 0 apart from no reference, as both leave owner at 0.
    out.tag = marker.marker_ref ? FIELD_ENTRY_OWNED : FIELD_ENTRY_ABSENT;
    out.owner = marker.marker_ref.value_or(0);
    out.id = marker.marker_id;
    out.placement = {pair(marker.x, marker.y), pair(marker.z, marker.w), pair(marker.r[0], marker.r[1]),
                     pair(marker.r[2], marker.r[3])};
    out.value = marker.marker_code;
    out.byte = marker.marker_kind;
    return out;
}

StatueUpdate statue_update_from(const protocol::DungeonMarker& marker) {
    StatueUpdate out;
    out.tag = marker.marker_ref ? FIELD_ENTRY_OWNED : FIELD_ENTRY_ABSENT;
    out.owner = marker.marker_ref.value_or(0);
    out.id = marker.marker_id;
    const std::array<float, 4> position{marker.x, marker.y, marker.z, marker.w};
    // Component i takes bytes 4i to 4i + 3 of its block, so z lands in bytes 8 to 11.
    for (std::size_t i = 0; i < 4; ++i) {
        entries_put_le(out.first_block, 4 * i, std::bit_cast<std::uint32_t>(position[i]), 4);
        entries_put_le(out.second_block, 4 * i, std::bit_cast<std::uint32_t>(marker.r[i]), 4);
    }
    out.kind = marker.marker_kind;
    return out;
}

std::vector<EnemyUpdate> enemy_updates_from(std::span<const protocol::FieldActor> actors) {
    std::vector<EnemyUpdate> out;
    out.reserve(actors.size());
    for (const protocol::FieldActor& actor : actors) out.push_back(enemy_update_from(actor));
    return out;
}

std::vector<PickupUpdate> pickup_updates_from(std::span<const protocol::FieldEntity> entities) {
    std::vector<PickupUpdate> out;
    out.reserve(entities.size());
    for (const protocol::FieldEntity& entity : entities) out.push_back(pickup_update_from(entity));
    return out;
}

}  // namespace ostwend::client
