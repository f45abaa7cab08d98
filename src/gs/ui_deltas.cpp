/*
 * Patches known textures in place with compressed pixel deltas from the release.
 * load_embedded_ui_texture looks the pair of names up in a fixed table, fetches the file and
 * passes its stream to apply_ui_delta. That inflates it, checks size and source checksum, copies
 * the recorded spans over the image and compares the checksum of the result. The image is changed
 * before the last check, so an error may leave it half patched.
 */
#include "gs/ui_deltas.hpp"

#include "data/archive/zlib_stream.hpp"
#include "data/core/byte_read.hpp"
#include "data/disc/release_data.hpp"
#include "platform/logging.hpp"

#include <array>
#include <cstring>

namespace ostwend::gs {

namespace {

// The views refer to string literals, which live as long as the program.
struct UiDeltaKey {
    std::string_view container;
    std::string_view texture;
};

constexpr std::array<UiDeltaKey, 11> UI_DELTA_KEYS{{
    {"xwindow", "TEX_xwindo00"},
    {"xwindow", "TEX_xwindo01"},
    {"xwin_vir", "TEX_xwin_vir"},
    {"xdttopen0", "TEX_xdtcomo0"},
    {"xdttopen0", "TEX_xdtcomo4"},
    {"xdttopen0", "TEX_xwclass0"},
    {"xdttopen0", "TEX_xwclass1"},
    {"xdttopen0", "TEX_xwclass2"},
    {"xdttopen0", "TEX_xwclass3"},
    {"xddesk01", "TEX_xddname1"},
    {"xddesk01", "TEX_xddname2"},
}};

// The largest shipped payload is 217,080 bytes; a stream inflating past this is not one of ours.
constexpr std::uint64_t UI_DELTA_MAX_PAYLOAD = 16ull << 20;
// Four little-endian words: width, height, checksum of the image before, checksum after.
constexpr std::size_t UI_DELTA_HEADER = 16;

std::uint32_t ui_delta_word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return data::load_le_u32(bytes, at);
}

}  // namespace

std::optional<std::string> ui_delta_file_name(std::string_view container, std::string_view texture) {
    // Every registered texture name has twelve characters, so other lengths skip the search.
    if (texture.size() != 12) return std::nullopt;
    for (const UiDeltaKey& key : UI_DELTA_KEYS)
        if (key.container == container && key.texture == texture)
            return "ui_deltas/" + std::string{container} + "/" + std::string{texture} + ".zlib";
    return std::nullopt;
}

std::expected<void, std::string> apply_ui_delta(std::span<const std::uint8_t> stream, std::string_view container,
                                                std::string_view texture, std::uint32_t width,
                                                std::uint32_t height, std::span<std::uint8_t> image) {
    auto inflated = data::inflate_zlib_stream(stream, UI_DELTA_MAX_PAYLOAD);
    if (!inflated) return std::unexpected(inflated.error().message);
    const std::span<const std::uint8_t> payload{*inflated};
    // The size test comes first, so the header words are read only when they exist. The checksum
    // ties the delta to one exact image, and a second application normally fails here.
    if (payload.size() < UI_DELTA_HEADER || ui_delta_word(payload, 0) != width ||
        ui_delta_word(payload, 4) != height || data::crc32_of(image) != ui_delta_word(payload, 8))
        return std::unexpected("Lathrim English UI source mismatch: " + std::string{container} + "::" +
                               std::string{texture});
    const std::uint32_t result_crc = ui_delta_word(payload, 12);
    std::size_t at = UI_DELTA_HEADER;
    // Each record is a byte offset, a byte count and that many bytes. A payload of exactly 16
    // bytes has no records.
    while (at < payload.size()) {
        if (payload.size() - at < 8) return std::unexpected(std::string{"truncated Lathrim UI pixel delta"});
        // Held in 64 bits, so the sum of two 32-bit values below cannot wrap and slip past the
        // bounds test.
        const std::uint64_t offset = ui_delta_word(payload, at);
        const std::uint64_t count = ui_delta_word(payload, at + 4);
        at += 8;
        // Compared with what is left, not by adding to at, so a large count cannot overflow.
        if (count > payload.size() - at) return std::unexpected(std::string{"truncated Lathrim UI pixels"});
        if (offset + count > image.size()) return std::unexpected(std::string{"Lathrim UI delta exceeds texture"});
        if (count != 0) std::memcpy(image.data() + offset, payload.data() + at, count);
        at += count;
    }
    // Covers the whole image, including bytes no record touched.
    if (data::crc32_of(image) != result_crc)
        return std::unexpected(std::string{"Lathrim UI localization checksum mismatch"});
    return {};
}

std::expected<void, std::string> load_embedded_ui_texture(const data::ReleaseData& release,
                                                          std::string_view container, std::string_view texture,
                                                          std::uint32_t width, std::uint32_t height,
                                                          std::span<std::uint8_t> image) {
    const auto name = ui_delta_file_name(container, texture);
    // An unregistered pair is a success and leaves the image untouched.
    if (!name) return {};
    const auto stream = release.file(*name);
    if (!stream) {
        // Not an error: the texture keeps the disc's own lettering. But a release that lacks a delta it should
        // carry is worth a line.
        platform::Logger("ostwend_gs::assets")
            .warn("{} is not in this release: {}::{} keeps its own lettering", *name, container, texture);
        return {};
    }
    return apply_ui_delta(*stream, container, texture, width, height, image);
}

}  // namespace ostwend::gs
