/*
 * Counts draws by stepping a copy of the earlier state until it equals the later one, so neither
 * argument changes.
 */
#include "support/counting_streams.hpp"

namespace ostwend::support {

std::optional<std::uint64_t> lcg_draws_between(const data::LcgStream& from, const data::LcgStream& to,
                                               std::uint64_t limit) {
    data::LcgStream s = from;
    // The comparison comes before each draw: equal states give 0, and a state exactly `limit`
    // draws ahead is still found.
    for (std::uint64_t n = 0; n <= limit; ++n) {
        if (s == to) return n;
        data::lcg_next(s);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> mt19937_draws_between(const data::Mt19937& from, const data::Mt19937& to,
                                                   std::uint64_t limit) {
    data::Mt19937 s = from;
    for (std::uint64_t n = 0; n <= limit; ++n) {
        // The index alone rules most states out before the words are compared.
        if (s.index == to.index && s.words == to.words) return n;
        data::mt19937_next_u32(s);
    }
    return std::nullopt;
}

}  // namespace ostwend::support
