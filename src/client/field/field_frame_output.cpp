/*
 * Turns the state of a stepped field scene into what the frame puts out: sound requests, camera
 * and shadow set-up, enemy and target labels, the fade and the background colour. Positions on a
 * surface field are first moved next to a reference point by bring_near, then read as host floats
 * by host_point to be measured or heard. flush_field_sounds empties queues of the scene and
 * show_field_target_label writes to the field UI; the other functions only read the scene and hand
 * back a value or fill what the caller passes in. place_enemy_markers keeps the order of the list
 * it is given, so collect_nearest_enemy_labels has to sort that list first.
 */
#include "client/field/field_frame_output.hpp"

#include "client/field/field_object_presentation.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_targeting.hpp"
#include "client/field/field_context.hpp"
#include "client/field/stable_order.hpp"
#include "client/sound/emitter_sound.hpp"

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "desktop/screen_fade.hpp"
#include "fieldui/state/field_ui.hpp"
#include "world/model/host_matrix.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace ostwend::client {

namespace {

constexpr float CULL_STEP = 2000.0f;
constexpr std::uint8_t NO_CULL_LEVEL = 4;
constexpr float PORTAL_CELL = 600.0f;
constexpr std::uint32_t DEFEAT_OVERLAY_FIRST = 75;
// Exclusive bound: step 201 still shows the overlay, step 202 no longer does.
constexpr std::uint32_t DEFEAT_OVERLAY_END = 202;
constexpr std::uint8_t DEFEAT_EXIT_OVERLAY_FIRST = 91;
constexpr std::int16_t LIGHT_DIRECTIONAL = 1;

std::array<float, 3> host_point(const data::NativeVec4& p) {
    return {data::host_single(p[0]), data::host_single(p[1]), data::host_single(p[2])};
}

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so those cases are
// settled before the cast. The cast cuts toward zero: 1500 gives cell 2, -700 gives -1, and both
// 599 and -599 give 0.
std::int32_t saturated_cell(float v) {
    const float q = v / PORTAL_CELL;
    if (std::isnan(q)) return 0;
    // The bound is 2^31, which a float holds exactly. The largest int32 has no exact float and
    // would round up to this same value, hence the >= against 2^31.
    if (q >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (q <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(q);
}

}  // namespace

data::NativeVec4 bring_near(bool surface, const data::NativeVec4& origin, const data::NativeVec4& position) {
    return field_point_near(surface, origin, position);
}

// The host floats become native words first, so both overloads go through the same
// field_point_near arithmetic.
data::NativeVec4 bring_near(bool surface, const data::NativeVec4& origin, const std::array<float, 4>& position) {
    return field_point_near(surface, origin,
                            {data::native_word(position[0]), data::native_word(position[1]),
                             data::native_word(position[2]), data::native_word(position[3])});
}

void flush_field_sounds(FieldScene& scene, const FieldListener& listener, const CueReferences& references) {
    if (scene.combat_state == 0) {
        for (const std::uint8_t voice : scene.food_voices) {
            // The cast wraps -100 to 0xFFFFFF9C; a reader of the request has to take it as signed
            // again to see -100.
            SoundRequest request{.kind = SOUND_FOOD_VOICE, .a = static_cast<std::uint32_t>(FOOD_VOICE_VALUE)};
            request.b = voice;
            scene.sound_requests.push_back(request);
        }
    }
    // Cleared outside the combat test, so voices queued during combat are dropped and do not sound
    // late once it ends.
    scene.food_voices.clear();

    for (const std::uint32_t code : scene.code_queue)
        scene.sound_requests.push_back(SoundRequest{.kind = SOUND_SYSTEM_EFFECT, .a = code});
    scene.code_queue.clear();

    for (const FieldCue& cue : scene.actors.cue_list) {
        // Cues behind the end cue are never requested, and the clear after the loop discards them
        // too.
        if (cue.flags[0] == FIELD_CUE_END) break;
        // The bit picks which of the character's two positions the cue is brought next to. They
        // differ when the character's position changed during the shared events, and the wrong one
        // could place the sound on the other side of the ring.
        const data::NativeVec4& reference =
            (cue.relative & CUE_RELATIVE_TO_CURRENT) != 0 ? references.current : references.before_events;
        const data::NativeVec4 at = bring_near(references.surface, reference, cue.position);
        SoundRequest request = emitter_sound_request(listener.eye, listener.target, listener.mode,
                                                     static_cast<std::int64_t>(cue.code), host_point(at));
        request.flag1 = cue.flags[0];
        request.flag2 = cue.flags[1];
        scene.sound_requests.push_back(request);
    }
    scene.actors.cue_list.clear();
}

RenderDistanceLevels render_distance_levels(std::uint32_t option_bytes) {
    // The casts keep only the low byte of each shift, so the area byte does not leak into the
    // object level: 0x03010000 gives area 3 and objects 1. The lower two bytes play no part.
    return {.area = static_cast<std::uint8_t>(option_bytes >> 24), .objects = static_cast<std::uint8_t>(option_bytes >> 16)};
}

std::optional<float> render_cull_distance(std::uint8_t level) {
    if (level >= NO_CULL_LEVEL) return std::nullopt;
    // The + 1 keeps level 0 from giving a distance of zero; level 3 gives 2000 * 4 = 8000.
    return CULL_STEP * static_cast<float>(level + 1);
}

bool within_render_distance(std::optional<float> distance, const data::NativeVec4& origin,
                            const data::NativeVec4& point) {
    if (!distance) return true;
    const std::array<float, 3> a = host_point(origin), b = host_point(point);
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const float q = dx * dx + dy * dy + dz * dz;
    // Comparing squares spares the square root. A point exactly at the distance is still drawn.
    return q <= *distance * *distance;
}

FieldFrameView field_frame_view(const FieldScene& scene) {
    const world::CameraSlot& slot = world::active_camera_slot(scene.camera);
    const data::FieldCameraRing ring{.flag = scene.area_kind == AREA_SURFACE ? 1u : 0u,
                                     .reference = scene.motion.position};
    FieldFrameView out;
    out.camera = data::build_field_camera(slot.a, slot.b, ring, static_cast<std::int16_t>(scene.camera.mode),
                                          data::CameraRig{});
    // Derived from the camera just built, so the passes and the camera share one world-to-screen
    // matrix.
    out.view = world::frame_pixel_view(out.camera.world_to_screen);
    return out;
}

std::array<float, 4> field_light_direction(std::span<const world::LightEntry> lights) {
    // The order of the lights matters: later directional lights are ignored once one is found. The
    // w component is 0 because a direction must not be moved by a translation.
    for (const world::LightEntry& light : lights)
        if (light.kind == LIGHT_DIRECTIONAL) return {light.direction[0], light.direction[1], light.direction[2], 0.0f};
    return {0.0f, 0.0f, -1.0f, 0.0f};
}

desktop::ShadowView field_shadow_view(const data::CameraMatrices& camera, bool wide) {
    desktop::ShadowView view{.view_projection = world::frame_pixel_view(camera.world_to_screen),
                             .window = FIELD_SCREEN_RECT,
                             .offset = {FIELD_GS_OFFSET_X, FIELD_GS_OFFSET_Y},
                             .near = FIELD_DEPTH_NEAR,
                             .second_view_value = FIELD_DEPTH_FAR};
    if (wide) {
        // Taken before either edge moves, so both sides grow equally. The window is 2304 - 1792 =
        // 512 wide, a sixth is about 85.3, and the result runs from about 1706.7 to 2389.3, four
        // thirds of the old width.
        const float widen = (view.window[2] - view.window[0]) / 6.0f;
        view.window[0] -= widen;
        view.window[2] += widen;
    }
    return view;
}

void start_field_layers(desktop::Layers& layers, const data::CameraMatrices& camera,
                        std::span<const world::LightEntry> lights, bool wide) {
    // The renewal comes first, so that nothing it resets can undo the values set after it.
    desktop::renew_layers(layers, field_light_direction(lights), field_shadow_view(camera, wide));
    layers.extrusion = FIELD_FAR_DISTANCE;
    layers.shadow_weight = FIELD_LAYER_ALPHA;
    layers.widescreen = wide ? 1 : 0;
}

void collect_nearest_enemy_labels(const FieldScene& scene, std::vector<EnemyLabelEntry>& out) {
    out.clear();
    const bool surface = scene.area_kind == AREA_SURFACE;
    const data::NativeVec4& origin = scene.motion.position;
    for (const FieldEnemy& enemy : scene.actors.enemies) {
        const std::optional<EnemyLabel> label = enemy_label(scene, enemy.update.id);
        // Enemies without a label are skipped here and do not use up any of the places in the
        // final list.
        if (!label) continue;
        // Without this, an enemy just across the seam of the ring would measure as far away and
        // sort behind enemies that are really farther.
        const data::NativeVec4 at = bring_near(surface, origin, label->position);
        const std::array<float, 3> a = host_point(origin), b = host_point(at);
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        out.push_back({.distance = std::sqrt(dx * dx + dy * dy + dz * dz), .id = enemy.update.id, .label = *label});
    }
    // The key gives every float bit pattern a fixed place, NaN included. A plain < on floats would
    // break the strict ordering a sort needs as soon as one distance was NaN.
    stable_order(out.begin(), out.end(), [](const EnemyLabelEntry& a, const EnemyLabelEntry& b) {
        return float_total_order_key(std::bit_cast<std::uint32_t>(a.distance)) <
               float_total_order_key(std::bit_cast<std::uint32_t>(b.distance));
    });
    // Cut only after sorting; cutting earlier would keep the first enemies of the list instead of
    // the nearest.
    if (out.size() > FIELD_ENEMY_LABELS) out.resize(FIELD_ENEMY_LABELS);
}

FieldMinimapKind field_minimap_kind(std::uint64_t area_kind, bool surface_record) {
    if (area_kind == AREA_SURFACE && surface_record) return FieldMinimapKind::Surface;
    if (area_kind == AREA_DUNGEON_ROOM && !surface_record) return FieldMinimapKind::Room;
    if (area_kind == AREA_DOZE_RIVERO && !surface_record) return FieldMinimapKind::None;
    // There is no value to return for such a combination, so this call must not come back. The
    // copy into a string supplies the terminating zero that a string_view does not promise.
    data::invariant_failure(std::string(MINIMAP_OUTSIDE_SCENE).c_str());
}

std::array<std::int32_t, 2> portal_minimap_cell(const std::array<float, 4>& position) {
    return {saturated_cell(position[0]), saturated_cell(position[1])};
}

std::optional<FieldFade> field_fade(std::uint32_t scene_phase, std::uint32_t counter) {
    // A counter that runs on past the fade stays at its end: a counter of 14 gives step 10, the
    // full target colour.
    const std::uint32_t step = std::min(counter, FIELD_FADE_STEPS);
    switch (scene_phase) {
        case SCENE_LEAVING: return FieldFade{.from = 0, .to = FIELD_BLACK, .step = step};
        // Both ends are black and the counter is ignored, so the screen stays black between the
        // leaving and the entering fade.
        case SCENE_LEFT: return FieldFade{.from = FIELD_BLACK, .to = FIELD_BLACK, .step = FIELD_FADE_STEPS};
        case SCENE_ENTERING: return FieldFade{.from = FIELD_BLACK, .to = 0, .step = step};
        default: return std::nullopt;
    }
}

void push_field_fade(desktop::Layers& layers, std::uint32_t scene_phase, std::uint32_t counter) {
    const std::optional<FieldFade> fade = field_fade(scene_phase, counter);
    if (!fade) return;
    desktop::push_screen_fade(layers, FIELD_FADE_LAYER, data::native_word(0.0f), data::native_word(0.0f),
                              data::native_word(512.0f), data::native_word(384.0f), fade->from, fade->to, fade->step,
                              FIELD_FADE_STEPS);
}

void place_enemy_markers(const TargetLabelView& view, std::span<const EnemyLabelEntry> labels,
                         std::vector<fieldui::FieldMarker>& out) {
    out.clear();
    for (const EnemyLabelEntry& entry : labels) {
        const data::LabelAnchor anchor = enemy_label_anchor(view, entry.id);
        // Skipped entries leave no gap, so an index into `out` need not match the index into
        // `labels`.
        if (!anchor.valid) continue;
        const bool marked = view.marked && *view.marked == entry.id;
        out.push_back({.x = anchor.x, .y = anchor.y, .tag = marked ? std::uint8_t{1} : std::uint8_t{0},
                       .value = entry.label.vitality,
                       .maximum = static_cast<std::int32_t>(entry.label.vitality_word)});
    }
}

void show_field_target_label(FieldScene& scene, const std::optional<FieldTargetLabel>& label, bool current) {
    fieldui::FieldUi* ui = scene.ui ? scene.ui->field_ui_state() : nullptr;
    if (ui == nullptr) return;
    if (!label) {
        ui->target.reset();
        ui->target_expanded = 0;
        return;
    }
    // A filled slot is reused, so a marker field not written below keeps its value from the
    // earlier label.
    fieldui::TargetMarker& marker = ui->target ? *ui->target : ui->target.emplace();
    marker.name.assign(label->text);
    // A label whose anchor is not valid still fills the slot; it is only flagged as not visible.
    marker.visible = label->anchor.valid ? 1 : 0;
    marker.x = label->anchor.x;
    marker.y = label->anchor.y;
    marker.friendly_kind = label->not_enemy;
    marker.object = label->kind == TARGET_KIND_OBJECT ? 1 : 0;
    marker.timer = scene.tail_bytes[TAIL_TARGET_BLINK];
    // An enemy's label carries its status bytes, hit points and element, which the HUD label shows.
    marker.status_cells = 0;
    // Packs the bytes lowest first: 0x12 followed by 0x34 gives 0x3412. Widening to 64 bits before
    // the shift is needed from the fifth byte on, and `info` may hold at most eight bytes.
    for (std::size_t i = 0; i < label->info.size(); ++i) marker.status_cells |= std::uint64_t{label->info[i]} << (8 * i);
    marker.hp = label->vitality;
    marker.hp_max = static_cast<std::int32_t>(label->vitality_word);
    marker.class_icon = label->has_element;
    marker.class_index = label->element;
    ui->target_expanded = current ? 1 : 0;
}

std::uint32_t field_background_colour(const FieldScene& scene) {
    switch (scene.area_kind) {
        case AREA_DUNGEON_ROOM:
            // Both the room and its lighting can be absent; the background is then 0, black. Fog
            // colours 16, 32, 48 pack to 0x302010.
            if (scene.room && scene.room->scene.lighting) {
                const auto& c = scene.room->scene.lighting->fog.colours;
                return std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16;
            }
            return 0;
        case AREA_DOZE_RIVERO: return DOZE_RIVERO_BACKGROUND;
        default: return 0;
    }
}

void set_clear_colour(draw::DrawList& list, std::uint32_t colour) {
    // Unpacks in the byte order field_background_colour packs in, so the two must change together.
    // Bits 24 and up are dropped.
    list.clear_colour = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                         static_cast<std::uint8_t>(colour >> 16)};
}

bool defeat_overlay_shown(std::uint32_t tag, std::uint32_t steps) {
    return tag == 1 && steps >= DEFEAT_OVERLAY_FIRST && steps < DEFEAT_OVERLAY_END;
}

bool defeat_exit_overlay_shown(std::uint8_t progress) { return progress >= DEFEAT_EXIT_OVERLAY_FIRST; }

}  // namespace ostwend::client
