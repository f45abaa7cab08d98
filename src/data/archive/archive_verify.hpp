#pragma once

// Opening the archives the release knows: each region proven to be the file its index document describes
// (by hashing it, or by the admission of the whole image), then its member table built from the index.

#include "data/archive/archive.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::data {

/// The release file holding the index document of an archive: "archives/" + its disc path + ".json".
std::string archive_index_file(std::string_view disc_path);
/// The release file naming the disc image whose fingerprint covers every indexed archive.
inline constexpr std::string_view ARCHIVE_REFERENCE_FILE = "archive_reference.json";

/// The member table of index records, back to back from offset 0; "Lathrim archive: " Format errors.
std::expected<MemberTable, AssetError> build_member_table(std::vector<Record> records, std::uint64_t source_bytes);

/// Opens an indexed archive region of source; every "Lathrim archive: " error of the index checks, the
/// source's errors, and "disc proof belongs to another open source" for an admission of another source.
std::expected<std::shared_ptr<const Archive>, AssetError> verify_archive_index(
    std::shared_ptr<DiscSource> source, std::uint64_t region_offset, std::uint64_t region_length,
    std::string_view path, const std::optional<AdmittedDisc>& admitted, const ReleaseData& release);

/// Opens the archive file at path: by its index when the release has one for the entry's path, else by a scan.
std::expected<std::shared_ptr<const Archive>, AssetError> open_disc_archive(const DiscImage& image,
                                                                            std::string_view path,
                                                                            const ReleaseData& release);
/// The same against this build's embedded release.
std::expected<std::shared_ptr<const Archive>, AssetError> open_disc_archive(const DiscImage& image,
                                                                            std::string_view path);

}  // namespace ostwend::data
