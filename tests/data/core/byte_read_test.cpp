/*
 * Checks bounded reads from a byte slice, a cursor over such a slice, the conversion of Latin-1
 * names to UTF-8, and the text of AssetError. A failed read names its count, its offset and the
 * slice size, so the tests compare exact messages. The free functions take an offset with each
 * call, while ByteReader keeps a position that moves on success.
 */
#include "data/core/byte_read.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace ostwend::data {
namespace {

TEST(BoundedReads, ChecksEveryReadAgainstTheSlice) {
    const std::array<std::uint8_t, 6> six{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const Bytes bytes{six};
    // Little-endian: bytes 03 04 05 06 from offset 2 give 0x06050403. The read ends exactly at the
    // end of the slice, which is allowed.
    EXPECT_EQ(read_le_u32_at(bytes, 2).value(), 0x06050403u);
    EXPECT_EQ(read_le_u16_at(bytes, 4).value(), 0x0605u);
    EXPECT_EQ(read_u8_at(bytes, 5).value(), 0x06u);

    const auto error_of = [](const auto& result) { return result.has_value() ? std::string("ok") : result.error().text(); };
    // In the wrapping case offset plus count overflows 64 bits to 2, which is below 6, so a check
    // on the plain sum would let the read pass.
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"u32 at 3", error_of(read_le_u32_at(bytes, 3)), "format: read of 4 bytes at 0x3 runs past the end (0x6)"},
        {"u8 at end", error_of(read_u8_at(bytes, 6)), "format: read of 1 bytes at 0x6 runs past the end (0x6)"},
        {"wrapping count", error_of(read_bytes_at(bytes, std::numeric_limits<std::uint64_t>::max() - 1, 4)),
         "format: read of 4 bytes at 0xfffffffffffffffe runs past the end (0x6)"},
        {"offset past end", error_of(read_bytes_at(bytes, 8, std::numeric_limits<std::uint64_t>::max())),
         "format: read of 18446744073709551615 bytes at 0x8 runs past the end (0x6)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(BoundedReads, CursorStopsAtTheEnd) {
    const std::array<std::uint8_t, 5> five{0x78, 0x56, 0x34, 0x12, 0xAA};
    ByteReader in{Bytes{five}};
    EXPECT_EQ(in.u32_le().value(), 0x12345678u);
    EXPECT_FALSE(in.u16_le().has_value());
    EXPECT_EQ(in.position(), 4u);  // a failed read consumes nothing
    EXPECT_EQ(in.u8().value(), 0xAAu);
    EXPECT_EQ(in.u8().error().text(), "format: read of 1 bytes at 0x5 runs past the end (0x5)");
}

TEST(NameText, ReadsFixedFieldsAsLatin1) {
    std::vector<std::uint8_t> full(32, 'A');
    std::vector<std::uint8_t> empty{0, 'X', 'Y'};
    std::vector<std::uint8_t> accented{'c', 'a', 'f', 0xE9, 0, 'z'};
    // Without a zero byte the whole field is the name; otherwise the name stops at the first zero
    // and later bytes are ignored.
    EXPECT_EQ(name_from_cstr(full), std::string(32, 'A'));
    EXPECT_EQ(name_from_cstr(empty), "");
    EXPECT_EQ(name_from_cstr(accented), "caf\xC3\xA9");
    std::string text = "x";
    const std::vector<std::uint8_t> high{0x80, 0xFF, 0x41};
    push_latin1(high, text);
    // The literal is split because a hex escape takes as many hex digits as follow, and A is one.
    // Bytes from 0x80 up become two UTF-8 bytes: 0xFF gives C3 BF.
    EXPECT_EQ(text, "x\xC2\x80\xC3\xBF" "A");
}

TEST(AssetErrorText, ShowsTheVariantPrefix) {
    EXPECT_EQ(AssetError::format("Lathrim archive: member name is empty").text(),
              "format: Lathrim archive: member name is empty");
    EXPECT_EQ(AssetError::not_found("DATA/GCMNF.PRG").text(), "not found: DATA/GCMNF.PRG");
    // The io form shows its message without a prefix, unlike the two above.
    EXPECT_EQ(AssetError::io("Permission denied").text(), "Permission denied");
}

}  // namespace
}  // namespace ostwend::data
