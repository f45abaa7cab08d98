#pragma once

// Area keywords: which words of each area server the player knows, and the labels of the five servers.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct WordRow;
}

namespace ostwend::fieldui {

struct FieldUi;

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

/// Each server's sorted word lists: parts A, B and C (the three positions of a keyword), then three short lists.
struct AreaWordTable {
    std::array<std::array<std::vector<std::uint32_t>, 6>, KEYWORD_SERVERS> lists;
    friend bool operator==(const AreaWordTable&, const AreaWordTable&) = default;
};

/// Installs the word table, replacing the one held, and tags the notification log's keyword entries with their
/// servers (with the offline tables' word rows; without them the entries wait for a loaded log).
void install_area_word_table(FieldUi& ui, std::shared_ptr<const AreaWordTable> table);

/// Whether the word is in the server's part A, B or C list.
bool in_area_word_lists(const AreaWordTable& table, std::uint8_t server, std::uint32_t word);

/// Whether the word of that part is the server's and marked known; a server above 4 or a part above 2 is our own
/// fault. False without the table or the bitmap.
bool is_word_known(const FieldUi& ui, std::uint8_t server, std::uint8_t part, std::uint32_t word);

/// The known words of the part among the indices [first, last) that the word table holds, in order; empty
/// without the word table.
std::vector<std::uint32_t> collect_known_area_words(const FieldUi& ui, std::uint32_t first, std::uint32_t last,
                                                    std::uint8_t part);

/// The ascending word ids 0..479 that have a row of `part` and that the bitmap marks known for server table
/// `table` (0..4; above is our own fault).
std::vector<std::uint32_t> collect_known_area_words(std::span<const data::WordRow> rows, std::uint8_t part,
                                                    std::uint8_t table, const KnownKeywords& known);

/// The display text of a word of the word table, or none.
std::optional<std::string> area_word_text(const FieldUi& ui, std::uint8_t part, std::uint32_t word);

/// Takes the next learned keyword and announces it: a chat line, a notification entry, and a notice or the
/// keyword window; an entry naming no word of its server is dropped. Nothing without the tables.
void announce_next_keyword(FieldUi& ui);

/// The label of server 0..4 ("Δ" .. "Ω"); a server above 4 is our own fault.
std::string_view keyword_server_label(std::uint8_t server);

/// Whether the bitmap marks word `word` of `server` known; never for a word id of 480 or above.
bool keyword_bit_set(const KnownKeywords& bits, std::uint8_t server, std::uint32_t word);

}  // namespace ostwend::fieldui
