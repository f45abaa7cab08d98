#pragma once

// Frame renderers that stand in for the synthesizer in the output tests and benchmarks. Header-only.

#include "audio/audio_output.hpp"

#include <cstdint>

namespace ostwend::support {

/// Frame n of the ramp: left rises by 7 a frame, right falls by 5, both wrapping through the 16-bit range.
inline audio::RenderedFrame ramp_frame(std::uint64_t n) {
    return {static_cast<std::int16_t>(static_cast<std::uint16_t>(n * 7)),
            static_cast<std::int16_t>(static_cast<std::uint16_t>(~(n * 5)))};
}

/// Renders the ramp and counts the frames it rendered.
class RampRenderer final : public audio::FrameRenderer {
public:
    audio::RenderedFrame render_audio_frame() noexcept override { return ramp_frame(rendered_++); }
    std::uint64_t rendered() const { return rendered_; }

private:
    std::uint64_t rendered_ = 0;
};

}  // namespace ostwend::support
