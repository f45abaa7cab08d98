#pragma once

// Saturation to the sound processor's sample and volume widths.

#include <algorithm>
#include <cstdint>

namespace ostwend::audio {

inline std::int32_t clamp16(std::int32_t v) { return std::clamp(v, -32768, 32767); }
inline std::int16_t saturate16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}
inline std::int16_t saturate8(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -128, 127)); }

}  // namespace ostwend::audio
