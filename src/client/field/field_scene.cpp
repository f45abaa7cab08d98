/*
 * Steps the scene's entering, leaving and exit phases, decides when the player has control, and
 * passes pointer, menu and chat input on to the UI service. A field step is bracketed by a begin
 * and a finish call; the finish updates the input hold-off first, then the exit phase, then the
 * scene phase, so an exit that times out starts leaving in the same step. Most typed input is
 * gated by the same control conditions, while pointer calls need just a UI.
 */
#include "client/field/field_scene.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_vec3.hpp"

#include <cmath>
#include <limits>
#include <variant>

namespace ostwend::client {
namespace {

constexpr std::uint32_t EXIT_DEFEAT_GRACE = 202;
constexpr std::uint32_t EXIT_DEFEAT_RETURN = 262;
constexpr std::uint32_t EXIT_DEFEAT_SECOND = 60;
constexpr std::uint32_t EXIT_WAIT_LAST = 102;
constexpr std::uint32_t EXIT_WAIT_DONE = 103;
constexpr std::uint32_t SCENE_LIMIT_ENTERING = 9;
constexpr std::uint32_t SCENE_LIMIT = 10;
constexpr std::int32_t SOUND_MUSIC_EVENT = 10;
constexpr std::int32_t SOUND_MUSIC_VARIANT = 17;
constexpr std::uint64_t AREA_HOLY_GROUND = 2;

bool plain_control(const FieldScene& scene) { return scene.ui != nullptr && accepts_player_input(scene); }

// Moving the exit phase on is what keeps the request from being made again on the next step.
void request_return(FieldScene& scene) {
    scene.return_request = FieldHold{1, scene.origin_server};
    scene.exit_phase.phase = EXIT_RETURN_REQUESTED;
}

void step_exit_phase(FieldScene& scene) {
    if (scene.defeat_static) {
        DefeatPresentation& defeat = *scene.defeat_static;
        // The second count starts once the first reaches 202, and stops at the type's maximum
        // instead of wrapping to 0, which would fail the return test below. It runs whatever the
        // exit phase is.
        if (defeat.tag == 1 && defeat.steps >= EXIT_DEFEAT_GRACE &&
            defeat.second_steps < std::numeric_limits<std::uint32_t>::max()) {
            ++defeat.second_steps;
        }
        if (scene.exit_phase.phase != EXIT_WAITING) return;
        if (defeat.tag == 1 && defeat.steps >= EXIT_DEFEAT_RETURN && defeat.second_steps >= EXIT_DEFEAT_SECOND) {
            request_return(scene);
        } else {
            // No limit applies here: while the defeat is present the 103-step timeout below is not
            // reached, and the return depends on the defeat's own two counts.
            ++scene.exit_phase.counter;
        }
        return;
    }
    if (scene.exit_phase.phase != EXIT_WAITING) return;
    // Starting from 0, the 103rd waiting step raises the counter from 102 to 103 and times out at
    // once. A counter already carried past that by the defeat branch is left alone and times out
    // too.
    if (scene.exit_phase.counter <= EXIT_WAIT_LAST) {
        ++scene.exit_phase.counter;
    }
    if (scene.exit_phase.counter >= EXIT_WAIT_DONE) {
        scene.exit_phase.phase = EXIT_TIMED_OUT;
        scene.scene_phase = FieldPhase{SCENE_LEAVING, 0};
    }
}

void queue_music_variant(FieldScene& scene) {
    if (scene.area_kind != AREA_HOLY_GROUND) return;
    const auto* section = std::get_if<protocol::HolyGround>(&scene.location.scene);
    SoundRequest request;
    request.kind = SOUND_MUSIC_VARIANT;
    // The y coordinate travels as its raw float bits, not as a converted integer.
    request.a = scene.motion.position[1].bits;
    request.b = section != nullptr ? section->section : 0;
    scene.sound_requests.push_back(request);
}

void step_scene_phase(FieldScene& scene) {
    // The counter is raised before it is compared, so an entry from 0 settles on its ninth step
    // while the entering mark is set, otherwise on the tenth.
    const std::uint32_t limit = scene.entering != 0 ? SCENE_LIMIT_ENTERING : SCENE_LIMIT;
    FieldPhase& phase = scene.scene_phase;
    if (phase.phase == SCENE_LEAVING) {
        if (++phase.counter >= limit) {
            phase.phase = SCENE_LEFT;
            // A timed-out exit asks for the return here, after the leaving steps have run, rather
            // than at the timeout itself.
            if (scene.exit_phase.phase == EXIT_TIMED_OUT) request_return(scene);
        }
        return;
    }
    if (phase.phase == SCENE_ENTERING) {
        if (++phase.counter < limit) return;
        phase.phase = SCENE_SETTLED;
        scene.entering = 0;
        SoundRequest music;
        music.kind = SOUND_MUSIC_EVENT;
        music.a = 0;
        music.flag1 = 1;
        scene.sound_requests.push_back(music);
    }
    // This also runs in the step that settles, so on holy ground the variant request follows the
    // music event queued just above, and is then repeated each settled step.
    if (phase.phase == SCENE_SETTLED) queue_music_variant(scene);
}

}  // namespace

// Gives the 1-based number of the first condition that fails, or 0 when all hold. The order is
// part of the contract: the hold-off must stay last, as number 12, so that it is reported when
// nothing else fails.
int failed_control_condition(const FieldScene& scene) {
    const bool holds[] = {
        scene.arrival_released == 1,
        scene.scene_phase.phase == SCENE_SETTLED,
        scene.exit_phase.phase == EXIT_NONE,
        !scene.defeat_static.has_value(),
        scene.server_hold.flag == 0,
        scene.ui_suspended == 0,
        scene.action_hold.flag == 0,
        scene.arrival_pending == 0,
        scene.defeat_static_exit == nullptr,
        scene.entering == 0,
        scene.motion.clock.state != LOCAL_ACT_BLOCKED_A && scene.motion.clock.state != LOCAL_ACT_BLOCKED_B,
        scene.input_holdoff == 0,
    };
    for (int i = 0; i < static_cast<int>(std::size(holds)); ++i) {
        if (!holds[i]) return i + 1;
    }
    return 0;
}

bool accepts_player_input(const FieldScene& scene) { return failed_control_condition(scene) == 0; }

void begin_field_step(FieldScene& scene) {
    ++scene.frame_count;
    // A finished exit presentation sets the scene to left directly, without the counted leaving
    // steps.
    if (scene.defeat_static_exit && scene.defeat_static_exit->step(scene.rng_state, scene.sound_requests)) {
        scene.defeat_static_exit.reset();
        scene.scene_phase.phase = SCENE_LEFT;
    }
}

void finish_field_step(FieldScene& scene) {
    const int failed = failed_control_condition(scene);
    // The hold-off itself is the twelfth condition: it must not keep itself alive.
    if (failed != 0 && failed != 12) {
        // Control comes back one finished step after the last block ends. With a server hold the
        // result is 5 and the hold-off becomes 1; after the hold clears the result is 12, the
        // hold-off drops to 0 and input is accepted.
        scene.input_holdoff = 1;
    } else if (scene.input_holdoff > 0) {
        --scene.input_holdoff;
    }
    step_exit_phase(scene);
    step_scene_phase(scene);
}

void field_apply_hud_scales(FieldScene& scene, const fieldui::HudScales& scales) {
    if (scene.ui) scene.ui->apply_hud_scales(scales);
}

float field_set_draw_distance(FieldScene& scene, float distance) {
    scene.draw_distance = hold_draw_distance(distance);
    return scene.draw_distance;
}

float field_set_shadow_distance(FieldScene& scene, float distance) {
    scene.shadow_distance = hold_shadow_distance(distance);
    return scene.shadow_distance;
}

void field_apply_chat_layout(FieldScene& scene, const fieldui::ChatLogLayout& layout) {
    if (scene.ui) scene.ui->apply_chat_view_options(layout);
}

std::optional<fieldui::ChatLogLayout> field_pointer_drag(FieldScene& scene, std::optional<ScreenPoint> point,
                                                         bool pressed) {
    if (!scene.ui) return std::nullopt;
    return scene.ui->drag_chat_log(point, pressed);
}

std::optional<fieldui::ChatLogLayout> field_pointer_move(FieldScene& scene, ScreenPoint point, bool pressed) {
    if (!scene.ui) return std::nullopt;
    return scene.ui->hover_chat_panel(point, pressed);
}

bool field_set_pointer_position(FieldScene& scene, std::optional<ScreenPoint> point) {
    if (!scene.ui) return false;
    // The chat window shifts a widescreen pointer itself, as it does for drags and clicks.
    std::optional<ScreenPoint> kept;
    // A point with a non-finite coordinate is passed on as no pointer, so the UI still hears of
    // the change.
    if (point && std::isfinite(point->x) && std::isfinite(point->y)) kept = *point;
    return scene.ui->set_pointer(kept);
}

void field_mouse_wheel(FieldScene& scene, float amount) {
    if (!scene.ui || !std::isfinite(amount)) return;
    FieldUiService& ui = *scene.ui;
    if (!ui.chat_panel_shown() || !ui.idle() || ui.menu_open()) return;
    ui.scroll_chat(amount * FIELD_WHEEL_ROWS);
}

std::optional<fieldui::ChatSnapshot> field_take_chat_snapshot(FieldScene& scene) {
    if (!scene.ui) return std::nullopt;
    return scene.ui->snapshot_chat();
}

bool field_menu_request(FieldScene& scene) {
    if (!plain_control(scene)) return false;
    FieldUiService& ui = *scene.ui;
    // An open menu can be closed even when the UI is not idle; opening one needs an idle UI with
    // no edit field open.
    if (ui.menu_open()) {
        ui.close_menu();
        return true;
    }
    if (ui.idle() && !ui.edit_field_open()) {
        ui.open_menu_first_page();
        return true;
    }
    return false;
}

bool field_begin_text_entry(FieldScene& scene) { return plain_control(scene) && scene.ui->begin_chat_entry(); }

// Unlike the other text calls this does not ask for player control, so an entry can still be
// cancelled while control is blocked.
bool field_cancel_text_entry(FieldScene& scene) { return scene.ui && scene.ui->cancel_text_entry(); }

bool field_text_input_active(FieldScene& scene) { return plain_control(scene) && scene.ui->text_input_active(); }

void field_pointer_click(FieldScene& scene, ScreenPoint point) {
    if (scene.ui) scene.ui->click_chat_panel(point);
}

void field_insert_text(FieldScene& scene, std::string_view text) {
    if (plain_control(scene)) scene.ui->insert_text_input(text);
}

void field_erase_text(FieldScene& scene) {
    if (plain_control(scene)) scene.ui->erase_text_input();
}

void field_completion_key(FieldScene& scene) {
    if (!scene.ui || !scene.ui->edit_field_open() || !scene.ui->tell_entry_active()) return;
    const std::size_t count = scene.ui->find_tell_candidates();
    // Also keeps the remainder below from dividing by zero. With 3 candidates, index 2 steps round
    // to 0.
    if (count == 0) return;
    scene.ui->set_tell_candidate((scene.ui->tell_candidate() + 1) % count);
}

// The result says the key was taken, which is so whenever the player has control, even if no
// completion took place.
bool field_cycle_key(FieldScene& scene) {
    if (!plain_control(scene)) return false;
    field_completion_key(scene);
    return true;
}

bool field_submit_chat(FieldScene& scene) { return plain_control(scene) && scene.ui->submit_text_input(); }

// Whether b lies strictly nearer to a than r does; equal distances give false. With a at the
// origin, b at (3, 4, 0) and r at (0, 6, 0), the lengths are 5 and 6 and the answer is true.
bool nearer_than(std::uint32_t wrap_mode, const std::array<data::NativeFloat, 3>& a,
                 const std::array<data::NativeFloat, 3>& b, const std::array<data::NativeFloat, 3>& r) {
    using data::native_minus, data::native_mul, data::native_plus;
    const auto length = [&](const std::array<data::NativeFloat, 3>& p) {
        data::NativeFloat dx = native_minus(p[0], a[0]);
        data::NativeFloat dy = native_minus(p[1], a[1]);
        if (wrap_mode != data::COORDINATE_PLAIN) {
            // Replaces the plain x and y differences with those on the field ring, so points on
            // either side of its seam count as close. The height difference is never wrapped.
            const data::NativeVec4 delta = data::field_ring_delta({a[0], a[1], a[2], {}}, {p[0], p[1], p[2], {}});
            dx = delta[0];
            dy = delta[1];
        }
        const data::NativeFloat dz = native_minus(p[2], a[2]);
        const data::NativeVec3 d{dx, dy, dz};
        return data::native_sqrt(data::native_dot3(d, d));
    };
    // Both lengths are non-negative, where the words order as their values do.
    return (length(b).bits & 0x7FFFFFFFu) < (length(r).bits & 0x7FFFFFFFu);
}

}  // namespace ostwend::client
