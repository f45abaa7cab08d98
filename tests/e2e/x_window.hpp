#pragma once

// A window of an X display as its keyboard and its screen see it: keys typed into it as the keyboard would send
// them, and its picture read back, for the window cases, which have no key script and no capture.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::road {

/// Gives the window the keyboard focus, then presses and releases each key in order (X key names: "grave", "h",
/// "space", "Return"), a short pause after each. False, with the reason in `why`, when this build has no X client
/// library, the display does not open or a key has no code on it.
bool type_x_keys(const std::string& display, const std::string& window_id, const std::vector<std::string>& keys,
                 std::string& why);

/// A window's picture: RGB rows top to bottom.
struct XPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

/// Reads the window's picture as the X server holds it. One grab is one request, which the server answers between
/// other clients' requests, so a picture a client puts in one request is read whole or not at all.
class XWindowGrab {
public:
    /// None, with the reason in `why`, when this build has no X client library, the display does not open or the
    /// window is not there.
    static std::optional<XWindowGrab> open(const std::string& display, const std::string& window_id, std::string& why);
    ~XWindowGrab();
    XWindowGrab(XWindowGrab&& other) noexcept;
    XWindowGrab(const XWindowGrab&) = delete;
    XWindowGrab& operator=(const XWindowGrab&) = delete;
    XWindowGrab& operator=(XWindowGrab&&) = delete;

    /// The window's whole picture at its present size; none when the server refuses the read (a window gone).
    std::optional<XPicture> grab();

private:
    XWindowGrab() = default;
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace ostwend::road
