#pragma once

// The blend of a faded character or enemy: an alpha byte from a fade percentage, above a colour byte.

#include "data/native/native_float.hpp"

#include <cstdint>
#include <optional>

namespace ostwend::client {

struct FadeAlpha {
    std::uint8_t alpha = 0;
    std::uint8_t second = 0;
    friend bool operator==(const FadeAlpha&, const FadeAlpha&) = default;
};

/// The alpha of a fade of p percent, (100 - p) x 1.275 in native arithmetic held to 0..255, with the second
/// byte; none for a zero percentage.
std::optional<FadeAlpha> fade_alpha_from_percent(data::NativeFloat p, std::uint8_t second);

/// trunc((100 - percent) x 1.275) in native arithmetic, held to 0..255.
std::uint8_t fade_percent_alpha(data::NativeFloat percent);

}  // namespace ostwend::client
