#pragma once

// The dungeon room catalogue of the game's executable: for each of the 12 dungeon styles three lists of 23 room
// choices and a final-room name, with the dungeon map and presentation tables the dungeon appearance uses.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::size_t DUNGEON_STYLE_COUNT = 12;
inline constexpr std::size_t DUNGEON_ROOM_CHOICES = 23;
inline constexpr std::uint32_t DUNGEON_ROOM_CHOICE_BYTES = 16;
inline constexpr std::uint32_t DUNGEON_ROOM_MAX_NAMES = 32;

struct RoomChoice {
    std::vector<std::string> names;
    std::uint8_t key = 0;       // door mask, + 0x10 start room, + 0x20 stair room
    std::uint32_t rotation = 0;  // f32 bit pattern
    friend bool operator==(const RoomChoice&, const RoomChoice&) = default;
};

struct DungeonMapTables {
    std::array<std::string, 10> names{};
    std::array<std::string, 4> texts{};
    friend bool operator==(const DungeonMapTables&, const DungeonMapTables&) = default;
};

struct DungeonPresentationEntry {
    std::array<std::string, 4> texts{};
    std::array<std::uint32_t, 12> words{};
    std::string label;
    std::uint32_t word = 0;
    friend bool operator==(const DungeonPresentationEntry&, const DungeonPresentationEntry&) = default;
};

struct DungeonPresentationTables {
    std::map<std::uint32_t, std::array<std::uint32_t, 9>> records;  // by address
    std::array<std::vector<std::string>, 5> name_lists{};
    std::array<std::string, 3> texts{};
    std::array<DungeonPresentationEntry, 4> entries{};
    friend bool operator==(const DungeonPresentationTables&, const DungeonPresentationTables&) = default;
};

struct DungeonRoomCatalog {
    std::array<std::array<std::vector<RoomChoice>, 3>, DUNGEON_STYLE_COUNT> room_lists{};  // [style][size class]
    std::array<std::string, DUNGEON_STYLE_COUNT> final_room_names{};
    DungeonMapTables map_tables;
    DungeonPresentationTables presentation_tables;
    friend bool operator==(const DungeonRoomCatalog&, const DungeonRoomCatalog&) = default;
};

struct DungeonStyleSource {
    const char* plain;
    const char* alternate;  // nullptr for styles 10 and 11
    std::array<std::uint32_t, 3> lists;
};

/// The styles' resource names and room list addresses (styles 8 and 9, and 4 and 11, share their lists).
inline constexpr std::array<DungeonStyleSource, DUNGEON_STYLE_COUNT> DUNGEON_STYLE_SOURCES = {{
    {"sd1", "sd1a", {0x69A7C0, 0x69A930, 0x69AC10}},
    {"sd2", "sd2a", {0x69B040, 0x69B1B0, 0x69B490}},
    {"sd3", "sd3a", {0x69B8C0, 0x69BA30, 0x69BD10}},
    {"sd5", "sd5a", {0x69C650, 0x69C7C0, 0x69CAA0}},
    {"sd6", "sd6a", {0x69CEB0, 0x69D020, 0x69D190}},
    {"sd7", "sd7a", {0x69D580, 0x69D6F0, 0x69D860}},
    {"sd8", "sd8a", {0x69DC70, 0x69DDE0, 0x69DF50}},
    {"sda", "sdaa", {0x69E360, 0x69E4D0, 0x69E640}},
    {"sd4", "sd4a", {0x69BF40, 0x69C0B0, 0x69C220}},
    {"sd9", "sd4a", {0x69BF40, 0x69C0B0, 0x69C220}},
    {"sdb", nullptr, {0x69E9B0, 0x69EB20, 0x69EC90}},
    {"sdba", nullptr, {0x69CEB0, 0x69D020, 0x69D190}},
}};
inline constexpr std::uint32_t DUNGEON_STYLE_NAMES = 0x338494;            // + 8 U
inline constexpr std::uint32_t DUNGEON_ALTERNATE_STYLE_NAMES = 0x3384F4;  // + 8 U
inline constexpr std::uint32_t DUNGEON_FINAL_ROOM_NAMES = 0x6B0A40;       // + 4 U

/// The catalogue; "unexpected Lathrim dungeon resource", "unexpected Lathrim alternate dungeon resource",
/// "invalid Lathrim room mesh count", the UTF-8 messages and program read errors.
std::expected<DungeonRoomCatalog, AssetError> read_dungeon_room_catalog(const ProgramImage& combined);

}  // namespace ostwend::data
