#pragma once

// The one reader of the small files the player names or keeps (certificates, settings, logs to replay).

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ostwend::data {

/// The whole content of the regular file at path, at most max_bytes long, or an I/O error (`AssetError::io`)
/// with the system's text, "Is a directory", "not a regular file" or "larger than {max_bytes} bytes".
/// The file is opened without blocking, so a FIFO or a device never stalls the caller.
std::expected<std::string, AssetError> read_small_file(const std::filesystem::path& path, std::uint64_t max_bytes);

/// The first max_bytes bytes of the regular file at path (all of a shorter one), so that a caller can tell a
/// file over its cap from one at it. A missing file gives `AssetError::not_found` with the path; other
/// failures the I/O errors of `read_small_file`.
std::expected<std::string, AssetError> read_small_file_head(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes);

/// Hands the content of the regular file at path to sink in pieces, in order, without holding it whole; the
/// file is opened as by `read_small_file` and fails with its errors, the cap counted on the bytes read. A sink
/// that returns false ends the read early, with success.
std::expected<void, AssetError> stream_small_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                  const std::function<bool(std::string_view)>& sink);

}  // namespace ostwend::data
