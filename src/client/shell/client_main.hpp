#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ostwend::client {

/// The text logged when every start-up step this build has succeeded and the game itself cannot start yet.
inline constexpr std::string_view CANNOT_START_YET =
    "this build cannot start the game yet: the disc image, its overlay, the controller reader, the game "
    "archives and a stand-in starting mode are ready, but the window is not part of it (--shot and --webp run "
    "headless)";

/// The program: start-up in its fixed order, the check-only launches and their exit codes (0 done,
/// 1 cannot run here, 2 the command line asks for the impossible). arguments[0] is the program's name.
int client_main(std::span<const std::string> arguments);

}  // namespace ostwend::client
