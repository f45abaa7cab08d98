#include "support/archive_builder.hpp"
#include "support/disc_room_set.hpp"
#include "support/frontend_disc.hpp"
#include "support/root_town_members.hpp"

#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/tables/dungeon_styles.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"
#include "support/field_scene.hpp"
#include "support/magic_circle_scene.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"
#include "support/wbx_builder.hpp"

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

std::string quoted_path(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

// The tool packs each name, content and time once a process: the same three give the same stream, and a start of
// the tool from a sanitizer program costs more than the packing.
std::vector<std::uint8_t> gzip_member(const std::string& name, const std::vector<std::uint8_t>& content,
                                      std::uint32_t stamp) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, std::uint32_t, std::vector<std::uint8_t>>, std::vector<std::uint8_t>>
        packed_before;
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
    const int touched = ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    const int zipped = run_command(fmt::format("exec gzip -N -c {} > {}", quoted_path(file), quoted_path(packed)));
    EXPECT_EQ(touched, 0);
    EXPECT_EQ(zipped, 0);
    auto stream = read_file(packed.string());
    std::filesystem::remove(file);
    std::filesystem::remove(packed);
    if (touched == 0 && zipped == 0) packed_before.emplace(std::move(key), stream);
    return stream;
}

std::vector<std::uint8_t> gzip_member_named(const std::string& name_bytes, const std::vector<std::uint8_t>& content,
                                            std::uint32_t stamp) {
    auto plain = gzip_member("plain.bin", content, stamp);
    // gzip -N wrote FNAME "plain.bin"; swap in the wanted name bytes.
    const std::size_t name_end = 10 + std::string("plain.bin").size();
    std::vector<std::uint8_t> out(plain.begin(), plain.begin() + 10);
    out.insert(out.end(), name_bytes.begin(), name_bytes.end());
    out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(name_end), plain.end());
    return out;
}

namespace {

std::uint32_t crc32_of(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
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
    std::vector<std::uint8_t> out{0x1F, 0x8B, 0x08, 0x08};
    push_le32(out, stamp);
    out.push_back(0x00);
    out.push_back(0x03);
    out.insert(out.end(), name_bytes.begin(), name_bytes.end());
    out.push_back(0x00);
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(content.size() - at, 65535);
        const bool last = at + n == content.size();
        out.push_back(last ? 0x01 : 0x00);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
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

/// The synthetic "xasc00": a scene member whose object "CLT_xasc00" has a 16-colour palette (entry n is grey
/// 16 n, opaque on the 128 scale), the palette the console's font is drawn with.
std::vector<std::uint8_t> synthetic_selector_member() {
    constexpr std::uint32_t version = 0x100;
    std::vector<std::uint32_t> colours(16);
    for (std::uint32_t n = 0; n < 16; ++n) colours[n] = 0x80000000u | (0x10101u * (n * 8));
    WbxBuilder b;
    b.version(version).name("xasc00").object("MDL_xasc00").object("CLT_xasc00");
    b.record(data::WBX_KIND_PALETTE, palette_payload(version, 1, colours));
    return b.build();
}

namespace {

std::vector<std::uint8_t> build_synthetic_archive(const std::string& disc_path) {
    ArchiveBuilder archive;
    if (disc_path == "DATA/DATA.BIN") {
        archive.raw(pad_to_sector(stored_gzip_member("framebuf.cmp", sample_content(380, 1), 973651006), 0x00));
        // What the front end loads when it is built, packed by the gzip tool.
        std::uint32_t stamp = 1019549982;
        for (const auto& [name, content] : frontend_archive_members()) archive.add(name + ".cmp", content, stamp++);
        // What the town launch mode loads for the first town.
        for (const auto& [name, content] : root_town_members()) archive.add(name + ".cmp", content, stamp++);
        // What a field load reads for the surface field of the synthetic tables, and the magic circles.
        for (const auto& [file, content] : field_scene_members(true))
            archive.add(file.substr(0, file.find('.')) + ".cmp", content, stamp++);
        archive.add("xmagcir.cmp", magic_circle_scene({.closed_clip = true, .open_clip = true}), stamp++);
        // The field's treasure chest.
        archive.add("xgbbox0.cmp", field_chest_member(), stamp++);
        // The field's enemy.
        archive.add("xeroad.cmp", field_enemy_member(), stamp++);
        // The room set of the surface field's first dungeon, with a room for every name the tables' catalogue gives.
        const std::uint8_t style = data::dungeon_styles_for_field_type(SURFACE_FIELD_TYPE).value().front();
        archive.add(std::string(data::dungeon_style_name(style, false)) + ".cmp",
                    disc_room_set_member(default_sound_disc_files().offline_tables.room_catalog, style), stamp++);
    } else if (disc_path == "STREAM/STRCMN.BIN") {
        archive.raw(pad_to_sector(stored_gzip_member("strcmn00.tmp", sample_content(5000, 3), 990000000), 0x00));
    } else if (disc_path == "DATA/VORN.BIN") {
        archive.raw(pad_to_sector(stored_gzip_member("titleo_st1.tmp", sample_content(2100, 4), 1000000000), 0xFF));
    }
    return archive.bytes();
}

}  // namespace

const std::vector<std::uint8_t>& synthetic_archive(const std::string& disc_path) {
    // A builder may ask for another of them.
    static std::recursive_mutex mutex;
    static std::map<std::string, std::vector<std::uint8_t>> built;
    const std::lock_guard lock(mutex);
    auto found = built.find(disc_path);
    if (found == built.end()) found = built.emplace(disc_path, build_synthetic_archive(disc_path)).first;
    return found->second;
}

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
        out[i] = (state >> 28) < 12 ? static_cast<std::uint8_t>(WORDS[i % (sizeof(WORDS) - 1)])
                                    : static_cast<std::uint8_t>(state >> 16);
    }
    return out;
}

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
