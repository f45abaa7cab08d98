/*
 * Compares the header of a sequence buffer with one fixed layout and hands the buffer back
 * unchanged when each compared field fits.
 */
#include "data/sound/sq_container.hpp"

#include "data/core/byte_read.hpp"

#include <cstring>
#include <string>

namespace ostwend::data::sound {
namespace {

constexpr std::uint32_t SQ_NO_CHUNK = 0xFFFFFFFF;

bool sq_tag_at(Bytes b, std::size_t at, std::string_view tag) {
    return std::memcmp(b.data() + at, tag.data(), tag.size()) == 0;
}

bool sq_layout_holds(Bytes b) {
    const std::uint64_t n = b.size();
    // This test must come first: the fields compared below reach up to byte 73, and only a size
    // under 2^32 survives the cast to 32 bits.
    if (n < SEQUENCE_EVENT_OFFSET + 1 || n >= (std::uint64_t{1} << 32)) return false;
    const auto word = [&](std::size_t at) { return load_le_u32(b, at); };
    const auto size = static_cast<std::uint32_t>(n);
    // Both stored sizes must agree with the buffer: at 100 bytes, word(28) is 100 and word(56) is
    // 52, counted from byte 48.
    return sq_tag_at(b, 0, VERS_CHUNK_TAG) && word(8) == 16 && word(12) == 0x00010000 &&
           sq_tag_at(b, 16, SEQU_CHUNK_TAG) && word(24) == 32 && word(28) == size && word(32) == SQ_NO_CHUNK &&
           word(36) == 48 && word(40) == SQ_NO_CHUNK && word(44) == SQ_NO_CHUNK && sq_tag_at(b, 48, "IECSidiM") &&
           word(56) + 48u == size && word(60) == 0 && word(64) == 20 && word(68) == 6 && load_le_u16(b, 72) == 480;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, AssetError> validate_sequence_container(std::vector<std::uint8_t> file) {
    if (!sq_layout_holds(file)) return std::unexpected(AssetError::format(std::string(SEQUENCE_CONTAINER_ERROR)));
    return file;
}

}  // namespace ostwend::data::sound
