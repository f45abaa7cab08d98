#pragma once

// The tables inside the game's executables that tie game events to sounds: where each music bank lies in the sound
// archive and how its parts are played, the system effects, the music cues and the common effects bank.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

namespace ostwend::data {
struct DiscRevision;
struct ProgramImage;
}  // namespace ostwend::data

namespace ostwend::data::sound {

/// A bank of the sound archive as an executable records it: six signed words; -1 marks a placeholder row.
struct BankDescriptor {
    std::int32_t offset = 0;
    std::int32_t hd_size = 0;
    std::array<std::int32_t, 3> sq_sizes{};
    std::int32_t body_size = 0;
    friend bool operator==(const BankDescriptor&, const BankDescriptor&) = default;
};

/// One part of a piece of music: the sequence slot that plays it, its message port and its level.
struct SequencePart {
    std::uint32_t part_slot = 0;
    std::uint32_t part_port = 0;
    std::uint16_t part_level = 0;
    friend bool operator==(const SequencePart&, const SequencePart&) = default;
};

struct SequenceParams {
    std::array<SequencePart, 3> parts{};
    friend bool operator==(const SequenceParams&, const SequenceParams&) = default;
};

/// n entries as three lists of equal length; `flags` holds each entry's variant code (0 for tables without flags).
struct MusicBankTable {
    std::vector<BankDescriptor> descriptors;
    std::vector<SequenceParams> sequence_params;
    std::vector<std::uint8_t> flags;
    friend bool operator==(const MusicBankTable&, const MusicBankTable&) = default;
};

struct SystemEffectEntry {
    std::uint8_t program = 0;  // bit 7 set: the entry plays nothing
    std::uint8_t spare1 = 0;
    std::uint8_t channel = 0;
    std::uint8_t note = 0;
    std::int8_t base_volume = 0;
    std::uint8_t spare5 = 0;
    std::int16_t range_factor = 0;
    friend bool operator==(const SystemEffectEntry&, const SystemEffectEntry&) = default;
};

struct MusicCue {
    std::uint32_t kind = 0;
    std::uint32_t group = 0;
    std::uint32_t entry = 0;
    std::uint32_t parameter = 0;
    friend bool operator==(const MusicCue&, const MusicCue&) = default;
};

struct CommonEffectsDescriptor {
    std::uint32_t offset = 0;
    std::uint32_t hd_size = 0;
    std::uint32_t body_size = 0;
    friend bool operator==(const CommonEffectsDescriptor&, const CommonEffectsDescriptor&) = default;
};

inline constexpr std::size_t MUSIC_TABLE_COUNT = 19;
inline constexpr std::size_t SYSTEM_EFFECT_COUNT = 256;
inline constexpr std::size_t MUSIC_CUE_COUNT = 52;
/// The music cue of the file-selection screen, whose copies in the executables are checked against each other.
inline constexpr std::size_t FILE_SELECTION_CUE = 36;

struct SoundTables {
    std::array<MusicBankTable, MUSIC_TABLE_COUNT> music_tables;
    std::array<SystemEffectEntry, SYSTEM_EFFECT_COUNT> system_effects{};
    std::array<MusicCue, MUSIC_CUE_COUNT> music_cues{};
    CommonEffectsDescriptor common_effects;
    friend bool operator==(const SoundTables&, const SoundTables&) = default;
};

/// n entries from descriptor rows (24 bytes), sequence rows (36 bytes) and, when has_flags, one flag byte each;
/// the first failed program read.
std::expected<MusicBankTable, AssetError> read_music_bank_table(const ProgramImage& image, std::uint32_t rows,
                                                                std::uint32_t sequence_rows, bool has_flags,
                                                                std::uint32_t flags, std::size_t n);

/// The tables of QUIL_00.ELF, QUIL_01.ELF and DATA/MATCHING.PRG once each file is identified against revision and the
/// guard values hold: Format errors "... does not match the authenticated Lathrim executable/overlay", "Lathrim common
/// sound bank guard changed", "Lathrim default desktop track changed", "Lathrim file-selection music cue changed";
/// program mapping and read errors pass through.
std::expected<SoundTables, AssetError> build_sound_tables(const std::vector<std::uint8_t>& main_executable,
                                                          const std::vector<std::uint8_t>& offline_executable,
                                                          const std::vector<std::uint8_t>& matching_overlay,
                                                          const DiscRevision& revision);

/// The process-wide tables: built by the first successful call with `build_sound_tables`, then returned by every
/// later call without looking at its arguments. A failed call stores nothing.
std::expected<std::shared_ptr<const SoundTables>, AssetError> read_sound_tables(
    const std::vector<std::uint8_t>& main_executable, const std::vector<std::uint8_t>& offline_executable,
    const std::vector<std::uint8_t>& matching_overlay, const DiscRevision& revision);

}  // namespace ostwend::data::sound
