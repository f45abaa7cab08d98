/*
 * Reads little-endian values and name text from byte spans. The fixed-offset readers and
 * ByteReader all go through the bounds check in read_bytes_at, so the unchecked loads after it
 * stay inside the span.
 */
#include "data/core/byte_read.hpp"

#include <fmt/core.h>

namespace ostwend::data {

std::string read_past_end_message(std::uint64_t count, std::uint64_t offset, std::uint64_t length) {
    return fmt::format("read of {} bytes at 0x{:x} runs past the end (0x{:x})", count, offset, length);
}

std::expected<Bytes, AssetError> read_bytes_at(Bytes bytes, std::uint64_t offset, std::uint64_t count) {
    const std::uint64_t length = bytes.size();
    // Subtracting after the first test keeps the sum offset + count from wrapping. With length 16
    // and offset 12, count 4 passes and 8 fails; offset 16 with count 0 gives an empty span.
    if (offset > length || count > length - offset)
        return std::unexpected(AssetError::format(read_past_end_message(count, offset, length)));
    return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

std::expected<std::uint8_t, AssetError> read_u8_at(Bytes bytes, std::uint64_t offset) {
    auto b = read_bytes_at(bytes, offset, 1);
    if (!b) return std::unexpected(std::move(b.error()));
    return (*b)[0];
}

std::expected<std::uint16_t, AssetError> read_le_u16_at(Bytes bytes, std::uint64_t offset) {
    auto b = read_bytes_at(bytes, offset, 2);
    if (!b) return std::unexpected(std::move(b.error()));
    return load_le_u16(*b, 0);
}

std::expected<std::uint32_t, AssetError> read_le_u32_at(Bytes bytes, std::uint64_t offset) {
    auto b = read_bytes_at(bytes, offset, 4);
    if (!b) return std::unexpected(std::move(b.error()));
    return load_le_u32(*b, 0);
}

// Stores the text as UTF-8: bytes from 0x80 up become two, so 0xE9 turns into 0xC3 0xA9. The first
// pass only counts, to reserve once.
void push_latin1(Bytes bytes, std::string& text) {
    std::size_t extra = 0;
    for (const std::uint8_t b : bytes) extra += b >= 0x80 ? 2 : 1;
    text.reserve(text.size() + extra);
    for (const std::uint8_t b : bytes) {
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
}

std::string latin1_to_string(Bytes bytes) {
    std::string text;
    push_latin1(bytes, text);
    return text;
}

// A field without a zero byte is taken whole.
std::string name_from_cstr(Bytes field) {
    std::size_t end = 0;
    while (end < field.size() && field[end] != 0) ++end;
    return latin1_to_string(field.first(end));
}

// The cursor moves only on success, so a failed read can be retried with a smaller count, and
// position_ never passes the size, which keeps remaining() from wrapping.
std::expected<Bytes, AssetError> ByteReader::take(std::uint64_t count) {
    auto b = read_bytes_at(bytes_, position_, count);
    if (b) position_ += count;
    return b;
}

std::expected<std::uint8_t, AssetError> ByteReader::u8() {
    auto b = take(1);
    if (!b) return std::unexpected(std::move(b.error()));
    return (*b)[0];
}

std::expected<std::uint16_t, AssetError> ByteReader::u16_le() {
    auto b = take(2);
    if (!b) return std::unexpected(std::move(b.error()));
    return load_le_u16(*b, 0);
}

std::expected<std::uint32_t, AssetError> ByteReader::u32_le() {
    auto b = take(4);
    if (!b) return std::unexpected(std::move(b.error()));
    return load_le_u32(*b, 0);
}

// Goes through take, so skipping past the end fails and leaves the cursor in place.
std::expected<void, AssetError> ByteReader::skip(std::uint64_t count) {
    auto b = take(count);
    if (!b) return std::unexpected(std::move(b.error()));
    return {};
}

}  // namespace ostwend::data
