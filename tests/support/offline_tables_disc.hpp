#pragma once

// The game tables of the synthetic revision: area words, the word initializer's code, skills, the encounter
// directory, enemyTbl rows and their names, enemy sound tables, trail and point records, short lists, pointer
// row tables, the area and minimap directories, the dungeon room catalogue, the boss13 data and the boss banners,
// written at their console addresses into the synthetic QUIL_01.ELF and DATA/GCMNF.PRG, with the builder's own
// model of what it wrote and the release files that go with them.

#include "data/disc/exe.hpp"
#include "data/tables/area_directories.hpp"
#include "data/tables/area_words.hpp"
#include "data/tables/boss13_record.hpp"
#include "data/tables/boss_banners.hpp"
#include "data/tables/dungeon_room_catalog.hpp"
#include "data/tables/encounters.hpp"
#include "data/tables/enemy_presentation.hpp"
#include "data/tables/enemy_rows.hpp"
#include "data/tables/enemy_sounds.hpp"
#include "data/tables/enemy_trails.hpp"
#include "data/tables/short_lists.hpp"
#include "data/tables/skill_param.hpp"
#include "data/tables/word_progression.hpp"
#include "support/program_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::support {

/// The synthetic overlay reaches up to here, and QUIL_01.ELF reserves its window from the overlay's load address.
inline constexpr std::uint32_t OFFLINE_TABLES_OVERLAY_END = 0x730000;
/// The dungeon texts stored in place inside the overlay's text area, which the other texts leave alone.
inline constexpr std::uint32_t OFFLINE_TABLES_IN_PLACE_FROM = 0x6FC000, OFFLINE_TABLES_IN_PLACE_TO = 0x6FF000;
/// The region of QUIL_01.ELF holding the directories' lists and texts.
inline constexpr std::uint32_t OFFLINE_TABLES_DIRECTORY_AREA = 0x460000, OFFLINE_TABLES_DIRECTORY_AREA_END = 0x480000;

/// The field type whose area rows are the synthetic field's (support/field_scene: "xfield", "xsky?", their meshes,
/// backgrounds and object rows), with its minimap texture in the field archive and an icon for every object row.
/// Every other type keeps generic rows that name no member.
inline constexpr std::uint32_t SURFACE_FIELD_TYPE = 3;
inline constexpr std::string_view SURFACE_FIELD_MINIMAP_TEXTURE = "TEX_ground";
inline constexpr data::MinimapEntry SURFACE_FIELD_MINIMAP_ICON{96, 0, 8, 8, 4, 4};

struct OfflineTablesModel {
    std::vector<data::WordRow> words;
    std::vector<std::string> word_names;
    std::vector<data::DungeonSizeEntry> dungeon_sizes;
    data::OfflineWordProgression word_progression;
    std::vector<data::EncounterRow> encounters;
    std::uint32_t max_id = 0;
    std::vector<std::uint16_t> enemy_levels;
    std::vector<data::EnemySoundTable> sound_tables;
    std::vector<std::uint32_t> sound_directory;  // the 19 table addresses
    std::vector<data::LathrimSkillParam> shared_skills;   // QUIL_01.ELF's table from record 0
    std::vector<data::LathrimSkillParam> overlay_skills;  // the overlay's table from record 0
    std::vector<data::EnemyRow> enemy_rows;  // presentation flags as read (false), controller factories left 0
    std::vector<data::EnemyPresentation> presentations;
    data::EnemyRecordLocations record_locations;
    std::vector<std::vector<data::TrailRecord>> trails;
    std::vector<std::vector<data::PointRecord>> points;
    data::ShortListTable short_lists;
    std::vector<std::vector<data::PointerRow>> pointer_rows;
    data::AreaDirectories area_directories;
    data::DungeonRoomCatalog room_catalog;
    data::Boss13Record boss13;
    data::BossBannerSet boss_banners;
};

/// Adds the tables' segments to QUIL_01.ELF's memory (with the overlay window) and writes the tables into it and
/// into the overlay's memory, which must reach OFFLINE_TABLES_OVERLAY_END; returns the model.
OfflineTablesModel write_offline_tables(ProgramMemory& offline, ProgramMemory& overlay);

/// The release's word_names.json and enemy_records.json for a model.
std::string word_names_json(const OfflineTablesModel& model);
std::string enemy_records_json(const OfflineTablesModel& model);

/// The three images the table readers take: QUIL_01.ELF alone, the overlay alone, and QUIL_01.ELF with the
/// overlay placed in its window.
struct OfflineTableImages {
    data::ProgramImage base;
    data::ProgramImage overlay;
    data::ProgramImage combined;
};

inline OfflineTableImages offline_table_images(const std::vector<std::uint8_t>& executable,
                                               const std::vector<std::uint8_t>& overlay_file) {
    OfflineTableImages images;
    auto base = data::load_program_image(executable);
    auto overlay = data::load_program_overlay(overlay_file);
    EXPECT_TRUE(base.has_value()) << base.error().message;
    EXPECT_TRUE(overlay.has_value()) << overlay.error().message;
    if (!base || !overlay) return images;
    auto combined = data::place_overlay(*base, overlay->image);
    EXPECT_TRUE(combined.has_value()) << combined.error().message;
    images.base = std::move(*base);
    images.overlay = std::move(overlay->image);
    if (combined) images.combined = std::move(*combined);
    return images;
}

}  // namespace ostwend::support
