/*
 * Lays out pond snapshots and statue rows as fixed-size byte records, each field at its own offset
 * and low byte first. Both builders write through the same two helpers, which place integers of a
 * given width and groups of four floats by their bit patterns.
 */
#include "support/pond_statue_rows.hpp"

#include <bit>
#include <cstddef>
#include <span>

namespace ostwend::support {
namespace {

void rows_put(std::span<std::uint8_t> out, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void rows_put_floats(std::span<std::uint8_t> out, std::size_t at, const std::array<float, 4>& v) {
    for (std::size_t i = 0; i < 4; ++i) rows_put(out, at + 4 * i, std::bit_cast<std::uint32_t>(v[i]), 4);
}

}  // namespace

std::array<std::uint8_t, 272> pond_snapshot_bytes(const PondSnapshotSpec& spec) {
    std::array<std::uint8_t, 272> out{};
    // The filler goes in first and the fields over it, so the gaps (169..171, 232..247, 252..263
    // and unused event bytes) keep it.
    out.fill(spec.filler);
    for (std::size_t i = 0; i < spec.events.size(); ++i) {
        const PondEventSpec& e = spec.events[i];
        // Eight events of 20 bytes fill 0..159, right up to the sequence at 160.
        const std::size_t at = i * 20;
        out[at] = e.kind;
        out[at + 1] = e.code;
        rows_put(out, at + 2, e.word_a, 2);
        rows_put(out, at + 4, e.word_b, 2);
        // Written after word_b because it covers the same bytes: a position replaces word_b, while
        // word_a at 2..3 stays.
        if (e.position) rows_put_floats(out, at + 4, *e.position);
    }
    rows_put(out, 160, spec.sequence, 8);
    out[168] = spec.state;
    rows_put(out, 172, spec.counter, 4);
    rows_put_floats(out, 176, spec.position);
    rows_put_floats(out, 192, spec.rotation);
    rows_put_floats(out, 208, spec.scale);
    rows_put(out, 224, std::bit_cast<std::uint32_t>(spec.fade), 4);
    rows_put(out, 228, spec.flags, 4);
    rows_put(out, 248, std::bit_cast<std::uint32_t>(spec.sway), 4);
    rows_put(out, 264, spec.clip_steps, 4);
    rows_put(out, 268, spec.player, 4);
    return out;
}

std::array<std::uint8_t, 64> statue_row_bytes(const StatueRowSpec& spec) {
    // Bytes 57..63, after the kind, stay zero.
    std::array<std::uint8_t, 64> out{};
    rows_put(out, 0, spec.state, 8);
    rows_put(out, 8, spec.word, 8);
    rows_put(out, 16, spec.identity, 8);
    rows_put_floats(out, 24, spec.position);
    rows_put_floats(out, 40, spec.rotation);
    out[56] = spec.kind;
    return out;
}

}  // namespace ostwend::support
