#include "support/offline_tables_disc.hpp"

#include "support/iso_builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace ostwend::support {
namespace {

using data::LathrimSkillParam;
using data::TableText;

constexpr std::uint32_t OVERLAY_BASE = 0x537600;

// Hands out addresses of a region in turn and writes texts there.
class TextArea {
public:
    TextArea(ProgramMemory& memory, std::uint32_t from, std::uint32_t to) : memory_(memory), next_(from), end_(to) {}

    std::uint32_t take(std::uint32_t bytes) {
        const std::uint32_t at = next_;
        next_ += (bytes + 3) & ~3u;
        if (next_ > end_) throw std::logic_error("the synthetic table region is full");
        return at;
    }
    std::uint32_t text(std::span<const std::uint8_t> bytes) {
        const std::uint32_t at = take(static_cast<std::uint32_t>(bytes.size() + 1));
        memory_.put_text(at, bytes);
        return at;
    }
    std::uint32_t text(std::string_view s) { return text({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}); }

private:
    ProgramMemory& memory_;
    std::uint32_t next_;
    std::uint32_t end_;
};

TableText table_text(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> word_initializer_code() {
    const auto code = read_file(OSTWEND_SYNTHETIC_WORD_INITIALIZER);
    if (code.size() < data::WORD_INITIALIZER_END + 4 - data::WORD_INITIALIZER_START)
        throw std::logic_error("the synthetic word initializer is shorter than its body");
    return code;
}

// A skill record and the model of it; its two texts (0: none) are written to the text area.
LathrimSkillParam write_skill(ProgramMemory& memory, TextArea& texts, std::uint32_t address, std::uint32_t seed,
                              std::string_view first, std::string_view second, TableText& first_out,
                              TableText& second_out) {
    LathrimSkillParam p;
    p.source_address = address;
    p.attack = static_cast<std::int16_t>(seed * 3 + 1);
    p.hit = static_cast<std::int16_t>(-static_cast<int>(seed) - 2);
    for (std::size_t k = 0; k < 6; ++k) p.attributes[k] = static_cast<std::int16_t>(seed * 10 + k - 30);
    p.condition = -static_cast<std::int32_t>(seed);
    p.trigger_range = 0x1000 + seed;
    p.target_range = 0x2000 + seed;
    p.target_type = static_cast<std::int32_t>(seed % 4);
    p.cost = static_cast<std::int32_t>(seed * 7);
    p.kind = static_cast<std::int32_t>(seed % 9) - 1;
    p.level = static_cast<std::int16_t>(seed % 99);
    p.damage_rate = static_cast<std::int16_t>(100 + seed);
    const std::uint32_t first_at = first.empty() ? 0 : texts.text(first);
    const std::uint32_t second_at = second.empty() ? 0 : texts.text(second);
    first_out = table_text(first);
    second_out = table_text(second);
    memory.put_u32(address, first_at);
    memory.put_u32(address + 4, second_at);
    memory.put_u16(address + 8, static_cast<std::uint16_t>(p.attack));
    memory.put_u16(address + 10, static_cast<std::uint16_t>(p.hit));
    for (std::uint32_t k = 0; k < 6; ++k) memory.put_u16(address + 12 + 2 * k, static_cast<std::uint16_t>(p.attributes[k]));
    const std::uint32_t words[] = {static_cast<std::uint32_t>(p.condition), p.trigger_range, p.target_range,
                                   static_cast<std::uint32_t>(p.target_type), static_cast<std::uint32_t>(p.cost),
                                   static_cast<std::uint32_t>(p.kind)};
    for (std::uint32_t k = 0; k < 6; ++k) memory.put_u32(address + 24 + 4 * k, words[k]);
    memory.put_u16(address + 48, static_cast<std::uint16_t>(p.level));
    memory.put_u16(address + 50, static_cast<std::uint16_t>(p.damage_rate));
    return p;
}

std::int32_t word_attr(std::uint32_t value, std::uint32_t unset_at, std::int32_t low) {
    return value == unset_at ? 255 : static_cast<std::int32_t>(value) + low;
}

void write_words(ProgramMemory& offline, OfflineTablesModel& model) {
    TextArea texts{offline, 0x337600, 0x33A000};
    const char* const first_names[] = {"Bursting", "Hidden", "Expansive", "Boundless", "Closed", "Quiet"};
    std::size_t n = 0;
    for (std::size_t k = 0; k < data::WORD_RUN_LENGTHS.size(); ++k) {
        for (std::size_t i = 0; i < data::WORD_RUN_LENGTHS[k]; ++i, ++n) {
            const auto u = static_cast<std::uint32_t>(n);
            data::WordRow row;
            row.text = table_text(fmt::format("Wort{:03}", n));
            row.text.push_back(static_cast<std::uint8_t>(0x81 + n % 16));  // a byte of the native encoding
            row.slot = k % 3;
            row.id = 1000 + u;
            row.priority = static_cast<std::int32_t>(n % 7) - 3;
            row.group = static_cast<std::uint8_t>(k / 3 + 1);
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
        const int entries = j == 2 ? 8 : 6;
        for (int k = 0; k < entries; ++k) {
            const auto value = static_cast<std::int16_t>(j * 100 + static_cast<std::uint32_t>(k) - 50);
            offline.put_u16(list + 2 * static_cast<std::uint32_t>(k), static_cast<std::uint16_t>(value));
            model.short_lists.lists[j].push_back(value);
        }
    }
}

void write_encounters(ProgramMemory& overlay, OfflineTablesModel& model) {
    std::uint32_t list = 0x640020;
    for (std::uint32_t r = 0; r < data::ENCOUNTER_ROW_COUNT; ++r) {
        data::EncounterRow row{.list_address = list, .group = static_cast<std::uint8_t>(r / 7),
                               .column = static_cast<std::uint8_t>(r % 7)};
        const std::uint32_t count = r % 10 + 3;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t id = r == 34 && i == count - 1 ? 306 : (r * 37 + i * 11) % 306;
            overlay.put_u32(list + 4 * i, id);
            row.ids.push_back(id);
        }
        overlay.put_u32(data::ENCOUNTER_DIRECTORY_ADDRESS + 8 * r, list);
        overlay.put_u32(data::ENCOUNTER_DIRECTORY_ADDRESS + 8 * r + 4, count);
        list += 4 * count;
        model.encounters.push_back(std::move(row));
    }
    model.max_id = 306;
}

void write_sound_tables(ProgramMemory& overlay, OfflineTablesModel& model) {
    constexpr std::size_t SHARED_TABLE = 12, SHARED_WITH = 7;
    // Table 0 lies highest and ends at the directory; each later one lies below the one before.
    std::uint32_t end = data::ENEMY_SOUND_DIRECTORY_ADDRESS;
    for (std::uint32_t i = 0; i < data::ENEMY_SOUND_TABLE_COUNT; ++i) {
        if (i == SHARED_TABLE) {
            model.sound_directory.push_back(model.sound_directory[SHARED_WITH]);
            model.sound_tables.push_back(model.sound_tables[SHARED_WITH]);
            continue;
        }
        const std::uint32_t count = i % 4 + 1;
        const std::uint32_t start = end - data::ENEMY_SOUND_ENTRY_BYTES * count;
        data::EnemySoundTable table;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t at = start + data::ENEMY_SOUND_ENTRY_BYTES * k;
            const bool none = (i * 5 + k) % 7 == 0;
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

struct EnemyTexts {
    TableText name, second, fixed;
    std::vector<TableText> slots;
};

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
        const std::uint32_t own_slots[] = {216, 272, 0, 0, 336, 392};
        for (std::uint32_t s : {0u, 1u, 4u, 5u})
            row.skills[s] = write_skill(overlay, texts, r + own_slots[s], n * 8 + s,
                                        n % 3 == 0 ? "" : fmt::format("Skill {}.{}", n, s),
                                        n % 4 == 1 ? "" : fmt::format("About {}.{}", n, s), skill_texts[n][s][0],
                                        skill_texts[n][s][1]);
        const std::int32_t i2 = n % 5 == 0 ? 0 : n % 7 == 1 ? -1 : static_cast<std::int32_t>(n % 40) + 1;
        const std::int32_t i3 = n % 6 == 0 ? 0 : n % 11 == 2 ? -5 : static_cast<std::int32_t>(n * 3 % 41);
        row.shared_skill_2 = static_cast<std::uint32_t>(i2);
        row.shared_skill_3 = static_cast<std::uint32_t>(i3);
        overlay.put_u32(r + 328, row.shared_skill_2);
        overlay.put_u32(r + 332, row.shared_skill_3);
        for (const auto& [slot, index] : {std::pair{2u, i2}, std::pair{3u, i3}}) {
            if (index == 0) continue;
            const auto record = static_cast<std::size_t>(std::max(index, 0));
            row.skills[slot] = model.shared_skills[record];
            skill_texts[n][slot] = shared_skill_texts[record];
        }
        // The fields this row holds as another row's presentation source.
        if (n % 4 != 2) t.second = table_text(fmt::format("Second {}", n));
        overlay.put_u32(r + 172, t.second.empty() ? 0 : texts.text(t.second));
        if (n % 5 != 4) {
            const std::uint32_t table = texts.take(data::ENEMY_NAME_SLOTS * data::ENEMY_NAME_SLOT_BYTES);
            for (std::uint32_t i = 0; i < data::ENEMY_NAME_SLOTS; ++i) {
                std::string slot = fmt::format("Motion {}.{}", n, i);
                if (n % 6 == 1 && i == 2) slot.clear();
                if (n % 9 == 0 && i == 15) slot.assign(data::ENEMY_NAME_SLOT_BYTES, 'x');  // fills the slot, no NUL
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
        t.fixed = table_text(fmt::format("Fixed {}", n));
        const std::uint8_t nul[] = {0};
        overlay.put(r + 136, t.fixed);
        overlay.put(r + 136 + static_cast<std::uint32_t>(t.fixed.size()), nul);
        model.enemy_levels.push_back(static_cast<std::uint16_t>(row.level));
        model.enemy_rows.push_back(row);
    }
    for (std::uint32_t n = 0; n <= model.max_id; ++n) {
        const data::EnemyRow& row = model.enemy_rows[n];
        const std::uint32_t s = row.word_a == data::ENEMY_BORROWED_PRESENTATION ? (n == 13 ? 13 : n - 1) : n;
        data::EnemyPresentation p;
        p.name = own[n].name;
        p.source_name = own[s].second;
        p.fixed_name = own[s].fixed;
        p.slot_names = own[s].slots;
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

void write_trails(ProgramMemory& overlay, TextArea& texts, OfflineTablesModel& model) {
    TextArea trail_area{overlay, data::TRAIL_LOCATION_FIRST, 0x64D000};
    TextArea point_area{overlay, 0x64D000, data::POINT_LOCATION_LAST + 1};
    auto& trails = model.record_locations.trails;
    auto& points = model.record_locations.points;
    for (std::uint32_t n = 0; n < data::ENEMY_ID_COUNT; ++n) {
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
            record.point_count = static_cast<std::uint16_t>((n + i) % 4 + 1);
            overlay.put_u16(t + 24, record.point_count);
            for (std::uint32_t k = 0; k < 16; ++k) {
                record.x[k] = 0x58000000u + n * 64 + i * 16 + k;
                overlay.put_u32(t + 32 + 4 * k, record.x[k]);
            }
            trail_list.push_back(std::move(record));
        }
        model.trails.push_back(std::move(trail_list));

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

void write_pointer_rows(ProgramMemory& overlay, OfflineTablesModel& model) {
    std::uint32_t next_row = 0x674000;
    for (std::uint32_t t = 0; t < data::POINTER_ROW_TABLES.size(); ++t) {
        const auto& source = data::POINTER_ROW_TABLES[t];
        std::vector<data::PointerRow> rows;
        const std::uint32_t first_row = next_row;
        for (std::uint32_t r = 0; r < source.rows; ++r) {
            if (t == 2 && r == 1) {  // the same row listed twice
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
    if (next_row > 0x68B000) throw std::logic_error("the synthetic pointer rows overrun their region");
}

}  // namespace

OfflineTablesModel write_offline_tables(ProgramMemory& offline, ProgramMemory& overlay) {
    offline.segment(0x18A000, 0x2000, 106);
    offline.segment(0x333000, 0x7000, 107);
    offline.segment(0x344000, 0x2000, 108);
    offline.segment(0x3B0000, 0x4000, 109);
    offline.segment(0x459000, 0x1000, 110);
    offline.reserve(OVERLAY_BASE, OFFLINE_TABLES_OVERLAY_END - OVERLAY_BASE);
    OfflineTablesModel model;
    write_words(offline, model);
    write_short_lists(offline, model);
    write_encounters(overlay, model);
    write_sound_tables(overlay, model);
    TextArea texts{overlay, 0x6DB000, OFFLINE_TABLES_OVERLAY_END};  // above the UI records
    write_enemies(offline, overlay, texts, model);
    write_trails(overlay, texts, model);
    write_pointer_rows(overlay, model);
    return model;
}

std::string word_names_json(const OfflineTablesModel& model) {
    std::string out = "[";
    for (std::size_t n = 0; n < model.word_names.size(); ++n)
        out += fmt::format("{}\"{}\"", n == 0 ? "" : ",\n ", model.word_names[n]);
    return out + "]\n";
}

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
