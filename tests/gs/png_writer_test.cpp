/*
 * Takes the writer's output apart again to check it. png_chunks splits a file and verifies the
 * CRCs, and png_scan_lines joins and inflates the IDAT data, so the tests can compare rows with
 * the original pixels. The remaining tests cover the size limits: the largest accepted frame, and
 * the calls that must end the process with a particular message.
 */
#include "gs/png_writer.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/archive/zlib_stream.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

namespace ostwend::gs {
namespace {

// Holds a chunk's type and payload only. The length is implied by data, and the CRC is dropped
// once it has been checked.
struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Reads four bytes with the most significant first, as PNG stores its integers: 0, 0, 0x20, 0
// gives 8192. The caller must make sure that at + 3 is inside the buffer.
std::uint32_t png_be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// The chunks of a PNG file, each CRC checked.
std::vector<PngChunk> png_chunks(const std::vector<std::uint8_t>& png) {
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    std::vector<PngChunk> chunks;
    std::size_t at = 8;
    // A chunk needs at least 12 bytes: length, type and CRC at four bytes each. IEND, which has no
    // payload, is exactly that long.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = png_be32(png, at);
        PngChunk chunk{std::string(png.begin() + at + 4, png.begin() + at + 8),
                       std::vector<std::uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)};
        // The CRC covers the type and the payload but not the length field, so the span starts at
        // at + 4 and is length + 4 bytes long.
        const std::uint32_t crc = data::crc32_of(std::span{png}.subspan(at + 4, length + 4));
        EXPECT_EQ(png_be32(png, at + 8 + length), crc) << chunk.type;
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    // Bytes left over after the last whole chunk make this fail.
    EXPECT_EQ(at, png.size());
    return chunks;
}

// The filtered scan lines the IDAT chunks carry.
std::vector<std::uint8_t> png_scan_lines(const std::vector<PngChunk>& chunks) {
    // The IDAT payloads form a single zlib stream cut at arbitrary places, so they have to be
    // joined in file order before inflating.
    std::vector<std::uint8_t> stream;
    for (const PngChunk& c : chunks)
        if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
    auto inflated = data::inflate_zlib_stream(stream, 1ull << 30);
    EXPECT_TRUE(inflated.has_value());
    return inflated.value_or(std::vector<std::uint8_t>{});
}

TEST(PngWriter, OnePixelRoundTripsWithTheFixedHeader) {
    const std::vector<std::uint8_t> pixel{12, 34, 56, 78};
    const auto chunks = png_chunks(write_png_rgba(1, 1, pixel));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    // Width 1 and height 1 as four bytes each, then bit depth 8, colour type 6 for RGBA, and zero
    // for the compression, filter and interlace methods.
    EXPECT_EQ(chunks[0].data, (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    // Level 1 with the 32 KiB window: CMF 0x78, FLG 0x01.
    EXPECT_EQ(chunks[1].data[0], 0x78);
    EXPECT_EQ(chunks[1].data[1], 0x01);
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    // The leading 0 is the row's filter type, None, so the four pixel bytes follow unchanged.
    EXPECT_EQ(png_scan_lines(chunks), (std::vector<std::uint8_t>{0, 12, 34, 56, 78}));
}

TEST(PngWriter, LargeFramesSplitIntoIdatChunksOfTheCompressorsBuffer) {
    // Noise does not compress, so the stream runs well past 32 KiB.
    const std::uint32_t w = 300, h = 200;
    // The rows come to 200 * 1201 = 240200 bytes with their filter bytes, over seven times 32768,
    // which leaves several full chunks to check.
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    std::uint32_t state = 12345;
    for (auto& b : rgba) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    const auto png = write_png_rgba(w, h, rgba);
    const auto chunks = png_chunks(png);
    std::size_t idat = 0;
    // Skips the first and last chunk, IHDR and IEND. Writing the bound as i + 1 < size avoids an
    // unsigned wrap if the list is empty.
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
        ASSERT_EQ(chunks[i].type, "IDAT");
        EXPECT_LE(chunks[i].data.size(), 65'536u);
        // Every IDAT chunk before the last must be exactly full; only the last may hold a
        // remainder.
        if (i + 2 < chunks.size()) {
            EXPECT_EQ(chunks[i].data.size(), 32'768u);
        }
        ++idat;
    }
    EXPECT_GT(idat, 2u);
    const auto lines = png_scan_lines(chunks);
    ASSERT_EQ(lines.size(), std::size_t{h} * (w * 4 + 1));
    for (std::uint32_t y = 0; y < h; ++y) {
        // Each row takes 1 + 300 * 4 = 1201 bytes, so row 2 starts at 2402 and its pixels at 2403.
        const std::size_t at = std::size_t{y} * (w * 4 + 1);
        ASSERT_EQ(lines[at], 0) << "row " << y;
        ASSERT_TRUE(std::equal(rgba.begin() + std::size_t{y} * w * 4, rgba.begin() + std::size_t{y + 1} * w * 4,
                               lines.begin() + at + 1))
            << "row " << y;
    }
    // The skip comes last on purpose: the checks above have already run, and only the external one
    // depends on the program.
    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    const auto path = support::scratch_dir("gs_png_writer") / "noise.png";
    support::write_file(path.string(), png);
    const auto result = support::run_capture("pngcheck -v " + path.string() + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST(PngWriter, TheLargestFrameIsAccepted) {
    // 8192 * 8192 * 4 is exactly 256 MiB, so the limit itself is still allowed.
    const std::vector<std::uint8_t> rgba(std::size_t{8192} * 8192 * 4, 0);
    const auto png = write_png_rgba(8192, 8192, rgba);
    // The width follows the 8-byte signature and IHDR's length and type, which puts it at offset
    // 16 and the height at 20.
    EXPECT_EQ(png_be32(png, 16), 8192u);
    EXPECT_EQ(png_be32(png, 20), 8192u);
}

TEST(PngWriterDeath, RefusesInconsistentSizes) {
    // Four bytes fit none of the oversized cases either, so their expected messages also require
    // the dimension checks to run before the buffer length check.
    const std::vector<std::uint8_t> four(4, 0);
    // A 2 x 1 image needs 8 bytes; this buffer holds 7.
    const std::vector<std::uint8_t> short_row(7, 0);
    const struct {
        const char* name;
        std::uint32_t width, height;
        const std::vector<std::uint8_t>* rgba;
        const char* message;
    } cases[] = {
        {"zero width", 0, 1, &four, "invalid PNG width"},
        {"width of 2^31", 0x8000'0000u, 1, &four, "invalid PNG width"},
        {"zero height", 1, 0, &four, "invalid PNG height"},
        {"height of 2^31", 1, 0x8000'0000u, &four, "invalid PNG height"},
        {"one row past 8192 x 8192", 8192, 8193, &four, "RGBA export exceeds 256 MiB"},
        // 65536 x 65536 is 0 in 32 bits.
        {"product wrapping in 32 bits", 65536, 65536, &four, "RGBA export exceeds 256 MiB"},
        {"one byte short", 2, 1, &short_row, "incorrect RGBA buffer length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call runs in a child process that has to die with the message on its error output,
        // so the loop goes on to the next case.
        EXPECT_DEATH(write_png_rgba(c.width, c.height, *c.rgba), c.message);
    }
}

}  // namespace
}  // namespace ostwend::gs
