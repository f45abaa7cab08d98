/*
 * Places and draws the parts of the field HUD tied to characters and enemies: party matches,
 * floating numbers, chat bubbles and name plates. Each drawing step reads the scene, takes the
 * local character as the origin and projects through the frame's view, so the view must be built
 * beforehand. The scratch object carries working lists from call to call. match_field_party
 * returns its matches instead of storing them, while place_field_numbers reads scratch.party, so
 * that list has to be up to date before numbers are placed.
 */
#include "client/field/field_hud.hpp"

#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_statues_pond.hpp"

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/view/screen_projection.hpp"
#include "fieldui/hud/hud_drawings.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <string>

namespace ostwend::client {
namespace {

// Stands in for the body height of every speaker but the local character, who uses the camera
// height of the motion state.
constexpr float HUD_REMOTE_HEIGHT = 160.0f;
constexpr std::int32_t NAME_PLATE_GLYPH_WIDTH = 7;  // the small font's fixed advance

data::NativeVec4 hud_point(const std::array<float, 3>& p) {
    // A w of one makes this a point, so the translation of a matrix applies to it.
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::NATIVE_ONE};
}

// Numbers, bubbles and plates all project through this one transform, so that they line up over
// the same actor.
data::ScreenTransform hud_screen(const FieldFrameView& view) {
    return {.world_to_screen = view.camera.world_to_screen, .width = data::native_word(512.0f)};
}

}  // namespace

void field_presence_map(const FieldRoster& roster, fieldui::PresenceMap& out) {
    out.clear();
    for (const auto& [identity, record] : roster) {
        // Positions are copied as the roster has them, not brought next to the local character; a
        // reader that measures them on a surface field must allow for the ring.
        fieldui::PresenceEntry entry{.presence_id = record.player,
                                     .position = hud_point(record.position),
                                     .state = record.state,
                                     .active = record.flag != 0 ? std::uint8_t{1} : std::uint8_t{0}};
        // Status fills bytes 0 to 7 and conditions bytes 8 to 15, lowest byte first: conditions of
        // 0x0201 put 1 in byte 8 and 2 in byte 9.
        for (std::size_t b = 0; b < 8; ++b) {
            entry.status[b] = static_cast<std::uint8_t>(record.status >> (8 * b));
            entry.status[8 + b] = static_cast<std::uint8_t>(record.conditions >> (8 * b));
        }
        out.emplace(identity, entry);
    }
}

std::array<fieldui::PartyMatch, 3> match_field_party(const FieldScene& scene, FieldHudScratch& scratch) {
    const fieldui::FieldUi* ui = scene.ui ? scene.ui->field_ui_state() : nullptr;
    // Most fields are walked alone: the map is made only while the UI has a party.
    if (ui == nullptr || !ui->party_roster) return {};
    field_presence_map(scene.scene_roster, scratch.presence);
    return fieldui::match_party_members(*ui, scratch.presence);
}

void place_field_numbers(FieldScene& scene, const FieldFrameView& view, FieldHudScratch& scratch) {
    FieldNumbers& numbers = scene.event_numbers;
    // Either list alone is reason to go on; the anchors are gathered only when there is a number
    // to handle.
    if (numbers.slots.empty() && numbers.requests.empty()) return;
    const bool surface = scene.area_kind == AREA_SURFACE;
    const data::NativeVec4& origin = scene.motion.position;
    NumberAnchorSources sources;
    sources[{.kind = NUMBER_TARGET_PLAYER, .player = scene.player_id}] = {.position = origin,
                                                                          .label_height = scene.motion.camera_height};
    add_remote_anchor_sources(scene.remote_players, field_effect_view(scene).space, sources);
    scratch.number_enemies.clear();
    for (const FieldEnemy& enemy : scene.actors.enemies) {
        // An enemy that is not alive gets neither an anchor source nor an entry in number_enemies.
        // The two are filled together and should stay in step.
        if (enemy.update.alive == 0) continue;
        // Without a model the height is 0, so the label height adds nothing to the enemy's
        // position.
        const float height = enemy.model ? enemy.model->extents[1] : 0.0f;
        sources[{.kind = NUMBER_TARGET_OBJECT, .object = enemy.update.id}] = {
            .position = bring_near(surface, origin, hud_point(enemy.position)), .label_height = data::native_word(height)};
        scratch.number_enemies.push_back({.handle = enemy.update.id, .present = true});
    }
    const fieldui::FieldUi* ui = scene.ui ? scene.ui->field_ui_state() : nullptr;
    // Numbers are placed even without a UI state; the marker flag then falls back to 0.
    const NumberAnchorContext context{.wide_marker = ui != nullptr ? ui->wide_marker : std::uint8_t{0},
                                      .local_player = scene.player_id,
                                      .local_status = scene.conditions,
                                      .players = &scene.remote_players,
                                      .enemies = scratch.number_enemies,
                                      .party = scratch.party,
                                      .view = hud_screen(view),
                                      .camera_mode = scene.camera.mode};
    // A false result counts as broken data, not as nothing to draw, and ends in the invariant
    // failure.
    if (!draw_field_numbers(numbers, collect_number_anchors(sources, context)))
        data::invariant_failure(std::string(NUMBERS_VALIDATED).c_str());
}

void draw_field_chat_bubbles(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                             FieldHudScratch& scratch) {
    fieldui::FieldUi* ui = scene.ui ? scene.ui->field_ui_state() : nullptr;
    if (ui == nullptr) return;
    // Most steps have no line to show: the speakers are gathered only when one is.
    if (std::none_of(ui->bubble_slots.begin(), ui->bubble_slots.end(),
                     [](const fieldui::ChatBubbleSlot& s) { return s.text.has_value(); }))
        return;
    const bool surface = scene.area_kind == AREA_SURFACE;
    const data::NativeVec4& origin = scene.motion.position;
    scratch.speakers.clear();
    for (const auto& [identity, record] : scene.scene_roster) {
        // The roster also lists the local character. The scene's own motion state is used for that
        // entry in place of the roster record, and no ring correction is needed because it is the
        // origin itself.
        if (identity == scene.character_identity) {
            scratch.speakers.push_back({.identity = identity, .position = origin,
                                        .body_height = scene.motion.camera_height});
            continue;
        }
        scratch.speakers.push_back({.identity = identity,
                                    .position = bring_near(surface, origin, hud_point(record.position)),
                                    .body_height = data::native_word(HUD_REMOTE_HEIGHT)});
    }
    fieldui::draw_chat_bubbles(*ui, layers, hud_screen(view), scratch.speakers);
}

void draw_field_name_plates(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                            FieldHudScratch& scratch) {
    fieldui::FieldUi* ui = scene.ui ? scene.ui->field_ui_state() : nullptr;
    if (ui == nullptr || !ui->window_skins || scene.remote_players.empty()) return;
    // `ui` came through scene.ui, so the check above also covers the use of scene.ui for the
    // layout.
    const TargetLabelView label_view{.screen = hud_screen(view),
                                     .space = field_effect_view(scene).space,
                                     .ui = ui,
                                     .world_labels = scene.ui->wide_layout()};
    collect_actor_plates(scene, label_view, scratch.plates);
    for (const ActorPlate& plate : scratch.plates) {
        // Centres the name on its anchor, counting one glyph for each element of the name: five
        // letters are 35 wide, 35 / 2 is 17 in integers, and the text starts 17 left of the
        // anchor.
        const auto width = static_cast<std::int32_t>(NAME_PLATE_GLYPH_WIDTH * plate.name.size());
        fieldui::draw_font_text(*ui->window_skins, layers, static_cast<float>(plate.anchor.x - width / 2),
                                static_cast<float>(plate.anchor.y - 8), plate.name, FIELD_NAME_PLATE_COLOUR, true,
                                FIELD_NAME_PLATE_LAYER);
    }
}

}  // namespace ostwend::client
