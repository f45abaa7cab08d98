#include "support/synthetic_archive.hpp"

#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/tables/dungeon_styles.hpp"
#include "support/archive_builder.hpp"
#include "support/disc_room_set.hpp"
#include "support/field_scene.hpp"
#include "support/frontend_disc.hpp"
#include "support/magic_circle_scene.hpp"
#include "support/root_town_members.hpp"
#include "support/sound_disc.hpp"
#include "support/wbx_builder.hpp"

#include <map>
#include <mutex>

namespace ostwend::support {

/// The synthetic "xasc00": a scene member whose object "CLT_xasc00" has a 16-colour palette (entry n is grey
/// 16 n, opaque on the 128 scale), the palette the console's font is drawn with.
std::vector<std::uint8_t> synthetic_selector_member() {
    constexpr std::uint32_t version = 0x100;
    std::vector<std::uint32_t> colours(16);
    for (std::uint32_t n = 0; n < 16; ++n) colours[n] = 0x80000000u | (0x10101u * (n * 8));
    WbxBuilder b;
    b.version(version).name("xasc00").object("MDL_xasc00").object("CLT_xasc00");
    b.record(data::WBX_KIND_PALETTE, palette_payload(version, 1, colours));
    return b.build();
}

namespace {

std::vector<std::uint8_t> build_synthetic_archive(const std::string& disc_path) {
    ArchiveBuilder archive;
    if (disc_path == "DATA/DATA.BIN") {
        archive.raw(pad_to_sector(stored_gzip_member("framebuf.cmp", sample_content(380, 1), 973651006), 0x00));
        // What the front end loads when it is built, packed by the gzip tool.
        std::uint32_t stamp = 1019549982;
        for (const auto& [name, content] : frontend_archive_members()) archive.add(name + ".cmp", content, stamp++);
        // What the town launch mode loads for the first town.
        for (const auto& [name, content] : root_town_members()) archive.add(name + ".cmp", content, stamp++);
        // What a field load reads for the surface field of the synthetic tables, and the magic circles.
        for (const auto& [file, content] : field_scene_members(true))
            archive.add(file.substr(0, file.find('.')) + ".cmp", content, stamp++);
        archive.add("xmagcir.cmp", magic_circle_scene({.closed_clip = true, .open_clip = true}), stamp++);
        // The field's treasure chest.
        archive.add("xgbbox0.cmp", field_chest_member(), stamp++);
        // The field's enemy.
        archive.add("xeroad.cmp", field_enemy_member(), stamp++);
        // The room set of the surface field's first dungeon, with a room for every name the tables' catalogue gives.
        const std::uint8_t style = data::dungeon_styles_for_field_type(SURFACE_FIELD_TYPE).value().front();
        archive.add(std::string(data::dungeon_style_name(style, false)) + ".cmp",
                    disc_room_set_member(default_sound_disc_files().offline_tables.room_catalog, style), stamp++);
    } else if (disc_path == "STREAM/STRCMN.BIN") {
        archive.raw(pad_to_sector(stored_gzip_member("strcmn00.tmp", sample_content(5000, 3), 990000000), 0x00));
    } else if (disc_path == "DATA/VORN.BIN") {
        archive.raw(pad_to_sector(stored_gzip_member("titleo_st1.tmp", sample_content(2100, 4), 1000000000), 0xFF));
    }
    return archive.bytes();
}

}  // namespace

const std::vector<std::uint8_t>& synthetic_archive(const std::string& disc_path) {
    // A builder may ask for another of them.
    static std::recursive_mutex mutex;
    static std::map<std::string, std::vector<std::uint8_t>> built;
    const std::lock_guard lock(mutex);
    auto found = built.find(disc_path);
    if (found == built.end()) found = built.emplace(disc_path, build_synthetic_archive(disc_path)).first;
    return found->second;
}

}  // namespace ostwend::support
