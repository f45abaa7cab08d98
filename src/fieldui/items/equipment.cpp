/*
 * Works out what a character's equipment adds up to and what a selected row would change.
 * `equipment_totals` sums the worn rows, with a candidate put in place of the current tab's slot,
 * and adds the status values from the admission record. `compare_equipment` runs it with and
 * without the candidate and merges the two skill lists into one coloured layout. The row lookups
 * return pointers into the inventory's own rows, so they hold only while those rows stay
 * unchanged.
 */
#include "fieldui/items/equipment.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::int16_t EQUIPMENT_STAT_LIMIT = 999;
// Counts skills of both columns together, so it can cut the list before either column reaches its
// own 32.
constexpr std::size_t EQUIPMENT_CHAIN_LIMIT = 40;
constexpr std::size_t EQUIPMENT_COLUMN_LIMIT = 32;
constexpr std::size_t EQUIPMENT_GROUP_SIZE = 16;
// The admission record's status block: 8 combat values first, the 8 further values from byte 36.
constexpr std::size_t STATUS_FURTHER_VALUES_OFFSET = 36;

bool in_second_column(std::int16_t id) { return id >= SECOND_COLUMN_FIRST_SKILL && id < SECOND_COLUMN_END_SKILL; }

// The add wraps in 16 bits before the clamp, as the console's halfword add does.
std::int16_t add_clamped_stat(std::int16_t total, std::int16_t value) {
    // An extreme value therefore flips sign: 999 + 32000 wraps to -32537 and is then held to -999.
    const auto wrapped = static_cast<std::int16_t>(static_cast<std::uint16_t>(total) + static_cast<std::uint16_t>(value));
    return std::clamp<std::int16_t>(wrapped, -EQUIPMENT_STAT_LIMIT, EQUIPMENT_STAT_LIMIT);
}

template <std::size_t N>
void add_clamped_stats(std::array<std::int16_t, N>& totals, const std::array<std::int16_t, N>& values) {
    for (std::size_t i = 0; i < N; ++i) totals[i] = add_clamped_stat(totals[i], values[i]);
}

// A list in order of appearance without repeats; small enough that a scan beats a set.
struct TotalSkillList {
    std::array<std::int16_t, TOTAL_SKILL_ENTRIES> ids{};
    std::size_t count = 0;
    // Searches only the filled part; the unused entries are 0 and would make id 0 look present.
    bool contains(std::int16_t id) const { return std::find(ids.begin(), ids.begin() + count, id) != ids.begin() + count; }
    void add(std::int16_t id) {
        // A repeat, or an id arriving when the list is full, is dropped silently.
        if (count < ids.size() && !contains(id)) ids[count++] = id;
    }
};

const InventoryRow* first_worn_row_of_slot(const InventoryLists& lists, std::uint8_t slot) {
    for (const InventoryRow& row : lists.equipment_rows) {
        if (row.kind == InventoryRowKind::Worn && row.slot == slot) return &row;
    }
    return nullptr;
}

// Focus 2 does not say by itself which side was in use, so `equipment_from_list` answers for it.
bool slot_list_has_focus(const FieldUi& ui) {
    const std::uint8_t focus = ui.windows.equipment_focus;
    return (focus == 2 ? ui.windows.equipment_from_list : focus) != 0;
}

// Scans unused entries too, so callers must leave out NO_SKILL before asking.
bool in_skill_ids(const std::array<std::int16_t, TOTAL_SKILL_ENTRIES>& ids, std::int16_t id) {
    return std::ranges::find(ids, id) != ids.end();
}

}  // namespace

std::uint8_t equipment_slot_of_tab(std::uint64_t tab) { return EQUIPMENT_SLOT_ORDER[std::min<std::uint64_t>(tab, 4)]; }

bool class_may_wear(const data::Equipment& equipment, std::uint8_t class_index) {
    // Also keeps the index into the limits in range below.
    if (class_index >= ARMOUR_LEVEL_LIMITS.size()) return false;
    const bool armour = equipment.category_id >= 6 && equipment.category_id <= 9;
    // Categories 6..9 are open to each class, others only to the class of the same number; the
    // level limit applies to both.
    return (armour || equipment.category_id == class_index) && equipment.level <= ARMOUR_LEVEL_LIMITS[class_index];
}

const InventoryRow* selected_equipment_row(const FieldUi& ui) {
    if (!ui.inventory) return nullptr;
    const RowRefs rows = collect_slot_rows(*ui.inventory, std::min<std::uint64_t>(ui.list_tab, 4), ui.class_index);
    if (slot_list_has_focus(ui)) {
        const std::uint64_t at = ui.list_cursor.index;
        // The slot's rows can hold more than bag equipment, so a cursor on another kind of row, or
        // past the end, selects nothing.
        if (at >= rows.size() || rows[at]->kind != InventoryRowKind::BagEquipment) return nullptr;
        return rows[at];
    }
    const auto worn = std::ranges::find_if(rows, [](const InventoryRow* r) { return r->kind == InventoryRowKind::Worn; });
    return worn == rows.end() ? nullptr : *worn;
}

const InventoryRow* equipped_counterpart(const FieldUi& ui, const data::Catalog& catalog, const InventoryRow* row) {
    if (!row || !ui.inventory) return nullptr;
    const data::Equipment* equipment = data::catalog_equipment(catalog, row->category, row->id);
    if (!equipment || !class_may_wear(*equipment, ui.class_index)) return nullptr;
    // The class's own category maps to the weapon slot, and armour categories 6..9 map to slots
    // 0..3.
    const int slot = row->category == ui.class_index ? WEAPON_SLOT : int{row->category} - 6;
    if (slot < 0 || slot > WEAPON_SLOT) return nullptr;
    const InventoryRow* worn = first_worn_row_of_slot(*ui.inventory, static_cast<std::uint8_t>(slot));
    // A worn copy of the same item counts as no counterpart, since there would be nothing to
    // compare.
    if (!worn || (worn->category == row->category && worn->id == row->id) || !worn->stats) return nullptr;
    return worn;
}

std::optional<std::array<std::int16_t, 16>> status_base_values(const FieldUi& ui) {
    if (!ui.admission_record) return std::nullopt;
    const auto& record = *ui.admission_record;
    const auto value_at = [&](std::size_t offset) {
        // Low byte first, read as signed: bytes 0x2C 0x01 give 300.
        return static_cast<std::int16_t>(record[offset] | record[offset + 1] << 8);
    };
    std::array<std::int16_t, 16> values{};
    for (std::size_t i = 0; i < 8; ++i) {
        values[i] = value_at(2 * i);
        values[8 + i] = value_at(STATUS_FURTHER_VALUES_OFFSET + 2 * i);
    }
    return values;
}

// The candidate takes the slot of the current tab, whatever its own category, so the caller must
// pass a row that belongs to that tab. A null candidate, or one without stats, gives the totals of
// the worn equipment.
EquipmentTotals equipment_totals(const FieldUi& ui, const InventoryRow* candidate) {
    const bool counts = candidate && candidate->stats;
    const std::uint8_t candidate_slot = equipment_slot_of_tab(ui.list_tab);

    std::array<const EquipmentStats*, 5> blocks{};
    std::size_t block_count = 0;
    if (!ui.inventory) {
        if (counts) blocks[block_count++] = &*candidate->stats;
    } else {
        // This order decides which skill appears first and so where it sits in its column; it also
        // sets the order in which sums are clamped.
        for (const std::uint8_t slot : {0, 1, 3, 2, 4}) {
            if (counts && slot == candidate_slot) {
                blocks[block_count++] = &*candidate->stats;
                continue;
            }
            const InventoryRow* worn = first_worn_row_of_slot(*ui.inventory, slot);
            if (worn && worn->stats) blocks[block_count++] = &*worn->stats;
        }
    }

    EquipmentStats sums;
    sums.skill_ids.fill(NO_SKILL);
    // Aura is not summed: it comes from the candidate alone and is 0 for the worn totals.
    sums.aura = counts ? candidate->stats->aura : 0;
    TotalSkillList first;
    TotalSkillList second;
    for (std::size_t b = 0; b < block_count; ++b) {
        const EquipmentStats& s = *blocks[b];
        add_clamped_stats(sums.combat_stats, s.combat_stats);
        add_clamped_stats(sums.affinities, s.affinities);
        add_clamped_stats(sums.tolerances, s.tolerances);
        // Battle effects do not stack; the highest level among the pieces counts.
        for (std::size_t i = 0; i < s.battle_effects.size(); ++i)
            sums.battle_effects[i] = std::max(sums.battle_effects[i], s.battle_effects[i]);
        for (const std::int16_t id : s.skill_ids) {
            if (id == NO_SKILL) continue;
            (in_second_column(id) ? second : first).add(id);
        }
    }
    // Added after the equipment has been clamped: pieces worth 1200 are held to 999 first, so a
    // base of -100 leaves 899, not 999.
    if (const auto base = status_base_values(ui)) {
        for (std::size_t i = 0; i < 8; ++i) sums.combat_stats[i] = add_clamped_stat(sums.combat_stats[i], (*base)[i]);
        for (std::size_t i = 0; i < 6; ++i) sums.affinities[i] = add_clamped_stat(sums.affinities[i], (*base)[8 + i]);
        for (std::size_t i = 0; i < 2; ++i) sums.tolerances[i] = add_clamped_stat(sums.tolerances[i], (*base)[14 + i]);
    }

    EquipmentTotals totals;
    totals.colours.fill(SKILL_KEPT_COLOUR);
    totals.skill_ids.fill(NO_SKILL);
    // First-column skills fill entries 0..31 and second-column skills start at 32, so a short
    // first column leaves NO_SKILL gaps between them.
    for (std::size_t i = 0; i < std::min(first.count, EQUIPMENT_COLUMN_LIMIT); ++i) totals.skill_ids[i] = first.ids[i];
    for (std::size_t i = 0; i < std::min(second.count, EQUIPMENT_COLUMN_LIMIT); ++i)
        totals.skill_ids[2 * EQUIPMENT_GROUP_SIZE + i] = second.ids[i];
    totals.stats = sums;
    return totals;
}

EquipmentComparison compare_equipment(const FieldUi& ui, const InventoryRow* candidate) {
    const EquipmentTotals current = equipment_totals(ui, nullptr);
    const EquipmentTotals with = equipment_totals(ui, candidate);

    std::array<std::int16_t, 2 * TOTAL_SKILL_ENTRIES> chain{};
    std::size_t chain_count = 0;
    // Worn skills go first and gained ones follow, so worn skills keep their places whichever row
    // is selected, and gained ones are the first to be cut by the chain limit.
    for (const std::int16_t id : current.skill_ids) {
        if (id != NO_SKILL) chain[chain_count++] = id;
    }
    for (const std::int16_t id : with.skill_ids) {
        if (id != NO_SKILL && !in_skill_ids(current.skill_ids, id)) chain[chain_count++] = id;
    }

    EquipmentComparison result;
    result.colours = with.colours;
    result.skill_ids.fill(NO_SKILL);
    std::array<std::size_t, 2> column_counts{};
    for (std::size_t i = 0; i < std::min(chain_count, EQUIPMENT_CHAIN_LIMIT); ++i) {
        const std::int16_t id = chain[i];
        const std::size_t column = in_second_column(id) ? 1 : 0;
        const std::size_t position = column_counts[column];
        // Skips just this skill; later ones may still fit in the other column.
        if (position >= EQUIPMENT_COLUMN_LIMIT) continue;
        ++column_counts[column];
        // Two groups of 16 a column: position 18 of the second column is (1 + 2) * 16 + 2 = 50.
        const std::size_t at = (position / EQUIPMENT_GROUP_SIZE + 2 * column) * EQUIPMENT_GROUP_SIZE + position % EQUIPMENT_GROUP_SIZE;
        result.skill_ids[at] = id;
        // Missing from the totals with the candidate means lost; found in both means kept; found
        // only with the candidate means gained.
        if (!in_skill_ids(with.skill_ids, id)) {
            result.colours[at] = SKILL_LOST_COLOUR;
        } else {
            result.colours[at] = in_skill_ids(current.skill_ids, id) ? SKILL_KEPT_COLOUR : SKILL_GAINED_COLOUR;
        }
    }
    // Full totals with the candidate in place, not the candidate row's own stats.
    result.candidate = with.stats;
    result.current_present = 1;
    result.current = current.stats;
    return result;
}

std::array<RowSkill, 7> collect_row_skills(const InventoryRow& row, const EquipmentStats* compared) {
    std::array<RowSkill, 7> skills{};
    if (!row.stats) return skills;
    for (std::size_t i = 0; i < skills.size(); ++i) {
        const std::int16_t id = row.stats->skill_ids[i];
        // With nothing to compare against, each skill takes the kept colour; otherwise one that
        // `compared` lacks is shown as gained.
        const bool kept = !compared || std::ranges::find(compared->skill_ids, id) != compared->skill_ids.end();
        skills[i] = {.id = id, .colour = kept ? SKILL_KEPT_COLOUR : SKILL_GAINED_COLOUR};
    }
    return skills;
}

}  // namespace ostwend::fieldui
