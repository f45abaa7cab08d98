#pragma once

// Every offline table of the game, read from QUIL_01.ELF and DATA/GCMNF.PRG in one checked pass into one record
// that its users share read-only.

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
#include "data/tables/word_progression.hpp"

namespace ostwend::data {

struct DiscImage;
struct DiscRevision;

inline constexpr std::uint32_t OFFLINE_OVERLAY_LOAD_ADDRESS = 0x00537600;

struct OfflineTables {
    // Moved and destroyed out of line, as the area directories it holds.
    OfflineTables() = default;
    OfflineTables(const OfflineTables&) = default;
    OfflineTables(OfflineTables&&) noexcept;
    OfflineTables& operator=(const OfflineTables&) = default;
    OfflineTables& operator=(OfflineTables&&) noexcept;
    ~OfflineTables();

    std::vector<WordRow> words;
    OfflineWordProgression offline_word_progression;
    std::vector<DungeonSizeEntry> dungeon_size_table;
    std::vector<EncounterRow> encounter_directory;
    std::vector<std::uint16_t> enemy_levels;  // ids 0..=max id
    std::vector<EnemySoundTable> enemy_sound_tables;
    std::vector<EnemyRow> enemy_rows;  // ids 0..=max id, presentation flags set
    std::vector<std::vector<PointerRow>> pointer_row_tables;
    AreaDirectories area_directories;
    std::vector<EnemyPresentation> enemy_presentations;  // ids 0..=max id
    DungeonRoomCatalog dungeon_resources;
    ShortListTable short_lists;
    Boss13Record boss13;
    BossBannerSet boss_banners;
    std::vector<std::vector<TrailRecord>> enemy_trails;
    std::vector<std::vector<PointRecord>> enemy_point_records;
    friend bool operator==(const OfflineTables&, const OfflineTables&) = default;
};

/// The tables of the disc's two files once both are the revision's own ("unsupported Lathrim {path}: {len} bytes,
/// FNV-1a 0x…; expected {len} bytes, 0x…", "DATA/GCMNF.PRG load address is 0x…, expected 0x00537600"), with the
/// trail and point records at the release's locations; the overlay check's, the disc's and every table's errors.
std::expected<OfflineTables, AssetError> load_offline_tables(const DiscImage& disc, const DiscRevision& revision,
                                                             const EnemyRecordLocations& record_locations);

}  // namespace ostwend::data
