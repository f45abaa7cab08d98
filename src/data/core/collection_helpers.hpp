#pragma once

// Small list rules shared by town, field, effect and screen code.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::data {

/// Base vertices moved by 20.12 fixed-point deltas: each delta's integer part, cut to 16 bits, added with
/// 16-bit saturation; as many vertices as the shorter list has.
std::vector<std::array<std::int16_t, 3>> apply_morph_deltas(std::span<const std::array<std::int16_t, 3>> base,
                                                            std::span<const std::array<std::int32_t, 3>> deltas);

/// The indices, in order, of the entries whose one-byte selection flag is 0.
template <typename Entry>
std::vector<std::uint64_t> clear_entry_indices(std::span<const Entry> entries, std::uint8_t Entry::*flag) {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].*flag == 0) out.push_back(i);
    return out;
}

}  // namespace ostwend::data
