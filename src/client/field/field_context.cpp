/*
 * Finds the targets of a field action, orders player candidates by distance, rolls the gate word
 * values and carries ribbon trails from old records to new ones. Target collection branches on the
 * action kind and converts scene entries into the UI's ActionTarget form, appending them to one
 * list. Distance ordering runs through a single integer key, which both the shortcut order and the
 * general candidate sort use. Callers must supply every compared player in the candidate context,
 * since a missing one is treated as a broken invariant.
 */
#include "client/field/field_context.hpp"

#include "client/effects/numbers/field_numbers.hpp"
#include "client/field/target_labels.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/random_streams.hpp"
#include "fieldui/hud/party_slots.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/party_targets.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace ostwend::client {

namespace {

constexpr std::uint8_t CONTEXT_WORD_PAGE = 9;
constexpr std::uint8_t CONTEXT_GATE_WORD_MODE = 1;

// The distance's bit pattern becomes an unsigned key that sorts like the float: 1.0 (0x3F800000)
// gives 0xBF800000 and 2.0 (0x40000000) gives 0xC0000000, so the nearer player has the smaller
// key. Comparing keys keeps the order consistent even for NaN, which a plain float comparison
// would not.
std::uint32_t context_candidate_distance_key(const CandidateContext& context, std::uint32_t id) {
    // The scene's players are few; a linear search is what the field context does.
    const auto player = std::find_if(context.players.begin(), context.players.end(),
                                     [id](const ScenePlayerPosition& p) { return p.id == id; });
    // The next line dereferences the search result, so it relies on this call not returning.
    if (player == context.players.end()) data::invariant_failure("player candidate is not in the scene's players");
    return float_total_order_key(data::target_distance(context.space, context.local_position, player->position).bits);
}

/// The nine attributes in the gate window's slot order, with whether each is set.
std::array<bool, 9> context_set_attributes(const data::LathrimWordAttrs& a) {
    // 255 marks an attribute as unset. The dungeon size also counts as unset at 0, while 0 in the
    // other attributes is a real value.
    const auto set = [](std::int32_t v) { return v != 255; };
    return {set(a.field_type), set(a.dungeon_size) && a.dungeon_size != 0, set(a.weather), set(a.ground),
            set(a.object),     set(a.area_level),                         set(a.enemy_ofs), set(a.item_ofs),
            set(a.circle_ofs)};
}

// An enemy or object candidate as an action target: known by its id, which both its index and actor carry.
fieldui::ActionTarget context_entry_target(const TargetEntry& entry) {
    // The signed id keeps the low 32 bits and value keeps the id as it came: 0xFFFFFFFF becomes id
    // -1 with value 4294967295.
    return {.name = std::string(entry.name),
            .kind = entry.target_kind,
            .id = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.id)),
            .value = entry.id};
}

// Entries go behind what the list already holds, which keeps party targets ahead of enemies for a
// skill aimed at allies.
void context_append_entries(std::vector<fieldui::ActionTarget>& out, const std::vector<TargetEntry>& entries) {
    for (const TargetEntry& entry : entries) out.push_back(context_entry_target(entry));
}

}  // namespace

ActionTargets collect_action_targets(const ActionSource& source, const fieldui::FieldUi& ui, std::uint16_t kind,
                                     std::uint16_t skill_id) {
    ActionTargets result;
    std::vector<TargetEntry> entries;
    if (kind == 1) {
        result.targets = fieldui::locate_party_members(ui, source.presence);
        // A shortcut aims at the nearest member first, as the town's party targets do.
        if (ui.shortcut_label && (ui.shortcut_suspended & 1) == 0) {
            // Bit 0 of shortcut_suspended turns this sort off. Once two or more members are
            // listed, each of their ids must be among the candidate players. Members at equal
            // distance stay in the order they were located.
            std::stable_sort(result.targets.begin(), result.targets.end(),
                             [&](const fieldui::ActionTarget& a, const fieldui::ActionTarget& b) {
                                 return candidate_is_closer(source.candidates, static_cast<std::uint32_t>(a.id),
                                                            static_cast<std::uint32_t>(b.id));
                             });
        }
        result.any = !result.targets.empty();
        return result;
    }
    if (kind == 0) {
        const data::Skill* skill = data::usable_normal_skill(source.catalog, skill_id);
        if (skill == nullptr) data::invariant_failure("validated Lathrim action skill");
        // Either of the two low bits makes the skill aim at allies: a target_type of 2 does, 4
        // does not.
        const bool allies = (skill->target_type & 3) != 0;
        if (allies) {
            const fieldui::TargetOrigin origin{.position = source.candidates.local_position,
                                               .space = source.candidates.space};
            result.targets = fieldui::collect_party_targets(ui, source.catalog, origin, source.presence, skill_id);
            // For an ally skill the flag comes from the party check and not from the list, so
            // enemies may be listed while it is false. For other skills it follows the list, as
            // set below.
            result.any = fieldui::party_present_in_area(ui, source.presence);
        }
        collect_enemy_targets(source.scene, source.targeting, entries);
        context_append_entries(result.targets, entries);
        if (!allies) result.any = !result.targets.empty();
        return result;
    }
    // Reached for every kind other than 0 and 1; skill_id plays no part here.
    collect_object_targets(source.scene, source.catalog, source.targeting, entries);
    context_append_entries(result.targets, entries);
    result.any = !result.targets.empty();
    return result;
}

// The strict comparison makes equal distances false in both directions, as the standard sorts
// require of their comparator.
bool candidate_is_closer(const CandidateContext& context, std::uint32_t a, std::uint32_t b) {
    return context_candidate_distance_key(context, a) < context_candidate_distance_key(context, b);
}

void sort_candidates_by_distance(const CandidateContext& context, std::vector<std::uint32_t>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return candidate_is_closer(context, a, b); });
}

bool gate_word_view_up(const fieldui::FieldUi& ui) {
    return (ui.personal_page == CONTEXT_WORD_PAGE && ui.personal_menu_state != 0) ||
           (ui.gate_word_state != 0 && ui.gate_word_mode == CONTEXT_GATE_WORD_MODE);
}

void roll_gate_word_values(fieldui::FieldUi& ui, std::uint64_t& pcg_state) {
    // Leaving here does not advance the stream, so the generator moves only while a word view is
    // shown.
    if (!ui.offline_tables || !gate_word_view_up(ui)) return;
    const auto rows = fieldui::selected_gate_words(ui);
    for (std::size_t part = 0; part < rows.size(); ++part) {
        if (!rows[part]) continue;
        const auto set = context_set_attributes(*rows[part]);
        for (std::size_t k = 0; k < set.size(); ++k) {
            if (!set[k]) continue;
            // The state is stored back after each draw, so values follow one another in a single
            // sequence: words with 3 and 2 set attributes advance it by five steps.
            data::LcgStream stream{pcg_state};
            ui.gate_word_values[part][k] = static_cast<std::int32_t>(data::lcg_next(stream));
            pcg_state = stream.state;
        }
    }
}

// Contents are swapped, not copied, so the old records end up with the fresh trails and should not
// be read as the previous state afterwards. If two new records share a key, the second receives
// the trail the first one brought, because both find the same partner.
void hand_over_ribbon_state(std::span<RibbonRecord> fresh, std::span<RibbonRecord> old) {
    for (RibbonRecord& record : fresh) {
        const auto partner = std::find_if(old.begin(), old.end(),
                                          [&](const RibbonRecord& r) { return r.key == record.key; });
        if (partner == old.end()) continue;
        std::swap(record.history, partner->history);
        std::swap(record.width, partner->width);
        std::swap(record.cursor, partner->cursor);
    }
}

// The glyph drawer reports failure through its result, which is turned into a stop here and not
// passed to the caller.
void draw_numeric_glyphs_checked(FieldNumbers& numbers, desktop::Layers& layers) {
    if (!draw_number_glyphs(numbers, layers, 1.0f)) data::invariant_failure("validated Lathrim numeric glyphs");
}

}  // namespace ostwend::client
