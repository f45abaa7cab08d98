/*
 * Runs a three-row menu over an animated scene, turning each step's pad words into a draw list and
 * event bytes. build_title_scene loads the scene, creates the players and calls reset_title_menu,
 * which selects their starting animations again. step_title_menu then reads input, advances the
 * players, plays the outro once a row is decided and draws through draw_title_scene. Cursor,
 * state, timer and events are shared through TitleScene; events are only appended here, so the
 * caller has to drain them.
 */
#include "toppage/title_scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/animation_instances.hpp"

namespace ostwend::toppage {
namespace {

constexpr std::array<std::string_view, 3> TITLE_BACKDROP_NAMES{"ANM_xdt_ne41", "ANM_xdt_ne40", "ANM_xdt_ne09"};
constexpr std::string_view TITLE_OUTRO_NAME = "ANM_xdt_ou00";
constexpr std::string_view TITLE_CAMERA_NAME = "ANM_xdtcam00";

struct TitleRowNames {
    std::string_view normal;
    std::string_view highlighted;
    std::string_view decided;
    std::string_view icon_source;
    std::string_view icon_object;
    std::string_view icon;
};
// Indexed by the cursor, so the order here also fixes the state value and the end event of each
// row.
constexpr std::array<TitleRowNames, 3> TITLE_ROWS{{
    {"ANM_xdt_ne02", "ANM_xdt_ch00", "ANM_xdt_de00", "ANM_xdt_dn00", "OBJ_dam_ico_00_", "ANM_xdt_ic00"},
    {"ANM_xdt_ne03", "ANM_xdt_ch01", "ANM_xdt_de01", "ANM_xdt_dn01", "OBJ_dam_ico_10_", "ANM_xdt_ic01"},
    {"ANM_xdt_ne42", "ANM_xdt_ch05", "ANM_xdt_de15", "ANM_xdt_dn14", "OBJ_dam_ico_50_", "ANM_xdt_ic15"},
}};

// Counted in steps. From a count of 0 a held direction repeats at 30; the count then restarts at 2
// and runs to 9, so later repeats come every 7 steps.
constexpr std::int16_t TITLE_REPEAT_FIRST = 30;
constexpr std::int16_t TITLE_REPEAT_NEXT = 9;
constexpr std::int16_t TITLE_REPEAT_RESTART = 2;
constexpr std::uint16_t TITLE_HIGHLIGHT_SPEED = 7680;  // 30 frames in one advance
constexpr std::uint32_t TITLE_MUSIC_OFF_AT = 2380;
constexpr std::uint32_t TITLE_MUSIC_ON_AT = 2430;

/// The row's icon position: the translation of its icon object in the first frame of its position source.
data::NativeVec3 title_icon_position(const std::shared_ptr<const data::SceneResource>& scene,
                                     const TitleRowNames& names) {
    // A throwaway player, so measuring the position leaves the row and icon players untouched.
    desktop::AnmPlayer probe = desktop::new_anm_player("");
    desktop::select_animation(probe, scene, names.icon_source);
    desktop::advance_animation(probe);
    // Without a selected source the position falls back to the origin, as it also does when no
    // entry matches below.
    if (!probe.scene) return {};
    const data::InstanceSet& set = probe.scene->clip_hierarchies.at(probe.animation);
    const std::vector<desktop::InstancePose> poses =
        desktop::compute_instance_poses(set, probe.states, probe.transform, probe.opacity);
    for (std::size_t i = 0; i < set.entries.size(); ++i) {
        const data::InstanceEntry& entry = set.entries[i];
        // The bound check protects the name lookup on the next line.
        if (!entry.has_transform || entry.identity >= probe.scene->index.objects.size()) continue;
        if (probe.scene->index.objects[entry.identity].name != names.icon_object) continue;
        const data::NativeVec4& row = poses[i].world[3];
        return {row[0], row[1], row[2]};
    }
    return {};
}

void title_select_rows(TitleScene& title) {
    for (std::uint32_t r = 0; r < 3; ++r)
        desktop::select_animation(title.rows[r], title.scene,
                                  r == title.cursor ? TITLE_ROWS[r].highlighted : TITLE_ROWS[r].normal);
}

/// One half of the cursor input: true when it moved the cursor.
bool title_repeat_half(TitleScene& title, const desktop::ScreenPad& pad, std::uint32_t bit, int direction) {
    bool move = false;
    // A press moves at once and wins over release and hold. A release moves nothing but brings
    // back the long first wait.
    if ((pad.pressed & bit) != 0) {
        move = true;
    } else if ((pad.released & bit) != 0) {
        title.repeat_threshold = TITLE_REPEAT_FIRST;
    } else if ((pad.held & bit) != 0) {
        title.repeat_count = static_cast<std::int16_t>(title.repeat_count + 1);
        if (title.repeat_count == title.repeat_threshold) {
            title.repeat_count = TITLE_REPEAT_RESTART;
            title.repeat_threshold = TITLE_REPEAT_NEXT;
            move = true;
        }
    }
    if (!move) return false;
    // A move attempt restarts the idle timer even when the cursor is already at the end and stays
    // there.
    title.idle_count = 0;
    const std::uint32_t old = title.cursor;
    // The cursor stops at the ends instead of wrapping: up from 0 stays 0, down from 2 stays 2,
    // and both return false, so no cursor event follows.
    title.cursor = direction < 0 ? (old == 0 ? 0 : old - 1) : std::min(old + 1, 2u);
    return title.cursor != old;
}

using TitleVec3 = std::array<float, 3>;

TitleVec3 title_normalise(const TitleVec3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector has no direction; returning zero avoids a division by zero.
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}


}  // namespace

std::expected<TitleScene, std::string> build_title_scene(const data::Archive& archive, std::uint32_t confirm_mask) {
    auto loaded = data::load_scene_resource(archive, "titleo");
    if (!loaded) return std::unexpected(fmt::format("Lathrim {}: {}", "titleo", loaded.error().text()));
    TitleScene title;
    title.scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    for (auto& player : title.backdrop) player = desktop::new_anm_player("");
    title.outro = desktop::new_anm_player("");
    for (auto& player : title.rows) player = desktop::new_anm_player("");
    for (auto& player : title.icons) player = desktop::new_anm_player("");
    title.camera = desktop::new_anm_player("lathrim-camera");
    title.confirm_mask = confirm_mask;
    // The camera is advanced just this once. Neither a step nor a reset touches it again, so the
    // view stays on that frame.
    desktop::select_animation(title.camera, title.scene, TITLE_CAMERA_NAME);
    desktop::advance_animation(title.camera);
    reset_title_menu(title, true);
    return title;
}

// The events and the repeat counters are left alone, so the end event that step_title_menu pushes
// just before calling this survives.
void reset_title_menu(TitleScene& title, bool keep_cursor) {
    if (!keep_cursor) title.cursor = 0;
    title.state = TITLE_MENU_ACTIVE;
    title.confirm_pending = false;
    title.idle_count = 0;
    for (std::size_t i = 0; i < 3; ++i)
        desktop::select_animation(title.backdrop[i], title.scene, TITLE_BACKDROP_NAMES[i]);
    desktop::select_animation(title.outro, title.scene, TITLE_OUTRO_NAME);
    for (std::uint32_t r = 0; r < 3; ++r) {
        desktop::AnmPlayer& row = title.rows[r];
        if (r == title.cursor) {
            desktop::select_animation(row, title.scene, TITLE_ROWS[r].highlighted);
            // Runs the highlight 30 frames ahead so that the row appears already highlighted.
            // Without restoring the speed, each later step would jump 30 frames as well.
            const std::uint16_t speed = row.speed;
            row.speed = TITLE_HIGHLIGHT_SPEED;
            desktop::advance_animation(row);
            row.speed = speed;
        } else {
            desktop::select_animation(row, title.scene, TITLE_ROWS[r].normal);
        }
        const data::NativeVec3 position = title_icon_position(title.scene, TITLE_ROWS[r]);
        desktop::select_animation(title.icons[r], title.scene, TITLE_ROWS[r].icon);
        desktop::place_player(title.icons[r], position, data::NativeVec3{});
    }
}

draw::DrawList step_title_menu(TitleScene& title, const desktop::ScreenPad& pad) {
    if (title.state == TITLE_MENU_ACTIVE) {
        // The confirm press of the previous step takes effect here, one step late, and input is
        // ignored in this step.
        if (title.confirm_pending) {
            desktop::select_animation(title.rows[title.cursor], title.scene, TITLE_ROWS[title.cursor].decided);
            // The state takes the row index 0 to 2, which differs from TITLE_MENU_ACTIVE and later
            // serves as the end event.
            title.state = static_cast<std::uint8_t>(title.cursor);
            title.confirm_pending = false;
        } else {
            // Both halves are evaluated before the test so that a move up cannot skip the handling
            // of down. With both pressed at row 1 the cursor goes to 0 and back to 1, with a
            // single cursor event.
            const bool up = title_repeat_half(title, pad, desktop::SCREEN_PAD_UP, -1);
            const bool down = title_repeat_half(title, pad, desktop::SCREEN_PAD_DOWN, 1);
            if (up || down) {
                title_select_rows(title);
                title.events.push_back(TITLE_EVENT_CURSOR);
            }
            // Tested after the cursor has moved, so a direction and confirm in the same step
            // decide the new row.
            if ((pad.pressed & title.confirm_mask) != 0) {
                title.confirm_pending = true;
                title.events.push_back(TITLE_EVENT_CONFIRM);
            }
        }
    }
    for (auto& player : title.backdrop) desktop::advance_animation(player);
    for (auto& player : title.rows) desktop::advance_animation(player);
    for (auto& player : title.icons) desktop::advance_animation(player);
    if (title.state != TITLE_MENU_ACTIVE) {
        // An idle outro (its animation missing) would never end: it counts as ended at once.
        const bool ended = title.outro.scene ? desktop::advance_animation(title.outro) : true;
        if (ended) {
            // Must precede the reset, which overwrites the state with TITLE_MENU_ACTIVE.
            title.events.push_back(title.state);
            reset_title_menu(title, false);
        }
    }
    // The count stands still while an outro plays. Left idle, the menu sends music off at 2380 and
    // music on 50 steps later, then counts from 0 again.
    if (title.state == TITLE_MENU_ACTIVE) ++title.idle_count;
    if (title.idle_count == TITLE_MUSIC_OFF_AT) title.events.push_back(TITLE_EVENT_MUSIC_OFF);
    if (title.idle_count == TITLE_MUSIC_ON_AT) {
        title.events.push_back(TITLE_EVENT_MUSIC_ON);
        title.idle_count = 0;
    }
    return draw_title_scene(title);
}

// Advances no player. Each icon follows its own row, and the outro is added after the rows while a
// decision plays.
draw::DrawList draw_title_scene(TitleScene& title) {
    desktop::Layers layers = desktop::screen_layers(title.camera);
    const data::SceneResource& scene = *title.scene;
    for (auto& player : title.backdrop) draw_title_player(layers, scene, player);
    for (std::size_t r = 0; r < 3; ++r) {
        draw_title_player(layers, scene, title.rows[r]);
        draw_title_player(layers, scene, title.icons[r]);
    }
    if (title.state != TITLE_MENU_ACTIVE) draw_title_player(layers, scene, title.outro);
    return desktop::finish_layers(std::move(layers));
}

void draw_title_player(desktop::Layers& layers, const data::SceneResource& scene, desktop::AnmPlayer& player) {
    if (!player.scene) return;
    desktop::ModelPushParams params;
    params.view = layers.scene_view;
    // A player with its own camera replaces the scene's view, with the projection rebuilt for that
    // camera's field of view.
    if (player.camera) {
        params.view.camera = *player.camera;
        params.view.view_projection = data::vu_mat4_mul(
            desktop::viewport_projection(player.camera->fov, params.view.projection), player.camera->view);
    }
    params.opacity = player.opacity;
    params.layer = 0;
    params.depth_test = true;
    for (const desktop::AnmDrawItem& item : desktop::collect_instance_draws(player)) {
        const auto model = scene.model_links.find(item.drawable);
        // Cleared for each item because params is reused; otherwise an unlit model would inherit
        // the light of the one before it.
        params.light_flag = 0;
        params.lights = {};
        if (model != scene.model_links.end() && (model->second.flags & 1u) != 0) {
            const auto& w = item.world;
            // The direction from the model's origin, row 3 of its world matrix, towards the fixed
            // point (-8500, 0, 6500).
            const TitleVec3 d = title_normalise(
                {-8500.0f - data::host_single(w[3][0]), 0.0f - data::host_single(w[3][1]), 6500.0f - data::host_single(w[3][2])});
            TitleVec3 l{};
            // Dot products with the world matrix's axis rows bring the direction into the model's
            // own space. A scaled model stretches it, hence the second normalise: with an x axis
            // of length 2, (1, 0, 0) becomes (2, 0, 0) and then (1, 0, 0) again.
            for (std::size_t r = 0; r < 3; ++r)
                l[r] = d[0] * data::host_single(w[r][0]) + d[1] * data::host_single(w[r][1]) + d[2] * data::host_single(w[r][2]);
            params.lights.directions[2] = title_normalise(l);
            params.lights.colours[2] = {2.0f, 2.0f, 2.0f};
            params.lights.ambient = {0.35f, 0.35f, 0.35f};
            params.light_flag = 1;
        }
        desktop::push_anm_model(params, layers, scene, item);
    }
}

}  // namespace ostwend::toppage
