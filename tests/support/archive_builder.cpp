/*
 * Makes gzip streams for tests, joins them into archive bytes and writes the index text that
 * describes such an archive. A stream comes either from a run of gzip or from code that writes the
 * header, stored blocks and trailer itself; the named variant takes a finished gzip stream and
 * replaces only the name in its header. ArchiveBuilder::add chains packing, padding and appending.
 * Runs of gzip share one scratch directory and one cache, both used under a mutex.
 */
#include "support/archive_builder.hpp"

#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>


namespace ostwend::support {

namespace {

std::filesystem::path gzip_dir() {
    static const std::filesystem::path dir = scratch_dir("gzip-members");
    return dir;
}

// Single quotes keep spaces and `$` from the shell; the path itself must hold no single quote,
// which would end the quoting.
std::string quoted_path(const std::filesystem::path& p) { return fmt::format("'{}'", p.string()); }

}  // namespace

// The tool packs each name, content and time once a process: the same three give the same stream, and a start of
// the tool from a sanitizer program costs more than the packing.
std::vector<std::uint8_t> gzip_member(const std::string& name, const std::vector<std::uint8_t>& content,
                                      std::uint32_t stamp) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, std::uint32_t, std::vector<std::uint8_t>>, std::vector<std::uint8_t>>
        packed_before;
    // Held while gzip runs too: two threads asking for the same name and stamp would otherwise
    // write and remove the same files.
    const std::lock_guard lock(mutex);
    auto key = std::tuple(name, stamp, content);
    if (const auto found = packed_before.find(key); found != packed_before.end()) return found->second;
    const auto dir = gzip_dir() / std::to_string(stamp);
    std::filesystem::create_directories(dir);
    const auto file = dir / name;
    write_file(file.string(), content);
    const auto packed = dir / (name + ".gz");
    // The file's time is set here, not by a start of the touch tool: gzip -N stores it.
    const ::timespec times[2] = {{static_cast<::time_t>(stamp), 0}, {static_cast<::time_t>(stamp), 0}};
    // Has to follow write_file, since writing sets the modification time to now.
    const int touched = ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    const int zipped = run_command(fmt::format("exec gzip -N -c {} > {}", quoted_path(file), quoted_path(packed)));
    EXPECT_EQ(touched, 0);
    EXPECT_EQ(zipped, 0);
    auto stream = read_file(packed.string());
    std::filesystem::remove(file);
    std::filesystem::remove(packed);
    // A failed run is not cached, so the next call with the same arguments tries again.
    if (touched == 0 && zipped == 0) packed_before.emplace(std::move(key), stream);
    return stream;
}

std::vector<std::uint8_t> gzip_member_named(const std::string& name_bytes, const std::vector<std::uint8_t>& content,
                                            std::uint32_t stamp) {
    auto plain = gzip_member("plain.bin", content, stamp);
    // gzip -N wrote FNAME "plain.bin"; swap in the wanted name bytes.
    const std::size_t name_end = 10 + std::string("plain.bin").size();
    // Bytes 0 to 9 are the fixed header and 10 to 18 the old name, so copying resumes at 19, the
    // zero that ends it. A 100-byte stream given a 3-byte name becomes 100 - 19 + 10 + 3 = 94
    // bytes. The trailer still holds because its CRC and length cover only the content.
    std::vector<std::uint8_t> out(plain.size() - name_end + 10 + name_bytes.size());
    auto at = std::copy_n(plain.begin(), 10, out.begin());
    at = std::copy(name_bytes.begin(), name_bytes.end(), at);
    std::copy(plain.begin() + static_cast<std::ptrdiff_t>(name_end), plain.end(), at);
    return out;
}

namespace {

std::uint32_t crc32_of(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void push_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> stored_gzip_member(const std::string& name_bytes, const std::vector<std::uint8_t>& content,
                                             std::uint32_t stamp) {
    // Magic number, method 8 (deflate) and flag 8, which announces a zero-terminated name after
    // the ten fixed bytes.
    std::vector<std::uint8_t> out{0x1F, 0x8B, 0x08, 0x08};
    push_le32(out, stamp);
    out.push_back(0x00);
    out.push_back(0x03);
    out.insert(out.end(), name_bytes.begin(), name_bytes.end());
    out.push_back(0x00);
    std::size_t at = 0;
    // The body runs once even for empty content, because deflate data needs a final block: here 01
    // 00 00 FF FF.
    do {
        // A stored block's length has 16 bits. 70,000 bytes make blocks of 65,535 and 4,465;
        // exactly 65,535 make one, already marked last.
        const std::size_t n = std::min<std::size_t>(content.size() - at, 65535);
        const bool last = at + n == content.size();
        out.push_back(last ? 0x01 : 0x00);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        // The format repeats the length as its one's complement, low byte first like the length.
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
                   content.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < content.size());
    push_le32(out, crc32_of(content));
    push_le32(out, static_cast<std::uint32_t>(content.size()));
    return out;
}

// A length of 2,049 grows to 4,096; a multiple of 2,048, zero included, stays as it is.
std::vector<std::uint8_t> pad_to_sector(std::vector<std::uint8_t> stream, std::uint8_t fill) {
    while (stream.size() % 2048 != 0) stream.push_back(fill);
    return stream;
}

std::vector<std::uint8_t> sample_content(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t state = seed * 2654435761u + 1;
    static constexpr char WORDS[] = "model texture animation lathrim archive member ";
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The top four bits choose: 12 of their 16 values give text, about three bytes in four.
        // The letter depends on i alone, so the phrase resumes in step after a noise byte, and
        // `sizeof - 1` leaves out the terminating zero.
        out[i] = (state >> 28) < 12 ? static_cast<std::uint8_t>(WORDS[i % (sizeof(WORDS) - 1)])
                                    : static_cast<std::uint8_t>(state >> 16);
    }
    return out;
}

// Padding counts only this member's length, so the member starts on a 2,048-byte boundary only if
// the bytes before it, raw ones included, end on one.
ArchiveBuilder& ArchiveBuilder::add(const std::string& name, const std::vector<std::uint8_t>& content,
                                    std::uint32_t stamp, std::uint8_t fill) {
    return raw(pad_to_sector(gzip_member(name, content, stamp), fill));
}

ArchiveBuilder& ArchiveBuilder::raw(const std::vector<std::uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::string index_document(const std::string& sha256, std::uint64_t source_bytes,
                           const std::vector<IndexRecordText>& records) {
    std::string out = "{\r\n";
    out += "  \"version\": 1,\r\n";
    out += fmt::format("  \"source_sha256\": \"{}\",\r\n", sha256);
    out += fmt::format("  \"source_bytes\": {},\r\n", source_bytes);
    out += "  \"records\": [\r\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        std::string name;
        for (const char c : r.name) {
            // Quotes and backslashes alone are escaped; other bytes, control characters included,
            // pass through unchanged.
            if (c == '"' || c == '\\') name += '\\';
            name += c;
        }
        out += fmt::format(
            "    {{\"name\":\"{}\",\"stamp\":{},\"packed\":{},\"padded\":{},\"expanded\":{},\"checksum\":{}}}{}\r\n",
            name, r.stamp, r.packed, r.padded, r.expanded, r.checksum, i + 1 < records.size() ? "," : "");
    }
    out += "  ]\r\n}\r\n";
    return out;
}

std::string sha256sum_of(const std::filesystem::path& file) {
    const auto result = run_capture("sha256sum " + quoted_path(file));
    EXPECT_EQ(result.status, 0);
    return result.output.substr(0, 64);
}

}  // namespace ostwend::support
