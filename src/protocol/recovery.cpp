/*
 * Turns 16 wire bytes into a RecoveryCode and cuts a code into groups for display.
 */
#include "protocol/recovery.hpp"

namespace ostwend::protocol {

std::optional<RecoveryCode> recovery_code_from_wire(std::span<const std::uint8_t, RECOVERY_CODE_BYTES> wire) {
    RecoveryCode code;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const char c = static_cast<char>(wire[i]);
        if (wire[i] >= 0x80 || RECOVERY_CODE_ALPHABET.find(c) == std::string_view::npos) return std::nullopt;
        code.bytes_[i] = c;
    }
    return code;
}

std::string RecoveryCode::display() const {
    std::string out;
    for (const auto group : recovery_code_groups(text(), 4)) {
        if (!out.empty()) out += '-';
        out += group;
    }
    return out;
}

// The views point into the characters of code, which must outlive them.
std::vector<std::string_view> recovery_code_groups(std::string_view code, std::size_t group_size) {
    std::vector<std::string_view> groups;
    if (group_size == 0) return groups;
    for (std::size_t at = 0; at < code.size(); at += group_size) groups.push_back(code.substr(at, group_size));
    return groups;
}

}  // namespace ostwend::protocol
