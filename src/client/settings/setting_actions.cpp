/*
 * Carries out requests from the options panel and the console on the live state in ClientApp, and
 * saves that state. A panel action changes its value and then hands the options on again as a
 * whole, which marks the settings dirty; a console hit passes on just what it touched. Saving
 * copies the live values into Settings before writing, while volumes and input switches are kept
 * in Settings from the start. The snapshot gives a reader one flat copy drawn from both places.
 */
#include "client/settings/setting_actions.hpp"

#include "client/settings/chat_layout_settings.hpp"
#include "client/options/options_tabs.hpp"
#include "client/shell/client_app.hpp"
#include "client/settings/render_settings.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "fieldui/hud/hub.hpp"
#include "platform/logging.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <variant>

namespace ostwend::client {
namespace {

// A float held to [lo, hi]; a NaN gives lo.
float setting_hold(float value, float lo, float hi) {
    // Comparisons with NaN are false, so std::clamp would hand a NaN back unchanged; it has to be
    // caught first.
    if (std::isnan(value)) return lo;
    return std::clamp(value, lo, hi);
}

// Holds a scale to 1..8: 0 becomes 1 and 12 becomes 8.
std::uint32_t setting_render_scale(std::uint32_t value) { return value == 0 ? 1 : std::min<std::uint32_t>(value, 8); }

// The console's one HUD scale, held as every HUD scale is.
float setting_hud_scale(float value) {
    // The clamp works on a whole HudScales, so the value borrows the player_status slot of a
    // default one and is read back from there. The limits thus stay in fieldui alone.
    fieldui::HudScales one;
    one.player_status = value;
    return fieldui::clamp_hud_scales(one).player_status;
}

// Resets the look and place of the chat window only. Channel filters, colours, timestamps and the
// auto-hide values keep what was chosen.
void setting_reset_chat_appearance(fieldui::ChatLogLayout& layout) {
    layout.gradient_window = false;
    layout.experimental_window = false;
    layout.visible_lines = 9;
    layout.font_size = 11;
    layout.font = 0;
    layout.text_shadow = true;
    layout.opacity = 0.55f;
    layout.scale = 1.0f;
    layout.position = fieldui::ChatPosition::Default;
    layout.x = 0.0f;
    layout.y = 0.0f;
}

// Sets the live values without telling the mode about most of them; the caller runs
// setting_reapply_all afterwards, which hands those on and marks the settings dirty.
void setting_reset_defaults(ClientApp& app) {
    Settings& s = app.settings;
    s.bgm_volume = 1.0f;
    s.se_volume = 1.0f;
    s.swap_confirm_cancel = false;
    s.hold_to_attack = false;
    s.disable_autorun = false;
    s.disable_dpad_movement = false;
    app.hide_buff_effects = EffectHideScope::Off;
    app.hide_debuff_effects = EffectHideScope::Off;
    app.entity_distance = RenderDistance::Max;
    app.scenery_distance = RenderDistance::Max;
    app.actor_draw_distance = MAX_DRAW_DISTANCE;
    app.actor_shadow_distance = 2000.0f;
    app.distant_animation_lod = true;
    // Draw distance, shadow distance and distant LOD are not among the options setting_reapply_all
    // hands on, so the mode has to be told here.
    if (app.mode) {
        app.mode->set_draw_distance(app.actor_draw_distance);
        app.mode->set_shadow_distance(app.actor_shadow_distance);
        app.mode->set_distant_lod(true);
    }
    app.hud_scale = 0.5f;
    app.hud_scales = fieldui::HudScales{};
    app.chat_layout = fieldui::ChatLogLayout{};
    app.shortcut_hud_enabled = true;
    app.notification_routing = NotificationRouting{};
    app.silent_chest_disarm = false;
    app.hide_trap_messages = false;
    set_vsync(app, true);
    app.fps_cap = 240;
    // Wherever the cap is set, the deadline moves to the present clock reading, so one left over
    // from the earlier cap does not live on.
    app.frame_deadline = app.clock();
    app.fps_counter = false;
    // Written directly rather than through set_window_resolution; 960x720 already lies within its
    // limits.
    app.windowed_width = 960;
    app.windowed_height = 720;
    apply_fullscreen(app, false);
    // The member defaults differ from graphics_profile(false): render_scale is 4 here and 1 there.
    app.render_settings = RenderSettings{};
}

// Every option handed on again, in a fixed order.
void setting_reapply_all(ClientApp& app) {
    ClientMode* mode = app.mode.get();
    const Settings& s = app.settings;
    if (mode) {
        // Packs four options into one word, a byte each: buff effects lowest, then debuff effects,
        // entity distance and scenery distance. Values 1, 2, 3 and 4 in that order give
        // 0x04030201. A value above 255 would spill into its neighbour's byte.
        mode->set_visibility_options(static_cast<std::uint32_t>(app.hide_buff_effects) |
                                     static_cast<std::uint32_t>(app.hide_debuff_effects) << 8 |
                                     static_cast<std::uint32_t>(app.entity_distance) << 16 |
                                     static_cast<std::uint32_t>(app.scenery_distance) << 24);
    }
    if (app.sound) app.sound->set_sound_volumes(s.se_volume, s.bgm_volume);
    if (mode) {
        mode->set_swap_confirm_cancel(s.swap_confirm_cancel);
        mode->set_hold_to_attack(s.hold_to_attack);
        mode->set_disable_autorun(s.disable_autorun);
    }
    // This switch has a second copy on the app, refreshed here; it is set even when there is no
    // mode.
    app.disable_dpad_movement = s.disable_dpad_movement;
    // The chat cases of apply_setting_action store raw values such as font, font size and opacity
    // and rely on this clamp, so it must come before the layout goes to the mode.
    app.chat_layout = fieldui::clamp_chat_log_layout(app.chat_layout);
    if (mode) {
        mode->apply_chat_layout(app.chat_layout);
        mode->set_shortcut_hud_enabled(app.shortcut_hud_enabled);
        const NotificationRouting& r = app.notification_routing;
        // The values are matched by position: the seven routing flags, then the two trap and chest
        // switches. Swapping two flags would still compile, so keep the order in step with the
        // receiving type.
        mode->set_notification_options({r.chests, r.breakables, r.key_items, r.hald_rewards, r.party, r.personal,
                                        r.filter_system, app.silent_chest_disarm, app.hide_trap_messages});
    }
    // Holds the raw scales stored by tags 17 to 23, and writes the result back so that the saved
    // and displayed values are the held ones.
    app.hud_scales = fieldui::clamp_hud_scales(app.hud_scales);
    if (mode) mode->apply_hud_scales(app.hud_scales);
    apply_render_settings(app);
    // Set even if the action stored the value already held, so the next save writes the settings
    // again.
    app.settings_dirty = true;
}

}  // namespace

// The tag decides how the payload is read: as bytes, as one or two words, or as floats. Cases that
// break go on to setting_reapply_all; save, close and an unknown tag return before it. The last
// save error is cleared before the tag is looked at, so even an unknown tag removes it.
void apply_setting_action(ClientApp& app, const OptionsAction& a) {
    app.options_overlay.save_error.reset();
    Settings& s = app.settings;
    RenderSettings& rs = app.render_settings;
    fieldui::ChatLogLayout& chat = app.chat_layout;
    // Flag and colour are read up front for every tag, but they only mean something in the cases
    // that use them.
    const bool flag = a.bytes[0] != 0;
    const fieldui::Rgb8 colour{a.bytes[0], a.bytes[1], a.bytes[2]};
    switch (a.tag) {
    case 0: s.bgm_volume = setting_hold(a.first_float(), 0.0f, 1.0f); break;
    case 1: s.se_volume = setting_hold(a.first_float(), 0.0f, 1.0f); break;
    case 2: s.swap_confirm_cancel = flag; break;
    case 3: s.hold_to_attack = flag; break;
    case 4: s.disable_autorun = flag; break;
    case 5: s.disable_dpad_movement = flag; break;
    case 6: set_window_resolution(app, a.first, a.second); break;
    case 7: apply_fullscreen(app, flag); break;
    case 8: rs.render_scale = setting_render_scale(a.first); break;
    // The byte is capped before the cast, so 7 gives the same mode as 2 and nothing higher reaches
    // the enumeration. The distance and effect cases below do likewise with their own caps.
    case 9: rs.aspect_mode = static_cast<gs::AspectMode>(std::min<std::uint8_t>(a.bytes[0], 2)); break;
    case 10:
        app.fps_cap = a.first;
        app.frame_deadline = app.clock();
        break;
    case 11: set_vsync(app, flag); break;
    case 12: rs.edge_aa = flag; break;
    case 13:
        // Two values travel together: the low byte of the first word is the switch, the second
        // word is the exposure. Exposure is taken only when the switch is on, so turning tone
        // mapping off keeps the last exposure.
        rs.hdr_tonemap = (a.first & 0xFF) != 0;
        if (rs.hdr_tonemap) rs.exposure = setting_hold(a.second_float(), 0.25f, 2.0f);
        break;
    case 14: rs.crt = flag; break;
    case 15: rs.crt_thickness = setting_hold(a.first_float(), 0.1f, 0.9f); break;
    case 16: rs.hud_render_scale = setting_render_scale(a.first); break;
    // These scales are stored as they arrive; setting_reapply_all clamps them before the mode sees
    // them.
    case 17: app.hud_scales.player_status = a.first_float(); break;
    case 18: app.hud_scales.enemy_status = a.first_float(); break;
    case 19: app.hud_scales.minimap = a.first_float(); break;
    case 20: app.hud_scales.shortcut = a.first_float(); break;
    case 21: app.hud_scales.menu = a.first_float(); break;
    case 22: app.hud_scales.large_announcements = a.first_float(); break;
    case 23: app.hud_scales.interaction_labels = a.first_float(); break;
    case 24: chat.enabled = flag; break;
    case 25: chat.system_tab = flag; break;
    case 26: chat.show_say = flag; break;
    case 27: chat.show_party = flag; break;
    case 28: chat.show_world = flag; break;
    case 29: chat.message_ping = flag; break;
    case 30: chat.timestamps = flag; break;
    case 31: chat.condense_names = flag; break;
    case 32: chat.direct_input = flag; break;
    case 33: chat.always_show_input = flag; break;
    case 34:
        // Only 1 selects the gradient window, unlike flag, which accepts any nonzero byte. Either
        // choice ends the experimental window.
        chat.gradient_window = a.bytes[0] == 1;
        chat.experimental_window = false;
        break;
    case 35: chat.hide_in_menus = flag; break;
    case 36: chat.font = a.bytes[0]; break;
    case 37: chat.text_shadow = flag; break;
    case 38: chat.general_color = colour; break;
    case 39: chat.party_color = colour; break;
    case 40: chat.world_color = colour; break;
    case 41: chat.system_color = colour; break;
    case 42: chat.timestamp_color = colour; break;
    case 43: chat.auto_hide = flag; break;
    case 44: chat.auto_hide_seconds = a.u16_value(); break;
    case 45: chat.opacity = a.first_float(); break;
    case 46: chat = fieldui::set_chat_visible_lines(chat, a.bytes[0]); break;
    case 47: chat.font_size = a.bytes[0]; break;
    case OPTIONS_RESET_CHAT_APPEARANCE: setting_reset_chat_appearance(chat); break;
    case 49: app.shortcut_hud_enabled = flag; break;
    case 50: app.notification_routing.chests = flag; break;
    case 51: app.notification_routing.breakables = flag; break;
    case 52: app.notification_routing.key_items = flag; break;
    case 53: app.notification_routing.hald_rewards = flag; break;
    case 54: app.notification_routing.party = flag; break;
    case 55: app.notification_routing.personal = flag; break;
    case 56: app.notification_routing.filter_system = flag; break;
    case 57: app.silent_chest_disarm = flag; break;
    case 58: app.hide_trap_messages = flag; break;
    case 59:
        app.actor_draw_distance = hold_draw_distance(a.first_float());
        // Told here because setting_reapply_all does not pass on the draw distance.
        if (app.mode) app.mode->set_draw_distance(app.actor_draw_distance);
        break;
    case 60: app.entity_distance = static_cast<RenderDistance>(std::min<std::uint8_t>(a.bytes[0], 4)); break;
    case 61: app.scenery_distance = static_cast<RenderDistance>(std::min<std::uint8_t>(a.bytes[0], 4)); break;
    case 62: app.hide_buff_effects = static_cast<EffectHideScope>(std::min<std::uint8_t>(a.bytes[0], 2)); break;
    case 63: app.hide_debuff_effects = static_cast<EffectHideScope>(std::min<std::uint8_t>(a.bytes[0], 2)); break;
    case 64: app.fps_counter = flag; break;
    case OPTIONS_RESET_DEFAULTS: setting_reset_defaults(app); break;
    case OPTIONS_SAVE:
    case OPTIONS_CLOSE: {
        // Save and close take the same path: the panel closes when the save succeeds or nothing
        // needed saving, and stays open on failure with the error set. Held keys are emptied in
        // both cases, so no key recorded earlier still counts as down. Returning here matters, as
        // setting_reapply_all would mark the settings dirty again straight after the save.
        const bool saved = save_settings_if_changed(app);
        set_options_open(app.options_overlay, !saved);
        app.held_keys = HeldKeys{};
        return;
    }
    default: return;  // not a request
    }
    setting_reapply_all(app);
}

namespace {

// Reads a bool or a byte as a byte. With another payload type the result is 0 rather than an
// exception, so a switch reads as off.
std::uint8_t console_hit_byte(const ConsoleAction& a) {
    if (const auto* b = std::get_if<bool>(&a.value)) return *b ? 1 : 0;
    if (const auto* b = std::get_if<std::uint8_t>(&a.value)) return *b;
    return 0;
}

// A payload of another type counts as 0, which the caller then holds to its own range; exposure
// would become 0.25.
float console_hit_float(const ConsoleAction& a) {
    const auto* f = std::get_if<float>(&a.value);
    return f ? *f : 0.0f;
}

// A payload of another type gives 0, which as a render scale turns into 1.
std::uint32_t console_hit_u32(const ConsoleAction& a) {
    const auto* v = std::get_if<std::uint32_t>(&a.value);
    return v ? *v : 0;
}

// Only the 64-bit alternative is accepted; a 32-bit number is not widened but gives 0.
std::uint64_t console_hit_count(const ConsoleAction& a) {
    const auto* v = std::get_if<std::uint64_t>(&a.value);
    return v ? *v : 0;
}

}  // namespace

// Kinds 0 to 8 change the render options and break to the shared hand-over at the end; the others
// do their own work and return. None of them touches settings_dirty, so save_settings_if_changed
// writes a console change only once something else has set that mark.
void apply_console_hit(ClientApp& app, const ConsoleAction& a) {
    RenderSettings& rs = app.render_settings;
    const std::uint8_t byte = console_hit_byte(a);
    switch (a.kind) {
    case 0: rs = graphics_profile(byte != 0); break;
    case 1: rs.render_scale = setting_render_scale(console_hit_u32(a)); break;
    case 2: rs.presentation_filter = byte != 0 ? gs::PresentationFilter::Linear : gs::PresentationFilter::Nearest; break;
    case 3: rs.aspect_mode = static_cast<gs::AspectMode>(std::min<std::uint8_t>(byte, 2)); break;
    case 4: rs.edge_aa = byte != 0; break;
    case 5: rs.bloom = setting_hold(console_hit_float(a), 0.0f, 1.0f); break;
    case 6: rs.hdr_tonemap = byte != 0; break;
    case 7: rs.exposure = setting_hold(console_hit_float(a), 0.25f, 2.0f); break;
    case 8: rs.ssao = setting_hold(console_hit_float(a), 0.0f, 1.0f); break;
    case 9: {
        // One number drives the player status and minimap scales, and hud_scale remembers it for
        // saving. The other HUD scales keep their values.
        const float v = setting_hud_scale(console_hit_float(a));
        app.hud_scale = v;
        app.hud_scales.player_status = v;
        app.hud_scales.minimap = v;
        if (app.mode) app.mode->apply_hud_scales(app.hud_scales);
        return;
    }
    case 10: {
        const auto* r = std::get_if<ConsoleResolution>(&a.value);
        // A payload of another type leaves the window size alone, instead of reading as zero and
        // being raised to 640x480.
        if (r) set_window_resolution(app, r->width, r->height);
        return;
    }
    case 11: apply_fullscreen(app, byte != 0); return;
    case 12: set_vsync(app, byte != 0); return;
    case 13:
        app.fps_cap = console_hit_u32(a);
        app.frame_deadline = app.clock();
        return;
    case 14: app.fps_counter = byte != 0; return;
    case 15:
        app.actor_draw_distance = hold_draw_distance(console_hit_float(a));
        if (app.mode) app.mode->set_draw_distance(app.actor_draw_distance);
        return;
    case 16:
        app.actor_shadow_distance = hold_shadow_distance(console_hit_float(a));
        if (app.mode) app.mode->set_shadow_distance(app.actor_shadow_distance);
        return;
    case 17:
        app.distant_animation_lod = byte != 0;
        if (app.mode) app.mode->set_distant_lod(app.distant_animation_lod);
        return;
    case 18:
    case 19: {
        // Both crowds are started by the mode, so without one the hit is dropped and no text is
        // queued.
        if (!app.mode) return;
        const std::uint64_t count = console_hit_count(a);
        const auto message =
            a.kind == 18 ? app.mode->start_synthetic_crowd(count) : app.mode->start_route_crowd(count);
        if (message) console_queue_text(app.console.model, *message);
        return;
    }
    default: return;
    }
    apply_render_settings(app);
}

// Copies one way, from the live state over whatever Settings held. Volumes and input switches are
// missing because the panel writes them to Settings directly. A live option added to ClientApp
// needs a line here to be saved.
void store_live_options(ClientApp& app) {
    Settings& s = app.settings;
    const RenderSettings& rs = app.render_settings;
    // This is the windowed size even while fullscreen is on, written as text such as 960x720.
    s.resolution = fmt::format("{}x{}", app.windowed_width, app.windowed_height);
    s.fullscreen = app.fullscreen;
    s.display_mode = app.display_mode == 1 ? DisplayMode::Borderless : DisplayMode::Windowed;
    s.fps_counter = app.fps_counter;
    s.vsync = app.vsync;
    s.fps_cap = app.fps_cap;
    // Follows the enhanced flag alone, so a profile whose render scale was changed afterwards
    // keeps its name; the scale is stored separately below.
    s.graphics = rs.enhanced ? "enhanced" : "original";
    s.render_scale = rs.render_scale;
    s.hud_render_scale = rs.hud_render_scale;
    s.hide_buff_effects = app.hide_buff_effects;
    s.hide_debuff_effects = app.hide_debuff_effects;
    s.entity_distance = app.entity_distance;
    s.scenery_distance = app.scenery_distance;
    s.actor_draw_distance = app.actor_draw_distance;
    s.actor_shadow_distance = app.actor_shadow_distance;
    s.distant_animation_lod = app.distant_animation_lod;
    s.hud_scale = app.hud_scale;
    const fieldui::HudScales& h = app.hud_scales;
    s.player_status_scale = h.player_status;
    s.enemy_status_scale = h.enemy_status;
    s.minimap_scale = h.minimap;
    s.shortcut_scale = h.shortcut;
    s.menu_scale = h.menu;
    s.large_announcements_scale = h.large_announcements;
    s.interaction_labels_scale = h.interaction_labels;
    apply_chat_log_layout(s, app.chat_layout);
    s.shortcut_hud_enabled = app.shortcut_hud_enabled;
    s.silent_chest_disarm = app.silent_chest_disarm;
    s.hide_trap_messages = app.hide_trap_messages;
    // Emptied on each copy, leaving notification_routing to carry the choice.
    s.alternate_item_notifications.reset();
    s.notification_routing = app.notification_routing;
    // Modes other than widescreen and stretch are stored as original.
    s.aspect_mode = rs.aspect_mode == gs::AspectMode::Widescreen ? "widescreen"
                    : rs.aspect_mode == gs::AspectMode::Stretch  ? "stretch"
                                                                 : "original";
    s.edge_aa = rs.edge_aa;
    s.hdr_tonemap = rs.hdr_tonemap;
    s.exposure = rs.exposure;
    s.crt = rs.crt;
    s.crt_thickness = rs.crt_thickness;
}

bool save_settings_if_changed(ClientApp& app) {
    // Nothing to write counts as success, which lets the close action shut the panel.
    if (!app.settings_dirty) return true;
    store_live_options(app);
    const auto saved = save_settings(app.settings, app.data_root);
    if (!saved) {
        // Built on the first failure and reused for later ones.
        static const platform::Logger log("ostwend_client::setting_actions");
        log.error("{}", saved.error());
        app.options_overlay.save_error = saved.error();
        return false;
    }
    // Cleared only after a successful write; a failed save returns earlier with the mark still
    // set, so the next call tries again.
    app.settings_dirty = false;
    app.options_overlay.save_error.reset();
    return true;
}

// Changes nothing in the app. Volumes and input switches are read from Settings, where the panel
// stores them, and the rest from the live state.
OptionsSnapshot live_options_snapshot(const ClientApp& app) {
    const RenderSettings& rs = app.render_settings;
    const Settings& s = app.settings;
    const fieldui::HudScales& hud = app.hud_scales;
    const NotificationRouting& n = app.notification_routing;
    OptionsSnapshot o;
    o.chat = app.chat_layout;
    o.render_scale = rs.render_scale;
    o.hud_render_scale = rs.hud_render_scale;
    o.exposure = rs.exposure;
    o.crt_thickness = rs.crt_thickness;
    o.aspect_mode = static_cast<std::uint8_t>(rs.aspect_mode);
    o.edge_aa = rs.edge_aa;
    o.hdr_tonemap = rs.hdr_tonemap;
    o.crt = rs.crt;
    o.hide_buff_effects = app.hide_buff_effects;
    o.hide_debuff_effects = app.hide_debuff_effects;
    o.entity_distance = app.entity_distance;
    o.scenery_distance = app.scenery_distance;
    o.bgm_volume = s.bgm_volume;
    o.se_volume = s.se_volume;
    o.borderless = app.display_mode == 1;
    o.resolution_width = app.windowed_width;
    o.resolution_height = app.windowed_height;
    // In borderless mode the real surface size is reported: a stored 960x720 on a 1920x1080
    // surface shows as 1920x1080. The stored size is untouched, and it is also what is shown when
    // there is no window.
    if (o.borderless && app.window) {
        o.resolution_width = app.window->surface_width();
        o.resolution_height = app.window->surface_height();
    }
    o.fps_cap = app.fps_cap;
    // Filled by position, in the same order as action tags 17 to 23.
    o.hud_scales = {hud.player_status, hud.enemy_status, hud.minimap, hud.shortcut,
                    hud.menu, hud.large_announcements, hud.interaction_labels};
    o.actor_draw_distance = app.actor_draw_distance;
    o.swap_confirm_cancel = s.swap_confirm_cancel;
    o.hold_to_attack = s.hold_to_attack;
    o.disable_autorun = s.disable_autorun;
    o.disable_dpad_movement = s.disable_dpad_movement;
    o.vsync = app.vsync;
    o.fps_counter = app.fps_counter;
    o.shortcut_hud_enabled = app.shortcut_hud_enabled;
    // Also positional, in the order of action tags 50 to 56; a reordered flag would show under the
    // wrong option.
    o.routing = {n.chests, n.breakables, n.key_items, n.hald_rewards, n.party, n.personal, n.filter_system};
    o.silent_chest_disarm = app.silent_chest_disarm;
    o.hide_trap_messages = app.hide_trap_messages;
    return o;
}

}  // namespace ostwend::client
