/*
 * Reads trail and point records from the combined image, one list per location. Both public list
 * readers hand their record size and a single-record reader to the same template, which steps
 * through consecutive records. A trail record holds the addresses of its two texts, not the texts,
 * so reading one also follows two pointers. The first record that fails ends the whole read with
 * its error, and the lists gathered so far are dropped.
 */
#include "data/tables/enemy_trails.hpp"

#include "data/core/byte_read.hpp"
#include "data/disc/program_words.hpp"

#include <fmt/core.h>

namespace ostwend::data {
namespace {

// A location with count 0 reads nothing but still adds an empty list, so list n belongs to
// location n and callers can index by enemy id. Record i lies at address + record_bytes * i: the
// third trail record starts 192 bytes after the first.
template <class Record, class ReadOne>
std::expected<std::vector<std::vector<Record>>, AssetError> read_located_records(std::span<const RecordLocation> locations,
                                                                                 std::uint32_t record_bytes,
                                                                                 ReadOne read_one) {
    std::vector<std::vector<Record>> lists;
    lists.reserve(locations.size());
    for (const RecordLocation& at : locations) {
        std::vector<Record> list;
        for (std::uint32_t i = 0; i < at.count; ++i) {
            auto record = read_one(at.address + record_bytes * i);
            if (!record) return std::unexpected(std::move(record.error()));
            list.push_back(std::move(*record));
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

// Eight words fill the 32-byte record. The address is kept with them, so two records with equal
// words at different places compare unequal.
std::expected<PointRecord, AssetError> read_point_record(const ProgramImage& combined, std::uint32_t address) {
    PointRecord record;
    ProgramWords w{combined};
    for (std::uint32_t i = 0; i < 8; ++i) record.y[i] = w.u32(address + 4 * i);
    if (w.error()) return w.failure();
    record.address = address;
    return record;
}

}  // namespace

// Two steps: the word at address is itself an address, and the NUL-terminated text is read from
// there. Passing the text's own address would treat its characters as a pointer.
std::expected<std::string, AssetError> read_trail_name(const ProgramImage& combined, std::uint32_t address) {
    auto text_address = read_program_u32(combined, address);
    if (!text_address) return std::unexpected(std::move(text_address.error()));
    auto text = read_program_cstring(combined, *text_address);
    if (!text) return std::unexpected(std::move(text.error()));
    return latin1_to_string(*text);
}

std::expected<TrailRecord, AssetError> read_enemy_trail(const ProgramImage& combined, std::uint32_t address) {
    TrailRecord record;
    ProgramWords w{combined};
    // These 16 words take offsets 32 to 95, the rest of the 96-byte record.
    for (std::uint32_t i = 0; i < 16; ++i) record.x[i] = w.u32(address + 32 + 4 * i);
    record.point_count = w.u16(address + 24);
    // The read error is tested before the count, since the count means nothing after a failed
    // read; a count outside 1 to 4 then stops the record before its text pointers are followed.
    if (w.error()) return w.failure();
    if (record.point_count < 1 || record.point_count > 4)
        return std::unexpected(AssetError::format(
            fmt::format("Lathrim trail {:08x}: invalid point count {}", address, record.point_count)));
    auto text_a = read_trail_name(combined, address);
    if (!text_a) return std::unexpected(std::move(text_a.error()));
    auto text_b = read_trail_name(combined, address + 4);
    if (!text_b) return std::unexpected(std::move(text_b.error()));
    record.text_a = std::move(*text_a);
    record.text_b = std::move(*text_b);
    // Offsets 8 to 19 hold w and 20 to 23 hold v, between the two text pointers and the point
    // count.
    for (std::uint32_t i = 0; i < 3; ++i) record.w[i] = w.u32(address + 8 + 4 * i);
    record.v[0] = w.i16(address + 20);
    record.v[1] = w.i16(address + 22);
    if (w.error()) return w.failure();
    record.address = address;
    return record;
}

std::expected<std::vector<std::vector<TrailRecord>>, AssetError> read_enemy_trails(const ProgramImage& combined,
                                                                                   std::span<const RecordLocation> locations) {
    return read_located_records<TrailRecord>(locations, TRAIL_RECORD_BYTES,
                                             [&](std::uint32_t at) { return read_enemy_trail(combined, at); });
}

std::expected<std::vector<std::vector<PointRecord>>, AssetError> read_enemy_point_records(
    const ProgramImage& combined, std::span<const RecordLocation> locations) {
    return read_located_records<PointRecord>(locations, POINT_RECORD_BYTES,
                                             [&](std::uint32_t at) { return read_point_record(combined, at); });
}

}  // namespace ostwend::data
