#pragma once

// Area keywords: which words of each area server the player knows, and the labels of the five servers.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ostwend::fieldui {

inline constexpr std::size_t KEYWORD_SERVERS = 5;
inline constexpr std::size_t KEYWORD_BYTES_PER_SERVER = 60;
inline constexpr std::uint32_t KEYWORD_ID_LIMIT = 480;

/// The known-keyword bitmap: 60 bytes a server.
using KnownKeywords = std::array<std::uint8_t, KEYWORD_SERVERS * KEYWORD_BYTES_PER_SERVER>;

/// A learned keyword waiting to be announced.
struct KeywordEntry {
    std::uint16_t word = 0;
    std::uint8_t server = 0;
    friend bool operator==(const KeywordEntry&, const KeywordEntry&) = default;
};

/// The label of server 0..4 ("Δ" .. "Ω"); a server above 4 is our own fault.
std::string_view keyword_server_label(std::uint8_t server);

/// Whether the bitmap marks word `word` of `server` known; never for a word id of 480 or above.
bool keyword_bit_set(const KnownKeywords& bits, std::uint8_t server, std::uint32_t word);

}  // namespace ostwend::fieldui
