/*
 * Parses launch option text, giving a complete value or none at all. The number parser also serves
 * both sides of a resolution.
 */
#include "client/launch_options.hpp"

#include <string>

namespace ostwend::client {

std::optional<std::uint32_t> parse_unsigned_option(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value is below 2^32 before the next step and the 64-bit
        // product cannot wrap: 4294967295 passes, 4294967296 does not.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<Resolution> parse_resolution(std::string_view text) {
    // "1280x720" splits at index 4. A second "x" lands in the height and fails there as a
    // non-digit.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos || x == 0) return std::nullopt;
    const auto width = parse_unsigned_option(text.substr(0, x));
    const auto height = parse_unsigned_option(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    if (*width < 640 || *width > 7680 || *height < 480 || *height > 4320) return std::nullopt;
    return Resolution{.width = *width, .height = *height};
}

std::optional<Backend> parse_backend(std::string_view text) {
    std::string word(text);
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (word == "auto") return Backend::Auto;
    if (word == "dx12" || word == "d3d12") return Backend::Direct3D12;
    if (word == "vk" || word == "vulkan") return Backend::Vulkan;
    return std::nullopt;
}

}  // namespace ostwend::client
