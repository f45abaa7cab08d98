/*
 * Parses the header part of a sound bank into four tables of optional records. The fixed 80-byte
 * head gives the header size and the offsets of four chunks; these are located, checked against
 * each other for overlap, and only then are their entry tables decoded. One template handles the
 * four tables, with a different record reader passed in for each. Chunks are cut from the first
 * header_size bytes, so no record slice can reach into data behind the header.
 */
#include "data/sound/hd_bank_header.hpp"

#include "data/sound/sq_container.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ostwend::data::sound {
namespace {

constexpr std::uint32_t HD_EMPTY_ENTRY = 0xFFFFFFFF;

std::unexpected<AssetError> hd_header_error(const char* message) {
    return std::unexpected(AssetError::format(std::string(SOUND_BANK_PREFIX) + message));
}

// The caller must have shown that text.size() bytes exist at the offset, since memcmp checks
// nothing.
bool hd_bytes_are(Bytes b, std::uint64_t at, std::string_view text) {
    return std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

std::expected<std::uint32_t, AssetError> read_hd_u32(Bytes bytes, std::uint64_t bound, std::uint64_t offset) {
    // Without this test, offset + 4 could wrap to a small number and pass the bounds below.
    if (offset > UINT64_MAX - 4) return hd_header_error("word offset overflow");
    if (offset + 4 > bound || offset + 4 > bytes.size()) return hd_header_error("truncated word");
    return load_le_u32(bytes, static_cast<std::size_t>(offset));
}

struct HdChunkRef {
    std::uint64_t offset = 0;
    Bytes bytes;
};

std::expected<HdChunkRef, AssetError> locate_hd_chunk(Bytes header, std::uint64_t header_size, std::uint64_t offset,
                                                      std::string_view tag) {
    if (offset > header_size) return hd_header_error("chunk starts outside bank");
    const std::uint64_t left = header_size - offset;
    // The tests run left to right, so each tag comparison happens only once its bytes are known to
    // be inside the header.
    if (left < 4 || !hd_bytes_are(header, offset, "IECS") || left < 8 || !hd_bytes_are(header, offset + 4, tag))
        return hd_header_error("missing native chunk tag");
    auto size = read_hd_u32(header, header_size, offset + 8);
    if (!size) return std::unexpected(std::move(size.error()));
    // The size includes the chunk's own 16-byte head, and an offset below 80 would lie within the
    // fixed head.
    if (*size < 16 || offset < HD_HEAD_BYTES) return hd_header_error("invalid chunk extent");
    if (*size > left) return hd_header_error("chunk exceeds bank");
    return HdChunkRef{offset, header.subspan(static_cast<std::size_t>(offset), *size)};
}

/// True when a chunk, in offset order, starts before the end of the one before it.
bool check_chunk_overlap(std::array<HdChunkRef, 4> chunks) {
    // Sorts a by-value copy, leaving the caller's chunks in tag order. Touching chunks pass: 32
    // bytes at 80 may be followed by a chunk at 112.
    std::sort(chunks.begin(), chunks.end(), [](const HdChunkRef& a, const HdChunkRef& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < chunks.size(); ++i)
        if (chunks[i].offset < chunks[i - 1].offset + chunks[i - 1].bytes.size()) return true;
    return false;
}

template <class Record>
using HdRecordReader = std::expected<Record, AssetError> (*)(Bytes);

template <class Record>
std::expected<std::vector<std::optional<Record>>, AssetError> parse_hd_entry_table(Bytes chunk,
                                                                                   HdRecordReader<Record> reader) {
    const std::uint64_t size = chunk.size();
    auto highest = read_hd_u32(chunk, size, 12);
    if (!highest) return std::unexpected(std::move(highest.error()));
    // The stored word is the highest index, not a count: 2 means three entries and a body starting
    // at 28, while 0xFFFFFFFF means an empty table.
    const std::uint64_t count = *highest == HD_EMPTY_ENTRY ? 0 : std::uint64_t{*highest} + 1;
    // Holds count to what the chunk can contain before offsets is sized from it.
    if ((size - 16) / 4 < count) return hd_header_error("entry table exceeds chunk");
    const std::uint64_t body_start = 16 + 4 * count;

    std::vector<std::uint32_t> offsets(static_cast<std::size_t>(count));
    std::vector<std::uint64_t> boundaries;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        offsets[i] = load_le_u32(chunk, 16 + 4 * i);
        if (offsets[i] == HD_EMPTY_ENTRY) continue;
        if (offsets[i] < body_start || offsets[i] >= size) return hd_header_error("record points outside chunk body");
        boundaries.push_back(offsets[i]);
    }
    // The table stores no lengths, so a record runs to the next distinct offset or to the chunk's
    // end. Offsets 28 and 40 in a 60-byte chunk give slices of 12 and 20 bytes, in whatever order
    // the table lists them.
    boundaries.push_back(size);
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    std::vector<std::optional<Record>> out;
    out.reserve(offsets.size());
    std::uint64_t decoded = 0;
    for (const std::uint32_t at : offsets) {
        if (at == HD_EMPTY_ENTRY) {
            out.emplace_back();
            continue;
        }
        const std::uint64_t end = *std::upper_bound(boundaries.begin(), boundaries.end(), std::uint64_t{at});
        // Entries may share an offset and each is decoded anew, so shared bytes count again: if
        // all entries point at one 2000-byte record, the 525th is refused.
        decoded += end - at;
        if (decoded > HD_CHUNK_DECODE_BUDGET) return hd_header_error("aliased records exceed decoding budget");
        auto record = reader(chunk.subspan(at, static_cast<std::size_t>(end - at)));
        if (!record) return std::unexpected(std::move(record.error()));
        out.emplace_back(std::move(*record));
    }
    return out;
}

}  // namespace

std::expected<HdBank, AssetError> parse_hd_bank_header(Bytes bytes) {
    // The two chunks here take 16 and 64 bytes, together HD_HEAD_BYTES. The size test comes first
    // so that the fixed-offset reads stay in range.
    const bool head_ok = bytes.size() >= HD_HEAD_BYTES && hd_bytes_are(bytes, 0, VERS_CHUNK_TAG) &&
                         load_le_u32(bytes, 8) == 16 && hd_bytes_are(bytes, 16, HEAD_CHUNK_TAG) &&
                         load_le_u32(bytes, 24) == 64 && (bytes[14] == 1 || bytes[14] == 2) && bytes[15] == 0;
    if (!head_ok) return hd_header_error("unsupported Lathrim bank header");
    const std::uint32_t header_size = load_le_u32(bytes, 28);
    if (header_size < HD_HEAD_BYTES || header_size > HD_HEADER_BUDGET)
        return hd_header_error("header size exceeds the bank budget");
    if (bytes.size() < header_size) return hd_header_error("truncated bank");
    const Bytes header = bytes.first(header_size);

    constexpr std::array<std::string_view, 4> TAGS = {"gorP", "tesS", "lpmS", "igaV"};
    std::array<HdChunkRef, 4> chunks{};
    for (std::size_t k = 0; k < TAGS.size(); ++k) {
        // The four offsets are the words at 36, 40, 44 and 48, in the order of TAGS, which the
        // chunk indices below rely on.
        auto chunk = locate_hd_chunk(header, header_size, load_le_u32(header, 36 + 4 * k), TAGS[k]);
        if (!chunk) return std::unexpected(std::move(chunk.error()));
        chunks[k] = *chunk;
    }
    if (check_chunk_overlap(chunks)) return hd_header_error("overlapping bank chunks");

    HdBank bank;
    auto programs = parse_hd_entry_table<HdProgram>(chunks[0].bytes, &read_hd_program);
    if (!programs) return std::unexpected(std::move(programs.error()));
    bank.programs = std::move(*programs);
    auto sets = parse_hd_entry_table<HdSampleSet>(chunks[1].bytes, &read_hd_sample_set);
    if (!sets) return std::unexpected(std::move(sets.error()));
    bank.sample_sets = std::move(*sets);
    auto samples = parse_hd_entry_table<HdSample>(chunks[2].bytes, &read_hd_sample);
    if (!samples) return std::unexpected(std::move(samples.error()));
    bank.samples = std::move(*samples);
    auto vags = parse_hd_entry_table<HdVagInfo>(chunks[3].bytes, &read_hd_vag_info);
    if (!vags) return std::unexpected(std::move(vags.error()));
    bank.vag_infos = std::move(*vags);

    bank.header_size = header_size;
    bank.body_size = load_le_u32(header, 32);
    bank.version = header[14];
    bank.extension_word = bank.version == 2 ? load_le_u32(header, 52) : 0xFFFFFFFF;
    return bank;
}

}  // namespace ostwend::data::sound
