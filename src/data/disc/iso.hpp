#pragma once

// The ISO 9660 volume of the user's disc image: strict validation, an index of every path, file reads.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {

class DiscSource;

/// One file or directory of the volume, keyed by its full primary path.
struct IndexedFile {
    std::string path;
    std::uint32_t first_sector = 0;
    std::uint32_t size = 0;
    bool is_directory = false;
    friend bool operator==(const IndexedFile&, const IndexedFile&) = default;
};

/// The record of an admitted image: the path as tried, its SHA-256 text and its open source.
struct AdmittedDisc {
    std::filesystem::path image_path;
    std::string digest;
    std::shared_ptr<DiscSource> source;
};

using DiscIndex = std::map<std::string, IndexedFile, std::less<>>;

struct IsoVolume {
    std::string label;
    DiscIndex index;
};

/// An opened, validated volume; read-only once built.
struct DiscImage {
    std::string label;
    std::optional<AdmittedDisc> admission;
    std::shared_ptr<DiscSource> source;
    std::uint64_t image_size = 0;
    DiscIndex index;
};

inline constexpr std::uint64_t DISC_SECTOR_BYTES = 2048;
inline constexpr std::uint64_t DISC_READ_BUDGET = 1ull << 30;
inline constexpr std::uint64_t DISC_DIRECTORY_BUDGET = 4ull << 20;
inline constexpr std::uint64_t DISC_RECORD_BUDGET = 100'000;
inline constexpr std::uint32_t DISC_DEPTH_BUDGET = 8;

/// Validates the whole volume under the source's lock and indexes it; "Lathrim disc: " Format errors.
std::expected<IsoVolume, AssetError> open_iso_volume(DiscSource& source, std::uint64_t image_size);
/// The volume of source with its admission record; the errors of `open_iso_volume`.
std::expected<DiscImage, AssetError> open_disc_image(std::shared_ptr<DiscSource> source,
                                                     std::optional<AdmittedDisc> admission);
/// Opens the file at path (an Io error when that fails) and its volume, without an admission.
std::expected<DiscImage, AssetError> open_disc_image_at(const std::filesystem::path& path);

/// The entry at a primary path (any case, ";1" optional); NotFound with the caller's text when absent.
std::expected<IndexedFile, AssetError> find_indexed_file(const DiscImage& image, std::string_view path);
/// Success when the source is unchanged and entry is a file of this image's index.
std::expected<void, AssetError> check_entry_unchanged(const DiscImage& image, const IndexedFile& entry);
/// Up to max_count bytes of entry from offset; refuses offsets past the end and reads above 1 GiB.
std::expected<std::vector<std::uint8_t>, AssetError> read_indexed_file(const DiscImage& image,
                                                                       const IndexedFile& entry,
                                                                       std::uint64_t offset,
                                                                       std::uint64_t max_count);
/// The whole file at path.
std::expected<std::vector<std::uint8_t>, AssetError> read_disc_file(const DiscImage& image, std::string_view path);
/// At most count bytes of the file at path from offset, fewer where the file ends (none at its end); a Format error
/// "<path>: offset <offset> is past the end" beyond it, lookup and read errors otherwise.
std::expected<std::vector<std::uint8_t>, AssetError> read_disc_file_range(const DiscImage& image, std::string_view path,
                                                                          std::uint64_t offset, std::uint64_t count);

}  // namespace ostwend::data
