/*
 * Recovers a set of granted word ids by scanning MIPS machine code for calls to one routine and
 * reading the id that each call loads in its delay slot. The scan fills a 480-bit set, which must
 * then match a fixed table of id ranges and a fixed call count, so a program that differs is
 * refused and no partial set is returned.
 */
#include "data/tables/word_progression.hpp"

#include "data/disc/exe.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <utility>

namespace ostwend::data {
namespace {

constexpr std::uint32_t WORD_PROGRESSION_SELECTOR = 4;
constexpr std::uint32_t WORD_ID_LOAD_HIGH = 0x2405;  // addiu $a1, $zero, id

// The supported initializer's grants, as inclusive id ranges.
constexpr std::pair<std::uint32_t, std::uint32_t> SUPPORTED_WORD_GRANTS[] = {
    {48, 48},   {116, 129}, {131, 144}, {146, 149}, {161, 172}, {176, 188}, {190, 199},
    {205, 219}, {221, 232}, {236, 243}, {250, 263}, {266, 277}, {281, 295},
};

std::unexpected<AssetError> progression_error(std::string message) {
    return std::unexpected(AssetError::format(std::move(message)));
}

}  // namespace

OfflineWordProgression supported_word_progression() {
    OfflineWordProgression set;
    // The ranges are inclusive and hold 144 distinct ids. Id 48, for example, becomes bit 16 of
    // word 1.
    for (const auto& [first, last] : SUPPORTED_WORD_GRANTS)
        for (std::uint32_t id = first; id <= last; ++id) set.bits[id / 32] |= 1u << (id % 32);
    return set;
}

std::expected<OfflineWordProgression, AssetError> read_offline_word_progression(const ProgramImage& base) {
    auto selector = read_program_u32(base, WORD_PROGRESSION_SELECTOR_ADDRESS);
    if (!selector) return std::unexpected(std::move(selector.error()));
    if (*selector != WORD_PROGRESSION_SELECTOR)
        return progression_error(fmt::format("Lathrim Offline word progression selector at 0x{:08x} changed",
                                             WORD_PROGRESSION_SELECTOR_ADDRESS));
    OfflineWordProgression set;
    std::uint32_t calls = 0;
    // The end is tested with !=, so the two bounds must stay a multiple of 4 apart or the scan
    // would step past the end.
    for (std::uint32_t a = WORD_INITIALIZER_START; a != WORD_INITIALIZER_END; a += 4) {
        auto word = read_program_u32(base, a);
        if (!word) return std::unexpected(std::move(word.error()));
        if (*word != WORD_UNLOCK_CALL) continue;
        // The id rides in the call's delay slot, which may lie just past the scanned range.
        auto slot = read_program_u32(base, a + 4);
        if (!slot) return std::unexpected(std::move(slot.error()));
        if (*slot >> 16 != WORD_ID_LOAD_HIGH)
            return progression_error(fmt::format(
                "Lathrim Offline word initializer call at 0x{:08x} has unexpected delay slot 0x{:08x}", a, *slot));
        const std::uint32_t id = *slot & 0xFFFF;
        // This must come before the write: the set has 15 words, and id 480 would index a
        // sixteenth. The immediate is taken unsigned, so 0xFFFF counts as 65535 and is refused.
        if (id >= WORD_PROGRESSION_BITS)
            return progression_error(fmt::format("Lathrim Offline default word ID {} is outside its 480-bit list", id));
        set.bits[id / 32] |= 1u << (id % 32);
        ++calls;
    }
    // The 148 calls give 144 distinct ids, so four of them repeat an id. The OR hides repeats from
    // the set, and the count is what catches one added or dropped.
    if (calls != WORD_UNLOCK_CALL_COUNT || set != supported_word_progression())
        return progression_error(fmt::format("Lathrim Offline word initializer changed: {} unlock calls, bits [{:08x}]",
                                             calls, fmt::join(set.bits, ", ")));
    return set;
}

}  // namespace ostwend::data
