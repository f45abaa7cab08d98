#pragma once

// The game-table values the release carries: the English names of the 362 area words, of the 307 enemies and
// of the six character classes, and the two per-enemy location lists of the trail and point records.

#include "data/core/asset_error.hpp"
#include "data/tables/enemy_trails.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {

class ReleaseData;

inline constexpr std::string_view WORD_NAMES_RELEASE_FILE = "word_names.json";
inline constexpr std::string_view ENEMY_RECORDS_RELEASE_FILE = "enemy_records.json";
inline constexpr std::string_view ENEMY_NAMES_RELEASE_FILE = "enemy_names.json";
inline constexpr std::size_t ENEMY_NAME_COUNT = 307;
inline constexpr std::size_t ENEMY_NAME_MAX_BYTES = 48;
inline constexpr std::string_view CLASS_NAMES_RELEASE_FILE = "class_names.json";
inline constexpr std::size_t CLASS_NAME_COUNT = 6;
inline constexpr std::size_t CLASS_NAME_MAX_BYTES = 24;
inline constexpr std::string_view CLASS_DESCRIPTIONS_RELEASE_FILE = "class_descriptions.json";
inline constexpr std::size_t CLASS_DESCRIPTION_MAX_BYTES = 64;
inline constexpr std::string_view CREATION_DIGEST_RELEASE_FILE = "creation/xdttopen0.sha256";
inline constexpr std::string_view AREA_SERVERS_RELEASE_FILE = "area_servers.json";
inline constexpr std::size_t AREA_SERVER_COUNT = 6;
inline constexpr std::size_t AREA_TOWN_NAME_MAX_BYTES = 24;
inline constexpr std::size_t AREA_DESCRIPTION_MAX_BYTES = 72;
inline constexpr std::string_view AREA_WORD_TABLE_RELEASE_FILE = "area_word_table.json";
inline constexpr std::size_t AREA_WORD_SERVER_COUNT = 5;
inline constexpr std::size_t AREA_WORD_LIST_COUNT = 6;
inline constexpr std::uint32_t AREA_WORD_ID_LIMIT = 480;

/// Each keyword server's sorted word lists: parts A, B and C, then three short lists.
using AreaWordLists = std::array<std::array<std::vector<std::uint32_t>, AREA_WORD_LIST_COUNT>, AREA_WORD_SERVER_COUNT>;
/// The length every list of `AreaWordLists` has, by server and list.
extern const std::array<std::array<std::size_t, AREA_WORD_LIST_COUNT>, AREA_WORD_SERVER_COUNT> AREA_WORD_LIST_SIZES;

/// The game texts of area servers 1..6: each root town's name and the two description lines of the Rift Gate.
struct AreaServerTexts {
    std::array<std::string, AREA_SERVER_COUNT> town_names;
    std::array<std::array<std::string, 2>, AREA_SERVER_COUNT> descriptions;
    friend bool operator==(const AreaServerTexts&, const AreaServerTexts&) = default;
};

/// The 362 names in word-row order, from a JSON array of non-empty strings; "Lathrim release: word_names.json: "
/// Format errors.
std::expected<std::vector<std::string>, AssetError> load_word_names(const ReleaseData& release);
/// The lists {"trails": [[address, count], ...], "points": [...]}, 307 entries each, counts 1..6 and 0..8, addresses
/// inside their ranges (0 exactly when the count is 0); "Lathrim release: enemy_records.json: " Format errors.
std::expected<EnemyRecordLocations, AssetError> load_enemy_record_locations(const ReleaseData& release);
/// The 307 enemy display names by presentation row, from a JSON array of non-empty UTF-8 strings of at most 48
/// bytes; "Lathrim release: enemy_names.json: " Format errors.
std::expected<std::vector<std::string>, AssetError> load_enemy_names(const ReleaseData& release);
/// The six character class display names by class index, from a JSON array of non-empty UTF-8 strings of at most
/// 24 bytes; "Lathrim release: class_names.json: " Format errors.
std::expected<std::vector<std::string>, AssetError> load_class_names(const ReleaseData& release);
/// The six one-line class descriptions of the class selection by class index, from a JSON array of non-empty
/// UTF-8 strings of at most 64 bytes; "Lathrim release: class_descriptions.json: " Format errors.
std::expected<std::vector<std::string>, AssetError> load_class_descriptions(const ReleaseData& release);
/// The SHA-256 of the decoded "xdttopen0" member, 64 lower-case hexadecimal digits (white space around them
/// ignored); "Lathrim release: creation/xdttopen0.sha256: " Format errors.
std::expected<std::string, AssetError> load_creation_digest(const ReleaseData& release);

/// {"towns": six non-empty UTF-8 names of at most 24 bytes, "descriptions": six pairs of UTF-8 lines of at most
/// 72 bytes}; "Lathrim release: area_servers.json: " Format errors.
std::expected<AreaServerTexts, AssetError> load_area_server_texts(const ReleaseData& release);

/// Five servers of six lists of word ids, each strictly ascending, below 480 and of its `AREA_WORD_LIST_SIZES`
/// length; "Lathrim release: area_word_table.json: " Format errors.
std::expected<AreaWordLists, AssetError> load_area_word_lists(const ReleaseData& release);

}  // namespace ostwend::data
