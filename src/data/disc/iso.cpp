/*
 * Reads the ISO 9660 file system of a disc image into an index of paths and serves file reads from
 * it. Opening goes from the volume descriptors to the root directory record and then through the
 * directory tree, all inside one with_source operation, so the index comes from a file whose stamp
 * was the same before and after. Later lookups and reads check the stamp again, and a read also
 * compares the caller's entry with the index. Only a strict subset of the format is accepted: a
 * name or record outside it fails the whole open.
 */
#include "data/disc/iso.hpp"

#include "data/core/byte_read.hpp"
#include "data/disc/disc_source.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace ostwend::data {

namespace {

// ISO 9660 reserves sectors 0 to 15 as the system area, so descriptors start at 16.
constexpr std::uint64_t FIRST_DESCRIPTOR_SECTOR = 16;
constexpr std::uint64_t DESCRIPTOR_SECTOR_END = 80;  // the scan reads at most 64 descriptors
// The 16 reserved sectors plus a primary descriptor and a terminator, the least that read_volume
// could accept.
constexpr std::uint64_t MIN_IMAGE_BYTES = 18 * DISC_SECTOR_BYTES;

std::unexpected<AssetError> disc_error(std::string_view message) {
    return std::unexpected(AssetError::format("Lathrim disc: " + std::string(message)));
}

// Both-byte-order fields: the little-endian copy, then the same value big-endian. Callers have
// already checked that the field lies inside the bytes.
std::expected<std::uint16_t, AssetError> both_u16(Bytes b, std::size_t at) {
    // The field takes four bytes; the value 1 is stored as 01 00 00 01.
    const std::uint16_t le = load_le_u16(b, at);
    const auto be = static_cast<std::uint16_t>((b[at + 2] << 8) | b[at + 3]);
    if (le != be) return disc_error("16-bit byte-order copies disagree");
    return le;
}

// The field takes eight bytes; 2048 is stored as 00 08 00 00 00 00 08 00. A mismatch is an error,
// so neither copy is preferred.
std::expected<std::uint32_t, AssetError> both_u32(Bytes b, std::size_t at) {
    const std::uint32_t le = load_le_u32(b, at);
    const std::uint32_t be = (std::uint32_t{b[at + 4]} << 24) | (std::uint32_t{b[at + 5]} << 16) |
                             (std::uint32_t{b[at + 6]} << 8) | std::uint32_t{b[at + 7]};
    if (le != be) return disc_error("32-bit byte-order copies disagree");
    return le;
}

// length is the space the record takes in its directory, by which walk_tree steps forward; size is
// the byte length of the extent it points to. The identifier is kept raw, with its ";1" suffix or
// as the single byte 0 or 1 of the self and parent records.
struct DirRecord {
    std::uint32_t length = 0;
    std::string identifier;
    std::uint32_t first_sector = 0;
    std::uint32_t size = 0;
    bool is_directory = false;
};

// One directory record at byte p of a directory's data; bound is the declared volume's byte length.
std::expected<DirRecord, AssetError> parse_record(Bytes data, std::uint64_t p, std::uint64_t bound) {
    // The caller must ensure p < data.size().
    const std::uint64_t length = data[p];
    // A record must not cross a sector boundary: at p = 2000 a length of 48 ends exactly at 2048
    // and passes, while 50 is refused. The first test also keeps subspan in range.
    if (data.size() - p < length || length < 34 || length % 2 != 0 || length + p % DISC_SECTOR_BYTES > DISC_SECTOR_BYTES)
        return disc_error("invalid directory record extent");
    const Bytes r = data.subspan(p, length);
    const std::uint64_t n = r[32];
    // An even-length identifier is followed by one zero byte to keep the record even: 7 characters
    // need 40 bytes, 8 need 42. A longer record is accepted and its extra bytes are ignored.
    const std::uint64_t needed = 33 + n + (n % 2 == 0 ? 1 : 0);
    if (n == 0 || length < needed || (n % 2 == 0 && r[33 + n] != 0))
        return disc_error("invalid identifier length or padding");
    // Refuses extended attribute records, interleaved files and flags other than hidden (1) and
    // directory (2). Files split over several extents carry a higher flag and so fail here.
    if (r[1] != 0 || r[25] > 3 || r[26] != 0 || r[27] != 0) return disc_error("unsupported directory record layout");
    auto sequence = both_u16(r, 28);
    if (!sequence) return std::unexpected(std::move(sequence.error()));
    if (*sequence != 1) return disc_error("unsupported directory record layout");
    auto first_sector = both_u32(r, 2);
    if (!first_sector) return std::unexpected(std::move(first_sector.error()));
    auto size = both_u32(r, 10);
    if (!size) return std::unexpected(std::move(size.error()));
    const std::uint64_t start = std::uint64_t{*first_sector} * DISC_SECTOR_BYTES;
    // Comparing start first keeps bound - start from wrapping.
    if (bound < start || bound - start < *size) return disc_error("file extent exceeds the declared volume");
    return DirRecord{
        .length = static_cast<std::uint32_t>(length),
        .identifier = std::string(reinterpret_cast<const char*>(r.data() + 33), n),
        .first_sector = *first_sector,
        .size = *size,
        .is_directory = (r[25] & 2) != 0,
    };
}

bool is_name_char(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_'; }

// True for an empty string, so callers that need a character must test for that themselves.
bool all_name_chars(std::string_view s) { return std::all_of(s.begin(), s.end(), is_name_char); }

// The entry's name in the index, or nothing when the identifier is not a supported primary one.
std::optional<std::string> entry_name(const DirRecord& record) {
    const std::string_view id = record.identifier;
    if (record.is_directory) {
        if (id.empty() || !all_name_chars(id)) return std::nullopt;
        return std::string(id);
    }
    // Files must carry version 1, which is dropped: "DATA.BIN;1" is indexed as "DATA.BIN".
    if (id.size() <= 2 || !id.ends_with(";1")) return std::nullopt;
    const std::string_view name = id.substr(0, id.size() - 2);
    const auto dot = name.find('.');
    // Exactly one dot is required, with something before it: "DATA;1" and "A.B.C;1" are refused.
    // The part after the dot may be empty.
    if (dot == std::string_view::npos || dot == 0 || name.find('.', dot + 1) != std::string_view::npos)
        return std::nullopt;
    if (!all_name_chars(name.substr(0, dot)) || !all_name_chars(name.substr(dot + 1))) return std::nullopt;
    return std::string(name);
}

// A directory still to be read. self and parent are what its first two records must point to, held
// as copies because the records they came from are gone by the time it is popped.
struct PendingDir {
    DirRecord self;
    DirRecord parent;
    std::string path;
    std::uint32_t depth = 1;
};

// Identifiers are left out on purpose: a directory is listed by name in its parent but by the byte
// 0 in itself.
bool same_extent(const DirRecord& a, const DirRecord& b) {
    return a.first_sector == b.first_sector && a.size == b.size;
}

// Goes depth first with its own stack, so nesting on the disc doesn't use up the call stack. On an
// error the index may be partly filled; read_volume then discards it.
std::expected<void, AssetError> walk_tree(DiscFile& file, const DirRecord& root, std::uint64_t bound,
                                          DiscIndex& index) {
    // The root counts as its own parent, as ISO 9660 prescribes for its second record.
    std::vector<PendingDir> stack{{root, root, std::string{}, 1}};
    std::set<std::uint32_t> visited;
    // Counts over the whole tree, self and parent records included, not per directory.
    std::uint64_t records = 0;
    while (!stack.empty()) {
        PendingDir dir = std::move(stack.back());
        stack.pop_back();
        // A directory sector may be entered once only, which ends cycles and also refuses two
        // paths to the same directory.
        if (dir.depth > DISC_DEPTH_BUDGET || !visited.insert(dir.self.first_sector).second)
            return disc_error("directory cycle, alias or excessive depth");
        // Tested before the read, so that a size field can't cause a larger allocation.
        if (dir.self.size > DISC_DIRECTORY_BUDGET) return disc_error("directory exceeds 4 MiB budget");
        auto data = read_extent(file, std::uint64_t{dir.self.first_sector} * DISC_SECTOR_BYTES, dir.self.size, bound);
        if (!data) return std::unexpected(std::move(data.error()));
        const Bytes bytes{*data};
        std::uint64_t seen = 0;
        std::uint64_t p = 0;
        while (p < bytes.size()) {
            // A zero length byte means that no further record fits in this sector. At p = 1900 the
            // bytes up to 2048 must all be zero, and parsing resumes at 2048.
            if (bytes[p] == 0) {
                const std::uint64_t sector_end = std::min<std::uint64_t>((p / DISC_SECTOR_BYTES + 1) * DISC_SECTOR_BYTES, bytes.size());
                if (std::any_of(bytes.begin() + p, bytes.begin() + sector_end, [](std::uint8_t b) { return b != 0; }))
                    return disc_error("nonzero directory sector padding");
                p = sector_end;
                continue;
            }
            if (++records > DISC_RECORD_BUDGET) return disc_error("directory tree exceeds entry budget");
            auto record = parse_record(bytes, p, bound);
            if (!record) return std::unexpected(std::move(record.error()));
            ++seen;
            // The first two records must be the directory itself (identifier 0) and its parent
            // (identifier 1), with the extents already known from above; neither is indexed.
            if (seen <= 2) {
                const DirRecord& expected = seen == 1 ? dir.self : dir.parent;
                const char id = seen == 1 ? '\0' : '\1';
                if (record->identifier.size() != 1 || record->identifier[0] != id || !record->is_directory ||
                    !same_extent(*record, expected))
                    return disc_error("invalid self or parent directory record");
            } else {
                auto name = entry_name(*record);
                if (!name) return disc_error("unsupported primary file identifier");
                std::string path = dir.path.empty() ? *name : dir.path + "/" + *name;
                const IndexedFile entry{path, record->first_sector, record->size, record->is_directory};
                // Directories are indexed as well as files. path is copied here and moved only
                // afterwards, into the pending entry.
                if (!index.emplace(path, entry).second) return disc_error("duplicate primary path");
                if (record->is_directory) stack.push_back(PendingDir{*record, dir.self, std::move(path), dir.depth + 1});
            }
            // parse_record guarantees a length of at least 34, so the loop always advances.
            p += record->length;
        }
        // Also catches a directory of size 0, for which the loop never ran.
        if (seen < 2) return disc_error("directory lacks self and parent records");
    }
    return {};
}

// Each stage relies on the one before: the descriptors give the primary one, that gives the
// declared size, and the declared size bounds the root record and the tree walk.
std::expected<IsoVolume, AssetError> read_volume(DiscFile& file, std::uint64_t image_size) {
    if (image_size % DISC_SECTOR_BYTES != 0 || image_size < MIN_IMAGE_BYTES)
        return disc_error("expected a complete 2048-byte-sector image");

    std::optional<std::vector<std::uint8_t>> primary;
    std::uint64_t descriptors_end = 0;
    for (std::uint64_t sector = FIRST_DESCRIPTOR_SECTOR;; ++sector) {
        // Tested before the read, so sectors 16 to 79 are tried and 80 is not.
        if (sector == DESCRIPTOR_SECTOR_END) return disc_error("missing descriptor terminator within budget");
        auto data = read_extent(file, sector * DISC_SECTOR_BYTES, DISC_SECTOR_BYTES, image_size);
        if (!data) return std::unexpected(std::move(data.error()));
        const auto& d = *data;
        if (!std::equal(d.begin() + 1, d.begin() + 6, "CD001") || d[6] != 1)
            return disc_error("invalid volume descriptor signature or version");
        const std::uint8_t type = d[0];
        // Boot, supplementary and partition descriptors are passed over once their signature is
        // checked, so names come from the primary tree alone.
        if (type == 0 || type == 2 || type == 3) continue;
        if (type == 1 && !primary) {
            primary = std::move(*data);
            continue;
        }
        if (type == 255) {
            if (!primary) return disc_error("missing primary descriptor");
            descriptors_end = (sector + 1) * DISC_SECTOR_BYTES;
            break;
        }
        // A second primary descriptor ends up here too, since the branch above takes only the
        // first.
        return disc_error("duplicate primary or unsupported descriptor");
    }

    const Bytes pvd{*primary};
    std::uint16_t layout[3] = {};
    const std::size_t layout_at[3] = {120, 124, 128};
    for (int i = 0; i < 3; ++i) {
        auto v = both_u16(pvd, layout_at[i]);
        if (!v) return std::unexpected(std::move(v.error()));
        layout[i] = *v;
    }
    // Requires a set of one volume, this being volume 1, with logical blocks as large as sectors;
    // elsewhere block numbers are used directly as sector numbers.
    if (layout[0] != 1 || layout[1] != 1 || layout[2] != DISC_SECTOR_BYTES || pvd[881] != 1)
        return disc_error("unsupported volume layout or file structure version");

    auto blocks = both_u32(pvd, 80);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    const std::uint64_t declared = std::uint64_t{*blocks} * DISC_SECTOR_BYTES;
    // The image may be longer than the declared volume but not shorter, and the volume must reach
    // past the terminator. From here on, declared is the bound for extents.
    if (image_size < declared || declared < descriptors_end)
        return disc_error("declared volume does not contain its descriptors");

    auto root = parse_record(pvd, 156, declared);
    if (!root) return std::unexpected(std::move(root.error()));
    // The root record has a fixed 34 bytes: 33 of fields and the one-byte identifier 0.
    if (root->length != 34 || root->identifier != std::string(1, '\0') || !root->is_directory)
        return disc_error("invalid primary root directory");

    const Bytes id = pvd.subspan(40, 32);
    if (!std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return is_name_char(static_cast<char>(b)) || b == ' '; }))
        return disc_error("invalid primary volume label");
    std::string label(reinterpret_cast<const char*>(id.data()), id.size());
    // For a label of spaces only, the search returns npos, and npos + 1 wraps to 0, so the whole
    // text is erased and the label is empty.
    label.erase(label.find_last_not_of(' ') + 1);

    IsoVolume volume{std::move(label), {}};
    auto walked = walk_tree(file, *root, declared, volume.index);
    if (!walked) return std::unexpected(std::move(walked.error()));
    return volume;
}

}  // namespace

std::expected<IsoVolume, AssetError> open_iso_volume(DiscSource& source, std::uint64_t image_size) {
    return source.with_source([&](DiscFile& file) { return read_volume(file, image_size); });
}

std::expected<DiscImage, AssetError> open_disc_image(std::shared_ptr<DiscSource> source,
                                                     std::optional<AdmittedDisc> admission) {
    // source must not be null. The length is taken now because source is moved into the result
    // below.
    const std::uint64_t size = source->length();
    auto volume = open_iso_volume(*source, size);
    if (!volume) return std::unexpected(std::move(volume.error()));
    return DiscImage{
        .label = std::move(volume->label),
        .admission = std::move(admission),
        .source = std::move(source),
        .image_size = size,
        .index = std::move(volume->index),
    };
}

std::expected<DiscImage, AssetError> open_disc_image_at(const std::filesystem::path& path) {
    auto file = DiscFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    auto source = open_disc_source(std::move(*file));
    if (!source) return std::unexpected(std::move(source.error()));
    return open_disc_image(std::move(*source), std::nullopt);
}

// Brings the path into the form of the index keys: "data/main.bin;1" becomes "DATA/MAIN.BIN". A
// malformed path fails before the source is touched; a well-formed one that is absent gives a
// not-found error with the caller's spelling.
std::expected<IndexedFile, AssetError> find_indexed_file(const DiscImage& image, std::string_view path) {
    std::string key(path);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (key.size() > 1 && key.ends_with(";1")) key.resize(key.size() - 2);
    bool valid = !key.empty();
    for (const char c : key)
        if (!(is_name_char(c) || c == '.' || c == '/')) valid = false;
    // Running while start <= size makes a trailing slash produce an empty last component, so
    // "DATA/" is refused, as are "/DATA" and "A//B".
    for (std::size_t start = 0; valid && start <= key.size();) {
        const auto slash = std::min(key.find('/', start), key.size());
        const std::string_view component = std::string_view(key).substr(start, slash - start);
        if (component.empty() || component == "." || component == "..") valid = false;
        start = slash + 1;
    }
    if (!valid) return disc_error("use a relative slash-separated primary path");
    auto unchanged = ensure_source_unchanged(*image.source);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    const auto it = image.index.find(key);
    if (it == image.index.end()) return std::unexpected(AssetError::not_found(std::string(path)));
    return it->second;
}

// The whole entry is compared, so one that was altered, or taken from an image with different
// contents, is refused before its sector numbers are used.
std::expected<void, AssetError> check_entry_unchanged(const DiscImage& image, const IndexedFile& entry) {
    auto unchanged = ensure_source_unchanged(*image.source);
    if (!unchanged) return unchanged;
    const auto it = image.index.find(entry.path);
    if (entry.is_directory || it == image.index.end() || it->second != entry)
        return disc_error("read requires an unchanged indexed file entry");
    return {};
}

std::expected<std::vector<std::uint8_t>, AssetError> read_indexed_file(const DiscImage& image,
                                                                       const IndexedFile& entry,
                                                                       std::uint64_t offset,
                                                                       std::uint64_t max_count) {
    auto unchanged = check_entry_unchanged(image, entry);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    // Must precede the subtraction below, which would otherwise wrap.
    if (offset > entry.size) return disc_error("read offset lies outside the indexed file");
    // A read past the end is shortened, not refused: size 100, offset 90 and max_count 50 give 10
    // bytes.
    const std::uint64_t count = std::min<std::uint64_t>(entry.size - offset, max_count);
    // The budget applies to the shortened count, so a huge max_count is fine for a small file.
    if (count > DISC_READ_BUDGET) return disc_error("read exceeds the 1 GiB allocation budget");
    // Sector 300 with offset 10 gives 300 * 2048 + 10 = 614,410, computed in 64 bits.
    const std::uint64_t at = std::uint64_t{entry.first_sector} * DISC_SECTOR_BYTES + offset;
    return image.source->with_source([&](DiscFile& file) { return read_extent(file, at, count, image.image_size); });
}

// A directory path is found by the lookup but then refused by check_entry_unchanged.
std::expected<std::vector<std::uint8_t>, AssetError> read_disc_file(const DiscImage& image, std::string_view path) {
    auto entry = find_indexed_file(image, path);
    if (!entry) return std::unexpected(std::move(entry.error()));
    return read_indexed_file(image, *entry, 0, entry->size);
}

std::expected<std::vector<std::uint8_t>, AssetError> read_disc_file_range(const DiscImage& image, std::string_view path,
                                                                          std::uint64_t offset, std::uint64_t count) {
    auto entry = find_indexed_file(image, path);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // read_indexed_file makes the same test; doing it here puts the path and offset in the
    // message. An offset equal to the size passes and yields no bytes.
    if (offset > entry->size)
        return std::unexpected(AssetError::format(std::string(path) + ": offset " + std::to_string(offset) + " is past the end"));
    return read_indexed_file(image, *entry, offset, count);
}

}  // namespace ostwend::data
