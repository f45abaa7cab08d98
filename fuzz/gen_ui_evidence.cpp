// Input: a UI evidence record.

#include "gen/ui_evidence.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ostwend::gen::read_ui_evidence({data, size});
    return 0;
}
