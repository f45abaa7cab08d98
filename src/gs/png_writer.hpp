#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::gs {

/// The bytes of a PNG file (8-bit RGBA) of width x height tightly packed rows, top row first.
std::vector<std::uint8_t> write_png_rgba(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rows);

}  // namespace ostwend::gs
