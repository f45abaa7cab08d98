/*
 * Gathers the rows a party skill may be aimed at and tells whether the party is present in the
 * area. Located members come first, then the other known members by distance; the joined list is
 * filtered by the skill's reach and may be sorted again. The cut to 8 rows comes last, so that
 * after a sort the farthest rows are the ones dropped.
 */
#include "fieldui/targeting/party_targets.hpp"

#include "fieldui/hud/party_slots.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {


}  // namespace

bool party_present_in_area(const FieldUi& ui, const PresenceMap& presence) {
    if (presence.empty()) return false;
    if (ui.party_roster) {
        // A roster that is set decides alone: if it is empty or its first three are absent the
        // answer is false, even when the player is present.
        const std::size_t n = std::min<std::size_t>(ui.party_roster->size(), 3);
        return std::any_of(ui.party_roster->begin(), ui.party_roster->begin() + static_cast<std::ptrdiff_t>(n),
                           [&](const RosterMember& m) { return presence.contains(m.player_id); });
    }
    return ui.local_identity && presence.contains(*ui.local_identity);
}

std::vector<TargetRow> collect_party_targets(const FieldUi& ui, const data::Catalog& catalog, const TargetOrigin& origin,
                                             const PresenceMap& presence, std::uint16_t skill_id) {
    if (!ui.local_identity || !presence.contains(*ui.local_identity) || !data::is_party_skill(skill_id)) return {};
    std::vector<TargetRow> rows = locate_party_members(ui, presence);
    // Taken before the other known members are appended, so only located members in state 0 or 5
    // count.
    const bool someone_down = std::ranges::any_of(rows, [&](const TargetRow& r) {
        const PresenceEntry* e = player_entry_by_index(presence, r.id);
        return e != nullptr && (e->state == 0 || e->state == 5);
    });

    // The other known members follow the located ones, nearest first.
    std::vector<NamedPlayer> known;
    for (const PartyMemberRecord& member : ui.party_members) known.push_back({member.name, member.player_id});
    std::vector<PlayerTargetEntry> nearby = collect_player_targets(known, presence, origin, rows);
    std::erase_if(nearby, [&](const PlayerTargetEntry& e) { return !player_entry_by_index(presence, e.target.id); });
    // The keys give NaN distances a place too, which a plain float comparison could not sort
    // consistently.
    std::ranges::stable_sort(nearby, [](const PlayerTargetEntry& a, const PlayerTargetEntry& b) {
        return float_total_order_key(a.distance) < float_total_order_key(b.distance);
    });
    append_target_bodies(rows, nearby);

    rows = reachable_skill_targets(rows, catalog, skill_id, origin, presence,
                                   someone_down);
    // Without this sort the located members stay ahead of nearer ones.
    if (ui.shortcut_label && (ui.shortcut_suspended & 1) == 0) {
        std::ranges::stable_sort(rows, compare_target_distance(origin, presence));
    }
    if (rows.size() > 8) rows.resize(8);
    return rows;
}

}  // namespace ostwend::fieldui
