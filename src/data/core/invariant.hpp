#pragma once

// Internal faults of the data readers: states that accepted data cannot reach.

namespace ostwend::data {

/// Writes the message to standard error and stops the program.
[[noreturn]] void invariant_failure(const char* message);

}  // namespace ostwend::data
