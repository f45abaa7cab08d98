#pragma once

// The UI code and records of the synthetic disc: the personal-menu code and records, the small menu font and the
// glyph atlas in QUIL_00.ELF; the Gate and DrawMap code, the Gate records and the five root towns' placement tables
// in DATA/GCMNF.PRG. The sound disc's builder writes them into its programs; the instructions come from
// ui_code/, assembled and linked by the MIPS binutils at build time. The town containers are in ui_release.

#include "gen/placement/overlay_image.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::support {

class ProgramMemory;

inline constexpr std::uint32_t UI_DISC_MAIN_TEXT_ADDRESS = 0x00100000;
inline constexpr std::size_t UI_DISC_MAIN_TEXT_SIZE = 0x00500000;  // the code, the atlas, the font and the records
inline constexpr std::uint32_t UI_DISC_OVERLAY_CODE_ADDRESS = 0x00537640;
inline constexpr std::uint32_t UI_DISC_OVERLAY_END = 0x006DB000;
/// The pool of town object names in the overlay, apart from the offline tables' regions.
inline constexpr std::uint32_t UI_DISC_TOWN_NAMES = 0x006BA000;

void write_ui_main_program(ProgramMemory& main);
void write_ui_offline_overlay(ProgramMemory& overlay);

/// What a root town's tables hold, as the extraction returns it, and the names its container needs.
struct SyntheticTown {
    std::vector<gen::StaticModel> models;
    std::vector<gen::StaticObject> objects;
    std::vector<gen::StaticLight> lights;
    std::vector<gen::MapIcon> map_icons;
    std::vector<std::string> container_objects;
};

struct SyntheticTownTables {
    const char* container;
    std::uint32_t models, model_count, objects, object_count, lights, light_count, map_icons, map_icon_count;
};

/// Where the game keeps each root town's tables.
extern const std::array<SyntheticTownTables, 5> SYNTHETIC_TOWN_TABLES;

SyntheticTown synthetic_town(std::size_t index);

}  // namespace ostwend::support
