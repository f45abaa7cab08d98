#pragma once

// The recovery code handed out with a new account or password: 16 characters of a 32-character alphabet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::protocol {

inline constexpr std::string_view RECOVERY_CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t RECOVERY_CODE_BYTES = 16;

class RecoveryCode {
public:
    std::string_view text() const { return {bytes_.data(), bytes_.size()}; }
    /// Four groups of four joined by "-".
    std::string display() const;
    friend bool operator==(const RecoveryCode&, const RecoveryCode&) = default;

private:
    friend std::optional<RecoveryCode> recovery_code_from_wire(std::span<const std::uint8_t, RECOVERY_CODE_BYTES>);
    std::array<char, RECOVERY_CODE_BYTES> bytes_{};
};

/// None when a byte lies outside the alphabet.
std::optional<RecoveryCode> recovery_code_from_wire(std::span<const std::uint8_t, RECOVERY_CODE_BYTES> wire);

/// Consecutive groups of group_size characters, the last one shorter; empty for an empty code or a zero size.
std::vector<std::string_view> recovery_code_groups(std::string_view code, std::size_t group_size);

}  // namespace ostwend::protocol
