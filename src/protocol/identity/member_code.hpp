#pragma once

// A player's member code: eight symbols and a check symbol of a 32-symbol alphabet, text form 1234-5678-C.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ostwend::protocol {

inline constexpr std::string_view MEMBER_CODE_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t MEMBER_CODE_TEXT_BYTES = 11;

enum class MemberCodeError : std::uint8_t { Length, Separator, Symbol, Check, Lowercase };

class MemberCode {
public:
    /// The nine symbol values, the check symbol last.
    const std::array<std::uint8_t, 9>& values() const { return values_; }
    friend bool operator==(const MemberCode&, const MemberCode&) = default;

private:
    friend std::expected<MemberCode, MemberCodeError> parse_member_code(std::string_view text);
    std::array<std::uint8_t, 9> values_{};
};

std::expected<MemberCode, MemberCodeError> parse_member_code(std::string_view text);
std::string format_member_code(const MemberCode& code);

}  // namespace ostwend::protocol
