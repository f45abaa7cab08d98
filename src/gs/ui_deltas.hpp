#pragma once

// The English UI texture deltas: pixel spans over eleven disc textures with Japanese lettering, shipped as zlib
// streams in the release folder ("ui_deltas/<container>/<texture>.zlib"), each checked against the exact disc
// texture before and after it is applied.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::data {
class ReleaseData;
}

namespace ostwend::gs {

/// The release file of the delta registered for the container and texture name, or none when there is none.
std::optional<std::string> ui_delta_file_name(std::string_view container, std::string_view texture);

/// Applies the delta registered for the pair to the RGBA8 image in place. Success too when no delta is
/// registered or the release carries none. On an error the image may be partly written and must be dropped.
std::expected<void, std::string> load_embedded_ui_texture(const data::ReleaseData& release,
                                                          std::string_view container, std::string_view texture,
                                                          std::uint32_t width, std::uint32_t height,
                                                          std::span<std::uint8_t> image);

/// Applies one delta stream (for the named pair) to the image; the errors of load_embedded_ui_texture.
std::expected<void, std::string> apply_ui_delta(std::span<const std::uint8_t> stream, std::string_view container,
                                                std::string_view texture, std::uint32_t width,
                                                std::uint32_t height, std::span<std::uint8_t> image);

}  // namespace ostwend::gs
