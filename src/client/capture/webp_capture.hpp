#pragma once

// An animated WebP built frame by frame, each frame stamped by the video fields before it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace ostwend::client {

/// Writes the bytes as the whole file at path (created or truncated); "{path}: {error}" on failure.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes);

/// Milliseconds of a field count at the NTSC rate 60000 / 1001, rounded and held to the signed 32-bit range.
std::int32_t webp_stamp_ms(std::uint64_t fields);

class WebpCapture {
public:
    ~WebpCapture();
    WebpCapture(WebpCapture&&) noexcept;
    WebpCapture& operator=(WebpCapture&&) noexcept;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t frames() const { return frames_; }
    std::uint64_t fields() const { return fields_; }

    struct Encoder;

private:
    WebpCapture() = default;
    friend std::expected<WebpCapture, std::string> new_webp_capture(std::uint32_t, std::uint32_t, float);
    friend std::expected<void, std::string> add_webp_frame(WebpCapture&, std::span<const std::uint8_t>,
                                                           std::uint32_t);
    friend std::expected<std::uint32_t, std::string> finish_webp_capture(WebpCapture&, const std::filesystem::path&,
                                                                         std::uint32_t);

    std::unique_ptr<Encoder> encoder_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t frames_ = 0;
    std::uint64_t fields_ = 0;
};

/// A lossy encoder at the quality (0 to 100), the library's defaults otherwise; "webp: {}" when refused.
std::expected<WebpCapture, std::string> new_webp_capture(std::uint32_t width, std::uint32_t height, float quality);

/// Adds an RGBA frame stamped at the fields so far (the fields count from the second frame on);
/// "webp: a {}-byte frame for {}x{}" or "webp frame {}: {}".
std::expected<void, std::string> add_webp_frame(WebpCapture& capture, std::span<const std::uint8_t> rgba,
                                                std::uint32_t fields);

/// Ends the animation (fields more after the last frame), assembles and writes the file; the number of
/// pictures the file holds (frames that repeat the one before are merged: all alike, it is one still picture),
/// "webp: {}" or "{path}: {error}".
std::expected<std::uint32_t, std::string> finish_webp_capture(WebpCapture& capture, const std::filesystem::path& path,
                                                              std::uint32_t fields);

}  // namespace ostwend::client
