#pragma once

// A character's look: four small numbers held by name, and the asset names they give.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace ostwend::protocol {

inline constexpr std::array<std::uint8_t, 6> APPEARANCE_MODEL_COUNTS{8, 10, 6, 5, 6, 6};
inline constexpr std::uint8_t APPEARANCE_MAX_VARIANT = 8;
inline constexpr std::uint8_t APPEARANCE_MAX_COLOUR = 5;

/// Held in the order class, colour, variant, model; the wire order class, model, variant, colour is the
/// readers' and writers' business only.
struct Appearance {
    std::uint8_t character_class = 0;
    std::uint8_t colour = 0;
    std::uint8_t variant = 0;
    std::uint8_t model = 0;
    friend bool operator==(const Appearance&, const Appearance&) = default;
};

/// The four bytes in wire order.
std::array<std::uint8_t, 4> appearance_wire_bytes(const Appearance& appearance);

enum class AppearanceFault : std::uint8_t { Truncated, Invalid };

/// Reads the four wire bytes from the front of bytes: class, variant and colour are tested as each is read, the
/// model against its class's count last, and a missing byte is Truncated where it is met.
std::expected<Appearance, AppearanceFault> read_wire_appearance(std::span<const std::uint8_t> bytes);

/// "c" + class letter + model digit + variant letter + "b_" + colour code, or none past the class's models.
std::optional<std::string> appearance_model_name(const Appearance& appearance);

/// The texture object's name and its texture name for a kind letter ("f", "p"), or none past the class's models.
std::optional<std::pair<std::string, std::string>> appearance_texture_name(const Appearance& appearance, char kind);

}  // namespace ostwend::protocol
