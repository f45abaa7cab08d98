#pragma once

// A minimal PNG writer for tests: 8-bit RGBA, stored (uncompressed) deflate blocks.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ostwend::support {

/// The bytes of a PNG file holding width x height RGBA8 pixels, rows top to bottom.
std::vector<std::uint8_t> png_from_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

/// Writes bytes to a file; false when it cannot be written.
bool write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace ostwend::support
