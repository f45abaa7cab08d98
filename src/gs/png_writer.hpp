#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::gs {

/// The bytes of a PNG file (8-bit RGBA, filter None, level-1 zlib in IDAT chunks that follow the compressor's
/// 32 KiB buffer) of width x height tightly packed rows, top row first. Inconsistent sizes end the program
/// ("invalid PNG width", "invalid PNG height", "RGBA export exceeds 256 MiB", "incorrect RGBA buffer length").
std::vector<std::uint8_t> write_png_rgba(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgba);

}  // namespace ostwend::gs
