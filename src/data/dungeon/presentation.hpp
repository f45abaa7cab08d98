#pragma once

// The look of a dungeon style: its fog record and colours, the decoration names that dress its rooms and,
// for style 8, its variant record, from the presentation tables of the room catalogue.

#include "data/core/asset_error.hpp"
#include "data/native/native_float.hpp"
#include "data/tables/dungeon_room_catalog.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::data {

struct DungeonAppearance {
    std::vector<std::string> decoration_names;  // list entry followed by its suffix
    std::string decoration_suffix;              // that suffix; empty without decoration names
    std::optional<DungeonPresentationEntry> variant;
    std::string resource_name;
    std::array<NativeFloat, 2> ranges{};
    std::uint32_t word = 0;
    std::uint32_t zero = 0;
    std::uint32_t fog_colour = 0;  // byte 0, byte 1, bits 16..31
    std::array<NativeFloat, 3> light{};
    std::uint32_t fog_base = 0;  // console address
    std::uint8_t record_index = 0;
    friend bool operator==(const DungeonAppearance&, const DungeonAppearance&) = default;
};

/// "invalid Lathrim dungeon appearance", "unrecovered Lathrim dungeon presentation route", "missing Lathrim fog
/// row", "invalid Lathrim dungeon resource selection".
std::expected<DungeonAppearance, AssetError> select_dungeon_appearance(const DungeonPresentationTables& tables,
                                                                       std::uint8_t style, std::uint8_t alternate,
                                                                       std::uint8_t origin_tier,
                                                                       std::uint32_t variant);

}  // namespace ostwend::data
