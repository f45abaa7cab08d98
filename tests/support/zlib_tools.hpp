#pragma once

// zlib streams and CRC-32 values made by outside tools (pigz, crc32), so that the client's own inflater and CRC
// are never checked against themselves.

#include <cstdint>
#include <vector>

namespace ostwend::support {

/// The zlib stream `pigz -z -9` writes for the bytes.
std::vector<std::uint8_t> pigz_zlib_stream(const std::vector<std::uint8_t>& bytes);

/// The CRC-32 of the bytes as the `crc32` tool reports it.
std::uint32_t crc32_tool(const std::vector<std::uint8_t>& bytes);

}  // namespace ostwend::support

namespace ostwend::support {

/// The zlib stream python3's zlib module writes for the bytes at level 9.
std::vector<std::uint8_t> python_zlib_stream(const std::vector<std::uint8_t>& bytes);

}  // namespace ostwend::support
