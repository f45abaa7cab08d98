/*
 * Exercises pixel deltas that rewrite parts of a UI texture in place. The helpers build a payload
 * of size, source CRC, result CRC and spans, which is compressed and handed to apply_ui_delta,
 * while a separate span writer computes the expected image. The first two tests cover accepted and
 * refused streams directly. The last two go through load_embedded_ui_texture, which finds the
 * stream by container and texture name in a release.
 */
#include "gs/ui_deltas.hpp"

#include "data/disc/release_data.hpp"
#include "support/archive_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/wbx_builder.hpp"
#include "support/zlib_tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace ostwend::gs {
namespace {

// One run of replacement bytes. The offset counts bytes, not pixels, so 12 is the fourth pixel of
// a 2 x 2 image. Count is kept apart from the data so that a test can write a header that lies.
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;  // bytes claimed; `bytes` may hold fewer
    std::vector<std::uint8_t> bytes;
};

// A 2 x 2 image of distinct bytes.
std::vector<std::uint8_t> small_image() {
    std::vector<std::uint8_t> image(16);
    // Values run from 0x10 to 0x1F, clear of the span bytes 1 to 9 used below, so each written
    // byte shows.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0x10 + i);
    return image;
}

// Writes the spans in list order, so a later one wins where two overlap. Bytes beyond the image
// are dropped, which keeps the helper in bounds for any span.
std::vector<std::uint8_t> applied(std::vector<std::uint8_t> image, const std::vector<Span>& spans) {
    for (const Span& s : spans)
        for (std::size_t k = 0; k < s.bytes.size() && s.offset + k < image.size(); ++k) image[s.offset + k] = s.bytes[k];
    return image;
}

// Lays out four 32-bit words, then offset, count and data for each span. No span count is stored,
// so the list ends where the payload ends. The CRCs are written as given, which lets callers pass
// wrong ones.
std::vector<std::uint8_t> payload(std::uint32_t width, std::uint32_t height, std::uint32_t source_crc,
                                  std::uint32_t result_crc, const std::vector<Span>& spans) {
    support::LeWriter out;
    out.u32(width).u32(height).u32(source_crc).u32(result_crc);
    for (const Span& s : spans) out.u32(s.offset).u32(s.count).bytes(s.bytes);
    return out.take();
}

// A delta over small_image whose CRCs match the spans as written.
std::vector<std::uint8_t> valid_payload(const std::vector<Span>& spans) {
    const auto image = small_image();
    return payload(2, 2, support::crc32_tool(image), support::crc32_tool(applied(image, spans)), spans);
}

// Replaces the first and last pixel of the 2 x 2 image and leaves bytes 4 to 11 alone.
const std::vector<Span> TWO_SPANS{{0, 4, {1, 2, 3, 4}}, {12, 4, {5, 6, 7, 8}}};

TEST(UiDeltas, AppliesSpansAndChecksTheResult) {
    const struct {
        const char* name;
        std::vector<Span> spans;
    } cases[] = {
        {"two spans", TWO_SPANS},
        {"no spans", {}},
        {"empty span at the end", {{4, 4, {9, 9, 9, 9}}, {16, 0, {}}}},
        {"span ending at the image's end", {{8, 8, {1, 1, 1, 1, 2, 2, 2, 2}}}},
        {"overlapping spans in stored order", {{0, 8, {1, 1, 1, 1, 1, 1, 1, 1}}, {4, 4, {2, 2, 2, 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The delta is applied in place, so each case needs a fresh image.
        auto image = small_image();
        const auto stream = support::pigz_zlib_stream(valid_payload(c.spans));
        const auto result = apply_ui_delta(stream, "xwindow", "TEX_xwindo00", 2, 2, image);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(image, applied(small_image(), c.spans));
    }
}

// The result CRC can be checked only after the spans are written, so that one failure makes no
// promise about the pixels. The other refusals must leave the image as it was.
TEST(UiDeltas, RefusesDeltasThatDoNotFit) {
    const auto image = small_image();
    const std::uint32_t source = support::crc32_tool(image);
    auto other = image;
    // One flipped bit keeps the size valid but changes the CRC.
    other[5] ^= 1;
    const auto good = support::pigz_zlib_stream(valid_payload(TWO_SPANS));
    // A zlib stream ends in a four-byte checksum, so cutting six bytes also removes the last two
    // bytes of deflate data.
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 6);
    const std::string mismatch = "Lathrim English UI source mismatch: xwindow::TEX_xwindo00";
    // Without spans the payload is just the 16-byte header; dropping one byte leaves it
    // incomplete.
    auto short_payload = valid_payload({});
    short_payload.pop_back();
    // Four extra bytes make an offset with no count after it.
    auto half_header = payload(2, 2, source, source, {});
    half_header.insert(half_header.end(), {0, 0, 0, 0});
    // The 4 x 1 case has the same 16 bytes as 2 x 2, so only the stored dimensions give it away.
    // In the far offset case, 0xFFFFFFFC + 4 wraps to 0 in 32 bits, so a bounds check on a wrapped
    // sum would let it through.
    const struct {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::string text;
        bool untouched;
    } cases[] = {
        {"not zlib", {0x12, 0x34, 0x56}, "corrupt deflate stream", true},
        {"truncated stream", truncated, "incomplete deflate stream", true},
        {"payload of 15 bytes", support::pigz_zlib_stream(short_payload), mismatch, true},
        {"other width", support::pigz_zlib_stream(payload(4, 1, source, source, {})), mismatch, true},
        {"other height", support::pigz_zlib_stream(payload(2, 1, source, source, {})), mismatch, true},
        {"one pixel differs", support::pigz_zlib_stream(payload(2, 2, support::crc32_tool(other), source, {})),
         mismatch, true},
        {"half a span header", support::pigz_zlib_stream(half_header), "truncated Lathrim UI pixel delta", true},
        {"span header at the end claiming bytes", support::pigz_zlib_stream(payload(2, 2, source, source, {{0, 1, {}}})),
         "truncated Lathrim UI pixels", true},
        {"span one byte past the image",
         support::pigz_zlib_stream(payload(2, 2, source, source, {{12, 5, {1, 2, 3, 4, 5}}})),
         "Lathrim UI delta exceeds texture", true},
        {"offset far past the image",
         support::pigz_zlib_stream(payload(2, 2, source, source, {{0xFFFFFFFC, 4, {1, 2, 3, 4}}})),
         "Lathrim UI delta exceeds texture", true},
        {"wrong result", support::pigz_zlib_stream(payload(2, 2, source, source, TWO_SPANS)),
         "Lathrim UI localization checksum mismatch", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = image;
        const auto result = apply_ui_delta(c.stream, "xwindow", "TEX_xwindo00", 2, 2, target);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.text);
        if (c.untouched) { EXPECT_EQ(target, image); }
    }
}

// Failure is the sign that a stream was read. A pair that isn't looked up must return success with
// the image unchanged.
TEST(UiDeltas, OnlyRegisteredPairsAreLookedUp) {
    // Every listed pair of this release carries a broken stream: looking one up fails.
    support::TestRelease release;
    for (const char* texture : {"TEX_xwindo00", "TEX_xwindo01"})
        release.add(std::string{"ui_deltas/xwindow/"} + texture + ".zlib", "broken");
    // The near misses differ in container, letter case or name length, so matching has to be
    // exact.
    const struct {
        const char* container;
        const char* texture;
        bool looked_up;
    } cases[] = {
        {"xwindow", "TEX_xwindo00", true},
        {"xwindow", "TEX_xwindo01", true},
        {"xwindow", "TEX_xwindo02", false},
        {"xwin_vir", "TEX_xwindo00", false},
        {"XWINDOW", "TEX_xwindo00", false},
        {"xwindow", "TEX_xwindo0", false},
        {"xwindow", "TEX_xwindo000", false},
        {"xddesk01", "TEX_xddname1", false},  // registered, but this release has no file for it
    };
    // Must exist before the loop, since the warning is logged during the lookups.
    support::LogCapture log{"ostwend_gs::assets"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{c.container} + "::" + c.texture);
        auto image = small_image();
        const auto result = load_embedded_ui_texture(release.data(), c.container, c.texture, 2, 2, image);
        EXPECT_EQ(!result.has_value(), c.looked_up);
        if (!c.looked_up) { EXPECT_EQ(image, small_image()); }
    }
    // Only the registered pair whose file is missing is worth a line.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning ui_deltas/xddesk01/TEX_xddname1.zlib is not in this "
                                                     "release: xddesk01::TEX_xddname1 keeps its own lettering"}));
}

TEST(UiDeltas, TheReleaseLettersItsFixtureTexture) {
    // The release's delta of the fixture texture: a 4 x 4 checkerboard, three pixels rewritten.
    const std::array<std::uint8_t, 4> dark{0x20, 0x40, 0x60, 0xFF}, light{0xC0, 0xA0, 0x80, 0xFF};
    std::vector<std::uint8_t> image;
    for (int i = 0; i < 16; ++i) {
        // Even column plus row gives dark: pixel 0 is dark, pixels 1 and 4 are light.
        const auto& c = (i % 4 + i / 4) % 2 == 0 ? dark : light;
        image.insert(image.end(), c.begin(), c.end());
    }
    auto expected = image;
    // Bytes 20 to 27 are pixels 5 and 6, the middle two of the second row; byte 60 below starts
    // pixel 15, the last one.
    std::fill(expected.begin() + 20, expected.begin() + 28, 0xFF);
    std::copy_n(std::array<std::uint8_t, 4>{0, 0, 0xFF, 0xFF}.begin(), 4, expected.begin() + 60);
    // The delta carries a CRC of its source, so the checkerboard above must match the embedded
    // file byte for byte.
    const auto result = load_embedded_ui_texture(data::embedded_release(), "xwindow", "TEX_xwindo00", 4, 4, image);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(image, expected);
}

}  // namespace
}  // namespace ostwend::gs
