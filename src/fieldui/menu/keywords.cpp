#include "fieldui/menu/keywords.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::fieldui {

namespace {
constexpr std::array<std::string_view, KEYWORD_SERVERS> SERVER_LABELS{"Δ", "Θ", "Λ", "Σ", "Ω"};
}

std::string_view keyword_server_label(std::uint8_t server) {
    if (server >= SERVER_LABELS.size()) data::invariant_failure("validated Lathrim keyword server");
    return SERVER_LABELS[server];
}

bool keyword_bit_set(const KnownKeywords& bits, std::uint8_t server, std::uint32_t word) {
    if (server >= KEYWORD_SERVERS || word >= KEYWORD_ID_LIMIT) return false;
    const std::size_t byte = server * KEYWORD_BYTES_PER_SERVER + word / 8;
    return (bits[byte] >> (word % 8) & 1u) != 0;
}

}  // namespace ostwend::fieldui
