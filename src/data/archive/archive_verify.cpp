/*
 * Opens archives inside a disc image and makes sure that an indexed region is what its index
 * describes. A disc path is resolved to an entry, and the release either has an index for that
 * entry or the region is scanned. With an index, its limits and the region's bounds are checked
 * first, then the contents are proven by the disc's admission or by hashing, and the member table
 * is built last. The source is checked for change around the proof, so the order of these steps
 * matters.
 */
#include "data/archive/archive_verify.hpp"

#include "data/disc/disc_source.hpp"
#include "data/archive/gzip_member.hpp"
#include "data/disc/iso.hpp"
#include "data/archive/json_document.hpp"
#include "data/core/load_profile.hpp"
#include "data/core/sha256.hpp"

#include <algorithm>

namespace ostwend::data {

namespace {

// Stands in an unnamed namespace that is closed before json opens, because the JsonShape
// specialization must be declared outside it and needs the complete struct.
struct ArchiveReference {
    std::uint64_t size = 0;
    std::string sha256;
};

}  // namespace

namespace json {
template <>
struct JsonShape<ArchiveReference> {
    static constexpr std::string_view name = "ArchiveReference";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Reject;
    static constexpr auto fields = json_fields<ArchiveReference>(json_field<&ArchiveReference::size>("size"),
                                                                 json_field<&ArchiveReference::sha256>("sha256"));
};
}  // namespace json

namespace {

constexpr std::size_t ARCHIVE_HASH_PIECE_BYTES = 1u << 20;


// Name characters U+0001..U+00FF are the UTF-8 forms of single Latin-1 bytes; counts characters, or none.
std::optional<std::size_t> latin1_characters(std::string_view name) {
    // Counts characters, not bytes: "é" is C3 A9 in UTF-8 and adds one. A lead byte of C2 or C3
    // covers exactly U+0080 to U+00FF; a higher lead, a stray continuation byte or a cut-off pair
    // gives none.
    std::size_t count = 0;
    for (std::size_t i = 0; i < name.size(); ++count) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b == 0) return std::nullopt;
        if (b < 0x80) {
            ++i;
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < name.size() &&
                   (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return count;
}

// Tells whether the whole image is the reference disc. A missing or undecodable reference document
// answers false instead of failing, which only sends the caller to hashing the region. The length
// compared is that of the whole source, not of one archive.
bool admitted_as_reference(const AdmittedDisc& admitted, const DiscSource& source, const ReleaseData& release) {
    const auto text = release.text(ARCHIVE_REFERENCE_FILE);
    if (!text) return false;
    const auto reference = json::decode_document<ArchiveReference>(*text);
    // The length test keeps an empty or cut-short reference digest from ever counting as a match.
    return reference && reference->sha256.size() == 64 && admitted.digest == reference->sha256 &&
           source.length() == reference->size;
}

// Reads the region in pieces through one buffer, so memory use stays at 1 MiB whatever the length.
// A region of 2.5 MiB takes two full pieces and one of half a MiB. The seek and all reads run
// within one with_source call, since each read continues where the last one stopped.
std::expected<std::string, AssetError> hash_region(DiscSource& source, std::uint64_t offset, std::uint64_t length) {
    return source.with_source([&](DiscFile& file) -> std::expected<std::string, AssetError> {
        auto seeked = file.seek(offset);
        if (!seeked) return std::unexpected(std::move(seeked.error()));
        file.advise_sequential();
        std::vector<std::uint8_t> buffer(ARCHIVE_HASH_PIECE_BYTES);
        Sha256 sha;
        for (std::uint64_t done = 0; done < length;) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, ARCHIVE_HASH_PIECE_BYTES));
            auto read = file.read_exact(std::span(buffer).first(piece));
            if (!read) return std::unexpected(std::move(read.error()));
            sha.update(Bytes{buffer.data(), piece});
            done += piece;
        }
        return sha.hex_digest();
    });
}

}  // namespace

std::string archive_index_file(std::string_view disc_path) { return "archives/" + std::string(disc_path) + ".json"; }

// Records carry no offsets; each member starts where the padded lengths before it end. Padded
// lengths of 2,048 and 4,096 put the members at 0 and 2,048, and source_bytes must then be exactly
// 6,144. An empty list passes only with source_bytes of 0.
std::expected<MemberTable, AssetError> build_member_table(std::vector<Record> records, std::uint64_t source_bytes) {
    MemberTable table;
    table.members.reserve(records.size());
    std::uint64_t offset = 0;
    for (std::size_t ordinal = 0; ordinal < records.size(); ++ordinal) {
        const Record& r = records[ordinal];
        const auto characters = latin1_characters(r.name);
        // The packed length is held against the character count because the gzip header stores one
        // Latin-1 byte per character, while r.name may be longer as UTF-8.
        const bool valid = characters && *characters >= 1 && *characters <= MAX_MEMBER_NAME_BYTES &&
                           r.packed >= *characters + GZIP_FRAME_BYTES && r.packed <= MAX_PACKED_MEMBER_BYTES &&
                           r.padded == padded_member_length(r.packed) && r.expanded <= MAX_MEMBER_BYTES;
        // The emplace runs only for a valid record and fails on a stem already present, so "A.bin"
        // and "a.txt" cannot share an archive: both reduce to "a".
        if (!valid || !table.lookup.emplace(archive_member_stem(r.name), ordinal).second)
            return std::unexpected(archive_error("invalid or ambiguous indexed member"));
        table.members.push_back(ArchiveMember{r.name, ordinal, offset, r.padded, r.stamp});
        // Tested before the addition, as an unsigned sum would wrap to a small offset and slip
        // past the extent check below.
        if (r.padded > UINT64_MAX - offset) return std::unexpected(archive_error("index offset overflow"));
        offset += r.padded;
        if (offset > source_bytes) return std::unexpected(archive_error("index exceeds archive extent"));
    }
    if (offset != source_bytes) return std::unexpected(archive_error("index does not account for the complete archive"));
    table.records = std::move(records);
    return table;
}

std::expected<std::shared_ptr<const Archive>, AssetError> verify_archive_index(
    std::shared_ptr<DiscSource> source, std::uint64_t region_offset, std::uint64_t region_length,
    std::string_view path, const std::optional<AdmittedDisc>& admitted, const ReleaseData& release) {
    LoadProfile profile("archive-index", path);
    const auto text = release.text(archive_index_file(path));
    if (!text) return std::unexpected(archive_error("no authenticated Lathrim index for this archive"));
    auto index = decode_verified_index(*text);
    if (!index) return std::unexpected(archive_error("invalid bundled index"));
    if (index->source_bytes > MAX_ARCHIVE_BYTES || index->source_bytes % ARCHIVE_SECTOR_BYTES != 0)
        return std::unexpected(archive_error("source must fit the 1 GiB budget in complete sectors"));
    if (index->version != 1 || index->source_bytes != region_length)
        return std::unexpected(archive_error("index version or region length mismatch"));
    // The first test rules out a wrapped sum, so the second can add the two values.
    if (region_offset > UINT64_MAX - region_length || region_offset + region_length > source->length())
        return std::unexpected(archive_error("region extends past the source file"));
    bool proven = false;
    if (admitted) {
        // Compares identity, not content: an admission speaks only for the very source object it
        // was made for.
        if (admitted->source.get() != source.get())
            return std::unexpected(AssetError::format("disc proof belongs to another open source"));
        // The admission was made earlier, so the source must still be unchanged before its digest
        // can vouch for this region.
        auto unchanged = ensure_source_unchanged(*source);
        if (!unchanged) return std::unexpected(std::move(unchanged.error()));
        proven = admitted_as_reference(*admitted, *source, release);
    }
    // Without a matching admission the whole region is read and hashed, so this is the slow path.
    if (!proven) {
        auto digest = hash_region(*source, region_offset, region_length);
        if (!digest) return std::unexpected(std::move(digest.error()));
        if (*digest != index->source_sha256)
            return std::unexpected(archive_error("archive fingerprint does not match its verified index"));
    }
    // Repeated after the proof, so that a source altered while it was being hashed is not opened
    // on the strength of the old bytes.
    auto unchanged = ensure_source_unchanged(*source);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    auto table = build_member_table(std::move(index->records), index->source_bytes);
    if (!table) return std::unexpected(std::move(table.error()));
    return assemble_archive(std::move(source), region_offset, region_length, std::move(*table), release);
}

std::expected<std::shared_ptr<const Archive>, AssetError> open_disc_archive(const DiscImage& image,
                                                                            std::string_view path,
                                                                            const ReleaseData& release) {
    auto entry = find_indexed_file(image, path);
    if (!entry) return std::unexpected(std::move(entry.error()));
    auto unchanged = check_entry_unchanged(image, *entry);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    const std::uint64_t offset = std::uint64_t{entry->first_sector} * DISC_SECTOR_BYTES;
    // Looks up the index by the entry's own path, not by the caller's spelling. Once an index file
    // exists, a fault in it is returned as an error; there is no falling back to the scan.
    if (release.file(archive_index_file(entry->path)))
        return verify_archive_index(image.source, offset, entry->size, entry->path, image.admission, release);
    return open_scanned_archive(image.source, offset, entry->size, release);
}

std::expected<std::shared_ptr<const Archive>, AssetError> open_disc_archive(const DiscImage& image,
                                                                            std::string_view path) {
    return open_disc_archive(image, path, embedded_release());
}

}  // namespace ostwend::data
