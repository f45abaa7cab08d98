#pragma once

// The rows the UI checks compare: an instruction word (or data word) the client expects at a PS2 address of the
// game's program, named by the label its message uses.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::gen {

struct CodeCheck {
    std::string_view label;
    std::uint32_t address = 0;
    std::uint32_t word = 0;
};

/// Success when read_word(row) gives each row's word; the read's failure, or "{prefix} {label} at {address} is
/// {found}, expected {word}" (words as 0x and eight digits) for the first row that differs.
template <typename ReadWord>
std::expected<void, std::string> run_code_checks(std::span<const CodeCheck> checks, std::string_view prefix,
                                                 const ReadWord& read_word) {
    for (const CodeCheck& check : checks) {
        const std::expected<std::uint32_t, std::string> found = read_word(check);
        if (!found) return std::unexpected(found.error());
        if (*found != check.word)
            return std::unexpected(fmt::format("{} {} at {:#010x} is {:#010x}, expected {:#010x}", prefix, check.label,
                                               check.address, *found, check.word));
    }
    return {};
}

}  // namespace ostwend::gen
