#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostwend::client {

/// The graphics interface chosen at start.
enum class Backend : std::uint8_t { Auto = 0, Direct3D12 = 1, Vulkan = 2 };

struct Resolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const Resolution&) const = default;
};

/// "WIDTHxHEIGHT" (or "X"), each side an unsigned decimal with an optional "+", the width 640 to 7680
/// and the height 480 to 4320; none for anything else.
std::optional<Resolution> parse_resolution(std::string_view text);

/// "auto", "dx12"/"d3d12", "vk"/"vulkan" (ASCII case ignored); none for anything else.
std::optional<Backend> parse_backend(std::string_view text);

/// An unsigned 32-bit decimal: digits with one optional leading "+", nothing else; none otherwise.
std::optional<std::uint32_t> parse_unsigned_option(std::string_view text);

}  // namespace ostwend::client
