/*
 * Types into a window and reads its picture through the X server. type_x_keys uses a connection of
 * its own for the one call, while an XWindowGrab holds its connection from open() until it is
 * destroyed and turns each XGetImage answer into packed RGB. That connection has one owner at a
 * time, passed on by the move constructor. Without X the same functions exist as stubs that report
 * failure.
 */
#include "x_window.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#if OSTWEND_ROAD_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace ostwend::road {

#if OSTWEND_ROAD_X11

namespace {

// Shift has to travel in the event's state, since a sent event does not touch the keyboard's real
// modifiers. XSendEvent may leave the event in the output buffer, so the flush is what makes the
// caller's pauses fall between events that have gone out.
void send_key(Display* display, Window window, KeyCode code, bool press, unsigned state) {
    XKeyEvent event{};
    event.type = press ? KeyPress : KeyRelease;
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = code;
    event.state = state;
    XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    XFlush(display);
}

/// A read of a window that went away is refused; without a handler of its own Xlib would end the process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool type_x_keys(const std::string& display_name, const std::string& window_id, const std::vector<std::string>& keys,
                 std::string& why) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) {
        why = "the display " + display_name + " does not open";
        return false;
    }
    const Window window = static_cast<Window>(std::strtoul(window_id.c_str(), nullptr, 0));
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    bool typed = true;
    for (const std::string& key : keys) {
        const KeySym symbol = XStringToKeysym(key.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (code == 0) {
            why = "the key " + key + " has no code on " + display_name;
            typed = false;
            break;
        }
        // A capital letter is its key with Shift held.
        const unsigned state = key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z' ? ShiftMask : 0;
        send_key(display, window, code, true, state);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        send_key(display, window, code, false, state);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    XCloseDisplay(display);
    return typed;
}

std::optional<XWindowGrab> XWindowGrab::open(const std::string& display_name, const std::string& window_id,
                                             std::string& why) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) {
        why = "the display " + display_name + " does not open";
        return std::nullopt;
    }
    // The handler is process-wide and must be in place before the first request that names the
    // window: with it a bad id makes XGetWindowAttributes return 0.
    XSetErrorHandler(ignore_x_error);
    XWindowGrab grab;
    // Handed over before the window is checked, so that the early return closes the connection
    // through the destructor.
    grab.display_ = display;
    grab.window_ = static_cast<Window>(std::strtoul(window_id.c_str(), nullptr, 0));
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, grab.window_, &attributes) == 0) {
        why = "no window " + window_id + " on " + display_name;
        return std::nullopt;
    }
    return grab;
}

XWindowGrab::~XWindowGrab() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

// The source is left with a null display, so its destructor closes nothing and grab() must not be
// called on it.
XWindowGrab::XWindowGrab(XWindowGrab&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)), window_(other.window_) {}

std::optional<XPicture> XWindowGrab::grab() {
    auto* display = static_cast<Display*>(display_);
    XWindowAttributes attributes{};
    // The size is asked for anew at each grab, as the window may have been resized. If it shrinks
    // before XGetImage, the server refuses the rectangle and the image is null.
    if (XGetWindowAttributes(display, window_, &attributes) == 0 || attributes.width <= 0 || attributes.height <= 0)
        return std::nullopt;
    XImage* image = XGetImage(display, window_, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    // Each channel's place in a pixel, from the visual's masks.
    const auto shift_of = [](unsigned long mask) {
        // Counts the zero bits below the mask: 0xff0000 gives 16 and 0xff00 gives 8. An empty mask
        // gives 0 instead of looping without end.
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return shift;
    };
    const int red = shift_of(image->red_mask), green = shift_of(image->green_mask), blue = shift_of(image->blue_mask);
    XPicture picture;
    picture.width = static_cast<std::uint32_t>(image->width);
    picture.height = static_cast<std::uint32_t>(image->height);
    // Widened to size_t before multiplying, so the product is not cut to 32 bits; 640 by 480 takes
    // 921600 bytes. The loops below write exactly this many through out.
    picture.rgb.resize(std::size_t{picture.width} * picture.height * 3);
    std::uint8_t* out = picture.rgb.data();
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            *out++ = static_cast<std::uint8_t>(pixel >> red);
            *out++ = static_cast<std::uint8_t>(pixel >> green);
            *out++ = static_cast<std::uint8_t>(pixel >> blue);
        }
    }
    XDestroyImage(image);
    return picture;
}

#else

bool type_x_keys(const std::string&, const std::string&, const std::vector<std::string>&, std::string& why) {
    why = "this build has no X client library";
    return false;
}

std::optional<XWindowGrab> XWindowGrab::open(const std::string&, const std::string&, std::string& why) {
    why = "this build has no X client library";
    return std::nullopt;
}

XWindowGrab::~XWindowGrab() = default;

XWindowGrab::XWindowGrab(XWindowGrab&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)), window_(other.window_) {}

// Out of reach in this build, since open() gives no object and the default constructor is private.
std::optional<XPicture> XWindowGrab::grab() { return std::nullopt; }

#endif

}  // namespace ostwend::road
