#pragma once

// The decoder's field actors, field entities, markers and dungeon markers as the enemy, object, symbol and statue
// entries the field keeps. One adapter each; every decoded field lands in one place of the entry, and the entry's
// byte offsets are listed with it.

#include "client/field/field_actors.hpp"
#include "client/field/field_object_types.hpp"
#include "protocol/admission/field_objects.hpp"

#include <span>
#include <vector>

namespace ostwend::client {

/// The enemy entry (120 bytes) of a decoded field actor. Field map, entry offset <- actor:
///     0 position        <- x, y, z, w                 16 heading         <- r0..r3
///    32 look (16)       <- place, as below            48 info (8)        <- amount, little-endian
///    56 id              <- actor_id                   64 motion_serial   <- actor_u64
///    72 action_serial   <- actor_ref                  80 row             <- actor_word
///    84 word_a          <- r4's bits                  88 vitality        <- current
///    92 word_b          <- maximum                    96 action_code     <- actor_u32
///   100 motion_word     <- phase's bits              104 clip_param_a    <- actor_u16
///   106 clip_param_b    <- magnitude                 108 effect          <- code
///   109 mode            <- mode                      110 motion_byte     <- tag_a
///   111 action_kind     <- group                     112 clip_param_c    <- actor_byte
///   113 clip_slot       <- sub_kind                  114 element (2)     <- actor_class, none for 255
///   116 alt_slot (2)    <- class_b, none for 255     118 alive           <- flag
///   119 byte_b          <- 0
/// The look bytes hold the place: byte 0 its kind; kind 0 the cell's place value, x and y at 1..3; kind 1 the
/// object place's tag at 4 and then a surface cell's area, x and y at 5..7, or a dungeon room's index, floor and
/// room at 5..7 with its epoch at 8..11; kind 2 the reference at 8..15. So an actor standing in the boss arena
/// (a dungeon room of index 2) is the variant. The effect is the enemy's online effect: the code byte holds its
/// types (0..18, 20..34, 255 for none), as a character record's code does.
EnemyUpdate enemy_update_from(const protocol::FieldActor& actor);

/// The object entry (72 bytes) of a decoded field entity. Field map, entry offset <- entity:
///    0 position   <- x, y, z, w
///   16 second     <- the owner's identity for a chest that has one, else r0..r3
///   32 id         <- entity_id                40 serial <- 0 (the list carries none, so every entry is taken)
///   48 kind       <- entity_kind              49 presence <- 1
///   50 block[0]   <- 1 when the chest has an owner, else 0; the other 13 bytes 0
///   64 word       <- entity_value
PickupUpdate pickup_update_from(const protocol::FieldEntity& entity);

/// The symbol entry (64 bytes) of a decoded marker (kinds 17 and 18 are the symbol kinds). Field map, entry
/// offset <- marker:
///    0 tag       <- 1 when the marker names its owner, else 0     8 owner <- marker_ref, else 0
///   16 id        <- marker_id                                    24 placement[0] <- x, y (f32 bits, x low)
///   32 placement[1] <- z, w                                      40 placement[2..3] <- r0, r1, r2, r3
///   56 value     <- marker_code                                  58 byte <- marker_kind
///   59 word, last <- 0
SymbolUpdate symbol_update_from(const protocol::MarkerEntry& marker);

/// The statue entry (64 bytes) of a decoded dungeon marker (kinds 38 to 43 are statue kinds). Field map, entry
/// offset <- marker:
///    0 tag   <- 1 when the marker names its owner, else 0    8 owner <- marker_ref, else 0
///   16 id    <- marker_id                                   24 first block <- x, y, z, w (f32, little-endian)
///   40 second block <- r0..r3                               56 kind <- marker_kind; the seven bytes after it 0
StatueUpdate statue_update_from(const protocol::DungeonMarker& marker);

std::vector<EnemyUpdate> enemy_updates_from(std::span<const protocol::FieldActor> actors);
std::vector<PickupUpdate> pickup_updates_from(std::span<const protocol::FieldEntity> entities);

}  // namespace ostwend::client
