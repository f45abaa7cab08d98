#pragma once

// The external-input voice stream: raw 16-bit mono samples from the disc (voice clips), staged through four
// 8,192-byte blocks the way the game's streaming module double-buffers them, one sample per 48 kHz frame.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::audio {

inline constexpr std::size_t EXTERNAL_BLOCK_BYTES = 8'192;

enum class ExternalStreamState : std::uint8_t { Streaming = 0, Draining = 1, Finished = 2 };

struct ExternalStream {
    std::vector<std::uint8_t> bytes;   // as read from the disc
    std::int64_t remaining = 0;        // declared bytes not yet staged
    std::size_t read_position = 0;     // next unstaged byte
    std::array<std::uint8_t, 4 * EXTERNAL_BLOCK_BYTES> blocks{};  // play blocks 0, 1; their staging blocks 2, 3
    std::uint8_t current_block = 0;
    std::uint32_t offset = 0;          // byte offset in the current block
    ExternalStreamState state = ExternalStreamState::Streaming;
    std::uint8_t drain_counter = 0;
};

/// The stream over the bytes, or nothing when they are fewer than the first window (16,384 bytes for a declared
/// size up to 32,768, else 32,768).
std::optional<ExternalStream> start_external_stream(std::vector<std::uint8_t> bytes, std::int64_t declared_size);

/// The next sample, or nothing once the stream has ended.
std::optional<std::int16_t> next_external_sample(ExternalStream& stream);

}  // namespace ostwend::audio
