#include "fieldui/targeting/party_targets.hpp"

#include "fieldui/hud/party_slots.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <limits>

namespace ostwend::fieldui {

namespace {

constexpr std::uint16_t PARTY_REVIVE_SKILL = 180;

const PresenceEntry* party_active_entry(const PresenceMap& presence, std::int32_t presence_id) {
    for (const auto& [key, entry] : presence) {
        if (entry.active == 1 && static_cast<std::int32_t>(entry.presence_id) == presence_id) return &entry;
    }
    return nullptr;
}

// The float's bits as an unsigned key that orders like the total order of 32-bit floats.
std::uint32_t party_total_order_key(data::NativeFloat f) {
    return (f.bits & 0x80000000u) != 0 ? ~f.bits : f.bits | 0x80000000u;
}

// A row's distance key; rows without an active entry sort after every distance.
std::uint64_t party_distance_key(const TargetOrigin& origin, const PresenceMap& presence, const TargetRow& row) {
    const PresenceEntry* entry = party_active_entry(presence, row.id);
    if (entry == nullptr) return std::numeric_limits<std::uint64_t>::max();
    return party_total_order_key(data::target_distance(origin.space, origin.position, entry->position));
}

bool party_state_fits(std::uint16_t skill_id, std::uint8_t state, bool someone_down) {
    if (skill_id == PARTY_REVIVE_SKILL) return state != 0 && state != 5 && someone_down;
    return state == 0;
}

}  // namespace

bool TargetDistanceOrder::operator()(const TargetRow& a, const TargetRow& b) const {
    return party_distance_key(origin, presence, a) < party_distance_key(origin, presence, b);
}

bool party_present_in_area(const FieldUi& ui, const PresenceMap& presence) {
    if (presence.empty()) return false;
    if (ui.party_roster) {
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
    const bool someone_down = std::ranges::any_of(rows, [&](const TargetRow& r) {
        const PresenceEntry* e = party_active_entry(presence, r.id);
        return e != nullptr && (e->state == 0 || e->state == 5);
    });

    struct Candidate {
        std::uint32_t distance_key;
        std::uint32_t presence_id;
        TargetRow row;
    };
    std::vector<Candidate> candidates;
    for (const PartyMemberRecord& member : ui.party_members) {
        const auto it = presence.find(member.player_id);
        if (it == presence.end()) continue;
        const auto id = static_cast<std::int32_t>(it->second.presence_id);
        if (std::ranges::any_of(rows, [id](const TargetRow& r) { return r.id == id; })) continue;
        const data::NativeFloat d = data::target_distance(origin.space, origin.position, it->second.position);
        candidates.push_back({party_total_order_key(d), it->second.presence_id, TargetRow{member.name, 0, id, 0}});
    }
    std::ranges::stable_sort(candidates, {}, [](const Candidate& c) { return std::pair{c.distance_key, c.presence_id}; });
    for (Candidate& c : candidates) rows.push_back(std::move(c.row));

    std::erase_if(rows, [&](const TargetRow& r) {
        const PresenceEntry* e = party_active_entry(presence, r.id);
        return e == nullptr || !party_state_fits(skill_id, e->state, someone_down) ||
               !data::skill_within_reach(catalog, origin.space, skill_id, origin.position, e->position, data::NATIVE_ZERO);
    });
    if (ui.shortcut_label && (ui.shortcut_suspended & 1) == 0) {
        std::ranges::stable_sort(rows, compare_target_distance(origin, presence));
    }
    if (rows.size() > 8) rows.resize(8);
    return rows;
}

}  // namespace ostwend::fieldui
