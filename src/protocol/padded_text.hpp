#pragma once

// The rule shared by the fixed-size wire texts: printable ASCII up to the first NUL, NUL after it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostwend::protocol {

/// The index of the first NUL, or the size.
std::size_t padded_text_length(std::span<const std::uint8_t> bytes);
bool padded_text_valid(std::span<const std::uint8_t> bytes);

}  // namespace ostwend::protocol
