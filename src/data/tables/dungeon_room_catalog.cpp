/*
 * Builds the whole dungeon room catalogue from fixed addresses in the program image. For each
 * style it first compares the stored resource names with the expected ones, then reads the
 * final-room name and three lists of room choices; the map and presentation tables follow once all
 * styles are done. Every helper returns an expected, and the first error is passed straight up, so
 * a caller gets either a complete catalogue or none.
 */
#include "data/tables/dungeon_room_catalog.hpp"

#include "data/disc/exe.hpp"
#include "data/disc/program_words.hpp"
#include "data/tables/table_rows.hpp"

#include <utility>

namespace ostwend::data {
namespace {

// These are addresses of pointers: the word at each one holds the address of the name, which takes
// a second read.
constexpr std::array<std::uint32_t, 10> DUNGEON_MAP_NAME_POINTERS = {0x6B0030, 0x6B0034, 0x6B0038, 0x6B003C, 0x6B0040,
                                                                     0x6B0044, 0x6B0048, 0x6B004C, 0x6B0050, 0x6B0054};
// Unlike the name pointers above, these are the addresses of the texts themselves.
constexpr std::array<std::uint32_t, 4> DUNGEON_MAP_TEXTS = {0x6FCA88, 0x6FCA98, 0x6FCAA8, 0x6FCAB0};
// Table and record count, in reading order; a record read again replaces the earlier one.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 8> DUNGEON_NINE_WORD_TABLES = {{
    {0x6B0070, 4}, {0x6B0130, 4}, {0x6B01C0, 4}, {0x6B02E0, 4}, {0x6B0250, 4}, {0x6B0370, 4}, {0x6B0070, 5}, {0x6B0790, 4},
}};
// Order matters: the list at position k ends up in name_lists[k].
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> DUNGEON_NAME_LISTS = {{
    {0x6B0BA0, 52}, {0x6B0C70, 62}, {0x6B0D70, 37}, {0x6B0E10, 42}, {0x6B0EC0, 40},
}};
constexpr std::array<std::uint32_t, 3> DUNGEON_PRESENTATION_TEXTS = {0x6FCA70, 0x6FCA78, 0x6FCA80};
// Each source supplies three words. The first address appears twice, so words 0 to 2 and 3 to 5 of
// an entry are equal.
constexpr std::array<std::uint32_t, 4> DUNGEON_ENTRY_WORD_SOURCES = {0x6B1090, 0x6B1090, 0x6B10A0, 0x6B10B0};
constexpr std::uint32_t DUNGEON_ENTRY_TEXTS = 0x6FCAD0;
constexpr std::uint32_t DUNGEON_ENTRY_LABELS = 0x6FE4A0;
constexpr std::uint32_t DUNGEON_ENTRY_WORD = 0x49C16C;

// Moves the error out of the caller's local result, which must not be used for anything but
// returning afterwards.
std::unexpected<AssetError> dungeon_catalog_failure(AssetError& error) { return std::unexpected(std::move(error)); }

std::expected<std::string, AssetError> dungeon_text_at_pointer(const ProgramImage& image, std::uint32_t pointer) {
    auto address = read_program_u32(image, pointer);
    if (!address) return dungeon_catalog_failure(address.error());
    return read_program_text(image, *address);
}

// Decodes one 16-byte record: name list address at offset 0, name count at 4, key byte at 8 and
// rotation at 12. Bytes 9 to 11 are not read.
std::expected<RoomChoice, AssetError> read_room_choice(const ProgramImage& image, std::uint32_t at) {
    ProgramWords words{image};
    const std::uint32_t names = words.u32(at);
    const std::uint32_t count = words.u32(at + 4);
    if (words.error()) return words.failure();
    // Must come before the name loop, which trusts the count; 1 to 32 names are accepted.
    if (count == 0 || count > DUNGEON_ROOM_MAX_NAMES)
        return std::unexpected(AssetError::format("invalid Lathrim room mesh count"));
    RoomChoice choice;
    choice.key = words.u8(at + 8);
    choice.rotation = words.u32(at + 12);
    // The earlier check covered just the address and count; this one covers the key and rotation.
    if (words.error()) return words.failure();
    for (std::uint32_t k = 0; k < count; ++k) {
        auto name = read_utf8_name(image, names, k);
        if (!name) return dungeon_catalog_failure(name.error());
        choice.names.push_back(std::move(*name));
    }
    return choice;
}

std::expected<DungeonMapTables, AssetError> read_dungeon_map_tables(const ProgramImage& image) {
    DungeonMapTables tables;
    for (std::size_t k = 0; k < DUNGEON_MAP_NAME_POINTERS.size(); ++k) {
        auto name = dungeon_text_at_pointer(image, DUNGEON_MAP_NAME_POINTERS[k]);
        if (!name) return dungeon_catalog_failure(name.error());
        tables.names[k] = std::move(*name);
    }
    for (std::size_t k = 0; k < DUNGEON_MAP_TEXTS.size(); ++k) {
        auto text = read_program_text(image, DUNGEON_MAP_TEXTS[k]);
        if (!text) return dungeon_catalog_failure(text.error());
        tables.texts[k] = std::move(*text);
    }
    return tables;
}

std::expected<DungeonPresentationTables, AssetError> read_dungeon_presentation_tables(const ProgramImage& image) {
    DungeonPresentationTables tables;
    ProgramWords words{image};
    // The nine words make a record 36 bytes long, so record 2 of the table at 0x6B0130 starts at
    // 0x6B0178.
    for (const auto& [table, count] : DUNGEON_NINE_WORD_TABLES) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t at = table + 36 * i;
            std::array<std::uint32_t, 9> record{};
            for (std::uint32_t k = 0; k < record.size(); ++k) record[k] = words.u32(at + 4 * k);
            if (words.error()) return words.failure();
            // Keyed by address, so the second pass over 0x6B0070 rewrites its first four records
            // and adds a fifth at 0x6B0100. The 33 records read leave 29 in the map.
            tables.records[at] = record;
        }
    }
    auto lists = read_utf8_name_groups(image, DUNGEON_NAME_LISTS);
    if (!lists) return dungeon_catalog_failure(lists.error());
    // Relies on the group reader having returned at least one list for each of the five name_lists
    // slots.
    for (std::size_t k = 0; k < tables.name_lists.size(); ++k) tables.name_lists[k] = std::move((*lists)[k]);
    for (std::size_t k = 0; k < DUNGEON_PRESENTATION_TEXTS.size(); ++k) {
        auto text = read_program_text(image, DUNGEON_PRESENTATION_TEXTS[k]);
        if (!text) return dungeon_catalog_failure(text.error());
        tables.texts[k] = std::move(*text);
    }
    for (std::uint32_t i = 0; i < tables.entries.size(); ++i) {
        DungeonPresentationEntry& entry = tables.entries[i];
        for (std::uint32_t j = 0; j < entry.texts.size(); ++j) {
            // An entry spans four 16-byte texts, 64 bytes in all: entry 1, text 2 is at 0x6FCAD0 +
            // 64 + 32 = 0x6FCB30.
            auto text = read_program_text(image, DUNGEON_ENTRY_TEXTS + 64 * i + 16 * j);
            if (!text) return dungeon_catalog_failure(text.error());
            entry.texts[j] = std::move(*text);
        }
        // These addresses do not depend on i, so all four entries receive the same twelve words.
        // With s = 2 and k = 1, words[7] comes from 0x6B10A4.
        for (std::size_t s = 0; s < DUNGEON_ENTRY_WORD_SOURCES.size(); ++s)
            for (std::uint32_t k = 0; k < 3; ++k) entry.words[3 * s + k] = words.u32(DUNGEON_ENTRY_WORD_SOURCES[s] + 4 * k);
        if (words.error()) return words.failure();
        auto label = read_program_text(image, DUNGEON_ENTRY_LABELS + 16 * i);
        if (!label) return dungeon_catalog_failure(label.error());
        entry.label = std::move(*label);
        // Also a fixed address, so this word is the same in every entry; the label above does
        // vary, in steps of 16 bytes.
        entry.word = words.u32(DUNGEON_ENTRY_WORD);
        if (words.error()) return words.failure();
    }
    return tables;
}

}  // namespace

std::expected<DungeonRoomCatalog, AssetError> read_dungeon_room_catalog(const ProgramImage& combined) {
    DungeonRoomCatalog catalog;
    for (std::uint32_t u = 0; u < DUNGEON_STYLE_COUNT; ++u) {
        const DungeonStyleSource& style = DUNGEON_STYLE_SOURCES[u];
        // Name pointers are 8 bytes apart. Twelve styles take 96 bytes, which ends exactly where
        // the alternate table begins, at 0x3384F4.
        auto plain = dungeon_text_at_pointer(combined, DUNGEON_STYLE_NAMES + 8 * u);
        if (!plain) return dungeon_catalog_failure(plain.error());
        // Compared before any room list of the style is read, so an image with a different name
        // here stops with this message.
        if (*plain != style.plain) return std::unexpected(AssetError::format("unexpected Lathrim dungeon resource"));
        // Styles 10 and 11 have a null alternate; the test also keeps the string comparison below
        // from being given a null pointer.
        if (style.alternate) {
            auto alternate = dungeon_text_at_pointer(combined, DUNGEON_ALTERNATE_STYLE_NAMES + 8 * u);
            if (!alternate) return dungeon_catalog_failure(alternate.error());
            if (alternate->size() != 4 || *alternate != style.alternate)
                return std::unexpected(AssetError::format("unexpected Lathrim alternate dungeon resource"));
        }
        auto final_room = dungeon_text_at_pointer(combined, DUNGEON_FINAL_ROOM_NAMES + 4 * u);
        if (!final_room) return dungeon_catalog_failure(final_room.error());
        catalog.final_room_names[u] = std::move(*final_room);
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::uint32_t i = 0; i < DUNGEON_ROOM_CHOICES; ++i) {
                // A list is 23 records of 16 bytes, 368 in total: the first list of style 0 runs
                // from 0x69A7C0 up to 0x69A930, where its second begins. Styles that share list
                // addresses each get their own copy.
                auto choice = read_room_choice(combined, style.lists[c] + DUNGEON_ROOM_CHOICE_BYTES * i);
                if (!choice) return dungeon_catalog_failure(choice.error());
                catalog.room_lists[u][c].push_back(std::move(*choice));
            }
        }
    }
    auto map = read_dungeon_map_tables(combined);
    if (!map) return dungeon_catalog_failure(map.error());
    catalog.map_tables = std::move(*map);
    auto presentation = read_dungeon_presentation_tables(combined);
    if (!presentation) return dungeon_catalog_failure(presentation.error());
    catalog.presentation_tables = std::move(*presentation);
    return catalog;
}

}  // namespace ostwend::data
