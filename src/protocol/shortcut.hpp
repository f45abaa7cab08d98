#pragma once

// A shortcut label as it travels: 20 bytes, printable ASCII up to the first NUL and NUL after it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ostwend::protocol {

inline constexpr std::size_t SHORTCUT_TEXT_BYTES = 20;

class ShortcutText {
public:
    ShortcutText() = default;  // the empty label
    std::span<const std::uint8_t, SHORTCUT_TEXT_BYTES> bytes() const { return bytes_; }
    friend bool operator==(const ShortcutText&, const ShortcutText&) = default;

private:
    friend std::optional<ShortcutText> shortcut_text_from_wire(std::span<const std::uint8_t, SHORTCUT_TEXT_BYTES>);
    std::array<std::uint8_t, SHORTCUT_TEXT_BYTES> bytes_{};
};

/// The chat line's rule on 20 bytes; none when it fails.
std::optional<ShortcutText> shortcut_text_from_wire(std::span<const std::uint8_t, SHORTCUT_TEXT_BYTES> wire);
std::string_view shortcut_text_as_str(const ShortcutText& text);

}  // namespace ostwend::protocol
