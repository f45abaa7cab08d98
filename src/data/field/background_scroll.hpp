#pragma once

// The scroll of a turning background's texture: a fraction of a turn in 4096ths, less the texture's base.

#include "data/native/native_float.hpp"

#include <cstdint>

namespace ostwend::data {

/// trunc(a x 4096) by the native conversion (saturating) minus base, wrapping in 32 bits.
std::int32_t background_scroll_value(NativeFloat a, std::int32_t base);

}  // namespace ostwend::data
