/*
 * Collects directories, file contents and options, and lays them out as an ISO 9660 image when
 * build() is called. Directories live in a map keyed by path, and their file entries are indexes
 * into one list of contents. build() first sizes the directories and assigns sectors to
 * everything, then writes records, contents and volume descriptors into a zeroed buffer, noting
 * the places in the layout it returns. It is const and leaves the builder unchanged, so more can
 * be added and built again. The free functions at the end patch bytes, move them to and from disk
 * and generate contents.
 */
#include "support/iso_builder.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ostwend::support {

namespace {

// "DATA/NOTE.TXT" gives "DATA"; a path without a slash gives the empty string, which is the root's
// key.
std::string parent_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

// Layout paths carry no version: the identifier "NOTE.TXT;1" is looked up as "NOTE.TXT".
std::string strip_version(const std::string& identifier) {
    const auto semi = identifier.find(';');
    return semi == std::string::npos ? identifier : identifier.substr(0, semi);
}

// A record has 33 fixed bytes and the identifier, padded to an even length. The 10 characters of
// "NOTE.TXT;1" make 43, so the record takes 44; a one-byte identifier takes 34 with no padding.
std::size_t record_length(std::size_t id_len) { return 33 + id_len + (id_len % 2 == 0 ? 1 : 0); }

struct Record {
    std::string identifier;  // raw bytes; "\0" self, "\1" parent
    std::uint32_t sector = 0;
    std::uint32_t size = 0;
    bool directory = false;
    std::string path;  // the entry's path, empty for self and parent
};

// Writes into a buffer that must already be large enough and zeroed: the padding byte and the
// fields not set here rely on those zeros.
void put_record(std::vector<std::uint8_t>& out, std::uint64_t at, const Record& r) {
    const std::size_t len = record_length(r.identifier.size());
    out[at] = static_cast<std::uint8_t>(len);
    put_both_u32(out, at + 2, r.sector);
    put_both_u32(out, at + 10, r.size);
    out[at + 18] = 126;  // recording date: 2026-01-01 00:00:00, fixed for determinism
    out[at + 19] = 1;
    out[at + 20] = 1;
    out[at + 25] = r.directory ? 2 : 0;
    put_both_u16(out, at + 28, 1);
    out[at + 32] = static_cast<std::uint8_t>(r.identifier.size());
    std::copy(r.identifier.begin(), r.identifier.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 33));
}

// Bytes of a directory's records packed into sectors; records never cross a sector boundary.
std::uint32_t directory_bytes(const std::vector<Record>& records) {
    std::uint64_t p = 0;
    for (const Record& r : records) {
        const std::size_t len = record_length(r.identifier.size());
        // With 2040 bytes used, a 44-byte record would end at 2084, so it moves to 2048. build()
        // places records by the same rule, and the two must stay in step or records would spill
        // into the next directory's sectors.
        if (p % ISO_SECTOR + len > ISO_SECTOR) p = (p / ISO_SECTOR + 1) * ISO_SECTOR;
        p += len;
    }
    // Rounded up to whole sectors, so a directory holding just its self and parent records, 68
    // bytes, still takes 2048.
    return static_cast<std::uint32_t>((p + ISO_SECTOR - 1) / ISO_SECTOR * ISO_SECTOR);
}

}  // namespace

void put_le_u32(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Fills eight bytes that must already exist: 0x800 becomes 00 08 00 00, then 00 00 08 00.
void put_both_u32(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        bytes[at + 7 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void put_both_u16(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

IsoBuilder& IsoBuilder::label(std::string text) {
    label_ = std::move(text);
    return *this;
}

// The recursion ends at the root, which `dirs_` holds from the start. A known path returns before
// the parent is touched, so a child is listed once however often it is asked for. The reference
// stays valid through later insertions, because map nodes do not move.
IsoBuilder::Dir& IsoBuilder::make_dir(const std::string& path) {
    if (auto it = dirs_.find(path); it != dirs_.end()) return it->second;
    Dir& parent = make_dir(parent_of(path));
    parent.dirs.push_back(leaf_of(path));
    return dirs_[path];
}

IsoBuilder& IsoBuilder::dir(std::string path) {
    make_dir(path);
    return *this;
}

IsoBuilder& IsoBuilder::file(std::string path, std::vector<std::uint8_t> data) {
    std::string identifier = leaf_of(path);
    if (identifier.find(';') == std::string::npos) identifier += ";1";
    Dir& d = make_dir(parent_of(path));
    // The index is taken before the content is appended. Adding the same path again points the
    // entry at the new content, while the earlier bytes stay in `files_` and still get sectors.
    d.files[identifier] = files_.size();
    files_.push_back(std::move(data));
    return *this;
}

IsoBuilder& IsoBuilder::empty_file(std::string path) { return file(std::move(path), {}); }

IsoBuilder& IsoBuilder::extra_descriptor(std::uint8_t type) {
    extra_.push_back(type);
    return *this;
}

IsoBuilder& IsoBuilder::pad_sectors(std::uint32_t count) {
    // A second call replaces the count, whereas extra descriptors add up.
    pad_ = count;
    return *this;
}

BuiltIso IsoBuilder::build() const {
    BuiltIso built;
    IsoLayout& layout = built.layout;
    // Sector 16 holds the primary descriptor, the extra ones start at 17, then come the terminator
    // and the directories. With two extras the terminator is at 19 and the root at 20.
    const std::uint32_t first_dir_sector = 17 + static_cast<std::uint32_t>(extra_.size()) + 1;
    layout.terminator_sector = first_dir_sector - 1;

    // Directories in sorted path order, each child's records sorted by identifier.
    std::map<std::string, std::vector<Record>> records;
    std::vector<std::string> order;
    for (const auto& [path, d] : dirs_) order.push_back(path);

    // First pass: sizes and sectors of directories.
    std::uint32_t next = first_dir_sector;
    for (const std::string& path : order) {
        const Dir& d = dirs_.at(path);
        // The self and parent records must be entries 0 and 1; the second pass fills them by index
        // and starts the children at 2.
        std::vector<Record> rs{{std::string(1, '\0')}, {std::string(1, '\1')}};
        std::vector<std::string> names;
        for (const auto& name : d.dirs) names.push_back(name);
        for (const auto& [id, index] : d.files) names.push_back(id);
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            // File identifiers always contain ";", so a directory named without one cannot be
            // confused with a file.
            const bool is_dir = std::find(d.dirs.begin(), d.dirs.end(), name) != d.dirs.end();
            rs.push_back(Record{name, 0, 0, is_dir, join(path, is_dir ? name : strip_version(name))});
        }
        layout.dir_size[path] = directory_bytes(rs);
        layout.dir_sector[path] = next;
        next += layout.dir_size[path] / ISO_SECTOR;
        records[path] = std::move(rs);
    }
    // Files follow the directories, each starting on a sector of its own.
    std::vector<std::uint32_t> file_sector(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        file_sector[i] = next;
        // Rounds up: 3000 bytes take two sectors, an empty file none.
        next += static_cast<std::uint32_t>((files_[i].size() + ISO_SECTOR - 1) / ISO_SECTOR);
    }
    const std::uint32_t total = next + pad_;
    auto& out = built.bytes;
    out.assign(std::uint64_t{total} * ISO_SECTOR, 0);

    // Fill in sectors and sizes now that every place is known.
    for (auto& [path, rs] : records) {
        // The root is its own parent.
        const std::string parent = path.empty() ? path : parent_of(path);
        rs[0].sector = layout.dir_sector[path];
        rs[0].size = layout.dir_size[path];
        rs[0].directory = true;
        rs[1].sector = layout.dir_sector[parent];
        rs[1].size = layout.dir_size[parent];
        rs[1].directory = true;
        const Dir& d = dirs_.at(path);
        for (std::size_t i = 2; i < rs.size(); ++i) {
            if (rs[i].directory) {
                rs[i].sector = layout.dir_sector[rs[i].path];
                rs[i].size = layout.dir_size[rs[i].path];
            } else {
                const std::size_t index = d.files.at(rs[i].identifier);
                // An empty file owns no sector; its computed one would be the start of whatever
                // comes next.
                rs[i].sector = files_[index].empty() ? 0 : file_sector[index];
                rs[i].size = static_cast<std::uint32_t>(files_[index].size());
            }
        }
        std::uint64_t p = std::uint64_t{layout.dir_sector[path]} * ISO_SECTOR;
        const std::uint64_t start = p;
        for (const Record& r : rs) {
            const std::size_t len = record_length(r.identifier.size());
            if ((p - start) % ISO_SECTOR + len > ISO_SECTOR) p = ((p - start) / ISO_SECTOR + 1) * ISO_SECTOR + start;
            put_record(out, p, r);
            // Self and parent records have no path and are left out of the layout.
            if (!r.path.empty()) layout.record_at[r.path] = p;
            p += len;
        }
    }
    for (std::size_t i = 0; i < files_.size(); ++i)
        std::copy(files_[i].begin(), files_[i].end(),
                  out.begin() + static_cast<std::ptrdiff_t>(std::uint64_t{file_sector[i]} * ISO_SECTOR));

    // Primary volume descriptor.
    const std::uint64_t pvd = 16 * ISO_SECTOR;
    out[pvd] = 1;
    std::copy_n("CD001", 5, out.begin() + pvd + 1);
    out[pvd + 6] = 1;
    // Identifier fields are padded with spaces, not zeros, and a label longer than 32 characters
    // is cut.
    std::fill_n(out.begin() + pvd + 8, 32, ' ');
    std::fill_n(out.begin() + pvd + 40, 32, ' ');
    std::copy_n(label_.begin(), std::min<std::size_t>(label_.size(), 32), out.begin() + pvd + 40);
    put_both_u32(out, pvd + 80, total);
    put_both_u16(out, pvd + 120, 1);
    put_both_u16(out, pvd + 124, 1);
    put_both_u16(out, pvd + 128, static_cast<std::uint16_t>(ISO_SECTOR));
    // The descriptor embeds a copy of the root's record, so its sector and size must match the
    // root's self record.
    put_record(out, pvd + 156, Record{std::string(1, '\0'), layout.dir_sector[""], layout.dir_size[""], true});
    out[pvd + 881] = 1;
    for (std::size_t i = 0; i < extra_.size(); ++i) {
        const std::uint64_t at = (17 + i) * ISO_SECTOR;
        out[at] = extra_[i];
        std::copy_n("CD001", 5, out.begin() + at + 1);
        out[at + 6] = 1;
    }
    const std::uint64_t term = std::uint64_t{layout.terminator_sector} * ISO_SECTOR;
    // Type 255 ends the descriptor set, so it has to come after the extra ones.
    out[term] = 255;
    std::copy_n("CD001", 5, out.begin() + term + 1);
    out[term + 6] = 1;
    return built;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open ends here too, since the stream keeps its error state through the write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A mebibyte a read: a copy a byte at a time through the stream's iterators took seconds for a sound stream
    // in the sanitizer build.
    constexpr std::size_t block = std::size_t{1} << 20;
    std::vector<std::uint8_t> bytes;
    std::size_t got = 0;
    // The last, short read sets the end-of-file state but still reports its count, and the final
    // resize trims the unused part of the block. A file that cannot be opened skips the loop and
    // gives an empty result.
    while (in) {
        bytes.resize(got + block);
        in.read(reinterpret_cast<char*>(bytes.data() + got), static_cast<std::streamsize>(block));
        got += static_cast<std::size_t>(in.gcount());
    }
    bytes.resize(got);
    return bytes;
}

// A linear congruential generator that wraps at 32 bits. It takes bits 16 to 23, because the
// lowest bits of such a generator repeat after short periods. For one seed, a shorter result is a
// prefix of a longer one.
std::vector<std::uint8_t> pattern_bytes(std::size_t count, std::uint32_t seed) {
    std::vector<std::uint8_t> out(count);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

}  // namespace ostwend::support
