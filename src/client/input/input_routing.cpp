/*
 * Sends window input to one receiver at a time: F1 comes first, then an open options overlay, then
 * an open console, then the running mode, with the held-key set last for keys nobody took. The
 * pointer handlers store the position in ClientApp, and drag, hover and click read it back, so a
 * button event acts where the pointer was last reported. Whenever input changes receiver, the held
 * keys are dropped, because the matching releases may never reach the code that clears them.
 */
#include "client/input/input_routing.hpp"

#include "client/shell/client_app.hpp"
#include "client/console/console_commands.hpp"
#include "client/settings/setting_actions.hpp"

#include <cmath>

namespace ostwend::client {
namespace {

bool routing_is(const KeyInput& key, RoutedKey named) {
    return key.code && *key.code == static_cast<std::uint32_t>(named);
}

bool routing_is_enter(const KeyInput& key) { return routing_is(key, RoutedKey::Enter) || routing_is(key, RoutedKey::NumpadEnter); }

// C0 controls, DEL and the C1 controls (U+0080..U+009F, 0xC2 0x80..0x9F in UTF-8).
bool routing_has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative, pass the
        // test below 32 and get all non-ASCII text refused.
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 32 || b == 127) return true;
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // The pair 0xC2 0x85 is refused, while 0xC2 0xA0 (no-break space) passes because its
            // second byte lies above 0x9F.
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

void routing_forget_pointer(ClientApp& app) {
    if (!app.mode) return;
    app.mode->pointer_drag(std::nullopt, false);
    app.mode->set_pointer_position(std::nullopt);
}

void routing_toggle_console(ClientApp& app) {
    if (app.console.view.open) {
        set_console_open(app.console, false, {});
    } else {
        const std::string help = console_help_text(app);
        set_console_open(app.console, true, help);
    }
}

void routing_f1(ClientApp& app) {
    release_pointer_input(app);
    set_console_open(app.console, false, {});
    if (app.options_overlay.open)
        apply_setting_action(app, OptionsAction::none(OPTIONS_CLOSE));
    else
        set_options_open(app.options_overlay, true);
    // With W held, F1 opens the overlay and route_key then drops W's release; without this reset W
    // would still count as held after the overlay closes.
    app.held_keys = HeldKeys{};
}

bool routing_mode_key(ClientApp& app, const KeyInput& key) {
    if (!app.mode) return false;
    const ModeKeyRoute route = route_mode_key(*app.mode, key);
    if (route == ModeKeyRoute::TakenForgetHeld) app.held_keys = HeldKeys{};
    return route != ModeKeyRoute::NotTaken;
}

}  // namespace

// Handles presses only; a release comes back as NotTaken so that route_key can clear the key from
// the held set. The mode calls stand last in their conditions because they act as well as answer.
// A key that opens text entry returns at once, so the same press cannot also submit or type.
ModeKeyRoute route_mode_key(ClientMode& mode, const KeyInput& key) {
    if (!key.pressed) return ModeKeyRoute::NotTaken;
    if (!key.repeat && !mode.text_input_active() && routing_is(key, RoutedKey::F2) && mode.menu_request())
        return ModeKeyRoute::TakenForgetHeld;
    if (!key.repeat && !mode.text_input_active() && routing_is_enter(key) && mode.begin_text_entry())
        return ModeKeyRoute::TakenForgetHeld;
    if (!key.repeat && routing_is(key, RoutedKey::Escape) && mode.cancel_text_entry())
        return ModeKeyRoute::TakenForgetHeld;
    if (!mode.text_input_active()) return ModeKeyRoute::NotTaken;
    if (routing_is(key, RoutedKey::Backspace)) {
        mode.erase_text();
        return ModeKeyRoute::Taken;
    }
    if (routing_is_enter(key)) {
        // The Enter that began text entry may still be down, and its repeats arrive with text
        // input active; they are swallowed here so that holding the key does not submit.
        if (key.repeat) return ModeKeyRoute::Taken;
        if (mode.submit_text()) return ModeKeyRoute::Taken;
    }
    if (routing_is(key, RoutedKey::ArrowUp) && mode.on_up_key()) return ModeKeyRoute::Taken;
    if (routing_is(key, RoutedKey::Tab)) {
        mode.on_tab_key();
        return ModeKeyRoute::Taken;
    }
    // The logical string stands in only when text is absent. Text that is present but empty
    // inserts nothing, and the key is reported as not taken.
    const std::string_view text = key.text ? std::string_view(*key.text) : std::string_view(key.logical);
    if (!text.empty() && !routing_has_control_character(text)) {
        mode.insert_text(text);
        return ModeKeyRoute::Taken;
    }
    return ModeKeyRoute::NotTaken;
}

std::optional<ScreenPoint> window_to_screen_point(gs::AspectMode aspect, std::uint32_t width, std::uint32_t height,
                                                  double x, double y, std::int32_t display_offset_x,
                                                  std::int32_t display_offset_y) {
    const float px = static_cast<float>(x);
    const float py = static_cast<float>(y);
    // NaN has to be caught here: every comparison with it is false, so it would slip through the
    // picture bounds test below. A zero height would make the aspect division meaningless.
    if (width == 0 || height == 0 || !std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    float pic_w = w;
    float pic_h = h;
    // Fits the largest picture of the wanted shape into the window and centres it. A 1920 x 1080
    // window at 4:3 gives a picture 1440 wide with left = 240; a window narrower than the ratio
    // gets its bars above and below instead.
    if (aspect != gs::AspectMode::Stretch) {
        const float r = aspect == gs::AspectMode::Widescreen ? 16.0f / 9.0f : 4.0f / 3.0f;
        if (w / h > r) {
            pic_w = h * r;
        } else {
            pic_h = w / r;
        }
    }
    const float left = (w - pic_w) / 2.0f;
    const float top = (h - pic_h) / 2.0f;
    // The left and top edges belong to the picture, the right and bottom ones do not: in the 1920
    // x 1080 example x = 240 is inside and x = 1680 is outside.
    if (px < left || py < top || px >= left + pic_w || py >= top + pic_h) return std::nullopt;
    const float u = (px - left) / pic_w;
    const float v = (py - top) / pic_h;
    // 0.75 is 4:3 divided by 16:9. Dividing by it about the centre keeps u = 0.5 at 256 but puts
    // the left edge, with no offset, at about -85 and the right edge at about 597, so widescreen
    // results may fall outside 0..512.
    const float k = aspect == gs::AspectMode::Widescreen ? 0.75f : 1.0f;
    // Five units of horizontal offset make one screen unit before the widescreen scaling, whereas
    // one unit of vertical offset is already a full line.
    const float offset_u = static_cast<float>(display_offset_x) / 5.0f / 512.0f;
    return ScreenPoint{(((u - offset_u) - 0.5f) / k + 0.5f) * 512.0f,
                       (v - static_cast<float>(display_offset_y) / 448.0f) * 448.0f};
}

std::optional<ScreenPoint> app_pointer_screen_point(const ClientApp& app) {
    if (!app.window) return std::nullopt;
    return window_to_screen_point(app.render_settings.aspect_mode, app.window->surface_width(),
                                  app.window->surface_height(), app.pointer_x, app.pointer_y, app.display_offset_x,
                                  app.display_offset_y);
}

void release_pointer_input(ClientApp& app) {
    routing_forget_pointer(app);
    save_settings_if_changed(app);
}

// Offers the point to pointer_move first and to pointer_drag only when that declines and Alt is
// held. Leaving the picture ends the interaction. True means the mode took the pointer, even if
// the layout stayed the same.
bool pointer_drag_step(ClientApp& app, bool pressed) {
    const auto point = app_pointer_screen_point(app);
    if (!point) {
        release_pointer_input(app);
        return false;
    }
    if (!app.mode) return false;
    auto layout = app.mode->pointer_move(*point, pressed);
    if (!layout && app.alt_held) layout = app.mode->pointer_drag(*point, pressed);
    if (!layout) return false;
    if (*layout != app.chat_layout) {
        app.chat_layout = *layout;
        // Only marks the change; saving waits for release_pointer_input, so a drag does not save
        // on each move.
        app.settings_dirty = true;
    }
    return true;
}

void update_pointer_hover(ClientApp& app) {
    if (app.options_overlay.open || !app.mode) return;
    // An open console covers the mode, so the mode is told there is no pointer.
    const auto point = app.console.view.open ? std::nullopt : app_pointer_screen_point(app);
    const bool on_grip = app.mode->set_pointer_position(point);
    if (app.window) app.window->set_resize_cursor(on_grip);
}

void route_key(ClientApp& app, const KeyInput& key) {
    if (key.code) {
        if (routing_is(key, RoutedKey::F1) && key.pressed && !key.repeat) {
            routing_f1(app);
            return;
        }
        if (app.options_overlay.open) return;
        // Tested before the open console gets the key, so that the same key also closes it.
        if (routing_is(key, RoutedKey::Backquote) && key.pressed && !key.repeat) {
            release_pointer_input(app);
            routing_toggle_console(app);
            app.held_keys = HeldKeys{};
            return;
        }
        if (app.console.view.open) {
            if (!key.pressed) return;
            const auto text = key.text ? std::optional<std::string_view>(*key.text) : std::nullopt;
            if (const auto line = console_key_input(app.console, *key.code, text, app.ctrl_held)) {
                const std::string answer = run_console_command(app, *line);
                console_queue_text(app.console.model, answer);
            }
            return;
        }
    }
    if (routing_mode_key(app, key)) return;
    // A key without a code can still type text through the mode, but it cannot be recorded as
    // held.
    if (!key.code) return;
    if (key.pressed)
        app.held_keys.press(*key.code);
    else
        app.held_keys.release(*key.code);
}

void route_modifiers(ClientApp& app, bool ctrl, bool alt) {
    app.ctrl_held = ctrl;
    // Compares with the previous Alt state, so it must run before alt_held is overwritten; letting
    // go of Alt ends an Alt drag.
    if (app.alt_held && !alt) release_pointer_input(app);
    app.alt_held = alt;
}

void route_focus(ClientApp& app, bool focused) {
    if (app.controllers) app.controllers->set_focused(focused);
    if (focused) return;
    // Keys let go while another window has the focus send no release here, so held keys and
    // modifiers are cleared now.
    app.held_keys = HeldKeys{};
    app.ctrl_held = false;
    app.alt_held = false;
    release_pointer_input(app);
}

void route_ime(ClientApp& app, ImeEvent event, std::string_view text) {
    if (!app.mode || !app.mode->text_input_active() || app.console.view.open || app.options_overlay.open) return;
    switch (event) {
    case ImeEvent::Enabled: break;
    case ImeEvent::Composition: app.mode->set_composition(text); break;
    case ImeEvent::Commit:
        // The unfinished composition is cleared before the committed text goes in, so the two do
        // not stand side by side.
        app.mode->set_composition({});
        app.mode->insert_text(text);
        break;
    case ImeEvent::Disabled: app.mode->set_composition({}); break;
    }
}

void update_ime_permission(ClientApp& app) {
    const bool wanted = app.mode && app.mode->text_input_active() && !app.console.view.open && !app.options_overlay.open;
    if (wanted == app.ime_allowed) return;
    app.ime_allowed = wanted;
    if (app.window) app.window->set_ime_allowed(wanted);
}

void route_pointer_moved(ClientApp& app, double x, double y) {
    // Stored even under the options overlay, so that a click after it closes uses the current
    // position.
    app.pointer_x = x;
    app.pointer_y = y;
    if (app.options_overlay.open) return;
    update_pointer_hover(app);
    if (!app.console.view.open && pointer_drag_step(app, false)) return;
    if (const auto action = console_pointer_drag(app.console, x, y)) apply_console_hit(app, *action);
}

void route_pointer_left(ClientApp& app) {
    // The picture's left and top are never negative, so (-1, -1) maps to no screen point until the
    // next move.
    app.pointer_x = -1.0;
    app.pointer_y = -1.0;
    release_pointer_input(app);
    update_pointer_hover(app);
}

void route_wheel(ClientApp& app, float delta, bool in_pixels) {
    // A pixel delta of 120 becomes 3 lines.
    const float lines = in_pixels ? static_cast<float>(static_cast<double>(delta) / 40.0) : delta;
    if (app.options_overlay.open) return;
    if (app.console.view.open)
        console_mouse_wheel(app.console, lines);
    else if (app.mode)
        app.mode->mouse_wheel(lines);
}

void route_left_button(ClientApp& app, bool pressed) {
    if (app.options_overlay.open) return;
    if (!pressed) {
        // A release goes to both console and mode whichever is open, since the press may have come
        // before the console was toggled.
        console_pointer_release(app.console);
        release_pointer_input(app);
        return;
    }
    if (!app.console.view.open && pointer_drag_step(app, true)) return;
    if (app.console.view.open) {
        if (const auto action = console_pointer_hit(app.console, app.pointer_x, app.pointer_y))
            apply_console_hit(app, *action);
        return;
    }
    // Reached only when the drag step declined the press, so one press is not both a drag and a
    // click.
    if (const auto point = app_pointer_screen_point(app); point && app.mode) app.mode->pointer_click(*point);
}

}  // namespace ostwend::client
