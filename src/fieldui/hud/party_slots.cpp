/*
 * Finds which party members are present in the area, names an actor by its presence id, and draws
 * a member's slot. The lookups start from player ids, go through the presence map and yield
 * presence ids, which is what actors are compared by. A slot is the status panel plus a batch of
 * condition icons built from the member's status block, both shifted by the same style offset. The
 * functions keep no state of their own.
 */
#include "fieldui/hud/party_slots.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/hud/status_panels.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace ostwend::fieldui {

namespace {

// Each icon position's condition bit and the bit it shows instead when that one is clear (-1: none).
constexpr std::array<std::array<std::int8_t, 2>, 21> MEMBER_ICON_BITS{{
    {0, -1},  {6, -1},  {1, -1},  {5, -1},  {4, -1},  {3, -1},  {2, 22},  {7, 23},  {8, 24},  {9, 25},  {10, 26},
    {11, 27}, {12, 28}, {13, 29}, {14, 30}, {15, 31}, {16, 32}, {17, 33}, {18, 34}, {20, -1}, {21, -1},
}};
constexpr std::int32_t MEMBER_ICON_COLUMNS = 9;  // bits 0..34 on a sheet of four rows
constexpr std::string_view MEMBER_DISCONNECTED = "Disconnected";


}  // namespace

std::vector<TargetRow> locate_party_members(const FieldUi& ui, const PresenceMap& presence) {
    std::vector<TargetRow> rows;
    if (ui.party_roster) {
        // A roster that exists but is empty yields no rows; the local player stands in only when
        // there is no roster at all. Members missing from the presence map are skipped, so a row's
        // index is not a roster index.
        const std::size_t n = std::min<std::size_t>(ui.party_roster->size(), 3);
        for (std::size_t k = 0; k < n; ++k) {
            const RosterMember& member = (*ui.party_roster)[k];
            const auto it = presence.find(member.player_id);
            if (it != presence.end()) rows.push_back({member.name, 0, static_cast<std::int32_t>(it->second.presence_id), 0});
        }
    } else if (ui.local_identity && ui.player_slot) {
        const auto it = presence.find(*ui.local_identity);
        if (it != presence.end()) rows.push_back({ui.player_slot->name, 0, static_cast<std::int32_t>(it->second.presence_id), 0});
    }
    return rows;
}

std::optional<std::string> party_name_for_actor(const FieldUi& ui, const PresenceMap& presence, std::int32_t actor) {
    for (const TargetRow& row : locate_party_members(ui, presence)) {
        if (row.kind == 0 && row.id == actor) return row.name;
    }
    // The map is keyed by player id, so finding an actor number takes a scan. The first entry with
    // that number settles the result: if its player is not among the nearby players, the answer is
    // none and the scan does not go on.
    for (const auto& [id, entry] : presence) {
        if (static_cast<std::int32_t>(entry.presence_id) != actor) continue;
        const auto near = std::ranges::find_if(ui.social.players, [&](const PlayerCard& p) { return p.player_id == id; });
        if (near != ui.social.players.end()) return near->name;
        return std::nullopt;
    }
    return std::nullopt;
}

void draw_party_member_slot(const WindowSkins& skins, const HudMember& member, std::uint8_t portrait, float x,
                            desktop::Layers& layers, std::int32_t alpha, const SlotStyle& style) {
    // The style's offset moves panel and icons together. The first icon row is 32 high and starts
    // at 320, so it ends exactly where the panel begins at 352.
    const float y = static_cast<float>(style.offset_y);
    draw_status_panel(skins, member, portrait, x, y + 352.0f, layers, alpha, std::nullopt, style.base_colour, style.flash);
    const CellBatch icons = draw_status_icons(status_conditions(member.status), x + 12.0f, y + 320.0f, alpha);
    present_cell_batch(icons.items, skins, layers, 1.0f);
}

CellBatch draw_status_icons(std::uint64_t mask, float x, float y, std::int32_t alpha) {
    CellBatch batch = new_cell_batch(15, 0, MEMBER_ICON_BITS.size());
    batch.alpha = static_cast<std::uint32_t>(std::clamp(alpha, 0, 128));
    batch.grid = {.unit_width = 32, .unit_height = 32, .columns = MEMBER_ICON_COLUMNS};
    batch.cell_width = cell_units(32);
    batch.cell_height = cell_units(32);
    std::int32_t n = 0;
    for (const auto& [primary, alternative] : MEMBER_ICON_BITS) {
        std::int32_t bit = -1;
        // The primary bit wins when both are set, so a pair takes one place at most. With bits 2
        // and 22 set, icon 2 is drawn; with 22 alone, icon 22.
        if (((mask >> primary) & 1) != 0) bit = primary;
        else if (alternative >= 0 && ((mask >> alternative) & 1) != 0) bit = alternative;
        if (bit < 0) continue;
        // n counts the icons drawn, not the table positions, so cleared conditions leave no gaps.
        // The seventh icon has n = 6 and lands at x + 32, y - 32.
        batch.pen_x = data::native_word(x + static_cast<float>(32 * (n % 5)));
        batch.pen_y = data::native_word(y - static_cast<float>(32 * (n / 5)));
        push_cell(batch, static_cast<std::uint8_t>(bit), cell_payload(), 0);
        ++n;
    }
    return batch;
}

void draw_member_disconnected(const WindowSkins& skins, desktop::Layers& layers, float x, float y, std::int32_t alpha) {
    // The 12 characters make 84 units, so the text starts (170 - 84) / 2 = 43 units right of x.
    const auto width = static_cast<float>(7 * MEMBER_DISCONNECTED.size());  // every character is half-width
    draw_text_block(skins, layers, static_cast<std::uint8_t>(std::clamp(alpha, 0, 128)),
                    data::native_word(x + (170.0f - width) / 2.0f), data::native_word(y + 40.0f), MEMBER_DISCONNECTED,
                    {128, 24, 20});
}

}  // namespace ostwend::fieldui
