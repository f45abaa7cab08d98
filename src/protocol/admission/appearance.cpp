/*
 * Converts a character's look between its four wire bytes and the struct, and builds asset names
 * from it. Reading tests the values against the header's limits, while both name builders go
 * through one shared helper that tests the ranges again and picks the letters. No state is kept
 * between calls.
 */
#include "protocol/admission/appearance.hpp"

#include <string_view>

namespace ostwend::protocol {
namespace {

// Both tables are indexed straight from the look, one letter per entry of APPEARANCE_MODEL_COUNTS
// and one code per colour up to APPEARANCE_MAX_COLOUR, so they must grow together with those
// limits.
constexpr std::string_view APPEARANCE_CLASS_LETTERS = "tbhalw";
constexpr std::array<std::string_view, 6> APPEARANCE_COLOUR_CODES{"rd", "bl", "yl", "gr", "br", "pp"};

struct AppearanceNameParts {
    char class_letter;
    char model_digit;
    char variant_letter;
    std::string_view colour;
};

std::optional<AppearanceNameParts> appearance_name_parts(const Appearance& a) {
    // The class is tested first because the next line uses it as an index.
    if (a.character_class >= APPEARANCE_MODEL_COUNTS.size()) return std::nullopt;
    if (a.model >= APPEARANCE_MODEL_COUNTS[a.character_class]) return std::nullopt;
    // Variant and colour passed the reader's check; out-of-range ones still give no name rather than a bad read.
    if (a.variant > APPEARANCE_MAX_VARIANT || a.colour > APPEARANCE_MAX_COLOUR) return std::nullopt;
    // Models 0 to 8 give '1' to '9' and model 9 gives 'a'. Class 1, model 9, variant 0, colour 5
    // yields b, a, a and pp.
    return AppearanceNameParts{
        .class_letter = APPEARANCE_CLASS_LETTERS[a.character_class],
        .model_digit = a.model <= 8 ? static_cast<char>('1' + a.model) : 'a',
        .variant_letter = static_cast<char>('a' + a.variant),
        .colour = APPEARANCE_COLOUR_CODES[a.colour],
    };
}

}  // namespace

std::array<std::uint8_t, 4> appearance_wire_bytes(const Appearance& a) {
    return {a.character_class, a.model, a.variant, a.colour};
}

std::expected<Appearance, AppearanceFault> read_wire_appearance(std::span<const std::uint8_t> bytes) {
    Appearance a;
    if (bytes.size() < 1) return std::unexpected(AppearanceFault::Truncated);
    a.character_class = bytes[0];
    if (a.character_class >= APPEARANCE_MODEL_COUNTS.size()) return std::unexpected(AppearanceFault::Invalid);
    if (bytes.size() < 2) return std::unexpected(AppearanceFault::Truncated);
    a.model = bytes[1];
    if (bytes.size() < 3) return std::unexpected(AppearanceFault::Truncated);
    a.variant = bytes[2];
    if (a.variant > APPEARANCE_MAX_VARIANT) return std::unexpected(AppearanceFault::Invalid);
    if (bytes.size() < 4) return std::unexpected(AppearanceFault::Truncated);
    a.colour = bytes[3];
    if (a.colour > APPEARANCE_MAX_COLOUR) return std::unexpected(AppearanceFault::Invalid);
    // Coming last, this lets bytes 3, 7 alone end as Truncated, while 3, 7, 0, 0 is Invalid
    // because class 3 has five models.
    if (a.model >= APPEARANCE_MODEL_COUNTS[a.character_class]) return std::unexpected(AppearanceFault::Invalid);
    return a;
}

std::optional<std::string> appearance_model_name(const Appearance& appearance) {
    const auto p = appearance_name_parts(appearance);
    if (!p) return std::nullopt;
    std::string name = "c";
    name += p->class_letter;
    name += p->model_digit;
    name += p->variant_letter;
    name += "b_";
    name += p->colour;
    return name;
}

std::optional<std::pair<std::string, std::string>> appearance_texture_name(const Appearance& appearance, char kind) {
    const auto p = appearance_name_parts(appearance);
    if (!p) return std::nullopt;
    std::string object = "x";
    object += kind;
    object += p->class_letter;
    object += p->model_digit;
    object += p->variant_letter;
    object += '_';
    object += p->colour;
    // Kind f with an all-zero look gives xft1a_rd and TEX_xft1a_rd.
    std::string texture = "TEX_" + object;
    return std::pair{std::move(object), std::move(texture)};
}

}  // namespace ostwend::protocol
