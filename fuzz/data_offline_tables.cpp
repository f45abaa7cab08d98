// Input: a little-endian u32 n, then n bytes of QUIL_01.ELF and the rest as the DATA/GCMNF.PRG overlay. Every game
// table reader runs over the images it takes: the executable alone, the overlay alone and the two combined. The
// generated seed is the synthetic revision's pair, so that mutations land in its table regions.

#include "data/disc/exe.hpp"
#include "program_pair_input.hpp"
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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    auto input = split_program_pair(data, size);
    if (!input) return 0;
    const std::vector<std::uint8_t>& exe_bytes = input->executable;
    std::vector<std::uint8_t>& overlay_bytes = input->overlay;

    auto base = load_program_image(exe_bytes);
    auto overlay = load_program_overlay(std::move(overlay_bytes));
    if (base) {
        (void)read_word_rows(*base);
        (void)read_dungeon_size_table(*base);
        (void)read_offline_word_progression(*base);
        (void)read_short_list_table(*base);
    }
    if (!overlay) return 0;
    const ProgramImage& o = overlay->image;
    (void)read_enemy_sound_tables(o);
    (void)read_pointer_row_tables(o);
    const auto directory = read_encounter_directory(o);
    const ProgramImage combined = base ? place_overlay(*base, o).value_or(o) : o;
    const std::vector<RecordLocation> locations{{TRAIL_LOCATION_FIRST, 2}, {POINT_LOCATION_FIRST, 1}};
    (void)read_enemy_trails(combined, locations);
    (void)read_enemy_point_records(combined, locations);
    (void)load_area_directories(combined);
    (void)read_dungeon_room_catalog(combined);
    (void)read_boss13_record(combined);
    (void)read_boss_banners(combined);
    if (!directory) return 0;
    const std::uint32_t max_id = std::min<std::uint32_t>(max_encounter_enemy_id(*directory), ENEMY_ID_COUNT);
    (void)read_enemy_levels(o, max_id);
    std::vector<EnemyRow> rows;
    for (std::uint32_t id = 0; id <= max_id; ++id) {
        auto row = read_enemy_row(o, combined, id);
        if (!row) break;
        rows.push_back(*row);
    }
    for (std::uint32_t id = 0; id < rows.size(); ++id) (void)read_enemy_presentation(combined, max_id, rows, id);
    return 0;
}
