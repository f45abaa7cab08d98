/*
 * Draws the field's minimap in one of two ways: the surface map with portal cells, or the room
 * window with portal dots. Both ways share one scratch, whose lists are cleared and refilled so
 * that their storage lasts between steps. The drawing reads the scratch's markers but does not
 * fill them, so collect_minimap_markers has to run into that list first. On the surface the data
 * also flows back: a portal's word goes out with its cell and returns with the value the map left
 * there.
 */
#include "client/field/field_minimap.hpp"

#include "client/effects/common/minimap_window.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/normal_field_disc.hpp"

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "fieldui/state/field_ui.hpp"
#include "world/minimap/minimap_draw.hpp"

#include <algorithm>
#include <string>

namespace ostwend::client {

namespace {

// The first portal state that is no longer shown. Both uses test with >=, so states 0 to 4 give a
// mark and 5 gives none.
constexpr std::uint16_t MINIMAP_PORTAL_SETTLED = 5;
constexpr std::int32_t MINIMAP_OPAQUE = 128;

// The font is borrowed from the field UI's skins, so the pointer lasts no longer than they do. It
// is null without a UI, a UI state or loaded skins, and goes to the draw calls as null.
const desktop::FontBundle* minimap_font(const FieldScene& scene) {
    const fieldui::FieldUi* ui = scene.ui ? scene.ui->field_ui_state() : nullptr;
    return ui != nullptr && ui->window_skins ? &ui->window_skins->small_font : nullptr;
}

void draw_surface_minimap(FieldScene& scene, desktop::Layers& layers, FieldMinimapScratch& s) {
    // The cast gives null for a missing minimap as well as for one of another type. The return
    // then comes before any list is cleared or any portal word changed.
    auto* minimap = scene.surface_field ? dynamic_cast<DiscFieldMinimap*>(scene.surface_field->minimap.get()) : nullptr;
    if (minimap == nullptr) return;
    s.cells.clear();
    s.cell_portals.clear();
    if (scene.portals) {
        for (std::size_t i = 0; i < scene.portals->items.size(); ++i) {
            const PortalItem& item = scene.portals->items[i];
            if (item.record.state >= MINIMAP_PORTAL_SETTLED) continue;
            const std::array<std::int32_t, 2> cell = portal_minimap_cell(item.record.position);
            // The flag is 1 for states 2 to 4 and 0 for states 0 and 1.
            s.cells.push_back({.cell_x = cell[0], .cell_y = cell[1], .fade = static_cast<std::int32_t>(item.word),
                               .flag = item.record.state > 1 ? 1u : 0u});
            // Skipped portals make cell and portal indexes differ, so the portal's index is kept.
            // Portals in states 1, 5 and 2 give two cells, with cell_portals holding 0 and 2.
            s.cell_portals.push_back(i);
        }
    }
    const data::NativeVec4& p = scene.motion.position;
    const std::uint8_t lake = scene.pond && scene.pond->visible != 0 ? 1 : 0;
    world::draw_field_minimap(minimap->map, scene.minimap_view, {p[0], p[1], p[2], p[3]},
                              {data::NATIVE_ZERO, data::NATIVE_ZERO, scene.motion.rotation[2], data::NATIVE_ZERO},
                              s.cells, lake, s.markers, minimap_font(scene), layers);
    // The write-back pairs the lists by position. A cell added or dropped by the draw would put a
    // fade into the wrong portal or read past the list. Without portals both lists are empty, so
    // scene.portals is not touched below.
    if (s.cells.size() != s.cell_portals.size()) data::invariant_failure(std::string(MINIMAP_ONE_CIRCLE).c_str());
    for (std::size_t c = 0; c < s.cells.size(); ++c)
        scene.portals->items[s.cell_portals[c]].word = static_cast<std::uint32_t>(s.cells[c].fade);
}

void draw_room_minimap(FieldScene& scene, desktop::Layers& layers, FieldMinimapScratch& s) {
    MinimapWindowFrame frame;
    frame.position = scene.motion.position;
    frame.heading = scene.motion.rotation[2];
    frame.markers = s.markers;
    collect_portal_marks(scene.portals ? &*scene.portals : nullptr, s.portal_marks);
    frame.objects = s.portal_marks;
    frame.font = minimap_font(scene);
    const auto drawn = draw_minimap_window(scene.minimap_view, MINIMAP_OPAQUE, scene.room.get(), frame, layers);
    if (!drawn) data::invariant_failure(std::string(MINIMAP_ROOM_MAP).c_str());
}

}  // namespace

void collect_portal_marks(const PortalState* portals, std::vector<world::DungeonMapObject>& out) {
    out.clear();
    if (portals == nullptr) return;
    for (const PortalItem& item : portals->items) {
        const PortalRecord& r = item.record;
        if (r.key[0] != 1 || r.state >= MINIMAP_PORTAL_SETTLED) continue;
        // The code's bytes land on the dot's floor, room, kind and flag bytes.
        const std::uint32_t code = PORTAL_MARK_CODE + (std::uint32_t{r.key[2]} | std::uint32_t{r.key[3]} << 8);
        // With key[2] = 3 and key[3] = 2 the code is 0x010F0203: floor 3, room 2, kind 15, flag 1.
        // The two key bytes fill just the low 16 bits, so the sum cannot carry into kind or flag.
        out.push_back({.x = data::native_word(r.position[0]), .y = data::native_word(r.position[1]),
                       .floor = static_cast<std::uint8_t>(code), .room = static_cast<std::uint8_t>(code >> 8),
                       .kind = static_cast<std::uint8_t>(code >> 16), .flag = static_cast<std::uint8_t>(code >> 24)});
    }
}

void collect_minimap_markers(const FieldScene& scene, std::span<const fieldui::PartyMatch, 3> party,
                             std::vector<world::MinimapMarker>& out) {
    out.clear();
    for (const auto& [id, player] : scene.remote_players) {
        // A slot counts only while it is found, so an id left in an unfound slot highlights
        // nobody.
        const bool member = std::any_of(party.begin(), party.end(), [id = id](const fieldui::PartyMatch& m) {
            return m.found && m.presence_id == id;
        });
        out.push_back({.x = data::native_word(player.shown[0]), .y = data::native_word(player.shown[1]),
                       .heading = data::native_word(player.facing),
                       .highlight = member ? std::uint8_t{1} : std::uint8_t{0}});
    }
}

void draw_field_frame_minimap(FieldScene& scene, FieldMinimapKind kind, desktop::Layers& layers,
                              FieldMinimapScratch& scratch) {
    switch (kind) {
        case FieldMinimapKind::Surface: return draw_surface_minimap(scene, layers, scratch);
        case FieldMinimapKind::Room: return draw_room_minimap(scene, layers, scratch);
        case FieldMinimapKind::None: return;
    }
}

}  // namespace ostwend::client
