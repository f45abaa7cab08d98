#pragma once

// The pond keeper's dialogue: 29 texts of up to three lines (the third always empty), each with the way its
// window opens.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ostwend::data {

inline constexpr std::size_t POND_TEXT_COUNT = 29;

enum class PondTextPresentation : std::uint8_t {
    Confirm,  // at once, in the confirm style at (39, 240)
    FadeIn,   // the centred message window's fade-in
    Panel,    // the titled panel at (39, 328), titled with the player's name
};

struct PondText {
    std::array<std::string_view, 3> lines;
    PondTextPresentation presentation = PondTextPresentation::Confirm;
    bool item_prefix = false;  // the first line follows the thrown item's name
};

/// Text n, or none above 28.
std::optional<PondText> pond_text(std::size_t n);

}  // namespace ostwend::data
