#pragma once

// Loading one bank out of the census's in-memory archive: its HD header, its validated SQ files and its body.

#include "data/core/asset_error.hpp"
#include "data/sound/hd_bank.hpp"
#include "data/sound/sound_archive.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace ostwend::data::sound {

struct BankDescriptor;

struct SoundBank {
    HdBank hd;
    std::vector<std::vector<std::uint8_t>> sequences;  // the SQ files present, in file order
    std::vector<std::uint8_t> body;                    // PS-ADPCM data; VAG offsets point into it
    BankExtent extent;
    friend bool operator==(const SoundBank&, const SoundBank&) = default;
};

/// The six words of a descriptor as sizes: nothing for a negative word.
std::array<std::optional<std::uint64_t>, 6> read_bank_descriptor(const BankDescriptor& descriptor);

/// The bank at extent: its extent check, HD header and SQ errors pass through. Reads only the archive's memory.
std::expected<SoundBank, AssetError> load_sound_bank(const SoundArchive& archive, const BankExtent& extent);

/// The common effects bank the tables name, which must be a census bank without SQ files of the recorded sizes:
/// "Lathrim sound bank: common effects bank is absent", "... common effects table disagrees with its asset".
std::expected<SoundBank, AssetError> load_common_effects_bank(const SoundArchive& archive, const SoundTables& tables);

/// The music bank a descriptor names, checked against the census bank at its offset: "Lathrim sound bank: negative
/// executable extent", NotFound "Lathrim bank 0x<offset>", "... executable metadata extent disagrees with physical files".
std::expected<SoundBank, AssetError> load_music_bank(const SoundArchive& archive, const BankDescriptor& descriptor);

}  // namespace ostwend::data::sound
