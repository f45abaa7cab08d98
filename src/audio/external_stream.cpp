/*
 * Plays a voice clip held in memory as a sequence of samples. start_external_stream fills two play
 * blocks and their two staging blocks from the first window of the bytes. next_external_sample
 * then reads the play blocks in turn; whenever one is used up, it is refilled from its staging
 * block, and external_stage puts the next part of the clip there. Once the declared size or the
 * bytes run out, the stream counts down a few more block changes and finishes.
 */
#include "audio/external_stream.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ostwend::audio {

namespace {

constexpr std::int64_t EXTERNAL_SMALL_WINDOW = 16'384;
constexpr std::int64_t EXTERNAL_LARGE_WINDOW = 32'768;
constexpr std::uint8_t EXTERNAL_DRAIN_BLOCKS = 3;

void external_copy_block(ExternalStream& s, std::size_t block, std::size_t from) {
    std::memcpy(s.blocks.data() + block * EXTERNAL_BLOCK_BYTES, s.bytes.data() + from, EXTERNAL_BLOCK_BYTES);
}

// Stages the next part of the declared size into staging block `staging`, or starts the drain after the last.
void external_stage(ExternalStream& s, std::size_t staging) {
    // Rounds the last part up to whole 2,048-byte units: 5,000 bytes left give 6,144. A negative
    // rest, left when the declared size is below the window, counts as 0.
    const std::int64_t n = s.remaining > 8'192 ? 8'192 : s.remaining <= 0 ? 0 : (s.remaining + 2'047) / 2'048 * 2'048;
    // Cannot wrap, because the start refuses fewer bytes than the window and each stage advances
    // by at most what is left.
    const std::size_t left = s.bytes.size() - s.read_position;
    const std::size_t copied = std::min(static_cast<std::size_t>(n), left);
    std::uint8_t* block = s.blocks.data() + staging * EXTERNAL_BLOCK_BYTES;
    std::memcpy(block, s.bytes.data() + s.read_position, copied);
    s.read_position += copied;
    // A rest of exactly 8,192 bytes already counts as the last part.
    if (copied == static_cast<std::size_t>(n) && s.remaining > 8'192) {
        s.remaining -= static_cast<std::int64_t>(copied);
        return;
    }
    // The last part of the declared size, or the disc's bytes ran out before it: a file shorter than its
    // declared size would otherwise replay stale blocks for ever, so it drains like a complete one.
    std::memset(block + copied, 0, EXTERNAL_BLOCK_BYTES - copied);
    s.state = ExternalStreamState::Draining;
    s.drain_counter = EXTERNAL_DRAIN_BLOCKS;
}

}  // namespace

std::optional<ExternalStream> start_external_stream(std::vector<std::uint8_t> bytes, std::int64_t declared_size) {
    const std::int64_t window = declared_size <= EXTERNAL_LARGE_WINDOW ? EXTERNAL_SMALL_WINDOW : EXTERNAL_LARGE_WINDOW;
    // The fixed copies below read up to the end of the window unchecked, so this test must come
    // first.
    if (bytes.size() < static_cast<std::size_t>(window)) return std::nullopt;
    std::optional<ExternalStream> stream{std::in_place};
    ExternalStream& s = *stream;
    s.bytes = std::move(bytes);
    const auto w = static_cast<std::size_t>(window);
    external_copy_block(s, 0, 0);
    external_copy_block(s, 2, w - 16'384);
    external_copy_block(s, 1, 8'192);
    external_copy_block(s, 3, w - 8'192);
    s.read_position = w;
    s.remaining = declared_size - window;
    return stream;
}

std::optional<std::int16_t> next_external_sample(ExternalStream& s) {
    if (s.offset == EXTERNAL_BLOCK_BYTES && s.state != ExternalStreamState::Finished) {
        const std::size_t used = s.current_block;
        s.current_block = static_cast<std::uint8_t>(1 - used);
        s.offset = 0;
        // Must precede external_stage, which overwrites the same staging block.
        std::memcpy(s.blocks.data() + used * EXTERNAL_BLOCK_BYTES, s.blocks.data() + (used + 2) * EXTERNAL_BLOCK_BYTES,
                    EXTERNAL_BLOCK_BYTES);
        if (s.state == ExternalStreamState::Draining) {
            // From 3 the counter falls to 2 and 1, so the third block change after draining began
            // ends the stream.
            if (s.drain_counter == 1) {
                s.state = ExternalStreamState::Finished;
                return std::nullopt;
            }
            --s.drain_counter;
        } else {
            external_stage(s, used + 2);
        }
    }
    if (s.state == ExternalStreamState::Finished) return std::nullopt;
    const std::uint8_t* at = s.blocks.data() + s.current_block * EXTERNAL_BLOCK_BYTES + s.offset;
    s.offset += 2;
    // The low byte comes first: 0x34, 0x12 reads as 0x1234, and 0xFF, 0xFF as -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | at[1] << 8));
}

}  // namespace ostwend::audio
