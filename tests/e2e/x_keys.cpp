/*
 * Types named keys into an X window by sending it key events over a display connection opened for
 * the one call. type_x_keys turns each name into a code of that display and has send_key deliver
 * the press and then the release. A build without X gets a stub that fails with a reason.
 */
#include "x_keys.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#if OSTWEND_ROAD_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace ostwend::road {

#if OSTWEND_ROAD_X11

namespace {

void send_key(Display* display, Window window, KeyCode code, bool press) {
    XKeyEvent event{};
    event.type = press ? KeyPress : KeyRelease;
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = code;
    event.state = 0;
    XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    XFlush(display);
}

}  // namespace

bool type_x_keys(const std::string& display_name, const std::string& window_id, const std::vector<std::string>& keys,
                 std::string& why) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) {
        why = "the display " + display_name + " does not open";
        return false;
    }
    // Base 0 takes the id in hex or in decimal: "0x2a" and "42" both give 42.
    const Window window = static_cast<Window>(std::strtoul(window_id.c_str(), nullptr, 0));
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    // XSync shows that the server has taken the focus request, not that the window's own process
    // has reacted to it, hence the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    bool typed = true;
    for (const std::string& key : keys) {
        const KeySym symbol = XStringToKeysym(key.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        // Keys ahead of a bad name have been sent by now; the break still reaches XCloseDisplay.
        if (code == 0) {
            why = "the key " + key + " has no code on " + display_name;
            typed = false;
            break;
        }
        send_key(display, window, code, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        send_key(display, window, code, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    XCloseDisplay(display);
    return typed;
}

#else

bool type_x_keys(const std::string&, const std::string&, const std::vector<std::string>&, std::string& why) {
    why = "this build has no X client library";
    return false;
}

#endif

}  // namespace ostwend::road
