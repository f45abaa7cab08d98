/*
 * Reads gzip members as archives store them, with a name in the header and padding up to the next
 * sector. The main reader checks the header, inflates into the caller's buffer, verifies the
 * trailer and padding, and returns a Record; its faults also tell the caller whether more input or
 * more output room could help. Beside it stand the stem used as a member's lookup key and a plain
 * one-shot inflate.
 */
#include "data/archive/gzip_member.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ostwend::data {

AssetError archive_error(std::string_view message) { return AssetError::format("Lathrim archive: " + std::string(message)); }

namespace {

constexpr std::uint32_t GZIP_DEFLATE_WITH_NAME = 0x08088B1F;  // ID1 ID2 CM FLG, read little-endian
constexpr std::size_t GZIP_HEADER_BYTES = 10;

// Frees the decompressor on every return path, of which the readers below have many.
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
using Decompressor = std::unique_ptr<libdeflate_decompressor, DecompressorDeleter>;


MemberFault fault(AssetError error) { return MemberFault{std::move(error)}; }
// The flag marks a fault that a longer input might cure, as opposed to one in the bytes
// themselves.
MemberFault ran_out() { return MemberFault{AssetError::io("failed to fill whole buffer"), true}; }

}  // namespace

std::expected<Record, MemberFault> read_gzip_member(Bytes bytes, std::span<std::uint8_t> output) {
    if (bytes.size() < GZIP_HEADER_BYTES) return std::unexpected(ran_out());
    // One comparison covers the magic, the method and the flags. With the name as the only
    // optional field, it must begin directly after the ten fixed bytes.
    if (load_le_u32(bytes, 0) != GZIP_DEFLATE_WITH_NAME)
        return std::unexpected(fault(archive_error("unsupported gzip header (expected DEFLATE and FNAME only)")));
    Record record;
    record.stamp = load_le_u32(bytes, 4);

    std::size_t name_end = GZIP_HEADER_BYTES;
    while (true) {
        // The end is tested before the byte is read, and the zero before the length limit, so a
        // name of exactly the maximum length still passes.
        if (name_end == bytes.size()) return std::unexpected(ran_out());
        if (bytes[name_end] == 0) break;
        if (name_end - GZIP_HEADER_BYTES == MAX_MEMBER_NAME_BYTES)
            return std::unexpected(fault(archive_error("member name exceeds 4 KiB")));
        ++name_end;
    }
    const std::size_t name_bytes = name_end - GZIP_HEADER_BYTES;
    if (name_bytes == 0) return std::unexpected(fault(archive_error("member name is empty")));
    push_latin1(bytes.subspan(GZIP_HEADER_BYTES, name_bytes), record.name);

    // The input limit holds every member's stream to 64 MiB.
    const std::size_t data_start = name_end + 1;
    const std::uint64_t input_limit = MAX_PACKED_MEMBER_BYTES - GZIP_FRAME_BYTES - name_bytes;
    const std::size_t available = bytes.size() - data_start;
    const std::size_t input = static_cast<std::size_t>(std::min<std::uint64_t>(available, input_limit));
    // Running out of space means two things: at the full limit the member is too large for good,
    // while with a smaller buffer the third field of the fault tells the caller that more room may
    // help.
    const bool capped = output.size() >= MAX_MEMBER_BYTES;
    const std::size_t room = capped ? static_cast<std::size_t>(MAX_MEMBER_BYTES) : output.size();

    const Decompressor decompressor{libdeflate_alloc_decompressor()};
    if (!decompressor) return std::unexpected(fault(AssetError::io("out of memory")));
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const auto result = libdeflate_deflate_decompress_ex(decompressor.get(), bytes.data() + data_start, input,
                                                         output.data(), room, &consumed, &produced);
    switch (result) {
    case LIBDEFLATE_SUCCESS: break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        if (capped) return std::unexpected(fault(archive_error("expanded member exceeds 32 MiB")));
        return std::unexpected(MemberFault{archive_error("expanded member exceeds 32 MiB"), false, true});
    default:
        // The stream may simply run on past the bytes at hand.
        return std::unexpected(MemberFault{AssetError::io("corrupt deflate stream"), input < input_limit});
    }

    // consumed never exceeds the bytes available, so neither this sum nor the subtraction below
    // can wrap. With a 5-byte name and 1,000 bytes of deflate data, the trailer starts at 1,016
    // and the padding at 1,024, which leaves 1,024 bytes up to the sector end.
    const std::size_t trailer = data_start + consumed;
    if (bytes.size() - trailer < 8) return std::unexpected(ran_out());
    const std::uint32_t crc = libdeflate_crc32(0, output.data(), produced);
    if (load_le_u32(bytes, trailer) != crc || load_le_u32(bytes, trailer + 4) != produced)
        return std::unexpected(fault(archive_error("gzip CRC or expanded size mismatch")));

    record.packed = GZIP_FRAME_BYTES + name_bytes + consumed;
    record.padded = padded_member_length(record.packed);
    record.expanded = produced;
    record.checksum = crc;
    const std::size_t padding_start = trailer + 8;
    const std::uint64_t padding = record.padded - record.packed;
    if (bytes.size() - padding_start < padding) return std::unexpected(ran_out());
    // A stream that ends on a sector boundary has no padding, and its next byte may lie outside
    // the input.
    if (padding > 0) {
        const std::uint8_t first = bytes[padding_start];
        const auto pad = bytes.subspan(padding_start, static_cast<std::size_t>(padding));
        if ((first != 0x00 && first != 0xFF) || std::any_of(pad.begin(), pad.end(), [&](std::uint8_t b) { return b != first; }))
            return std::unexpected(fault(archive_error("member sector padding is not uniform 00 or FF")));
    }
    return record;
}

// Cuts at the first dot and lowers ASCII letters only: "Map01.BIN.gz" becomes "map01". A name
// without a dot is kept whole, one starting with a dot gives an empty stem, and bytes above 7F
// stay as they are, which keeps UTF-8 intact.
std::string archive_member_stem(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    for (char& c : stem)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return stem;
}

std::expected<std::vector<std::uint8_t>, AssetError> inflate_gzip_stream(Bytes stream) {
    const Decompressor decompressor{libdeflate_alloc_decompressor()};
    if (!decompressor) return std::unexpected(AssetError::io("out of memory"));
    // The decoded size is not known beforehand, so the full limit is allocated and trimmed
    // afterwards.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(MAX_MEMBER_BYTES));
    std::size_t produced = 0;
    const auto result = libdeflate_gzip_decompress(decompressor.get(), stream.data(), stream.size(), out.data(),
                                                   out.size(), &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        return std::unexpected(archive_error("expanded member exceeds 32 MiB"));
    // libdeflate checks the gzip trailer itself, so a wrong CRC or length ends here too.
    if (result != LIBDEFLATE_SUCCESS) return std::unexpected(AssetError::io("corrupt deflate stream"));
    out.resize(produced);
    out.shrink_to_fit();
    return out;
}

}  // namespace ostwend::data
