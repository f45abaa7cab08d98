#pragma once

// A gzip-member archive of the disc image: its member table, the records its members are checked against,
// lookup by member key, and the decoded-member cache every reader goes through.

#include "data/archive/archive_cache.hpp"
#include "data/archive/archive_index.hpp"
#include "data/core/asset_error.hpp"
#include "data/disc/release_data.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostwend::data {

class DiscSource;
struct AdmittedDisc;
struct DiscImage;

/// One entry of the member table, in archive order.
struct ArchiveMember {
    std::string name;
    std::uint64_t ordinal = 0;  // position in the table and in the records
    std::uint64_t offset = 0;   // from the start of the archive region; a multiple of 2,048
    std::uint64_t padded = 0;
    std::uint32_t stamp = 0;
    friend bool operator==(const ArchiveMember&, const ArchiveMember&) = default;
};

struct MemberTable {
    std::vector<ArchiveMember> members;
    std::vector<Record> records;
    std::unordered_map<std::string, std::uint64_t> lookup;  // member key -> ordinal
};

/// Shared by reference counting; nothing but the cache changes after opening.
class Archive {
public:
    Archive(std::shared_ptr<DiscSource> source, std::uint64_t region_offset, std::uint64_t region_length,
            MemberTable table, ReleaseData release);

    const std::shared_ptr<DiscSource>& source() const { return source_; }
    std::uint64_t region_offset() const { return region_offset_; }
    std::uint64_t region_length() const { return region_length_; }
    std::span<const ArchiveMember> members() const { return table_.members; }
    std::span<const Record> records() const { return table_.records; }
    /// The ordinal of a member key, or none.
    std::optional<std::uint64_t> ordinal_of(std::string_view key) const;
    /// The release whose homebrew container this archive serves.
    const ReleaseData& release() const { return release_; }
    DecodedCache& cache() const { return cache_; }

private:
    std::shared_ptr<DiscSource> source_;
    std::uint64_t region_offset_;
    std::uint64_t region_length_;
    MemberTable table_;
    ReleaseData release_;
    mutable DecodedCache cache_;
};

/// The archive over its parts, with an empty cache of the 64 MiB resident budget.
std::shared_ptr<const Archive> assemble_archive(std::shared_ptr<DiscSource> source, std::uint64_t region_offset,
                                                std::uint64_t region_length, MemberTable table,
                                                ReleaseData release = embedded_release());

/// Reads up to into.size() bytes at an absolute offset of the image; fewer only where the image ends.
using ReadAt = std::function<std::expected<std::size_t, AssetError>(std::uint64_t offset, std::span<std::uint8_t> into)>;

/// The member table of a region found by reading and inflating every member; the archive's errors.
std::expected<MemberTable, AssetError> scan_member_table(const ReadAt& read, std::uint64_t region_offset,
                                                         std::uint64_t region_length);

/// Opens an archive without an index by scanning its region under one locked operation of the source.
std::expected<std::shared_ptr<const Archive>, AssetError> open_scanned_archive(std::shared_ptr<DiscSource> source,
                                                                               std::uint64_t region_offset,
                                                                               std::uint64_t region_length,
                                                                               const ReleaseData& release = embedded_release());

/// The member whose key equals the key of name, or none.
const ArchiveMember* find_archive_member(const Archive& archive, std::string_view name);

/// The member's decoded bytes, exactly `expanded` of them, checked against its record; read through the source.
std::expected<std::vector<std::uint8_t>, AssetError> load_archive_member(const Archive& archive,
                                                                         const ArchiveMember& member);

/// The decoded bytes of the member with the key of name, through the cache; `homebrew_cairnhold` is the
/// release's own container. NotFound with the name as given when no member has the key.
std::expected<DecodedBytes, AssetError> fetch_archive_member(const Archive& archive, std::string_view name);
/// The same for a member table entry; "Lathrim archive: member does not belong to this archive index".
std::expected<DecodedBytes, AssetError> fetch_member_cached(const Archive& archive, const ArchiveMember& member);
/// An owned copy of decoded bytes, counted as served by the archive's cache.
std::expected<std::vector<std::uint8_t>, AssetError> copy_decoded_member(const Archive& archive,
                                                                         const DecodedBytes& bytes);
/// The decoded homebrew container of the release ("homebrew_cairnhold.gz"); NotFound when it has none.
std::expected<std::vector<std::uint8_t>, AssetError> load_homebrew_member(const ReleaseData& release);

/// The figures of the start-up summary line.
std::uint64_t member_count(const Archive& archive);
std::uint64_t source_length(const Archive& archive);
std::uint64_t resident_source_bytes(const Archive& archive);

}  // namespace ostwend::data
