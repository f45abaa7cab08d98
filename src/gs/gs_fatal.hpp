#pragma once

#include <string_view>

namespace ostwend::gs {

/// Ends the program on a broken renderer invariant, writing the short fixed message to standard error.
[[noreturn]] void gs_fatal(std::string_view message);

}  // namespace ostwend::gs
