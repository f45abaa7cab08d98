#pragma once

// What a field load reads: the synthetic disc image (its QUIL_01.ELF and DATA/GCMNF.PRG hold the game tables the
// synthetic release admits) written once per program, and the archive members of a field: "xasc00", the circle
// scene "xmagcir" with both animations, the Doze Rivero "se1_2", a room set for every plain dungeon style, the
// surface of the disc's surface field type ("xfield", "xsky1", "field_eff", the minimap arrow "xallow0") and a
// player's body, clips and weapon.

#include "support/avatar_archive.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::data {
class Archive;
}

namespace ostwend::support {

/// The synthetic disc image, written on first use.
const std::filesystem::path& field_load_disc_path();
/// The synthetic disc with one byte of a file changed: "DATA/GCMNF.PRG" or "QUIL_01.ELF".
std::filesystem::path field_load_changed_disc(const std::string& file);

using FieldLoadMembers = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

/// The members (named "<name>.wbx") of a field for the player's avatar, leaving out those named in `without`.
FieldLoadMembers field_load_members(const AvatarMembers& player, const std::set<std::string>& without = {});

/// The archive of the members.
std::shared_ptr<const data::Archive> field_load_archive(const std::string& dir, const FieldLoadMembers& members);

}  // namespace ostwend::support
