/*
 * Follows overlay bytes from the MWo3 header check through bounded reads of bytes, names and
 * tables to the conversion of raw records into placements. The tests build small images in memory,
 * write words and text at program addresses, and compare both results and exact error texts.
 * Because a reader stops at its first failure, the error text also shows which check ran first.
 */
#include "gen/placement/overlay_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace ostwend::gen {
namespace {

// An MWo3 header with the given load address and sizes, followed by the stored bytes.
std::vector<std::uint8_t> overlay_file(std::uint32_t load, std::uint32_t first, std::uint32_t second, std::uint32_t zero_fill,
                                       std::size_t stored) {
    // The stored length is separate from the sizes written in the header, so a test can build a
    // file shorter than its header claims.
    std::vector<std::uint8_t> file(64 + stored, 0);
    std::memcpy(file.data(), "MWo3", 4);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        // Header words are little-endian: the lowest byte goes to the lowest offset.
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put(8, load);
    put(12, first);
    put(16, second);
    put(20, zero_fill);
    return file;
}

// A parse failure is recorded as a test failure and an empty image is returned, so use this only
// with files that are meant to parse.
OverlayImage image_of(std::vector<std::uint8_t> file) {
    auto image = parse_overlay_image(std::move(file), "DATA/GCMNF.PRG");
    EXPECT_TRUE(image.has_value()) << image.error();
    return std::move(image).value_or(OverlayImage{});
}

void put_u32(OverlayImage& image, std::uint32_t address, std::uint32_t v) {
    // Addresses count from the load address, where the header itself sits, so the first stored
    // byte is at load + 64. Nothing here checks bounds; the whole word must lie within the image's
    // bytes.
    for (int k = 0; k < 4; ++k) image.bytes[address - image.load_address + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

void put_text(OverlayImage& image, std::uint32_t address, std::string_view text) {
    std::memcpy(image.bytes.data() + (address - image.load_address), text.data(), text.size());
    // The terminator is written explicitly, so the text needs size + 1 bytes of room and ends
    // correctly even over non-zero bytes.
    image.bytes[address - image.load_address + text.size()] = 0;
}

TEST(OverlayImage, ChecksTheHeader) {
    // The sums behind the cases: 0xFFFFFFF0 + 0x20 and 0x10 + 0xFFFFFFF0 both pass 32 bits. The
    // truncated file has 64 + 20 = 84 bytes where 64 + 16 + 8 = 88 are needed. A load address of
    // 0xFFFFFFC0 plus the 64-byte header is exactly 2^32, one too many for an end address.
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        std::string message;
    } cases[] = {
        {"short", std::vector<std::uint8_t>(63, 0), "DATA/GCMNF.PRG: not an MWo3 overlay"},
        {"another magic", [] { auto f = overlay_file(0x1000, 0, 0, 0, 0); f[3] = '4'; return f; }(),
         "DATA/GCMNF.PRG: not an MWo3 overlay"},
        {"stored sizes carry", overlay_file(0x1000, 0xFFFFFFF0u, 0x20, 0, 0), "DATA/GCMNF.PRG: overlay size overflow"},
        {"zero fill carries", overlay_file(0x1000, 0x10, 0, 0xFFFFFFF0u, 16), "DATA/GCMNF.PRG: overlay size overflow"},
        {"truncated", overlay_file(0x1000, 16, 8, 0, 20),
         "DATA/GCMNF.PRG: truncated MWo3 overlay (84 bytes, expected at least 88)"},
        {"load address too high", overlay_file(0xFFFFFFC0u, 0, 0, 0, 0), "DATA/GCMNF.PRG: overlay address overflow"},
        {"end carries", overlay_file(0xFFFFF000u, 0, 0, 0x1000, 0), "DATA/GCMNF.PRG: overlay address overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = parse_overlay_image(c.file, "DATA/GCMNF.PRG");
        // Stops here on an unexpected success, because error() may only be read when there is no
        // value.
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error(), c.message);
    }
    // The greatest load address that still fits an empty overlay: 0xFFFFFFBF + 64 = 0xFFFFFFFF.
    const auto highest = parse_overlay_image(overlay_file(0xFFFFFFBFu, 0, 0, 0, 0), "DATA/GCMNF.PRG");
    ASSERT_TRUE(highest.has_value()) << highest.error();
    EXPECT_EQ(highest->end_address, 0xFFFFFFFFu);
}

TEST(OverlayImage, ReadsStoredBytesThenZeros) {
    auto file = overlay_file(0x10000, 16, 0, 16, 16);
    // The last stored byte, at address 0x1004F; a non-zero value marks the border to the zero
    // fill.
    file[64 + 15] = 0xAB;
    const OverlayImage image = image_of(file);
    // 64 header bytes, 16 stored and 16 of zero fill make 96, so the end address is 0x10060 and is
    // itself outside.
    ASSERT_EQ(image.end_address, 0x10000u + 96);
    using Bytes = std::vector<std::uint8_t>;
    // A read may touch the end but not pass it: 0x1004C + 20 = 0x10060 is accepted, 0x1004D + 20 =
    // 0x10061 is refused. The 64-bit length lets a case overflow the sum of address and length,
    // which has its own error.
    const struct {
        const char* name;
        std::uint32_t address;
        std::uint64_t length;
        std::expected<Bytes, std::string> bytes;
    } cases[] = {
        {"header", 0x10000, 4, Bytes{'M', 'W', 'o', '3'}},
        {"into the zero fill", 0x1004F, 2, Bytes{0xAB, 0}},
        {"inside the zero fill", 0x10050, 4, Bytes{0, 0, 0, 0}},
        {"up to the end", 0x1004C, 20, Bytes{0, 0, 0, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"one past the end", 0x1004D, 20, std::unexpected("overlay read 0x0001004d..+0x14 exceeds 0x00010060")},
        {"below", 0xFFFF, 1, std::unexpected("overlay address 0x0000ffff is below load base 0x00010000")},
        {"length overflows", 0x10001, UINT64_MAX, std::unexpected("overlay read size overflow")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_overlay_bytes(image, c.address, c.length);
        // Both sides must agree on success before either value or error is read below.
        ASSERT_EQ(read.has_value(), c.bytes.has_value());
        if (read) EXPECT_EQ(*read, *c.bytes);
        else EXPECT_EQ(read.error(), c.bytes.error());
    }
}

TEST(OverlayImage, ReadsNamesWithinTheirWindow) {
    // The header ends at 0x10040, the stored bytes at 0x10240 and the zero fill at 0x10280.
    OverlayImage image = image_of(overlay_file(0x10000, 0x200, 0, 0x40, 0x200));
    // 63 characters and the terminator fill the 64-byte window exactly, which makes this the
    // longest name accepted.
    put_text(image, 0x10100, std::string(63, 'x'));
    // Fills the 64 bytes from 0x10140 to 0x1017F, so a reader that looked further would find the
    // zero at 0x10180 and wrongly succeed.
    std::fill(image.bytes.begin() + 0x140, image.bytes.begin() + 0x180, 'y');
    // One Latin-1 byte, 0xE9, which the reader must return as the two-byte UTF-8 form of the same
    // letter.
    put_text(image, 0x101C0, "caf\xE9");
    using Name = std::optional<std::string>;
    // Pointer 0 means no name and differs from a pointer to a zero byte, which gives an empty
    // name. The window must fit as a whole: at 0x10250 the first byte is already zero, yet 0x10250
    // + 0x40 = 0x10290 passes the end and the read fails.
    const struct {
        const char* name;
        std::uint32_t pointer;
        std::expected<Name, std::string> result;
    } cases[] = {
        {"no name", 0, Name{}},
        {"empty name", 0x101FF, Name{""}},
        {"63 characters", 0x10100, Name{std::string(63, 'x')}},
        {"64 without a NUL", 0x10140, std::unexpected("string at 0x00010140 has no terminator within 64 bytes")},
        {"Latin-1", 0x101C0, Name{"caf\u00E9"}},
        {"the header is inside", 0x10000, std::unexpected("string at 0x00010000 has no terminator within 64 bytes")},
        {"at the end", 0x10280, std::unexpected("string pointer 0x00010280 is outside the overlay")},
        {"below", 0xFFFF, std::unexpected("string pointer 0x0000ffff is outside the overlay")},
        {"window past the end", 0x10250, std::unexpected("overlay read 0x00010250..+0x40 exceeds 0x00010280")},
    };
    // The header's bytes: "MWo3", then words without a zero byte among the first 64.
    std::fill(image.bytes.begin() + 4, image.bytes.begin() + 64, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_overlay_name(image, c.pointer);
        ASSERT_EQ(read.has_value(), c.result.has_value()) << (read ? "" : read.error());
        if (read) EXPECT_EQ(*read, *c.result);
        else EXPECT_EQ(read.error(), c.result.error());
    }
}

TEST(OverlayImage, ReadsTablesAndStopsAtTheFirstFailure) {
    // The image ends at 0x10000 + 0x40 + 0x400 = 0x10440, the limit in the out-of-range case
    // further down.
    OverlayImage image = image_of(overlay_file(0x10000, 0x400, 0, 0, 0x400));
    put_text(image, 0x10300, "model");
    put_text(image, 0x10310, "anchor");
    put_text(image, 0x10320, "lamp");
    // Model 0: draw kind 3, placement 2 at "anchor"; model 1: placement 0 with a native word that is never read.
    const std::uint32_t models[][5] = {{3, 0x10300, 2, 0x10310, 0x3F800000}, {0, 0x10300, 0, 0xDEADBEEF, 0x40000000}};
    // A model row is five words, 20 bytes: draw kind, name pointer, placement kind, native name
    // pointer and a float kept as its bits.
    for (std::uint32_t i = 0; i < 2; ++i)
        for (std::uint32_t w = 0; w < 5; ++w) put_u32(image, 0x10100 + 20 * i + 4 * w, models[i][w]);
    const auto read = read_static_models(image, 0x10100, 2);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].native_object, std::optional<std::string>{"anchor"});
    // 0xDEADBEEF lies outside the overlay and would fail as a pointer, so the success of the read
    // shows that placement 0 skips it.
    EXPECT_EQ((*read)[1].native_object, std::nullopt);
    const auto converted = convert_static_model((*read)[0]);
    ASSERT_TRUE(converted.has_value()) << converted.error();
    // The float is compared as its bit pattern, so no rounding or float comparison is involved.
    EXPECT_EQ(*converted, (StaticModel{{2, "anchor"}, "model", data::NativeFloat{0x3F800000}, 3}));
    // With a count of zero nothing is read, so even an address below the load base gives an empty
    // table rather than an error.
    EXPECT_TRUE(read_static_models(image, 0x7, 0)->empty());

    // A failing native name is reported before the missing model name.
    put_u32(image, 0x10200, 0);
    // A null name pointer together with a native pointer past the end gives this row two faults,
    // and the error text tells which one is met first.
    put_u32(image, 0x10204, 0);
    put_u32(image, 0x10208, 1);
    put_u32(image, 0x1020C, 0x20000);
    EXPECT_EQ(read_static_models(image, 0x10200, 1).error(), "string pointer 0x00020000 is outside the overlay");
    // With the native pointer repaired, only the null model name is left to report.
    put_u32(image, 0x1020C, 0x10310);
    EXPECT_EQ(read_static_models(image, 0x10200, 1).error(), "null model name");
    // The row would end at 0x10430 + 0x14 = 0x10444, four bytes past the end.
    EXPECT_EQ(read_static_models(image, 0x10430, 1).error(), "overlay read 0x00010430..+0x14 exceeds 0x00010440");

    // Objects: both names optional.
    const std::uint32_t object[6] = {1, 0, 0x10300, 0, 0, 0x41000000};
    // An object row has six words, 24 bytes, one more than a model row.
    for (std::uint32_t w = 0; w < 6; ++w) put_u32(image, 0x10180 + 4 * w, object[w]);
    const auto objects = read_static_objects(image, 0x10180, 1);
    ASSERT_TRUE(objects.has_value()) << objects.error();
    EXPECT_EQ(convert_static_object(objects->front()).value(),
              (StaticObject{{}, std::nullopt, std::string("model"), data::NativeFloat{0x41000000}, 1}));

    // Light rows are 8 bytes, a value and a name pointer. The second row has a null pointer, so
    // reading one row succeeds and reading two fails as a whole.
    put_u32(image, 0x101C0, 0x1234);
    put_u32(image, 0x101C4, 0x10320);
    put_u32(image, 0x101C8, 7);
    put_u32(image, 0x101CC, 0);
    EXPECT_EQ(read_static_lights(image, 0x101C0, 1).value(), (std::vector<StaticLight>{{"lamp", 0x1234}}));
    EXPECT_EQ(read_static_lights(image, 0x101C0, 2).error(), "null light object");
    // Icon rows are taken as raw words without a check on their content, so the text at 0x10300
    // can serve as one. Its first four letters read low byte first give 0x65646F6D.
    const auto icons = read_map_icons(image, 0x10300, 1);
    ASSERT_TRUE(icons.has_value());
    EXPECT_EQ(icons->front().words[0], 0x65646F6Du);  // "mode"
}

TEST(OverlayImage, ConvertsDrawAndPlacementKinds) {
    using Native = std::optional<std::string>;
    // Draw kinds 0 to 3 are accepted. A placement kind other than 0 needs a non-empty native name,
    // and that is checked before the kind itself: kind 3 without a name reports the name, with a
    // name the kind. The kinds are signed, so that -1 and -2 are refused and printed as such.
    const struct {
        const char* name;
        std::int32_t draw_kind;
        std::int32_t placement_kind;
        Native native;
        std::expected<Placement, std::string> result;
    } cases[] = {
        {"kind 0", 0, 0, std::nullopt, Placement{}},
        {"kind 1", 1, 1, "anchor", Placement{1, "anchor"}},
        {"kind 2", 3, 2, "anchor", Placement{2, "anchor"}},
        {"kind 1 without a name", 0, 1, std::nullopt, std::unexpected("position requires a native object name")},
        {"kind 2 with an empty name", 0, 2, "", std::unexpected("position requires a native object name")},
        {"kind 3 with a name", 0, 3, "anchor", std::unexpected("unknown Lathrim placement kind 3")},
        {"kind 3 without a name", 0, 3, std::nullopt, std::unexpected("position requires a native object name")},
        {"negative kind", 0, -2, "anchor", std::unexpected("unknown Lathrim placement kind -2")},
        {"draw kind 4", 4, 0, std::nullopt, std::unexpected("unknown Lathrim draw kind 4")},
        {"draw kind -1", -1, 1, "anchor", std::unexpected("unknown Lathrim draw kind -1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same case goes through both converters, which must agree on the placement and on the
        // error text.
        const auto model = convert_static_model(RawStaticModel{c.draw_kind, c.placement_kind, c.native, "m", 0});
        const auto object = convert_static_object(RawStaticObject{c.draw_kind, c.placement_kind, c.native, {}, {}, 0});
        ASSERT_EQ(model.has_value(), c.result.has_value());
        ASSERT_EQ(object.has_value(), c.result.has_value());
        if (model) {
            EXPECT_EQ(model->placement, *c.result);
            EXPECT_EQ(object->placement, *c.result);
            // The cast to a byte loses nothing here, since a kind that converted is within 0 to 3.
            EXPECT_EQ(model->draw_kind, static_cast<std::uint8_t>(c.draw_kind));
        } else {
            EXPECT_EQ(model.error(), c.result.error());
            EXPECT_EQ(object.error(), c.result.error());
        }
    }
}

}  // namespace
}  // namespace ostwend::gen
