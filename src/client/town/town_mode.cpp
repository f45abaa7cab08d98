// The town's behaviour in each mode operation: the step wrapper with its hold-off, waiting phases, fades and
// arrival music, the label, the console commands, the settings setters and the chat and text hooks.

#include "client/town/lathrim_town.hpp"
#include "client/console/console_commands.hpp"
#include "client/settings/utf8.hpp"
#include "client/town/town_frame.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/chat/chat_pointer.hpp"
#include "fieldui/chat/text_entry.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/notices/notification_install.hpp"
#include "draw/draw_list.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace ostwend::client {

namespace {

// The comparison is inclusive: steps 0 to 102 count up, which takes 103 calls, and the call after
// that starts the fade.
constexpr std::uint32_t RETURN_WAIT_STEPS = 102;

bool in_transfer_state(const TownMode& town) {
    // cancel_town_action puts the motion into state 12, so a departure blocks input through this
    // test as well as through its phase.
    const std::uint16_t state = town.motion.clock.state;
    return state == 12 || state == 13;
}

// Bounds the index into the clip names in the same way as the drawing bounds its clips, so the
// label and the status can name a clip for a higher state.
std::size_t shown_state(const TownMode& town) { return std::min<std::size_t>(town.motion.clock.state, 25); }

std::string_view character_text(const TownMode& town) {
    return town.player_name ? std::string_view(*town.player_name) : std::string_view("direct probe");
}

SoundRequest arrival_music(TownId id) {
    // Value, a 32-bit 0 and a 16-bit 1 after the kind word.
    constexpr std::int64_t tail = std::int64_t{1} << 32;
    // Town 5 has its own kind of request. For the others the event is the id minus 1, so town 1
    // gives 0 and town 4 gives 3, except town 6, which gives 4.
    if (id.value == 5) return SoundRequest{.kind = 14, .a = 5, .b = tail};
    const std::uint32_t event = id.value == 6 ? 4u : static_cast<std::uint32_t>(id.value - 1);
    return SoundRequest{.kind = 10, .a = event, .b = tail};
}

// Runs after the frame was updated, so the hold-off set here governs the next step's input.
void step_holdoff_and_phase(TownMode& town) {
    if (town.phase.tag == TownPhaseTag::Walking) {
        const bool blocked = town.fade_state != TownFade::None || in_transfer_state(town) ||
                             town.ui.field_ui.gate_busy.any();
        // A blocked step sets 1, and the first free step still finds that 1 when it tests input,
        // then lowers it to 0. Input thus returns one step after the block ends. The max keeps the
        // count from going below 0.
        town.input_holdoff = blocked ? 1 : std::max(town.input_holdoff - 1, 0);
        return;
    }
    // Phases other than Walking keep the hold-off up, so the first walking step after an arrival
    // still refuses input.
    town.input_holdoff = 1;
    switch (town.phase.tag) {
        case TownPhaseTag::WaitingReturn:
            if (town.phase.steps <= RETURN_WAIT_STEPS) {
                ++town.phase.steps;
            } else {
                // step_fade follows in the same mode step and already advances this new fade from
                // 0 to 1.
                town.fade_state = TownFade::FadingOut;
                town.fade_step = 0;
                town.phase = TownPhase{.tag = TownPhaseTag::Leaving, .transition = TownTransition::Return};
            }
            break;
        case TownPhaseTag::WaitingValue:
        case TownPhaseTag::WaitingLocation:
            // These waits count their steps but have no limit here. A departure that ends through
            // the field UI's request moves them on to Leaving.
            ++town.phase.steps;
            break;
        default:
            break;
    }
}

// Reads the destination from the phase, so it has to run before step_fade replaces the phase with
// Left.
void post_transition(TownMode& town) {
    switch (town.phase.transition) {
        case TownTransition::Return:
            town.return_requested = 1;
            break;
        case TownTransition::Transfer:
            town.transfer_request = town.phase.location;
            break;
        case TownTransition::ServerSwitch:
            town.server_switch_request = town.phase.value;
            break;
    }
}

void step_fade(TownMode& town) {
    if (town.fade_state == TownFade::FadingOut) {
        // The full step is drawn for one frame before the state changes, because the count is
        // compared before it is raised.
        if (town.fade_step < TOWN_FADE_STEPS) {
            ++town.fade_step;
            return;
        }
        town.fade_state = TownFade::Black;
        // The transition is posted once the screen is covered, so the change of place is not seen.
        // Moving on to Left keeps it from being posted again. The Black state has no way out in
        // this function.
        if (town.phase.tag == TownPhaseTag::Leaving) {
            post_transition(town);
            town.phase = TownPhase{.tag = TownPhaseTag::Left};
        }
    } else if (town.fade_state == TownFade::FadingIn) {
        if (town.fade_step < TOWN_FADE_STEPS) {
            ++town.fade_step;
            return;
        }
        town.fade_state = TownFade::None;
        // A fade-in outside the Arriving phase just ends. After an arrival it also hands over to
        // Walking, and the music is queued at that same moment, once.
        if (town.phase.tag == TownPhaseTag::Arriving) {
            town.phase = TownPhase{.tag = TownPhaseTag::Walking};
            town.sound_requests.push_back(arrival_music(town.town_id));
        }
    }
}

/// An optional "+", then one or more ASCII digits, without overflow.
std::optional<std::uint64_t> parse_count(std::string_view word) {
    // std::from_chars takes no plus sign, so one is stripped here. "+12" gives 12, while "++12"
    // fails on the second sign.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Digits followed by something else stop the parser early, so the end is checked too: "12x" is
    // refused and not read as 12.
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

constexpr std::string_view TOWN_HELP =
    "status  Lathrim profile, position, animation, mesh and collision state\n"
    "crowd [N|off]  client-only synthetic Lathrim player load (0 to 100)";

// Adds up the materials of the models in the filled slots. A model used by two slots counts twice,
// and one without a link in the scene counts nothing.
std::uint64_t mesh_count(const TownMode& town) {
    const auto& scene = town.town.base.scene;
    if (!scene) return 0;
    std::uint64_t meshes = 0;
    for (const auto& slot : town.town.base.model_slots) {
        if (!slot) continue;
        const auto link = scene->model_links.find(data::scene_object_model(*scene, slot->object).id);
        if (link != scene->model_links.end()) meshes += link->second.materials.size();
    }
    return meshes;
}

std::string town_status(const TownMode& town) {
    // The skins may be absent, so they are tested before the portrait is read; the status then
    // reports portrait=false.
    const bool portrait = town.ui.field_ui.skins && town.ui.field_ui.skins->portrait.has_value();
    return fmt::format(
        "target Lathrim; character {}; profile {}/{}; animation {}; weapon {}; portrait={}; pos [{:.3f}, {:.3f}, "
        "{:.3f}]; heading {:.6f}; authenticated peers {}; synthetic crowd {}; meshes {}; hit models {}; masks "
        "ground={:#010x} wall={:#010x} camera-line={} camera-sphere={} radius=25",
        character_text(town), town.avatar_names.model, "CMP_trall", town.avatar_names.clips[shown_state(town)],
        town.avatar_names.weapon, portrait, data::host_single(town.motion.position[0]),
        data::host_single(town.motion.position[1]), data::host_single(town.motion.position[2]),
        data::host_single(town.motion.rotation[2]), town.remote_players.size(), town.synthetic_crowd.size(),
        mesh_count(town), town.town.base.collision.shapes.size(), 0x20000001u, 0x40000001u, 4, 4);
}

bool chat_panel_usable(const TownMode& town) {
    return town.ui.field_ui.chat_log.layout.enabled && fieldui::field_ui_idle(town.ui.field_ui) &&
           !town.ui.field_ui.notification_menu_open;
}

// Two records without an owner count as the same owner. Identities are compared only when both
// sides have one, so a stale identity in an ownerless record has no effect.
bool same_owner(bool a_present, const fieldui::CharacterIdentity& a, bool b_present, const fieldui::CharacterIdentity& b) {
    return a_present == b_present && (!a_present || a == b);
}

}  // namespace

// The one test shared by the frame's input gate, the text entry and the clicks. Because it
// includes the hold-off, it stays false for a step after the visible causes are gone.
bool town_accepts_input(const TownMode& town) {
    return town.phase.tag == TownPhaseTag::Walking && town.fade_state == TownFade::None && !in_transfer_state(town) &&
           !town.ui.field_ui.gate_busy.any() && town.input_holdoff == 0;
}

draw::DrawList town_mode_step(TownMode& town) {
    // Raised before the update, so the pump, the far-actor throttle and the label work with the
    // number of the step being made.
    ++town.frame_counter;
    // Drawn before the phase and the fade move on, so a change made by either shows in the next
    // frame.
    draw::DrawList list = update_town_frame(town);
    step_holdoff_and_phase(town);
    step_fade(town);
    return list;
}

void recycle_town_draw_list(TownMode& town, draw::DrawList&& list) { town.spare_list = std::move(list); }

std::string town_mode_label(const TownMode& town) {
    return fmt::format("Lathrim town01 - {} - {} - {} - pos [{:.2f}, {:.2f}, {:.2f}] - frame {}", character_text(town),
                       town.avatar_names.model, town.avatar_names.clips[shown_state(town)],
                       data::host_single(town.motion.position[0]), data::host_single(town.motion.position[1]),
                       data::host_single(town.motion.position[2]), town.frame_counter);
}

std::string town_console_command(TownMode& town, std::string_view command) {
    const auto words = command_words(command);
    // "status" and "lathrim" count only as a single word; with further words they fall through to
    // the help text.
    if (words.size() == 1 && (words[0] == "status" || words[0] == "lathrim")) return town_status(town);
    if (!words.empty() && words[0] == "crowd") {
        if (words.size() == 1)
            return fmt::format("crowd {} (client-only synthetic players; maximum {})", town.synthetic_crowd.size(),
                               SYNTHETIC_CROWD_MAX);
        if (words.size() == 2) {
            // "off" in upper or lower case is a count of 0. A word that is neither this nor a
            // number leaves count empty and leads to the usage line.
            const auto count = equals_ignoring_ascii_case(words[1], "off") ? std::optional<std::uint64_t>{0}
                                                                     : parse_count(words[1]);
            if (count) {
                // A refusal comes back as text and is shown in place of the success line.
                if (auto refused = spawn_synthetic_crowd(town, *count)) return *refused;
                return fmt::format("crowd {}: client-only synthetic Lathrim players", *count);
            }
        }
        return fmt::format("crowd N|off, N from 0 to {}", SYNTHETIC_CROWD_MAX);
    }
    return std::string(TOWN_HELP);
}

void set_town_hud_scales(TownMode& town, const fieldui::HudScales& scales) {
    // The clamped scales go to two holders, the minimap view and the field UI. Setting one without
    // the other would leave the map at a different scale from the rest.
    const fieldui::HudScales clamped = fieldui::clamp_hud_scales(scales);
    town.ui.minimap_view.scale = clamped.minimap;
    town.ui.field_ui.hud_scales = clamped;
}

void set_town_notification_routing(TownMode& town, const NotificationOptions& options) {
    auto& ui = town.ui.field_ui;
    // The option bytes are stored before the early return, since other bytes can change while byte
    // 6, the system filter, stays the same.
    ui.notification_bytes = options;
    const bool filter = options[6] != 0;
    if (filter == ui.chat_log.filter_system) return;
    fieldui::set_chat_filter_system(ui.chat_log, filter);
    // The filter changes what the log lists, so a row targeted before the change is given up.
    ui.chat.target_row = -1;
}

namespace {

std::optional<fieldui::ChatPointer> town_chat_pointer(std::optional<ScreenPoint> point) {
    if (!point) return std::nullopt;
    return fieldui::ChatPointer{point->x, point->y};
}

}  // namespace

bool town_pointer_wanted(TownMode& town, std::optional<ScreenPoint> point) {
    // Asked before the panel test and outside the &&, so the grip query also runs when the panel
    // is not usable.
    const bool on_grip = fieldui::chat_grip_hovered(town.ui.field_ui, town_chat_pointer(point));
    return on_grip && chat_panel_usable(town);
}

std::optional<fieldui::ChatLogLayout> town_pointer_drag(TownMode& town, std::optional<ScreenPoint> point,
                                                        bool pressed) {
    // The notification menu takes the pointer from the chat: a drag under way ends.
    if (!chat_panel_usable(town)) point.reset();
    return fieldui::drag_chat_log(town.ui.field_ui, town_chat_pointer(point), pressed);
}

std::optional<fieldui::ChatLogLayout> town_pointer_move(TownMode& town, ScreenPoint point, bool pressed) {
    std::optional<ScreenPoint> kept = point;
    // The move is still passed on, but without a point, so the hover code learns that the pointer
    // is gone and does not keep an old position.
    if (!chat_panel_usable(town)) kept.reset();
    return fieldui::hover_chat_panel(town.ui.field_ui, town_chat_pointer(kept), pressed);
}

void town_pointer_click(TownMode& town, ScreenPoint point) {
    if (town_accepts_input(town) && chat_panel_usable(town))
        fieldui::click_chat_panel(town.ui.field_ui, point.x, point.y);
}

void town_chat_wheel(TownMode& town, float delta) {
    // A NaN or infinite delta is stopped here, before it reaches the scroll position.
    if (!std::isfinite(delta) || !chat_panel_usable(town)) return;
    auto& log = town.ui.field_ui.chat_log;
    // Scrolling counts as activity in the log's own clock. The scroll is three times the delta, so
    // a delta of -2 scrolls by -6.
    log.last_activity = fieldui::chat_clock(log).monotonic_seconds();
    fieldui::scroll_chat_log(log, 3.0f * delta);
}

bool toggle_town_notification_menu(TownMode& town) {
    if (!town_accepts_input(town)) return false;
    auto& ui = town.ui.field_ui;
    // Closing is tested before the idle check, so an open menu can be closed whatever else the
    // field UI is doing. Opening needs an idle UI and no chat line being written.
    if (ui.notification_menu_open) {
        ui.notification_menu_open = false;
        return true;
    }
    if (!fieldui::field_ui_idle(ui) || ui.chat.line) return false;
    // An open menu makes the chat panel unusable, so the pointer state is reset first and no hover
    // or drag is left hanging. The cursor starts at entry 0 on each opening.
    fieldui::reset_chat_pointer(ui);
    ui.notification_menu_open = true;
    ui.notification_cursor = 0;
    return true;
}

void import_inventory_preferences(TownMode& town, fieldui::InventoryPreferences record) {
    auto& held = town.ui.field_ui.inventory_preferences;
    // A record of another character is dropped without notice. So is an owned record when the held
    // one has no owner yet.
    if (same_owner(record.valid, record.identity, held.valid, held.identity)) held = std::move(record);
}

bool cancel_town_text(TownMode& town) { return fieldui::cancel_chat_entry(town.ui.field_ui); }

bool town_text_input_active(const TownMode& town) {
    return town_accepts_input(town) && fieldui::text_entry_active(town.ui.field_ui);
}

bool cycle_town_tell_candidate(TownMode& town) { return fieldui::next_tell_candidate(town.ui.field_ui); }

// The key obeys the input gate, while cycle_town_tell_candidate itself does not; call that one
// directly only where the gate has been dealt with.
bool town_cycle_key(TownMode& town) { return town_accepts_input(town) && cycle_town_tell_candidate(town); }

// ---- TownClientMode

draw::DrawList TownClientMode::step(const input::PadFrame&) { return town_mode_step(*town_); }

void TownClientMode::set_visibility_options(std::uint32_t levels) {
    // Unpacks one byte per scope, lowest first: 0x04030201 gives 1, 2, 3, 4.
    for (std::size_t i = 0; i < 4; ++i) town_->render_scopes[i] = static_cast<std::uint8_t>(levels >> (8 * i));
}

float TownClientMode::set_draw_distance(float distance) {
    town_->draw_distances[0] = hold_draw_distance(distance);
    // Returns the value as stored, which may differ from the one asked for, so that the caller can
    // show the distance in force.
    return town_->draw_distances[0];
}

float TownClientMode::set_shadow_distance(float distance) {
    // Stored on its own, without regard to the draw distance; the frame takes the smaller of the
    // two when it draws.
    town_->draw_distances[1] = hold_shadow_distance(distance);
    return town_->draw_distances[1];
}

void TownClientMode::set_swap_confirm_cancel(bool swap) {
    auto& ui = town_->ui.field_ui;
    ui.swap_confirm_cancel = swap;
    // The skins keep their own copy of the setting and may not be loaded, so both places are
    // written where they exist.
    if (ui.skins) ui.skins->swap_confirm_cancel = swap;
}

void TownClientMode::set_disable_autorun(bool disabled) {
    town_->autorun_disabled = disabled ? 1 : 0;
    // Disabling also wipes the held field input, so a run already under way does not continue from
    // it. Enabling again leaves the motion as it is.
    if (disabled) {
        town_->motion.field_input = {};
        town_->motion.field_input_word = 0;
        town_->motion.field_input_flag = 0;
    }
}

std::optional<RecordRevision> TownClientMode::inventory_preferences_revision() {
    const auto& record = town_->ui.field_ui.inventory_preferences;
    // Without an owner there is no revision to report, which keeps a caller from storing the
    // record under an empty identity.
    if (!record.valid) return std::nullopt;
    return RecordRevision{record.identity, record.revision};
}

std::optional<RecordRevision> TownClientMode::notification_feed_revision() {
    const auto& record = town_->ui.field_ui.notification_feed;
    if (!record.has_identity) return std::nullopt;
    return RecordRevision{record.identity, record.revision};
}

std::optional<fieldui::ChatSnapshot> TownClientMode::take_chat_snapshot() {
    return fieldui::snapshot_chat_state(town_->ui.field_ui);
}

void TownClientMode::restore_chat_snapshot(fieldui::ChatSnapshot snapshot) {
    fieldui::restore_chat_state(town_->ui.field_ui, std::move(snapshot));
}

void TownClientMode::restore_notification_feed(fieldui::NotificationFeed feed) {
    fieldui::install_notification_log(town_->ui.field_ui, std::move(feed));
}

bool TownClientMode::begin_text_entry() {
    // The gate is tested first, so while input is refused the field UI is not touched and the
    // caller gets false.
    return town_accepts_input(*town_) && fieldui::begin_chat_entry(town_->ui.field_ui);
}

void TownClientMode::insert_text(std::string_view text) {
    if (town_accepts_input(*town_)) fieldui::insert_text_input(town_->ui.field_ui, text);
}

void TownClientMode::erase_text() {
    if (town_accepts_input(*town_)) fieldui::erase_text_input(town_->ui.field_ui);
}

bool TownClientMode::submit_text() {
    return town_accepts_input(*town_) && fieldui::submit_text_input(town_->ui.field_ui);
}

}  // namespace ostwend::client
