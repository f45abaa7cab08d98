/*
 * Builds a self-contained bank from the archive in memory, copying its sequences and body out. Two
 * entry points choose the bank: one takes the common effects entry of the sound tables, the other
 * a music descriptor. Both look up the census bank at the named offset and compare it with what
 * the tables claim before the shared loader runs. The loader checks the extents once more, because
 * its caller may pass any extent, and then parses the header and validates each sequence file.
 */
#include "data/sound/sound_bank.hpp"

#include "data/sound/hd_bank_header.hpp"
#include "data/sound/sound_tables.hpp"
#include "data/sound/sq_container.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace ostwend::data::sound {
namespace {

std::unexpected<AssetError> loader_error(const char* message) {
    return std::unexpected(AssetError::format(std::string(SOUND_BANK_PREFIX) + message));
}

// The binary search needs the banks in ascending offset order, which the scan produces by walking
// forward. Only an exact match counts; an offset inside a bank gives null. The pointer refers into
// archive.banks and lasts only as long as that vector is unchanged.
const BankExtent* census_bank_at(const SoundArchive& archive, std::uint64_t offset) {
    const auto it = std::lower_bound(archive.banks.begin(), archive.banks.end(), offset,
                                     [](const BankExtent& bank, std::uint64_t wanted) { return bank.offset < wanted; });
    return it != archive.banks.end() && it->offset == offset ? &*it : nullptr;
}

// Does not check the range, so it must come from check_bank_extents for this same archive.
std::vector<std::uint8_t> copy_range(const SoundArchive& archive, std::pair<std::uint64_t, std::uint64_t> range) {
    return {archive.data.begin() + static_cast<std::ptrdiff_t>(range.first),
            archive.data.begin() + static_cast<std::ptrdiff_t>(range.second)};
}

}  // namespace

std::array<std::optional<std::uint64_t>, 6> read_bank_descriptor(const BankDescriptor& d) {
    const std::int32_t words[] = {d.offset, d.hd_size, d.sq_sizes[0], d.sq_sizes[1], d.sq_sizes[2], d.body_size};
    std::array<std::optional<std::uint64_t>, 6> out;
    // Keeps the position of each word: a value of -1 leaves its slot empty, whereas 0 is a valid
    // size and is stored.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (words[i] >= 0) out[i] = static_cast<std::uint64_t>(words[i]);
    return out;
}

std::expected<SoundBank, AssetError> load_sound_bank(const SoundArchive& archive, const BankExtent& extent) {
    auto ranges = check_bank_extents(extent, archive.data.size());
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    const Bytes data{archive.data};
    auto hd = parse_hd_bank_header(data.subspan(ranges->hd.first, ranges->hd.second - ranges->hd.first));
    if (!hd) return std::unexpected(std::move(hd.error()));
    SoundBank bank{.hd = std::move(*hd), .sequences = {}, .body = {}, .extent = extent};
    for (const auto& range : ranges->sq) {
        // Absent files are skipped, so an index into `sequences` is not the slot number: sizes
        // {300, 0, 200} give two entries, the second from slot 2. The sizes in `extent` still tell
        // which slots were filled.
        if (range.first == range.second) continue;
        auto sequence = validate_sequence_container(copy_range(archive, range));
        if (!sequence) return std::unexpected(std::move(sequence.error()));
        bank.sequences.push_back(std::move(*sequence));
    }
    bank.body = copy_range(archive, ranges->body);
    return bank;
}

std::expected<SoundBank, AssetError> load_common_effects_bank(const SoundArchive& archive, const SoundTables& tables) {
    const CommonEffectsDescriptor& common = tables.common_effects;
    const BankExtent* bank = census_bank_at(archive, common.offset);
    if (bank == nullptr) return loader_error("common effects bank is absent");
    if (bank->hd_size != common.hd_size || bank->body_size != common.body_size ||
        bank->sq_sizes != std::array<std::uint64_t, 3>{})
        return loader_error("common effects table disagrees with its asset");
    return load_sound_bank(archive, *bank);
}

std::expected<SoundBank, AssetError> load_music_bank(const SoundArchive& archive, const BankDescriptor& descriptor) {
    const auto words = read_bank_descriptor(descriptor);
    // Must precede the dereferences below. The placeholder rows of table 17 have offset -1 and end
    // here.
    if (std::any_of(words.begin(), words.end(), [](const auto& w) { return !w.has_value(); }))
        return loader_error("negative executable extent");
    const BankExtent* physical = census_bank_at(archive, *words[0]);
    if (physical == nullptr) return std::unexpected(AssetError::not_found(fmt::format("Lathrim bank {:#x}", *words[0])));
    auto physical_ranges = check_bank_extents(*physical, archive.data.size());
    if (!physical_ranges) return std::unexpected(std::move(physical_ranges.error()));
    // Takes the place from the census but the sizes from the descriptor. Census sizes {300, 0, 0}
    // and descriptor sizes {100, 200, 0} end at the same byte and agree, and an equal end also
    // means an equal body start. The body size is not compared with the census; it must only be
    // nonzero and fit the archive.
    const BankExtent extent{physical->ordinal, physical->offset, *words[1], {*words[2], *words[3], *words[4]}, *words[5]};
    auto ranges = check_bank_extents(extent, archive.data.size());
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    // However the executable divides the bytes between its three SQ files, they must cover the census's.
    if (extent.body_size == 0 || extent.hd_size != physical->hd_size || ranges->sq[2].second != physical_ranges->sq[2].second)
        return loader_error("executable metadata extent disagrees with physical files");
    return load_sound_bank(archive, extent);
}

}  // namespace ostwend::data::sound
