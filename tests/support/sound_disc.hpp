#pragma once

// The synthetic sound disc: the sound archive DATA/SNDDATA.BIN (79 banks, one of them the common effects bank without
// SQ files), QUIL_00.ELF, QUIL_01.ELF and DATA/MATCHING.PRG with the sound tables at their console addresses,
// DATA/GCMNF.PRG with the food voice table, QUIL_01.ELF and DATA/GCMNF.PRG with the game tables
// (support/offline_tables_disc), and VOICE/FOOD.BIN. The builder keeps its own model of what it wrote.

#include "data/sound/sound_archive.hpp"
#include "data/sound/sound_tables.hpp"
#include "data/tables/food_voice_table.hpp"
#include "support/iso_builder.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/sound_bank_builder.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace ostwend::support {

struct SoundDiscSpec {
    std::vector<SyntheticBank> banks;
    std::size_t common_bank = 0;  // the bank the common-effects words name
};

/// 79 small banks with 1 to 3 SQ files each, except the common effects bank (index 40) with none.
SoundDiscSpec default_sound_disc_spec();

/// The revision values the builder writes into the programs, as the release records them.
struct SoundDiscGuards {
    std::array<std::uint32_t, 3> common_effects{};
    std::uint32_t default_desktop_track = 0;
    std::array<std::uint32_t, 4> file_selection_cue{};
};

struct SoundDiscFiles {
    std::vector<std::uint8_t> main_executable;     // QUIL_00.ELF
    std::vector<std::uint8_t> offline_executable;  // QUIL_01.ELF
    std::vector<std::uint8_t> offline_overlay;     // DATA/GCMNF.PRG
    std::vector<std::uint8_t> matching_overlay;    // DATA/MATCHING.PRG
    std::vector<std::uint8_t> sound_archive;       // DATA/SNDDATA.BIN
    std::vector<std::uint8_t> food_voices;         // VOICE/FOOD.BIN
    std::vector<data::sound::BankExtent> banks;    // where the banks went, in offset order
    data::sound::SoundTables tables;               // what the programs hold
    data::FoodVoiceTable food_table{};
    SoundDiscGuards guards;
    OfflineTablesModel offline_tables;  // the game tables in QUIL_01.ELF and DATA/GCMNF.PRG
};

/// The files of a spec; the default spec's are those of the synthetic release's revision.json.
SoundDiscFiles build_sound_disc_files(const SoundDiscSpec& spec);
/// The files of the default spec, built once per program.
const SoundDiscFiles& default_sound_disc_files();
/// A copy of those, to change.
SoundDiscFiles build_sound_disc_files();
/// The disc image holding the files.
BuiltIso sound_disc_iso(const SoundDiscFiles& files);
/// The disc image of default_sound_disc_files(), built once per program.
const BuiltIso& default_sound_disc_iso();
/// Writes the disc image holding the files (the default files' built once per program) to a file.
void write_sound_disc_iso(const std::string& path, const SoundDiscFiles& files);
/// Where the build put the QUIL_01.ELF the MIPS binutils linked, whose segments the disc's QUIL_01.ELF carries.
std::filesystem::path synthetic_quil_01_path();

inline constexpr std::uint32_t SOUND_DISC_OFFLINE_OVERLAY_ADDRESS = 0x537600;
inline constexpr std::uint32_t SOUND_DISC_MATCHING_OVERLAY_ADDRESS = 0x908000;

/// Overwrites bytes of a builder-made program file (ELF or MWo3) at a console address it stores.
void patch_program(std::vector<std::uint8_t>& file, std::uint32_t address, std::span<const std::uint8_t> bytes);
void patch_program_u32(std::vector<std::uint8_t>& file, std::uint32_t address, std::uint32_t value);
/// The bytes such a file stores at a console address.
std::vector<std::uint8_t> program_file_bytes(const std::vector<std::uint8_t>& file, std::uint32_t address,
                                             std::size_t count);

}  // namespace ostwend::support
