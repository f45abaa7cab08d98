/*
 * Decodes a PNG of 8-bit RGBA into plain rows and compares pictures pixel by pixel. The reader
 * walks the chunks, takes the size from the header chunk, joins the image data, inflates it and
 * then undoes each row's filter from the pixels already decoded. Failures come back as text
 * instead of a picture. The two counting functions work on the decoded bytes alone, four to a
 * pixel.
 */
#include "support/png_reader.hpp"

#include "data/archive/zlib_stream.hpp"
#include "support/iso_builder.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace ostwend::support {

namespace {

// The caller makes sure that four bytes are there from `at` on.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Picks whichever of left, above and above-left is nearest to a + b - c, with ties going to a,
// then b. For a = 100, b = 50, c = 60 the estimate is 90, the distances are 10, 40 and 30, and a
// is taken. The sums are ints because the estimate can leave 0..255.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

std::expected<PngPicture, std::string> read_png_rgba(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = read_file(file.string());
    // The 8-byte signature and the header chunk: 4 length, 4 type, 13 data and 4 checksum bytes.
    if (bytes.size() < 8 + 25) return std::unexpected(std::string("too short for a PNG"));
    PngPicture picture;
    std::vector<std::uint8_t> stream;
    // Twelve bytes are the length, type and checksum of a chunk without data, the least that can
    // follow.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = be32(bytes, at);
        if (at + 12 + length > bytes.size()) return std::unexpected(std::string("a chunk runs past the end"));
        const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type == "IHDR") {
            picture.width = be32(bytes, at + 8);
            picture.height = be32(bytes, at + 12);
            if (bytes[at + 16] != 8 || bytes[at + 17] != 6 || bytes[at + 20] != 0)
                return std::unexpected(std::string("not 8-bit RGBA without interlacing"));
        } else if (type == "IDAT") {
            // The image data chunks are pieces of one zlib stream, cut at arbitrary places, so
            // they are joined in file order before inflating.
            stream.insert(stream.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        }
        at += 12 + length;
    }
    auto lines = data::inflate_zlib_stream(stream, std::uint64_t{1} << 30);
    if (!lines) return std::unexpected(lines.error().text());
    const std::size_t row = std::size_t{picture.width} * 4;
    // Each row is preceded by its filter byte: 2 x 3 pixels need (8 + 1) * 3 = 27 bytes. The
    // equality also keeps the row reads below within bounds.
    if (lines->size() != (row + 1) * picture.height) return std::unexpected(std::string("wrong image data size"));
    picture.rgba.resize(row * picture.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        const std::uint8_t filter = (*lines)[y * (row + 1)];
        const std::uint8_t* in = lines->data() + y * (row + 1) + 1;
        std::uint8_t* out = picture.rgba.data() + y * row;
        // The row above is read from the output, since filters predict from decoded bytes, not
        // filtered ones.
        const std::uint8_t* up = y > 0 ? out - row : nullptr;
        for (std::size_t x = 0; x < row; ++x) {
            // The left neighbour is the same channel one pixel back, hence 4 bytes; outside the
            // picture it counts as 0.
            const int a = x >= 4 ? out[x - 4] : 0;
            const int b = up ? up[x] : 0;
            const int c = up && x >= 4 ? up[x - 4] : 0;
            int predicted = 0;
            switch (filter) {
                case 0: break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: predicted = paeth(a, b, c); break;
                default: return std::unexpected(std::string("unknown row filter"));
            }
            // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
            out[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return picture;
}

std::size_t distinct_pixels(const PngPicture& picture) {
    std::set<std::uint32_t> seen;
    // A run of one value is looked up once: most of a picture repeats its left neighbour.
    bool any = false;
    std::uint32_t last = 0;
    for (std::size_t i = 0; i + 4 <= picture.rgba.size(); i += 4) {
        const std::uint32_t value = std::uint32_t{picture.rgba[i]} | std::uint32_t{picture.rgba[i + 1]} << 8 |
                                    std::uint32_t{picture.rgba[i + 2]} << 16 | std::uint32_t{picture.rgba[i + 3]} << 24;
        // Without `any`, a first pixel of value 0 would match the initial `last` and never be
        // counted.
        if (any && value == last) continue;
        seen.insert(value);
        any = true;
        last = value;
    }
    return seen.size();
}

std::size_t changed_pixels(const PngPicture& a, const PngPicture& b, std::size_t first_byte, std::size_t end_byte) {
    // Clipped to the shorter picture, so a large end_byte means "to the end". Counting goes in
    // steps of 4 from first_byte, which must be a multiple of 4 to stay on pixel borders.
    end_byte = std::min({end_byte, a.rgba.size(), b.rgba.size()});
    std::size_t changed = 0;
    for (std::size_t i = first_byte; i + 4 <= end_byte; i += 4)
        if (std::memcmp(a.rgba.data() + i, b.rgba.data() + i, 4) != 0) ++changed;
    return changed;
}

}  // namespace ostwend::support
