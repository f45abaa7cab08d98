#pragma once

// The server's per-page view of the area instance applied to the field: the check that the snapshot still
// describes the admitted player and scene, the local character's server state (defeat, holds, arrival, position,
// status, server bind), the roster and the other players of the scene, the room snapshot, and the reset of the
// scene's live effects when a page starts a new entry.

#include "client/field/field_scene.hpp"

#include "protocol/admission/character_record.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ostwend::client {

inline constexpr std::string_view SNAPSHOT_OTHER_PLAYER = "area instance changed the admitted player identity";
inline constexpr std::string_view SNAPSHOT_REPEATED_PLAYER = "area instance snapshot repeated a player identity";
inline constexpr std::string_view SNAPSHOT_NO_LOCAL_PLAYER = "area instance snapshot omitted the local player";
inline constexpr std::string_view SNAPSHOT_OTHER_IDENTITY = "area instance changed the stable player identity";
inline constexpr std::string_view SNAPSHOT_OTHER_SCENE = "area scene changed without a scene admission";
inline constexpr std::string_view SNAPSHOT_OTHER_APPEARANCE =
    "area instance changed the selected character appearance";
inline constexpr std::string_view ROOM_SNAPSHOT_UNADMITTED = "room snapshot belongs to an unadmitted scene";

/// The admission entry of a decoded character record:
///   presence <- 1 with a link (the defeat key: link_id, link_index and 4 zero bytes, link_value; little-endian),
///               else 0;
///   bind_flag, bind_id <- extra;  location <- location;  position, facing <- pose x, y, z, facing;
///   report_frame <- pose_word;  identity <- identity;  player_id <- player;  appearance <- its wire bytes;
///   weapon_id, weapon_category <- weapon;  status <- hp | hp_max << 16 | sp << 32 | sp_max << 48;
///   conditions <- condition_bits;  action_hold, action_hold_frames <- option_a (1 and its value when present);
///   server_hold, server_hold_frames <- option_b (likewise);  arrival <- word != 0, arrival_frames <- option_c;
///   spell_bound <- flag;  tail_byte <- code;  pending <- 0;
///   action <- activity: map_position <- point_x, point_y; word_a <- phase bits | word_a << 32;
///             action_word <- word_b; word_b <- value_a | value_b << 16 | value_c << 32 | value_d << 48;
///             state <- mode; kind <- kind; tag <- active; without an activity the tag is 2.
AdmissionEntry admission_entry_from_record(const protocol::CharacterRecord& record);

/// One page's area-instance snapshot; a refused snapshot changes nothing.
std::expected<void, std::string> admit_area_instance_snapshot(FieldScene& scene, std::uint32_t page_player,
                                                              std::uint32_t page_frame, bool reset, bool prune,
                                                              std::span<const AdmissionEntry> entries);

/// The page's optional room snapshot.
std::expected<void, std::string> admit_room_snapshot(FieldScene& scene,
                                                     const std::optional<protocol::DungeonRoomAdmission>& room);

/// One page of the dungeon object map (`reset` the page's first-page flag, `last` its last-page flag); in a
/// dungeon room the page's first water spring of the room fills the field's pond slot at its position. The map's
/// "invalid dungeon object map page", "retained Spring position changed" for a spring moved, the pond loader's.
std::expected<void, std::string> apply_spring_positions(FieldScene& scene, bool reset, bool last,
                                                        std::span<const protocol::DungeonObjectEntry> records);

inline constexpr std::string_view POSSESSION_OTHER_CHARACTER = "field possession update belongs to another character";

/// A new loadout of the local character: its avatar rebuilt with the loadout's weapon, the weapon's ribbon bound
/// (a binding that fails keeps the old ribbon and is logged) and the UI's inventory reloaded; nothing changes on
/// a refusal. POSSESSION_OTHER_CHARACTER, the clip set's, "authenticated Lathrim loadout has no weapon", the
/// weapon's, the avatar's and the inventory's.
std::expected<void, std::string> apply_field_possession(FieldScene& scene, const protocol::Holdings& record);

/// Resets the scene's live effects when a page starts a new entry; the enemies that are alive and shown take the
/// animation word 1536.
void attach_entrance_effects(FieldScene& scene);

/// Remote bodies from the disc through the field's scene cache: the look's body and clips, the weapon's render
/// resource from the catalogue and the avatar; an avatar that cannot be built is named after the player. The
/// weapon ribbon is not bound yet, so bodies carry none.
std::unique_ptr<RemoteBodyBuilder> scene_remote_bodies(std::shared_ptr<world::SceneResourceCache> cache);

/// The remote player's act word for a stance (0, 1 or 2); other stances stand.
std::uint32_t remote_stance_act(std::uint16_t stance);

/// Hold frames as the field keeps them: doubled, or 0xFFFF when the top bit is set.
constexpr std::uint16_t doubled_hold_frames(std::uint16_t frames) {
    return (frames & 0x8000u) != 0 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(frames * 2u);
}

}  // namespace ostwend::client
