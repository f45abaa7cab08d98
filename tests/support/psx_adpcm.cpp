/*
 * Turns 16-bit samples into ADPCM blocks by search: the allowed filters and shifts are tried on 28
 * samples, and the pair with the smallest squared error is written. Each trial decodes as it
 * encodes, and the winner's last two decoded samples become the history of the next block, so
 * blocks must be made in order. A separate function puts a file header before finished blocks.
 */
#include "support/psx_adpcm.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace ostwend::support {
namespace {

constexpr std::array<std::array<int, 2>, 5> COEFFICIENTS = {{{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}}};

struct Trial {
    std::int64_t error = 0;
    std::array<std::uint8_t, 28> nibbles{};
    int h1 = 0, h2 = 0;
};

Trial try_block(std::span<const std::int16_t> target, int filter, int shift, int h1, int h2) {
    Trial t;
    const auto [c1, c2] = COEFFICIENTS[static_cast<std::size_t>(filter)];
    for (std::size_t n = 0; n < 28; ++n) {
        const int predicted = (h1 * c1 + h2 * c2 + 32) >> 6;
        const int residual = target[n] - predicted;
        // nibble << 12 >> shift reconstructs residual; pick the nearest representable nibble.
        int q = shift >= 12 ? residual * (1 << (shift - 12)) : (residual + (1 << (11 - shift))) >> (12 - shift);
        // At shift 8 a residual of 100 gives (100 + 8) >> 4 = 6, which decodes to 6 * 4096 >> 8 =
        // 96; residuals beyond the nibble's range saturate here.
        q = std::clamp(q, -8, 7);
        const int value = (q * 4096) >> shift;
        const int sample = std::clamp(value + predicted, -32768, 32767);
        const std::int64_t e = sample - target[n];
        t.error += e * e;
        t.nibbles[n] = static_cast<std::uint8_t>(q & 0x0F);
        // History is the decoded output, not the input, so later samples correct rounding errors
        // instead of adding them up.
        h2 = h1;
        h1 = sample;
    }
    t.h1 = h1;
    t.h2 = h2;
    return t;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

}  // namespace

std::vector<std::uint8_t> encode_psx_adpcm(std::span<const std::int16_t> samples, std::span<const std::uint8_t> flags,
                                           AdpcmBlockChoice choice) {
    std::vector<std::int16_t> padded(samples.begin(), samples.end());
    // Rounds up to whole blocks: 30 samples become 56, while empty input stays empty and yields no
    // blocks.
    padded.resize((padded.size() + 27) / 28 * 28, 0);
    std::vector<std::uint8_t> out;
    int h1 = 0, h2 = 0;
    for (std::size_t b = 0; b * 28 < padded.size(); ++b) {
        const std::span<const std::int16_t> target{padded.data() + b * 28, 28};
        Trial best;
        best.error = std::numeric_limits<std::int64_t>::max();
        int best_filter = 0, best_shift = 0;
        for (int f = 0; f < 5; ++f) {
            if (choice.filter && *choice.filter != f) continue;
            for (int s = 0; s <= 12; ++s) {
                if (choice.shift && *choice.shift != s) continue;
                const Trial t = try_block(target, f, s, h1, h2);
                // Strictly less, so a tie keeps the lowest filter, then the lowest shift.
                if (t.error < best.error) {
                    best = t;
                    best_filter = f;
                    best_shift = s;
                }
            }
        }
        out.push_back(static_cast<std::uint8_t>(best_filter << 4 | best_shift));
        out.push_back(b < flags.size() ? flags[b] : 0);
        // The earlier sample of a pair takes the low nibble.
        for (std::size_t n = 0; n < 28; n += 2)
            out.push_back(static_cast<std::uint8_t>(best.nibbles[n] | best.nibbles[n + 1] << 4));
        h1 = best.h1;
        h2 = best.h2;
    }
    return out;
}

std::vector<std::uint8_t> vag_file(std::span<const std::uint8_t> blocks, std::uint32_t sample_rate) {
    std::vector<std::uint8_t> out = {'V', 'A', 'G', 'p'};
    put_be32(out, 0x20);
    put_be32(out, 0);
    put_be32(out, static_cast<std::uint32_t>(blocks.size()));
    put_be32(out, sample_rate);
    // The five fields fill 20 bytes; the rest up to 48 is zero.
    out.resize(48, 0);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

}  // namespace ostwend::support
