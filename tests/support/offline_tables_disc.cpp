/*
 * Writes made-up game tables into the memory of an executable and its overlay and, field by field,
 * the model a reader is expected to get from them. write_offline_tables runs the writers; TextArea
 * hands out room for texts and lists, and SplitMemory sends a write to the file that covers the
 * address. Values are worked out from row numbers, so a misread row tends to show as a wrong
 * number. The order counts: later writers use skills, names and rows that earlier ones left in the
 * model or in memory. The two JSON functions print parts of the finished model.
 */
#include "support/offline_tables_disc.hpp"

#include "data/tables/lathrim_boss_script.hpp"
#include "support/field_scene_tables.hpp"
#include "support/iso_builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <tuple>

namespace ostwend::support {
namespace {

using data::LathrimSkillParam;
using data::TableText;

constexpr std::uint32_t OVERLAY_BASE = 0x537600;

// Hands out addresses of a region in turn and writes texts there.
class TextArea {
public:
    // The region is [from, to): the last block may end exactly at its end. It should start on a
    // multiple of 4, since take() rounds sizes and not addresses.
    TextArea(ProgramMemory& memory, std::uint32_t from, std::uint32_t to) : memory_(memory), next_(from), end_(to) {}

    /// Leaves [from, to) alone: the tables stored in place there.
    void skip(std::uint32_t from, std::uint32_t to) {
        // One hole is kept, so a second call replaces the first. The initial hole_to_ of 0 makes
        // the test in take() fail, which means no hole.
        hole_from_ = from;
        hole_to_ = to;
    }
    std::uint32_t take(std::uint32_t bytes) {
        // A block that would touch the hole moves behind it as a whole, and the bytes before the
        // hole stay unused. With a hole from 100 to 200 and next_ at 96, 4 bytes still fit at 96,
        // but 8 bytes go to 200.
        if (next_ < hole_to_ && next_ + bytes > hole_from_) next_ = hole_to_;
        const std::uint32_t at = next_;
        // Rounded up to whole words, so that pointer lists and records taken after a text stay
        // aligned: 9 bytes use up 12.
        next_ += (bytes + 3) & ~3u;
        // Thrown before the caller has an address to write to, so a full region is reported before
        // its neighbour is touched.
        if (next_ > end_) throw std::logic_error("the synthetic table region is full");
        return at;
    }
    std::uint32_t text(std::span<const std::uint8_t> bytes) {
        const std::uint32_t at = take(static_cast<std::uint32_t>(bytes.size() + 1));
        memory_.put_text(at, bytes);
        return at;
    }
    std::uint32_t text(std::string_view s) { return text({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}); }
    ProgramMemory& memory() { return memory_; }

private:
    ProgramMemory& memory_;
    std::uint32_t next_;
    std::uint32_t end_;
    std::uint32_t hole_from_ = 0;
    std::uint32_t hole_to_ = 0;
};

TableText table_text(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> word_initializer_code() {
    const auto code = read_file(OSTWEND_SYNTHETIC_WORD_INITIALIZER);
    // WORD_INITIALIZER_END is the address of the body's last word, not the one behind it, hence
    // the 4 bytes more. A body from 0x100 to an end of 0x10C would need 16 bytes.
    if (code.size() < data::WORD_INITIALIZER_END + 4 - data::WORD_INITIALIZER_START)
        throw std::logic_error("the synthetic word initializer is shorter than its body");
    return code;
}

// A skill record and the model of it; its two texts (0: none) are written to the text area.
LathrimSkillParam write_skill(ProgramMemory& memory, TextArea& texts, std::uint32_t address, std::uint32_t seed,
                              std::string_view first, std::string_view second, TableText& first_out,
                              TableText& second_out) {
    // The seed spreads different values over the fields, with both signs among them. Seed 8 gives
    // attack 25, hit -10, attributes 50 to 55, condition -8, cost 56, kind 7 and level 8. The
    // record's address goes into the model alone, as the record has no field for it.
    LathrimSkillParam p;
    p.source_address = address;
    p.attack = static_cast<std::int16_t>(seed * 3 + 1);
    p.hit = static_cast<std::int16_t>(-static_cast<int>(seed) - 2);
    // The sum is unsigned and wraps for seeds below 3; the cast to 16 bits then gives the negative
    // number: seed 0 gives -30 to -25.
    for (std::size_t k = 0; k < 6; ++k) p.attributes[k] = static_cast<std::int16_t>(seed * 10 + k - 30);
    p.condition = -static_cast<std::int32_t>(seed);
    p.trigger_range = 0x1000 + seed;
    p.target_range = 0x2000 + seed;
    p.target_type = static_cast<std::int32_t>(seed % 4);
    p.cost = static_cast<std::int32_t>(seed * 7);
    p.kind = static_cast<std::int32_t>(seed % 9) - 1;
    p.level = static_cast<std::int16_t>(seed % 99);
    p.damage_rate = static_cast<std::int16_t>(100 + seed);
    // An empty text is written as address 0 and takes no room, and the model gets an empty text
    // for it.
    const std::uint32_t first_at = first.empty() ? 0 : texts.text(first);
    const std::uint32_t second_at = second.empty() ? 0 : texts.text(second);
    first_out = table_text(first);
    second_out = table_text(second);
    memory.put_u32(address, first_at);
    memory.put_u32(address + 4, second_at);
    memory.put_u16(address + 8, static_cast<std::uint16_t>(p.attack));
    memory.put_u16(address + 10, static_cast<std::uint16_t>(p.hit));
    for (std::uint32_t k = 0; k < 6; ++k) memory.put_u16(address + 12 + 2 * k, static_cast<std::uint16_t>(p.attributes[k]));
    // In the order of the record, offsets 24 to 44. With the two halfwords after them, 52 of the
    // 56 bytes between records are used.
    const std::uint32_t words[] = {static_cast<std::uint32_t>(p.condition), p.trigger_range, p.target_range,
                                   static_cast<std::uint32_t>(p.target_type), static_cast<std::uint32_t>(p.cost),
                                   static_cast<std::uint32_t>(p.kind)};
    for (std::uint32_t k = 0; k < 6; ++k) memory.put_u32(address + 24 + 4 * k, words[k]);
    memory.put_u16(address + 48, static_cast<std::uint16_t>(p.level));
    memory.put_u16(address + 50, static_cast<std::uint16_t>(p.damage_rate));
    return p;
}

// One value of the cycle stands for an unset attribute and is stored as 255; the others are
// shifted by low. With unset_at 21 and low -10, value 0 gives -10, 20 gives 10 and 21 gives 255.
std::int32_t word_attr(std::uint32_t value, std::uint32_t unset_at, std::int32_t low) {
    return value == unset_at ? 255 : static_cast<std::int32_t>(value) + low;
}

// Fills the word rows, the dungeon sizes and the initializer code with its selector, each next to
// its model. n counts rows over all runs, while k is the run a row belongs to.
void write_words(ProgramMemory& offline, OfflineTablesModel& model) {
    TextArea texts{offline, 0x338600, 0x33A000};  // above the field resource rows and the style names
    const char* const first_names[] = {"Bursting", "Hidden", "Expansive", "Boundless", "Closed", "Quiet"};
    std::size_t n = 0;
    for (std::size_t k = 0; k < data::WORD_RUN_LENGTHS.size(); ++k) {
        for (std::size_t i = 0; i < data::WORD_RUN_LENGTHS[k]; ++i, ++n) {
            const auto u = static_cast<std::uint32_t>(n);
            data::WordRow row;
            row.text = table_text(fmt::format("Wort{:03}", n));
            row.text.push_back(static_cast<std::uint8_t>(0x81 + n % 16));  // a byte of the native encoding
            // Three runs in a row share a group and differ in slot: run 4 has slot 1 of group 2.
            row.slot = k % 3;
            row.id = 1000 + u;
            row.priority = static_cast<std::int32_t>(n % 7) - 3;
            row.group = static_cast<std::uint8_t>(k / 3 + 1);
            // Cycles of different lengths, eight of them with one value that becomes 255. Row 21
            // gets 8, 10, 255, 1, 2, 3, 255, 9, 1. The second value is never unset and stays
            // within 0 to 10, the indices of the eleven dungeon sizes below.
            row.attrs = {word_attr(u % 13, 12, 0),      static_cast<std::int32_t>(u % 11), word_attr(u % 11, 10, 0),
                         word_attr(u % 4, 3, 0),        word_attr((u + 1) % 4, 3, 0),       word_attr(u % 6, 0, 0),
                         word_attr(u % 22, 21, -10),    word_attr(u * 3 % 22, 21, -10),     word_attr(u % 4, 3, 0)};
            const std::uint32_t at = data::WORD_ROWS_ADDRESS + data::WORD_ROW_BYTES * u;
            offline.put_u32(at, texts.text(row.text));
            offline.put_u32(at + 4, row.id);
            offline.put_u32(at + 8, static_cast<std::uint32_t>(row.priority));
            const std::int32_t fields[] = {row.attrs.field_type, row.attrs.dungeon_size, row.attrs.weather,
                                           row.attrs.ground,     row.attrs.object,       row.attrs.area_level,
                                           row.attrs.enemy_ofs,  row.attrs.item_ofs,     row.attrs.circle_ofs};
            for (std::uint32_t f = 0; f < 9; ++f) offline.put_u32(at + 12 + 4 * f, static_cast<std::uint32_t>(fields[f]));
            model.words.push_back(std::move(row));
            // These names are a list of their own, unrelated to the row's text; word_names_json
            // prints them.
            model.word_names.push_back(n < 6 ? first_names[n] : fmt::format("Word {}", n));
        }
    }
    model.dungeon_sizes = {{2, 5}, {2, 5}, {2, 7}, {3, 7}, {3, 9}, {4, 7}, {4, 9}, {4, 11}, {5, 7}, {5, 9}, {5, 11}};
    for (std::uint32_t i = 0; i < model.dungeon_sizes.size(); ++i) {
        offline.put_u32(data::DUNGEON_SIZE_TABLE_ADDRESS + 8 * i, model.dungeon_sizes[i].first);
        offline.put_u32(data::DUNGEON_SIZE_TABLE_ADDRESS + 8 * i + 4, model.dungeon_sizes[i].second);
    }
    offline.put(data::WORD_INITIALIZER_START, word_initializer_code());
    offline.put_u32(data::WORD_PROGRESSION_SELECTOR_ADDRESS, 4);
    // The grants of word_initializer.s.
    const std::pair<std::uint32_t, std::uint32_t> grants[] = {{48, 48},   {116, 129}, {131, 144}, {146, 149}, {161, 172},
                                                              {176, 188}, {190, 199}, {205, 219}, {221, 232}, {236, 243},
                                                              {250, 263}, {266, 277}, {281, 295}};
    // Both ends of a range belong to it. An id is bit id % 32 of word id / 32, so 48 sets bit 16
    // of word 1. This list and the assembly have to grant the same ids, or the model no longer
    // describes the code.
    for (const auto& [first, last] : grants)
        for (std::uint32_t id = first; id <= last; ++id) model.word_progression.bits[id / 32] |= 1u << (id % 32);
}

void write_short_lists(ProgramMemory& offline, OfflineTablesModel& model) {
    auto& q = model.short_lists.parameters;
    for (std::size_t i = 0; i < 10; ++i) q[i] = static_cast<std::int16_t>(3 * i) - 5;
    const std::int16_t common[] = {3, -1, 5, 2, 0}, l2[] = {1, 2, 7, -3, 0};
    std::copy(std::begin(common), std::end(common), q.begin() + 10);
    std::copy(std::begin(l2), std::end(l2), q.begin() + 15);
    for (std::uint32_t i = 0; i < 20; ++i) offline.put_u16(data::SHORT_LIST_PARAMETERS_ADDRESS + 2 * i, static_cast<std::uint16_t>(q[i]));
    for (std::uint32_t j = 0; j < 10; ++j) {
        const std::uint32_t list = 0x345100 + 0x40 * j;
        offline.put_u32(data::SHORT_LIST_ADDRESSES_ADDRESS + 4 * j, list);
        // No length is written with the lists: list 2 has 8 entries and the rest have 6.
        const int entries = j == 2 ? 8 : 6;
        for (int k = 0; k < entries; ++k) {
            // List 0 runs from -50 to -45, by way of an unsigned wrap and the cast, and list 2
            // from 150 to 157.
            const auto value = static_cast<std::int16_t>(j * 100 + static_cast<std::uint32_t>(k) - 50);
            offline.put_u16(list + 2 * static_cast<std::uint32_t>(k), static_cast<std::uint16_t>(value));
            model.short_lists.lists[j].push_back(value);
        }
    }
}

// Lays the id lists end to end from 0x640020 and notes each one's address and length in the
// directory. Row 8 is group 1, column 1, and has 8 % 10 + 3 = 11 ids, beginning with 296 and 1.
void write_encounters(ProgramMemory& overlay, OfflineTablesModel& model) {
    std::uint32_t list = 0x640020;
    for (std::uint32_t r = 0; r < data::ENCOUNTER_ROW_COUNT; ++r) {
        data::EncounterRow row{.list_address = list, .group = static_cast<std::uint8_t>(r / 7),
                               .column = static_cast<std::uint8_t>(r % 7)};
        const std::uint32_t count = r % 10 + 3;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The remainder keeps ids at 305 or less, so the highest id, 306, stands in one place
            // alone: the last of row 34's seven ids. A reader that misses it finds a smaller
            // maximum.
            const std::uint32_t id = r == 34 && i == count - 1 ? 306 : (r * 37 + i * 11) % 306;
            overlay.put_u32(list + 4 * i, id);
            row.ids.push_back(id);
        }
        overlay.put_u32(data::ENCOUNTER_DIRECTORY_ADDRESS + 8 * r, list);
        overlay.put_u32(data::ENCOUNTER_DIRECTORY_ADDRESS + 8 * r + 4, count);
        list += 4 * count;
        model.encounters.push_back(std::move(row));
    }
    // write_enemies sizes its tables by this, 307 rows from 0 to 306, so the encounters have to be
    // written before it.
    model.max_id = 306;
}

void write_sound_tables(ProgramMemory& overlay, OfflineTablesModel& model) {
    constexpr std::size_t SHARED_TABLE = 12, SHARED_WITH = 7;
    // Table 0 lies highest and ends at the directory; each later one lies below the one before.
    std::uint32_t end = data::ENEMY_SOUND_DIRECTORY_ADDRESS;
    for (std::uint32_t i = 0; i < data::ENEMY_SOUND_TABLE_COUNT; ++i) {
        if (i == SHARED_TABLE) {
            // Table 12 has no bytes of its own: it repeats the address and entries of table 7. The
            // variable end stays put, so table 13 lies directly below table 11. The shared table
            // must have the lower number, as its values are read from the model.
            model.sound_directory.push_back(model.sound_directory[SHARED_WITH]);
            model.sound_tables.push_back(model.sound_tables[SHARED_WITH]);
            continue;
        }
        const std::uint32_t count = i % 4 + 1;
        const std::uint32_t start = end - data::ENEMY_SOUND_ENTRY_BYTES * count;
        data::EnemySoundTable table;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t at = start + data::ENEMY_SOUND_ENTRY_BYTES * k;
            // An entry without a sound holds a negative word, and not the same one each time:
            // entry 1 of table 11 (5 * 11 + 1 = 56) holds -2. The model has a default entry there,
            // although a byte is written behind the word all the same.
            const bool none = (i * 5 + k) % 7 == 0;
            // 0xFFFF is an ordinary id here, the largest that fits 16 bits, and differs from the
            // 32-bit -1 of a missing sound.
            const std::uint32_t id = i == 18 && k == 0 ? 0xFFFF : 300 * i + k;
            const auto entry_byte = static_cast<std::uint8_t>((i + k) % 3);
            overlay.put_u32(at, none ? static_cast<std::uint32_t>(-1 - static_cast<std::int32_t>(k)) : id);
            const std::uint8_t b[] = {entry_byte};
            overlay.put(at + 4, b);
            table.push_back(none ? data::EnemySoundEntry{}
                                 : data::EnemySoundEntry{true, static_cast<std::uint16_t>(id), entry_byte, entry_byte != 0});
        }
        model.sound_directory.push_back(start);
        model.sound_tables.push_back(std::move(table));
        end = start;
    }
    for (std::uint32_t i = 0; i < data::ENEMY_SOUND_TABLE_COUNT; ++i)
        overlay.put_u32(data::ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * i, model.sound_directory[i]);
}

// What a row holds itself, kept apart from its presentation because a borrowing row shows the
// texts of another row: the name is its own, the rest comes from the source row.
struct EnemyTexts {
    TableText name, second, fixed;
    std::vector<TableText> slots;
};

// Writes the two skill tables first, then the rows, then works out the presentations. Rows refer
// to shared skills by index, so those must be in the model before the row loop copies them.
void write_enemies(ProgramMemory& offline, ProgramMemory& overlay, TextArea& texts, OfflineTablesModel& model) {
    TextArea shared_texts{offline, 0x3B2000, 0x3B4000};
    std::vector<std::array<TableText, 2>> shared_skill_texts;
    for (std::uint32_t i = 0; i <= 40; ++i) {
        std::array<TableText, 2> t;
        model.shared_skills.push_back(write_skill(offline, shared_texts, data::SHARED_SKILL_TABLE_ADDRESS + 56 * i, 500 + i,
                                                  fmt::format("Shared {}", i), i % 3 == 0 ? "" : fmt::format("Shared text {}", i),
                                                  t[0], t[1]));
        shared_skill_texts.push_back(t);
    }
    TableText unused[2];
    // write_boss13 uses the first three of these again and adds records 84 to 88 to the same
    // table.
    for (std::uint32_t i = 0; i < 24; ++i)
        model.overlay_skills.push_back(write_skill(overlay, texts, data::OVERLAY_SKILL_TABLE_ADDRESS + 56 * i, 900 + i,
                                                   i % 2 ? "" : fmt::format("Boss skill {}", i), "", unused[0], unused[1]));

    std::vector<EnemyTexts> own(model.max_id + 1);
    std::vector<std::array<std::array<TableText, 2>, data::ENEMY_SKILL_SLOTS>> skill_texts(model.max_id + 1);
    for (std::uint32_t n = 0; n <= model.max_id; ++n) {
        const std::uint32_t r = data::enemy_row_address(n);
        data::EnemyRow row;
        EnemyTexts& t = own[n];
        if (n % 17 != 5) t.name = table_text(fmt::format("Enemy {}", n));
        overlay.put_u32(r, t.name.empty() ? 0 : texts.text(t.name));
        // A borrowing row has the marker in word_a and its source's number at offset 20. Row 23
        // borrows from row 22; row 13 names itself, so a row may be its own source.
        const bool borrowed = n % 10 == 3;
        row.word_a = borrowed ? data::ENEMY_BORROWED_PRESENTATION : 100 + n;
        overlay.put_u32(r + 8, row.word_a);
        if (borrowed) overlay.put_u32(r + 20, n == 13 ? 13 : n - 1);
        row.level = static_cast<std::int16_t>(n * 3 % 60 + 1);
        overlay.put_u16(r + 14, static_cast<std::uint16_t>(row.level));
        row.word_b = 0xB0000 + n;
        row.word_c = 0xC0000 + n;
        row.word_d = 0xD0000 + n;
        overlay.put_u32(r + 24, row.word_b);
        overlay.put_u32(r + 28, row.word_c);
        overlay.put_u32(r + 112, row.word_d);
        for (std::uint32_t i = 0; i < 10; ++i) {
            // From -1000 in row 0 up to 2069 in row 306. The first three go to h and the other
            // seven to h_rest, though they lie side by side from offset 36; the eighth of h_rest
            // is at offset 100.
            const auto h = static_cast<std::int16_t>(n * 10 + i) - 1000;
            overlay.put_u16(r + 36 + 2 * i, static_cast<std::uint16_t>(h));
            (i < 3 ? row.h[i] : row.h_rest[i - 3]) = static_cast<std::int16_t>(h);
        }
        row.h_rest[7] = static_cast<std::int16_t>(7000 + n);
        overlay.put_u16(r + 100, static_cast<std::uint16_t>(row.h_rest[7]));
        for (std::uint32_t i = 0; i < 6; ++i) {
            row.k[i] = static_cast<std::int16_t>(-static_cast<int>(n + i));
            overlay.put_u16(r + 56 + 2 * i, static_cast<std::uint16_t>(row.k[i]));
        }
        row.p = {static_cast<std::int16_t>(2 * n), static_cast<std::int16_t>(2 * n + 1)};
        overlay.put_u16(r + 68, static_cast<std::uint16_t>(row.p[0]));
        overlay.put_u16(r + 70, static_cast<std::uint16_t>(row.p[1]));
        for (std::uint32_t i = 0; i < 10; ++i) {
            row.e[i] = 0xE0000000u + n * 16 + i;
            overlay.put_u32(r + 176 + 4 * i, row.e[i]);
        }
        // Slots 2 and 3 have no record in the row. Records of 56 bytes at 216 and 272 end at 328,
        // where two index words into the shared table fill the 8 bytes before slot 4 at 336.
        const std::uint32_t own_slots[] = {216, 272, 0, 0, 336, 392};
        // The seed n * 8 + s differs for each slot of each row. About a third of the rows have no
        // first text and a quarter no second.
        for (std::uint32_t s : {0u, 1u, 4u, 5u})
            row.skills[s] = write_skill(overlay, texts, r + own_slots[s], n * 8 + s,
                                        n % 3 == 0 ? "" : fmt::format("Skill {}.{}", n, s),
                                        n % 4 == 1 ? "" : fmt::format("About {}.{}", n, s), skill_texts[n][s][0],
                                        skill_texts[n][s][1]);
        // 0 means no skill, and 1 to 40 name a record; negative indices occur as well. Row 1 has
        // -1 here and 3 below, row 2 has 3 here and -5 below.
        const std::int32_t i2 = n % 5 == 0 ? 0 : n % 7 == 1 ? -1 : static_cast<std::int32_t>(n % 40) + 1;
        const std::int32_t i3 = n % 6 == 0 ? 0 : n % 11 == 2 ? -5 : static_cast<std::int32_t>(n * 3 % 41);
        row.shared_skill_2 = static_cast<std::uint32_t>(i2);
        row.shared_skill_3 = static_cast<std::uint32_t>(i3);
        overlay.put_u32(r + 328, row.shared_skill_2);
        overlay.put_u32(r + 332, row.shared_skill_3);
        for (const auto& [slot, index] : {std::pair{2u, i2}, std::pair{3u, i3}}) {
            if (index == 0) continue;
            // Negative indices are read as record 0, while the row keeps the index as written.
            // Index 0 itself was skipped above and leaves the slot empty, so the rows reach record
            // 0 through negative indices alone.
            const auto record = static_cast<std::size_t>(std::max(index, 0));
            row.skills[slot] = model.shared_skills[record];
            skill_texts[n][slot] = shared_skill_texts[record];
        }
        // The fields this row holds as another row's presentation source.
        if (n % 4 != 2) t.second = table_text(fmt::format("Second {}", n));
        // Address 0 when n % 4 is 2. write_boss13 reads this address back for row 131, which has a
        // text.
        overlay.put_u32(r + 172, t.second.empty() ? 0 : texts.text(t.second));
        if (n % 5 != 4) {
            // The names lie in slots of fixed size in one block, so a single address leads to
            // them. Rows where n % 5 is 4 have no block: address 0 and an empty list.
            const std::uint32_t table = texts.take(data::ENEMY_NAME_SLOTS * data::ENEMY_NAME_SLOT_BYTES);
            for (std::uint32_t i = 0; i < data::ENEMY_NAME_SLOTS; ++i) {
                std::string slot = n == FIELD_ENEMY_ROW ? field_enemy_clip_name(i) : fmt::format("Motion {}.{}", n, i);
                if (n % 6 == 1 && i == 2) slot.clear();
                if (n % 9 == 0 && i == 15) slot.assign(data::ENEMY_NAME_SLOT_BYTES, 'x');  // fills the slot, no NUL
                // Filler stands behind the name's NUL, so a reader that takes the whole slot
                // instead of stopping at the NUL gets a longer name. A name as long as the slot
                // gets no NUL.
                std::vector<std::uint8_t> bytes = pattern_bytes(data::ENEMY_NAME_SLOT_BYTES, n * 16 + i);
                std::copy(slot.begin(), slot.end(), bytes.begin());
                if (slot.size() < bytes.size()) bytes[slot.size()] = 0;
                overlay.put(table + data::ENEMY_NAME_SLOT_BYTES * i, bytes);
                t.slots.push_back(table_text(slot));
            }
            overlay.put_u32(r + 128, table);
        } else {
            overlay.put_u32(r + 128, 0);
        }
        t.fixed = table_text(n == FIELD_ENEMY_ROW ? std::string(FIELD_ENEMY_MODEL_FILE) : fmt::format("Fixed {}", n));
        const std::uint8_t nul[] = {0};
        overlay.put(r + 136, t.fixed);
        // The text is stored in the row itself, from 136 up to the address at 172, so with its NUL
        // it must not exceed 36 bytes.
        overlay.put(r + 136 + static_cast<std::uint32_t>(t.fixed.size()), nul);
        model.enemy_levels.push_back(static_cast<std::uint16_t>(row.level));
        model.enemy_rows.push_back(row);
    }
    // Sources are looked up in the finished rows. Row 33 keeps its name Enemy 33 and its skill
    // texts but takes Second 32, the fixed name, the slot names and the words b and c (0xB0020 for
    // b) from row 32.
    for (std::uint32_t n = 0; n <= model.max_id; ++n) {
        const data::EnemyRow& row = model.enemy_rows[n];
        const std::uint32_t s = row.word_a == data::ENEMY_BORROWED_PRESENTATION ? (n == 13 ? 13 : n - 1) : n;
        data::EnemyPresentation p;
        p.name = own[n].name;
        p.source_name = own[s].second;
        p.fixed_name = own[s].fixed;
        p.slot_names = own[s].slots;
        // Stays empty when the source row has no slot table, as its list is then empty.
        if (p.slot_names.size() > 6) p.slot6_copy = p.slot_names[6];
        for (std::size_t k = 0; k < data::ENEMY_SKILL_SLOTS; ++k) {
            p.skill_texts_a[k] = skill_texts[n][k][0];
            p.skill_texts_b[k] = skill_texts[n][k][1];
        }
        p.source_word_b = model.enemy_rows[s].word_b;
        p.source_word_c = model.enemy_rows[s].word_c;
        p.word_a = row.word_a;
        model.presentations.push_back(std::move(p));
    }
}

// Gives each id its trail and point records, from two regions that meet at 0x64D000. The address
// and count of each go into the model too, for enemy_records_json.
void write_trails(ProgramMemory& overlay, TextArea& texts, OfflineTablesModel& model) {
    TextArea trail_area{overlay, data::TRAIL_LOCATION_FIRST, 0x64D000};
    TextArea point_area{overlay, 0x64D000, data::POINT_LOCATION_LAST + 1};
    auto& trails = model.record_locations.trails;
    auto& points = model.record_locations.points;
    for (std::uint32_t n = 0; n < data::ENEMY_ID_COUNT; ++n) {
        // Id 3 has the same address and count as id 2, and the model repeats its records; no
        // memory is taken. Id 0 never gets here, so there is always an entry to copy.
        if (n % 4 == 3) {  // shares the entries of the id before
            trails.push_back(trails.back());
            points.push_back(points.back());
            model.trails.push_back(model.trails.back());
            model.points.push_back(model.points.back());
            continue;
        }
        const std::uint32_t trail_count = n % 3 + 1;
        const std::uint32_t trail_at = trail_area.take(data::TRAIL_RECORD_BYTES * trail_count);
        trails.push_back({trail_at, trail_count});
        std::vector<data::TrailRecord> trail_list;
        for (std::uint32_t i = 0; i < trail_count; ++i) {
            const std::uint32_t t = trail_at + data::TRAIL_RECORD_BYTES * i;
            data::TrailRecord record;
            record.address = t;
            // Latin-1 names, as the game stores them, and their UTF-8 form.
            const std::string a = fmt::format("Klinge {}.{} \xE9", n, i), b = fmt::format("Tr\xE4ne {}", n);
            const auto a_bytes = std::span{reinterpret_cast<const std::uint8_t*>(a.data()), a.size()};
            const auto b_bytes = std::span{reinterpret_cast<const std::uint8_t*>(b.data()), b.size()};
            record.text_a = fmt::format("Klinge {}.{} \xC3\xA9", n, i);
            record.text_b = fmt::format("Tr\xC3\xA4ne {}", n);
            overlay.put_u32(t, texts.text(a_bytes));
            overlay.put_u32(t + 4, texts.text(b_bytes));
            for (std::uint32_t k = 0; k < 3; ++k) {
                record.w[k] = 0x57000000u + n * 4 + k;
                overlay.put_u32(t + 8 + 4 * k, record.w[k]);
            }
            record.v = {static_cast<std::int16_t>(-static_cast<int>(n)), static_cast<std::int16_t>(n * 2 + i)};
            overlay.put_u16(t + 20, static_cast<std::uint16_t>(record.v[0]));
            overlay.put_u16(t + 22, static_cast<std::uint16_t>(record.v[1]));
            // From 1 to 4 and independent of the point records below: the trail of id 0 has 1
            // here, and id 0 has no points.
            record.point_count = static_cast<std::uint16_t>((n + i) % 4 + 1);
            overlay.put_u16(t + 24, record.point_count);
            for (std::uint32_t k = 0; k < 16; ++k) {
                record.x[k] = 0x58000000u + n * 64 + i * 16 + k;
                overlay.put_u32(t + 32 + 4 * k, record.x[k]);
            }
            trail_list.push_back(std::move(record));
        }
        model.trails.push_back(std::move(trail_list));

        // Ids with a remainder of 0 or 1 have no points; they get address 0 and count 0 and take
        // nothing from the region.
        const std::uint32_t point_count = n % 5 < 2 ? 0 : n % 3 + 1;
        const std::uint32_t point_at = point_count ? point_area.take(data::POINT_RECORD_BYTES * point_count) : 0;
        points.push_back({point_at, point_count});
        std::vector<data::PointRecord> point_list;
        for (std::uint32_t i = 0; i < point_count; ++i) {
            data::PointRecord record;
            record.address = point_at + data::POINT_RECORD_BYTES * i;
            for (std::uint32_t k = 0; k < 8; ++k) {
                record.y[k] = 0x59000000u + n * 32 + i * 8 + k;
                overlay.put_u32(record.address + 4 * k, record.y[k]);
            }
            point_list.push_back(record);
        }
        model.points.push_back(std::move(point_list));
    }
}

// Writes each table's list of row addresses at its own base and the rows themselves one behind the
// other. A word tells where it belongs: word 3 of row 2 in table 1 is 0x01002003.
void write_pointer_rows(ProgramMemory& overlay, OfflineTablesModel& model) {
    std::uint32_t next_row = 0x67A000;  // above the first town's route tables
    for (std::uint32_t t = 0; t < data::POINTER_ROW_TABLES.size(); ++t) {
        const auto& source = data::POINTER_ROW_TABLES[t];
        std::vector<data::PointerRow> rows;
        const std::uint32_t first_row = next_row;
        for (std::uint32_t r = 0; r < source.rows; ++r) {
            if (t == 2 && r == 1) {  // the same row listed twice
                // The second address of table 2 is that of its first row, so the model has two
                // equal rows and next_row does not move.
                overlay.put_u32(source.base + 4 * r, first_row);
                rows.push_back(rows.front());
                continue;
            }
            data::PointerRow row{};
            for (std::uint32_t k = 0; k < data::POINTER_ROW_WORDS; ++k) {
                row[k] = t << 24 | r << 12 | k;
                overlay.put_u32(next_row + 4 * k, row[k]);
            }
            overlay.put_u32(source.base + 4 * r, next_row);
            next_row += 4 * data::POINTER_ROW_WORDS;
            rows.push_back(row);
        }
        model.pointer_rows.push_back(std::move(rows));
    }
    // Checked after the writing, so tables that have grown too large end in this error.
    if (next_row > 0x68B000) throw std::logic_error("the synthetic pointer rows overrun their region");
}


// QUIL_01.ELF below the overlay's load address, the overlay above: the directories' writes by address.
class SplitMemory {
public:
    SplitMemory(ProgramMemory& offline, ProgramMemory& overlay) : offline_(offline), overlay_(overlay) {}
    // The address of the first byte decides for the whole write, so a run of bytes must not cross
    // OVERLAY_BASE.
    ProgramMemory& at(std::uint32_t address) { return address < OVERLAY_BASE ? offline_ : overlay_; }
    void put(std::uint32_t address, std::span<const std::uint8_t> bytes) { at(address).put(address, bytes); }
    void put_u32(std::uint32_t address, std::uint32_t value) { at(address).put_u32(address, value); }
    void put_u16(std::uint32_t address, std::uint16_t value) { at(address).put_u16(address, value); }
    void put_text(std::uint32_t address, std::string_view text) { at(address).put_text(address, text); }
    std::vector<std::uint8_t> get(std::uint32_t address, std::size_t count) { return at(address).get(address, count); }

private:
    ProgramMemory& offline_;
    ProgramMemory& overlay_;
};

// Float bit patterns of the room rotations 0, pi/2, pi and -pi/2.
constexpr std::uint32_t DIRECTORY_ROOM_ROTATIONS[] = {0x00000000, 0x3FC90FDB, 0x40490FDB, 0xBFC90FDB};

std::string directory_string(const TableText& t) { return {t.begin(), t.end()}; }

// A list of text pointers and its texts; returns the list's address.
std::uint32_t write_text_list(TextArea& area, const std::vector<TableText>& names) {
    // An empty list still takes a word; otherwise take() would give its address to the next block
    // as well. The list lies before its texts, because its room is taken first.
    const std::uint32_t list = area.take(4 * static_cast<std::uint32_t>(std::max<std::size_t>(names.size(), 1)));
    for (std::uint32_t j = 0; j < names.size(); ++j) area.memory().put_u32(list + 4 * j, area.text(names[j]));
    return list;
}

data::FieldResourceRow write_field_resource_row(SplitMemory& memory, TextArea& area, std::uint32_t at,
                                                std::string first, std::string second, std::uint32_t value) {
    data::FieldResourceRow row{table_text(first), table_text(second), value};
    memory.put_u32(at, area.text(row.first_name));
    memory.put_u32(at + 4, area.text(row.second_name));
    memory.put_u32(at + 8, value);
    return row;
}

// Option 0 has an own name in the first of five slots and four names after it; the other option
// uses all five for names. Two more texts follow at 20 and 24, then six words up to offset 51.
data::BackgroundEntry write_background_entry(SplitMemory& memory, TextArea& area, std::uint32_t at,
                                             std::uint32_t option, const std::string& stem, std::uint32_t m) {
    data::BackgroundEntry e;
    if (option == 0) {
        // Odd entries have address 0 here, which the model shows as no own name at all and not as
        // an empty one.
        if (m % 2 == 0) {
            e.own_name = table_text(stem + "own");
            memory.put_u32(at, area.text(*e.own_name));
        } else {
            memory.put_u32(at, 0);
        }
    }
    for (std::uint32_t k = option == 0 ? 1 : 0; k <= 4; ++k) {
        e.names.push_back(table_text(fmt::format("{}n{}", stem, k)));
        memory.put_u32(at + 4 * k, area.text(e.names.back()));
    }
    e.t1 = table_text(stem + "clump");
    e.t2 = table_text(stem + "light");
    memory.put_u32(at + 20, area.text(e.t1));
    memory.put_u32(at + 24, area.text(e.t2));
    for (std::uint32_t k = 0; k < 6; ++k) {
        e.z[k] = 0x42000000u + m * 16 + k;
        memory.put_u32(at + 28 + 4 * k, e.z[k]);
    }
    return e;
}

// The alternative name comes first in memory and is there for odd m alone. For k 1, t 2, m 3 the
// five values are 3, 5, 2, 3 and 57.
data::ObjectRow write_object_row(SplitMemory& memory, TextArea& area, std::uint32_t at, std::size_t k,
                                 std::uint32_t t, std::uint32_t m) {
    data::ObjectRow row;
    row.name = table_text(fmt::format("obj{}_{}_{}", k, t, m));
    if (m % 2 == 1) row.alternative_name = table_text(fmt::format("alt{}_{}_{}", k, t, m));
    row.values = {m % 4, (t + m) % 21, t % 21, m % 11, static_cast<std::uint32_t>((k * 40 + t * 7 + m) % 256)};
    memory.put_u32(at, row.alternative_name ? area.text(*row.alternative_name) : 0);
    memory.put_u32(at + 4, area.text(row.name));
    for (std::uint32_t v = 0; v < 5; ++v) memory.put_u32(at + 8 + 4 * v, row.values[v]);
    return row;
}

void write_area_directories(SplitMemory& memory, TextArea& area, OfflineTablesModel& model) {
    data::AreaDirectories& d = model.area_directories;
    for (std::uint32_t t = 0; t < data::FIELD_TYPE_COUNT; ++t) {
        // This table and the alternate one start 0x90 bytes apart, room for twelve rows of 12
        // bytes.
        d.field_resource_rows[t] = write_field_resource_row(memory, area, 0x338370 + 12 * t, fmt::format("fld{:02}", t),
                                                            fmt::format("bg{:02}?", t), t % 10 + 1);
        d.alternate_field_resource_rows[t] = write_field_resource_row(
            memory, area, 0x338400 + 12 * t, fmt::format("fldA{:02}", t), fmt::format("bgA{:02}?", t), (t + 3) % 10 + 1);
        d.minimap_texture_names[t] = table_text(fmt::format("map_t{}", t));
        memory.put_u32(data::MINIMAP_TEXTURE_NAME_TABLE + 4 * t, area.text(d.minimap_texture_names[t]));
    }
    const std::pair<data::PerFieldTypeTable<TableText>*, std::uint32_t> name_tables[] = {
        {&d.base_mesh_names, 0x698B30}, {&d.cover_mesh_names, 0x698B90},
        {&d.background_material_names, 0x698BF0}, {&d.alternate_background_material_names, 0x698C50}};
    for (std::size_t k = 0; k < 4; ++k) {
        auto& [table, base] = name_tables[k];
        table->base = base;
        for (std::uint32_t t = 0; t < data::FIELD_TYPE_COUNT; ++t) {
            // A directory entry is a list address and a count, 8 bytes. Lists have 1 to 3 names,
            // and adding k gives the same type other lengths in neighbouring tables.
            const std::uint32_t count = static_cast<std::uint32_t>((t + k) % 3 + 1);
            for (std::uint32_t j = 0; j < count; ++j) table->lists[t].push_back(table_text(fmt::format("mesh{}_{}_{}", k, t, j)));
            memory.put_u32(base + 8 * t, write_text_list(area, table->lists[t]));
            memory.put_u32(base + 8 * t + 4, count);
        }
    }
    const std::tuple<data::PerFieldTypeTable<data::BackgroundEntry>*, std::uint32_t, bool, std::uint32_t> backgrounds[] = {
        {&d.backgrounds, 0x698CB0, false, 0}, {&d.alternate_backgrounds, 0x698D10, true, 1},
        {&d.variant_backgrounds, 0x698D70, true, 0}};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& [table, base, empty_allowed, option] = backgrounds[k];
        table->base = base;
        for (std::uint32_t t = 0; t < data::FIELD_TYPE_COUNT; ++t) {
            // Types 3, 7 and so on get address 0 and count 0 in the second and third table; the
            // first has a list for every type.
            if (empty_allowed && t % 4 == 3) {
                memory.put_u32(base + 8 * t, 0);
                memory.put_u32(base + 8 * t + 4, 0);
                continue;
            }
            const std::uint32_t count = t % 3 + 1;
            const std::uint32_t list = area.take(data::BACKGROUND_ENTRY_BYTES * count);
            for (std::uint32_t m = 0; m < count; ++m)
                table->lists[t].push_back(write_background_entry(memory, area, list + data::BACKGROUND_ENTRY_BYTES * m,
                                                                 option, fmt::format("bg{}_{}_{}", k, t, m), m));
            memory.put_u32(base + 8 * t, list);
            memory.put_u32(base + 8 * t + 4, count);
        }
    }
    for (std::uint32_t i = 0; i < 6; ++i) {
        d.type6_backgrounds[i] = table_text(fmt::format("aurora{}", i));
        memory.put_u32(data::TYPE6_BACKGROUND_TABLE + 4 * i, area.text(d.type6_backgrounds[i]));
    }
    data::PerFieldTypeTable<data::ObjectRow>* const objects[] = {&d.entrance_rows, &d.lake_rows, &d.key_rows,
                                                                 &d.sub_rows,      &d.base_rows, &d.tree_rows};
    for (std::size_t k = 0; k < 6; ++k) {
        const std::uint32_t base = data::OBJECT_DIRECTORY_TABLES[k];
        objects[k]->base = base;
        for (std::uint32_t t = 0; t < data::FIELD_TYPE_COUNT; ++t) {
            // Between 1 and 4 rows, so no list is empty. The minimap lists further down take their
            // length from these and have to come later.
            const std::uint32_t count = static_cast<std::uint32_t>((t + k) % 4 + 1);
            const std::uint32_t list = area.take(data::OBJECT_ROW_BYTES * count);
            for (std::uint32_t m = 0; m < count; ++m)
                objects[k]->lists[t].push_back(write_object_row(memory, area, list + data::OBJECT_ROW_BYTES * m, k, t, m));
            memory.put_u32(base + 8 * t, list);
            memory.put_u32(base + 8 * t + 4, count);
        }
    }
    // Two field types have three extra names each. No count is written for these lists.
    for (const auto& [field_type, table] : {std::pair{7u, 0x69A230u}, std::pair{2u, 0x69A240u}}) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            d.extra_lighting[field_type].push_back(table_text(fmt::format("lit{}_{}", field_type, i)));
            memory.put_u32(table + 4 * i, area.text(d.extra_lighting[field_type].back()));
        }
    }
    // Minimap entries: one per object row of the paired list; a zero list address now and then.
    const data::PerFieldTypeTable<data::ObjectRow>* const paired[] = {&d.key_rows, &d.sub_rows, &d.base_rows, &d.tree_rows};
    for (std::uint32_t a = 0; a < 4; ++a) {
        for (std::uint32_t t = 0; t < data::FIELD_TYPE_COUNT; ++t) {
            const std::uint32_t pointer = data::MINIMAP_POINTER_TABLES[a] + 4 * t;
            // Address 0 leaves the model's list empty although the paired object list has rows; in
            // the first table that is type 4.
            if ((a + t) % 5 == 4) {
                memory.put_u32(pointer, 0);
                continue;
            }
            const auto n = static_cast<std::uint32_t>(paired[a]->lists[t].size());
            const std::uint32_t list = area.take(24 * (n + 1));  // one more entry that is never read
            for (std::uint32_t k = 0; k <= n; ++k) {
                data::MinimapEntry e;
                for (std::uint32_t w = 0; w < 6; ++w) {
                    // Table, type, entry and word each have a byte: table 1, type 2, entry 3, word
                    // 4 is 0x01020304.
                    e[w] = a << 24 | t << 16 | k << 8 | w;
                    memory.put_u32(list + 24 * k + 4 * w, e[w]);
                }
                if (k < n) d.minimap.object_entries[a][t].push_back(e);
            }
            memory.put_u32(pointer, list);
        }
    }
    for (std::uint32_t w = 0; w < 6; ++w) {
        d.minimap.map_parameters[w] = 0x4D000000u + w;
        memory.put_u32(data::MINIMAP_PARAMETERS_ADDRESS + 4 * w, d.minimap.map_parameters[w]);
    }
    d.minimap.first_map_name = table_text("fmap_a");
    d.minimap.second_map_name = table_text("fmap_b");
    memory.put_u32(data::MINIMAP_FIRST_NAME_POINTER, area.text(d.minimap.first_map_name));
    memory.put_u32(data::MINIMAP_SECOND_NAME_POINTER, area.text(d.minimap.second_map_name));
}

// The surface field type's rows: those of the synthetic field (support/field_scene), whose members the field
// fixtures build, written over the generic rows of that type.
void write_surface_field_type(SplitMemory& memory, TextArea& area, OfflineTablesModel& model) {
    // Runs after write_area_directories: it relies on the table bases set there and puts new lists
    // and addresses in place of that type's generic ones. The old lists stay in memory, but the
    // directories no longer point to them.
    constexpr std::uint32_t t = SURFACE_FIELD_TYPE;
    data::AreaDirectories& d = model.area_directories;
    const data::AreaDirectories surface = field_scene_tables().area_directories;
    const auto row = [&](std::uint32_t at, const data::FieldResourceRow& r) {
        return write_field_resource_row(memory, area, at, directory_string(r.first_name),
                                        directory_string(r.second_name), r.value);
    };
    d.field_resource_rows[t] = row(0x338370 + 12 * t, surface.field_resource_rows[t]);
    d.alternate_field_resource_rows[t] = row(0x338400 + 12 * t, surface.alternate_field_resource_rows[t]);
    d.minimap_texture_names[t] = table_text(SURFACE_FIELD_MINIMAP_TEXTURE);
    memory.put_u32(data::MINIMAP_TEXTURE_NAME_TABLE + 4 * t, area.text(d.minimap_texture_names[t]));

    const std::pair<data::PerFieldTypeTable<TableText>*, const data::PerFieldTypeTable<TableText>*> names[] = {
        {&d.base_mesh_names, &surface.base_mesh_names},
        {&d.cover_mesh_names, &surface.cover_mesh_names},
        {&d.background_material_names, &surface.background_material_names},
        {&d.alternate_background_material_names, &surface.alternate_background_material_names}};
    for (const auto& [table, from] : names) {
        table->lists[t] = from->lists[t];
        memory.put_u32(table->base + 8 * t, write_text_list(area, table->lists[t]));
        memory.put_u32(table->base + 8 * t + 4, static_cast<std::uint32_t>(table->lists[t].size()));
    }

    const std::tuple<data::PerFieldTypeTable<data::BackgroundEntry>*, const data::PerFieldTypeTable<data::BackgroundEntry>*,
                     std::uint32_t> backgrounds[] = {{&d.backgrounds, &surface.backgrounds, 0},
                                                     {&d.alternate_backgrounds, &surface.alternate_backgrounds, 1},
                                                     {&d.variant_backgrounds, &surface.variant_backgrounds, 0}};
    for (const auto& [table, from, option] : backgrounds) {
        table->lists[t] = from->lists[t];
        const auto count = static_cast<std::uint32_t>(table->lists[t].size());
        const std::uint32_t list = area.take(data::BACKGROUND_ENTRY_BYTES * count);
        for (std::uint32_t m = 0; m < count; ++m) {
            const data::BackgroundEntry& e = table->lists[t][m];
            const std::uint32_t at = list + data::BACKGROUND_ENTRY_BYTES * m;
            // The plain entries' first slot is their own name, which the synthetic field leaves empty.
            const std::uint32_t first = option == 0 ? 1 : 0;
            if (option == 0) memory.put_u32(at, e.own_name ? area.text(*e.own_name) : 0);
            // Up to four names beside an own name and five without: the next slot, at offset 20,
            // is the first of the two texts below.
            for (std::uint32_t k = 0; k < e.names.size(); ++k) memory.put_u32(at + 4 * (first + k), area.text(e.names[k]));
            memory.put_u32(at + 20, area.text(e.t1));
            memory.put_u32(at + 24, area.text(e.t2));
            for (std::uint32_t k = 0; k < 6; ++k) memory.put_u32(at + 28 + 4 * k, e.z[k]);
        }
        memory.put_u32(table->base + 8 * t, list);
        memory.put_u32(table->base + 8 * t + 4, count);
    }

    data::PerFieldTypeTable<data::ObjectRow>* const objects[] = {&d.entrance_rows, &d.lake_rows, &d.key_rows,
                                                                 &d.sub_rows,      &d.base_rows, &d.tree_rows};
    const data::PerFieldTypeTable<data::ObjectRow>* const from_objects[] = {
        &surface.entrance_rows, &surface.lake_rows, &surface.key_rows,
        &surface.sub_rows,      &surface.base_rows, &surface.tree_rows};
    for (std::size_t k = 0; k < 6; ++k) {
        objects[k]->lists[t] = from_objects[k]->lists[t];
        const auto count = static_cast<std::uint32_t>(objects[k]->lists[t].size());
        const std::uint32_t list = area.take(data::OBJECT_ROW_BYTES * count);
        for (std::uint32_t m = 0; m < count; ++m) {
            const data::ObjectRow& r = objects[k]->lists[t][m];
            const std::uint32_t at = list + data::OBJECT_ROW_BYTES * m;
            memory.put_u32(at, r.alternative_name ? area.text(*r.alternative_name) : 0);
            memory.put_u32(at + 4, area.text(r.name));
            for (std::uint32_t v = 0; v < 5; ++v) memory.put_u32(at + 8 + 4 * v, r.values[v]);
        }
        memory.put_u32(objects[k]->base + 8 * t, list);
        memory.put_u32(objects[k]->base + 8 * t + 4, count);
    }
    // A minimap icon for every key, sub, base and tree row.
    const data::PerFieldTypeTable<data::ObjectRow>* const paired[] = {&d.key_rows, &d.sub_rows, &d.base_rows, &d.tree_rows};
    for (std::uint32_t a = 0; a < 4; ++a) {
        const auto n = static_cast<std::uint32_t>(paired[a]->lists[t].size());
        const std::uint32_t list = area.take(24 * n);
        d.minimap.object_entries[a][t].assign(n, SURFACE_FIELD_MINIMAP_ICON);
        for (std::uint32_t k = 0; k < n; ++k)
            for (std::uint32_t w = 0; w < 6; ++w) memory.put_u32(list + 24 * k + 4 * w, SURFACE_FIELD_MINIMAP_ICON[w]);
        // Also replaces the 0 that the generic pass may have left here. The list is as long as the
        // object list, without the extra entry of the generic ones.
        memory.put_u32(data::MINIMAP_POINTER_TABLES[a] + 4 * t, list);
    }
}

// The choices of a list hold every door mask (1..15), then the one-door start rooms and the one-door stair rooms,
// so that a generated dungeon finds a room for each of its cells.
std::uint8_t room_choice_key(std::uint32_t choice) {
    constexpr std::uint8_t ONE_DOOR[] = {1, 2, 4, 8};
    // Choices 0 to 14 give the masks 1 to 15 in turn.
    if (choice < 15) return static_cast<std::uint8_t>(choice + 1);
    // Choices 15 to 18 give 0x11, 0x12, 0x14 and 0x18.
    if (choice < 19) return static_cast<std::uint8_t>(0x10 | ONE_DOOR[choice - 15]);
    // Choices 19 to 22 give 0x21, 0x22, 0x24 and 0x28, and 23 starts again at 0x21.
    return static_cast<std::uint8_t>(0x20 | ONE_DOOR[(choice - 19) % 4]);
}

// A final room is one clip for every one-door room of the middle size class, placed by the rotation of the choice
// its key finds: those choices turn the side of lower rows (where the final room has its door) onto their own
// side, by side 0, 1, 2, 3. The other choices take the rotations in turn.
constexpr std::uint32_t FINAL_ROOM_SIZE_CLASS = 1;
// Indexed by the number of the door bit: mask 4 is side 2 and takes rotation 0.
constexpr std::uint32_t ONE_DOOR_ROTATIONS[] = {0x3FC90FDB, 0xBFC90FDB, 0x00000000, 0x40490FDB};
std::uint32_t room_choice_rotation(std::uint32_t choice, std::uint32_t size_class) {
    const std::uint8_t key = room_choice_key(choice);
    // A single bit means the plain one-door masks, choices 0, 1, 3 and 7; the start and stair keys
    // have a second bit at 0x10 or 0x20 and take the ordinary cycle. In class 1, choice 2 (mask 3)
    // falls on entry (2 + 1) % 4 = 3, which is -pi/2.
    if (size_class == FINAL_ROOM_SIZE_CLASS && std::has_single_bit(key))
        return ONE_DOOR_ROTATIONS[std::countr_zero(key)];
    return DIRECTORY_ROOM_ROTATIONS[(choice + size_class) % 4];
}

// The fog row of the plain styles' lowest tier for style 3 (the surface field type's dungeons): a blue-grey fog
// from 1500 to 9000 units reaching 60 %, the room lit at three quarters.
constexpr std::uint32_t SURFACE_DUNGEON_FOG_ROW = 0x6B0070 + 36 * 3;
// Returns the nine words as float bits. write_room_catalog puts them in place of the generic
// record at SURFACE_DUNGEON_FOG_ROW, the fourth of the table at 0x6B0070.
std::array<std::uint32_t, 9> surface_dungeon_fog() {
    const auto w = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    return {w(40.0f), w(48.0f), w(72.0f), w(1500.0f), w(9000.0f), w(60.0f), w(192.0f), w(192.0f), w(192.0f)};
}

// Writes the room lists of the dungeon styles, the map names and the presentation tables. A style
// has three lists, one per size class, and a list address may come up more than once.
void write_room_catalog(SplitMemory& memory, TextArea& area, OfflineTablesModel& model) {
    data::DungeonRoomCatalog& c = model.room_catalog;
    std::vector<std::pair<std::uint32_t, std::vector<data::RoomChoice>>> written;  // by list address
    for (std::uint32_t u = 0; u < data::DUNGEON_STYLE_COUNT; ++u) {
        const data::DungeonStyleSource& style = data::DUNGEON_STYLE_SOURCES[u];
        memory.put_u32(data::DUNGEON_STYLE_NAMES + 8 * u, area.text(style.plain));
        if (style.alternate) memory.put_u32(data::DUNGEON_ALTERNATE_STYLE_NAMES + 8 * u, area.text(style.alternate));
        c.final_room_names[u] = fmt::format("{}_last", style.plain);
        memory.put_u32(data::DUNGEON_FINAL_ROOM_NAMES + 4 * u, area.text(c.final_room_names[u]));
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t list = style.lists[k];
            const auto seen = std::find_if(written.begin(), written.end(), [&](const auto& w) { return w.first == list; });
            // A list is written once, by the first style that has its address. Later ones get a
            // copy in the model, so their choices bear the first style's names and rotations.
            // Writing it again would change memory under the model made earlier.
            if (seen != written.end()) {
                c.room_lists[u][k] = seen->second;
                continue;
            }
            std::vector<data::RoomChoice> choices;
            for (std::uint32_t i = 0; i < data::DUNGEON_ROOM_CHOICES; ++i) {
                data::RoomChoice choice;
                // One choice of the first style has the most names a choice may have.
                const std::uint32_t count = u == 0 && k == 0 && i == 5 ? data::DUNGEON_ROOM_MAX_NAMES : i % 3 + 1;
                std::vector<TableText> names;
                for (std::uint32_t j = 0; j < count; ++j) {
                    choice.names.push_back(fmt::format("{}r{}_{}_{}", style.plain, k, i, j));
                    names.push_back(table_text(choice.names.back()));
                }
                choice.key = room_choice_key(i);
                choice.rotation = room_choice_rotation(i, static_cast<std::uint32_t>(k));
                const std::uint32_t at = list + data::DUNGEON_ROOM_CHOICE_BYTES * i;
                // A choice takes 16 bytes: the address of its name list, the count, the key with
                // its three filler bytes and the rotation.
                memory.put_u32(at, write_text_list(area, names));
                memory.put_u32(at + 4, count);
                const std::uint8_t key[] = {choice.key, 0xA5, 0x5A, 0xC3};  // the three bytes after the key are not read
                memory.put(at + 8, key);
                memory.put_u32(at + 12, choice.rotation);
                choices.push_back(std::move(choice));
            }
            c.room_lists[u][k] = choices;
            written.emplace_back(list, std::move(choices));
        }
    }
    for (std::uint32_t k = 0; k < 10; ++k) {
        c.map_tables.names[k] = fmt::format("dmap{}", k);
        memory.put_u32(0x6B0030 + 4 * k, area.text(c.map_tables.names[k]));
    }
    // The map's two textures in the room container, the arrow's member and its texture.
    const std::pair<std::uint32_t, const char*> map_texts[] = {
        {0x6FCA88, "TEX_dmap"}, {0x6FCA98, "TEX_dfound"}, {0x6FCAA8, "xallow0"}, {0x6FCAB0, "TEX_xallow0"}};
    // Stored at fixed addresses, not behind pointers, so each has to fit before the next: xallow0
    // with its NUL fills its 8 bytes.
    for (std::size_t k = 0; k < 4; ++k) {
        c.map_tables.texts[k] = map_texts[k].second;
        memory.put_text(map_texts[k].first, map_texts[k].second);
    }
    auto& p = c.presentation_tables;
    // First address and number of records of 36 bytes. The 4 records at 0x6B0130 end exactly where
    // the next table begins, so a larger count would overwrite a neighbour.
    const std::pair<std::uint32_t, std::uint32_t> nine_word_tables[] = {
        {0x6B0070, 5}, {0x6B0130, 4}, {0x6B01C0, 4}, {0x6B02E0, 4}, {0x6B0250, 4}, {0x6B0370, 4}, {0x6B0790, 4}};
    for (const auto& [table, count] : nine_word_tables) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::array<std::uint32_t, 9> record{};
            // Shows table, record and word: word 5 of record 2 at 0x6B0130 is 0x6B013025.
            for (std::uint32_t w = 0; w < 9; ++w) record[w] = table << 8 | i << 4 | w;
            if (table + 36 * i == SURFACE_DUNGEON_FOG_ROW) record = surface_dungeon_fog();
            for (std::uint32_t w = 0; w < 9; ++w) memory.put_u32(table + 36 * i + 4 * w, record[w]);
            p.records[table + 36 * i] = record;
        }
    }
    const std::pair<std::uint32_t, std::uint32_t> name_lists[] = {
        {0x6B0BA0, 52}, {0x6B0C70, 62}, {0x6B0D70, 37}, {0x6B0E10, 42}, {0x6B0EC0, 40}};
    for (std::size_t k = 0; k < 5; ++k) {
        for (std::uint32_t i = 0; i < name_lists[k].second; ++i) {
            p.name_lists[k].push_back(fmt::format("pl{}_{}", k, i));
            memory.put_u32(name_lists[k].first + 4 * i, area.text(p.name_lists[k].back()));
        }
    }
    const std::pair<std::uint32_t, const char*> texts[] = {{0x6FCA70, "PrA"}, {0x6FCA78, "PrB"}, {0x6FCA80, "PrC"}};
    for (std::size_t k = 0; k < 3; ++k) {
        p.texts[k] = texts[k].second;
        memory.put_text(texts[k].first, texts[k].second);
    }
    for (std::uint32_t k = 0; k < 12; ++k) memory.put_u32(0x6B1090 + 4 * k, 0x6B100000u + k);
    memory.put_u32(0x49C16C, 0x1C16C);
    // The first two sources are the same group. The twelve words of an entry are therefore numbers
    // 0 to 2, 0 to 2 again, 4 to 6 and 8 to 10 of those written above, and all four entries have
    // the same.
    const std::uint32_t sources[] = {0x6B1090, 0x6B1090, 0x6B10A0, 0x6B10B0};
    for (std::uint32_t i = 0; i < 4; ++i) {
        auto& e = p.entries[i];
        for (std::uint32_t j = 0; j < 4; ++j) {
            e.texts[j] = fmt::format("Entry {}.{}", i, j);
            memory.put_text(0x6FCAD0 + 64 * i + 16 * j, e.texts[j]);
        }
        for (std::uint32_t s = 0; s < 4; ++s)
            for (std::uint32_t w = 0; w < 3; ++w) e.words[3 * s + w] = 0x6B100000u + (sources[s] - 0x6B1090) / 4 + w;
        e.label = i == 3 ? "Stufe \xC3\xBC" : fmt::format("Floor {}", i);
        memory.put_text(0x6FE4A0 + 16 * i, e.label);
        e.word = 0x1C16C;
    }
}

std::string write_boss_text(SplitMemory& memory, std::uint32_t at, std::string text) {
    memory.put_text(at, text);
    return text;
}

// Writes the record of one boss: scripts, attacks, names, status, effect bindings, preload files
// and an event. It draws on results of write_enemies, namely the first overlay skills, the
// presentation of row 131 and the address of its second name, so it can't run before it.
void write_boss13(SplitMemory& memory, ProgramMemory& overlay_memory, TextArea& area, TextArea& skill_texts,
                  OfflineTablesModel& model) {
    data::Boss13Record& r = model.boss13;
    memory.put_u32(data::BOSS13_TASK_ENTRY_ADDRESS, data::BOSS13_TASK_ENTRY);
    // Script 0 has words behind its terminator; script 2 ends at the pointer table.
    const std::vector<std::uint32_t> scripts[] = {{1, 2, 0x55, 3, data::BOSS_SCRIPT_END, 0xDEAD0001, 0xDEAD0002},
                                                  {6, 7, 10, 0x100, 4, data::BOSS_SCRIPT_END},
                                                  {11, 42, 17, 22, 2, 9, 15, data::BOSS_SCRIPT_END}};
    const std::uint32_t starts[] = {0x441A00, 0x441A20, 0x441A40};
    for (std::uint32_t i = 0; i < 3; ++i) {
        memory.put_u32(data::BOSS13_PHASE_POINTERS + 4 * i, starts[i]);
        for (std::uint32_t k = 0; k < scripts[i].size(); ++k) memory.put_u32(starts[i] + 4 * k, scripts[i][k]);
        r.phases[i].address = starts[i];
        const auto end = std::find(scripts[i].begin(), scripts[i].end(), data::BOSS_SCRIPT_END);
        // The terminator is part of the model and the words behind it are not: script 0 keeps five
        // of its seven words.
        r.phases[i].words.assign(scripts[i].begin(), end + 1);
    }
    TableText unused[2];
    // These records go into the table of the overlay skills, far behind the 24 that write_enemies
    // wrote; the model keeps them here and not in overlay_skills.
    for (std::uint32_t k = 0; k < 5; ++k)
        r.attack_rows[k] = write_skill(overlay_memory, skill_texts, data::OVERLAY_SKILL_TABLE_ADDRESS + 56 * (84 + k), 940 + k,
                                       fmt::format("Boss attack {}", k), "", unused[0], unused[1]);
    for (std::uint32_t k = 0; k < 3; ++k) r.early_attack_rows[k] = model.overlay_skills[k];
    for (std::uint32_t b = 0; b < data::BOSS_ANIMATION_NAME_COUNT; ++b) {
        // Every fifth name, from number 2 on, has address 0 and is absent from the model, which is
        // not the same as an empty name.
        if (b % 5 == 2) {
            memory.put_u32(data::BOSS_ANIMATION_NAME_TABLE + 4 * b, 0);
            continue;
        }
        r.animations.names[b] = fmt::format("ANM_boss{:02}{}", b, std::string(b % 20, 'x'));  // 10 to 29 bytes
        memory.put_u32(data::BOSS_ANIMATION_NAME_TABLE + 4 * b, area.text(*r.animations.names[b]));
    }
    const char* const bindings[] = {"bnd_a", "bnd_b", "bnd_c", "EFF_boss_d", "EFF_boss_e"};
    for (std::size_t k = 0; k < 5; ++k) {
        r.animations.bindings[k] = write_boss_text(memory, data::BOSS_ANIMATION_BINDINGS[k], bindings[k]);
    }
    auto& s = r.status;
    memory.put_u32(data::BOSS_STATUS_ADDRESS + 8, data::BOSS_TEMPLATE_WORD);
    memory.put_u16(data::BOSS_STATUS_ADDRESS + 12, data::BOSS_TEMPLATE_NUMBER);
    for (std::uint32_t i = 0; i < 16; ++i) {
        s.stats[i] = static_cast<std::uint16_t>(i == 15 ? 0xFFFF : 1000 + 37 * i);
        memory.put_u16(data::BOSS_STATUS_ADDRESS + 40 + 2 * i, s.stats[i]);
    }
    for (std::uint32_t i = 0; i < 5; ++i) {
        s.availability[i] = static_cast<std::uint16_t>(i % 2 ? 0xFFFF : i + 1);
        memory.put_u16(data::BOSS_STATUS_ADDRESS + 72 + 2 * i, s.availability[i]);
    }
    s.words = {0x00ABCDEF, 0x12345678};
    memory.put_u32(data::BOSS_STATUS_ADDRESS + 24, s.words[0]);
    memory.put_u32(data::BOSS_STATUS_ADDRESS + 28, s.words[1]);
    // The first two lie before the stats; the third lies behind the five availability halfwords,
    // at 72 + 10 = 82.
    s.halfwords = {0x0101, 0x0202, 0x0303};
    memory.put_u16(data::BOSS_STATUS_ADDRESS + 36, s.halfwords[0]);
    memory.put_u16(data::BOSS_STATUS_ADDRESS + 38, s.halfwords[1]);
    memory.put_u16(data::BOSS_STATUS_ADDRESS + 82, s.halfwords[2]);

    const std::string shared = write_boss_text(memory, data::BOSS_SHARED_BINDING, "EFF_shared");
    r.expanding_effect_bindings = {shared, write_boss_text(memory, 0x6C22F0, "EFF_grow1"),
                                   write_boss_text(memory, 0x6C2300, "")};  // an empty binding is accepted
    // The order is that of the list and not of the addresses: 0x6C2520 comes before 0x6C2510.
    r.column_bindings = {shared, write_boss_text(memory, 0x6C2500, "COL_a"), write_boss_text(memory, 0x6C2520, "COL_c"),
                         write_boss_text(memory, 0x6C2510, "COL_b")};
    r.ending_effect_bindings = {shared, "EFF_Ende \xC3\xA4"};
    // This one is reached through a pointer, while the bindings above lie at fixed addresses.
    memory.put_u32(data::BOSS_ENDING_BINDING_POINTER, area.text(r.ending_effect_bindings[1]));

    // Preload: three fixed descriptors, the replacement row of enemy row 131 (the instruction in gcmnf_ui.s), and
    // the resource indexes of kinds 14 and 15.
    auto& preload = r.preload;
    const std::pair<std::uint32_t, const char*> fixed[] = {{0x650FB8, "boss13a"}, {0x49CA98, "Boss13b.Pak"},
                                                           {0x650FC8, "boss13c"}};
    // A descriptor is a kind, 15, and a name address. The names differ in case from the wanted
    // ones in the index, and two of them have no extension.
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t name = area.text(fixed[k].second);
        memory.put_u32(fixed[k].first, 15);
        memory.put_u32(fixed[k].first + 4, name);
        preload.resources[k] = {fixed[k].first, 15, name, fixed[k].second};
    }
    preload.replacement_row = 131;
    const std::uint32_t row = data::BOSS_REPLACEMENT_ROWS + data::BOSS_REPLACEMENT_ROW_BYTES * 131;
    // Sets the kind alone; the word behind it already holds a name address and must survive.
    memory.put_u32(row, 14);
    // The row's name is enemy 131's second name, which write_enemies wrote at row + 4.
    const auto name_word = memory.get(row + 4, 4);
    // Put together from little-endian bytes, since a TextArea handed the address out and the model
    // does not keep it. The top byte is made unsigned so that its shift can't reach a sign bit.
    const std::uint32_t replacement_name = name_word[0] | name_word[1] << 8 | name_word[2] << 16 |
                                           static_cast<std::uint32_t>(name_word[3]) << 24;
    const data::BossPreloadResource replacement{row, 14, replacement_name,
                                                directory_string(model.presentations[131].source_name)};
    struct IndexEntry {
        const char* name;
        std::uint32_t offset, compressed, expanded;
    };
    // Row 131 is its own source, so the name is Second 131 and the file SECOND 131.WBX. The index
    // entry below points into this string, which must live and stay unchanged until the files are
    // made.
    std::string upper = replacement.name + ".wbx";
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    // Near misses surround the wanted names: boss13b.pak differs from BOSS13B.PAK in case, and
    // NULLX is not the closing NULL. BOSS13A and BOSS13C are listed with the extension that their
    // descriptors lack.
    const std::vector<IndexEntry> kind15 = {{"OTHER.WBX", 1, 2, 3},        {"BOSS13A.WBX", 0x800, 0x120, 0x400},
                                            {"NULLX", 4, 5, 6},            {"boss13b.pak", 7, 8, 9},
                                            {"BOSS13B.PAK", 0x1000, 0x80, 0x100}, {"BOSS13C.WBX", 0x2000, 0x44, 0x88},
                                            {"NULL", 0, 0, 0}};
    const std::vector<IndexEntry> kind14 = {{"null", 10, 11, 12}, {upper.c_str(), 0x3000, 0x222, 0x444}, {"NULL", 0, 0, 0}};
    // The first base is above 4 GiB, so a reader that drops the high word finds another offset:
    // the replacement file lies at 0x100004000 + 0x3000 = 0x100007000.
    const std::uint64_t base14 = 0x100000000ull + 0x4000, base15 = 0x20000;
    std::uint32_t index_at = 0x398400;
    std::vector<std::uint32_t> kind15_entries, kind14_entries;
    for (const auto& [kind, entries, addresses, base] :
         {std::tuple{15u, &kind15, &kind15_entries, base15}, std::tuple{14u, &kind14, &kind14_entries, base14}}) {
        memory.put_u32(data::RESOURCE_INDEX_STARTS + 4 * kind, index_at);
        memory.put_u32(data::RESOURCE_INDEX_BASE_OFFSETS + 8 * kind, static_cast<std::uint32_t>(base));
        memory.put_u32(data::RESOURCE_INDEX_BASE_OFFSETS + 8 * kind + 4, static_cast<std::uint32_t>(base >> 32));
        for (const IndexEntry& e : *entries) {
            // The entry starts as filler, then gets its name, a NUL and three words. The bytes
            // between the NUL and offset 32 remain filler, and a name may have 31 bytes at most.
            std::vector<std::uint8_t> bytes = pattern_bytes(data::RESOURCE_INDEX_ENTRY_BYTES, index_at);
            const std::string_view name = e.name;
            std::copy(name.begin(), name.end(), bytes.begin());
            bytes[name.size()] = 0;
            memory.put(index_at, bytes);
            memory.put_u32(index_at + 32, e.offset);
            memory.put_u32(index_at + 36, e.compressed);
            memory.put_u32(index_at + 40, e.expanded);
            addresses->push_back(index_at);
            index_at += data::RESOURCE_INDEX_ENTRY_BYTES;
        }
    }
    // Adds the kind's base to the entry's offset for the place of the file: BOSS13A.WBX is at
    // 0x20000 + 0x800 = 0x20800. The raw offset is kept beside it.
    const auto file = [&](const data::BossPreloadResource& res, std::string filename, std::uint32_t entry,
                          const IndexEntry& e, std::uint64_t base) {
        return data::BossPreloadFile{res, entry, std::move(filename), base + e.offset, e.offset, e.compressed, e.expanded};
    };
    // The numbers are positions in the two lists above, 4 being the upper-case BOSS13B.PAK, so
    // they have to follow when an entry is added or moved.
    preload.files = {file(preload.resources[0], "BOSS13A.WBX", kind15_entries[1], kind15[1], base15),
                     file(preload.resources[1], "BOSS13B.PAK", kind15_entries[4], kind15[4], base15),
                     file(preload.resources[2], "BOSS13C.WBX", kind15_entries[5], kind15[5], base15),
                     file(replacement, upper, kind14_entries[1], kind14[1], base14)};

    // Event 20: the table, its condition record and two scene requests.
    auto& event = r.event20;
    memory.put_u32(data::GLOBAL_EVENT_TABLE_POINTER, 0x49C400);
    // Entries of the event table take 8 bytes, a condition address and a name address, so event 20
    // is at 20 * 8 = 160.
    memory.put_u32(0x49C400 + 160, data::EVENT20_CONDITION_ADDRESS);
    event.name = "Event Zwanzig";
    memory.put_u32(0x49C400 + 164, area.text(event.name));
    event.condition_value = 0x1234;
    memory.put_u16(data::EVENT20_CONDITION_ADDRESS, 1);
    memory.put_u16(data::EVENT20_CONDITION_ADDRESS + 2, event.condition_value);
    memory.put_u16(data::EVENT20_CONDITION_ADDRESS + 4, 0);
    const std::uint16_t request_bindings[] = {0x0027, 0xFFE7};
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t at = data::EVENT20_SCENE_REQUESTS[k];
        event.scene_requests[k] = {at, request_bindings[k], 17, static_cast<std::uint16_t>(0x100 + k),
                                   static_cast<std::uint16_t>(0x200 + k)};
        // Five halfwords in the order of memory. The leading 11 has no field in the model, which
        // begins with the record's address instead.
        const std::uint16_t halves[] = {11, request_bindings[k], 17, event.scene_requests[k].first_value,
                                        event.scene_requests[k].second_value};
        for (std::uint32_t h = 0; h < 5; ++h) memory.put_u16(at + 2 * h, halves[h]);
    }
    for (std::uint32_t k = 0; k < 6; ++k) {
        r.tail_words[k] = 0x7A000000u + k;
        memory.put_u32(data::BOSS13_TAIL_WORDS[k], r.tail_words[k]);
    }
    memory.put_u32(0x441BCC, 0xFFFFFFFF);  // not one of the tail words
}

// Writes the banner rows group by group, 12 bytes a row with two name addresses and a number,
// which is 302 for row 2 of a group with key 3. Rows without a banner are not in the model.
void write_boss_banners(SplitMemory& memory, TextArea& area, OfflineTablesModel& model) {
    for (const data::BossBannerGroup& group : data::BOSS_BANNER_GROUPS) {
        for (std::uint32_t i = 0; i < group.ids.size(); ++i) {
            const std::uint32_t row = group.first_row + 12 * i;
            const std::uint32_t value = group.key * 100 + i;
            if ((group.key + i) % 6 == 1) {  // no banner: one of the two addresses is zero
                // Which address is zero depends on the row: the first in odd rows, the second in
                // even ones. The number is written all the same.
                memory.put_u32(row, i % 2 ? 0 : area.text("unused"));
                memory.put_u32(row + 4, i % 2 ? area.text("unused") : 0);
                memory.put_u32(row + 8, value);
                continue;
            }
            data::BossBannerRow banner{group.key, group.ids[i], fmt::format("Banner {}.{}", group.key, i),
                                       fmt::format("Titel {}.{} \xC3\xA9", group.key, i), row, value};
            memory.put_u32(row, area.text(banner.first_name));
            memory.put_u32(row + 4, area.text(banner.second_name));
            memory.put_u32(row + 8, value);
            model.boss_banners.banners.push_back(std::move(banner));
        }
    }
    const char* const names[] = {"BnA", "BnB", "BnC", "Banner D"};
    for (std::size_t k = 0; k < 4; ++k) model.boss_banners.names[k] = write_boss_text(memory, data::BOSS_BANNER_NAMES[k], names[k]);
}

}  // namespace

// Opens the segments, then runs the writers in an order they depend on: encounters set max_id for
// the enemies, the enemies come before the boss that reuses their skills and names, and the
// generic directories before the surface type that replaces one type's rows. All add to one model.
OfflineTablesModel write_offline_tables(ProgramMemory& offline, ProgramMemory& overlay) {
    offline.segment(0x18A000, 0x2000, 106);
    offline.segment(0x333000, 0x7000, 107);
    offline.segment(0x344000, 0x2000, 108);
    offline.segment(0x3B0000, 0x4000, 109);
    offline.segment(0x459000, 0x1000, 110);
    offline.segment(0x340000, 0x1000, 111);
    offline.segment(0x398000, 0x1000, 112);
    offline.segment(0x441000, 0x1000, 113);
    offline.segment(0x493000, 0x1000, 114);
    offline.segment(0x49C000, 0x1000, 115);
    offline.segment(OFFLINE_TABLES_DIRECTORY_AREA, OFFLINE_TABLES_DIRECTORY_AREA_END - OFFLINE_TABLES_DIRECTORY_AREA, 116);
    offline.reserve(OVERLAY_BASE, OFFLINE_TABLES_OVERLAY_END - OVERLAY_BASE);
    OfflineTablesModel model;
    write_words(offline, model);
    write_short_lists(offline, model);
    write_encounters(overlay, model);
    write_sound_tables(overlay, model);
    // One area serves the enemies, the trails and the boss attacks. It is passed by reference, so
    // each goes on where the one before stopped.
    TextArea texts{overlay, 0x6DB000, OFFLINE_TABLES_OVERLAY_END};  // above the UI records
    // Must be set before the first text is taken, or texts could run into the tables stored there.
    texts.skip(OFFLINE_TABLES_IN_PLACE_FROM, OFFLINE_TABLES_IN_PLACE_TO);
    write_enemies(offline, overlay, texts, model);
    write_trails(overlay, texts, model);
    write_pointer_rows(overlay, model);
    // The directories' lists and texts lie in the executable, even where the word that points to
    // them is in the overlay.
    TextArea directory_texts{offline, OFFLINE_TABLES_DIRECTORY_AREA, OFFLINE_TABLES_DIRECTORY_AREA_END};
    SplitMemory memory{offline, overlay};
    write_area_directories(memory, directory_texts, model);
    write_surface_field_type(memory, directory_texts, model);
    write_room_catalog(memory, directory_texts, model);
    write_boss13(memory, overlay, directory_texts, texts, model);
    write_boss_banners(memory, directory_texts, model);
    return model;
}

// An array in row order with no escaping, so names must be free of quotes and backslashes. With no
// names the array is empty.
std::string word_names_json(const OfflineTablesModel& model) {
    std::string out = "[";
    for (std::size_t n = 0; n < model.word_names.size(); ++n)
        out += fmt::format("{}\"{}\"", n == 0 ? "" : ",\n ", model.word_names[n]);
    return out + "]\n";
}

// Prints the locations by id as pairs of address and count. Ids that share records repeat the
// pair, and an id without points is [0, 0].
std::string enemy_records_json(const OfflineTablesModel& model) {
    const auto list = [](const std::vector<data::RecordLocation>& locations) {
        std::string out;
        for (std::size_t i = 0; i < locations.size(); ++i)
            out += fmt::format("{}[{}, {}]", i == 0 ? "" : ",\n    ", locations[i].address, locations[i].count);
        return out;
    };
    return fmt::format("{{\n  \"trails\": [{}],\n  \"points\": [{}]\n}}\n", list(model.record_locations.trails),
                       list(model.record_locations.points));
}

}  // namespace ostwend::support
