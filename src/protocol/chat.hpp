#pragma once

// A chat line as it travels: 40 bytes, printable ASCII up to the first NUL and NUL after it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ostwend::protocol {

inline constexpr std::size_t CHAT_TEXT_BYTES = 40;

class ChatText {
public:
    ChatText() = default;  // the empty line
    std::span<const std::uint8_t, CHAT_TEXT_BYTES> bytes() const { return bytes_; }
    friend bool operator==(const ChatText&, const ChatText&) = default;

private:
    friend std::optional<ChatText> chat_text_from_wire(std::span<const std::uint8_t, CHAT_TEXT_BYTES> wire);
    std::array<std::uint8_t, CHAT_TEXT_BYTES> bytes_{};
};

/// None unless the text is printable ASCII and every byte after its first NUL is NUL.
std::optional<ChatText> chat_text_from_wire(std::span<const std::uint8_t, CHAT_TEXT_BYTES> wire);
std::string_view chat_text_as_str(const ChatText& text);

}  // namespace ostwend::protocol
