#pragma once

// The rows the UI checks compare: an instruction word (or data word) the client expects at a PS2 address of the
// game's program, named by the label its message uses.

#include <cstdint>
#include <string_view>

namespace ostwend::gen {

struct CodeCheck {
    std::string_view label;
    std::uint32_t address = 0;
    std::uint32_t word = 0;
};

}  // namespace ostwend::gen
