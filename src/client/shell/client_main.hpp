#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ostwend::client {

/// The program: start-up in its fixed order, the check-only launches and their exit codes (0 done,
/// 1 cannot run here, 2 the command line asks for the impossible). arguments[0] is the program's name.
int client_main(std::span<const std::string> arguments);

}  // namespace ostwend::client
