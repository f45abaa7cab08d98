#pragma once

// The archive index document: for one archive file, its length and SHA-256 digest and every member's record.

#include "data/archive/json_error.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {

/// One member of an archive as its gzip header and trailer describe it.
struct Record {
    std::string name;           // the header's file name, Latin-1 characters as UTF-8
    std::uint32_t stamp = 0;    // the header's modification time
    std::uint64_t packed = 0;   // length of the gzip stream: header, name and its zero, deflate data, trailer
    std::uint64_t padded = 0;   // length of the member's slot: packed rounded up to whole 2,048-byte sectors
    std::uint64_t expanded = 0; // decoded length
    std::uint32_t checksum = 0; // CRC-32 of the decoded bytes

    friend bool operator==(const Record&, const Record&) = default;
};

/// A decoded index document.
struct VerifiedIndex {
    std::uint32_t version = 0;
    std::string source_sha256;  // 64 lower-case hexadecimal digits
    std::uint64_t source_bytes = 0;
    std::vector<Record> records;  // in archive order

    friend bool operator==(const VerifiedIndex&, const VerifiedIndex&) = default;
};

/// The index in `text`, or the first fault; unknown keys at either level are faults.
JsonResult<VerifiedIndex> decode_verified_index(std::string_view text);

/// The position (0..3) of a VerifiedIndex key, or the unknown-field error listing the four keys.
JsonResult<std::size_t> verified_index_field_index(std::string_view key);
/// The position (0..5) of a Record key, or the unknown-field error listing the six keys.
JsonResult<std::size_t> record_field_index(std::string_view key);

}  // namespace ostwend::data
