/*
 * Assembles synthetic sound banks in memory: a header of chunked record tables, event sequences,
 * and a sample body. Chunks are built first, the header records where each lands, and a bank is
 * then appended to an archive whose returned offsets let a test find the parts again. Sizes and
 * offsets are computed from the bytes produced, so a changed record moves what follows it.
 */
#include "support/sound_bank_builder.hpp"

#include "support/iso_builder.hpp"
#include "support/sound_records.hpp"

#include <algorithm>

namespace ostwend::support {
namespace {

void append_text(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Low byte first whatever the host's byte order: 0x00010000 becomes 00 00 01 00.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> sq_file(std::size_t event_count, std::uint8_t seed) {
    return sq_sequence(pattern_bytes(event_count, seed));
}

std::vector<std::uint8_t> sq_sequence(std::span<const std::uint8_t> events) {
    // Total file size: 16 bytes of version chunk, 32 of sequence chunk, 24 of Midi chunk header
    // and 2 for the 480 word, then the events. Ten event bytes give 84.
    const auto n = static_cast<std::uint32_t>(74 + events.size());
    std::vector<std::uint8_t> out;
    append_text(out, "IECSsreV");
    append_u32(out, 16);
    append_u32(out, 0x00010000);
    append_text(out, "IECSuqeS");
    for (const std::uint32_t w : {32u, n, 0xFFFFFFFFu, 48u, 0xFFFFFFFFu, 0xFFFFFFFFu}) append_u32(out, w);
    append_text(out, "IECSidiM");
    // The Midi chunk starts at byte 48, so its size is n - 48. The word 6 sits 20 bytes into it,
    // at 68, and the events begin 6 bytes after that, at 74.
    for (const std::uint32_t w : {n - 48, 0u, 20u, 6u}) append_u32(out, w);
    out.push_back(480 & 0xFF);
    out.push_back(480 >> 8);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

// Lays out a 16-byte chunk header, one offset per record, then the bodies end to end. Offsets
// count from the chunk's start: two 6-byte records get 24 and 30, and the chunk is 36 bytes long.
std::vector<std::uint8_t> hd_chunk(std::string_view tag, const HdChunkRecords& records) {
    std::vector<std::uint8_t> table;
    std::vector<std::uint8_t> bodies;
    const auto body_start = static_cast<std::uint32_t>(16 + 4 * records.size());
    for (const auto& record : records) {
        // An absent record keeps its place in the table, so later records keep their indices, but
        // it adds no body.
        if (!record) {
            append_u32(table, 0xFFFFFFFF);
            continue;
        }
        append_u32(table, body_start + static_cast<std::uint32_t>(bodies.size()));
        bodies.insert(bodies.end(), record->begin(), record->end());
    }
    std::vector<std::uint8_t> out;
    append_text(out, "IECS");
    append_text(out, tag);
    append_u32(out, static_cast<std::uint32_t>(16 + table.size() + bodies.size()));
    // The header holds the last index, not the count; an empty chunk has no last index and stores
    // 0xFFFFFFFF.
    append_u32(out, records.empty() ? 0xFFFFFFFF : static_cast<std::uint32_t>(records.size() - 1));
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), bodies.begin(), bodies.end());
    return out;
}

// Points each of `count` table entries at one shared record: with three entries, each offset is
// 28. The table can grow large while the record is stored once.
std::vector<std::uint8_t> hd_aliased_chunk(std::string_view tag, const std::vector<std::uint8_t>& record, std::size_t count) {
    std::vector<std::uint8_t> out;
    append_text(out, "IECS");
    append_text(out, tag);
    append_u32(out, static_cast<std::uint32_t>(16 + 4 * count + record.size()));
    append_u32(out, static_cast<std::uint32_t>(count - 1));
    for (std::size_t i = 0; i < count; ++i) append_u32(out, static_cast<std::uint32_t>(16 + 4 * count));
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

BuiltHdHeader hd_header(const HdHeaderSpec& spec) {
    constexpr std::string_view TAGS[] = {"gorP", "tesS", "lpmS", "igaV"};
    BuiltHdHeader built;
    std::vector<std::uint8_t>& out = built.bytes;
    // The fixed part is 16 bytes of version chunk and 64 of head chunk. Fields are patched into it
    // by absolute position, so it must exist before the chunks are appended.
    out.resize(80, 0);
    std::copy_n("IECSsreV", 8, out.begin());
    put_le_u32(out, 8, 16);
    // Byte 14 is the third byte of the little-endian version word at 12, so a major of 1 gives
    // 0x00010000, as in the sequence files.
    out[14] = spec.major;
    std::copy_n("IECSdaeH", 8, out.begin() + 16);
    put_le_u32(out, 24, 64);
    put_le_u32(out, 32, spec.body_size);
    put_le_u32(out, 52, spec.extension_word);
    for (std::size_t k = 0; k < 4; ++k) {
        // Taken before the chunk is appended, so it is the chunk's start, counted from the start
        // of the header.
        built.chunk_offsets[k] = static_cast<std::uint32_t>(out.size());
        put_le_u32(out, 36 + 4 * k, built.chunk_offsets[k]);
        // A supplied program chunk goes in verbatim, letting a test use one that hd_chunk would
        // not produce.
        const auto chunk = k == 0 && spec.program_chunk ? *spec.program_chunk : hd_chunk(TAGS[k], spec.chunks[k]);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.resize(out.size() + spec.padding, 0);
    // Written last, since the total includes the chunks and the padding.
    put_le_u32(out, 28, static_cast<std::uint32_t>(out.size()));
    return built;
}

// One record in each of the four chunks, with index 0 throughout.
HdHeaderSpec small_hd_spec(std::uint32_t body_size) {
    HdHeaderSpec spec;
    spec.body_size = body_size;
    spec.chunks[0] = {program_record(36, 1, 56)};
    spec.chunks[1] = {std::vector<std::uint8_t>{0, 1, 127, 1, 0, 0}};
    std::vector<std::uint8_t> sample(42, 0);
    sample[4] = 127;  // velocity_high
    sample[11] = 60;  // base_note
    spec.chunks[2] = {sample};
    spec.chunks[3] = {std::vector<std::uint8_t>{0, 0, 0, 0, 0x80, 0xBB, 0, 0}};
    return spec;
}

// The header's body size and the body's real length come from the same argument, so they agree.
// Sequence i uses seed + i, reduced to a byte.
SyntheticBank small_bank(std::vector<std::size_t> sequence_events, std::uint32_t body_size, std::uint32_t seed) {
    SyntheticBank bank;
    bank.hd = hd_header(small_hd_spec(body_size)).bytes;
    for (std::size_t i = 0; i < sequence_events.size(); ++i)
        bank.sequences.push_back(sq_file(sequence_events[i], static_cast<std::uint8_t>(seed + i)));
    bank.body = pattern_bytes(body_size, seed);
    return bank;
}

// Appends header, sequences and body, and returns offsets from the archive's start. Sequences
// follow the header without gaps, so one is found by adding `hd_size` and the earlier `sq_sizes`
// to `offset`.
PlacedBank append_bank(std::vector<std::uint8_t>& archive, const SyntheticBank& bank) {
    PlacedBank placed;
    // Rounds up to 16 bytes: 100 becomes 112, and 112 stays.
    archive.resize((archive.size() + 15) / 16 * 16, 0);
    placed.offset = archive.size();
    placed.hd_size = bank.hd.size();
    archive.insert(archive.end(), bank.hd.begin(), bank.hd.end());
    for (std::size_t i = 0; i < bank.sequences.size(); ++i) {
        placed.sq_sizes[i] = bank.sequences[i].size();
        archive.insert(archive.end(), bank.sequences[i].begin(), bank.sequences[i].end());
    }
    // The body starts on a 2048-byte boundary, so its offset must be read from `body_offset`, not
    // summed from the sizes.
    archive.resize((archive.size() + 2047) / 2048 * 2048, 0);
    placed.body_offset = archive.size();
    placed.body_size = bank.body.size();
    archive.insert(archive.end(), bank.body.begin(), bank.body.end());
    return placed;
}

}  // namespace ostwend::support
