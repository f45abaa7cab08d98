/*
 * Blends one mesh of a base model towards the same-numbered mesh of each target. All pairs are
 * checked before any arithmetic starts. Each pair then adds its weighted 16-bit position
 * differences to one shared set of 32-bit sums, and apply_morph_deltas turns the finished sums and
 * the base positions into the result.
 */
#include "data/scene/morph_targets.hpp"

#include "data/core/collection_helpers.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat FIXED_ONE{0x45800000u};  // 4096.0

// Equal as numbers: zero-exponent words are all zero, and the console has no other equal pair of patterns.
bool same_value(NativeFloat a, NativeFloat b) {
    const bool a_zero = native_exponent(a) == 0;
    const bool b_zero = native_exponent(b) == 0;
    if (a_zero || b_zero) return a_zero && b_zero;
    return a.bits == b.bits;
}

// Keeps the low 16 bits and reads them as signed: 0xFFFF becomes -1, and larger values wrap
// instead of clamping.
std::int16_t low16(std::uint32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

}  // namespace

std::optional<std::vector<std::array<std::int16_t, 3>>> blend_morph_target(const WbxModel& base, std::size_t mesh,
                                                                            std::span<const MorphPair> pairs) {
    if (mesh >= base.meshes.size()) return std::nullopt;
    for (const auto& pair : pairs)
        if (pair.target == nullptr || mesh >= pair.target->meshes.size()) return std::nullopt;
    const auto& positions = base.meshes[mesh].positions;
    const std::size_t n = positions.size();
    if (n == 0 || pairs.empty()) return std::nullopt;
    // Only the first n target positions are read below, so a longer target mesh is accepted.
    for (const auto& pair : pairs)
        if (pair.target->meshes[mesh].positions.size() < n) return std::nullopt;

    // 32-bit accumulators that wrap like the console's registers.
    std::vector<std::array<std::uint32_t, 3>> sums(n, {0, 0, 0});
    for (const auto& pair : pairs) {
        const auto w = static_cast<std::uint32_t>(native_f32_to_i32(native_mul(pair.weight, FIXED_ONE)));
        const std::int16_t fx = low16(w);
        // A weight of 0.5 gives w = 2048 and that factor on all three axes. For -0.5, w is
        // 0xFFFFF800, so x gets -2048 while y and z get -1.
        const std::int16_t fy = low16(w | (w >> 16));
        const std::int16_t fz = native_sign(pair.weight) != 0 ? std::int16_t{-1} : fy;
        const std::array<std::int16_t, 3> factors{fx, fy, fz};
        const auto& target = pair.target->meshes[mesh].positions;
        const bool rescale = !same_value(pair.target->vertex_scale, base.vertex_scale);
        const NativeFloat ratio = native_div(pair.target->vertex_scale, base.vertex_scale);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                std::int16_t t = target[i][c];
                // Differences make sense only in the base model's units, so targets with another
                // vertex scale are converted first.
                if (rescale)
                    t = low16(static_cast<std::uint32_t>(native_f32_to_i32(native_mul(ratio, native_i32_to_f32(t)))));
                const std::int16_t d = low16(static_cast<std::uint32_t>(std::int32_t{t} - positions[i][c]));
                // The product of two 16-bit values fits in 32 bits, and the unsigned sum may wrap
                // without undefined behaviour.
                sums[i][c] += static_cast<std::uint32_t>(std::int32_t{factors[c]} * d);
            }
        }
    }
    std::vector<std::array<std::int32_t, 3>> deltas(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < 3; ++c) deltas[i][c] = static_cast<std::int32_t>(sums[i][c]);
    return apply_morph_deltas(positions, deltas);
}

}  // namespace ostwend::data
