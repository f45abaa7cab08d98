#pragma once

// Bounded little-endian reads over outside bytes and the name-text rule of the disc's formats.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace ostwend::data {

using Bytes = std::span<const std::uint8_t>;

/// The byte at offset, or a Format error naming the read when it runs past the end.
std::expected<std::uint8_t, AssetError> read_u8_at(Bytes bytes, std::uint64_t offset);
/// The little-endian 16-bit value at offset, or a Format error.
std::expected<std::uint16_t, AssetError> read_le_u16_at(Bytes bytes, std::uint64_t offset);
/// The little-endian 32-bit value at offset, or a Format error.
std::expected<std::uint32_t, AssetError> read_le_u32_at(Bytes bytes, std::uint64_t offset);
/// The count bytes at offset as a sub-slice, or a Format error; offset + count never wraps.
std::expected<Bytes, AssetError> read_bytes_at(Bytes bytes, std::uint64_t offset, std::uint64_t count);

/// The message of a read that runs past the end of a slice of the given length.
std::string read_past_end_message(std::uint64_t count, std::uint64_t offset, std::uint64_t length);

/// Little-endian loads from a span already checked to be long enough.
inline std::uint16_t load_le_u16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t load_le_u32(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

/// The text of a fixed-width name field: up to the first zero byte, each byte one Latin-1 character.
std::string name_from_cstr(Bytes field);
/// The text of a byte run, each byte one Latin-1 character.
std::string latin1_to_string(Bytes bytes);
/// Appends a byte run, read as Latin-1, to text.
void push_latin1(Bytes bytes, std::string& text);

/// A cursor over outside bytes; every read is bounded and fails past the end.
class ByteReader {
public:
    explicit ByteReader(Bytes bytes) : bytes_(bytes) {}

    std::expected<Bytes, AssetError> take(std::uint64_t count);
    std::expected<std::uint8_t, AssetError> u8();
    std::expected<std::uint16_t, AssetError> u16_le();
    std::expected<std::uint32_t, AssetError> u32_le();
    std::expected<void, AssetError> skip(std::uint64_t count);

    std::uint64_t position() const { return position_; }
    std::uint64_t size() const { return bytes_.size(); }
    std::uint64_t remaining() const { return bytes_.size() - position_; }
    Bytes bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace ostwend::data
