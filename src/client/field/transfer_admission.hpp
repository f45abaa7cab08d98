#pragma once

// The field's side of the server moving the player between the scenes of an area: which transfer a world page's
// location selects, the three admissions that rebuild the place (a dungeon room, the surface, a Doze Rivero
// section) and the common tail that carries the player, the UI and the camera into it. An admission builds every
// new record first and installs nothing when one fails.

#include "client/field/field_scene.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::data {
class Archive;
}

namespace ostwend::client {

enum class FieldTransferKind : std::uint8_t { None, Room, Surface, Cathedral };

inline constexpr std::string_view TRANSFER_EPOCH_EXHAUSTED = "scene epoch exhausted";
inline constexpr std::string_view TRANSFER_ROOM_NOT_NEXT = "room transfer must follow the current scene visit";
inline constexpr std::string_view TRANSFER_SURFACE_NOT_NEXT =
    "surface transfer must follow the admitted player's current dungeon visit";
inline constexpr std::string_view TRANSFER_INVALID_CATHEDRAL = "invalid cathedral destination";
inline constexpr std::string_view TRANSFER_CATHEDRAL_NOT_NEXT =
    "cathedral transfer must follow the admitted player's current section";
inline constexpr std::string_view PAGE_NO_SURFACE_ADMISSION = "world page has no matching surface admission";
inline constexpr std::string_view PAGE_NO_CATHEDRAL_ADMISSION = "world page has no matching cathedral admission";
inline constexpr std::string_view PAGE_NO_ROOM_ADMISSION = "world page has no matching room admission";
inline constexpr std::string_view TRANSFER_UI_MISSING = "admitted player UI";
/// The music word that queues no music request.
inline constexpr std::uint64_t TRANSFER_NO_MUSIC = 255;

/// The transfer a requested location selects against the field's current one.
FieldTransferKind select_field_transfer(const protocol::AreaLocation& current, const protocol::AreaLocation& requested);

/// The page's first admission entry of the player at the requested epoch on the surface, or none.
const AdmissionEntry* find_surface_admission(std::span<const AdmissionEntry> entries, std::uint32_t player,
                                             const protocol::AreaLocation& requested);
/// The page's first admission entry of the player at the requested epoch in the requested section, or none.
const AdmissionEntry* find_cathedral_admission(std::span<const AdmissionEntry> entries, std::uint32_t player,
                                               const protocol::AreaLocation& requested);

/// Moves the field into the admitted dungeon room; the first failing check's or builder's text.
std::expected<void, std::string> admit_room_transfer(FieldScene& scene,
                                                     const std::shared_ptr<const data::Archive>& archive,
                                                     const protocol::DungeonRoomAdmission& room);
/// Moves the field out to the regenerated surface; the first failing check's or builder's text.
std::expected<void, std::string> admit_surface_transfer(FieldScene& scene,
                                                        const std::shared_ptr<const data::Archive>& archive,
                                                        const AdmissionEntry& entry);
/// Moves the field into the other Doze Rivero section; the first failing check's or builder's text.
std::expected<void, std::string> admit_cathedral_transfer(FieldScene& scene,
                                                          const std::shared_ptr<const data::Archive>& archive,
                                                          const AdmissionEntry& entry);

/// The tail of every transfer: the new location, the per-scene state cleared, the music request (none for a
/// word whose low byte is 255), the player and camera at the start, the UI reset for the new place.
void transfer_player_ui(FieldScene& scene, const protocol::AreaLocation& location, const std::array<float, 3>& start,
                        float facing, std::uint64_t music);

}  // namespace ostwend::client
