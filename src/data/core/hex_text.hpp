#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ostwend::data {

/// Two lower-case hexadecimal digits per byte, high nibble first, no separators ("00abff").
std::string to_hex_string(std::span<const std::uint8_t> bytes);

}  // namespace ostwend::data
