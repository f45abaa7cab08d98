#pragma once

// Keys typed into a window of an X display as its keyboard would send them: for the window cases, which have no
// key script.

#include <string>
#include <vector>

namespace ostwend::road {

/// Gives the window the keyboard focus, then presses and releases each key in order (X key names: "grave", "h",
/// "space", "Return"), a short pause after each. False, with the reason in `why`, when this build has no X client
/// library, the display does not open or a key has no code on it.
bool type_x_keys(const std::string& display, const std::string& window_id, const std::vector<std::string>& keys,
                 std::string& why);

}  // namespace ostwend::road
