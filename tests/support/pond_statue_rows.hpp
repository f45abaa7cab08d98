#pragma once

// The server's records of a field's water figure and statues as bytes: a 272-byte pond snapshot and a 64-byte
// statue placement row.

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::support {

/// One event of a snapshot in server form: two words, or a position over bytes 4..19 when given.
struct PondEventSpec {
    std::uint8_t kind = 255;
    std::uint8_t code = 0;
    std::uint16_t word_a = 0;
    std::uint16_t word_b = 0;
    std::optional<std::array<float, 4>> position;
};

struct PondSnapshotSpec {
    std::array<PondEventSpec, 8> events{};
    std::uint64_t sequence = 1;
    std::uint8_t state = 0;
    std::uint32_t counter = 0;
    std::array<float, 4> position{};
    std::array<float, 4> rotation{};
    std::array<float, 4> scale{1.0f, 1.0f, 1.0f, 1.0f};
    float fade = 1.0f;
    std::uint32_t flags = 7;  // shown, active, emitters wanted
    float sway = 0.0f;
    std::uint32_t clip_steps = 0;
    std::uint32_t player = 0;
    std::uint8_t filler = 0;  // the bytes the figure does not read
};
std::array<std::uint8_t, 272> pond_snapshot_bytes(const PondSnapshotSpec& spec);

struct StatueRowSpec {
    std::uint64_t state = 0;  // 0 standing, 1 down
    std::uint64_t word = 0;
    std::uint64_t identity = 1;
    std::array<float, 4> position{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 4> rotation{};
    std::uint8_t kind = 38;
};
std::array<std::uint8_t, 64> statue_row_bytes(const StatueRowSpec& spec);

}  // namespace ostwend::support
