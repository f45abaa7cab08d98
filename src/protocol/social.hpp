#pragma once

// The "About me" text of a member card: 60 bytes and a length, printable ASCII, zeros after the text.

#include "protocol/admission/message.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

namespace ostwend::protocol {

inline constexpr std::size_t CARD_DESCRIPTION_BYTES = 60;

class CardDescription {
public:
    CardDescription() = default;  // the empty description
    std::span<const std::uint8_t, CARD_DESCRIPTION_BYTES> bytes() const { return bytes_; }
    std::uint8_t length() const { return length_; }
    friend bool operator==(const CardDescription&, const CardDescription&) = default;

private:
    friend std::expected<CardDescription, MessageError> read_card_description(BodyReader& reader);
    std::array<std::uint8_t, CARD_DESCRIPTION_BYTES> bytes_{};
    std::uint8_t length_ = 0;
};

/// A length byte and exactly 60 bytes; a length over 60 or a byte outside the rule is InvalidText.
std::expected<CardDescription, MessageError> read_card_description(BodyReader& reader);
std::string_view card_description_as_str(const CardDescription& description);

}  // namespace ostwend::protocol
