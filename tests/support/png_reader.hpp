#pragma once

// The pixels of the client's own PNG captures (8-bit RGBA, not interlaced), for tests that look at a picture.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace ostwend::support {

struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom
};

/// The picture in the file, or what stopped its reading.
std::expected<PngPicture, std::string> read_png_rgba(const std::filesystem::path& file);

/// The number of different pixel values (1 for a cleared frame).
std::size_t distinct_pixels(const PngPicture& picture);

/// The number of pixels, of those whose bytes lie in [first_byte, end_byte) of both pictures' rows, that differ
/// between two pictures of one size.
std::size_t changed_pixels(const PngPicture& a, const PngPicture& b, std::size_t first_byte, std::size_t end_byte);

}  // namespace ostwend::support
