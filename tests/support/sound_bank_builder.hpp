#pragma once

// Byte builders for sound banks: SQ sequence files, HD headers with their four record chunks, and one bank laid
// out as the sound archive holds it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ostwend::support {

/// A valid SQ file with event_count event bytes after byte 74 (the sizes inside agree with its length).
std::vector<std::uint8_t> sq_file(std::size_t event_count, std::uint8_t seed = 0);

/// A valid SQ file whose event stream (from byte 74) is the given bytes.
std::vector<std::uint8_t> sq_sequence(std::span<const std::uint8_t> events);

/// One entry table: each element is the record's bytes, or nothing for an empty index.
using HdChunkRecords = std::vector<std::optional<std::vector<std::uint8_t>>>;

/// A record chunk: "IECS", the four-byte tag as stored ("gorP", "tesS", "lpmS", "igaV"), its size, the highest index,
/// the entry table and the record bodies in index order.
std::vector<std::uint8_t> hd_chunk(std::string_view tag, const HdChunkRecords& records);

/// A record chunk whose count entries all point to the one record.
std::vector<std::uint8_t> hd_aliased_chunk(std::string_view tag, const std::vector<std::uint8_t>& record, std::size_t count);

struct HdHeaderSpec {
    std::uint8_t major = 1;
    std::uint32_t body_size = 0;
    std::uint32_t extension_word = 0;
    std::array<HdChunkRecords, 4> chunks;  // Prog, Sset, Smpl, Vagi
    std::optional<std::vector<std::uint8_t>> program_chunk;  // written in place of chunks[0] when set
    std::uint32_t padding = 0;             // zero bytes after the last chunk, counted in the header size
};

struct BuiltHdHeader {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint32_t, 4> chunk_offsets{};  // Prog, Sset, Smpl, Vagi: the chunks follow the 80-byte head
};

/// An HD header: the Vers and Head chunks, then the four record chunks one after another.
BuiltHdHeader hd_header(const HdHeaderSpec& spec);

/// One program (one split over all keys), one sample set, one sample and one VAG entry at body offset 0.
HdHeaderSpec small_hd_spec(std::uint32_t body_size);

/// A bank as the archive stores it: header, SQ files, then (after padding) the body.
struct SyntheticBank {
    std::vector<std::uint8_t> hd;
    std::vector<std::vector<std::uint8_t>> sequences;  // 0 to 3
    std::vector<std::uint8_t> body;
};

/// A bank with a small header, the given SQ event lengths and a patterned body.
SyntheticBank small_bank(std::vector<std::size_t> sequence_events, std::uint32_t body_size, std::uint32_t seed);

/// Where one bank was placed; the sizes are those of the bank's parts.
struct PlacedBank {
    std::uint64_t offset = 0;
    std::uint64_t hd_size = 0;
    std::array<std::uint64_t, 3> sq_sizes{};
    std::uint64_t body_size = 0;
    std::uint64_t body_offset = 0;
};

/// Appends bank at the next multiple of 16 of archive (zeros before it), its body at the next multiple of 2,048.
PlacedBank append_bank(std::vector<std::uint8_t>& archive, const SyntheticBank& bank);

}  // namespace ostwend::support
