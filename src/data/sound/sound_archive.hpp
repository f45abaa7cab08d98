#pragma once

// The census of the disc's sound archive DATA/SNDDATA.BIN: a run of banks (HD header, up to three SQ files, padding
// to a 2,048-byte boundary, body) without a directory, identified, scanned once and kept in memory.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <utility>
#include <vector>

namespace ostwend::data {
struct DiscImage;
struct DiscRevision;
struct FileIdentity;
}  // namespace ostwend::data

namespace ostwend::data::sound {

struct SoundTables;

inline constexpr std::size_t SOUND_BANK_COUNT = 79;
inline constexpr std::uint64_t SOUND_BODY_ALIGNMENT = 2048;

/// One bank: its place in the census, the offset of its HD header and the sizes of its parts (SQ size 0: absent).
struct BankExtent {
    std::uint64_t ordinal = 0;
    std::uint64_t offset = 0;
    std::uint64_t hd_size = 0;
    std::array<std::uint64_t, 3> sq_sizes{};
    std::uint64_t body_size = 0;
    friend bool operator==(const BankExtent&, const BankExtent&) = default;
};

/// Half-open byte ranges of a bank's parts inside the archive; an absent SQ file is empty where it would start.
struct BankRanges {
    std::pair<std::uint64_t, std::uint64_t> hd;
    std::array<std::pair<std::uint64_t, std::uint64_t>, 3> sq;
    std::pair<std::uint64_t, std::uint64_t> body;
    friend bool operator==(const BankRanges&, const BankRanges&) = default;
};

struct SoundArchive {
    std::vector<std::uint8_t> data;  // the whole file
    std::vector<BankExtent> banks;   // ascending offset
    std::shared_ptr<const SoundTables> tables;
};

/// The archive of an admitted disc: overlay gate, the three program files and their sound tables, then the identified
/// archive and its census of exactly 79 banks. The first failure is returned unchanged; the census's own are
/// "Lathrim sound bank: " Format errors ("SNDDATA identity mismatch", "unexpected physical bank census", scan errors).
std::expected<SoundArchive, AssetError> census_sound_banks(const DiscImage& disc, const DiscRevision& revision);

/// The identity check, census and count check of archive bytes already read (steps after the disc reads).
std::expected<SoundArchive, AssetError> take_sound_census(std::vector<std::uint8_t> data,
                                                          std::shared_ptr<const SoundTables> tables,
                                                          const FileIdentity& expected);

/// Every bank of the archive, found by its tags at multiples of 16; the first bank whose extents fail ends the scan.
std::expected<std::vector<BankExtent>, AssetError> scan_bank_census(Bytes archive);

/// The ranges of a bank inside an archive of the given length, every sum checked in 64 bits: "extent overflow",
/// "extent exceeds the archive", "alignment overflow".
std::expected<BankRanges, AssetError> check_bank_extents(const BankExtent& extent, std::uint64_t archive_length);

}  // namespace ostwend::data::sound
