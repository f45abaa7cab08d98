#pragma once

#include <string>

namespace ostwend::desktop {

/// The error of the 2D presentation: its text is the message as given.
struct DesktopError {
    std::string message;
    const std::string& text() const { return message; }
    friend bool operator==(const DesktopError&, const DesktopError&) = default;
};

}  // namespace ostwend::desktop
