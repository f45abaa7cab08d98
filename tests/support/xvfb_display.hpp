#pragma once

// A private X server for window tests: Xvfb on a display it picks itself, stopped when the object goes.

#include <filesystem>
#include <optional>
#include <string>

namespace ostwend::support {

class XvfbDisplay {
public:
    /// Starts Xvfb with one 24-bit screen; none, with the reason in `why`, when Xvfb is missing or did not come
    /// up within a generous wait.
    static std::optional<XvfbDisplay> start(const std::string& name, std::string& why);
    ~XvfbDisplay();
    XvfbDisplay(XvfbDisplay&& other) noexcept;
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(XvfbDisplay&&) = delete;

    /// ":N".
    const std::string& display() const { return display_; }

private:
    XvfbDisplay() = default;
    std::string display_;
    int pid_ = 0;
};

/// Whether a program is on the PATH.
bool program_available(const std::string& name);

/// Waits (polling, up to `seconds`) until the file exists and is not empty.
bool wait_for_file(const std::filesystem::path& path, double seconds);

}  // namespace ostwend::support
