/*
 * Makes the two inputs of a field load: a disc image on the file system and a list of named
 * archive members. Both disc functions write through field_load_write_disc(), the plain image once
 * and a changed one on every call. field_load_members() collects the output of several scene
 * builders through one filter, and field_load_archive() packs such a list.
 */
#include "support/field_load_disc.hpp"

#include "data/tables/dungeon_room_catalog.hpp"
#include "support/archive_fixture.hpp"
#include "support/dungeon_room_scene.hpp"
#include "support/field_scene.hpp"
#include "support/holy_ground_scene.hpp"
#include "support/magic_circle_scene.hpp"
#include "support/minimap_sheets.hpp"
#include "support/numeric_member.hpp"
#include "support/sound_disc.hpp"
#include "support/test_paths.hpp"

namespace ostwend::support {
namespace {

std::filesystem::path field_load_write_disc(const SoundDiscFiles& files, const std::string& name) {
    const auto path = scratch_dir(name) / "field.iso";
    write_sound_disc_iso(path.string(), files);
    return path;
}

}  // namespace

const std::filesystem::path& field_load_disc_path() {
    // A local static is initialised once even when several threads call first, so the file is not
    // written twice.
    static const std::filesystem::path path = field_load_write_disc(default_sound_disc_files(), "field_load_disc");
    return path;
}

std::filesystem::path field_load_changed_disc(const std::string& file) {
    SoundDiscFiles files = default_sound_disc_files();
    // Any name but "QUIL_01.ELF" changes the overlay, a misspelt one too.
    std::vector<std::uint8_t>& bytes = file == "QUIL_01.ELF" ? files.offline_executable : files.offline_overlay;
    // Flips the lowest bit of the last byte, so the size stays the same. The file must not be
    // empty.
    bytes.back() ^= 1;
    // The name's length tells the two variants apart, 11 against 14, and keeps the slash out of
    // the directory name.
    return field_load_write_disc(files, "field_load_changed_" + std::to_string(file.size()));
}

FieldLoadMembers field_load_members(const AvatarMembers& player, const std::set<std::string>& without) {
    FieldLoadMembers members;
    const auto add = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
        // `without` takes names without the ending: "xasc00", not "xasc00.wbx". A name that
        // matches nothing is ignored.
        if (!without.contains(name)) members.emplace_back(name + ".wbx", std::move(bytes));
    };
    add("xasc00", numeric_member_bytes());
    add("xmagcir", magic_circle_scene({.closed_clip = true, .open_clip = true}));
    add("se1_2", holy_ground_scene().build());
    // A room set for every plain dungeon style, each the room container under the style's name.
    for (const data::DungeonStyleSource& style : data::DUNGEON_STYLE_SOURCES) {
        const std::string name = style.plain;
        add(name, dungeon_room_scene({.member = name, .door_clip = "ANM_" + name + "ae0_a"}).build());
    }
    // The surface of the synthetic disc's surface field type: its field and background archives with the entrance
    // dummies, the field effects and the minimap arrow's container.
    for (auto& [file, bytes] : field_scene_members(true)) add(file.substr(0, file.size() - 4), std::move(bytes));
    add("xallow0", minimap_sheet_member({{.texture_name = "TEX_xallow0", .pixels = std::vector<std::uint8_t>(256, 250)}}));
    for (auto& [name, bytes] : avatar_members({player})) add(name, std::move(bytes));
    return members;
}

std::shared_ptr<const data::Archive> field_load_archive(const std::string& dir, const FieldLoadMembers& members) {
    return archive_of_members(dir, members);
}

}  // namespace ostwend::support
