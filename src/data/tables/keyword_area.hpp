#pragma once

// A keyword's area: its three word rows composed by priority with the game's random fill-in, the English name of a
// word and the encounter window of an area.

#include "data/tables/area_words.hpp"
#include "data/tables/lathrim_rng.hpp"

#include <optional>
#include <span>
#include <string>

namespace ostwend::data {

struct OfflineTables;

inline constexpr std::uint32_t KEYWORD_FIRST_WORD_FLAG_ID = 131;

struct KeywordArea {
    std::array<std::uint32_t, 3> word_ids{};
    std::uint32_t seed_base = 0;
    std::uint32_t field_seed = 0;  // x1
    std::array<std::uint32_t, 3> further_values{};  // x2, x3, x4
    LathrimWordAttrs attrs;
    std::uint32_t event_id = 0;
    DungeonSizeEntry dungeon_size_entry;
    LathrimRng rng;  // after x13
    bool first_word_flag = false;
    friend bool operator==(const KeywordArea&, const KeywordArea&) = default;
};

struct AreaEncounterWindow {
    std::uint64_t start_index = 0;
    std::int32_t raw_position = 0;
    std::array<std::uint32_t, 3> enemy_ids{};
    std::int16_t top_level = 0;
    std::uint8_t group = 0;
    std::uint8_t column = 0;
    friend bool operator==(const AreaEncounterWindow&, const AreaEncounterWindow&) = default;
};

/// The weather a field type allows for a drawn or composed weather.
std::int32_t keyword_weather_for_field_type(std::int32_t field_type, std::int32_t weather);

/// The composed area of ids (slot 0, 1, 2), or none when a word is missing.
std::optional<KeywordArea> compose_word_attrs(const OfflineTables& tables, const std::array<std::uint32_t, 3>& ids);

/// The English name of the first word row with that slot and id; `english_names` are the release's names in
/// word-row order.
std::optional<std::string> word_english_name(const OfflineTables& tables, std::span<const std::string> english_names,
                                             std::uint64_t slot, std::uint32_t id);

/// Three consecutive enemies of the area's encounter list and their top level, or none.
std::optional<AreaEncounterWindow> area_encounter_window(const OfflineTables& tables, const KeywordArea& area,
                                                         std::uint64_t group, std::int32_t bonus_mode,
                                                         std::uint32_t bonus_value);

/// The battle level the warp gate shows for a composed area on server word table 0..4: the top level of its
/// encounter window with no bonus, or none without a window.
std::optional<std::int16_t> area_battle_level(const OfflineTables& tables, const KeywordArea& area, std::uint64_t table);

}  // namespace ostwend::data
