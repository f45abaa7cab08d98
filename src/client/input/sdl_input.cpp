/*
 * Translates SDL events into calls to the routing functions while holding at most one key press in
 * pending_. A key down fills pending_, a text event completes it, and the other handled events
 * flush it first, so input reaches the app in the order it happened. The owner also has to flush
 * once the queue is drained, or a press that types nothing would wait for the next event.
 */
#include "client/input/sdl_input.hpp"

#include "client/shell/client_app.hpp"

#include <string>

namespace ostwend::client {

KeyInput sdl_key_input(const SDL_KeyboardEvent& key) {
    KeyInput input;
    if (key.keysym.scancode != SDL_SCANCODE_UNKNOWN) input.code = static_cast<std::uint32_t>(key.keysym.scancode);
    input.pressed = key.state == SDL_PRESSED;
    input.repeat = key.repeat != 0;
    const SDL_Keycode sym = key.keysym.sym;
    // Arrows, function keys, Return and Escape have keycodes outside this range, so they get no
    // logical text; neither does Ctrl+C.
    if (sym >= 0x20 && sym < 0x7F && (key.keysym.mod & KMOD_CTRL) == 0) input.logical = std::string(1, static_cast<char>(sym));
    return input;
}

void SdlInputRouter::flush(ClientApp& app) {
    if (!pending_) return;
    const KeyInput key = std::move(*pending_);
    // Emptied before routing, so the press cannot be routed twice.
    pending_.reset();
    route_key(app, key);
}

bool SdlInputRouter::handle(ClientApp& app, const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        flush(app);
        pending_ = sdl_key_input(event.key);
        return true;
    case SDL_KEYUP:
        flush(app);
        route_key(app, sdl_key_input(event.key));
        return true;
    case SDL_TEXTINPUT:
        if (pending_) {
            pending_->text = std::string(event.text.text);
            flush(app);
        } else {
            // Text with no press of its own: the input method's committed text.
            if (app.ime_allowed) route_ime(app, ImeEvent::Commit, event.text.text);
        }
        return true;
    case SDL_TEXTEDITING:
        flush(app);
        if (app.ime_allowed) route_ime(app, ImeEvent::Composition, event.edit.text);
        return true;
    case SDL_MOUSEMOTION:
        flush(app);
        route_pointer_moved(app, event.motion.x, event.motion.y);
        return true;
    case SDL_MOUSEWHEEL:
        flush(app);
        route_wheel(app, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY : event.wheel.preciseY,
                    false);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        flush(app);
        if (event.button.button == SDL_BUTTON_LEFT) route_left_button(app, event.type == SDL_MOUSEBUTTONDOWN);
        return true;
    default: return false;
    }
}

}  // namespace ostwend::client
