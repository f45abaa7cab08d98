/*
 * Turns menu data into flat lists of labels, rows, sort keys, keyword texts, line vertices and
 * lookup maps. The functions are independent and share no state; what links them is lower_ascii,
 * which gives the tell labels and both kinds of sort key the same idea of equal names. The row
 * builders look ids up in the catalogue and stop at the first one it lacks, handing back an error
 * in place of a partial list. Vectors keep the input order, and the sort keys carry the input
 * position so that a caller can sort them and still find the source entry.
 */
#include "fieldui/lists/menu_entries.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/tables/area_words.hpp"
#include "draw/vertex_list.hpp"
#include "fieldui/items/inventory_rows.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

// Both ends are inclusive: collect_skill_rows drops 304 and 339, while 303 and 340 are looked up.
constexpr std::uint16_t MENU_FIRST_AWAKENING_SKILL = 304;
constexpr std::uint16_t MENU_LAST_AWAKENING_SKILL = 339;

// The index of the matching row in `rows` is also the index of its text in `names`, so the two
// tables must stay in the same order. The first match decides: if it lies past either bound the
// answer is "?", with no search for a later match.
std::string_view menu_keyword_part(std::span<const data::WordRow> rows, std::span<const std::string> names,
                                   std::uint64_t slot, std::uint32_t id) {
    for (std::size_t j = 0; j < rows.size(); ++j) {
        if (rows[j].slot != slot || rows[j].id != id) continue;
        if (j >= data::WORD_ROW_COUNT || j >= names.size()) return "?";
        return names[j];
    }
    return "?";
}

}  // namespace

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string tell_candidate_label(const MemberAddress& candidate, std::span<const MemberAddress> addresses) {
    const std::string lowered = lower_ascii(candidate.name);
    // The count takes in the candidate's own record when it is in the list, hence the threshold of
    // 2: "Mira" and "MIRA" in the list give 2, so either label gets its code.
    const auto same_name = std::ranges::count_if(addresses, [&](const MemberAddress& a) {
        return a.name.size() == candidate.name.size() && lower_ascii(a.name) == lowered;
    });
    if (same_name < 2) return candidate.name;
    return candidate.name + " [" + protocol::format_member_code(candidate.member_code) + "]";
}

std::expected<std::vector<InventoryRow>, std::string> collect_skill_rows(std::span<const std::uint16_t> ids,
                                                                         const data::Catalog& catalog) {
    std::vector<InventoryRow> rows;
    rows.reserve(ids.size());
    for (const std::uint16_t id : ids) {
        if (id >= MENU_FIRST_AWAKENING_SKILL && id <= MENU_LAST_AWAKENING_SKILL) continue;
        const data::Skill* skill = data::catalog_skill(catalog, "normal", id);
        if (!skill) return std::unexpected(std::string("available skill is missing from the Lathrim catalog"));
        InventoryRow row;
        row.name = skill->english_name;
        row.description = skill->english_description;
        row.sp_cost = skill->sp_cost;
        row.type_flags = static_cast<std::int32_t>(skill->type_flags);
        row.kind = InventoryRowKind::Skill;
        row.id = id;
        row.category = 0;
        row.icon = 0;
        row.tab = 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::expected<std::vector<InventoryRow>, std::string> storage_rows(std::span<const InventoryEntry> entries,
                                                                   const data::Catalog& catalog) {
    std::vector<InventoryRow> rows;
    rows.reserve(entries.size());
    for (const InventoryEntry& entry : entries) {
        std::optional<InventoryRow> row = item_display_row(catalog, entry.id, entry.category);
        if (!row) return std::unexpected(std::string("storage definition is missing from the Lathrim catalog"));
        // Categories 0 to 9 are shown as bag equipment; 10 and up are plain items.
        row->kind = entry.category <= 9 ? InventoryRowKind::BagEquipment : InventoryRowKind::Item;
        row->slot = entry.slot;
        row->quantity = entry.quantity;
        rows.push_back(std::move(*row));
    }
    return rows;
}

std::vector<RowSortKey> row_sort_keys(std::span<const InventoryRow* const> rows) {
    std::vector<RowSortKey> keys;
    keys.reserve(rows.size());
    // Position comes last in the key, so rows equal in name, category and id sort in input order.
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.push_back({lower_ascii(rows[i]->name), rows[i]->category, rows[i]->id, i});
    return keys;
}

std::vector<NameSortKey> name_sort_keys(std::span<const std::string_view> names) {
    std::vector<NameSortKey> keys;
    keys.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) keys.push_back({lower_ascii(names[i]), i});
    return keys;
}

std::vector<std::string> format_keyword_text(std::span<const std::array<std::uint32_t, 3>> keywords,
                                             std::span<const data::WordRow> rows,
                                             std::span<const std::string> names) {
    std::vector<std::string> texts;
    texts.reserve(keywords.size());
    for (const auto& keyword : keywords) {
        std::string text;
        // The part number serves as the slot too: the second id of a keyword is matched only
        // against rows of slot 1.
        for (std::uint64_t part = 0; part < 3; ++part) {
            if (part != 0) text += ' ';
            text += menu_keyword_part(rows, names, part, keyword[part]);
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<draw::Vertex> line_vertices(float left, float right, std::uint8_t alpha,
                                        std::span<const SeparatorLine> lines) {
    std::vector<draw::Vertex> vertices;
    vertices.reserve(lines.size() * 2);
    for (const SeparatorLine& line : lines) {
        // Narrowing keeps the low byte after each shift: 0x336699 gives R 0x99, G 0x66, B 0x33.
        const std::array<std::uint8_t, 4> rgba{static_cast<std::uint8_t>(line.rgb),
                                               static_cast<std::uint8_t>(line.rgb >> 8),
                                               static_cast<std::uint8_t>(line.rgb >> 16), alpha};
        vertices.push_back({.x = left, .y = line.y, .z = 0, .u = 0.0f, .v = 0.0f, .rgba = rgba});
        vertices.push_back({.x = right, .y = line.y, .z = 0, .u = 0.0f, .v = 0.0f, .rgba = rgba});
    }
    return vertices;
}

std::map<PlayerId, SkinRecord> collect_portrait_skins(std::span<const PortraitSource> sources) {
    std::map<PlayerId, SkinRecord> skins;
    for (const PortraitSource& source : sources) skins.insert_or_assign(source.player_id, source.first);
    return skins;
}

std::map<FlagKey, bool> collect_flag_map(std::map<FlagKey, FlagSource>&& source, bool captured) {
    std::map<FlagKey, bool> flags;
    for (auto& [key, entry] : source) flags.emplace(key, entry.state == 1 && (!entry.list.empty() || !captured));
    // Binding to an rvalue reference does not empty the caller's map; this call does.
    source.clear();
    return flags;
}

}  // namespace ostwend::fieldui
