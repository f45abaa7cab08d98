/*
 * Finds the banks of the sound archive by their tags, since no directory lists them, and returns
 * them with the sound tables. The disc entry point passes the overlay gate, reads the tables from
 * three program files and hands the archive bytes to the identity check, the scan and the count.
 * The scan measures each header and the sequence files behind it, then has the extent check prove
 * that every part lies inside the archive. Banks are kept as offsets and sizes, not pointers, so
 * they stay valid when the byte vector is moved.
 */
#include "data/sound/sound_archive.hpp"

#include "data/disc/disc_revision.hpp"
#include "data/disc/iso.hpp"
#include "data/disc/lathrim_disc.hpp"
#include "data/sound/hd_bank_header.hpp"
#include "data/sound/sound_tables.hpp"
#include "data/sound/sq_container.hpp"

#include <cstring>
#include <string>

namespace ostwend::data::sound {
namespace {

std::unexpected<AssetError> census_error(const char* message) {
    return std::unexpected(AssetError::format(std::string(SOUND_BANK_PREFIX) + message));
}

// Does no bounds check of its own: the caller must already know that the whole tag fits between
// `at` and the end of the archive.
bool census_tag_at(Bytes archive, std::uint64_t at, std::string_view tag) {
    return std::memcmp(archive.data() + at, tag.data(), tag.size()) == 0;
}

// The end of a part of `size` bytes starting at `start`, refusing a 64-bit carry and ends past the archive.
std::expected<std::uint64_t, AssetError> extent_end(std::uint64_t start, std::uint64_t size, std::uint64_t length) {
    // Compares by subtraction, because `start + size` could wrap to a small number and then pass
    // the length test below.
    if (size > UINT64_MAX - start) return census_error("extent overflow");
    if (start + size > length) return census_error("extent exceeds the archive");
    return start + size;
}

// The sizes of the SQ files that follow a header ending at q; stops at the first position without both tags.
std::expected<std::array<std::uint64_t, 3>, AssetError> census_sequences(Bytes archive, std::uint64_t q) {
    // Needs q to be no larger than the archive length, or `length - q` would wrap. The scan
    // ensures this for the first file by refusing a header longer than the bytes left, and the
    // file_size check below keeps it true for the next ones.
    const std::uint64_t length = archive.size();
    std::array<std::uint64_t, 3> sizes{};
    for (std::uint64_t& size : sizes) {
        const std::uint64_t s = length - q;
        // The order of the conditions matters: each length test stands before the tag comparison
        // that relies on it. Leaving the loop here keeps the remaining sizes at 0, which marks
        // those files as absent.
        if (s < 8 || !census_tag_at(archive, q, VERS_CHUNK_TAG) || s < 24 || !census_tag_at(archive, q + 16, SEQU_CHUNK_TAG))
            break;
        if (s < 28) return census_error("extent exceeds the archive");
        if (load_le_u32(archive, q + 24) != 32) return census_error("unexpected Sequ chunk");
        if (s < 32) return census_error("extent exceeds the archive");
        const std::uint32_t file_size = load_le_u32(archive, q + 28);
        if (file_size < SEQUENCE_EVENT_OFFSET + 1) return census_error("short sequence file");
        if (file_size > s) return census_error("extent exceeds the archive");
        size = file_size;
        q += file_size;
    }
    return sizes;
}

}  // namespace

// Lays the parts end to end: each SQ file starts where the previous part stops, and a size of 0
// gives an empty range that does not move the position.
std::expected<BankRanges, AssetError> check_bank_extents(const BankExtent& extent, std::uint64_t archive_length) {
    BankRanges ranges;
    auto hd_end = extent_end(extent.offset, extent.hd_size, archive_length);
    if (!hd_end) return std::unexpected(std::move(hd_end.error()));
    ranges.hd = {extent.offset, *hd_end};
    std::uint64_t at = *hd_end;
    for (std::size_t i = 0; i < 3; ++i) {
        auto end = extent_end(at, extent.sq_sizes[i], archive_length);
        if (!end) return std::unexpected(std::move(end.error()));
        ranges.sq[i] = {at, *end};
        at = *end;
    }
    if (at > UINT64_MAX - SOUND_BODY_ALIGNMENT) return census_error("alignment overflow");
    // Rounds up to the next multiple of 2048 and leaves an exact multiple alone: 5000 becomes 7047
    // / 2048 = 3, times 2048 = 6144, while 4096 stays 4096. The check above keeps the addition
    // from wrapping.
    const std::uint64_t body = (at + SOUND_BODY_ALIGNMENT - 1) / SOUND_BODY_ALIGNMENT * SOUND_BODY_ALIGNMENT;
    // Also covers the padding: even a body of size 0 is refused if its aligned start lies past the
    // end of the archive.
    auto body_end = extent_end(body, extent.body_size, archive_length);
    if (!body_end) return std::unexpected(std::move(body_end.error()));
    ranges.body = {body, *body_end};
    return ranges;
}

std::expected<std::vector<BankExtent>, AssetError> scan_bank_census(Bytes archive) {
    const std::uint64_t length = archive.size();
    std::vector<BankExtent> banks;
    // Every 16th byte, even inside a bank: its SQ files never match because their second tag is Sequ.
    for (std::uint64_t p = 0; p < length; p += 16) {
        const std::uint64_t r = length - p;
        if (r < 8 || !census_tag_at(archive, p, VERS_CHUNK_TAG) || r < 24 || !census_tag_at(archive, p + 16, HEAD_CHUNK_TAG))
            continue;
        // From here on both tags have matched, so a bad field is an error and not a reason to skip
        // this position. The growing limits 28, 32 and 36 each guard the four-byte read that needs
        // them.
        if (r < 28) return census_error("extent exceeds the archive");
        if (load_le_u32(archive, p + 24) != 64) return census_error("unexpected Head chunk");
        if (r < 32) return census_error("extent exceeds the archive");
        const std::uint32_t header_size = load_le_u32(archive, p + 28);
        if (header_size < HD_HEAD_BYTES) return census_error("short metadata file");
        if (r < 36) return census_error("extent exceeds the archive");
        if (header_size > r) return census_error("extent exceeds the archive");
        const std::uint32_t body_size = load_le_u32(archive, p + 32);
        auto sequences = census_sequences(archive, p + header_size);
        if (!sequences) return std::unexpected(std::move(sequences.error()));
        const BankExtent bank{banks.size(), p, header_size, *sequences, body_size};
        auto ranges = check_bank_extents(bank, length);
        if (!ranges) return std::unexpected(std::move(ranges.error()));
        banks.push_back(bank);
    }
    return banks;
}

std::expected<SoundArchive, AssetError> take_sound_census(std::vector<std::uint8_t> data,
                                                          std::shared_ptr<const SoundTables> tables,
                                                          const FileIdentity& expected) {
    // Runs before the scan, so the bank census is only taken of the expected file.
    if (!file_matches(data, expected)) return census_error("SNDDATA identity mismatch");
    auto banks = scan_bank_census(data);
    if (!banks) return std::unexpected(std::move(banks.error()));
    if (banks->size() != SOUND_BANK_COUNT) return census_error("unexpected physical bank census");
    return SoundArchive{std::move(data), std::move(*banks), std::move(tables)};
}

std::expected<SoundArchive, AssetError> census_sound_banks(const DiscImage& disc, const DiscRevision& revision) {
    auto gate = read_verified_gcmnf(disc, revision.gcmnf);
    if (!gate) return std::unexpected(std::move(gate.error()));
    std::shared_ptr<const SoundTables> tables;
    {
        // The inner scope frees the three program files before the archive is read; only the
        // shared tables outlive it.
        auto main = read_disc_file(disc, "QUIL_00.ELF");
        if (!main) return std::unexpected(std::move(main.error()));
        auto offline = read_disc_file(disc, "QUIL_01.ELF");
        if (!offline) return std::unexpected(std::move(offline.error()));
        auto matching = read_disc_file(disc, "DATA/MATCHING.PRG");
        if (!matching) return std::unexpected(std::move(matching.error()));
        auto read = read_sound_tables(*main, *offline, *matching, revision);
        if (!read) return std::unexpected(std::move(read.error()));
        tables = std::move(*read);
    }
    auto data = read_disc_file(disc, "DATA/SNDDATA.BIN");
    if (!data) return std::unexpected(std::move(data.error()));
    return take_sound_census(std::move(*data), std::move(tables), revision.sound_archive);
}

}  // namespace ostwend::data::sound
