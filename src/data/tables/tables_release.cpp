/*
 * Turns the text files of a release into checked tables. Each loader fetches its file by name,
 * decodes it (JSON for all but the digest), tests counts, lengths and values, and reports the
 * first problem with the file's name in front. A caller gets either a complete result or an error.
 * The decoding types hold the still unchecked JSON, and the JsonShape specializations tell the
 * decoder which keys belong to them.
 */
#include "data/tables/tables_release.hpp"

#include "data/archive/json_document.hpp"
#include "data/core/utf8.hpp"
#include "data/disc/release_data.hpp"
#include "data/tables/area_words.hpp"
#include "data/tables/enemy_controller.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>

namespace ostwend::data {
namespace {

using LocationPairs = std::vector<std::array<std::uint32_t, 2>>;

// Decoding target for the enemy records: one {address, count} pair per enemy id, still unchecked.
// checked_locations turns each list into RecordLocation values.
struct EnemyRecordsText {
    LocationPairs trails;
    LocationPairs points;
};

// Returns std::unexpected itself so that loaders with different result types can all return it
// directly.
std::unexpected<AssetError> tables_release_error(std::string_view file, std::string_view message) {
    return std::unexpected(AssetError::format(fmt::format("Lathrim release: {}: {}", file, message)));
}

// Decoding target with lists of any length; load_area_server_texts enforces the counts before it
// fills its result by index.
struct AreaServersText {
    std::vector<std::string> towns;
    std::vector<std::vector<std::string>> descriptions;
};

// Limits for one list of locations. Both ranges are inclusive, first and last bound the starting
// address, and list is the word used in the error texts. A min_count of 0 also permits the pair
// (0, 0), meaning no records.
struct LocationBounds {
    const char* list;
    std::uint32_t min_count;
    std::uint32_t max_count;
    std::uint32_t first;
    std::uint32_t last;
};

// Checks one list in which the position is the enemy id, so the length must be exactly
// ENEMY_ID_COUNT. The output keeps that order, with empty pairs left in place.
std::expected<std::vector<RecordLocation>, std::string> checked_locations(const LocationPairs& pairs,
                                                                          const LocationBounds& bounds) {
    if (pairs.size() != ENEMY_ID_COUNT)
        return std::unexpected(fmt::format("expected {} {} locations, found {}", ENEMY_ID_COUNT, bounds.list, pairs.size()));
    std::vector<RecordLocation> out;
    for (std::size_t id = 0; id < pairs.size(); ++id) {
        const RecordLocation at{pairs[id][0], pairs[id][1]};
        const bool none = at.address == 0 && at.count == 0;
        // A count of 0 never makes a placed location, even when min_count is 0: (0, 0) can still
        // pass as none, but a nonzero address with count 0 is refused.
        const bool placed = at.count >= bounds.min_count && at.count <= bounds.max_count && at.count > 0 &&
                            at.address >= bounds.first && at.address <= bounds.last;
        if (!(none && bounds.min_count == 0) && !placed)
            return std::unexpected(fmt::format("{} location {} (0x{:08x}, {}) is outside 0x{:08x}..0x{:08x} with {}..{} "
                                               "records",
                                               bounds.list, id, at.address, at.count, bounds.first, bounds.last,
                                               bounds.min_count, bounds.max_count));
        out.push_back(at);
    }
    return out;
}

}  // namespace

namespace json {

template <>
struct JsonShape<EnemyRecordsText> {
    static constexpr std::string_view name = "EnemyRecords";
    // Keys other than the two listed are refused, so a misspelt key is reported instead of
    // ignored.
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Reject;
    static constexpr auto fields = json_fields<EnemyRecordsText>(json_field<&EnemyRecordsText::trails>("trails"),
                                                                 json_field<&EnemyRecordsText::points>("points"));
};

template <>
struct JsonShape<AreaServersText> {
    static constexpr std::string_view name = "AreaServers";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Reject;
    static constexpr auto fields = json_fields<AreaServersText>(json_field<&AreaServersText::towns>("towns"),
                                                                json_field<&AreaServersText::descriptions>("descriptions"));
};

}  // namespace json

namespace {

// A release list of names: exactly `count` non-empty UTF-8 strings, each at most `max_bytes` long.
std::expected<std::vector<std::string>, AssetError> load_release_names(const ReleaseData& release,
                                                                       std::string_view file, std::size_t count,
                                                                       std::size_t max_bytes) {
    const auto text = release.text(file);
    if (!text) return tables_release_error(file, "not in this release");
    auto names = json::decode_document<std::vector<std::string>>(*text);
    if (!names) return tables_release_error(file, names.error().message);
    // The exact count keeps positions meaningful: one missing name would shift every later one.
    if (names->size() != count)
        return tables_release_error(file, fmt::format("expected {} names, found {}", count, names->size()));
    for (std::size_t n = 0; n < names->size(); ++n) {
        const std::string& name = (*names)[n];
        if (name.empty()) return tables_release_error(file, fmt::format("name {} is empty", n));
        // Measured in bytes, not characters: a three-byte UTF-8 character counts as 3.
        if (name.size() > max_bytes)
            return tables_release_error(file, fmt::format("name {} is longer than {} bytes", n, max_bytes));
        if (!is_valid_utf8(name)) return tables_release_error(file, fmt::format("name {} is not UTF-8", n));
    }
    return std::move(*names);
}

}  // namespace

std::expected<std::vector<std::string>, AssetError> load_word_names(const ReleaseData& release) {
    // npos is the greatest size_t, so no name can exceed it and the length test is in effect off.
    return load_release_names(release, WORD_NAMES_RELEASE_FILE, WORD_ROW_COUNT, std::string::npos);
}

std::expected<EnemyRecordLocations, AssetError> load_enemy_record_locations(const ReleaseData& release) {
    const auto text = release.text(ENEMY_RECORDS_RELEASE_FILE);
    if (!text) return tables_release_error(ENEMY_RECORDS_RELEASE_FILE, "not in this release");
    auto decoded = json::decode_document<EnemyRecordsText>(*text);
    if (!decoded) return tables_release_error(ENEMY_RECORDS_RELEASE_FILE, decoded.error().message);
    // Each id must have 1 to 6 trail records, so the empty pair (0, 0) is refused in this list.
    auto trails = checked_locations(decoded->trails, {"trail", 1, 6, TRAIL_LOCATION_FIRST, TRAIL_LOCATION_LAST});
    if (!trails) return tables_release_error(ENEMY_RECORDS_RELEASE_FILE, trails.error());
    // Here 0 to 8 records are allowed, and an id without points is written as (0, 0).
    auto points = checked_locations(decoded->points, {"point", 0, 8, POINT_LOCATION_FIRST, POINT_LOCATION_LAST});
    if (!points) return tables_release_error(ENEMY_RECORDS_RELEASE_FILE, points.error());
    return EnemyRecordLocations{std::move(*trails), std::move(*points)};
}

std::expected<std::vector<std::string>, AssetError> load_enemy_names(const ReleaseData& release) {
    return load_release_names(release, ENEMY_NAMES_RELEASE_FILE, ENEMY_NAME_COUNT, ENEMY_NAME_MAX_BYTES);
}

std::expected<std::vector<std::string>, AssetError> load_class_names(const ReleaseData& release) {
    return load_release_names(release, CLASS_NAMES_RELEASE_FILE, CLASS_NAME_COUNT, CLASS_NAME_MAX_BYTES);
}

std::expected<std::vector<std::string>, AssetError> load_class_descriptions(const ReleaseData& release) {
    return load_release_names(release, CLASS_DESCRIPTIONS_RELEASE_FILE, CLASS_NAME_COUNT, CLASS_DESCRIPTION_MAX_BYTES);
}

// Reads plain text instead of JSON: it trims blanks at both ends, then accepts exactly 64
// hexadecimal digits and returns them unchanged. Blanks between the digits fail the test, as do
// upper-case letters.
std::expected<std::string, AssetError> load_creation_digest(const ReleaseData& release) {
    const auto text = release.text(CREATION_DIGEST_RELEASE_FILE);
    if (!text) return tables_release_error(CREATION_DIGEST_RELEASE_FILE, "not in this release");
    std::string_view digest = *text;
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!digest.empty() && blank(digest.front())) digest.remove_prefix(1);
    while (!digest.empty() && blank(digest.back())) digest.remove_suffix(1);
    const bool hex = digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (!hex) return tables_release_error(CREATION_DIGEST_RELEASE_FILE, "not 64 lower-case hexadecimal digits");
    return std::string(digest);
}

std::expected<AreaServerTexts, AssetError> load_area_server_texts(const ReleaseData& release) {
    const std::string_view file = AREA_SERVERS_RELEASE_FILE;
    const auto text = release.text(file);
    if (!text) return tables_release_error(file, "not in this release");
    auto decoded = json::decode_document<AreaServersText>(*text);
    if (!decoded) return tables_release_error(file, decoded.error().message);
    // Both counts are settled before the loop, which indexes the two lists together without
    // further size tests.
    if (decoded->towns.size() != AREA_SERVER_COUNT)
        return tables_release_error(file, fmt::format("expected {} towns, found {}", AREA_SERVER_COUNT, decoded->towns.size()));
    if (decoded->descriptions.size() != AREA_SERVER_COUNT)
        return tables_release_error(file, fmt::format("expected {} descriptions, found {}", AREA_SERVER_COUNT,
                                                      decoded->descriptions.size()));
    AreaServerTexts out;
    for (std::size_t n = 0; n < AREA_SERVER_COUNT; ++n) {
        const std::string& town = decoded->towns[n];
        // The messages in this loop count towns, descriptions and lines from 1, so index 0 is
        // reported as town 1.
        if (town.empty()) return tables_release_error(file, fmt::format("town {} is empty", n + 1));
        if (town.size() > AREA_TOWN_NAME_MAX_BYTES || !is_valid_utf8(town))
            return tables_release_error(file, fmt::format("town {} is not UTF-8 of at most {} bytes", n + 1,
                                                          AREA_TOWN_NAME_MAX_BYTES));
        out.town_names[n] = town;
        const auto& lines = decoded->descriptions[n];
        // Needed before the inner loop, which reads lines[0] and lines[1] unconditionally.
        if (lines.size() != 2)
            return tables_release_error(file, fmt::format("description {} has {} lines, expected 2", n + 1, lines.size()));
        for (std::size_t l = 0; l < 2; ++l) {
            // Unlike a town name, a line may be empty; only its length and encoding are tested.
            if (lines[l].size() > AREA_DESCRIPTION_MAX_BYTES || !is_valid_utf8(lines[l]))
                return tables_release_error(file, fmt::format("description {} line {} is not UTF-8 of at most {} bytes",
                                                              n + 1, l + 1, AREA_DESCRIPTION_MAX_BYTES));
            out.descriptions[n][l] = lines[l];
        }
    }
    return out;
}

// Required length of each word list, with one row per server and one column per list;
// load_area_word_lists demands exactly these. Server 0 has one word more than servers 1 to 3 in
// each list: list 0, for example, has 32 words there and 31 elsewhere.
const std::array<std::array<std::size_t, AREA_WORD_LIST_COUNT>, AREA_WORD_SERVER_COUNT> AREA_WORD_LIST_SIZES{{
    {32, 36, 34, 3, 3, 3},
    {31, 35, 33, 2, 2, 2},
    {31, 35, 33, 2, 2, 2},
    {31, 35, 33, 2, 2, 2},
    {31, 36, 32, 2, 2, 2},
}};

// Decodes a nesting of servers, lists and words and checks it from the outside in, so each index
// is known to exist before the next level is read. Numbers in these messages start at 0, unlike
// those for towns.
std::expected<AreaWordLists, AssetError> load_area_word_lists(const ReleaseData& release) {
    const std::string_view file = AREA_WORD_TABLE_RELEASE_FILE;
    const auto text = release.text(file);
    if (!text) return tables_release_error(file, "not in this release");
    auto decoded = json::decode_document<std::vector<std::vector<std::vector<std::uint32_t>>>>(*text);
    if (!decoded) return tables_release_error(file, decoded.error().message);
    if (decoded->size() != AREA_WORD_SERVER_COUNT)
        return tables_release_error(file, fmt::format("expected {} servers, found {}", AREA_WORD_SERVER_COUNT,
                                                      decoded->size()));
    AreaWordLists out;
    for (std::size_t s = 0; s < AREA_WORD_SERVER_COUNT; ++s) {
        auto& lists = (*decoded)[s];
        if (lists.size() != AREA_WORD_LIST_COUNT)
            return tables_release_error(file, fmt::format("server {} has {} lists, expected {}", s, lists.size(),
                                                          AREA_WORD_LIST_COUNT));
        for (std::size_t l = 0; l < AREA_WORD_LIST_COUNT; ++l) {
            auto& words = lists[l];
            if (words.size() != AREA_WORD_LIST_SIZES[s][l])
                return tables_release_error(file, fmt::format("server {} list {} has {} words, expected {}", s, l,
                                                              words.size(), AREA_WORD_LIST_SIZES[s][l]));
            for (std::size_t n = 0; n < words.size(); ++n) {
                // The limit is exclusive: an id equal to AREA_WORD_ID_LIMIT is refused.
                if (words[n] >= AREA_WORD_ID_LIMIT)
                    return tables_release_error(file, fmt::format("server {} list {} word {} is not below {}", s, l,
                                                                  words[n], AREA_WORD_ID_LIMIT));
                // Strict order also rules out duplicates: 4, 7, 7 fails at the second 7. The first
                // word has no predecessor, hence the n > 0 test.
                if (n > 0 && words[n] <= words[n - 1])
                    return tables_release_error(file, fmt::format("server {} list {} is not strictly ascending at "
                                                                  "word {}", s, l, words[n]));
            }
            // Moved only once the whole list has passed, since the tests above still read the
            // words.
            out[s][l] = std::move(words);
        }
    }
    return out;
}

}  // namespace ostwend::data
