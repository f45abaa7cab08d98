/*
 * Reports a broken internal rule on standard error, then aborts without unwinding the stack.
 */
#include "data/core/invariant.hpp"

#include <cstdio>
#include <cstdlib>

namespace ostwend::data {

void invariant_failure(const char* message) {
    std::fprintf(stderr, "ostwend: internal fault: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

}  // namespace ostwend::data
