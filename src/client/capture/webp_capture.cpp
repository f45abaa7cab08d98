/*
 * Encodes RGBA frames into a lossy animated WebP through libwebp's animation encoder and writes
 * the result to disk. A capture is made with its size and quality checked, takes frames one after
 * another, and is then ended, assembled and written in one call. The capture keeps a running count
 * of video fields, and each time stamp is worked out from that total, so rounding errors do not
 * add up over a long run. Failures come back as text, and the library's objects are released by
 * their holders on every return path.
 */
#include "client/capture/webp_capture.hpp"

#include <webp/encode.h>
#include <webp/mux.h>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace ostwend::client {

// Defined here so that the header needs no libwebp types. The pointer stays null until the
// settings and the size have been accepted, hence the test before deleting.
struct WebpCapture::Encoder {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config{};
    ~Encoder() {
        if (encoder != nullptr) WebPAnimEncoderDelete(encoder);
    }
};

namespace {

// The library's text may be null or empty, so a fixed phrase stands in and the message still has
// an ending.
std::string webp_encoder_error(WebPAnimEncoder* encoder) {
    const char* text = WebPAnimEncoderGetError(encoder);
    return text != nullptr && *text != '\0' ? text : "the encoder gave no reason";
}

// Owns the bytes the library allocates when it assembles the file, and frees them on the error
// returns as well.
struct WebpDataHolder {
    WebPData data{};
    WebpDataHolder() { WebPDataInit(&data); }
    ~WebpDataHolder() { WebPDataClear(&data); }
};

// Frees the pixel buffer that the import allocates. The set-up can fail on a library version
// mismatch, so ready must be tested before the picture is used.
struct WebpPictureHolder {
    WebPPicture picture{};
    bool ready = WebPPictureInit(&picture) != 0;
    ~WebpPictureHolder() { WebPPictureFree(&picture); }
};

/// The pictures an assembled file holds: the encoder merges identical frames, and a single one becomes a still
/// picture with no animation chunks.
std::uint32_t webp_held_frames(const WebPData& data) {
    // The 0 asks for no copy: the mux reads the caller's bytes, which must outlive it.
    WebPMux* mux = WebPMuxCreate(&data, 0);
    if (mux == nullptr) return 1;
    std::uint32_t flags = 0;
    int frames = 1;
    // A still picture lacks the animation flag, so the chunk count is skipped and the answer stays
    // 1.
    if (WebPMuxGetFeatures(mux, &flags) == WEBP_MUX_OK && (flags & ANIMATION_FLAG) != 0 &&
        WebPMuxNumChunks(mux, WEBP_CHUNK_ANMF, &frames) != WEBP_MUX_OK)
        frames = 1;
    WebPMuxDelete(mux);
    return static_cast<std::uint32_t>(std::max(frames, 1));
}

}  // namespace

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return std::unexpected(fmt::format("{}: {}", path.string(), std::generic_category().message(errno)));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing the file may overwrite errno, so the write's own error is saved first. Closing also
    // flushes buffered bytes, so a full disk may show up only there.
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        return std::unexpected(
            fmt::format("{}: {}", path.string(), std::generic_category().message(written ? errno : write_errno)));
    return {};
}

std::int32_t webp_stamp_ms(std::uint64_t fields) {
    // Two fields give 33.37, so 33 ms, and 60 fields give 1001 ms. The limit is tested while the
    // value is still a double, because casting one out of range is undefined.
    const double ms = std::round(static_cast<double>(fields) * 1000.0 / (60000.0 / 1001.0));
    return ms >= static_cast<double>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(ms);
}

// Defaulted here, where Encoder is complete, because the unique_ptr needs the full type to delete
// it.
WebpCapture::~WebpCapture() = default;
WebpCapture::WebpCapture(WebpCapture&&) noexcept = default;
WebpCapture& WebpCapture::operator=(WebpCapture&&) noexcept = default;

std::expected<WebpCapture, std::string> new_webp_capture(std::uint32_t width, std::uint32_t height, float quality) {
    auto encoder = std::make_unique<WebpCapture::Encoder>();
    if (!WebPConfigInit(&encoder->config))
        return std::unexpected(std::string("webp: the library version does not match its headers"));
    encoder->config.lossless = 0;
    encoder->config.quality = quality;
    // A NaN is neither below 0 nor above 100, so it is refused separately from the library's range
    // check.
    if (!std::isfinite(quality) || !WebPValidateConfig(&encoder->config))
        return std::unexpected(fmt::format("webp: quality {} is outside 0 to 100", quality));
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        return std::unexpected(std::string("webp: the library version does not match its headers"));
    // Checked before the casts to int below.
    if (width == 0 || height == 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        return std::unexpected(fmt::format("webp: a {}x{} picture is outside the format's sizes", width, height));
    encoder->encoder = WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options);
    if (encoder->encoder == nullptr) return std::unexpected(std::string("webp: the encoder could not be made"));
    WebpCapture capture;
    capture.encoder_ = std::move(encoder);
    capture.width_ = width;
    capture.height_ = height;
    return capture;
}

std::expected<void, std::string> add_webp_frame(WebpCapture& capture, std::span<const std::uint8_t> rgba,
                                                std::uint32_t fields) {
    // The first frame is stamped 0. With 2 fields a frame, the next ones come at 33 and 67 ms. The
    // count moves before the frame is checked, so a later frame that is refused still takes up its
    // time.
    if (capture.frames_ > 0) capture.fields_ += fields;
    // Multiplied in 64 bits so that the product cannot wrap. The import reads width * 4 bytes for
    // each row, so a shorter span would be read past its end.
    const std::uint64_t expected = std::uint64_t{capture.width_} * capture.height_ * 4;
    if (rgba.size() != expected)
        return std::unexpected(
            fmt::format("webp: a {}-byte frame for {}x{}", rgba.size(), capture.width_, capture.height_));
    WebpPictureHolder picture;
    if (!picture.ready) return std::unexpected(fmt::format("webp frame {}: picture set-up failed", capture.frames_));
    // The pixel format and the size must be set before the import, which allocates its buffer from
    // them.
    picture.picture.use_argb = 1;
    picture.picture.width = static_cast<int>(capture.width_);
    picture.picture.height = static_cast<int>(capture.height_);
    if (!WebPPictureImportRGBA(&picture.picture, rgba.data(), static_cast<int>(capture.width_ * 4)))
        return std::unexpected(fmt::format("webp frame {}: out of memory", capture.frames_));
    if (!WebPAnimEncoderAdd(capture.encoder_->encoder, &picture.picture, webp_stamp_ms(capture.fields_),
                            &capture.encoder_->config))
        return std::unexpected(
            fmt::format("webp frame {}: {}", capture.frames_, webp_encoder_error(capture.encoder_->encoder)));
    ++capture.frames_;
    return {};
}

std::expected<std::uint32_t, std::string> finish_webp_capture(WebpCapture& capture, const std::filesystem::path& path,
                                                              std::uint32_t fields) {
    WebPAnimEncoder* encoder = capture.encoder_->encoder;
    // A frame lasts until the next stamp, so the null frame gives the last picture its length.
    // With the last frame at 4 fields and 2 more to show, the stamps 67 and 100 make it 33 ms.
    if (!WebPAnimEncoderAdd(encoder, nullptr, webp_stamp_ms(capture.fields_ + fields), nullptr))
        return std::unexpected("webp: " + webp_encoder_error(encoder));
    WebpDataHolder assembled;
    if (!WebPAnimEncoderAssemble(encoder, &assembled.data))
        return std::unexpected("webp: " + webp_encoder_error(encoder));

    if (auto written = write_whole_file(path, {assembled.data.bytes, assembled.data.size}); !written)
        return std::unexpected(written.error());
    return webp_held_frames(assembled.data);
}

}  // namespace ostwend::client
